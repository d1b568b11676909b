// The occlusion low-pass of software voices (init flags 0x8 and 0x10): the
// cutoff for a voice's occlusion and, with 0x10, its direction from the
// listener.
#pragma once

#include "audx_soundi.h"

namespace AUDX {

constexpr unsigned int kInitFlagOcclusionLowpass = 0x8;
constexpr unsigned int kInitFlagHRTFLowpass = 0x10;
// At or above this the voice's low-pass is bypassed.
constexpr float kVoiceLowpassOpen = 22050.0f;

// From 22,050 Hz: scaled by what the occlusion lets through (0 open, 1
// closed) and, with `useAngle`, by 0.625 + 0.375 cos(angle) between the
// listener's forward vector and the way to the sound (a quarter behind);
// then limited by gain^2 x 22,050.
float VoiceLowpass_Cutoff(float occlusion, float gain, bool useAngle, const AUDX_VECTOR& listener,
                          const AUDX_VECTOR& forward, const AUDX_VECTOR& sound);

}  // namespace AUDX
