// The s3m codec: its description record (sound type 17); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecS3MOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecS3MClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecS3M::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX S3M Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecS3MOpen;
    x.close = codecS3MClose;
    x.type = 17;
    x.size = sizeof(CodecS3M);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
