// The tracker song engine shared by the MOD, S3M and XM readers: the song
// model (orders, patterns, samples, pattern channels), the virtual channels
// that carry notes onto a pair of the song's own software voices each, the
// tempo rule, the tick driver behind the codec's read, seek and length, and
// the channel that stands for a whole song. A song is the reader state of
// its codec (reached through the codec state's plug-in data).
#pragma once

#include <cstdint>

#include "audx.h"
#include "audx_channelgroupi.h"
#include "audx_channeli.h"
#include "audx_codec.h"
#include "audx_voice.h"

namespace AUDX {

class DSPI;
class MusicSong;
class SoundI;
class SystemI;

// One pattern cell: note, instrument (1-based, 0 none), volume column,
// effect number and parameter; what note and volume mean is each reader's.
struct MusicNote {
  uint8_t note;
  uint8_t instrument;
  uint8_t volume;
  uint8_t effect;
  uint8_t parameter;
};

struct MusicPattern {
  int rows;
  MusicNote* cells;  // rows x channels, row after row
};

// One sample: its sound (null when empty) and how it plays.
struct MusicSample {
  SoundI* sound;
  unsigned int frequency;  // Hz of middle C
  uint8_t volume;          // 0 to 64
  uint8_t pan;             // 0 to 255
  unsigned int loopStart;  // samples
  unsigned int loopLength;
  int relativeNote;
  int finetune;  // -128 to 127
  unsigned int dataLength;
  int bytesPerSample;
  unsigned int mode;
  unsigned int length;  // samples
};

// An envelope as an instrument holds it: (tick, value) points, type bits
// 1 on, 2 sustain, 4 loop.
struct MusicEnvelope {
  uint8_t type;
  uint8_t count;
  uint8_t sustain;
  uint8_t loopStart;
  uint8_t loopEnd;
  uint16_t tick[12];
  uint16_t value[12];
};

struct MusicInstrument {
  int sampleCount;
  MusicSample sample[16];
  uint8_t map[96];
  MusicEnvelope volume;
  MusicEnvelope pan;
  uint8_t vibratoType, vibratoSweep, vibratoDepth, vibratoRate;
  int fadeOut;  // twice the file's value
};

struct MusicEnvelopeState {
  int tick;
  int index;
  int value;  // 16.16
  int current;
  int delta;  // 16.16 per tick
  bool ended;
};

// Control bits a tick sets and the commit at its end acts on.
enum : uint8_t {
  kMusicFrequency = 0x1,
  kMusicVolume = 0x2,
  kMusicPan = 0x4,
  kMusicTrigger = 0x8,
  kMusicStop = 0x20,
};

struct MusicChannel;

// One note that sounds: its playing channel (on one of two voices), its
// sample and its period, volume and pan.
struct MusicVirtualChannel {
  int index = 0;
  bool inUse = false;
  bool alternate = false;
  ChannelI channel;
  MusicSample* sample = nullptr;
  MusicSong* song = nullptr;
  MusicChannel* owner = nullptr;
  uint8_t control = 0;
  int period = 0;
  int volume = 0;
  int pan = 128;
  int volumeDelta = 0;
  int periodDelta = 0;
  unsigned int startOffset = 0;
  MusicEnvelopeState envVolume = {};
  MusicEnvelopeState envPan = {};
  MusicEnvelopeState envPitch = {};
  int fadeVolume = 0;
  // The volume envelope value times the fade-out volume that the voice last
  // took (-1: none since the note started).
  int sentLevel = -1;
  // The rest of the level the voice last took: its note volume with the
  // effects' change, the song's global volume and the host's volume.
  float sentGain = 0.0f;
  int autoVibratoPosition = 0;
  int autoVibratoSweep = 0;
  bool keyOff = false;
  // Volume, period and pan kept at the row for a delayed note.
  int savedVolume = 0, savedPeriod = 0, savedPan = 0;

