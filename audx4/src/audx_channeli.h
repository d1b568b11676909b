// The channel record's handle words: a channel handle is a 32-bit value naming
// the system (bits 28..31), the channel's index (16..27) and a reuse stamp
// (0..15; 0 addresses whatever plays in the slot), not an address.
#pragma once

#include <cstdint>

#include "audx.h"
#include "audx_dspfft.h"
#include "audx_linkedlist.h"
#include "audx_soundi.h"

namespace AUDX {

class Channel;
class ChannelGroupI;
class ChannelReal;
class DSPConnectionI;
class DSPI;
class SystemI;

// Channel flag bits.
enum : unsigned int {
  CHANNEL_PAUSED = 0x1,
  CHANNEL_MUTED = 0x2,
  CHANNEL_WASREAL = 0x4,
  CHANNEL_SILENCED = 0x8,
  CHANNEL_3DDIRTY = 0x10,
  CHANNEL_VIRTUAL = 0x40,
  CHANNEL_ALLOCATING = 0x100,
  CHANNEL_ENDDELAY = 0x400,
};

// A channel's callback (declared with the handles) hears: 0 ended, 1
// changed voices, 2 a sync point passed.

// The caller's settings of a channel, kept across a change of voices.
struct AUDX_CHANNEL_INFO {
  unsigned int mode;
  float volume;
  float frequency;
  float pan;
  int panMode;
  float speakerMix[8];
  unsigned int position;
  unsigned int loopStart;
  unsigned int loopLength;
  int loopCount;
  bool muted;
  AUDX_VECTOR position3D;
  AUDX_VECTOR velocity3D;
};

class ChannelI {
 public:
  static constexpr unsigned int kMaxChannels = 4096;

  // The handle of slot `index` of system `systemIndex` with a stamp.
  static uint32_t makeHandle(int systemIndex, int index, unsigned int stamp) {
    return (static_cast<uint32_t>(systemIndex) << 28) | (static_cast<uint32_t>(index) << 16) | (stamp & 0xFFFFu);
  }
  // The stamp after `stamp`: 1 to 65535, never 0.
  static unsigned int nextStamp(unsigned int stamp) { return stamp >= 0xFFFFu ? 1u : stamp + 1u; }

  static constexpr int kMaxVoices = 16;

  ChannelI();
  // Both handle words become the slot's first handle (stamp 1); every
  // setting goes back to its default.
  void init(SystemI* system, int index);
  // Settings back to their defaults (handles, index and system stay).
  void reset();
  // Starting a play (true) takes the current stamp plus one into both words;
  // a stop (false) takes the last play's stamp plus one into the current word,
  // so the handle the play gave out stops validating.
  void referenceStamp(bool newstamp);
  // The channel a handle names: AUDX_ERR_INVALID_HANDLE for a handle that no
  // longer plays (its channel stopped), AUDX_ERR_CHANNEL_STOLEN once the
  // channel has been played again.
  static AUDX_RESULT validate(Channel* handle, ChannelI** out);


  // ---- Play and stop (audx_channel.cpp) ----
  AUDX_RESULT alloc(SoundI* sound, bool reset);
  AUDX_RESULT alloc(DSPI* dsp, bool reset);
  AUDX_RESULT play(SoundI* sound, bool paused, bool reset, bool startMuted);
  AUDX_RESULT play(DSPI* dsp, bool paused, bool reset, bool startMuted);
  AUDX_RESULT setDefaults();
  AUDX_RESULT start();
  AUDX_RESULT stop() { return stopEx(0x5F); }
  // Stop options: 0x1 new stamp, 0x2 back to the free list, 0x4 forget the
  // callback, 0x8 tell the callback, 0x10 back to the master group, 0x20
  // only start the end delay when one is set, 0x40 sync points first.
  AUDX_RESULT stopEx(unsigned int options);
  AUDX_RESULT returnToFreeList();

  // ---- State ----
  AUDX_RESULT isPlaying(bool* playing);
  AUDX_RESULT isVirtual(bool* isvirtual) const;
  AUDX_RESULT forceVirtual(bool force);
  AUDX_RESULT getCurrentSound(SoundI** sound) const;
  AUDX_RESULT getCurrentDSP(DSPI** dsp) const;
  // Voice 0's head unit (AUDX_ERR_NEEDSSOFTWARE on a voice that does not mix).
  AUDX_RESULT getDSPHead(DSPI** unit) const;
  // The channel's voices (up to kMaxVoices) and their count; either optional.
  AUDX_RESULT getRealChannel(ChannelReal** voices, int* count) const;
  // The gain (0..1) the voices' low-pass filter lets through: below 1 it
  // closes the filter to gain^2 x 22,050 Hz where the voice has one.
  AUDX_RESULT setLowPassGain(float gain);
  AUDX_RESULT getLowPassGain(float* gain) const;
  // The channel's reverb record, to every voice; read from voice 0.
  AUDX_RESULT setReverbProperties(const AUDX_REVERB_CHANNELPROPERTIES* properties);
  AUDX_RESULT getReverbProperties(AUDX_REVERB_CHANNELPROPERTIES* properties) const;
  // Voice 0's spectrum and wave data of what it played (ChannelReal).
  AUDX_RESULT getSpectrum(float* spectrum, int count, int channel, AUDX_DSP_FFT_WINDOW window) const;
  AUDX_RESULT getWaveData(float* data, int count, int channel) const;
  AUDX_RESULT getChannelInfo(AUDX_CHANNEL_INFO* info);
  AUDX_RESULT setChannelInfo(const AUDX_CHANNEL_INFO* info);

