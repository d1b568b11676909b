// The Ogg Vorbis reader over vorbisfile: 16-bit PCM of every link of a
// chained stream that keeps the first link's rate and channels (a link that
// changes them ends the sound with AUDX_ERR_FORMAT rather than play at the
// wrong rate), each link's comments as tags when reading reaches it, and Ogg
// data inside a RIFF WAVE wrapper (format tag 0x6750). Reads of any byte
// count are served, whole frames or not.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "audx_codec_wav.h"
#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundi.h"
#include "audx_vorbiscomment.h"

namespace AUDX {

namespace {

struct OggReader {
  AUDX_CODEC_WAVEFORMAT wave;
  OggVorbis_File vf;
  bool opened;
  // The wrapper's window of the Ogg data (0 length: to the file's end).
  unsigned int start;
  unsigned int length;
  File* file;
  // The rest of a frame decoded for a read shorter than it.
  unsigned char carry[255 * 2];
  unsigned int carryAt;
  unsigned int carryLength;
  // Set when reading reached a link of another rate or channel count.
  bool refused;
};

// Whether a link plays in the first link's format.
bool sameFormat(OggReader* o, int link) {
  vorbis_info* info = ov_info(&o->vf, link);
  return info && info->channels == o->wave.channels && static_cast<int>(info->rate) == o->wave.frequency;
}

size_t oggRead(void* buffer, size_t size, size_t count, void* source) {
  OggReader* o = static_cast<OggReader*>(source);
  if (!size) return 0;
  unsigned int at = 0;
  o->file->tell(&at);
  unsigned long long end = static_cast<unsigned long long>(o->start) + o->length;
  size_t bytes = size * count;
  if (at >= end) return 0;
  if (end - at < bytes) bytes = static_cast<size_t>(end - at);
  unsigned int got = 0;
  AUDX_RESULT r = o->file->read(buffer, 1, static_cast<unsigned int>(bytes), &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) {
    errno = EIO;
    return 0;
  }
  return got / size;
}

int oggSeek(void* source, ogg_int64_t offset, int whence) {
  OggReader* o = static_cast<OggReader*>(source);
  if (!(o->file->flags() & File::FLAG_CANSEEK)) return -1;
  unsigned int at = 0;
  o->file->tell(&at);
  long long target = whence == SEEK_SET ? o->start + offset
                     : whence == SEEK_CUR ? static_cast<long long>(at) + offset
                                          : static_cast<long long>(o->start) + o->length + offset;
  if (target < o->start || target > 0x7FFFFFFFll) return -1;
  return o->file->seek(static_cast<int>(target), 0) == AUDX_OK ? 0 : -1;
}

long oggTell(void* source) {
  OggReader* o = static_cast<OggReader*>(source);
  unsigned int at = 0;
  if (o->file->tell(&at) != AUDX_OK) return -1;
  return static_cast<long>(at) - static_cast<long>(o->start);
}

// Reports the current link's comments once (unique tags), then clears them.
AUDX_RESULT reportComments(Codec* c, OggReader* o, bool unique, bool noName) {
  vorbis_comment* vc = ov_comment(&o->vf, -1);
  if (!vc) return AUDX_OK;
  AUDX_RESULT r = AUDX_OK;
  for (int i = 0; i < vc->comments && r == AUDX_OK; ++i)
    if (vc->user_comments[i])
      r = VorbisComment_Report(c, vc->user_comments[i], static_cast<unsigned int>(vc->comment_lengths[i]), unique,
                               noName);
  vorbis_comment_clear(vc);
  return r;
}

AUDX_RESULT codecOggClose(AUDX_CODEC_STATE* s) {
  OggReader* o = static_cast<OggReader*>(s->plugindata);
  if (!o) return AUDX_OK;
  if (o->opened) ov_clear(&o->vf);  // the callbacks close nothing: the file stays the codec's
  AUDX_Memory_Free(o);
  s->plugindata = nullptr;
  s->waveformat = nullptr;
  return AUDX_OK;
}

AUDX_RESULT codecOggOpenInternal(AUDX_CODEC_STATE* s, AUDX_CREATESOUNDEXINFO*) {
  Codec* c = s->codec;
  File* file = c->mFile;
  c->mType = AUDX_SOUND_TYPE_OGGVORBIS;
  c->mNumSubSounds = 0;
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  unsigned char head[12];
  unsigned int got = 0;
  r = file->read(head, 1, 12, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  unsigned int start = 0, length = 0;
  if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
    WavChunks chunks;
    chunks.file = file;
    unsigned int riff = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<unsigned int>(head[7]) << 24);
    r = chunks.parseChunk(riff);
    bool ogg = r == AUDX_OK && chunks.haveData && chunks.fmt && chunks.fmtSize >= 2 &&
               (chunks.fmt[0] | (chunks.fmt[1] << 8)) == 0x6750;
    start = chunks.dataOffset;
    length = chunks.dataLength;
    chunks.release();
    if (r != AUDX_OK && r != AUDX_ERR_MEMORY) r = AUDX_ERR_FORMAT;
    if (r != AUDX_OK) return r;
    if (!ogg) return AUDX_ERR_FORMAT;
  }
  r = file->seek(static_cast<int>(start), 0);
  if (r != AUDX_OK) return r;
  unsigned char magic[4];
  r = file->read(magic, 1, 4, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  if (got < 4 || std::memcmp(magic, "OggS", 4) != 0) return AUDX_ERR_FORMAT;
  unsigned int size = 0;
  file->getSize(&size);
  if (!length || length > size - start) length = size - start;
  OggReader* o = static_cast<OggReader*>(AUDX_Memory_Calloc(sizeof(OggReader)));
  if (!o) return AUDX_ERR_MEMORY;
  s->plugindata = o;
  o->file = file;
  o->start = start;
  o->length = length;
  r = file->seek(static_cast<int>(start), 0);
  if (r != AUDX_OK) return r;
  ov_callbacks callbacks{oggRead, oggSeek, nullptr, oggTell};
  int ov = ov_open_callbacks(o, &o->vf, nullptr, 0, callbacks);
  if (ov < 0) return ov == OV_EINVAL ? AUDX_ERR_INVALID_PARAM : AUDX_ERR_FORMAT;
  o->opened = true;
  vorbis_info* info = ov_info(&o->vf, -1);
  if (!info || info->channels <= 0) return AUDX_ERR_FORMAT;
  AUDX_CODEC_WAVEFORMAT& wave = o->wave;
  wave.format = AUDX_SOUND_FORMAT_PCM16;
  wave.channels = info->channels;
  wave.frequency = static_cast<int>(info->rate);
  wave.blockalign = info->channels * 2;
  wave.lengthbytes = length;
  r = reportComments(c, o, false, false);
  if (r != AUDX_OK) return r;
  if (file->flags() & File::FLAG_CANSEEK) {
    // What plays: the links up to the first one in another format.
    unsigned long long total = 0;
    for (long i = 0; i < ov_streams(&o->vf) && sameFormat(o, static_cast<int>(i)); ++i) {
      ogg_int64_t n = ov_pcm_total(&o->vf, static_cast<int>(i));
      if (n > 0) total += static_cast<unsigned long long>(n);
    }
    if (total == 0) return AUDX_ERR_FORMAT;
    wave.lengthpcm = total > 0x7FFFFFFFull ? 0x7FFFFFFFu : static_cast<unsigned int>(total);
  } else {
    wave.lengthpcm = 2147483647u;
  }
  c->mSrcDataOffset = start ? start : static_cast<unsigned int>(ov_raw_tell(&o->vf));
  // vorbisfile leaves a chained stream positioned past its first link after
  // scanning the links; reading starts at the first sample of the first one.
  if ((file->flags() & File::FLAG_CANSEEK) && ov_streams(&o->vf) > 1 && ov_pcm_seek(&o->vf, 0) < 0)
    return AUDX_ERR_FILE_COULDNOTSEEK;
  // vorbisfile allocates for itself and reports nothing; the figure is an
  // estimate made here once: the decoder's working buffers grow with the
  // largest block size and the channels (PCM, window and transform tables of
  // about 10 floats per sample of a long block and channel), plus the
  // headers' setup data kept in the bitstream buffer (taken as 64 KiB).
  long longBlock = vorbis_info_blocksize(info, 1);
  if (longBlock <= 0) longBlock = 2048;
  c->mReaderMemory = static_cast<unsigned int>(longBlock) * static_cast<unsigned int>(info->channels) * 10 *
                         static_cast<unsigned int>(sizeof(float)) + 65536u;
  s->waveformat = &o->wave;
  return AUDX_OK;
}

AUDX_RESULT codecOggOpen(AUDX_CODEC_STATE* s, unsigned int*, AUDX_CREATESOUNDEXINFO* info) {
  AUDX_RESULT r = codecOggOpenInternal(s, info);
  if (r != AUDX_OK) codecOggClose(s);
  return r;
}

// One vorbisfile read of whole frames into `out`: AUDX_ERR_FORMAT when it
// reaches a link in another format (whose samples are not given).
AUDX_RESULT oggDecode(Codec* c, OggReader* o, unsigned char* out, unsigned int size, unsigned int* read) {
  *read = 0;
  if (o->refused) return AUDX_ERR_FORMAT;
  int section = 0;
  long n = ov_read(&o->vf, reinterpret_cast<char*>(out), static_cast<int>(size > 0x7FFFFFFFu ? 0x7FFFFFFF : size), 0,
                   2, 1, &section);
  if (n == OV_EINVAL) return AUDX_ERR_INVALID_PARAM;
  if (n == 0 || (n < 0 && n != OV_HOLE)) return AUDX_ERR_FILE_EOF;
  if (n > 0 && !sameFormat(o, section)) {
    o->refused = true;
    return AUDX_ERR_FORMAT;
  }
  if (n > 0) *read = static_cast<unsigned int>(n);
  return reportComments(c, o, true, true);
}

AUDX_RESULT codecOggRead(AUDX_CODEC_STATE* s, void* buffer, unsigned int size, unsigned int* read) {
  OggReader* o = static_cast<OggReader*>(s->plugindata);
  *read = 0;
  if (!o || !o->opened) return AUDX_ERR_INVALID_PARAM;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  const unsigned int frame = static_cast<unsigned int>(o->wave.channels) * 2;
  if (o->carryAt < o->carryLength) {
    const unsigned int copy = std::min(size, o->carryLength - o->carryAt);
    std::memcpy(out, o->carry + o->carryAt, copy);
    o->carryAt += copy;
    *read = copy;
    return AUDX_OK;
  }
  if (size >= frame) return oggDecode(s->codec, o, out, size - size % frame, read);
  // Less than a frame is wanted: one frame is decoded and its rest kept.
  unsigned int got = 0;
  AUDX_RESULT r = oggDecode(s->codec, o, o->carry, frame, &got);
  o->carryAt = std::min(size, got);
  o->carryLength = got;
  std::memcpy(out, o->carry, o->carryAt);
  *read = o->carryAt;
  return r;
}

AUDX_RESULT codecOggSetPosition(AUDX_CODEC_STATE* s, int, unsigned int position, unsigned int) {
  OggReader* o = static_cast<OggReader*>(s->plugindata);
  if (!o || !o->opened) return AUDX_ERR_INVALID_PARAM;
  o->carryAt = o->carryLength = 0;
  o->refused = false;
  return ov_pcm_seek(&o->vf, position) < 0 ? AUDX_ERR_FILE_COULDNOTSEEK : AUDX_OK;
}

}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecOggVorbis::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX Ogg Vorbis Codec";
    x.version = 0x00010100;
    x.timeunits = AUDX_TIMEUNIT_PCM;
    x.open = codecOggOpen;
    x.close = codecOggClose;
    x.read = codecOggRead;
    x.setposition = codecOggSetPosition;
    x.type = AUDX_SOUND_TYPE_OGGVORBIS;
    x.size = sizeof(CodecOggVorbis);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
