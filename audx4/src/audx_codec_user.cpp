// The user reader: its description record (sound type 19); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecUserOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecUserClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecUser::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX User Reader";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecUserOpen;
    x.close = codecUserClose;
    x.type = 19;
    x.size = sizeof(CodecUser);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
