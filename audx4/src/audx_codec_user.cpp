// The user reader: a sound whose samples the caller produces; it describes
// them from the extended information and reads nothing itself.
#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"

namespace AUDX {

namespace {

// Serves sounds whose samples come from the caller. Opening builds a wave format from the creation
// info and hangs it on the codec state, where closing frees it. Reads and seeks succeed without
// touching the file or the buffer, and the description at the end ties these callbacks together.
AUDX_RESULT codecUserClose(AUDX_CODEC_STATE* s) {
  if (s->plugindata) AUDX_Memory_Free(s->plugindata);
  s->plugindata = nullptr;
  // This pointed into the block just freed, so it must not outlive it.
  s->waveformat = nullptr;
  return AUDX_OK;
}

AUDX_RESULT codecUserOpen(AUDX_CODEC_STATE* s, unsigned int*, AUDX_CREATESOUNDEXINFO* info) {
  Codec* c = s->codec;
  c->mType = AUDX_SOUND_TYPE_USER;
  c->mNumSubSounds = 0;
  if (!info) return AUDX_ERR_INVALID_PARAM;
  AUDX_RESULT r = c->mFile->seek(0, 0);
  if (r != AUDX_OK) return r;
  // Rejected before the allocation, so these failures leave nothing to free.
  if (info->format < AUDX_SOUND_FORMAT_PCM8 || info->format > AUDX_SOUND_FORMAT_PCMFLOAT || info->numchannels <= 0)
    return AUDX_ERR_FORMAT;
  AUDX_CODEC_WAVEFORMAT* wave = static_cast<AUDX_CODEC_WAVEFORMAT*>(AUDX_Memory_Calloc(sizeof(AUDX_CODEC_WAVEFORMAT)));
  if (!wave) return AUDX_ERR_MEMORY;
  s->plugindata = wave;
  c->mFile->getSize(&wave->lengthbytes);
  c->mSrcDataOffset = 0;
  if (info->length) c->mFlags |= 0x10;
  wave->format = info->format;
  wave->channels = info->numchannels;
  wave->frequency = info->defaultfrequency;
  // The sample count comes from the caller's byte length, not the file size: 400 bytes of 16-bit
  // stereo make 100 samples.
  Codec_BytesToSamples(info->length, wave->channels, wave->format, &wave->lengthpcm);
  Codec_SamplesToBytes(1, wave->channels, wave->format, reinterpret_cast<unsigned int*>(&wave->blockalign));
  s->waveformat = wave;
  return AUDX_OK;
}

// Claims the full size and never signals an end; the buffer keeps whatever it held.
AUDX_RESULT codecUserRead(AUDX_CODEC_STATE*, void*, unsigned int size, unsigned int* read) {
  *read = size;
  return AUDX_OK;
}

AUDX_RESULT codecUserSetPosition(AUDX_CODEC_STATE*, int, unsigned int, unsigned int) { return AUDX_OK; }

}  // namespace

// Built on the first call; later calls return the same object.
AUDX_CODEC_DESCRIPTION_EX* CodecUser::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX User Reader Codec";
    x.version = 0x00010100;
    x.timeunits = AUDX_TIMEUNIT_PCM;
    x.open = codecUserOpen;
    x.close = codecUserClose;
    x.read = codecUserRead;
    x.setposition = codecUserSetPosition;
    x.type = AUDX_SOUND_TYPE_USER;
    x.size = sizeof(CodecUser);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