  // ---- Settings ----
  AUDX_RESULT setPaused(bool paused);
  AUDX_RESULT getPaused(bool* paused) const;
  AUDX_RESULT setMute(bool mute);
  AUDX_RESULT getMute(bool* mute) const;
  AUDX_RESULT setVolume(float volume, bool force = false);
  AUDX_RESULT getVolume(float* volume) const;
  AUDX_RESULT setFrequency(float frequency);
  AUDX_RESULT getFrequency(float* frequency) const;
  AUDX_RESULT setPan(float pan, bool apply = true);
  AUDX_RESULT getPan(float* pan) const;
  AUDX_RESULT setSpeakerMix(const float* levels, bool apply = true);
  // One output speaker's level for each of `count` input channels (clamped
  // to 0..1), kept in a level block; the channel pans by these rows from
  // then on.
  AUDX_RESULT setSpeakerLevels(int speaker, const float* levels, int count, bool apply = true);
  AUDX_RESULT getSpeakerLevels(int speaker, float* levels, int count) const;
  AUDX_RESULT setPriority(int priority);
  AUDX_RESULT getPriority(int* priority) const;
  AUDX_RESULT setMode(unsigned int mode);
  AUDX_RESULT getMode(unsigned int* mode) const;
  AUDX_RESULT setPosition(unsigned int position, unsigned int unit);
  AUDX_RESULT getPosition(unsigned int* position, unsigned int unit) const;
  AUDX_RESULT setLoopCount(int count);
  // The loop from start to end (inclusive), each in milliseconds, PCM frames
  // or PCM bytes of the sound.
  AUDX_RESULT setLoopPoints(unsigned int start, unsigned int startUnit, unsigned int end, unsigned int endUnit);
  AUDX_RESULT getLoopPoints(unsigned int* start, unsigned int startUnit, unsigned int* end, unsigned int endUnit) const;
  // Type 0 the end delay in ms (high word); 1, 2, 3 the mixer clock at which
  // the channel starts, ends or pauses, handed to its voices at once.
  AUDX_RESULT setDelay(int type, unsigned int high, unsigned int low);
  // Puts a unit between the channel's voice head and what it plays; it
  // stays there when the channel changes voices, until the channel stops.
  AUDX_RESULT addDSP(DSPI* dsp, DSPConnectionI** connection);
  AUDX_RESULT setChannelGroup(ChannelGroupI* group) { return setChannelGroupInternal(group, true); }
  AUDX_RESULT setChannelGroupInternal(ChannelGroupI* group, bool reapply);
  AUDX_RESULT getChannelGroup(ChannelGroupI** group) const;
  AUDX_RESULT setCallback(AUDX_CHANNEL_CALLBACK callback);
  AUDX_RESULT setUserData(void* data);
  void* userData() const { return mUserData; }

  // ---- Per update ----
  AUDX_RESULT update(int deltaMs, bool now);
  // Calls the callback (type 2, the point's index) for each sync point of
  // the sound that playback passed since the last call, in playing order and
  // round a wrap; `reseat` only moves past the points behind the position.
  AUDX_RESULT updateSyncPoints(bool reseat);
  // Virtual decision and the place in the system's sorted list.
  AUDX_RESULT updatePosition();

  // ---- Memory report: the channel record once per tally (category 5) ----
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  bool mMemoryCounted = false;
  AUDX_RESULT getAudibility(float* audibility) const { return getAudibilityInternal(audibility, true); }
  AUDX_RESULT getAudibilityInternal(float* audibility, bool withFade) const;
  // priority x 1001 - trunc(audibility x 1000) + 1000.
  static unsigned int sortKeyOf(int priority, float audibility);