  // Returns the virtual channel to the free state once its channel no
  // longer plays; nothing while it plays.
  AUDX_RESULT cleanUp();
  // Clears the note state (not the channel's binding to the song).
  void clearState();
};

// One pattern channel with its current voice (null: none) and the memories
// of the formats' effects.
struct MusicChannel {
  MusicVirtualChannel* voice;
  uint8_t instrument;  // 0-based
  uint8_t note;        // 1-based for MOD, 0-based for S3M and XM
  uint8_t realNote;
  int notePeriod;
  uint8_t lastEffect;
  int defaultPan;
  int defaultVolume;
  float hostVolume;
  int portaTarget;
  uint8_t portaSpeed;
  int8_t vibratoPosition;
  uint8_t vibratoSpeed, vibratoDepth;
  int8_t tremoloPosition;
  uint8_t tremoloSpeed, tremoloDepth;
  uint8_t waveControl;  // low nibble vibrato, high nibble tremolo
  uint8_t tremorCount, tremorOn, tremorOff;
  int loopRow, loopCount;
  uint8_t offsetMemory, volumeSlideMemory, portaMemory, retrigMode, retrigInterval, arpeggioMemory;
  uint8_t portaUpMemory, portaDownMemory, extraFineUpMemory, extraFineDownMemory, panSlideMemory, fineVolumeMemory,
      finePortaUpMemory, finePortaDownMemory;
};

// The channel the core gets for a whole song (a hardware music channel).
class ChannelMusic : public ChannelReal {
 public:
  AUDX_RESULT start() override;
  AUDX_RESULT stop() override;
  AUDX_RESULT setPaused(bool paused) override;
  AUDX_RESULT setVolume(float volume) override;
  // Runs one update of the song unless its group is paused.
  AUDX_RESULT updateStream();
  MusicSong* mSong = nullptr;
};

// Tracker tables: 132 periods in quarter Amiga periods (and two zeros), the
// 32-entry half sine and the 256-entry signed sine of the formats.
extern const int gPeriodTable[134];
extern const uint8_t gSineTable[32];
extern const int8_t gFineSineTable[256];
// Steps the library's shared seed and answers the next random byte.
int Music_RandomByte();
// A 4-bit finetune as the default frequency of middle C.
AUDX_RESULT Music_FineTune2Hz(int finetune, unsigned int* frequency);

// A bounded reader over a module image held in memory; a read past the end
// gives zeros and marks the reader short.
struct MusicBytes {
  const unsigned char* data = nullptr;
  unsigned int size = 0;
  unsigned int pos = 0;
  bool shortRead = false;
  unsigned int u8();
  unsigned int u16le();
  unsigned int u16be();
  unsigned int u32le();
  // n bytes at the position (null and short when they are not all there).
  const unsigned char* take(unsigned int n);
  void seek(unsigned int at);
};

class MusicSong {
 public:
  enum Format { FormatMOD, FormatS3M, FormatXM, FormatIT };
  static constexpr int kMaxChannels = 64;
  // The mode bit that asks a song for its computed length.
  static constexpr unsigned int kModeAccurateTime = 0x4000;

  explicit MusicSong(Format format) : mFormat(format) {}
  virtual ~MusicSong();
  static MusicSong* fromState(AUDX_CODEC_STATE* state) {
    return state ? static_cast<MusicSong*>(state->plugindata) : nullptr;
  }

  // The reader's row step (tick 0) and tick step (later ticks).
  virtual AUDX_RESULT updateNote(bool audible) = 0;
  virtual AUDX_RESULT updateEffects() = 0;

