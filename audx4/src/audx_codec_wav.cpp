// The wave reader: RIFF WAVE files of integer PCM, 32-bit float, their
// extensible form and IMA ADPCM (decoded here, or kept compressed), with a
// "smpl" loop and "cue " points named by "labl" as sync points.
#include <algorithm>
#include <cstring>

#include "audx_codec_ima.h"
#include "audx_codec_wav.h"
#include "audx_codecs.h"
#include "audx_dspcodec.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {

// The sub-format GUIDs' bytes after their first word (PCM 1, float 3).
constexpr unsigned char kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

unsigned int wavLe16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned int wavLe32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned int>(p[3]) << 24);
}

// The sub-format an extensible header names: 1 PCM, 3 float, 0 other.
unsigned int extensibleSubFormat(const unsigned char* fmt) {
  const unsigned char* guid = fmt + 24;
  if (guid[1] != 0 || guid[2] != 0 || guid[3] != 0 || std::memcmp(guid + 4, kGuidTail, 12) != 0) return 0;
  return guid[0] == 1 || guid[0] == 3 ? guid[0] : 0;
}

struct WavReader {
  WavChunks chunks;
  AUDX_CODEC_WAVEFORMAT wave;
  unsigned int tag;
  unsigned int bits;
  unsigned int samplesPerBlock;
  unsigned int compressedSize;
  unsigned char* compressed;
  unsigned int decodedSize;
  // Whole blocks one read may decode (compressed and the codec's block
  // buffer hold that many).
  unsigned int blocksAtOnce;
  // Mono blocks a read decodes beyond those it hands out, so that the
  // decoder gets as many together as it works on (0: none). They wait
  // decoded in `ahead` (made when first needed, freed once no later read of
  // the data would decode ahead again): `aheadBlocks` of them from the block
  // at file position `aheadAt`, `aheadNext` handed out since. The file
  // always stands after the blocks handed out.
  unsigned int aheadMost;
  unsigned char* ahead;
  unsigned int aheadBlocks;
  unsigned int aheadNext;
  unsigned int aheadAt;
};

// A reader of a file decodes whole blocks up to this many decoded bytes a
// read: one file read and one decoder call serve several blocks.
constexpr unsigned int kDecodedBytesAtOnce = 16384;

WavReader* wavOf(AUDX_CODEC_STATE* s) { return static_cast<WavReader*>(s->plugindata); }

AUDX_RESULT codecWavClose(AUDX_CODEC_STATE* s);

// A decoder of the system's ADPCM pool is never opened: the pool fills its
// wave format (format 7) from the sound it plays, and its file holds that
// sound's compressed blocks alone. The reader's state is made from that
// record, and made again when the pool points the decoder at another sound.
WavReader* poolReader(AUDX_CODEC_STATE* s) {
  WavReader* w = wavOf(s);
  const AUDX_CODEC_WAVEFORMAT* pool = s->waveformat;
  if (w && (!pool || pool == &w->wave)) return w;  // opened from a file
  if (!pool || pool->format != kSoundFormatIMAADPCM || pool->channels <= 0 || pool->channels > 2 ||
      pool->blockalign <= 0)
    return nullptr;
  const unsigned int channels = static_cast<unsigned int>(pool->channels);
  const unsigned int block = static_cast<unsigned int>(pool->blockalign);
  if (w && w->wave.channels == pool->channels && w->compressedSize == block) {
    w->chunks.dataLength = pool->lengthbytes;
    w->wave = *pool;
    return w;
  }
  AUDX_CODEC_WAVEFORMAT* keep = s->waveformat;
  codecWavClose(s);
  s->waveformat = keep;
  if (block / channels < 8) return nullptr;
  w = static_cast<WavReader*>(AUDX_Memory_Calloc(sizeof(WavReader)));
  if (!w) return nullptr;
  s->plugindata = w;
  w->chunks.file = s->codec->mFile;
  w->chunks.fmt = static_cast<unsigned char*>(AUDX_Memory_Calloc(40));
  w->wave = *pool;
  w->tag = 0x11;
  w->bits = 4;
  // The standard IMA ADPCM block: a 4-byte header per channel, then codes.
  w->samplesPerBlock = (block / channels - 4) * 2 + 1;
  w->compressedSize = block;
  w->decodedSize = channels * w->samplesPerBlock * 2;
  w->blocksAtOnce = 1;
  w->compressed = static_cast<unsigned char*>(AUDX_Memory_Calloc(block));
  w->chunks.dataOffset = 0;
  w->chunks.dataLength = pool->lengthbytes;
  if (w->chunks.fmt) {
    unsigned char* f = w->chunks.fmt;
    f[0] = 0x11;
    f[2] = static_cast<unsigned char>(channels);
    f[12] = static_cast<unsigned char>(block);
    f[13] = static_cast<unsigned char>(block >> 8);
    f[14] = 4;
    f[18] = static_cast<unsigned char>(w->samplesPerBlock);
    f[19] = static_cast<unsigned char>(w->samplesPerBlock >> 8);
    w->chunks.fmtSize = 20;
  }
  if (!w->chunks.fmt || !w->compressed || s->codec->allocBlockBuffer(w->decodedSize) != AUDX_OK) {
    codecWavClose(s);
    s->waveformat = keep;
    return nullptr;
  }
  return w;
}

