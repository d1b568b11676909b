// The MIDI synthesiser: channel messages, DLS region lookup, voice start and
// stealing, and the DLS Level 1 articulation (volume and pitch envelopes and
// one LFO) recomputed once per sequencer block.
#include <cmath>
#include <cstdio>

#include "audx_midi.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

// Turns MIDI channel messages into playing voices and shapes them block by block. A note-on in
// process asks getSound for the region and wave, then startVoice moves a voice from the reader's
// free list to the channel's list and sets up its envelopes and LFO. Channel update later
// recomputes the volume and pitch of its voices, and stop puts a voice back on the free list.
// During the pre-scan the same messages run, but notes only mark the waves they need. A voice's
// instrument pointer doubles as its in-use mark: it is null after stop.
float gTimeCentsTable[128];
float gDBToLinearTable[193];

namespace {

// Both tables are filled during static initialisation, so another file's static initialisers
// cannot rely on their contents.
const bool gMidiTablesFilled = [] {
  // Entries grow exponentially from about 1 ms at index 0 to about 41.6 seconds at index 127.
  for (int k = 0; k < 128; ++k)
    gTimeCentsTable[k] = static_cast<float>(std::round(1000.0 * std::pow(2.0, 31.0 * k / 256.0 - 10.0) * 1000.0) / 1000.0);
  // Index 180 is 12 half-decibel steps below full, -6 dB, and holds 0.5012. Below index 20 the
  // gain would round to 0 at four decimals anyway.
  for (int i = 0; i < 193; ++i)
    gDBToLinearTable[i] = i < 20 ? 0.0f : static_cast<float>(std::round(std::pow(10.0, (i - 192) / 40.0) * 10000.0) / 10000.0);
  return true;
}();

constexpr double kTwoPi = 6.283185307179586;

// Connection sources, their mask bits and destinations.
enum : int {
  kSrcNone = 0, kSrcLFO = 1, kSrcVelocity = 2, kSrcKey = 3, kSrcEG1 = 4, kSrcEG2 = 5, kSrcPitchWheel = 6,
  kSrcCC1 = 129, kSrcCC7 = 135, kSrcCC10 = 138, kSrcCC11 = 139,
};
// The static mask has bits 0, 2, 3 and 6 to 10: every listed source except the LFO and the two
// envelopes, whose values change while the note sounds.
constexpr unsigned int kMaskNone = 1u << 0, kMaskLFO = 1u << 1, kMaskEG2 = 1u << 5, kMaskStatic = 0x7CD;
enum : int {
  kDstAttenuation = 1, kDstPitch = 3, kDstPan = 4, kDstLFOFrequency = 0x104, kDstLFODelay = 0x105,
  kDstEG1Attack = 0x206, kDstEG1Decay = 0x207, kDstEG1Release = 0x209, kDstEG1Sustain = 0x20A,
  kDstEG2Attack = 0x30A, kDstEG2Decay = 0x30B, kDstEG2Release = 0x30D, kDstEG2Sustain = 0x30E,
};
constexpr int kLevelMinus96 = 0x8000000;

// Packs the source numbers into bits 0 to 10, since controller sources such as 129 are too large
// to shift a 32-bit mask by.
int sourceBit(int source) {
  switch (source) {
    case kSrcNone: return 0;
    case kSrcLFO: return 1;
    case kSrcVelocity: return 2;
    case kSrcKey: return 3;
    case kSrcEG1: return 4;
    case kSrcEG2: return 5;
    case kSrcPitchWheel: return 6;
    case kSrcCC1: return 7;
    case kSrcCC7: return 8;
    case kSrcCC10: return 9;
    case kSrcCC11: return 10;
    default: return -1;
  }
}

void setStage(CodecMIDIEnvelope& e, int stage, float duration, float start, float end) {
  e.duration[stage] = duration;
  e.start[stage] = start;
  e.end[stage] = end;
}

// Interpolates linearly within the stage; a stage of zero length gives its start value. Decay
// stops falling at the sustain level: 250 ms into a 1000 ms decay from 0 to -96 gives -24, or -12
// if sustain is -12.
float stageValue(const CodecMIDIEnvelope& e) {
  const int s = e.stage;
  if (s > 2) return e.end[2];
  float v = e.duration[s] > 0 ? e.start[s] + (e.end[s] - e.start[s]) / e.duration[s] * e.time : e.start[s];
  if (s == 1 && v < e.sustain) v = e.sustain;
  return v;
}

// Steps an envelope to its current stage and value; false once it ended.
bool stepEnvelope(CodecMIDIEnvelope& e, bool released, bool pedal, bool volume, bool holdNeedsSustain, float* value) {
  // A released key enters the release stage only once the pedal is up, whether it was still in
  // attack or already in decay.
  if (released && !pedal && e.stage < 2) {
    float now = stageValue(e);
    // The volume attack is linear in gain while the later stages are in decibels, so the level is
    // converted first: -48 means gain 0.5, which is about -6 dB.
    if (volume && e.stage == 0) now = now > -96.0f ? 20.0f * std::log10(now / 96.0f + 1.0f) : -96.0f;
    e.stage = 2;
    const float slope = e.duration[2] != 0 ? (e.end[2] - e.start[2]) / e.duration[2] : 0.0f;
    // Release starts at the point of its line that matches the current level, so the volume does
    // not jump. With a 1000 ms fall to -96, a level of -6 dB starts about 62.5 ms in.
    e.time = slope != 0 ? (now - e.start[2]) / slope : 0.0f;
    if (e.time < 0) e.time = 0;
  }
  // Leftover time is carried into the next stage, so one call can pass several short or
  // zero-length stages.
  while (e.stage < 3 && e.time >= e.duration[e.stage]) {
    const bool held = !released || pedal;
    // A held note waits at the end of decay by pinning its time there. With holdNeedsSustain, a
    // sustain of 0 lets the envelope run on to its end instead.
    if (e.stage == 1 && held && (!holdNeedsSustain || e.sustain > 0)) {
      e.time = e.duration[1];
      break;
    }
    e.time -= e.duration[e.stage];
    ++e.stage;
  }
  if (e.stage >= 3) return false;
  *value = stageValue(e);
  return true;
}

}  // namespace

