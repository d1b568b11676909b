/*
 * Fills the caller's buffer by running the unit as often as it takes, each run continuing where
 * the last one stopped. The graph edits are flushed before the lock is taken, and the lock is held
 * across the runs.
 */
#include "audx_readermix.h"

#include <cstring>

#include "audx_dspi.h"
#include "audx_systemi.h"

namespace AUDX {

AUDX_RESULT ReaderMix_Target(SystemI* system, DSPI* target, unsigned char* dest, unsigned int frames, int channels,
                             unsigned int frameBytes, unsigned int* counter) {
  system->flushDSPConnectionRequests(true);
  system->lockDSP();
  unsigned int at = 0;
  while (at < frames) {
    system->mScratchIndex = 0;
    unsigned int length = frames - at;
    int outChannels = channels;
    void* produced = nullptr;
    unsigned char* to = dest + static_cast<size_t>(at) * frameBytes;
    AUDX_RESULT r = target->execute(static_cast<void*>(to), &produced, &length, channels, &outChannels,
                                    system->speakerMode(), *counter);
    ++*counter;
    if (r != AUDX_OK) {
      system->unlockDSP();
      return r;
    }
    // A run that yields nothing ends the mix with AUDX_OK, leaving the rest of dest unwritten.
    if (length == 0) break;
    // The unit may hand back a buffer of its own.
    if (produced && produced != to) std::memmove(to, produced, static_cast<size_t>(length) * frameBytes);
    at += length;
  }
  system->unlockDSP();
  return AUDX_OK;
}

}  // namespace AUDX
