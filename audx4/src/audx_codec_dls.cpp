// The dls codec: its description record (sound type 6); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecDLSOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecDLSClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecDLS::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX DLS Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecDLSOpen;
    x.close = codecDLSClose;
    x.type = 6;
    x.size = sizeof(CodecDLS);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