// ---- Articulation ----

AUDX_RESULT CodecMIDISubChannel::articulateDest(unsigned int mask, int destination, int* value) const {
  bool found = false;
  double sum = 0;
  const CodecMIDIChannel* ch = midiChannel;
  auto controlValue = [&](int control) -> double {
    switch (control) {
      case kSrcCC1: return ch->modulation / 128.0;
      case kSrcCC7: return ch->volume / 128.0;
      case kSrcCC10: return ch->pan / 128.0;
      case kSrcCC11: return ch->expression / 128.0;
      case kSrcVelocity: return velocity / 128.0;
      case kSrcKey: return note / 128.0;
      default: return 1.0;
    }
  };
  for (int i = 0; i < numConnections; ++i) {
    const DLS_CONNECTIONBLOCK& b = connections[i];
    if (b.destination != destination) continue;
    const int bit = sourceBit(b.source);
    if (bit >= 0 && !(mask & (1u << bit))) continue;
    found = true;
    // Such a connection adds nothing but still counts as found, so a destination with no other
    // connection yields 0, not an error.
    if (b.transform == 1) continue;
    // Only velocity and key scale the result here; LFO and envelope sources count as 1, giving the
    // full depth that the per-block updates then modulate. Velocity 64 halves the scale.
    const double s = b.source == kSrcVelocity ? velocity / 128.0 : b.source == kSrcKey ? note / 128.0 : 1.0;
    sum += std::floor(s * controlValue(b.control) * b.scale);
  }
  if (!found) return AUDX_ERR_INVALID_PARAM;
  *value = static_cast<int>(sum);
  return AUDX_OK;
}

