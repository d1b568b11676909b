// IT songs on the tracker song engine: instruments with new-note actions,
// duplicate checks and volume, pan and pitch-or-filter envelopes; samples
// with global volume and automatic vibrato; several voices per pattern
// channel (the foreground voice and those a new note moved to the
// background); echo plug-ins and a resonant low-pass per voice.
#pragma once

#include <cstdint>

#include "audx_channelgroupi.h"
#include "audx_music.h"

namespace AUDX {

class DSPI;

// An envelope as the file gives it: flags 1 on, 2 sustain loop, 4 loop,
// 8 carry, 0x10 (pitch envelope) drives the filter.
struct ITEnvelope {
  uint8_t flags;
  uint8_t count;
  uint8_t loopStart, loopEnd, sustainStart, sustainEnd;
  int8_t value[25];
  uint16_t tick[25];
};

struct ITInstrument {
  char name[27];
  int sampleCount;
  ITEnvelope volume, pan, pitch;
  int fadeOut;
  int globalVolume;  // 0 to 128
  uint8_t defaultPan;
  uint8_t newNoteAction, duplicateType, duplicateAction;
  int8_t pitchPanSeparation;
  uint8_t pitchPanCentre;
  uint8_t randomVolume, randomPan;
  uint8_t map[240];  // note, sample (1-based) per note
  unsigned int cutoff, resonance;
  uint8_t midiChannel;
};

// What an IT sample adds to the engine's sample record.
struct ITSampleInfo {
  uint8_t globalVolume;  // 0 to 64
  uint8_t flags;
  uint8_t convert;
  uint8_t defaultPan;
  unsigned int sustainBegin, sustainEnd;
  unsigned int dataOffset;
  uint8_t vibratoSpeed, vibratoDepth, vibratoSweep, vibratoWave;
};

// The IT state of a pattern channel beside the engine's channel record.
struct ITChannel {
  uint8_t sample;
  int noteVolume;
  int pan;
  int volumeDelta;
  int channelVolume;
  uint8_t slideMemory, volumeSlideMemory;
  uint8_t retriggerMode, retriggerSpeed, retriggerCounter;
  int portaTarget;
  uint8_t portaMemory;
  bool reached;
  int8_t vibratoPosition;
  uint8_t vibratoSpeed, vibratoDepth, vibratoKind;
  int8_t tremoloPosition;
  uint8_t tremoloSpeed, tremoloDepth;
  int panbrelloPosition;
  uint8_t panbrelloSpeed, panbrelloDepth;
  uint8_t tremorCounter, tremorOn, tremorOff;
  uint8_t arpeggioMemory;
  uint8_t channelSlideMemory, specialMemory, offsetMemory;
  uint8_t vibratoWave, tremoloWave, panbrelloWave;
  uint8_t highOffset;
  uint8_t volumeColumnMemory;
  bool disabled;
  int plugin;  // the "CHFX" plug-in number, 0 none
};

// The IT state of a virtual channel beside the engine's record.
struct ITVoice {
  bool background;
  bool fade;
  uint8_t newNoteAction;
  uint8_t envelopeFlags;  // copy of the volume envelope's flags
  int direction;
  int globalVolume;  // sample x instrument, 0 to 64
  int panDelta;
  int instrument;
  int sample;
  int note;
  int lastFrequency;
  DSPI* filter;  // the low-pass of the pool voice it plays on, or null
  // While nothing is mixed (the length pass, a seek): whether the note
  // still sounds, and where in its sample (frames).
  bool silentPlaying;
  double silentPosition;
};

// An echo plug-in: a group whose voices play into the echo unit.
struct ITPlugin {
  ChannelGroupI group;
  DSPI* echo = nullptr;
  unsigned int inputRouting = 0;
  unsigned char info[128] = {};
};

class SongIT : public MusicSong {
 public:
  static constexpr int kMaxEntries = 256;
  static constexpr int kPlugins = 50;
  enum : uint16_t {
    kFlagInstruments = 0x4,
    kFlagLinear = 0x8,
    kFlagOldEffects = 0x10,
    kFlagSeparatePorta = 0x20,
    kFlagMidiConfig = 0x80,
    kFlagAltFilter = 0x1000,
  };
  // The header's special word: an edit history follows the offset tables.
  static constexpr unsigned int kSpecialEditHistory = 0x2;

  SongIT() : MusicSong(FormatIT) {}
  ~SongIT() override;

  AUDX_RESULT open(const unsigned char* data, unsigned int size, unsigned int mode, AUDX_CREATESOUNDEXINFO* info);

  // The player (tick driver, row step, output of every voice).
  AUDX_RESULT play(bool restart) override;
  AUDX_RESULT update(bool audible) override;
  AUDX_RESULT updateNote(bool audible) override { return updateRow(audible); }
  AUDX_RESULT updateEffects() override { return updateRow(true); }
  AUDX_RESULT updateRow(bool audible);

  // Periods: linear (7680 - 64 x note, the sample's C5 speed scaling the
  // frequency) or from the log table (the C5 speed folded in); larger is
  // lower.
  int periodOf(int note, unsigned int c5speed) const;
  // Hz of a period for a sample of C5 speed `c5speed` (0 for a period at or
  // below 0 without linear slides).
  int frequencyOf(int period, unsigned int c5speed = 8363) const;
  // The low-pass cutoff in Hz for an instrument's cutoff byte and the pitch
  // envelope's value (drives the filter when `envelope`).
  float cutoffOf(unsigned int cutoff, int envelopeValue, bool envelope) const;

