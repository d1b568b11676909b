// The platform's device output (output type 15, the default): SDL2's audio
// device in signed 16-bit samples, fed from a ring buffer that the library's
// mixer thread keeps full and SDL's callback drains. A device lost while the
// output plays is opened again, by the system's update, once one is there.
#pragma once

#include <atomic>

#include "audx_output.h"

namespace AUDX {

// What a host may pass as init's driver data to the device output.
struct AUDX_DEVICE_DRIVERDATA {
  // The audio-session category, as SDL's stream role for the sound server:
  // 1 (ambient) and 2 (solo ambient) "Game", 3 (media playback) "Music",
  // 4 (play and record) "Communication"; 0 and any other value leave the
  // role as it is.
  int sessionCategory;
  // Speaker route override; nothing to act on here.
  bool forceSpeaker;
  // When not null, receives whether other audio was playing: always 0 here,
  // which the desktop's sound server does not tell.
  unsigned char* otherAudioPlaying;
};

class OutputSDL {
 public:
  static AUDX_OUTPUT_DESCRIPTION_EX* getDescriptionEx();
  // Underruns counted since the output was made (the callback played frames
  // the mixer had not refilled).
  static unsigned int underruns();
  // Frames the mixer keeps queued in the ring (more after underruns and
  // near misses, for a while), and of SDL's device buffer, of the live output (0 when none).
  static unsigned int ringFrames();
  static unsigned int deviceFrames();
  // Frames handed to SDL's device since the live output opened, and its rate
  // (both 0 when there is none): a clock of what has been played.
  static unsigned long long playedFrames();
  static int playedRate();
  // Devices lost while an output played, and devices opened again after a
  // loss, since the program started: a host logs each change.
  static unsigned int deviceLosses();
  static unsigned int deviceReturns();
  // Times the ring's fill grew (after underruns or near misses, or at the
  // start on a busy machine), since the program started: a host logs each.
  static unsigned int bufferGrowths();
};

}  // namespace AUDX
