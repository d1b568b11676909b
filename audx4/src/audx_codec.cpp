// The codec base.
#include "audx_codec.h"

#include <cstring>

#include "audx_file.h"

namespace AUDX {

Codec::Codec() {
  mFlags = 0x1;
  mState.codec = this;
}

AUDX_RESULT Codec::release() {
  if (mDescription.close) mDescription.close(&mState);
  if (mFile) {
    mFile->release();
    mFile = nullptr;
  }
  return Plugin::release();
}

AUDX_RESULT Codec::defaultGetWaveFormat(AUDX_CODEC_STATE* state, int index, AUDX_CODEC_WAVEFORMAT* waveformat) {
  if (!state || !waveformat || index < 0) return AUDX_ERR_INVALID_PARAM;
  if (!state->waveformat) return AUDX_ERR_FORMAT;
  std::memcpy(waveformat, state->waveformat + index, sizeof(AUDX_CODEC_WAVEFORMAT));
  return AUDX_OK;
}

}  // namespace AUDX
