// The mod codec: its description record (sound type 12); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecMODOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecMODClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecMOD::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX MOD Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecMODOpen;
    x.close = codecMODClose;
    x.type = 12;
    x.size = sizeof(CodecMOD);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
