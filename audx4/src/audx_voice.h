// Real voices: the workers under a channel. The base keeps a voice's state
// bits, mode, loop and position; the emulated voice only keeps time for a
// virtual channel; the software voice mixes a DSP unit through a resampler
// and a head unit under its channel group's target. A voice pool hands out
// voices with reserved and held bits and gives them all back when a
// multi-voice request cannot be met.
#pragma once

#include "audx.h"
#include "audx_dspfft.h"
#include "audx_dspresampler.h"
#include "audx_reverbi.h"

namespace AUDX {

class ChannelI;
class ChannelGroupI;
class ChannelPool;
class DSPConnectionI;
class DSPI;
class SoundI;
class SystemI;

// Voice state bits.
enum : unsigned int {
  VOICE_RESERVED = 0x10,
  VOICE_PAUSED = 0x20,
  VOICE_PLAYING = 0x40,
  VOICE_STOPPED = 0x80,
  VOICE_TAKEN = 0x100,
  VOICE_NOREVERB = 0x800,
  VOICE_HELD = 0x1000,
  VOICE_PREPARED = 0x2000,
  // A stream voice's seek is pending on the background thread: pause
  // requests are kept for its end.
  VOICE_SEEKPENDING = 0x4000,
};

class ChannelReal {
 public:
  ChannelReal() = default;
  virtual ~ChannelReal() = default;

  virtual AUDX_RESULT init(int index, SystemI* system, DSPI* target);
  virtual AUDX_RESULT close() { return stop(); }
  // Position 0; the pool's used count +1.
  virtual AUDX_RESULT alloc();
  virtual AUDX_RESULT start() { return AUDX_OK; }
  virtual AUDX_RESULT update(int) { return AUDX_OK; }
  // The pool's used count -1; stopped.
  virtual AUDX_RESULT stop();
  virtual AUDX_RESULT setPaused(bool paused);
  virtual AUDX_RESULT setVolume(float) { return AUDX_OK; }
  virtual AUDX_RESULT setFrequency(float) { return AUDX_OK; }
  virtual AUDX_RESULT setPan(float) { return AUDX_OK; }
  virtual AUDX_RESULT setSpeakerMix(const float*) { return AUDX_OK; }
  // Output row `row` of the voice's level matrix from `count` input levels.
  virtual AUDX_RESULT setSpeakerLevels(int, const float*, int) { return AUDX_OK; }
  // Stores min(position, length) for a sound (units 1, 2, 4).
  virtual AUDX_RESULT setPosition(unsigned int position, unsigned int unit);
  virtual AUDX_RESULT getPosition(unsigned int* position, unsigned int unit);
  // The published position getPosition reads (PCM), or null when it keeps
  // the position itself.
  virtual const PublishedPosition* positionSource() const { return nullptr; }
  virtual AUDX_RESULT setLoopPoints(unsigned int start, unsigned int length);
  virtual AUDX_RESULT setLoopCount(int count);
  virtual AUDX_RESULT setMode(unsigned int mode);
  virtual AUDX_RESULT isPlaying(bool* playing);
  // Notes, with the mixer's section held by the caller, what isPlaying is to
  // answer during the system's current pass over its channels (SystemI::
  // mEndsPass); a voice whose answer needs no section notes nothing.
  virtual void noteEnd() {}
  virtual bool isVirtual() const { return false; }
  // Whether the voice's end is found by the mixer alone (SystemI::noteUnitEnd),
  // so the update need not ask it while nothing else changes.
  virtual bool endsInMixer() const { return false; }
  virtual AUDX_RESULT moveChannelGroup(ChannelGroupI*, ChannelGroupI*) { return AUDX_OK; }
  // Takes the channel's start, end and pause clocks.
  virtual AUDX_RESULT setDSPClockDelay() { return AUDX_OK; }
  // The unit the voice's level matrix hangs on (null for a voice that does not mix).
  virtual DSPI* dspHead() const { return nullptr; }
  // The head unit; a voice that does not mix gives null and
  // AUDX_ERR_NEEDSSOFTWARE.
  AUDX_RESULT getDSPHead(DSPI** unit) const;
  // The channel's low-pass gain reaches the mix (nothing for a voice that
  // does not mix).
  virtual AUDX_RESULT setLowPassGain(float) { return AUDX_OK; }
  // The channel's record in the global reverb's instances named by bits
  // 0x10 << i of its flags (instance 0 when none): the whole record there,
  // only its direct level in the others. Nothing without a channel.
  virtual AUDX_RESULT setReverbProperties(const AUDX_REVERB_CHANNELPROPERTIES* properties);
  // The record of the first instance its flags name (instance 0 when none).
  AUDX_RESULT getReverbProperties(AUDX_REVERB_CHANNELPROPERTIES* properties) const;
  // Sends to every reverb unit the voice has no send to yet, and sets the
  // send levels (nothing for a voice that does not mix).
  virtual AUDX_RESULT joinReverbs() { return AUDX_OK; }
  // `count` magnitudes of the spectrum of the last 2 x `count` frames of
  // one channel the voice played, and the last `count` frames themselves
  // (AUDX_ERR_NEEDSSOFTWARE for a voice that does not mix).
  virtual AUDX_RESULT getSpectrum(float*, int, int, AUDX_DSP_FFT_WINDOW) { return AUDX_ERR_NEEDSSOFTWARE; }
  virtual AUDX_RESULT getWaveData(float*, int, int) { return AUDX_ERR_NEEDSSOFTWARE; }
  // A value in ms, PCM frames or PCM bytes of `sound` as PCM frames;
  // AUDX_ERR_FORMAT for any other unit.
  static AUDX_RESULT toPCM(const SoundI* sound, unsigned int value, unsigned int unit, unsigned long long* pcm);
  // Speaker levels of a manual-3D voice; nothing for the others.
  virtual AUDX_RESULT set2DFreqVolumePanFor3D() { return AUDX_OK; }

