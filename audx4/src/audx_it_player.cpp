// The IT player: the tick driver over the order list, the row step with
// new-note actions and duplicate checks, the envelopes, the sample's
// automatic vibrato and the output of every voice (volume, pan, frequency,
// low-pass and echo routing).
#include <cmath>
#include <cstring>

#include "audx_dspconnectioni.h"
#include "audx_it_song.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {

// Periods of notes 0 to 143 (note 60 is 1712).
const int gITLogPeriodTable[144] = {
    54784, 51712, 48768, 46080, 43392, 40960, 38656, 36480, 34432, 32512, 30720, 28992, 27392, 25856, 24384, 23040,
    21696, 20480, 19328, 18240, 17216, 16256, 15360, 14496, 13696, 12928, 12192, 11520, 10848, 10240, 9664,  9120,
    8608,  8128,  7680,  7248,  6848,  6464,  6096,  5760,  5424,  5120,  4832,  4560,  4304,  4064,  3840,  3624,
    3424,  3232,  3048,  2880,  2712,  2560,  2416,  2280,  2152,  2032,  1920,  1812,  1712,  1616,  1524,  1440,
    1356,  1280,  1208,  1140,  1076,  1016,  960,   906,   856,   808,   762,   720,   678,   640,   604,   570,
    538,   508,   480,   453,   428,   404,   381,   360,   339,   320,   302,   285,   269,   254,   240,   226,
    214,   202,   190,   180,   170,   160,   151,   143,   135,   127,   120,   113,   107,   101,   95,    90,
    85,    80,    75,    71,    67,    63,    60,    56,    53,    50,    47,    45,    42,    40,    37,    35,
    33,    31,    30,    28,    26,    25,    23,    22,    21,    20,    18,    17,    16,    15,    15,    14};

// The note is clamped to the table and the period scaled inversely to the C5 speed: note 60 at
// 16726 Hz gives 856. The largest product, 54784 * 8363, still fits in 32 unsigned bits.
int logPeriod(int note, unsigned int c5) {
  if (note < 0) note = 0;
  if (note > 143) note = 143;
  return static_cast<int>(static_cast<unsigned int>(gITLogPeriodTable[note]) * 8363u / (c5 ? c5 : 8363u));
}

// A voice without a sample, or whose sample has no rate, counts as 8363 Hz, so callers never
// divide by 0.
unsigned int c5Of(const MusicVirtualChannel* v) {
  return v->sample && v->sample->frequency ? v->sample->frequency : 8363u;
}

// One envelope walk. `map` turns a node value into the state's units.
template <class Map>
void walkEnvelope(MusicEnvelopeState& s, const ITEnvelope& env, bool keyOff, Map map) {
  // An envelope without nodes lands here at once and keeps the value its state was reset to, which
  // is 64 for volume and 0 for pan and pitch.
  if (s.index >= env.count) {
    s.current = s.value >> 16;
    ++s.tick;
    return;
  }
  // Between nodes the value, held with 16 fraction bits, moves by one delta a tick.
  if (s.tick != env.tick[s.index]) {
    s.value += s.delta;
  } else {
    // Arrival at node index; a loop back may arrive again (bounded, since
    // every pass moves the index or ends).
    for (int guard = 0; guard < 64; ++guard) {
      const int i = s.index;
      // Flag 2 is the sustain loop, which holds only until key off. It is tested before the
      // ordinary loop, so that one takes over after the release.
      if ((env.flags & 2) && i >= env.sustainEnd && !keyOff) {
        // A sustain without length holds its value. The tick is left as it is, so every later call
        // arrives here again until the key is released.
        if (env.sustainStart >= env.sustainEnd) {
          s.current = map(env.value[env.sustainStart]);
          s.value = s.current * 65536;
          return;
        }
        s.index = env.sustainStart;
        // One tick less than the start node makes a pass last one tick longer than the span:
        // between nodes at ticks 10 and 20 the end is reached every 11 ticks.
        s.tick = env.tick[s.index] - 1;
        continue;
      }
      if ((env.flags & 4) && i >= env.loopEnd) {
        if (env.loopEnd <= env.loopStart) {
          s.current = map(env.value[env.loopStart]);
          s.value = s.current * 65536;
          return;
        }
        s.index = env.loopStart;
        s.tick = env.tick[s.index] - 1;
        continue;
      }
      const int at = s.index;
      // The last node is held for good, and the callers stop walking once ended is set.
      if (at >= env.count - 1) {
        s.current = map(env.value[at]);
        s.value = s.current * 65536;
        s.ended = true;
        return;
      }
      // The slope is kept with 16 fraction bits: from 0 to 64 over 16 ticks it is 262144, or 4 a
      // tick. The 64-bit product leaves room for large period differences, and a span of 0 gives
      // no slope.
      const int span = env.tick[at + 1] - env.tick[at];
      const int from = map(env.value[at]), to = map(env.value[at + 1]);
      s.delta = span > 0 ? static_cast<int>((static_cast<long long>(to - from) * 65536) / span) : 0;
      s.value = from * 65536;
      s.index = at + 1;
      // When the next node lies on the same tick, another pass takes it at once; otherwise its
      // value would be reached late.
      if (s.tick != env.tick[s.index]) break;
    }
  }
  s.current = s.value >> 16;
  ++s.tick;
}

}  // namespace

