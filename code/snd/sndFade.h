// A level moving toward a target at a steady rate per second and ending
// exactly on it: the handles' volumes and the drivers' group volumes.
#pragma once

namespace snd {

struct Fade {
  float value = 1.0f, target = 1.0f, rate = 0.0f;

  // Moves to `to` over `seconds`; 0 sets it at once.
  void set(float to, float seconds) {
    target = to;
    if (seconds == 0.0f) {
      value = to;
      rate = 0.0f;
    } else {
      rate = (to - value) / seconds;
    }
  }
  // Advances `seconds`; true when the level moved (a fade was running).
  bool step(float seconds) {
    if (rate == 0.0f) return false;
    value += seconds * rate;
    if (rate > 0.0f ? value > target : value < target) {
      value = target;
      rate = 0.0f;
    }
    return true;
  }
};

}  // namespace snd
