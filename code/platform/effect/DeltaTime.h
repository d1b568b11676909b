// A frame's time step as it is handed down the update of objects: the step in
// seconds and the scale that produced it (1.0 at the root of a frame). Effects
// multiply both by their time scale before passing them on.
#pragma once

struct DeltaTime {
  float step;    // seconds of this step (already scaled)
  float scale;   // product of the time scales applied above; 1.0 at the root

  DeltaTime() : step(0.0f), scale(1.0f) {}
  explicit DeltaTime(float seconds, float timeScale = 1.0f) : step(seconds), scale(timeScale) {}
};