// Must stay paired with frequencyOf(): the linear note 60 gives period 3840, which that method
// turns into exactly the C5 speed.
int SongIT::periodOf(int note, unsigned int c5speed) const {
  if (!c5speed) c5speed = 8363;
  // A linear period leaves the C5 speed out: a whole period step is 1/768
  // of an octave, so folding the speed in would put notes up to one step
  // (1.6 cents) off; the frequency takes it exactly instead.
  if (mFormatFlags & kFlagLinear) return 7680 - 64 * note;
  return logPeriod(note, c5speed);
}

// In the linear form 768 units make an octave, so period 3072 plays at twice the C5 speed. The
// other form divides a constant by the period, as the speed is already part of it: 1712 gives 8362
// Hz.
int SongIT::frequencyOf(int period, unsigned int c5speed) const {
  if (mFormatFlags & kFlagLinear) {
    // Slides can take a period far past the audible range either way.
    const double hz = std::pow(2.0, static_cast<double>(3840 - period) / 768.0) * (c5speed ? c5speed : 8363u);
    // Converting a double beyond the int range is undefined, so the frequency is capped first.
    return hz >= 2147483647.0 ? 2147483647 : static_cast<int>(hz);
  }
  return period > 0 ? 14317056 / period : 0;
}

float SongIT::cutoffOf(unsigned int cutoff, int envelopeValue, bool envelope) const {
  // The filter envelope arrives as 32 times its node value, so a node of 32 gives 1024 / 4 = 256,
  // the same factor as having no envelope, and a node of -32 brings x down to 0.
  const int m = envelope ? envelopeValue / 4 : 256;
  const float x = static_cast<float>(static_cast<int>(cutoff & 127) * (m + 256));
  float f = (mFormatFlags & kFlagAltFilter) ? std::pow(2.0f, x / 10240.0f + 0.25f) * 110.0f
                                            : 110.0f * std::pow(2.0f, x / 12288.0f + 0.25f);
  if (f < 120.0f) f = 120.0f;
  if (f > 20000.0f) f = 20000.0f;
  // Applied last, so that half the mixing rate wins even over the lower limit of 120 Hz.
  if (2.0f * f > static_cast<float>(mRate)) f = static_cast<float>(mRate) / 2.0f;
  return f;
}

// Releases the sustain loop for the envelope walks. The fade starts at once if there is no volume
// envelope or if it loops, since a looping envelope never reaches its end to start the fade
// itself.
void SongIT::keyOff(MusicVirtualChannel* v) {
  ITVoice& iv = voiceIT(v);
  v->keyOff = true;
  const ITInstrument* inst = instrumentOf(iv.instrument);
  if (!(iv.envelopeFlags & 1) || (inst && (inst->volume.flags & 4))) iv.fade = true;
}

// The control bit is set on every walked tick, even if the value did not change, so that
// applyVoice() sends it again.
void SongIT::processEnvelope(MusicEnvelopeState& state, MusicVirtualChannel* v, const ITEnvelope& env,
                             uint8_t controlBit) {
  walkEnvelope(state, env, v->keyOff, [](int value) { return value; });
  v->control |= controlBit;
}

void SongIT::processPitchEnvelope(MusicVirtualChannel* v, const ITInstrument& inst, int note) {
  const bool filter = (inst.pitch.flags & 0x10) != 0;
  const unsigned int c5 = c5Of(v);
  // Pitch nodes count half semitones. A linear semitone is 64 period units, hence the factor 32; a
  // filter envelope shares that scale, which cutoffOf() relies on.
  if ((mFormatFlags & kFlagLinear) || filter) {
    walkEnvelope(v->envPitch, inst.pitch, v->keyOff, [](int value) { return 32 * value; });
  } else {
    walkEnvelope(v->envPitch, inst.pitch, v->keyOff, [note, c5](int value) {
      // Rounds down for negative values too, so odd nodes lie between two semitones: -3 gives half
      // = -2, and the mean of the notes 2 and 1 below stands for 1.5 semitones down.
      const int half = value >= 0 ? value / 2 : -((1 - value) / 2);
      const int base = logPeriod(note, c5);
      int other = logPeriod(note + half, c5);
      if (value & 1) other = (other + logPeriod(note + half + 1, c5)) / 2;
      // Positive means higher, because applyVoice() subtracts the result from the period.
      return base - other;
    });
  }
  // A filter envelope leaves the frequency alone; applyVoice() reads its value for the cutoff
  // instead.
  if (!filter) v->control |= kMusicFrequency;
}