AUDX_RESULT codecWavClose(AUDX_CODEC_STATE* s) {
  WavReader* w = wavOf(s);
  if (!w) return AUDX_OK;
  w->chunks.release();
  if (w->compressed) AUDX_Memory_Free(w->compressed);
  if (w->ahead) AUDX_Memory_Free(w->ahead);
  if (s->waveformat == &w->wave) s->waveformat = nullptr;
  AUDX_Memory_Free(w);
  s->plugindata = nullptr;
  return AUDX_OK;
}

AUDX_RESULT codecWavOpenInternal(AUDX_CODEC_STATE* s, unsigned int* mode) {
  Codec* c = s->codec;
  File* file = c->mFile;
  c->mType = AUDX_SOUND_TYPE_WAV;
  c->mNumSubSounds = 0;
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  unsigned char head[12];
  unsigned int got = 0;
  r = file->read(head, 1, 12, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  if (got < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return AUDX_ERR_FORMAT;
  WavReader* w = static_cast<WavReader*>(AUDX_Memory_Calloc(sizeof(WavReader)));
  if (!w) return AUDX_ERR_MEMORY;
  s->plugindata = w;
  w->chunks.file = file;
  r = w->chunks.parseChunk(wavLe32(head + 4));
  if (r != AUDX_OK) return r;
  if (!w->chunks.fmt || !w->chunks.haveData) return AUDX_ERR_FORMAT;
  const unsigned char* fmt = w->chunks.fmt;
  if (w->chunks.fmtSize < 16) return AUDX_ERR_FORMAT;
  w->tag = wavLe16(fmt);
  int channels = static_cast<int>(wavLe16(fmt + 2));
  unsigned int blockAlign = wavLe16(fmt + 12);
  w->bits = wavLe16(fmt + 14);
  // No channels or no block alignment would divide by zero below; a rate of
  // 0 would play nothing for ever (and one past an int is no rate).
  const unsigned int rate = wavLe32(fmt + 4);
  if (channels == 0 || blockAlign == 0 || rate == 0 || rate > 0x7FFFFFFFu) return AUDX_ERR_FORMAT;
  AUDX_CODEC_WAVEFORMAT& wave = w->wave;
  unsigned int dataBytes = w->chunks.dataLength;
  c->mTruncated = w->chunks.dataCut;
  unsigned int kind = w->tag;
  if (kind == 0x55 || kind == 0x50) return AUDX_ERR_FORMAT;
  if (kind == 0xFFFE) {
    if (w->chunks.fmtSize < 40) return AUDX_ERR_FORMAT;
    kind = extensibleSubFormat(fmt);
    if (!kind) return AUDX_ERR_FORMAT;
    wave.channelmask = wavLe32(fmt + 20);
  }
  if (kind == 1 || kind == 3) {
    if (kind == 3)
      wave.format = w->bits == 32 ? AUDX_SOUND_FORMAT_PCMFLOAT : AUDX_SOUND_FORMAT_NONE;
    else if (w->bits == 8 || w->bits == 16 || w->bits == 24 || w->bits == 32)
      wave.format = static_cast<AUDX_SOUND_FORMAT>(w->bits / 8);
    if (wave.format == AUDX_SOUND_FORMAT_NONE) return AUDX_ERR_FORMAT;
    wave.lengthpcm = static_cast<unsigned int>(static_cast<unsigned long long>(dataBytes) * 8 / w->bits /
                                               static_cast<unsigned int>(channels));
    wave.blockalign = static_cast<int>(blockAlign);
  } else if (kind == 0x11 || kind == 0x69) {
    if (w->chunks.fmtSize < 20) return AUDX_ERR_FORMAT;
    w->samplesPerBlock = wavLe16(fmt + 18);
    if (!w->samplesPerBlock) return AUDX_ERR_FORMAT;
    // A block must hold its headers and codes, whatever the channels.
    unsigned long long codes = (static_cast<unsigned long long>(w->samplesPerBlock) + 6) / 8 * 4;
    if ((4 + codes) * static_cast<unsigned int>(channels) > blockAlign) return AUDX_ERR_FORMAT;
    wave.lengthpcm = dataBytes / blockAlign * w->samplesPerBlock;
    if (*mode & AUDX_CREATECOMPRESSEDSAMPLE) {
      if (channels > 2) return AUDX_ERR_TOOMANYCHANNELS;
      wave.format = kSoundFormatIMAADPCM;
      wave.blockalign = static_cast<int>(blockAlign);
      // The system's ADPCM decoders play it: made now when there are none.
      if (SystemI* sys = c->mSystem; sys && sys->mPoolADPCM.count() == 0) {
        int count = sys->mMaxADPCMCodecs ? sys->mMaxADPCMCodecs : 32;
        r = sys->mPoolADPCM.init(sys, AUDX_DSP_CATEGORY_DSPCODECADPCM, 64, count);
        if (r != AUDX_OK) return r;
      }
    } else {
      wave.format = AUDX_SOUND_FORMAT_PCM16;
      wave.blockalign = channels * 2;
      w->compressedSize = blockAlign;
      w->decodedSize = static_cast<unsigned int>(channels) * w->samplesPerBlock * 2;
    }
  } else {
    return AUDX_ERR_FORMAT;
  }
  if (w->compressedSize) {
    w->blocksAtOnce = w->decodedSize < kDecodedBytesAtOnce ? kDecodedBytesAtOnce / w->decodedSize : 1;
    // A sample of mono blocks is read whole in pieces of `blocksAtOnce`:
    // each decode takes as many blocks as the decoder works on together,
    // the rest waiting for the next pieces. A stream is read as it plays.
    const unsigned int together = IMAAdpcm_MonoBlocksTogether();
    if (channels == 1 && !(*mode & AUDX_CREATESTREAM) && together > w->blocksAtOnce)
      w->aheadMost = together - w->blocksAtOnce;
    const unsigned long long compressedBytes =
        static_cast<unsigned long long>(w->compressedSize) * (w->blocksAtOnce + w->aheadMost);
    if (compressedBytes > 0x7FFFFFFFu ||
        static_cast<unsigned long long>(w->decodedSize) * w->aheadMost > 0x7FFFFFFFu)
      return AUDX_ERR_MEMORY;
    // Only what a read filled is decoded: not cleared.
    w->compressed = static_cast<unsigned char*>(AUDX_Memory_Alloc(static_cast<unsigned int>(compressedBytes)));
    if (!w->compressed) return AUDX_ERR_MEMORY;
    r = c->allocBlockBuffer(w->decodedSize * w->blocksAtOnce);
    if (r != AUDX_OK) return r;
    c->mDecodeUnit = w->decodedSize;
    c->mReaderMemory = static_cast<unsigned int>(compressedBytes);
  }
  wave.channels = channels;
  wave.frequency = static_cast<int>(wavLe32(fmt + 4));
  wave.lengthbytes = dataBytes;
  if (w->chunks.haveLoop) {
    wave.loopstart = static_cast<int>(w->chunks.loopStart);
    wave.loopend = static_cast<int>(w->chunks.loopEnd);
    if (w->chunks.loopStart < w->chunks.loopEnd) wave.mode = AUDX_LOOP_NORMAL;
  }
  c->mSrcDataOffset = w->chunks.dataOffset;
  s->waveformat = &w->wave;
  return file->seek(static_cast<int>(w->chunks.dataOffset), 0);
}

AUDX_RESULT codecWavOpen(AUDX_CODEC_STATE* s, unsigned int* mode, AUDX_CREATESOUNDEXINFO*) {
  AUDX_RESULT r = codecWavOpenInternal(s, mode);
  if (r != AUDX_OK) codecWavClose(s);
  return r;
}

// Up to `blocks` of the blocks decoded ahead, handed out; the file moves on
// past them.
AUDX_RESULT wavAheadRead(WavReader* w, File* file, void* buffer, unsigned int blocks, unsigned int* read) {
  const unsigned int n = std::min(blocks, w->aheadBlocks - w->aheadNext);
  std::memcpy(buffer, w->ahead + static_cast<size_t>(w->aheadNext) * w->decodedSize,
              static_cast<size_t>(n) * w->decodedSize);
  w->aheadNext += n;
  w->aheadAt += n * w->compressedSize;
  // Once the data left fits in one read, no read decodes ahead again (but
  // after a seek back): the memory goes.
  const unsigned long long end = static_cast<unsigned long long>(w->chunks.dataOffset) + w->chunks.dataLength;
  if (w->aheadNext == w->aheadBlocks && end <= w->aheadAt + static_cast<unsigned long long>(w->compressedSize) *
                                                              w->blocksAtOnce) {
    AUDX_Memory_Free(w->ahead);
    w->ahead = nullptr;
  }
  AUDX_RESULT r = file->seek(static_cast<int>(w->aheadAt), 0);
  if (r != AUDX_OK) {
    w->aheadBlocks = w->aheadNext = 0;
    return r;
  }
  *read = n * w->decodedSize;
  return AUDX_OK;
}

AUDX_RESULT codecWavRead(AUDX_CODEC_STATE* s, void* buffer, unsigned int size, unsigned int* read) {
  *read = 0;
  WavReader* w = poolReader(s);
  if (!w) return AUDX_ERR_INVALID_PARAM;
  File* file = s->codec->mFile;
  unsigned int at = 0;
  AUDX_RESULT r = file->tell(&at);
  if (r != AUDX_OK) return r;
  unsigned long long end = static_cast<unsigned long long>(w->chunks.dataOffset) + w->chunks.dataLength;
  if (at >= end) return AUDX_ERR_FILE_EOF;
  unsigned int left = static_cast<unsigned int>(end - at);
  if (w->compressedSize) {
    int channels = w->wave.channels;
    if (size < w->decodedSize) return AUDX_ERR_INVALID_PARAM;
    // As many whole blocks as the buffer takes and the data holds; a cut
    // final block is read alone and not decoded.
    unsigned int blocks = size / w->decodedSize;
    const unsigned int most = w->blocksAtOnce ? w->blocksAtOnce : 1;
    if (blocks > most) blocks = most;
    if (w->aheadNext < w->aheadBlocks) {
      if (at == w->aheadAt) return wavAheadRead(w, file, buffer, blocks, read);
      w->aheadBlocks = w->aheadNext = 0;  // the file was moved: what waits is not next
    }
    const unsigned int whole = left / w->compressedSize;
    if (whole && blocks > whole) blocks = whole;
    unsigned int extra = whole > blocks && w->aheadMost ? std::min(whole - blocks, w->aheadMost) : 0;
    // Decoded without blocks ahead when there is no memory for them.
    if (extra && !w->ahead &&
        !(w->ahead = static_cast<unsigned char*>(AUDX_Memory_Alloc(w->decodedSize * w->aheadMost))))
      extra = 0;
    const unsigned int want = (blocks + extra) * w->compressedSize;
    unsigned int got = 0;
    r = file->read(w->compressed, 1, want < left ? want : left, &got);
    if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
    const unsigned int total = got / w->compressedSize;
    blocks = std::min(blocks, total);
    if (!blocks) return AUDX_ERR_FILE_EOF;
    short* out = static_cast<short*>(buffer);
    if (channels == 1 && total > blocks) {
      // The blocks beyond this read's are decoded with its own, up to one
      // with a bad header: the read that reaches that block reports it.
      unsigned int later = 0;
      while (blocks + later < total && w->compressed[(blocks + later) * w->compressedSize + 2] <= 88) ++later;
      r = IMAAdpcm_DecodeM16Split(w->compressed, blocks + later, w->compressedSize, w->samplesPerBlock, out, blocks,
                                  reinterpret_cast<short*>(w->ahead));
      if (r != AUDX_OK) return r;
      w->aheadAt = at + blocks * w->compressedSize;
      w->aheadBlocks = later;
      w->aheadNext = 0;
    } else if (channels == 1) {
      r = IMAAdpcm_DecodeM16(w->compressed, out, blocks, w->compressedSize, w->samplesPerBlock, 1);
    } else {
      r = IMAAdpcm_DecodeChannels(w->compressed, out, blocks, w->compressedSize, w->samplesPerBlock, channels);
    }
    if (r != AUDX_OK) return r;
    // The file goes back to the end of the blocks handed out (from those
    // decoded ahead, or from part of a block a short read took).
    if (got != blocks * w->compressedSize &&
        (r = file->seek(static_cast<int>(at + blocks * w->compressedSize), 0)) != AUDX_OK) {
      w->aheadBlocks = 0;
      return r;
    }
    *read = blocks * w->decodedSize;
    return AUDX_OK;
  }
  if (w->wave.format == kSoundFormatIMAADPCM || w->wave.format > AUDX_SOUND_FORMAT_PCMFLOAT)
    return AUDX_ERR_PLUGIN_MISSING;
  unsigned int want = size < left ? size : left;
  unsigned int got = 0;
  if (w->bits == 16) {
    want &= ~1u;
    r = file->read(buffer, 2, want / 2, &got);
    got *= 2;
  } else {
    r = file->read(buffer, 1, want, &got);
  }
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  if (w->bits == 8) {
    unsigned char* p = static_cast<unsigned char*>(buffer);
    for (unsigned int i = 0; i < got; ++i) p[i] = static_cast<unsigned char>(p[i] - 128);
  }
  *read = got;
  return size > left || got < want ? AUDX_ERR_FILE_EOF : AUDX_OK;
}

AUDX_RESULT codecWavSetPosition(AUDX_CODEC_STATE* s, int, unsigned int position, unsigned int unit) {
  WavReader* w = poolReader(s);
  if (!w) return AUDX_ERR_INVALID_PARAM;
  w->aheadBlocks = w->aheadNext = 0;
  Codec* c = s->codec;
  File* file = c->mFile;
  unsigned int base = w->chunks.dataOffset;
  if (unit == kTimeUnitRawBytes) return file->seek(static_cast<int>(base + position), 0);
  if (position == 0 || w->wave.lengthpcm == 0) return file->seek(static_cast<int>(base), 0);
  unsigned int block = w->compressedSize ? w->compressedSize : static_cast<unsigned int>(w->wave.blockalign);
  unsigned int aligned;
  unsigned int at;
  if (w->samplesPerBlock) {
    // IMA ADPCM: the block that holds the sample.
    unsigned int index = position / w->samplesPerBlock;
    aligned = index * block;
    at = index * w->samplesPerBlock;
  } else {
    unsigned long long bytes =
        static_cast<unsigned long long>(position) * w->wave.lengthbytes / w->wave.lengthpcm;
    aligned = static_cast<unsigned int>(bytes / block * block);
    at = static_cast<unsigned int>(static_cast<unsigned long long>(w->wave.lengthpcm) * aligned /
                                   (w->wave.lengthbytes ? w->wave.lengthbytes : 1));
  }
  AUDX_RESULT r = file->seek(static_cast<int>(base + aligned), 0);
  if (r != AUDX_OK || at >= position) return r;
  // Decoded bytes between the block and the sample are read and dropped.
  unsigned int skip = (position - at) * static_cast<unsigned int>(w->wave.channels) * 2;
  if (!w->compressedSize) return AUDX_OK;
  unsigned char scratch[1000];
  while (skip) {
    unsigned int want = skip < sizeof scratch ? skip : static_cast<unsigned int>(sizeof scratch);
    unsigned int got = 0;
    r = c->read(scratch, want, &got);
    if (r != AUDX_OK) return r;
    if (got >= skip || got == 0) break;
    skip -= got;
  }
  return AUDX_OK;
}

AUDX_RESULT codecWavSoundCreate(AUDX_CODEC_STATE* s, int, void* sound) {
  WavReader* w = wavOf(s);
  if (!w || !w->chunks.numCues) return AUDX_OK;
  return WavCues_AddSyncPoints(w->chunks.cues, w->chunks.numCues, static_cast<SoundI*>(sound));
}

AUDX_RESULT codecWavCanPoint(AUDX_CODEC_STATE* s) {
  WavReader* w = wavOf(s);
  unsigned int kind = w->tag == 0xFFFE ? extensibleSubFormat(w->chunks.fmt) : w->tag;
  return (kind == 1 || kind == 3) && w->bits != 8 ? AUDX_OK : AUDX_ERR_MEMORY_CANTPOINT;
}

}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecWav::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX Wav Codec";
    x.version = 0x00010100;
    x.timeunits = AUDX_TIMEUNIT_PCM | kTimeUnitRawBytes;
    x.open = codecWavOpen;
    x.close = codecWavClose;
    x.read = codecWavRead;
    x.setposition = codecWavSetPosition;
    x.soundcreate = codecWavSoundCreate;
    x.canpoint = codecWavCanPoint;
    x.type = AUDX_SOUND_TYPE_WAV;
    x.size = sizeof(CodecWav);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