  int mIndex = 0;
  SystemI* mSystem = nullptr;
  ChannelPool* mPool = nullptr;
  SoundI* mSound = nullptr;
  DSPI* mDSP = nullptr;
  ChannelI* mParent = nullptr;
  int mSubIndex = 0;
  unsigned int mState = VOICE_STOPPED;
  // A software voice that plays a stream round its ring: the update refills
  // the ring, and its place is counted from what was played rather than read
  // from its wave table (set by each alloc).
  bool mRingStream = false;
  unsigned int mMode = 0;
  unsigned int mPosition = 0;
  unsigned int mLoopStart = 0;
  unsigned int mLoopLength = 0xFFFFFFFFu;
  int mLoopCount = -1;
  unsigned int mLength = 0xFFFFFFFFu;
  int mDirection = 0;
  float mMinFrequency = 100.0f;
  float mMaxFrequency = 768000.0f;
};

// Keeps time for a virtual channel: position moves with the channel's rate.
// Its head unit ("EmulatedChannel DSPHead Unit", none when the system runs
// without software mixing) stands under the channel group's target while the
// voice is allocated, inactive: units added to the channel hang on it.
class ChannelEmulated : public ChannelReal {
 public:
  AUDX_RESULT init(int index, SystemI* system, DSPI* target) override;
  AUDX_RESULT close() override;
  // The base alloc; the head queued as an input of the group's target.
  AUDX_RESULT alloc() override;
  AUDX_RESULT update(int deltaMs) override;
  // The head inactive and cut from its outputs; the base stop.
  AUDX_RESULT stop() override;
  bool isVirtual() const override { return true; }
  DSPI* dspHead() const override { return mHead; }