// Adds a wave to the period offset, scaled by a sweep that newRowEntry() resets to 0 and that
// grows here to at most 65536.
void SongIT::sampleVibrato(MusicVirtualChannel* v) {
  const ITVoice& iv = voiceIT(v);
  if (iv.sample < 0 || iv.sample >= mNumSamples) return;
  const ITSampleInfo& x = mSampleInfo[iv.sample];
  if (!x.vibratoDepth) return;
  const int p = v->autoVibratoPosition & 255;
  int w = 0;
  switch (x.vibratoWave) {
    case 0:
    case 3: w = gFineSineTable[p]; break;
    // Falls from 0 to -63 over the first half, jumps to 64 at position 128 and falls back to 0.
    case 1: w = (128 - ((p + 128) % 256)) / 2; break;
    case 2: w = p <= 127 ? 64 : -64; break;
    default: break;
  }
  // At full sweep a wave value of 64 with depth 32 shifts the period by 16 units.
  v->periodDelta -= static_cast<int>((static_cast<long long>(w) * x.vibratoDepth * v->autoVibratoSweep) >> 23);
  // Raised after use, so the first tick after a reset has no vibrato, and a sweep rate of 0 never
  // brings it in.
  v->autoVibratoSweep += 2 * x.vibratoSweep;
  if (v->autoVibratoSweep > 65536) v->autoVibratoSweep = 65536;
  v->autoVibratoPosition += x.vibratoSpeed;
  if (v->autoVibratoPosition > 255) v->autoVibratoPosition -= 256;
  v->control |= kMusicFrequency;
}

// ---- Play and the tick driver ----

AUDX_RESULT SongIT::play(bool restart) {
  AUDX_RESULT r = MusicSong::play(restart);
  if (r != AUDX_OK) return r;
  // The graph outlives a restart, so it is built only by the first call that gets this far.
  if (!mGraphBuilt && (r = buildGraph()) != AUDX_OK) return r;
  mGroup.mDSPMixTarget = mChannelHead ? mChannelHead : mTarget;
  mGlobalVolume = mDefaultGlobalVolume;
  mRowDelay = mFinePatternDelay = 0;
  std::memset(mVoices, 0, sizeof mVoices);
  for (int i = 0; i < kMaxChannels; ++i) {
    // The disabled flag and the plug-in number survive the reset; everything else about the
    // channel starts again from the song's defaults.
    const ITChannel kept = mIT[i];
    std::memset(&mIT[i], 0, sizeof mIT[i]);
    mIT[i].disabled = kept.disabled;
    mIT[i].plugin = kept.plugin;
    mIT[i].pan = mDefaultPan[i];
    mIT[i].channelVolume = mChannelVolume[i];
  }
  // The first playable order; none marks the song finished.
  int o = 0;
  while (o < mNumOrders && mOrderList[o] != 255 && mOrderList[o] >= mPatternsAllocated) ++o;
  // Nothing to play is not an error: the call succeeds with the song already finished.
  if (o >= mNumOrders || mOrderList[o] == 255) {
    mFinished = true;
    mPlaying = false;
    return AUDX_OK;
  }
  // Left pending in mNextOrder and mNextRow, so that the first update() enters the position the
  // same way as any later one.
  mOrder = mNextOrder = o;
  mRow = mNextRow = 0;
  return AUDX_OK;
}

void SongIT::moveToOrder(int order) {
  // Skip entries (254) and end markers (255) lead on; the end of the list
  // goes back to the restart order, and stops a song that does not loop.
  for (int guard = 0; guard < 512; ++guard) {
    if (order >= mNumOrders || mOrderList[order] == 255) {
      if (order >= mNumOrders && !mLooping) mFinished = true;
      order = mRestart;
      continue;
    }
    if (mOrderList[order] >= 254 || mOrderList[order] >= mPatternsAllocated) {
      ++order;
      continue;
    }
    mOrder = order;
    return;
  }
  // Reached when the restart order leads only to skipped entries, which would otherwise be
  // followed forever.
  mFinished = true;
}