  // Reads the module image of the codec's file (the whole file; at most
  // 64 MiB): AUDX_ERR_FILE_EOF or the file's error when it cannot be read.
  static AUDX_RESULT readImage(Codec* codec, unsigned char** data, unsigned int* size);
  // Sets the wave format, makes the working objects and, with the length
  // bits in the mode, computes the length; then starts playing.
  AUDX_RESULT finishOpen(const char* title, unsigned int mode, const AUDX_CREATESOUNDEXINFO* info,
                         const char* targetName);
  // Allocation through the library's pool; every pointer made here is
  // released by the destructor.
  AUDX_RESULT allocChannels(int count);
  AUDX_RESULT allocPatterns(int count);
  AUDX_RESULT allocPatternCells(int pattern, int rows);
  // A sample sound of `bytes` bytes of 8- or 16-bit PCM (format 1 or 2) with
  // its loop when the mode loops; the sample record keeps it.
  AUDX_RESULT createSampleSound(MusicSample* sample, unsigned int bytes, int format, unsigned int mode, int frequency,
                                int channels = 1);
  // Copies PCM into a sample's sound from its start.
  AUDX_RESULT fillSampleSound(MusicSample* sample, const void* data, unsigned int bytes);

  AUDX_RESULT setBPM(int tempo);
  // A reader with its own driver (IT) extends play and the tick.
  virtual AUDX_RESULT play(bool restart);
  AUDX_RESULT stop();
  AUDX_RESULT spawnNewVirtualChannel(MusicChannel* channel, MusicVirtualChannel** out);
  // Starts the sample on the voice's next pool voice, into `group` (the
  // song's own group when null).
  AUDX_RESULT playSound(MusicSample* sample, MusicVirtualChannel* v, ChannelGroupI* group = nullptr);
  // One tick of the song (the shared skeleton around the reader's steps).
  virtual AUDX_RESULT update(bool audible);
  // Stops the pool voices that later notes left at volume 0 once their ramp
  // to it is over, so that they are no longer resampled for nothing (run by
  // the MOD, S3M and XM tick; an IT voice's filter runs on between notes).
  void stopSilentVoices();
  AUDX_RESULT read(void* buffer, unsigned int bytes, unsigned int* read);
  AUDX_RESULT setPosition(unsigned int position, unsigned int unit);
  // Runs ticks, heard or silent, until the song reaches position (in PCM
  // samples), stops, or a tick no longer moves it.
  AUDX_RESULT runTo(unsigned int position, bool audible);
  // The longest a song's length is counted (seconds of output).
  static constexpr unsigned int kLengthBoundSeconds = 4 * 3600;
  AUDX_RESULT calculateLength();

  // Row-step helpers shared by the readers.
  MusicNote* rowCells();
  int rowsAt(int order) const;
  // Loop detection of the row about to be read: true when it was visited.
  bool visitRow();
  // A pattern loop (E6y, SBy) on a channel.
  void patternLoop(MusicChannel& c, int y);
  // The voice a row or tick step works on: the channel's, or the song's
  // dummy.
  MusicVirtualChannel* voiceOf(MusicChannel& c);
  // A channel without a voice takes a free virtual channel; false (the
  // dummy stays) when none is free.
  MusicVirtualChannel* spawnFor(MusicChannel& c, MusicVirtualChannel* v);
  bool isDummy(const MusicVirtualChannel* v) const { return v == &mDummyVirtual; }
  // The empty sample of out-of-range instrument numbers.
  MusicSample* dummySample() { return &mDummySample; }
  // The oscillators of MOD, S3M and XM: waveform value for a position.
  static int waveValue(int waveform, int position, bool randomAllowed);
  static int8_t advance(int8_t position, int speed);
  void portamento(MusicChannel& c, MusicVirtualChannel* v);
  // Vibrato delta = ((value x depth) >> 7) x scale; the sign by position
  // (`negativeUp`: minus while the position is negative).
  void vibrato(MusicChannel& c, MusicVirtualChannel* v, int scale, bool negativeUp, bool advancePosition);
  void tremolo(MusicChannel& c, MusicVirtualChannel* v, bool randomAllowed);
  void tremorStep(MusicChannel& c, MusicVirtualChannel* v);
  // The retrigger volume change of mode x (S3M Q, XM R).
  static int retriggerVolume(int volume, int mode);
  // Pans a song voice (-1 left to 1 right) with the linear law of module
  // players: left level 1 - x and right level x for x = (pan + 1) / 2, so a
  // centred voice is 6 dB down on each side. The channel keeps the pan for
  // its getter; the levels go out as its speaker mix.
  static AUDX_RESULT panVoice(ChannelI& channel, float pan);
  // Frames over which the voice's next volume and pan changes glide
  // (DSPConnectionI::kRampFrames unless set).
  static void rampVoice(MusicVirtualChannel* v, int frames);
  // A step of the volume envelope or of the fade-out glides over the tick
  // from the level the voice took at the last one: with the envelope on
  // (`enveloped`) and the rest of the voice's level held (`restHeld`), a
  // change of `level` (the envelope value times the fade-out volume) in a
  // tick that sets the volume and starts no note glides; a note's start, a
  // rise from silence and a fall to it take the voice's short ramp. Answers
  // whether the voice glides: its ramp then spans the tick until
  // endLevelGlide, called once the tick's volume, pan and frequency are set.
  bool startLevelGlide(MusicVirtualChannel* v, bool enveloped, int level, bool restHeld) const;
  static void endLevelGlide(MusicVirtualChannel* v, bool glide);
  // The voice commands of MOD and S3M at the end of a channel's step.
  void commitAmiga(MusicChannel& c);
  void resetOscillators(MusicChannel& c);
  // Period of a 0-based table entry for a default frequency (0: the entry).
  static int periodFor(int entry, unsigned int frequency);

