// The wav codec: its description record (sound type 20); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecWavOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecWavClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecWav::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX Wav Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecWavOpen;
    x.close = codecWavClose;
    x.type = 20;
    x.size = sizeof(CodecWav);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
