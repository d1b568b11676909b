// The aiff codec: its description record (sound type 2); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecAIFFOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecAIFFClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecAIFF::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX AIFF Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecAIFFOpen;
    x.close = codecAIFFClose;
    x.type = 2;
    x.size = sizeof(CodecAIFF);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
