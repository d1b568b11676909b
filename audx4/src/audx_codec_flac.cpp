// The FLAC reader over libFLAC's stream decoder: frames decoded into the
// block buffer as little-endian samples of 8, 16, 24 or 32 bits, Vorbis
// comments as tags.
#include <FLAC/stream_decoder.h>

#include <cstring>

#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundi.h"
#include "audx_vorbiscomment.h"

namespace AUDX {

namespace {

constexpr unsigned int kFlacBlockFrames = 8192;

struct FlacReader {
  AUDX_CODEC_WAVEFORMAT wave;
  FLAC__StreamDecoder* decoder;
  bool seeked;
  unsigned int bits;
  unsigned int maxBlockFrames;
  // A stream whose width the record cannot carry (12 or 20 bits).
  bool badWidth;
  // The total of samples STREAMINFO gives (0: unknown).
  FLAC__uint64 declared;
  // While the frames are counted (the write callback sums their samples
  // and writes nothing).
  bool counting;
  FLAC__uint64 counted;
  // The file position of the first frame.
  FLAC__uint64 firstFrame;
};

Codec* codecOfClient(void* client) { return static_cast<Codec*>(client); }
// A count of samples as the record carries it.
unsigned int lengthOf(FLAC__uint64 samples) {
  return samples > 0xFFFFFFFEull ? 0xFFFFFFFEu : static_cast<unsigned int>(samples);
}
FlacReader* flacOf(Codec* c) { return static_cast<FlacReader*>(c->mState.plugindata); }

FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
  Codec* c = codecOfClient(client);
  unsigned int got = 0;
  c->mFile->read(buffer, 1, static_cast<unsigned int>(*bytes), &got);
  *bytes = got;
  return got ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus flacSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
  Codec* c = codecOfClient(client);
  if (offset > 0x7FFFFFFFull) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  return c->mFile->seek(static_cast<int>(offset), 0) == AUDX_OK ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                  : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus flacTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
  unsigned int at = 0;
  if (codecOfClient(client)->mFile->tell(&at) != AUDX_OK) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
  *offset = at;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client) {
  unsigned int size = 0;
  if (codecOfClient(client)->mFile->getSize(&size) != AUDX_OK) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
  *length = size;
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flacEof(const FLAC__StreamDecoder*, void* client) {
  Codec* c = codecOfClient(client);
  unsigned int at = 0, size = 0;
  c->mFile->tell(&at);
  c->mFile->getSize(&size);
  return at >= size;
}

FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* client) {
  Codec* c = codecOfClient(client);
  FlacReader* f = flacOf(c);
  if (!f || (!c->mPCMBuffer && !f->counting)) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  unsigned int channels = static_cast<unsigned int>(f->wave.channels);
  if (frame->header.channels != channels || frame->header.bits_per_sample != f->bits)
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  if (f->counting) {
    f->counted += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  unsigned int width = f->bits / 8;
  unsigned int frames = frame->header.blocksize;
  unsigned int room = c->mPCMBufferLength / (width * channels);
  if (frames > room) frames = room;
  unsigned char* out = c->mPCMBuffer;
  for (unsigned int i = 0; i < frames; ++i)
    for (unsigned int ch = 0; ch < channels; ++ch) {
      FLAC__int32 v = buffer[ch][i];
      for (unsigned int b = 0; b < width; ++b) *out++ = static_cast<unsigned char>(static_cast<FLAC__uint32>(v) >> (8 * b));
    }
  c->mPCMBufferFilledBytes = frames * channels * width;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flacMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client) {
  Codec* c = codecOfClient(client);
  FlacReader* f = flacOf(c);
  if (m->type == FLAC__METADATA_TYPE_STREAMINFO) {
    unsigned int bits = m->data.stream_info.bits_per_sample;
    if (bits == 8 || bits == 16 || bits == 24 || bits == 32) {
      f->wave.format = static_cast<AUDX_SOUND_FORMAT>(bits / 8);
      f->bits = bits;
    } else {
      f->badWidth = true;
    }
    f->wave.channels = static_cast<int>(m->data.stream_info.channels);
    f->wave.frequency = static_cast<int>(m->data.stream_info.sample_rate);
    f->declared = m->data.stream_info.total_samples;
    f->wave.lengthpcm = lengthOf(f->declared);
    f->maxBlockFrames = m->data.stream_info.max_blocksize;
  } else if (m->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
    const FLAC__StreamMetadata_VorbisComment& vc = m->data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < vc.num_comments; ++i) {
      const FLAC__StreamMetadata_VorbisComment_Entry& e = vc.comments[i];
      if (e.length >= 4096) continue;
      VorbisComment_Report(c, reinterpret_cast<const char*>(e.entry), e.length, false, false);
    }
  }
}

void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

AUDX_RESULT codecFLACClose(AUDX_CODEC_STATE* s) {
  FlacReader* f = static_cast<FlacReader*>(s->plugindata);
  if (!f) return AUDX_OK;
  if (f->decoder) {
    FLAC__stream_decoder_finish(f->decoder);
    FLAC__stream_decoder_delete(f->decoder);
  }
  AUDX_Memory_Free(f);
  s->plugindata = nullptr;
  s->waveformat = nullptr;
  return AUDX_OK;
}

// Back to the first frame: the decoder drops what it holds and the file
// goes to where the frames start.
AUDX_RESULT flacRewind(FlacReader* f, File* file) {
  AUDX_RESULT r = file->seek(static_cast<int>(f->firstFrame), 0);
  if (r != AUDX_OK) return r;
  return FLAC__stream_decoder_flush(f->decoder) ? AUDX_OK : AUDX_ERR_INTERNAL;
}

// Decodes every frame, summing their samples into `counted`, and goes back
// to the first. Each pass of the loop consumes input or ends the stream; a
// file's size bounds the passes all the same.
AUDX_RESULT flacCountFrames(FlacReader* f, File* file) {
  unsigned int size = 0;
  file->getSize(&size);
  f->counting = true;
  f->counted = 0;
  for (unsigned long long pass = 0; pass <= size; ++pass) {
    if (!FLAC__stream_decoder_process_single(f->decoder)) break;
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(f->decoder);
    if (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC && state != FLAC__STREAM_DECODER_READ_FRAME) break;
  }
  f->counting = false;
  return flacRewind(f, file);
}

AUDX_RESULT codecFLACOpenInternal(AUDX_CODEC_STATE* s, unsigned int* mode) {
  Codec* c = s->codec;
  File* file = c->mFile;
  c->mType = AUDX_SOUND_TYPE_FLAC;
  c->mNumSubSounds = 0;
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  unsigned char magic[4];
  unsigned int got = 0;
  r = file->read(magic, 1, 4, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  if (got < 4) return AUDX_ERR_FILE_BAD;
  if (std::memcmp(magic, "fLaC", 4) != 0) return AUDX_ERR_FORMAT;
  r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  FlacReader* f = static_cast<FlacReader*>(AUDX_Memory_Calloc(sizeof(FlacReader)));
  if (!f) return AUDX_ERR_MEMORY;
  s->plugindata = f;
  f->decoder = FLAC__stream_decoder_new();
  if (!f->decoder || !FLAC__stream_decoder_set_md5_checking(f->decoder, false) ||
      !FLAC__stream_decoder_set_metadata_respond(f->decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT))
    return AUDX_ERR_FILE_BAD;
  if (FLAC__stream_decoder_init_stream(f->decoder, flacRead, flacSeek, flacTell, flacLength, flacEof, flacWrite,
                                       flacMetadata, flacError, c) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return AUDX_ERR_FILE_BAD;
  if (!FLAC__stream_decoder_process_until_end_of_metadata(f->decoder)) return AUDX_ERR_FILE_BAD;
  // A width the record cannot carry, or a stream without its information.
  if (f->badWidth) return AUDX_ERR_FORMAT;
  if (!f->bits || f->wave.channels <= 0 || f->wave.frequency <= 0) return AUDX_ERR_FILE_BAD;
  // A stream whose total is unknown (what an encoder writing to a pipe
  // leaves) is as long as its frames; with exact lengths asked for, the
  // frames are counted whatever STREAMINFO says, and fewer than it says
  // mark the file cut. Counting needs a file that goes back to the first
  // frame.
  if ((f->declared == 0 || (*mode & AUDX_ACCURATETIME)) && (file->flags() & File::FLAG_CANSEEK) &&
      FLAC__stream_decoder_get_decode_position(f->decoder, &f->firstFrame) && f->firstFrame <= 0x7FFFFFFFull) {
    r = flacCountFrames(f, file);
    if (r != AUDX_OK) return r;
    if (f->declared == 0) f->wave.lengthpcm = lengthOf(f->counted);
    c->mTruncated = f->counted < f->declared;
  }
  file->getSize(&f->wave.lengthbytes);
  f->wave.blockalign = static_cast<int>(f->bits / 8) * f->wave.channels;
  c->mSrcDataOffset = 0;
  // The block holds 8192 frames, or a whole frame of the stream's largest
  // block size when that is larger.
  unsigned int frames = f->maxBlockFrames > kFlacBlockFrames ? f->maxBlockFrames : kFlacBlockFrames;
  r = c->allocBlockBuffer(frames * static_cast<unsigned int>(f->wave.blockalign));
  if (r != AUDX_OK) return r;
  // The decoder's own buffers (an estimate: a frame of 32-bit samples per
  // channel and its input buffer).
  c->mReaderMemory = frames * 4 * static_cast<unsigned int>(f->wave.channels) + 65536;
  s->waveformat = &f->wave;
  return AUDX_OK;
}

AUDX_RESULT codecFLACOpen(AUDX_CODEC_STATE* s, unsigned int* mode, AUDX_CREATESOUNDEXINFO*) {
  AUDX_RESULT r = codecFLACOpenInternal(s, mode);
  if (r != AUDX_OK) codecFLACClose(s);
  return r;
}

AUDX_RESULT codecFLACRead(AUDX_CODEC_STATE* s, void*, unsigned int, unsigned int* read) {
  FlacReader* f = static_cast<FlacReader*>(s->plugindata);
  Codec* c = s->codec;
  *read = 0;
  if (!f || !f->decoder) return AUDX_ERR_INVALID_PARAM;
  if (!f->seeked) {
    c->mPCMBufferFilledBytes = 0;
    FLAC__stream_decoder_process_single(f->decoder);
  }
  f->seeked = false;
  FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(f->decoder);
  *read = c->mPCMBufferFilledBytes;
  if (state == FLAC__STREAM_DECODER_END_OF_STREAM) {
    *read = 0;
    return AUDX_ERR_FILE_EOF;
  }
  // A stream the decoder gave up on (cut or damaged) ends here.
  if (*read == 0 && state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC &&
      state != FLAC__STREAM_DECODER_READ_FRAME)
    return AUDX_ERR_FILE_EOF;
  return AUDX_OK;
}

AUDX_RESULT codecFLACSetPosition(AUDX_CODEC_STATE* s, int, unsigned int position, unsigned int) {
  FlacReader* f = static_cast<FlacReader*>(s->plugindata);
  Codec* c = s->codec;
  if (!f || !f->decoder) return AUDX_ERR_INVALID_PARAM;
  if (!(c->mFile->flags() & File::FLAG_CANSEEK)) return AUDX_OK;
  c->mPCMBufferFilledBytes = 0;
  if (!FLAC__stream_decoder_seek_absolute(f->decoder, position)) {
    // A failed seek leaves the decoder needing a flush before it decodes again.
    if (FLAC__stream_decoder_get_state(f->decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
      FLAC__stream_decoder_flush(f->decoder);
    return AUDX_ERR_INTERNAL;
  }
  f->seeked = true;
  return AUDX_OK;
}

}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecFLAC::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX FLAC Codec";
    x.version = 0x00010100;
    x.timeunits = AUDX_TIMEUNIT_PCM;
    x.open = codecFLACOpen;
    x.close = codecFLACClose;
    x.read = codecFLACRead;
    x.setposition = codecFLACSetPosition;
    x.type = AUDX_SOUND_TYPE_FLAC;
    x.size = sizeof(CodecFLAC);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
