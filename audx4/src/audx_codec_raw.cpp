// The raw codec: its description record (sound type 16); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecRawOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecRawClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecRaw::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX Raw Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecRawOpen;
    x.close = codecRawClose;
    x.type = 16;
    x.size = sizeof(CodecRaw);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