float CodecMIDISubChannel::getTimeCentsFromlScale(int value) {
  // The smallest integer means no time at all, which the table cannot express because its first
  // entry is about 1 ms.
  if (static_cast<uint32_t>(value) == 0x80000000u) return 0.0f;
  // The value is in 1/65536 time cents, 1200 to the octave, so the division gives octaves relative
  // to one second. A value of 0 picks index 85, and one octave less picks 76.
  int index = static_cast<int>(std::floor((value / 78643200.0 + 10.0) * 8.533334));
  if (index < 0) index = 0;
  if (index > 127) index = 127;
  return gTimeCentsTable[index];
}

// Resets everything a reused voice may still hold, then overrides the defaults with the
// instrument's connections. The voice's note, velocity, connections and midiChannel must already
// be set, since articulateDest reads them.
void CodecMIDISubChannel::setUpArticulators() {
  keyScale = 12800;
  lfoDelay = lfoTime = lfoFrequency = lfoVolumeDepth = lfoPitchDepth = lfoPanDepth = 0;
  eg1 = {};
  setStage(eg1, 0, 0, -96, 0);
  setStage(eg1, 1, 0, 0, -96);
  setStage(eg1, 2, 0, 0, -96);
  eg1.sustain = 0;
  eg1.enabled = true;
  eg2 = {};
  setStage(eg2, 0, 0, 0, 1);
  setStage(eg2, 1, 0, 1, 0);
  setStage(eg2, 2, 0, 0, 0);
  eg2.sustain = 1;
  eg2.enabled = false;
  eg2Depth = 0;
  int x = 0;
  // Attenuation is in 1/655360 dB: 3932160 is 6 dB and gives a depth of about 0.5.
  if (articulateDest(kMaskLFO, kDstAttenuation, &x) == AUDX_OK)
    lfoVolumeDepth = static_cast<float>(1.0 - std::pow(10.0, (-x / 655360.0) / 20.0));
  if (articulateDest(kMaskLFO, kDstPitch, &x) == AUDX_OK) lfoPitchDepth = static_cast<float>(x / 65536.0);
  if (articulateDest(kMaskLFO, kDstPan, &x) == AUDX_OK)
    lfoPanDepth = x == kLevelMinus96 ? -96.0f : static_cast<float>(x / 65536000.0 * 96.0 - 96.0);
  // The frequency comes as absolute pitch in 1/65536 cents, where 6900 cents is 440 Hz; an LFO of
  // 5 Hz is about -851 cents.
  if (articulateDest(kMaskStatic, kDstLFOFrequency, &x) == AUDX_OK)
    lfoFrequency = static_cast<float>(440.0 * std::pow(2.0, (x / 65536.0 - 6900.0) / 1200.0));
  if (articulateDest(kMaskStatic, kDstLFODelay, &x) == AUDX_OK) lfoDelay = getTimeCentsFromlScale(x);
  // A stage time is taken only if a connection without a source sets it; velocity and key
  // connections then adjust that time but cannot introduce one.
  const int eg1Times[3] = {kDstEG1Attack, kDstEG1Decay, kDstEG1Release};
  for (int s = 0; s < 3; ++s)
    if (articulateDest(kMaskNone, eg1Times[s], &x) == AUDX_OK && articulateDest(kMaskStatic, eg1Times[s], &x) == AUDX_OK)
      eg1.duration[s] = getTimeCentsFromlScale(x);
  // 65536000 stands for full level, 0 dB; half of it gives -48 dB.
  if (articulateDest(kMaskStatic, kDstEG1Sustain, &x) == AUDX_OK)
    eg1.sustain = x == kLevelMinus96 ? -96.0f : static_cast<float>(x / 65536000.0 * 96.0 - 96.0);
  // The second envelope acts on pitch only, so it stays disabled unless a connection leads from it
  // to pitch.
  if (articulateDest(kMaskEG2, kDstPitch, &x) == AUDX_OK) {
    eg2.enabled = true;
    eg2Depth = static_cast<float>(x / 65536.0);
    const int eg2Times[3] = {kDstEG2Attack, kDstEG2Decay, kDstEG2Release};
    for (int s = 0; s < 3; ++s)
      if (articulateDest(kMaskNone, eg2Times[s], &x) == AUDX_OK) eg2.duration[s] = getTimeCentsFromlScale(x);
    if (articulateDest(kMaskNone, kDstEG2Sustain, &x) == AUDX_OK)
      eg2.sustain = x == kLevelMinus96 ? 0.0f : static_cast<float>(x / 65536000.0);
  }
  // The shortest release is 50 ms, so a released note fades instead of being cut off within one
  // block.
  if (eg1.duration[2] < 50.0f) eg1.duration[2] = 50.0f;
}

