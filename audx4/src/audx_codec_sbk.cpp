// The sbk codec: its description record (sound type 8); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecSBKOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecSBKClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecSBK::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX SBK Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecSBKOpen;
    x.close = codecSBKClose;
    x.type = 8;
    x.size = sizeof(CodecSBK);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
