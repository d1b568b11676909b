// The mixing step of the readers that play on voices of their own (the
// tracker songs, MIDI): their private target unit run into the caller's
// buffer while the mixer is kept out.
#pragma once

#include "audx.h"

namespace AUDX {

class DSPI;
class SystemI;

// Applies the pending graph edits, then mixes `frames` frames of `target`
// into `dest` under the mixer's lock (taken in the mixer's own order: its
// lock, then the DSP section). `counter` is the tick each run of the unit
// gets; it counts up by one per run.
AUDX_RESULT ReaderMix_Target(SystemI* system, DSPI* target, unsigned char* dest, unsigned int frames, int channels,
                             unsigned int frameBytes, unsigned int* counter);

}  // namespace AUDX