// Multiplies the LFO, envelope, controller, velocity and attenuation gains into one volume. It may
// stop the voice, which relinks it and clears instrument, so callers must check instrument before
// using the voice further.
void CodecMIDISubChannel::updateVolume() {
  const CodecMIDIChannel* ch = midiChannel;
  float lfo = 1.0f;
  if (lfoTime >= lfoDelay && lfoVolumeDepth != 0) {
    lfo = static_cast<float>(1.0 + std::sin(kTwoPi * lfoFrequency * (lfoTime - lfoDelay) / 1000.0) * lfoVolumeDepth);
    // The clamp at 1 means the LFO can only lower the volume; the upper half of its wave has no
    // effect.
    lfo = lfo < 0 ? 0 : (lfo > 1 ? 1 : lfo);
  }
  float eg = 1.0f;
  if (eg1.enabled) {
    float level = 0;
    if (!stepEnvelope(eg1, released, ch->sustain, true, false, &level)) {
      stop();
      return;
    }
    if (eg1.stage == 0) {
      eg = level / 96.0f + 1.0f;
    } else {
      // Two steps per decibel: a level of -6 gives index 180, gain 0.5012.
      int i = 192 - static_cast<int>(std::floor(-2.0f * level));
      eg = gDBToLinearTable[i < 0 ? 0 : (i > 192 ? 192 : i)];
    }
  }
  // Controllers and velocity act by their square, with 16129 being 127 squared; a channel volume
  // of 100 gives about 0.62.
  const float v = lfo * (ch->expression * ch->expression / 16129.0f) * (ch->volume * ch->volume / 16129.0f) * eg *
                  (velocity * velocity / 16129.0f) * attenuationGain;
  // A releasing voice below about -60 dB is given back early. A held note this quiet is kept, as a
  // controller may raise it again.
  if (eg1.stage == 2 && v < 1.0f / 1024.0f) {
    stop();
    return;
  }
  volume = v;
  channel.setVolume(v * ch->volumeScale, false);
  // A wave that has played to its end frees its voice here, even if the key is still down.
  bool playing = false;
  if (channel.isPlaying(&playing) != AUDX_OK || !playing) stop();
}

void CodecMIDISubChannel::updatePitch() {
  const CodecMIDIChannel* ch = midiChannel;
  float eg = 0;
  if (eg2.enabled) {
    float level = 0;
    // The end of this envelope only removes its pitch offset; the volume envelope decides when the
    // voice stops.
    eg = stepEnvelope(eg2, released, ch->sustain, false, true, &level) ? level * eg2Depth : 0.0f;
  }
  double lfo = 0;
  if (lfoTime >= lfoDelay && lfoPitchDepth != 0)
    lfo = std::sin(kTwoPi * lfoFrequency * (lfoTime - lfoDelay) / 1000.0) * lfoPitchDepth;
  // With keyScale 12800 each key is worth 100 cents, so note 72 on a wave of unity note 60 gives
  // 1200 cents and doubles the frequency. A bend of 4096 with the default range 0x200 adds 100
  // cents.
  const double cents = lfo + fineTune + static_cast<double>(keyScale) * note / 128.0 + eg +
                       (ch->bendRange / 256.0) * 100.0 * (ch->bend / 8192.0) - unityNote * 100.0;
  float frequency = 0, unusedVolume = 0, unusedPan = 0;
  int unusedPriority = 0;
  if (wave) wave->getDefaults(&frequency, &unusedVolume, &unusedPan, &unusedPriority);
  channel.setFrequency(static_cast<float>(std::pow(2.0, cents / 1200.0) * frequency));
}

