// The ogg vorbis codec: its description record (sound type 14); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecOggVorbisOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecOggVorbisClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecOggVorbis::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX Ogg Vorbis Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecOggVorbisOpen;
    x.close = codecOggVorbisClose;
    x.type = 14;
    x.size = sizeof(CodecOggVorbis);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