// Runs one tick. Tick 0 settles the position and starts a row, later ticks carry its effects on,
// and each call moves the PCM position by one tick, even when the song stops.
AUDX_RESULT SongIT::update(bool audible) {
  AUDX_RESULT r = AUDX_OK;
  if (mTick == 0) {
    if (mFinished && !mLooping) {
      stop();
      mPCMPosition += static_cast<unsigned int>(mSamplesPerTick);
      return AUDX_OK;
    }
    if (mNextOrder >= 0) moveToOrder(mNextOrder);
    // Tested a second time because moveToOrder() may just have run off the end of the list.
    if (mFinished && !mLooping) {
      stop();
      mPCMPosition += static_cast<unsigned int>(mSamplesPerTick);
      return AUDX_OK;
    }
    // A jump to a row the new pattern does not have goes to its first row.
    if (mNextRow >= 0) mRow = mNextRow < rowsAt(mOrder) ? mNextRow : 0;
    // Cleared before the row runs, so that a value found afterwards can only be a jump made by
    // that row, and -1 means plain advance.
    mNextOrder = mNextRow = -1;
    r = updateRow(audible);
    if (mNextRow == -1) {
      mNextRow = mRow + 1;
      if (mNextRow >= rowsAt(mOrder)) {
        mNextOrder = mOrder + 1;
        mNextRow = 0;
      }
    }
  } else {
    r = updateRow(audible);
  }
  ++mTick;
  // Delays lengthen the row in ticks: speed 6 with a row delay of 6 gives 12, of which only tick 0
  // starts the row.
  if (mTick >= mSpeed + mRowDelay + mFinePatternDelay) {
    mTick = 0;
    mRowDelay = mFinePatternDelay = 0;
  }
  mPCMPosition += static_cast<unsigned int>(mSamplesPerTick);
  return r;
}

// ---- The row step ----

MusicVirtualChannel* SongIT::spawnVoice(MusicChannel& c) {
  MusicVirtualChannel* fresh = nullptr;
  if (spawnNewVirtualChannel(&c, &fresh) == AUDX_OK) return fresh;
  // Every voice is taken: the quietest note left in the background of any
  // channel gives way, so that notes fading out never silence new ones.
  MusicVirtualChannel* quietest = nullptr;
  double least = 0;
  for (int i = 0; i < mNumVirtual; ++i) {
    MusicVirtualChannel& w = mVirtual[i];
    if (!w.inUse || !mVoices[i].background) continue;
    // The 1 added to the envelope keeps volume and fade in the comparison for voices whose
    // envelope is at 0.
    const double level = static_cast<double>(w.volume) * w.fadeVolume * (w.envVolume.current + 1);
    if (!quietest || level < least) {
      quietest = &w;
      least = level;
    }
  }
  if (quietest) {
    // The channel is stopped and its pending connection changes are carried out before the voice
    // is given back, because the next spawn may take this very voice.
    quietest->channel.stopEx(4);
    mSystem->flushDSPConnectionRequests(true);
    mVoices[quietest->index].silentPlaying = false;
    quietest->cleanUp();
    if (spawnNewVirtualChannel(&c, &fresh) == AUDX_OK) return fresh;
  }
  // Without a voice the channel falls back to its dummy, which newRowEntry() recognises with
  // isDummy() and does not trigger.
  c.voice = nullptr;
  return voiceOf(c);
}

// Cells come first, for all channels, and only then the output of the voices, so that the flags
// raised by notes and effects are all in place when outputVoice() uses them up.
AUDX_RESULT SongIT::updateRow(bool audible) {
  if (mTick == 0 && visitRow()) return AUDX_OK;
  if (mTick == 0) mJumped = false;
  const MusicNote* row = rowCells();
  for (int i = 0; i < kMaxChannels && row; ++i) {
    const MusicNote& cell = row[i];
    MusicChannel& c = mChannels[i];
    int trigger = 0;
    // A delayed cell does nothing at all before its tick, effects included, while voices already
    // sounding are still output. A delay of 0 counts as 1.
    if (cell.effect == 19 && (cell.parameter >> 4) == 0xD) {
      trigger = (cell.parameter & 15) ? (cell.parameter & 15) : 1;
      if (mTick < trigger) continue;
    }
    const bool triggerTick = mTick == trigger;
    if (triggerTick) newRowEntry(cell, c);
    eachVoice(c, [](MusicVirtualChannel* v) { v->periodDelta = 0; });
    // Fetched after newRowEntry(), which may have given the channel another voice and clears the
    // control flags; key off and cut below must act on that one.
    MusicVirtualChannel* v = voiceOf(c);
    v->control |= kMusicFrequency | kMusicVolume;
    if (cell.volume) processVolumeByte(cell, c, triggerTick);
    if (triggerTick && cell.note == 255 && instruments()) keyOff(v);
    if (triggerTick && cell.note == 254) v->control |= kMusicStop;
    runEffect(cell, c);
  }
  for (int i = 0; i < kMaxChannels; ++i) {
    // Effects of a disabled channel have run above; only its sound is left out.
    if (mIT[i].disabled) continue;
    MusicChannel& c = mChannels[i];
    eachVoice(c, [&](MusicVirtualChannel* v) { outputVoice(c, v, audible); });
  }
  return AUDX_OK;
}

