// Registration of the codecs and effects in the order sound creation and
// createDSPByType rely on.
#include "audx.h"
#include "audx_codecs.h"
#include "audx_effects.h"
#include "audx_pluginfactory.h"

#include <cstring>
#include <strings.h>

namespace AUDX {

namespace {

// The codec table: a file is offered to the codecs in the order of their
// priorities (lowest first) until one takes it. Extensions lists the file
// name endings of a music file the codec plays (space-separated); the codecs
// that read no music file of a player's (the bank, the tag reader, the
// collections, playlists and raw data) list none. A music folder offers the
// player exactly these (AUDX_PlayableExtension).
enum e_Handle { HANDLE_NONE, HANDLE_SBK, HANDLE_WAV, HANDLE_MPEG };
struct CodecEntry {
  AUDX_CODEC_DESCRIPTION_EX* (*description)();
  unsigned int priority;
  e_Handle handle;
  const char* extensions;
};
const CodecEntry kCodecs[] = {
    // codec                          priority  handle       extensions
    {&CodecTag::getDescriptionEx,       100,   HANDLE_NONE, nullptr},
    {&CodecSBK::getDescriptionEx,       300,   HANDLE_SBK,  nullptr},
    {&CodecWav::getDescriptionEx,       600,   HANDLE_WAV,  ".wav"},
    {&CodecOggVorbis::getDescriptionEx, 800,   HANDLE_NONE, ".ogg"},
    {&CodecAIFF::getDescriptionEx,      1000,  HANDLE_NONE, ".aif .aiff"},
    {&CodecFLAC::getDescriptionEx,      1100,  HANDLE_NONE, ".flac"},
    {&CodecMOD::getDescriptionEx,       1200,  HANDLE_NONE, ".mod"},
    {&CodecS3M::getDescriptionEx,       1300,  HANDLE_NONE, ".s3m"},
    {&CodecXM::getDescriptionEx,        1400,  HANDLE_NONE, ".xm"},
    {&CodecIT::getDescriptionEx,        1500,  HANDLE_NONE, ".it"},
    {&CodecMIDI::getDescriptionEx,      1600,  HANDLE_NONE, ".mid .midi"},
    {&CodecDLS::getDescriptionEx,       1700,  HANDLE_NONE, nullptr},
    {&CodecMPEG::getDescriptionEx,      2400,  HANDLE_MPEG, ".mp3"},
    {&CodecPlaylist::getDescriptionEx,  2450,  HANDLE_NONE, nullptr},
    {&CodecRaw::getDescriptionEx,       2500,  HANDLE_NONE, nullptr},
};

}  // namespace

AUDX_RESULT registerCodecsAndEffects(PluginFactory* factory, unsigned int* sbk, unsigned int* wav, unsigned int* mpeg) {
  unsigned int* const handles[] = {nullptr, sbk, wav, mpeg};
  AUDX_RESULT r = AUDX_OK;
  for (const CodecEntry& c : kCodecs)
    if (r == AUDX_OK) r = factory->registerCodec(c.description(), handles[c.handle], c.priority);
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

bool AUDX_PlayableExtension(const char* extension) {
  if (!extension || extension[0] != '.') return false;
  const size_t length = std::strlen(extension);
  for (const AUDX::CodecEntry& c : AUDX::kCodecs) {
    for (const char* p = c.extensions; p && *p;) {
      const char* end = std::strchr(p, ' ');
      const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
      if (n == length && strncasecmp(p, extension, n) == 0) return true;
      p = end ? end + 1 : p + n;
    }
  }
  return false;
}
