// The MPEG audio reader: Layer II and III streams of MPEG-1, 2 and 2.5, bare
// or in a RIFF WAVE wrapper (format tags 0x50 and 0x55, whose cue points
// become sync points). It finds the stream by two valid headers in a row,
// plays past a Xing frame, estimates the length or measures it with a frame
// table, seeks by that table, the Xing frame's table of contents or the bit
// rate, and resynchronises over damage one frame at a time.
#include <algorithm>
#include <cstring>
#include <new>

#include "audx_codec_mpeg.h"
#include "audx_codec_wav.h"
#include "audx_codecs.h"
#include "audx_dspcodec.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {

using mpeg::FrameHeader;

constexpr unsigned int kModeExactLength = AUDX_ACCURATETIME;
constexpr unsigned int kModeSearchWhole = 0x8000;
constexpr unsigned int kSyncWindow = 4096;

uint32_t be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

MpegReader* readerOf(AUDX_CODEC_STATE* s) { return static_cast<MpegReader*>(s->plugindata); }

AUDX_RESULT mpegReadExact(File* file, void* buffer, unsigned int bytes) {
  unsigned int got = 0;
  AUDX_RESULT r = file->read(buffer, 1, bytes, &got);
  if (r == AUDX_OK && got < bytes) r = AUDX_ERR_FILE_EOF;
  return r;
}

AUDX_RESULT codecMPEGClose(AUDX_CODEC_STATE* s) {
  MpegReader* m = readerOf(s);
  if (!m) return AUDX_OK;
  if (s->waveformat == &m->wave) s->waveformat = nullptr;
  MpegReader_Free(m);
  s->plugindata = nullptr;
  return AUDX_OK;
}

// The frame table of exact mode: the offset of every frame whose header
// decodes and whose body lies within the data.
AUDX_RESULT scanFrames(MpegReader* m, File* file) {
  unsigned int back = 0;
  file->tell(&back);
  m->frameCount = 0;
  AUDX_RESULT r = file->seek(static_cast<int>(m->dataOffset), 0);
  if (r != AUDX_OK) return r;
  unsigned int offset = 0;
  unsigned char head[4];
  while (offset + 4 <= m->byteLength) {
    if (mpegReadExact(file, head, 4) != AUDX_OK) break;
    FrameHeader h;
    if (mpeg::ParseHeader(be32(head), m->layer, m->bankMode, &h) == AUDX_OK && h.channels == m->wave.channels &&
        offset + 4u + static_cast<unsigned int>(h.bodySize) <= m->byteLength) {
      if (m->frameCount == m->frameCapacity) {
        int grown = m->frameCapacity + 1000;
        void* p = AUDX_Memory_ReAlloc(m->frameTable, static_cast<unsigned int>(grown) * sizeof(unsigned int));
        if (!p) return AUDX_ERR_MEMORY;
        m->frameTable = static_cast<unsigned int*>(p);
        m->frameCapacity = grown;
      }
      m->frameTable[m->frameCount++] = offset;
      if (file->seek(h.bodySize, 1) != AUDX_OK) break;
      offset += 4u + static_cast<unsigned int>(h.bodySize);
    } else {
      if (file->seek(-3, 1) != AUDX_OK) break;
      ++offset;
    }
  }
  return file->seek(static_cast<int>(back), 0);
}

}  // namespace

MpegReader* MpegReader_Create(int streams) {
  MpegReader* m = static_cast<MpegReader*>(AUDX_Memory_Calloc(sizeof(MpegReader)));
  if (!m) return nullptr;
  const int count = streams > 1 ? streams : 1;
  m->decoders = static_cast<mpeg::Decoder*>(AUDX_Memory_Calloc(static_cast<unsigned int>(count) * sizeof(mpeg::Decoder)));
  if (!m->decoders) {
    AUDX_Memory_Free(m);
    return nullptr;
  }
  for (int i = 0; i < count; ++i) new (&m->decoders[i]) mpeg::Decoder();
  m->streams = streams;
  return m;
}