void SongIT::newRowEntry(const MusicNote& cell, MusicChannel& c) {
  ITChannel& x = channelIT(c);
  MusicVirtualChannel* v = voiceOf(c);
  // The offset left over from effect 18 becomes part of the note volume once a row no longer
  // carries that effect.
  if (c.lastEffect == 18 && cell.effect != 18) x.noteVolume += x.volumeDelta;
  x.volumeDelta = 0;
  c.lastEffect = cell.effect;
  voiceIT(v).panDelta = 0;
  v->control = 0;
  const bool withInstruments = instruments();
  bool valid = false;
  // Notes above 119 have no period or map entry and are ignored.
  if (cell.note >= 1 && cell.note <= 120) {
    c.note = static_cast<uint8_t>(cell.note - 1);
    valid = true;
  }
  if (cell.instrument) {
    c.instrument = static_cast<uint8_t>(cell.instrument - 1);
    // An instrument without a note starts the channel's last note again, but only if no voice is
    // playing.
    if (isDummy(v)) valid = true;
  }
  if (withInstruments && c.instrument >= mNumInstruments) valid = false;
  if (x.disabled) valid = false;
  const int volumeColumn = cell.volume - 1;
  // With nothing playing there is nothing to slide from, so the note starts as an ordinary one.
  const bool porta = (cell.effect == 7 || cell.effect == 12 || (volumeColumn >= 193 && volumeColumn <= 202)) && !isDummy(v);
  const ITInstrument* inst = withInstruments ? instrumentOf(c.instrument) : nullptr;
  if (valid) {
    // The map holds a pair for each note, the note to play and then the sample counted from 1:
    // note 60 uses entries 120 and 121. Sample 0 means none. Without instruments the number names
    // the sample itself.
    const int sampleNumber = inst ? inst->map[c.note * 2 + 1] : c.instrument + 1;
    if (sampleNumber) {
      x.sample = static_cast<uint8_t>(sampleNumber - 1);
      // Looks at all voices of the channel, the current one included, before the new note changes
      // what they hold.
      if (inst && inst->duplicateType) {
        eachVoice(c, [&](MusicVirtualChannel* w) {
          const ITVoice& wv = voiceIT(w);
          const bool match = (inst->duplicateType == 1 && wv.note == c.note) ||
                             (inst->duplicateType == 2 && wv.sample == x.sample) ||
                             (inst->duplicateType == 3 && wv.instrument == c.instrument);
          if (!match) return;
          if (inst->duplicateAction == 0)
            w->control |= kMusicStop;
          else if (inst->duplicateAction == 1)
            keyOff(w);
          else
            voiceIT(w).fade = true;
        });
      }
      if (!porta) {
        if (isDummy(v)) {
          v = spawnVoice(c);
        } else if (withInstruments) {
          ITVoice& old = voiceIT(v);
          // The action belongs to the old note, not the new one. 0 reuses its voice and so cuts
          // it; otherwise it moves to the background and plays on, with key off for 2 or a fade
          // for 3.
          if (old.newNoteAction != 0) {
            old.background = true;
            if (old.newNoteAction == 2) keyOff(v);
            if (old.newNoteAction == 3) old.fade = true;
            // A silent note is stopped rather than left to occupy a voice in the background.
            if (x.noteVolume == 0) v->control |= kMusicStop;
            c.voice = nullptr;
            v = spawnVoice(c);
            v->volume = x.noteVolume;
          }
        }
        if (!isDummy(v)) {
          ITVoice& iv = voiceIT(v);
          iv.background = false;
          if (inst) {
            iv.newNoteAction = inst->newNoteAction;
            iv.envelopeFlags = inst->volume.flags;
          }
          iv.instrument = c.instrument;
          iv.sample = x.sample;
          iv.note = c.note;
          // A missing sound is replaced by the dummy sample, so later code finds a sample, and
          // outputVoice() then drops the trigger.
          v->sample = x.sample < mNumSamples && mSamples[x.sample].sound ? &mSamples[x.sample] : dummySample();
        }
      }
    }
    int real = inst ? inst->map[c.note * 2] : c.note;
    if (real > 119) real = 119;
    c.realNote = static_cast<uint8_t>(real);
    // Also set in a portamento row, where the voice itself keeps its old period.
    c.notePeriod = periodOf(real, c5Of(v));
    if (!porta && !isDummy(v)) {
      ITVoice& iv = voiceIT(v);
      x.vibratoPosition = x.tremoloPosition = 0;
      x.panbrelloPosition = 0;
      x.tremorCounter = x.retriggerCounter = 0;
      v->period = c.notePeriod;
      v->pan = x.pan;
      iv.direction = 1;
      // Later settings win: the channel's pan, then the instrument's if its bit 0x80 is clear,
      // then the sample's if that bit is set. Instrument pan 63 is stretched to 64.
      if (inst && !(inst->defaultPan & 0x80)) v->pan = (inst->defaultPan & 0x7F) * 64 / 63;
      const ITSampleInfo* si = x.sample < mNumSamples ? &mSampleInfo[x.sample] : nullptr;
      if (si && (si->defaultPan & 0x80)) v->pan = si->defaultPan & 0x7F;
      if (inst) {
        // A separation of 8 moves the pan by one step for each note away from the centre, so 12
        // notes above it add 12.
        v->pan += inst->pitchPanSeparation * (c.note - inst->pitchPanCentre) / 8;
        if (v->pan < 0) v->pan = 0;
        if (v->pan > 64) v->pan = 64;
        // An instrument volume of 128 leaves the sample's value unchanged, which matches the case
        // without instruments.
        iv.globalVolume = (si ? si->globalVolume : 64) * inst->globalVolume / 128;
      } else {
        iv.globalVolume = si ? si->globalVolume : 64;
      }
      // Assigned, not added: a stop raised by the duplicate check on a reused voice must not cut
      // the new note.
      v->control = kMusicTrigger | kMusicPan;
    }
    // A portamento row restarts the envelopes only when the song has the separate portamento flag.
    if (inst && !isDummy(v) && !(porta && !(mFormatFlags & kFlagSeparatePorta))) {
      ITVoice& iv = voiceIT(v);
      v->keyOff = false;
      // Flag 8 carries an envelope on from where it stood. Volume restarts at 64 because
      // applyVoice() multiplies by it even with the envelope off; pan and pitch are added, so they
      // restart at 0.
      if (!(inst->volume.flags & 8)) v->envVolume = MusicEnvelopeState{0, 0, 64 << 16, 64, 0, false};
      if (!(inst->pan.flags & 8)) v->envPan = MusicEnvelopeState{};
      if (!(inst->pitch.flags & 8)) v->envPitch = MusicEnvelopeState{};
      iv.fade = false;
      v->fadeVolume = 1024;
      v->envVolume.ended = v->envPan.ended = v->envPitch.ended = false;
      v->autoVibratoPosition = v->autoVibratoSweep = 0;
    }
  }
  // Comes after the choice of voice, so that the volume is that of the sample now in it. An
  // instrument number alone restores the volume too; a note without one keeps the channel's.
  if (cell.instrument && !isDummy(v) && v->sample && v->sample->sound) x.noteVolume = v->sample->volume;
}