void CodecMIDISubChannel::stop() {
  channel.stopEx(4);
  key = -1;
  instrument = nullptr;
  released = false;
  // The move rewrites the voice's links, so a loop that may stop voices has to fetch the next one
  // beforehand.
  if (midiChannel) CodecMIDIReader::moveVoice(this, &midiChannel->voices, &owner->freeList);
}

// ---- Channel messages ----

bool CodecMIDIChannel::hasInstrument(uint32_t b, int p) const {
  const CodecDLSCollection* c = owner->collection;
  for (int i = 0; c && i < c->numInstruments; ++i)
    if (c->instruments[i].bank == b && c->instruments[i].program == static_cast<uint32_t>(p)) return true;
  return false;
}

// Finds the instrument by bank and program, then its first region covering the key. An OK result
// can still leave sound null, for example with no matching instrument or during the pre-scan, so
// callers must test both.
AUDX_RESULT CodecMIDIChannel::getSound(int key, SoundI** sound, const CodecDLSInstrument** instrumentOut, int* unityNote,
                                       int* fineTune, int* attenuation, int* keyGroup, int* numConnections,
                                       const DLS_CONNECTIONBLOCK** connections) {
  *sound = nullptr;
  const CodecDLSCollection* c = owner->collection;
  const CodecDLSInstrument* in = nullptr;
  // A melodic bank the collection lacks for this program plays bank 0.
  const uint32_t banks[2] = {bank, bank & 0x80000000u};
  // The exact bank is tried across all instruments before the fallback, which keeps only the top
  // bit, so a drum channel never falls back to a melodic instrument.
  for (int k = 0; k < 2 && !in; ++k)
    for (int i = 0; c && i < c->numInstruments && !in; ++i)
      if (c->instruments[i].bank == banks[k] && c->instruments[i].program == program) in = &c->instruments[i];
  if (!in) return AUDX_OK;
  const CodecDLSRegion* g = nullptr;
  for (uint32_t i = 0; i < in->numRegions && !g; ++i)
    if (in->regions[i].keyLow <= key && key <= in->regions[i].keyHigh) g = &in->regions[i];
  if (!g) return AUDX_ERR_FILE_BAD;
  const bool inPool = g->waveIndex < static_cast<uint32_t>(c->numWaves);
  // A region's own sample settings win over those of the wave it plays; with neither, the unity
  // note is 60 and there is no tuning or attenuation.
  const CodecDLSSample* s = g->sample.size ? &g->sample : inPool ? &c->waves[g->waveIndex].sample : nullptr;
  *unityNote = s ? s->unityNote : 60;
  *fineTune = s ? s->fineTune : 0;
  *attenuation = s ? s->attenuation : 0;
  *keyGroup = g->keyGroup;
  *numConnections = in->connections ? in->numConnections : g->numConnections;
  *connections = in->connections ? in->connections : g->connections;
  *instrumentOut = in;
  if (!inPool) return AUDX_ERR_FILE_BAD;
  // The pre-scan marks the wave; playback plays only waves this sound
  // marked (and so loaded), never one another sound sharing the collection
  // may be loading.
  if (g->waveIndex >= static_cast<uint32_t>(owner->numWaveFlags)) return AUDX_OK;
  if (owner->scanning) {
    owner->waveNeeded[g->waveIndex] = 1;
    return AUDX_OK;
  }
  if (!owner->waveNeeded[g->waveIndex]) return AUDX_OK;
  SoundI* wave = nullptr;
  AUDX_RESULT r = owner->dls->getSubSound(static_cast<int>(g->waveIndex), &wave);
  if (r != AUDX_OK) return r;
  *sound = wave;
  return AUDX_OK;
}