void MpegReader_Free(MpegReader* m) {
  if (!m) return;
  if (m->frameTable) AUDX_Memory_Free(m->frameTable);
  if (m->cues) AUDX_Memory_Free(m->cues);
  if (m->decoders) AUDX_Memory_Free(m->decoders);
  AUDX_Memory_Free(m);
}

void MpegReader_Reset(MpegReader* m) {
  const int count = m->streams > 1 ? m->streams : 1;
  for (int i = 0; i < count; ++i) m->decoders[i].reset();
  m->layerLock = 0;
}

AUDX_RESULT MpegReader_ReadFrame(MpegReader* m, File* file, short* out, unsigned int room, unsigned int* produced) {
  *produced = 0;
  const int count = m->streams > 1 ? m->streams : 1;
  const int stride = m->streams > 1 ? m->wave.channels : 0;
  unsigned int seekable = 1;
  for (int stream = 0; stream < count; ++stream) {
    mpeg::Decoder& dec = m->decoders[stream];
    FrameHeader h;
    for (int attempt = 0;; ++attempt) {
      unsigned char head[4];
      AUDX_RESULT r = mpegReadExact(file, head, 4);
      if (r != AUDX_OK) return *produced ? AUDX_OK : r;
      if (attempt > 0) m->layerLock = 0;
      bool ok = mpeg::ParseHeader(be32(head), m->layerLock, m->bankMode, &h) == AUDX_OK &&
                (m->streams > 1 || h.channels == m->wave.channels);
      if (ok && (attempt > 0 || m->checkNext)) {
        // The frame is used only when a whole header of the same layer,
        // rate and channels follows it (sync and layer bits alone turn up
        // in frame data often enough to take a false header for a frame);
        // the end of the data counts as one.
        unsigned int at = 0;
        file->tell(&at);
        unsigned char next[4];
        AUDX_RESULT n = file->seek(h.bodySize, 1);
        if (n == AUDX_OK) n = mpegReadExact(file, next, 4);
        if (n == AUDX_OK) {
          FrameHeader following;
          ok = mpeg::ParseHeader(be32(next), h.layer, m->bankMode, &following) == AUDX_OK &&
               following.frequency == h.frequency && (m->streams > 1 || following.channels == h.channels);
        } else if (n != AUDX_ERR_FILE_EOF) {
          ok = false;
        }
        if (seekable && file->seek(static_cast<int>(at), 0) != AUDX_OK) seekable = 0;
      }
      if (ok) break;
      if (std::memcmp(head, "TAG", 3) == 0) {
        // An ID3v1 tag inside the stream is skipped whole.
        if (file->seek(124, 1) != AUDX_OK) return AUDX_ERR_FILE_EOF;
      } else if (file->seek(-3, 1) != AUDX_OK) {
        return AUDX_ERR_FILE_BAD;
      }
    }
    m->layerLock = h.layer;
    const int samples = h.samples();
    const int channels = h.channels;
    const unsigned int need = static_cast<unsigned int>(samples) *
                              static_cast<unsigned int>(m->streams > 1 ? m->wave.channels : channels) * 2;
    if (room < need) return AUDX_ERR_INVALID_PARAM;
    AUDX_RESULT r = mpegReadExact(file, m->body, static_cast<unsigned int>(h.bodySize));
    if (r != AUDX_OK) return *produced ? AUDX_OK : r;  // a cut last frame is not played
    // Bank frames are padded after the body: to 16 bytes in a sound of
    // several streams, else Layer III frames as the bank asks.
    const int pad = m->streams > 1 ? 16 : h.layer == 3 ? m->bankPad : 0;
    if (m->bankMode && pad > 1) {
      const int total = 4 + h.bodySize;
      const int padded = (total + pad - 1) / pad * pad;
      if (padded > total) file->seek(padded - total, 1);
    }
    short* at = out + (m->streams > 1 ? stream * 2 : 0);
    r = dec.decode(h, m->body, at, stride ? stride : channels);
    if (r != AUDX_OK) {
      // A damaged frame plays as silence of its length.
      for (int i = 0; i < samples; ++i)
        for (int ch = 0; ch < channels; ++ch) at[i * (stride ? stride : channels) + ch] = 0;
    }
    if (m->streams > 1) {
      *produced = static_cast<unsigned int>(samples) * static_cast<unsigned int>(m->wave.channels) * 2;
    } else {
      *produced += static_cast<unsigned int>(samples * channels * 2);
    }
  }
  return AUDX_OK;
}