  // Runs `step(cell, channel, voice)` for every channel of the current row
  // with the voice's tick values (deltas and control bits) cleared.
  template <class Step>
  AUDX_RESULT eachChannelTick(Step step) {
    MusicNote* row = rowCells();
    if (!row) return AUDX_OK;
    for (int i = 0; i < mNumChannels; ++i) {
      MusicVirtualChannel* v = voiceOf(mChannels[i]);
      v->volumeDelta = 0;
      v->periodDelta = 0;
      v->control = 0;
      step(row[i], mChannels[i], v);
    }
    return AUDX_OK;
  }
  // Bxx: the next order (0 past the list) at row 0; Dxy: the row of the
  // next order (0 above 63) unless the row jumped; Fxx: tempo above 31,
  // else a speed (0 ignored).
  void positionJump(int order, bool& jumped);
  void patternBreak(int x, int y, bool jumped);
  void speedOrTempo(int parameter);
  // A sample offset inside the sample's played part starts the note there;
  // one past it stops the voice instead.
  static void sampleOffset(MusicVirtualChannel* v, const MusicSample* sample, unsigned int offset);

  // The shared codec callbacks.
  static AUDX_RESULT cbRead(AUDX_CODEC_STATE* state, void* buffer, unsigned int size, unsigned int* read);
  static AUDX_RESULT cbSetPosition(AUDX_CODEC_STATE* state, int subsound, unsigned int position, unsigned int unit);
  static AUDX_RESULT cbGetLength(AUDX_CODEC_STATE* state, unsigned int* length, unsigned int unit);
  static AUDX_RESULT cbGetPosition(AUDX_CODEC_STATE* state, unsigned int* position, unsigned int unit);
  static AUDX_RESULT cbClose(AUDX_CODEC_STATE* state);
  static AUDX_RESULT cbGetNumChannels(AUDX_CODEC_STATE* state, int* count);
  static AUDX_RESULT cbSetChannelVolume(AUDX_CODEC_STATE* state, int index, float volume);
  static AUDX_RESULT cbGetChannelVolume(AUDX_CODEC_STATE* state, int index, float* volume);
  static AUDX_RESULT cbGetHardwareMusicChannel(AUDX_CODEC_STATE* state, ChannelReal** channel);
  // Fills the description fields every tracker reader shares.
  static void describe(AUDX_CODEC_DESCRIPTION_EX* d, const char* name, AUDX_SOUND_TYPE type);

