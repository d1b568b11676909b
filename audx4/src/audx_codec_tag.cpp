// The tag reader: its description record (sound type 1000); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecTagOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecTagClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecTag::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX Tag Reader";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecTagOpen;
    x.close = codecTagClose;
    x.type = 1000;
    x.size = sizeof(CodecTag);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