namespace {

AUDX_RESULT codecMPEGOpenInternal(AUDX_CODEC_STATE* s, unsigned int* mode) {
  Codec* c = s->codec;
  File* file = c->mFile;
  c->mType = AUDX_SOUND_TYPE_MPEG;
  c->mNumSubSounds = 0;
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  MpegReader* m = MpegReader_Create(0);
  if (!m) return AUDX_ERR_MEMORY;
  s->plugindata = m;
  m->byteLength = 0xFFFFFFFFu;
  bool lengthFromFile = true;

  // A RIFF WAVE wrapper around the stream.
  unsigned char head[12];
  unsigned int got = 0;
  r = file->read(head, 1, 12, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  if (got == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
    WavChunks chunks;
    chunks.file = file;
    r = chunks.parseChunk(head[4] | head[5] << 8 | head[6] << 16 | static_cast<unsigned int>(head[7]) << 24);
    if (r == AUDX_OK && chunks.fmt && chunks.haveData) {
      const unsigned int tag = chunks.fmt[0] | chunks.fmt[1] << 8;
      if (tag != 0x55 && tag != 0x50) {
        chunks.release();
        return AUDX_ERR_FORMAT;
      }
      m->dataOffset = chunks.dataOffset;
      m->byteLength = chunks.dataLength;
      lengthFromFile = false;
      if (chunks.haveLoop && chunks.loopStart < chunks.loopEnd) {
        m->wave.loopstart = static_cast<int>(chunks.loopStart);
        m->wave.loopend = static_cast<int>(chunks.loopEnd);
      }
      m->cues = chunks.cues;
      m->numCues = chunks.numCues;
      chunks.cues = nullptr;
      chunks.numCues = 0;
    }
    chunks.release();
  }
  if (lengthFromFile) {
    unsigned int size = 0;
    if (file->getSize(&size) != AUDX_OK) size = 0xFFFFFFFFu;
    m->byteLength = size;
  }
  const unsigned int fileBytes = m->byteLength;
  const unsigned int dataEnd = lengthFromFile ? fileBytes : m->dataOffset + m->byteLength;

  // Two valid headers in a row, within the first 4096 positions unless the
  // whole file may be searched.
  const unsigned int window = (*mode & kModeSearchWhole) ? 0xFFFFFFFFu : kSyncWindow;
  unsigned int at = m->dataOffset;
  unsigned int tried = 0;
  FrameHeader first, second;
  bool found = false;
  unsigned char word[4];
  while (tried < window && at < dataEnd) {
    r = file->seek(static_cast<int>(at), 0);
    if (r == AUDX_ERR_FILE_COULDNOTSEEK) {
      ++at;
      ++tried;
      continue;
    }
    if (r != AUDX_OK) return r;
    r = mpegReadExact(file, word, 4);
    if (r == AUDX_ERR_FILE_EOF) break;
    if (r != AUDX_OK) return r;
    if (mpeg::ParseHeader(be32(word), 0, m->bankMode, &first) != AUDX_OK) {
      ++at;
      ++tried;
      continue;
    }
    r = file->seek(first.bodySize, 1);
    if (r == AUDX_OK) r = mpegReadExact(file, word, 4);
    if (r == AUDX_ERR_FILE_EOF) {
      second = first;
      found = true;
      break;
    }
    if (r != AUDX_OK && r != AUDX_ERR_FILE_COULDNOTSEEK) return r;
    if (r == AUDX_OK && mpeg::ParseHeader(be32(word), first.layer, m->bankMode, &second) == AUDX_OK &&
        second.channels == first.channels) {
      found = true;
      break;
    }
    // A false sync: the search goes on after it with a fresh window.
    ++at;
    tried = 0;
  }
  if (!found) return AUDX_ERR_FORMAT;
  if (lengthFromFile && fileBytes != 0xFFFFFFFFu) m->byteLength = fileBytes - at;
  else if (!lengthFromFile) m->byteLength -= at - m->dataOffset;
  m->dataOffset = at;
  m->layer = first.layer;
  m->wave.channels = second.channels;
  m->wave.frequency = second.frequency;
  m->wave.format = AUDX_SOUND_FORMAT_PCM16;
  m->pcmPerFrame = static_cast<unsigned int>(first.samples() * first.channels * 2);
  const unsigned int firstFrame = 4u + static_cast<unsigned int>(first.bodySize);

  // A Xing frame is not played: its frame count gives the length.
  mpeg::XingInfo xing;
  r = file->seek(static_cast<int>(at), 0);
  if (r != AUDX_OK) return r;
  const bool haveXing = mpegReadExact(file, m->body, firstFrame) == AUDX_OK &&
                        mpeg::ParseXing(m->body, static_cast<int>(firstFrame), first, &xing);
  if (haveXing) {
    m->dataOffset += firstFrame;
    if (m->byteLength != 0xFFFFFFFFu) m->byteLength = m->byteLength > firstFrame ? m->byteLength - firstFrame : 0;
  }
  // Where seeks find a frame without the frame table: a variable rate by
  // the Xing frame's table of contents, a constant one (also assumed without
  // a Xing frame) by its frame size, the bit rate's bytes per frame.
  if (haveXing && !xing.constantRate && xing.haveToc && xing.frames > 0) {
    m->haveToc = true;
    std::memcpy(m->toc, xing.toc, sizeof m->toc);
    m->tocBase = firstFrame;
    m->tocBytes = xing.bytes > 0                   ? static_cast<unsigned long long>(xing.bytes)
                  : m->byteLength != 0xFFFFFFFFu ? static_cast<unsigned long long>(m->byteLength) + firstFrame
                                                 : 0;
    m->haveToc = m->tocBytes > 0;
  } else if (!haveXing || xing.constantRate) {
    // The rate of the frame after the first: the stream's, where a tag
    // frame of another rate leads it.
    m->rateBytes = static_cast<unsigned long long>(second.bitrate) * 144000u;
    m->rateDivisor = static_cast<unsigned int>(second.layer == 3 ? second.frequency << second.lsf : second.frequency);
  }

  unsigned int length;
  const unsigned int samplesPerFrame = static_cast<unsigned int>(first.samples());
  // The encoder's delay and padding are dropped, so that a sound holds
  // exactly its source and loops without a gap; the decoder's own delay of
  // 529 samples moves both ends. The decode ends with the last frame, so a
  // padding under that delay ends the sound there, and a delay and padding
  // that cover every frame leave nothing. A sample kept compressed carries
  // the cut in its wave format for the system's decoder that plays it.
  if (xing.frames > 0 && xing.delay >= 0 && xing.padding >= 0) {
    const unsigned long long total = static_cast<unsigned long long>(xing.frames) * samplesPerFrame;
    const unsigned long long padding = static_cast<unsigned long long>(xing.padding);
    if (total + mpeg::kDecoderDelay <= 0xFFFFFFFFull) {
      m->trim = true;
      m->trimStart = static_cast<unsigned long long>(xing.delay) + mpeg::kDecoderDelay;
      m->trimEnd = padding <= mpeg::kDecoderDelay ? total
                   : padding - mpeg::kDecoderDelay < total ? total - (padding - mpeg::kDecoderDelay)
                                                           : 0;
      if (m->trimEnd < m->trimStart) m->trimEnd = m->trimStart;
      m->wave.pcmskip = static_cast<unsigned int>(m->trimStart);
      m->wave.pcmdecoded = static_cast<unsigned int>(total);
    }
  }
  if (m->trim) {
    length = static_cast<unsigned int>(m->trimEnd - m->trimStart);
  } else if ((*mode & kModeExactLength) && m->byteLength != 0xFFFFFFFFu) {
    r = scanFrames(m, file);
    if (r != AUDX_OK) return r;
    length = static_cast<unsigned int>(m->frameCount) * samplesPerFrame;
  } else if (m->byteLength == 0xFFFFFFFFu) {
    length = 0xFFFFFFFFu;
  } else if (xing.frames >= 0) {
    length = static_cast<unsigned int>(xing.frames) * samplesPerFrame;
  } else {
    const unsigned int even = (firstFrame + 1) & ~1u;
    length = static_cast<unsigned int>(
        (static_cast<unsigned long long>(m->byteLength) + even - 1) / even * samplesPerFrame + samplesPerFrame);
  }
  if (m->trim && (*mode & kModeExactLength) && m->byteLength != 0xFFFFFFFFu) {
    r = scanFrames(m, file);
    if (r != AUDX_OK) return r;
    // A file cut short of the frames its Xing frame counts ends with the
    // frames it holds.
    const unsigned long long held = static_cast<unsigned long long>(m->frameCount) * samplesPerFrame;
    if (m->frameCount < xing.frames && held < m->trimEnd) {
      m->trimEnd = std::max(held, m->trimStart);
      length = static_cast<unsigned int>(m->trimEnd - m->trimStart);
    }
  }
  m->wave.lengthpcm = length;
  m->wave.lengthbytes = m->byteLength;
  m->wave.blockalign = m->wave.channels * 2304;
  if (m->wave.loopstart < m->wave.loopend) m->wave.mode = AUDX_LOOP_NORMAL;
  c->mSrcDataOffset = m->dataOffset;

  if (*mode & AUDX_CREATECOMPRESSEDSAMPLE) {
    if (m->wave.channels > 2) return AUDX_ERR_TOOMANYCHANNELS;
    m->wave.format = static_cast<AUDX_SOUND_FORMAT>(10);
    if (!(*mode & (0x20 | 0x40))) m->wave.mode |= c->mSystem && c->mSystem->mOutputType == 8 ? 0x20 : 0x40;
    if (SystemI* sys = c->mSystem; sys && sys->mPoolMPEG.count() == 0) {
      int count = sys->mMaxMPEGCodecs ? sys->mMaxMPEGCodecs : 16;
      r = sys->mPoolMPEG.init(sys, AUDX_DSP_CATEGORY_DSPCODECMPEG, 1152, count);
      if (r != AUDX_OK) return r;
    }
  } else {
    r = c->allocBlockBuffer(1152u * static_cast<unsigned int>(m->wave.channels) * 2);
    if (r != AUDX_OK) return r;
  }
  c->mReaderMemory = sizeof(MpegReader) + sizeof(mpeg::Decoder);
  s->waveformat = &m->wave;
  MpegReader_Reset(m);
  return file->seek(static_cast<int>(m->dataOffset), 0);
}

AUDX_RESULT codecMPEGOpen(AUDX_CODEC_STATE* s, unsigned int* mode, AUDX_CREATESOUNDEXINFO*) {
  AUDX_RESULT r = codecMPEGOpenInternal(s, mode);
  if (r != AUDX_OK) codecMPEGClose(s);
  return r;
}

// The MPEG frames of the decode: the Xing frame's count when the reader
// drops the encoder's delay and padding, else the length's.
unsigned long long mpegFrames(const MpegReader* m) {
  const unsigned int frameBytes = static_cast<unsigned int>(m->wave.channels) * 2;
  if (m->trim) return m->wave.pcmdecoded / (m->pcmPerFrame / frameBytes);
  return static_cast<unsigned long long>(m->wave.lengthpcm) * frameBytes / m->pcmPerFrame;
}

// The pool's wave format for a reader of a sound's frames: a new sound
// decodes from its first frame, its frame size learnt again at its seek,
// and drops what its wave format says lies outside its source.
void mpegTakePoolWave(MpegReader* m, const AUDX_CODEC_WAVEFORMAT& pool) {
  if (std::memcmp(&m->wave, &pool, sizeof pool) == 0) return;
  m->wave = pool;
  m->byteLength = pool.lengthbytes;
  m->pcmPerFrame = 0;
  m->decoded = 0;
  m->trim = pool.pcmdecoded > 0;
  m->trimStart = pool.pcmskip;
  m->trimEnd = static_cast<unsigned long long>(pool.pcmskip) + pool.lengthpcm;
  m->haveToc = false;
  m->rateDivisor = 0;
}

// A decoder of the system's MPEG pool is never opened: its reader is made
// from the wave format the pool gives it, over a file of the sound's frames.
MpegReader* mpegPoolReader(AUDX_CODEC_STATE* s) {
  MpegReader* m = readerOf(s);
  const AUDX_CODEC_WAVEFORMAT* pool = s->waveformat;
  if (m && (!pool || pool == &m->wave)) return m;
  if (!pool || pool->channels <= 0 || pool->channels > 2) return nullptr;
  if (m && m->wave.channels == pool->channels) {
    mpegTakePoolWave(m, *pool);
    return m;
  }
  AUDX_CODEC_WAVEFORMAT* keep = s->waveformat;
  codecMPEGClose(s);
  s->waveformat = keep;
  m = MpegReader_Create(0);
  if (!m) return nullptr;
  s->plugindata = m;
  m->wave.channels = 0;  // differs from any pool format
  mpegTakePoolWave(m, *pool);
  if (s->codec->allocBlockBuffer(1152u * static_cast<unsigned int>(pool->channels) * 2) != AUDX_OK) {
    codecMPEGClose(s);
    s->waveformat = keep;
    return nullptr;
  }
  return m;
}

AUDX_RESULT codecMPEGRead(AUDX_CODEC_STATE* s, void* buffer, unsigned int size, unsigned int* read) {
  *read = 0;
  MpegReader* m = mpegPoolReader(s);
  if (!m) return AUDX_ERR_INVALID_PARAM;
  short* out = static_cast<short*>(buffer);
  if (!m->trim) return MpegReader_ReadFrame(m, s->codec->mFile, out, size, read);
  // Frames wholly within the encoder's delay are decoded and dropped; the
  // frame that holds an end of the source gives only its part of it.
  const unsigned int channels = static_cast<unsigned int>(m->wave.channels);
  if (m->trimEnd == m->trimStart) return AUDX_ERR_FILE_EOF;
  for (;;) {
    if (m->decoded >= m->trimEnd) return AUDX_ERR_FILE_EOF;
    unsigned int got = 0;
    AUDX_RESULT r = MpegReader_ReadFrame(m, s->codec->mFile, out, size, &got);
    if (r != AUDX_OK || got == 0) return r;
    const unsigned long long from = m->decoded, n = got / (channels * 2);
    m->decoded += n;
    const unsigned long long lo = m->trimStart > from ? std::min(m->trimStart - from, n) : 0;
    const unsigned long long hi = std::min(m->trimEnd - from, n);
    if (hi > lo) {
      if (lo) std::memmove(out, out + lo * channels, static_cast<size_t>(hi - lo) * channels * 2);
      *read = static_cast<unsigned int>(hi - lo) * channels * 2;
      return AUDX_OK;
    }
  }
}

// Whether a frame of the stream starts `offset` bytes into the data: a
// header of its layer, rate and channels, and another where it ends (or the
// end of the data).
bool mpegFrameStartsAt(const MpegReader* m, File* file, unsigned long long offset) {
  if (offset + 4 > m->byteLength) return false;
  unsigned char head[4];
  FrameHeader h, next;
  if (file->seek(static_cast<int>(m->dataOffset + offset), 0) != AUDX_OK || mpegReadExact(file, head, 4) != AUDX_OK ||
      mpeg::ParseHeader(be32(head), m->layer, false, &h) != AUDX_OK || h.frequency != m->wave.frequency ||
      h.channels != m->wave.channels)
    return false;
  if (offset + 4 + static_cast<unsigned long long>(h.bodySize) >= m->byteLength) return true;
  AUDX_RESULT r = file->seek(h.bodySize, 1);
  if (r == AUDX_OK) r = mpegReadExact(file, head, 4);
  if (r == AUDX_ERR_FILE_EOF) return true;
  return r == AUDX_OK && mpeg::ParseHeader(be32(head), m->layer, false, &next) == AUDX_OK &&
         next.frequency == h.frequency && next.channels == h.channels;
}

// The byte offset in the data from which a seek finds frame `frame` (the
// first header at or after it) without the frame table. A constant rate's
// frames are its bit rate's bytes long, a byte more where the padding bit is
// set: padded to the bit rate, frame k starts within a byte of k times the
// exact size, unpadded at k times the whole bytes; the frame is looked for at
// those places. A variable rate's Xing table, read between its entries,
// gives the frame within one; else the frames' average size places it,
// short of the end.
unsigned long long mpegFrameOffset(const MpegReader* m, File* file, unsigned long long frame) {
  const unsigned long long frames = mpegFrames(m);
  if (m->haveToc && frames > 0) {
    const double percent = std::min(100.0 * static_cast<double>(frame) / static_cast<double>(frames), 99.999);
    const int entry = static_cast<int>(percent);
    const double low = m->toc[entry], high = entry < 99 ? m->toc[entry + 1] : 256.0;
    const double share = (low + (high - low) * (percent - entry)) / 256.0;
    const auto byte = static_cast<unsigned long long>(share * static_cast<double>(m->tocBytes));
    return byte > m->tocBase ? std::min(byte - m->tocBase, static_cast<unsigned long long>(m->byteLength)) : 0;
  }
  if (m->rateDivisor > 0) {
    const unsigned long long padded = frame * m->rateBytes / m->rateDivisor;
    const unsigned long long candidates[4] = {padded, padded - 1, padded + 1,
                                              frame * (m->rateBytes / m->rateDivisor)};
    for (unsigned long long at : candidates)
      if (mpegFrameStartsAt(m, file, at)) return at;
    return padded > 2 ? padded - 2 : 0;
  }
  if (!frames) return 0;
  const unsigned long long average = m->byteLength / frames;
  const unsigned long long at = frame * average;
  return at < m->byteLength ? at : m->byteLength > average ? m->byteLength - average : 0;
}

AUDX_RESULT codecMPEGSetPosition(AUDX_CODEC_STATE* s, int, unsigned int position, unsigned int unit) {
  MpegReader* m = mpegPoolReader(s);
  if (!m) return AUDX_ERR_INVALID_PARAM;
  Codec* c = s->codec;
  File* file = c->mFile;
  if (unit == kTimeUnitRawBytes) {
    // The stream's place in samples is judged from the byte offset.
    if (m->trim && m->byteLength)
      m->decoded = static_cast<unsigned long long>(position) * mpegFrames(m) / m->byteLength *
                   (m->pcmPerFrame / (static_cast<unsigned int>(m->wave.channels) * 2));
    return file->seek(static_cast<int>(m->dataOffset + position), 0);
  }
  MpegReader_Reset(m);
  // A sound whose delay and padding cover its frames holds only position 0.
  if (m->trim && m->trimEnd == m->trimStart) return position == 0 ? AUDX_OK : AUDX_ERR_INVALID_PARAM;
  if (!m->pcmPerFrame) {
    // A pool decoder learns the frame size from the first header.
    unsigned char head[4];
    FrameHeader h;
    if (file->seek(static_cast<int>(m->dataOffset), 0) == AUDX_OK && mpegReadExact(file, head, 4) == AUDX_OK &&
        mpeg::ParseHeader(be32(head), 0, m->bankMode, &h) == AUDX_OK)
      m->pcmPerFrame = static_cast<unsigned int>(h.samples() * m->wave.channels * 2);
    else
      m->pcmPerFrame = static_cast<unsigned int>(m->wave.channels) * 2304;
  }
  const unsigned int channels = static_cast<unsigned int>(m->wave.channels);
  const unsigned long long target = position + (m->trim ? m->trimStart : 0);
  const unsigned long long bytePos = target * channels * 2;
  unsigned long long frame = bytePos / m->pcmPerFrame;
  unsigned long long discard = 0;
  if (bytePos) {
    const unsigned long long back = frame < (m->bankMode ? 3u : 9u) ? frame : (m->bankMode ? 3u : 9u);
    frame -= back;
    discard = back * m->pcmPerFrame + bytePos % m->pcmPerFrame;
  }
  if (m->trim) {
    // Reads drop what lies before the source's start themselves.
    const unsigned long long frameStart = frame * (m->pcmPerFrame / (channels * 2));
    m->decoded = frameStart;
    discard = (target - std::max(frameStart, m->trimStart)) * channels * 2;
  }
  unsigned long long offset = 0;
  if (m->frameTable && m->frameCount > 0) {
    offset = m->frameTable[frame < static_cast<unsigned long long>(m->frameCount) ? frame : m->frameCount - 1];
  } else if (frame > 0) {
    offset = mpegFrameOffset(m, file, frame);
  }
  AUDX_RESULT r = file->seek(static_cast<int>(m->dataOffset + offset), 0);
  if (r != AUDX_OK) return r;
  if (!m->bankMode) m->checkNext = true;
  unsigned char scratch[4608];
  while (discard > 0) {
    const unsigned int want = discard < sizeof scratch ? static_cast<unsigned int>(discard) : sizeof scratch;
    unsigned int got = 0;
    r = c->read(scratch, want, &got);
    if (r != AUDX_OK) break;
    // Only what was decoded counts: a read that gives nothing has not
    // reached the position, and the seek fails rather than land late.
    if (got == 0) {
      r = AUDX_ERR_FILE_EOF;
      break;
    }
    discard = got >= discard ? 0 : discard - got;
  }
  m->checkNext = false;
  return r;
}

AUDX_RESULT codecMPEGSoundCreate(AUDX_CODEC_STATE* s, int, void* sound) {
  MpegReader* m = readerOf(s);
  if (!m || !m->numCues) return AUDX_OK;
  AUDX_RESULT r = WavCues_AddSyncPoints(m->cues, m->numCues, static_cast<SoundI*>(sound));
  AUDX_Memory_Free(m->cues);
  m->cues = nullptr;
  m->numCues = 0;
  return r;
}

AUDX_RESULT codecMPEGReset(AUDX_CODEC_STATE* s) {
  if (MpegReader* m = readerOf(s)) MpegReader_Reset(m);
  return AUDX_OK;
}

}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecMPEG::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX MPEG Codec";
    x.version = 0x00010100;
    x.timeunits = AUDX_TIMEUNIT_PCM | kTimeUnitRawBytes;
    x.open = codecMPEGOpen;
    x.close = codecMPEGClose;
    x.read = codecMPEGRead;
    x.setposition = codecMPEGSetPosition;
    x.soundcreate = codecMPEGSoundCreate;
    x.reset = codecMPEGReset;
    x.type = AUDX_SOUND_TYPE_MPEG;
    x.size = sizeof(CodecMPEG);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