  bool instruments() const { return (mFormatFlags & kFlagInstruments) != 0; }
  ITVoice& voiceIT(MusicVirtualChannel* v) { return isDummy(v) ? mDummyVoice : mVoices[v->index]; }
  ITChannel& channelIT(const MusicChannel& c) { return mIT[&c - mChannels]; }
  const ITInstrument* instrumentOf(int index) const {
    return index >= 0 && index < mNumInstruments ? &mInst[index] : nullptr;
  }

  // Envelope walks: volume and pan (node values as they are), pitch (node
  // values in period units).
  void processEnvelope(MusicEnvelopeState& state, MusicVirtualChannel* v, const ITEnvelope& env, uint8_t controlBit);
  void processPitchEnvelope(MusicVirtualChannel* v, const ITInstrument& inst, int note);
  void sampleVibrato(MusicVirtualChannel* v);

  // The effect commands and the volume column.
  void processVolumeByte(const MusicNote& cell, MusicChannel& c, bool triggerTick);
  // The cell's effect command for the tick: a switch that hands each command
  // to its step below.
  void runEffect(const MusicNote& cell, MusicChannel& c);
  // What every step reads: the cell, its channel (and the reader's part of
  // it), the channel's voice, whether that voice is in the foreground, and
  // whether this is the row's first tick.
  struct EffectCell {
    const MusicNote& cell;
    MusicChannel& c;
    ITChannel& x;
    MusicVirtualChannel* v;
    bool foreground;
    bool tick0;
    uint8_t p;
  };
  EffectCell effectCell(const MusicNote& cell, MusicChannel& c);
  void effectOrder(const EffectCell& e);           // A speed, B jump, C break
  void effectVolumeSlide(const EffectCell& e);     // D, and K and L with it
  void effectPitchSlide(const EffectCell& e);      // E down, F up
  void effectTonePortamento(const EffectCell& e);  // G
  void effectVibrato(const EffectCell& e);         // H, U fine
  void effectTremor(const EffectCell& e);          // I
  void effectArpeggio(const EffectCell& e);        // J
  void effectChannelVolume(const EffectCell& e);   // M set, N slide
  void effectSampleOffset(const EffectCell& e);    // O
  void effectRetrigger(const EffectCell& e);       // Q
  void effectSpecial(const EffectCell& e);         // S and its sub-commands
  void effectNoteActions(const EffectCell& e, int sy);  // S7x
  void effectGlobal(const EffectCell& e);          // T tempo, V and W global volume
  void effectPanAndTremolo(const EffectCell& e);   // R tremolo, X pan, Y panbrello
  // Sets the channel's pan, and its foreground voice's.
  void setChannelPan(const EffectCell& e, int pan);
  void volumeSlide(MusicChannel& c);
  void portamentoIT(MusicChannel& c);
  void vibratoIT(MusicChannel& c, bool fine);
  void tremoloIT(MusicChannel& c);
  void panbrello(MusicChannel& c);

  // The voices of a channel (its foreground voice among them).
  template <class F>
  void eachVoice(MusicChannel& c, F f) {
    for (int i = 0; i < mNumVirtual; ++i)
      if (mVirtual[i].inUse && mVirtual[i].owner == &c) f(&mVirtual[i]);
  }
  // Key-off of a voice, with the fade when its envelope is off or loops.
  void keyOff(MusicVirtualChannel* v);

  // A seek in samples runs the ticks between silently, following each
  // note's place in its sample, and resumes the notes still sounding there;
  // other units go to the engine's seek.
  AUDX_RESULT seek(unsigned int position, unsigned int unit);

  ITInstrument* mInst = nullptr;
  ITSampleInfo mSampleInfo[kMaxEntries] = {};
  ITChannel mIT[kMaxChannels] = {};
  ITVoice mVoices[kMaxChannels] = {};
  ITVoice mDummyVoice = {};
  ITPlugin* mPlugins[kPlugins] = {};
  DSPI** mFilters = nullptr;
  int mNumFilters = 0;
  bool mGraphBuilt = false;
  bool mUsesFilter = false;
  DSPI* mChannelHead = nullptr;
  int mMixVolume = 128;
  int mFinePatternDelay = 0;
  int mRowDelay = 0;
  bool mJumped = false;  // B ran on this row
  uint8_t mChannelVolume[kMaxChannels] = {};
  unsigned int mCompatible = 0;

 private:
  void newRowEntry(const MusicNote& cell, MusicChannel& c);
  // A new voice for a channel's note (the dummy when none can be had).
  MusicVirtualChannel* spawnVoice(MusicChannel& c);
  // How a voice's output reaches its playing channel: in full, not at all
  // (silent ticks), or restarted where a silent run left the note.
  enum class VoiceOutput { Audible, Silent, Resumed };
  void outputVoice(MusicChannel& c, MusicVirtualChannel* v, bool audible);
  void applyVoice(MusicChannel& c, MusicVirtualChannel* v, VoiceOutput output);
  void advanceSilently(MusicVirtualChannel* v);
  void silenceVoices();
  void resumeVoices();
  ChannelGroupI* pluginGroup(const ITInstrument* inst, const ITChannel& x);
  AUDX_RESULT readInstrument(MusicBytes& in, int index);
  AUDX_RESULT readSample(MusicBytes& in, int index);
  AUDX_RESULT readSampleData(const unsigned char* data, unsigned int size, int index, unsigned int end);
  AUDX_RESULT readPattern(MusicBytes& in, int index, unsigned int offset);
  AUDX_RESULT readPlugin(MusicBytes& in, int slot, unsigned int length);
  AUDX_RESULT buildGraph();
  void moveToOrder(int order);
};

}  // namespace AUDX
