// The xm codec: its description record (sound type 21); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecXMOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecXMClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecXM::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX XM Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecXMOpen;
    x.close = codecXMClose;
    x.type = 21;
    x.size = sizeof(CodecXM);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