// ---- Output of one voice ----

ChannelGroupI* SongIT::pluginGroup(const ITInstrument* inst, const ITChannel& x) {
  // The channel's own plug-in takes precedence over the instrument's, which counts only with bit
  // 0x80 set.
  int plugin = 0;
  if (inst && (inst->midiChannel & 0x80)) plugin = inst->midiChannel & 0x7F;
  if (x.plugin) plugin = x.plugin;
  // Plug-in numbers 1 to 50 name the slots; others (and master effects)
  // are none.
  if (plugin < 1 || plugin > kPlugins) return nullptr;
  ITPlugin* p = mPlugins[plugin - 1];
  return p && p->echo && !(p->inputRouting & 1) ? &p->group : nullptr;
}

void SongIT::outputVoice(MusicChannel& c, MusicVirtualChannel* v, bool audible) {
  ITVoice& iv = voiceIT(v);
  if (!v->sample || !v->sample->sound) v->control &= ~kMusicTrigger;
  const ITInstrument* inst = instruments() ? instrumentOf(iv.instrument) : nullptr;
  if (inst) {
    // Uses the flag copied when the note started, so the decision stays with the voice.
    if (iv.envelopeFlags & 1) {
      if (!v->envVolume.ended) processEnvelope(v->envVolume, v, inst->volume, kMusicVolume);
      // A finished envelope turns into a fade, unless it ended at 0, where the voice can stop at
      // once.
      if (v->envVolume.ended) {
        iv.fade = true;
        if (v->envVolume.current == 0) v->control |= kMusicStop;
      }
    }
    if ((inst->pan.flags & 1) && !v->envPan.ended) processEnvelope(v->envPan, v, inst->pan, kMusicPan);
    if ((inst->pitch.flags & 1) && !v->envPitch.ended) processPitchEnvelope(v, *inst, iv.note);
    if (iv.fade) {
      // The fade runs from 1024: a fade-out of 32 lasts 32 ticks, and 0 never ends the note.
      v->fadeVolume -= inst->fadeOut;
      if (v->fadeVolume <= 0) {
        v->fadeVolume = 0;
        v->control |= kMusicStop;
      } else {
        v->control |= kMusicVolume;
      }
    }
  }
  sampleVibrato(v);
  if (v->period + v->periodDelta == 0) v->control &= ~kMusicFrequency;
  applyVoice(c, v, audible ? VoiceOutput::Audible : VoiceOutput::Silent);
  v->control = 0;
  // During a silent run the real channel is stopped although the note goes on, so its voice must
  // not be released as finished.
  if (audible || !iv.silentPlaying) v->cleanUp();
}