void CodecMIDIChannel::startVoice(int key, int velocity, SoundI* wave, const CodecDLSInstrument* in, int unityNote,
                                  int fineTune, int attenuation, int keyGroup, int count,
                                  const DLS_CONNECTIONBLOCK* connections) {
  CodecMIDIReader* m = owner;
  // Voices of the same nonzero key group on this channel cut each other off; group 0 means no such
  // group.
  if (keyGroup)
    for (CodecMIDISubChannel* v = voices; v;) {
      CodecMIDISubChannel* next = v->next;
      if (v->keyGroup == keyGroup) v->stop();
      v = next;
    }
  if (!m->freeList) {
    // Steal the quietest releasing voice, else the quietest of all.
    CodecMIDISubChannel* pick = nullptr;
    // The search covers all sixteen channels. The stolen voice lands at the front of the free
    // list, where it is picked up just below.
    for (int pass = 0; pass < 2 && !pick; ++pass) {
      float lowest = 9999.0f;
      for (CodecMIDIChannel& c : m->channels)
        for (CodecMIDISubChannel* v = c.voices; v; v = v->next) {
          if (pass == 0 && !v->isReleasing()) continue;
          if (v->volume < lowest) {
            lowest = v->volume;
            pick = v;
          }
        }
    }
    if (!pick) return;
    pick->stop();
  }
  CodecMIDISubChannel* v = m->freeList;
  // The voice is linked into this channel's list and midiChannel set to match, because stop
  // unlinks it from the list midiChannel names.
  CodecMIDIReader::moveVoice(v, &m->freeList, &voices);
  v->key = key;
  v->note = key;
  v->midiChannel = this;
  v->wave = wave;
  v->unityNote = unityNote;
  v->fineTune = static_cast<float>(fineTune);
  v->velocity = velocity;
  v->instrument = in;
  v->keyGroup = keyGroup;
  v->numConnections = count;
  v->connections = connections;
  v->released = false;
  // Attenuation is a signed gain in 1/655360 dB: -3932160 is -6 dB, a factor of about 0.5.
  v->attenuationGain = static_cast<float>(std::pow(10.0, attenuation / 13107200.0));
  v->volume = 0;
  v->setUpArticulators();
  ChannelReal* real = nullptr;
  int got = 0;
  if (m->pool->allocateChannel(&real, v->index, 1, &got) != AUDX_OK) {
    std::printf("ran out of AUDX channels?????\n");
    return;
  }
  ChannelI& ch = v->channel;
  ch.mVoice[0] = real;
  ch.mNumVoices = 1;
  ch.mGroup = &m->group;
  // On failure the voice stays in the channel's list, and a later updateVolume returns it once its
  // channel no longer reports playing.
  if (ch.play(wave, true, true, false) != AUDX_OK) {
    ch.stopEx(4);
    return;
  }
  // Pitch, volume and pan are set before the pause is lifted, so the first samples heard already
  // have them.
  v->updatePitch();
  v->updateVolume();
  if (!v->instrument) return;  // stopped at once
  ch.setPan(pan / 64.0f - 1.0f, true);
  ch.setPaused(false);
}

