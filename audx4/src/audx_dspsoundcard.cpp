// The sound-card unit: the float mix of the graph, converted for the output.
#include "audx_dspsoundcard.h"

#include <cstdint>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_systemi.h"

namespace AUDX {

// A null mConvertBuffer is how execute knows the output is float, so the buffer is made only for
// other formats.
AUDX_RESULT DSPSoundCard::alloc(const AUDX_DSP_DESCRIPTION_EX* description) {
  AUDX_RESULT r = DSPI::alloc(description);
  if (r != AUDX_OK) return r;
  if (mDescription.format != AUDX_SOUND_FORMAT_PCMFLOAT) {
    // Four bytes per float sample plus 16 spare for the alignment below: 2 channels of 1024 frames
    // take 8192 + 16 = 8208.
    unsigned int bytes = static_cast<unsigned int>(mDescription.channels) * mSystem->mDSPBlockSize * 4 + 16;
    mConvertMem = AUDX_Memory_CallocType(bytes, 0x200000);
    if (!mConvertMem) return AUDX_ERR_MEMORY;
    // Rounds up to a 16-byte boundary, so an address ending in 8 moves on by 8; mConvertMem keeps
    // the raw pointer for freeing.
    mConvertBuffer =
        reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mConvertMem) + 15) & ~static_cast<uintptr_t>(15));
  }
  return updateTreeLevel(0);
}

AUDX_RESULT DSPSoundCard::execute(void* out, void** data, unsigned int* length, int channels, int* outchannels,
                                  AUDX_SPEAKERMODE mode, unsigned int tick) {
  float* mixed = nullptr;
  float* into = mConvertBuffer ? mConvertBuffer : static_cast<float*>(out);
  AUDX_RESULT r = DSPFilter::execute(into, &mixed, length, channels, outchannels, mode, tick);
  mLastTick = tick;
  if (r != AUDX_OK) return r;
  if (!mConvertBuffer) {
    *data = mixed;
    return AUDX_OK;
  }
  *data = out;
  // The count is in samples, frames times channels, taken after the pull because that call
  // receives both pointers.
  return convert(out, mixed, mDescription.format, AUDX_SOUND_FORMAT_PCMFLOAT,
                 *length * static_cast<unsigned int>(*outchannels), 1, 1, 1.0f);
}

// Clears both pointers before the base release, so a repeated call frees nothing twice.
AUDX_RESULT DSPSoundCard::release(bool freeThis) {
  if (mConvertMem) AUDX_Memory_Free(mConvertMem);
  mConvertMem = nullptr;
  mConvertBuffer = nullptr;
  return DSPFilter::release(freeThis);
}

}  // namespace AUDX
