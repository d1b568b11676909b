// The codec base.
#include "audx_codec.h"

#include <cstring>

namespace AUDX {

Codec::Codec() { mFlags = 0x1; }

AUDX_RESULT Codec::defaultGetWaveFormat(AUDX_CODEC_STATE* state, int index, AUDX_CODEC_WAVEFORMAT* waveformat) {
  if (!state || !waveformat || index < 0) return AUDX_ERR_INVALID_PARAM;
  if (!state->waveformat) return AUDX_ERR_FORMAT;
  std::memcpy(waveformat, state->waveformat + index, sizeof(AUDX_CODEC_WAVEFORMAT));
  return AUDX_OK;
}

}  // namespace AUDX
