// The flac codec: its description record (sound type 7); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecFLACOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecFLACClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecFLAC::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX FLAC Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecFLACOpen;
    x.close = codecFLACClose;
    x.type = 7;
    x.size = sizeof(CodecFLAC);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