  // ---- 3D (audx_3d.cpp) ----
  AUDX_RESULT set3DAttributes(const AUDX_VECTOR* position, const AUDX_VECTOR* velocity);
  AUDX_RESULT get3DAttributes(AUDX_VECTOR* position, AUDX_VECTOR* velocity) const;
  AUDX_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
  AUDX_RESULT set3DConeSettings(float inside, float outside, float outsideVolume);
  AUDX_RESULT set3DConeOrientation(const AUDX_VECTOR* orientation);
  AUDX_RESULT set3DOcclusion(float direct, float reverb);
  // Stores the current occlusion of both paths (and the targets with
  // `setTarget`) and applies it to the voices.
  AUDX_RESULT set3DOcclusionInternal(float direct, float reverb, bool setTarget);
  // The update's occlusion step: new targets from the geometry (at once with
  // `now`, else through the occlusion thread), then the current values move
  // toward them by 0.002 a millisecond (`now`: jump there).
  AUDX_RESULT updateOcclusion(int deltaMs, bool now);
  // Distance and cone volumes and the Doppler pitch from listener 0.
  AUDX_RESULT calcVolumeAndPitchFor3D(int deltaMs);
  bool is3D() const;
  // Whether the playing channel needs nothing from the update's pass until it
  // is edited (SystemI::noteChannelEdit), a unit of the mixer ends or a
  // listener moves: a 2D channel on one voice that the mixer ends by itself,
  // with no end delay, no pending 3D change and no sync points to pass.
  bool isQuiet() const;
  // Tells the system an edit was made (SystemI::noteChannelEdit).
  void noteEdit();
  // Moves the channel state count on (AUDX_Channel_GetStateCount): the
  // channel's voices, and so its position source, changed.
  static void noteVoicesMoved();

  uint32_t currentHandle() const { return mHandleCurrent; }
  uint32_t issuedHandle() const { return mHandleOriginal; }
  Channel* handle() const { return reinterpret_cast<Channel*>(static_cast<uintptr_t>(mHandleCurrent)); }
  int index() const { return mIndex; }
  SystemI* system() const { return mSystem; }

  ChannelReal* voice(int i = 0) const { return mVoice[i]; }

  // Its node in the system's free or used list, and in the sorted list.
  LinkedListNode mNode;
  LinkedListNode mSortNode;
  unsigned int mSortKey = 0xFFFFFFFFu;
  // Its group and its node in the group's channel list.
  ChannelGroupI* mGroup = nullptr;
  LinkedListNode mGroupNode;
  int mNumVoices = 1;
  ChannelReal* mVoice[kMaxVoices] = {};
  unsigned int mFlags = 0;
  int mPanMode = 0;
  int mPriority = 128;
  float mFadeVolume = 1.0f;
  float mFadeTarget = 1.0f;
  unsigned int mEndDelay = 0;
  unsigned long long mDSPClockStart = 0;
  unsigned long long mDSPClockEnd = 0;
  unsigned long long mDSPClockPause = 0;
  float mVolume = 1.0f;
  float mFrequency = 44100.0f;
  float mPan = 0.0f;
  float mSpeakerMix[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  AUDX_CHANNEL_CALLBACK mCallback = nullptr;
  // Plays started on the channel: a stop sees whether its callback replayed.
  unsigned int mPlayCount = 0;
  void* mUserData = nullptr;
  // 3D: position, velocity, distances, cone and the factors they give.
  AUDX_VECTOR mPosition3D = {};
  AUDX_VECTOR mVelocity3D = {};
  AUDX_VECTOR mConeOrientation = {0, 0, 1};
  float mMinDistance = 1.0f;
  float mMaxDistance = 1e9f;
  float mConeInside = 360.0f;
  float mConeOutside = 360.0f;
  float mConeOutsideVolume = 1.0f;
  float mDistance = 0.0f;
  float mDistanceVolume = 1.0f;
  float mConeVolume = 1.0f;
  float mDopplerPitch = 1.0f;
  float mDirectOcclusion = 0.0f;
  float mReverbOcclusion = 0.0f;
  float mUserDirectOcclusion = 0.0f;
  float mUserReverbOcclusion = 0.0f;
  float mTargetDirectOcclusion = 0.0f;
  float mTargetReverbOcclusion = 0.0f;
  float mReverbDirectGain = 1.0f;
  float mLowPassGain = 1.0f;
  float m3DPanLevel = 1.0f;
  float mDopplerLevel = 1.0f;
  AUDX_VECTOR* mRolloffPoints = nullptr;
  int mNumRolloffPoints = 0;
  // The unit addDSP put in front of the voice head, or null.
  DSPI* mAddedDSP = nullptr;
  // Speaker rows x the system's maximum input channels, or null.
  float* mLevels = nullptr;
  // Voice 0's position (PCM) when sync points were last passed.
  unsigned int mLastSyncPosition = 0;

  // Moves what the channel plays onto other voices (real or emulated),
  // keeping its settings, group, pause state and handle.
  AUDX_RESULT moveToVoices(ChannelReal** voices, int count);

 private:
  // Gives every voice the volume the caller set (0 while silenced).
  AUDX_RESULT _applyVolume();
  // The 2D panning again by the channel's panning mode.
  void _applyPanning();
  // The row a speaker's levels are kept in; AUDX_ERR_INVALID_SPEAKER for a
  // speaker the speaker mode does not have.
  AUDX_RESULT _speakerRow(int speaker, int* row) const;

  int mIndex;
  SystemI* mSystem;
  uint32_t mHandleOriginal;
  uint32_t mHandleCurrent;
};

}  // namespace AUDX
