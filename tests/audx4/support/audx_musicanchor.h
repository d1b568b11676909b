// Tracker songs rendered whole by our players and by the anchor player at
// one rate (linear interpolation, full stereo separation, no volume
// ramping), and the comparison of their levels in 50 ms windows.
#pragma once

#include <string>
#include <vector>

#include "audx_modulewriters.h"

namespace audxtest {

struct Rendered {
  std::vector<float> frames;  // interleaved stereo
  unsigned int length = 0;    // frames
  bool ok = false;
};

// Ours: the song opened by the library's readers with its computed length
// on a system with the silent non-real-time output, read whole.
Rendered RenderOurs(const ModuleBytes& module, int rate);
// The anchor: played once to its end.
Rendered RenderAnchor(const ModuleBytes& module, int rate);

struct LevelComparison {
  int windows = 0;        // windows above -40 dBFS in the anchor
  double worstDb = 0;     // the largest level difference among them
  int worstWindow = -1;
  double gainDb = 0;      // the overall level match applied to the anchor
};
// Levels (L² + R²) of 50 ms windows after matching the overall level.
LevelComparison CompareLevels(const Rendered& ours, const Rendered& anchor, int rate);

// One song rendered by ours and by the anchor at `rate`: both render, the
// lengths differ by at most `lengthSlack` frames, more than 20 windows are
// above -40 dBFS and none of them differs by more than `worstDb`. The
// figures are printed under `name`.
void ExpectMatchesAnchor(const std::string& name, const ModuleBytes& module, double worstDb, double lengthSlack,
                         int rate = 44100);

// Runs tw-soundgen with `flag` ("--it", "--midi") writing into `folder`.
bool RunSoundgen(const std::string& flag, const std::string& folder);

}  // namespace audxtest
