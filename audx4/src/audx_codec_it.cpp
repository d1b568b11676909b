// The it codec: its description record (sound type 10); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecITOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecITClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecIT::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX IT Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecITOpen;
    x.close = codecITClose;
    x.type = 10;
    x.size = sizeof(CodecIT);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