// Applies one channel message, reading its data bytes from the track, which must be set. With
// haveData the first data byte is already in data1. Controllers and program changes apply in the
// pre-scan too, because getSound needs the right bank and program to mark waves.
AUDX_RESULT CodecMIDIChannel::process(uint8_t status, bool haveData, uint8_t data1, bool scanning) {
  CodecMIDITrack* t = track;
  auto next = [&](uint8_t* out) -> bool {
    unsigned char b = 0;
    if (t->read(&b, 1) != AUDX_OK) return false;
    *out = b & 0x7F;
    return true;
  };
  uint8_t a = data1 & 0x7F;
  if (!haveData && !next(&a)) return AUDX_ERR_FILE_EOF;
  if (number == 10) bank = 0x80000000u;
  const uint8_t kind = status & 0xF0;
  uint8_t b = 0;
  // Program change and channel pressure carry one data byte, the other kinds two; reading a wrong
  // count would put the track out of step.
  if (kind != 0xC0 && kind != 0xD0 && !next(&b)) return AUDX_ERR_FILE_EOF;
  switch (kind) {
    case 0x80:
      noteOffVelocity = b;
      // Note-off only marks the voice; its envelope enters release at the next volume update.
      // Clearing key keeps later note-offs from matching it, while note still holds the pitch.
      if (!scanning)
        for (CodecMIDISubChannel* v = voices; v; v = v->next)
          if (v->key == a) {
            v->released = true;
            v->key = -1;
          }
      break;
    case 0x90: {
      noteOnVelocity = b;
      SoundI* wave = nullptr;
      const CodecDLSInstrument* in = nullptr;
      int unity = 60, fine = 0, attenuation = 0, group = 0, count = 0;
      const DLS_CONNECTIONBLOCK* connections = nullptr;
      // In the pre-scan getSound marks the wave and returns no sound, so the note ends here. In
      // playback a note without a wave is dropped without failing the song.
      if (getSound(a, &wave, &in, &unity, &fine, &attenuation, &group, &count, &connections) != AUDX_OK || !wave) break;
      if (scanning) break;
      // Every sounding voice of the key is released; velocity 0 only releases.
      for (CodecMIDISubChannel* v = voices; v; v = v->next)
        if (v->key == a) {
          v->released = true;
          v->key = -1;
        }
      if (b > 0) startVoice(a, b, wave, in, unity, fine, attenuation, group, count, connections);
      break;
    }
    case 0xA0:
      pressureKey = a;
      pressureValue = b;
      break;
    case 0xB0:
      switch (a) {
        // The bank is kept as selected: the program change that usually
        // follows picks the instrument, and a note falls back to bank 0.
        case 0:
          // The new high byte also clears the low one, so controller 32 has to follow: values 1
          // and 2 give bank 0x102.
          if (number != 10) bank = static_cast<uint32_t>(b) << 8;
          break;
        case 32:
          if (number != 10) bank |= b;
          break;
        case 1: modulation = b; break;
        case 6:
          // Parameter 0 is the pitch bend range, with semitones in the high byte: 12 gives 0xC00,
          // or 1200 cents at full bend.
          if (parameter == 0) bendRange = b << 8;
          break;
        case 38:
          if (parameter == 0) bendRange |= b;
          break;
        case 100: parameter = (parameter < 0 ? 0 : parameter & ~0x7F) | b; break;
        // Selecting 127 with both 101 and 100 gives 0x7F7F, which is not 0, so later data entry
        // leaves the bend range alone.
        case 101: parameter = b << 8; break;
        case 7: volume = b; break;
        case 10: pan = b; break;
        case 11: expression = b; break;
        case 64: sustain = b > 0; break;
        default: break;
      }
      break;
    case 0xC0:
      program = a;
      // A drum program the collection lacks plays drum program 0.
      if (number == 10 && !hasInstrument(0x80000000u, program)) program = 0;
      break;
    case 0xD0: channelPressure = a; break;
    // The two 7-bit halves form a signed bend from -8192 to 8191, with 0 at the centre; bytes 0
    // and 96 give 4096, half the range up.
    case 0xE0: bend = a | ((b - 64) << 7); break;
    default: break;
  }
  return AUDX_OK;
}

// Runs one block for the channel's voices. Each envelope's clock advances only after its value has
// been used, so the block is computed from the time at its start.
void CodecMIDIChannel::update() {
  const float ms = owner->msPerBlock;
  for (CodecMIDISubChannel* v = voices; v;) {
    // The next voice is fetched first, since stopping this one moves it to the free list and
    // changes its links.
    CodecMIDISubChannel* following = v->next;
    if (v->instrument) {
      v->updateVolume();
      // updateVolume may just have stopped the voice, and a voice on the free list must not be
      // given pitch or pan.
      if (v->instrument) {
        v->eg1.time += ms;
        v->updatePitch();
        v->eg2.time += ms;
        v->channel.setPan(pan / 64.0f - 1.0f, true);
        v->lfoTime += ms;
      }
    } else {
      v->stop();
    }
    v = following;
  }
}

}  // namespace AUDX
