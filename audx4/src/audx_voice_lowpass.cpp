// The occlusion low-pass cutoff of software voices.
#include "audx_voice_lowpass.h"

#include <cmath>

namespace AUDX {

// Turns occlusion, gain and direction into one cutoff, which updateDirectMix sets on the voice's
// low-pass, or bypasses the unit once it reaches kVoiceLowpassOpen.
float VoiceLowpass_Cutoff(float occlusion, float gain, bool useAngle, const AUDX_VECTOR& listener,
                          const AUDX_VECTOR& forward, const AUDX_VECTOR& sound) {
  const float open = occlusion < 0.0f ? 1.0f : (occlusion > 1.0f ? 0.0f : 1.0f - occlusion);
  float cutoff = kVoiceLowpassOpen * open;
  if (useAngle) {
    const float dx = sound.x - listener.x, dy = sound.y - listener.y, dz = sound.z - listener.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float f = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    // A sound at the listener or a zero forward vector has no angle; skipping it avoids dividing
    // by zero.
    if (d > 0.0f && f > 0.0f) {
      const float c = (dx * forward.x + dy * forward.y + dz * forward.z) / (d * f);
      cutoff *= 0.625f + 0.375f * c;
    }
  }
  // A cap, not another factor: gain 0.5 gives 5512.5, so a cutoff of 2756.25 passes unchanged.
  const float limit = gain * gain * kVoiceLowpassOpen;
  return cutoff < limit ? cutoff : limit;
}

}  // namespace AUDX
