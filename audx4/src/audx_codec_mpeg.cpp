// The mpeg codec: its description record (sound type 13); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecMPEGOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecMPEGClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecMPEG::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX MPEG Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecMPEGOpen;
    x.close = codecMPEGClose;
    x.type = 13;
    x.size = sizeof(CodecMPEG);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