  DSPI* mHead = nullptr;
};

// Speaker levels from a 3D channel's direction around listener 0.
class ChannelRealManual3D : public ChannelReal {
 public:
  AUDX_RESULT alloc() override;
  AUDX_RESULT set2DFreqVolumePanFor3D() override;
  int mAngle = 0;
};

class DSPCodec;
class ChannelStream;

class ChannelSoftware : public ChannelRealManual3D {
 public:
  // The lowest rate a stream plays at: a stream never plays backwards.
  static constexpr float kStreamMinFrequency = 100.0f;
  ~ChannelSoftware() override;
  AUDX_RESULT init(int index, SystemI* system, DSPI* target) override;
  AUDX_RESULT close() override;
  AUDX_RESULT alloc() override;
  AUDX_RESULT start() override;
  AUDX_RESULT stop() override;
  AUDX_RESULT setPaused(bool paused) override;
  AUDX_RESULT setVolume(float volume) override;
  AUDX_RESULT setFrequency(float frequency) override;
  AUDX_RESULT setPan(float pan) override;
  AUDX_RESULT setSpeakerMix(const float* levels) override;
  // Frames over which the voice's later volume and pan changes glide
  // (64 unless set; a new connection starts at 64).
  void setRampFrames(int frames);
  AUDX_RESULT setSpeakerLevels(int row, const float* levels, int count) override;
  AUDX_RESULT setPosition(unsigned int position, unsigned int unit) override;
  AUDX_RESULT getPosition(unsigned int* position, unsigned int unit) override;
  // The reader's or the wave table's published position; none for a stream
  // played round its ring (counted from what was played).
  const PublishedPosition* positionSource() const override;
  AUDX_RESULT isPlaying(bool* playing) override;
  void noteEnd() override;
  // A sample read by the wave table alone (not a stream, a unit or a sample
  // kept compressed).
  bool endsInMixer() const override { return mWaveTable && !mRingStream && !_reader(); }
  // Whether the voice's units have played to their end (mDSPCrit held).
  bool unitsFinished() const;
  // Whether the voice adds nothing to any mix for good: its direct mix and
  // its sends at volume 0 with their ramps to it over (false for a voice
  // without a mix).
  bool mixedSilent() const;
  AUDX_RESULT setLoopPoints(unsigned int start, unsigned int length) override;
  AUDX_RESULT setLoopCount(int count) override;
  // A loop switched on or off while the voice plays reaches its wave table.
  AUDX_RESULT setMode(unsigned int mode) override;
  AUDX_RESULT moveChannelGroup(ChannelGroupI* from, ChannelGroupI* to) override;
  AUDX_RESULT setDSPClockDelay() override;
  DSPI* dspHead() const override { return mHead; }
  AUDX_RESULT setLowPassGain(float gain) override;
  // Also the channel's direct level (a record's `direct`) and its sends,
  // made to any reverb unit that has none from this voice yet.
  AUDX_RESULT setReverbProperties(const AUDX_REVERB_CHANNELPROPERTIES* properties) override;
  // While the voice is allocated and not kept out of the sends.
  AUDX_RESULT joinReverbs() override;
  // From the head's history of the last 16,384 frames, kept from the first ask.
  AUDX_RESULT getSpectrum(float* out, int count, int channel, AUDX_DSP_FFT_WINDOW window) override;
  AUDX_RESULT getWaveData(float* out, int count, int channel) override;
  // Whether a software voice can sound this: a unit, a sample whose data
  // lies in memory (kept compressed or not), or a stream through its ring.
  static bool canPlay(const SoundI* sound, const DSPI* dsp);
  // The connection's mix level: volume x fade x group x 3D factors.
  AUDX_RESULT updateDirectMix(float volume);
  // The send levels to the reverbs: the global reverb's instances and the
  // 3D reverb (none for a voice kept out of the sends).
  AUDX_RESULT updateReverbMix(float volume);
  // Queues `unit` as an input of every reverb unit that has no send from
  // the voice yet (a unit other than the one sent so far replaces it in
  // every send).
  AUDX_RESULT addToReverbs(DSPI* unit);
  // Queues the sends' removal.
  void removeFromReverbs();
  // Queues the added unit (if any) in front of the head and the head under its group.
  AUDX_RESULT _attachHead();

