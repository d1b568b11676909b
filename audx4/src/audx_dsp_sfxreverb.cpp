// The SFX reverb effect: its description and its fifteen parameters, kept per
// unit; the unit does no processing yet and passes its inputs on.
#include <cstdio>
#include <cstring>

#include "audx_effects.h"
#include "audx_globals.h"
#include "audx_memory.h"

namespace AUDX {

namespace {

constexpr int kSfxParams = 15;

AUDX_DSP_PARAMETERDESC gSfxParams[kSfxParams] = {
    {-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", "Dry level"},
    {-10000.0f, 0.0f, -10000.0f, "Room", "mB", "Room effect level"},
    {-10000.0f, 0.0f, 0.0f, "Room HF", "mB", "Room high-frequency level"},
    {0.0f, 10.0f, 0.0f, "Room Rolloff", "", "Room rolloff factor"},
    {0.1f, 20.0f, 1.0f, "Decay Time", "s", "Decay time"},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", "Decay high-frequency ratio"},
    {-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB", "Early reflections level"},
    {0.0f, 0.3f, 0.02f, "Reflect Delay", "s", "Early reflections delay"},
    {-10000.0f, 2000.0f, 0.0f, "Reverb", "mB", "Late reverberation level"},
    {0.0f, 0.1f, 0.04f, "Reverb Delay", "s", "Late reverberation delay"},
    {0.0f, 100.0f, 100.0f, "Diffusion", "%", "Echo density"},
    {0.0f, 100.0f, 100.0f, "Density", "%", "Modal density"},
    {20.0f, 20000.0f, 5000.0f, "HF Reference", "Hz", "High-frequency reference"},
    {-10000.0f, 0.0f, 0.0f, "Room LF", "mB", "Room low-frequency level"},
    {20.0f, 1000.0f, 250.0f, "LF Reference", "Hz", "Low-frequency reference"},
};

AUDX_RESULT sfxCreate(AUDX_DSP_STATE* state) {
  float* values = static_cast<float*>(AUDX_Memory_Calloc(kSfxParams * sizeof(float)));
  if (!values) return AUDX_ERR_MEMORY;
  for (int i = 0; i < kSfxParams; ++i) values[i] = gSfxParams[i].defaultval;
  state->plugindata = values;
  return AUDX_OK;
}

AUDX_RESULT sfxRelease(AUDX_DSP_STATE* state) {
  if (state->plugindata) AUDX_Memory_Free(state->plugindata);
  state->plugindata = nullptr;
  return AUDX_OK;
}

AUDX_RESULT sfxSet(AUDX_DSP_STATE* state, int index, float value) {
  static_cast<float*>(state->plugindata)[index] = value;
  return AUDX_OK;
}

AUDX_RESULT sfxGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  float v = static_cast<float*>(state->plugindata)[index];
  if (value) *value = v;
  if (text) std::snprintf(text, 16, "%.2f", static_cast<double>(v));
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPSfxReverb::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = [] {
    AUDX_DSP_DESCRIPTION_EX x{};
    std::strcpy(x.name, "AUDX SFX Reverb");
    x.version = 0x00010100;
    x.create = sfxCreate;
    x.release = sfxRelease;
    x.numparameters = kSfxParams;
    x.paramdesc = gSfxParams;
    x.setparameter = sfxSet;
    x.getparameter = sfxGet;
    x.format = AUDX_SOUND_FORMAT_PCMFLOAT;
    x.type = AUDX_DSP_TYPE_SFXREVERB;
    x.category = AUDX_DSP_CATEGORY_FILTER;
    return x;
  }();
  return &d;
}

}  // namespace AUDX