// Turns the control flags into channel calls. Trigger comes first, since the other settings need
// the new channel, and stop comes last, so that it wins over a trigger in the same tick.
void SongIT::applyVoice(MusicChannel& c, MusicVirtualChannel* v, VoiceOutput output) {
  ITVoice& iv = voiceIT(v);
  ITChannel& x = channelIT(c);
  const bool audible = output != VoiceOutput::Silent;
  const ITInstrument* inst = instruments() ? instrumentOf(iv.instrument) : nullptr;
  int volumeDelta = 0;
  // Only the foreground voice follows the channel's volume; background notes keep the last one
  // they were given.
  if (!iv.background && c.voice == v) {
    v->volume = x.noteVolume;
    volumeDelta = x.volumeDelta;
  }
  const bool pitchFilter = inst && (inst->pitch.flags & 0x10);
  const bool filtered = inst && (((inst->cutoff & 0x80) && inst->cutoff != 255) || pitchFilter);
  ChannelI& ch = v->channel;
  if (v->control & kMusicTrigger) {
    if (output == VoiceOutput::Silent) {
      // The note's place in its sample, followed tick by tick while nothing
      // is mixed.
      iv.silentPlaying = true;
      iv.silentPosition = iv.direction < 0 && v->sample->length ? v->sample->length - 1.0 : v->startOffset;
      v->startOffset = 0;
    } else {
      iv.filter = nullptr;
      // A voice has two filters and picks one by its alternate flag, the second set lying
      // mNumVirtual entries further on.
      if (filtered && mFilters) iv.filter = mFilters[v->index + (v->alternate ? mNumVirtual : 0)];
      ch.mAddedDSP = iv.filter;
      playSound(v->sample, v, pluginGroup(inst, x));
      // A resumed voice is left out, because its start offset already holds the place it had
      // reached.
      if (output == VoiceOutput::Audible && iv.direction < 0 && v->sample->length)
        ch.setPosition(v->sample->length - 1, AUDX_TIMEUNIT_PCM);
    }
    iv.lastFrequency = 0;
  }
  const int level = inst ? v->envVolume.current * v->fadeVolume : 0;
  const bool glide = startLevelGlide(v, audible && inst, level, true);
  if ((v->control & kMusicVolume) && audible) {
    v->sentLevel = level;
    double value;
    const double base = static_cast<double>(v->volume + volumeDelta) * iv.globalVolume * x.channelVolume *
                        mGlobalVolume * mMixVolume;
    // The exponents differ by 16 because a full envelope and fade are 64 * 1024 = 2^16, so such a
    // note is as loud as one without an instrument.
    if (inst)
      value = base * v->envVolume.current * v->fadeVolume * std::ldexp(1.0, -49);
    else
      value = base * std::ldexp(1.0, -33);
    if (value < 0) value = 0;
    ch.setVolume(static_cast<float>(value * c.hostVolume), false);
  }
  if ((v->control & kMusicPan) && audible) {
    // Pan runs from 0 to 64, with 0 giving -1 and 63 giving 1.
    int p = v->pan + iv.panDelta + (inst ? v->envPan.current : 0);
    panVoice(ch, static_cast<float>(p) / 31.5f - 1.0f);
  }
  if (v->control & kMusicFrequency) {
    int p = v->period + v->periodDelta;
    if (inst && (inst->pitch.flags & 1) && !pitchFilter) p -= v->envPitch.current;
    // A period at or below 0 has no frequency: the voice keeps its last.
    const int f = (p > 0 || (mFormatFlags & kFlagLinear)) ? frequencyOf(p, c5Of(v)) : 0;
    if (f > 0) {
      iv.lastFrequency = f;
      // A negative frequency plays the sample backwards.
      if (audible) ch.setFrequency(static_cast<float>(iv.direction < 0 ? -f : f));
    }
  }
  endLevelGlide(v, glide);
  // Not tied to a control flag: the filter envelope moves without raising one, so the cutoff is
  // sent on every audible tick.
  if (filtered && iv.filter && audible) {
    iv.filter->setParameter(0, cutoffOf(inst->cutoff, v->envPitch.current, pitchFilter));
    iv.filter->setParameter(1, static_cast<float>(inst->resonance & 127));
  }
  if (v->control & kMusicStop) {
    if (audible) {
      ch.stopEx(4);
      mSystem->flushDSPConnectionRequests(true);
    }
    iv.silentPlaying = false;
    v->startOffset = 0;
  }
  if (!audible && iv.silentPlaying) advanceSilently(v);
}

