// Registration of the codecs and effects in the order sound creation and
// createDSPByType rely on.
#include "audx_codecs.h"
#include "audx_effects.h"
#include "audx_pluginfactory.h"

namespace AUDX {

AUDX_RESULT registerCodecsAndEffects(PluginFactory* factory, unsigned int* sbk, unsigned int* wav, unsigned int* mpeg) {
  struct CodecEntry {
    AUDX_CODEC_DESCRIPTION_EX* description;
    unsigned int priority;
    unsigned int* handle;
  };
  const CodecEntry codecs[] = {
      {CodecTag::getDescriptionEx(), 100, nullptr},
      {CodecSBK::getDescriptionEx(), 300, sbk},
      {CodecWav::getDescriptionEx(), 600, wav},
      {CodecOggVorbis::getDescriptionEx(), 800, nullptr},
      {CodecAIFF::getDescriptionEx(), 1000, nullptr},
      {CodecFLAC::getDescriptionEx(), 1100, nullptr},
      {CodecMOD::getDescriptionEx(), 1200, nullptr},
      {CodecS3M::getDescriptionEx(), 1300, nullptr},
      {CodecXM::getDescriptionEx(), 1400, nullptr},
      {CodecIT::getDescriptionEx(), 1500, nullptr},
      {CodecMIDI::getDescriptionEx(), 1600, nullptr},
      {CodecDLS::getDescriptionEx(), 1700, nullptr},
      {CodecMPEG::getDescriptionEx(), 2400, mpeg},
      {CodecPlaylist::getDescriptionEx(), 2450, nullptr},
      {CodecRaw::getDescriptionEx(), 2500, nullptr},
  };
  AUDX_RESULT r = AUDX_OK;
  for (const CodecEntry& c : codecs)
    if (r == AUDX_OK) r = factory->registerCodec(c.description, c.handle, c.priority);
  AUDX_DSP_DESCRIPTION_EX* effects[] = {
      DSPOscillator::getDescriptionEx(),
      DSPLowPass::getDescriptionEx(),
      DSPLowPass2::getDescriptionEx(),
      DSPLowPassSimple::getDescriptionEx(),
      DSPHighPass::getDescriptionEx(),
      DSPEcho::getDescriptionEx(),
      DSPDelay::getDescriptionEx(),
      DSPFlange::getDescriptionEx(),
      DSPTremolo::getDescriptionEx(),
      DSPDistortion::getDescriptionEx(),
      DSPNormalize::getDescriptionEx(),
      DSPParamEq::getDescriptionEx(),
      DSPPitchShift::getDescriptionEx(),
      DSPChorus::getDescriptionEx(),
      DSPReverb::getDescriptionEx(),
      DSPITEcho::getDescriptionEx(),
      DSPCompressor::getDescriptionEx(),
      DSPSfxReverb::getDescriptionEx(),
  };
  for (AUDX_DSP_DESCRIPTION_EX* e : effects)
    if (r == AUDX_OK) r = factory->registerDSP(e, nullptr);
  if (r == AUDX_OK) r = factory->registerCodec(CodecUser::getDescriptionEx(), nullptr, 2600);
  return r;
}

}  // namespace AUDX