  Format mFormat;
  Codec* mCodec = nullptr;
  SystemI* mSystem = nullptr;
  MusicPattern* mPatterns = nullptr;
  DSPI* mTarget = nullptr;
  uint8_t* mVisited = nullptr;
  uint8_t mOrderList[256] = {};
  int mNumChannels = 0;
  MusicChannel* mChannels = nullptr;
  int mNumVirtual = 0;
  MusicVirtualChannel* mVirtual = nullptr;
  // The song's own stand-ins: the voice of a channel without one (effects
  // write into it, its commands go nowhere) and the sample of an instrument
  // number the song does not hold. Each song has its own, so songs played
  // on several threads at once share no state.
  MusicVirtualChannel mDummyVirtual;
  MusicSample mDummySample = {};
  ChannelPool* mPool = nullptr;
  ChannelGroupI mGroup;
  ChannelMusic mMusicChannel;
  int mSamplesLeft = 0;
  int mSamplesPerTick = 0;
  unsigned int mPCMPosition = 0;
  unsigned int mReadCounter = 0;
  int mDefaultSpeed = 6;
  int mDefaultTempo = 125;
  uint8_t mDefaultPan[64] = {};
  uint8_t mDefaultGlobalVolume = 64;
  int mNumOrders = 0;
  int mNumPatterns = 0;
  int mPatternsAllocated = 0;
  int mNumInstruments = 0;
  int mNumSamples = 0;
  MusicInstrument* mInstruments = nullptr;
  // MOD and S3M samples (XM keeps its samples in its instruments).
  MusicSample* mSamples = nullptr;
  int mRestart = 0;
  float mMasterSpeed = 1.0f;
  float mPanSeparation = 0.8f;
  int mGlobalVolume = 64;
  uint8_t mGlobalSlideMemory = 0;
  uint16_t mFormatFlags = 0;
  bool mPlaying = false;
  bool mFinished = false;
  bool mLooping = false;
  int mTick = 0;
  int mSpeed = 6;
  int mTempo = 125;
  int mRow = 0;
  int mOrder = 0;
  int mPatternDelay = 0;
  int mNextRow = -1;
  int mNextOrder = -1;
  int mRate = 44100;
  AUDX_CODEC_WAVEFORMAT mWave = {};

 private:
  AUDX_RESULT _createWorkingObjects(const char* targetName);
  // Stops a pool voice that no virtual channel holds and unbinds it.
  static void _stopPoolVoice(ChannelReal* voice);
};

// Reads the codec's file whole, makes a song of type T in the library's pool
// for the codec state and opens it from the image; a failed open leaves no
// song behind.
template <class T>
AUDX_RESULT Music_OpenSong(AUDX_CODEC_STATE* state, unsigned int mode, AUDX_CREATESOUNDEXINFO* info);

}  // namespace AUDX

#include "audx_memory.h"

namespace AUDX {

template <class T>
AUDX_RESULT Music_OpenSong(AUDX_CODEC_STATE* state, unsigned int mode, AUDX_CREATESOUNDEXINFO* info) {
  // The songs play on the system's own voices: a codec made without one
  // cannot open a song.
  if (!state->codec->mSystem) return AUDX_ERR_UNINITIALIZED;
  unsigned int size = 0;
  unsigned char* data = nullptr;
  AUDX_RESULT r = MusicSong::readImage(state->codec, &data, &size);
  if (r != AUDX_OK) return r;
  T* song = Memory_New<T>(__FILE__, __LINE__);
  if (song) {
    song->mCodec = state->codec;
    song->mSystem = state->codec->mSystem;
    state->plugindata = song;
    state->waveformat = &song->mWave;
    r = song->open(data, size, mode, info);
    if (r != AUDX_OK) MusicSong::cbClose(state);
  } else {
    r = AUDX_ERR_MEMORY;
  }
  AUDX_Memory_Free(data);
  return r;
}

}  // namespace AUDX