void SongIT::advanceSilently(MusicVirtualChannel* v) {
  ITVoice& iv = voiceIT(v);
  const MusicSample* s = v->sample;
  if (!s || !s->sound || !s->length || mRate <= 0) {
    iv.silentPlaying = false;
    return;
  }
  // Sample frames passed in one tick: at 22050 Hz and 960 output samples a tick at 48000 Hz, that
  // is 441.
  const double step = static_cast<double>(iv.lastFrequency) * mSamplesPerTick / mRate;
  double at = iv.silentPosition + (iv.direction < 0 ? -step : step);
  const bool loops = (s->mode & (AUDX_LOOP_NORMAL | AUDX_LOOP_BIDI)) && s->loopLength &&
                     s->loopStart + s->loopLength <= s->length;
  if (loops && at >= s->loopStart + s->loopLength) {
    // Once in its loop a note stays there; a ping-pong loop is folded onto
    // its forward half.
    const double span = s->loopLength;
    // With a ping-pong loop at 100 of length 50, position 170 gives t = 70, which folds to 30 and
    // so to 130.
    double t = std::fmod(at - s->loopStart, (s->mode & AUDX_LOOP_BIDI) ? 2 * span : span);
    if (t >= span) t = 2 * span - t;
    at = s->loopStart + t;
  }
  // The note has run out; outputVoice() then releases its voice.
  if (at < 0 || at >= s->length) {
    iv.silentPlaying = false;
    return;
  }
  iv.silentPosition = at;
}

void SongIT::silenceVoices() {
  for (int i = 0; i < mNumVirtual; ++i) {
    MusicVirtualChannel& v = mVirtual[i];
    ITVoice& iv = mVoices[i];
    // Cleared first, so that free or finished voices are not started again by resumeVoices().
    iv.silentPlaying = false;
    if (!v.inUse) continue;
    bool playing = false;
    v.channel.isPlaying(&playing);
    if (!playing) continue;
    // The position has to be read before the stop below.
    unsigned int at = 0;
    v.channel.getPosition(&at, AUDX_TIMEUNIT_PCM);
    iv.silentPlaying = true;
    iv.silentPosition = at;
    v.channel.stopEx(4);
  }
  mSystem->flushDSPConnectionRequests(true);
}

void SongIT::resumeVoices() {
  for (int i = 0; i < mNumVirtual; ++i) {
    MusicVirtualChannel& v = mVirtual[i];
    ITVoice& iv = mVoices[i];
    if (!v.inUse || !v.owner) continue;
    // Notes that ended during the silent run have nothing to resume, so their voices are released.
    if (!iv.silentPlaying || !v.sample || !v.sample->sound) {
      iv.silentPlaying = false;
      v.cleanUp();
      continue;
    }
    iv.silentPlaying = false;
    v.startOffset = static_cast<unsigned int>(iv.silentPosition);
    // All flags are raised because the newly started channel knows none of the voice's settings;
    // they are cleared again below so the next tick does not repeat them.
    v.control = kMusicTrigger | kMusicVolume | kMusicPan | kMusicFrequency;
    applyVoice(*v.owner, &v, VoiceOutput::Resumed);
    v.control = 0;
  }
}

AUDX_RESULT SongIT::seek(unsigned int position, unsigned int unit) {
  if (unit != AUDX_TIMEUNIT_PCM || position == mPCMPosition) return setPosition(position, unit);
  // The state at a position results from all rows before it, so going back means starting over and
  // running forward.
  if (position < mPCMPosition) {
    AUDX_RESULT r = play(false);
    if (r != AUDX_OK) return r;
  }
  silenceVoices();
  // The ticks run without output. On failure the voices stay silent.
  if (AUDX_RESULT r = runTo(position, false); r != AUDX_OK) return r;
  mSamplesLeft = 0;
  // A song that ended on the way has no voices to bring back.
  if (mPlaying) resumeVoices();
  return AUDX_OK;
}

}  // namespace AUDX