  // Prepares a codec unit lent by the system's pool for the played sound
  // kept compressed: its data, channels, rate, length, loop and mode.
  AUDX_RESULT setupDSPCodec(DSPCodec* unit);

  // Whether the units had ended when noteEnd ran in pass mEndsPass (0:
  // never, or since the voice was last allocated or stopped).
  unsigned int mEndsPass = 0;
  bool mEndedAtPass = false;
  DSPI* mHead = nullptr;
  DSPResampler* mResampler = nullptr;
  // The unit decoding a sample kept compressed while it plays (lent by the
  // system's pool for the play), else null.
  DSPCodec* mCodecUnit = nullptr;
  DSPWaveTable* mWaveTable = nullptr;
  AUDX_WAVETABLE_SOURCE mWaveSource = {};
  // A stream that fits its ring whole: played once, as a sample.
  bool mStreamStatic = false;
  // The stream voice that keeps a stream played round the ring (made on
  // the voice's first such play, kept until the voice closes).
  ChannelStream* mStreamVoice = nullptr;
  // The stream voice while this voice plays a stream round its ring (it
  // answers for the place, loop, pause and end), else null.
  ChannelStream* _ringStream() const { return mRingStream ? mStreamVoice : nullptr; }
  // The rate last handed to the source unit (-1: none yet).
  float mRate = -1.0f;
  DSPConnectionI* mConnection = nullptr;
  // The unit whose output the reverbs take, and its sends: the global
  // reverb's four instances, then the 3D reverb.
  static constexpr int kSends = 5;
  DSPI* mReverbInput = nullptr;
  DSPI* mSendUnit[kSends] = {};
  DSPConnectionI* mSend[kSends] = {};
  // "AUDX Lowpass Simple" between the source and the head with init flag
  // 0x8 or 0x10 (bypassed while open), else null.
  DSPI* mLowPass = nullptr;
 private:
  // Connects the source to the head, through the low-pass when there is one.
  AUDX_RESULT _addSource(DSPI* source);
  // Input channels of what the voice plays.
  int _inputChannels() const;
  // The ring-reading unit that sounds: the codec unit, else the resampler
  // of a played unit, else null (a wave table plays).
  DSPResampler* _reader() const;
  // The play of a sample kept compressed: a codec unit from the pool.
  AUDX_RESULT _allocCodec();
  // The unit whose output goes to the reverbs unless a record names one:
  // the codec unit, else the resampler of a played unit, else the wave table.
  DSPI* _reverbSource() const;
};

class ChannelPool {
 public:
  AUDX_RESULT init(SystemI* system, int count);
  AUDX_RESULT setChannel(int index, ChannelReal* voice, DSPI* target);
  // count voices (index -1: any free ones in order; else that voice).
  AUDX_RESULT allocateChannel(ChannelReal** out, int index, int count, int* got, bool allowHeld = false);
  AUDX_RESULT getNumChannels(int* count) const;
  AUDX_RESULT getChannelsUsed(int* count) const;
  // Closes and frees every voice and the table.
  void release();
  // Voices free now (not reserved, not taken, not playing).
  int freeCount();

  int mNumChannels = 0;
  int mChannelsUsed = 0;
  SystemI* mSystem = nullptr;
  ChannelReal** mChannel = nullptr;
};

// The description of a voice's own unit: name, version 0x10100, float
// samples, the given category, no callbacks.
AUDX_DSP_DESCRIPTION_EX voiceUnitDescription(const char* name, int category);

// Whole degrees (0 ahead, 90 right, 180 behind, 270 left) of a direction in
// fixed point with 1.0 = 256.
int AUDX_Cart2Angle(int x, int y);
// The angle of a direction given in plain units, any finite size (0 for a
// value that is not finite).
int AUDX_Cart2AngleOf(float x, float y);

}  // namespace AUDX
