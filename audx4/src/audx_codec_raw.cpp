// The raw reader: the whole file as headerless samples the caller describes.
#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"

namespace AUDX {

namespace {

// Presents a file as headerless samples whose format, channel count and rate come from the
// caller's info, because the bytes do not describe themselves. Opening allocates one wave format
// that plugindata and waveformat both point at, so closing frees it once and clears both. Reads
// carry on from the file's own position, which the position call sets from either samples or raw
// bytes. The description at the end hands these functions out as a table.
AUDX_RESULT codecRawClose(AUDX_CODEC_STATE* s) {
  if (s->plugindata) AUDX_Memory_Free(s->plugindata);
  s->plugindata = nullptr;
  s->waveformat = nullptr;
  return AUDX_OK;
}

AUDX_RESULT codecRawOpen(AUDX_CODEC_STATE* s, unsigned int* mode, AUDX_CREATESOUNDEXINFO* info) {
  Codec* c = s->codec;
  c->mType = AUDX_SOUND_TYPE_RAW;
  c->mNumSubSounds = 0;
  if (!info) return AUDX_ERR_INVALID_PARAM;
  AUDX_RESULT r = c->mFile->seek(0, 0);
  if (r != AUDX_OK) return r;
  AUDX_SOUND_FORMAT format = info->format;
  // The format range is checked for software mixing; IMA ADPCM passes there if the caller also
  // keeps samples compressed.
  if (*mode & AUDX_SOFTWARE) {
    bool pcm = format >= AUDX_SOUND_FORMAT_PCM8 && format <= AUDX_SOUND_FORMAT_PCMFLOAT;
    bool adpcm = format == kSoundFormatIMAADPCM && (*mode & AUDX_CREATECOMPRESSEDSAMPLE);
    if (!pcm && !adpcm) return AUDX_ERR_FORMAT;
  }
  if (info->numchannels <= 0) return AUDX_ERR_FORMAT;
  if (format == kSoundFormatIMAADPCM && info->numchannels > 2) return AUDX_ERR_TOOMANYCHANNELS;
  AUDX_CODEC_WAVEFORMAT* wave = static_cast<AUDX_CODEC_WAVEFORMAT*>(AUDX_Memory_Calloc(sizeof(AUDX_CODEC_WAVEFORMAT)));
  if (!wave) return AUDX_ERR_MEMORY;
  s->plugindata = wave;
  c->mFile->getSize(&wave->lengthbytes);
  c->mSrcDataOffset = 0;
  wave->format = format;
  wave->channels = info->numchannels;
  wave->frequency = info->defaultfrequency;
  // The length follows from the file size: 4000 bytes of 16-bit stereo make 1000 samples.
  r = Codec_BytesToSamples(wave->lengthbytes, wave->channels, format, &wave->lengthpcm);
  if (r != AUDX_OK) {
    codecRawClose(s);
    return AUDX_ERR_FORMAT;
  }
  wave->blockalign = wave->channels * 2;
  s->waveformat = wave;
  return AUDX_OK;
}

AUDX_RESULT codecRawRead(AUDX_CODEC_STATE* s, void* buffer, unsigned int size, unsigned int* read) {
  File* file = s->codec->mFile;
  AUDX_RESULT r;
  if (s->waveformat->format == AUDX_SOUND_FORMAT_PCM16) {
    // This read counts two-byte elements, so a size of 7 asks for 3 and the doubled count reports
    // 6 bytes.
    r = file->read(buffer, 2, size / 2, read);
    *read *= 2;
  } else {
    r = file->read(buffer, 1, size, read);
  }
  return r;
}

AUDX_RESULT codecRawSetPosition(AUDX_CODEC_STATE* s, int, unsigned int position, unsigned int unit) {
  Codec* c = s->codec;
  const AUDX_CODEC_WAVEFORMAT* wave = s->waveformat;
  if (unit != kTimeUnitRawBytes) {
    // The product is taken in 64 bits so it cannot wrap, and an empty file gives offset 0. With
    // 4000 bytes for 1000 samples, position 10 becomes byte 40, then is rounded down to a whole
    // block.
    unsigned long long bytes =
        wave->lengthpcm ? static_cast<unsigned long long>(position) * wave->lengthbytes / wave->lengthpcm : 0;
    unsigned int align = static_cast<unsigned int>(wave->blockalign);
    position = static_cast<unsigned int>(bytes / align * align);
  }
  return c->mFile->seek(static_cast<int>(c->mSrcDataOffset + position), 0);
}

AUDX_RESULT codecRawCanPoint(AUDX_CODEC_STATE*) { return AUDX_OK; }

}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecRaw::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX Raw Codec";
    x.version = 0x00010100;
    x.timeunits = AUDX_TIMEUNIT_PCM | kTimeUnitRawBytes;
    x.open = codecRawOpen;
    x.close = codecRawClose;
    x.read = codecRawRead;
    x.setposition = codecRawSetPosition;
    x.canpoint = codecRawCanPoint;
    x.type = AUDX_SOUND_TYPE_RAW;
    x.size = sizeof(CodecRaw);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
