// The internal object behind a system handle: its place in the library's list
// of systems, its index and the channel array that channel handles address.
#pragma once

#include <atomic>

#include "audx.h"
#include "audx_channeli.h"
#include "audx_dspcodec.h"
#include "audx_dspconnectionpool.h"
#include "audx_geometry.h"
#include "audx_profile.h"
#include "audx_filekinds.h"
#include "audx_linkedlist.h"
#include "audx_memory.h"
#include "audx_reverbi.h"
#include "audx_speakerlevelspool.h"
#include "audx_thread.h"

struct AUDX_OS_CRITICALSECTION;

namespace AUDX {

class DSPI;
class DSPConnectionI;
class Output;
class PluginFactory;
struct AUDX_DSP_DESCRIPTION_EX;

// A queued edit of the mixing graph (types: 0/1 add an input without/with the
// cycle check, 2 disconnect from, 3 all inputs, 4 all outputs, 5 both, 6/7
// insert between without/with the chain search).
struct DSPConnectionRequest {
  LinkedListNode node;
  int type = 0;
  DSPI* unit = nullptr;
  DSPI* target = nullptr;
  DSPConnectionI* connection = nullptr;
  int index = 0;
};

// Called as (system, type, two data words): 3 a connection that would close a
// cycle, 4 a graph deeper than 128 levels.
typedef AUDX_RESULT (*AUDX_SYSTEM_CALLBACK)(System* system, int type, void* data1, void* data2);
class SoundGroupI;
class SoundI;
class ChannelGroupI;
class ChannelPool;
class ChannelReal;

// A listener: where it is, how it moves and faces, and whether that changed
// since the last update.
struct AUDX_LISTENER {
  AUDX_VECTOR position, lastPosition;
  AUDX_VECTOR velocity, lastVelocity;
  AUDX_VECTOR up, lastUp;
  AUDX_VECTOR forward, lastForward;
  AUDX_VECTOR right;
  bool moved, rotated;
};
class Sample;
class Stream;
class OutputSoftware;
class OutputEmulated;
struct AUDX_CODEC_WAVEFORMAT;
struct AUDX_CREATESOUNDEXINFO;

class SystemI {
 public:
  // Systems a process can hold; their indices are 1 to 15.
  static constexpr int kMaxSystems = 15;

  SystemI();
  virtual ~SystemI();

  // The handle as a system when it is one of the listed systems.
  static AUDX_RESULT validate(System* handle, SystemI** out);
  // The listed system with that index; AUDX_ERR_INVALID_PARAM when none.
  static AUDX_RESULT getInstance(int index, SystemI** out);

  int index() const { return mIndex; }
  AUDX_SPEAKERMODE speakerMode() const { return mSpeakerMode; }
  int numChannels() const { return mNumChannels; }
  ChannelI* channel(int i) const { return mChannel + i; }
  System* handle() { return reinterpret_cast<System*>(this); }
  // Makes the channel array of `count` channels (at most 4096), each with its
  // first handle; AUDX_ERR_MEMORY when it cannot be allocated.
  AUDX_RESULT allocChannels(int count);
  // Frees the channel array.
  void releaseChannels();

  // Its node in the library's list of systems, and its index 1..15 (both set
  // by AUDX_System_Create).
  LinkedListNode mSystemNode;
  int mIndex;
  // Most channels a sound may have, and the mixer output's channel count.
  int mMaxInputChannels = 6;
  int mOutputChannels = 2;
  // Guards edits of the mixing graph's connections (made by init).
  AUDX_OS_CRITICALSECTION* mConnectionCrit = nullptr;

  // ---- Mixing graph (audx_systemi_mixer.cpp) ----
  static constexpr int kTreeLevels = 128;
  static constexpr int kRequests = 1024;

  // Makes the graph's locks, the request lists, the two scratch buffers and
  // the connection pool for the current block length and format.
  AUDX_RESULT initMixer();
  // Frees what initMixer made and the level buffers.
  void closeMixer();
  // Applies the queued graph edits under the connection critical section
  // (and the DSP critical section with `lockDSP`); their errors are dropped.
  AUDX_RESULT flushDSPConnectionRequests(bool lockDSP = true);
  // A free request under the connection critical section (flushing when
  // none is free); the caller fills it and calls queueDSPRequest.
  AUDX_RESULT takeDSPRequest(DSPConnectionRequest** request);
  void queueDSPRequest(DSPConnectionRequest* request);
  // Makes level buffer `level` when it does not exist yet.
  AUDX_RESULT createLevelBuffer(int level);
  float* levelBuffer(int level) const;
  // Floats in one mixing buffer: block length x max(input, output channels).
  unsigned int mixBufferFloats() const;
  // Builds a unit of the description's category and runs its create callback.
  AUDX_RESULT createDSP(const AUDX_DSP_DESCRIPTION_EX* description, DSPI** unit);
  // A unit of a registered effect type (1: a plain mixer unit);
  // AUDX_ERR_PLUGIN_MISSING when no effect of that type is registered.
  AUDX_RESULT createDSPByType(int type, DSPI** unit);
  AUDX_RESULT getSoftwareFormat(int* rate, AUDX_SOUND_FORMAT* format, int* outputchannels, int* maxinputchannels,
                                int* resampler, int* bits) const;
  AUDX_RESULT lockDSP();
  void unlockDSP();

  unsigned int mDSPBlockSize = 1024;
  unsigned int mDSPBufferSize = 4096;
  int mOutputRate = 24000;
  AUDX_SOUND_FORMAT mSoftwareFormat = AUDX_SOUND_FORMAT_PCM16;
  int mResampler = 1;
  float* mScratch[2] = {};
  void* mScratchMem[2] = {};
  int mScratchIndex = 0;
  void* mLevelBufferMem[kTreeLevels] = {};
  DSPConnectionPool mConnectionPool;
  AUDX_OS_CRITICALSECTION* mDSPCrit = nullptr;
  // The pass of updateChannels whose voice ends were read under one hold of
  // mDSPCrit; moved on when the pass ends, so those readings go stale.
  // Atomic: a streamed song's player asks its channels from the stream
  // thread while the update moves the pass on.
  std::atomic<unsigned int> mEndsPass{1};
  // A channel's sound-group fade had not reached its target at the last
  // update: the next one steps the fades again.
  bool mSoundGroupFading = false;
  // Sound groups that fade out the channels beyond their count
  // (SoundGroupI::setMaxAudible): the update counts playing channels, under
  // the sound list's lock, only while there is one.
  std::atomic<int> mFadingOutGroups{0};
  // Edits that can give a playing channel work in the update's pass over the
  // channels (a play, a stop, a mode, a delay, a 3D setting, a sync point on
  // a sound), and the ends of the units the mixer found on its thread.
  std::atomic<unsigned int> mChannelEdits{0};
  std::atomic<unsigned int> mUnitEnds{0};
  void noteChannelEdit() { mChannelEdits.fetch_add(1, std::memory_order_relaxed); }
  void noteUnitEnd() { mUnitEnds.fetch_add(1, std::memory_order_release); }
  // The last full pass over the channels: both counts as it began, and
  // whether it left only quiet channels (ChannelI::isQuiet) playing. Until
  // a count moves, a listener moves or the geometry changes, later updates
  // have nothing to do for those channels and skip the pass.
  unsigned int mPassEdits = 0;
  unsigned int mPassEnds = 0;
  bool mChannelsQuiet = false;
  AUDX_OS_CRITICALSECTION* mDSPLock = nullptr;
  AUDX_OS_CRITICALSECTION* mCodecPoolCrit = nullptr;
  DSPI* mSoundCard = nullptr;
  DSPI* mChannelGroupTarget = nullptr;
  DSPConnectionRequest mRequest[kRequests];
  LinkedListNode mRequestUsedHead;
  LinkedListNode mRequestFreeHead;
  // Frames mixed since init (the DSP clock): the mixer adds, voices and
  // hosts read it from their threads.
  std::atomic<unsigned long long> mDSPClock{0};
  AUDX_SYSTEM_CALLBACK mCallback = nullptr;
  bool mMixerReady = false;

  // ---- Life: settings, init and close (audx_systemi_init.cpp) ----
  static constexpr int kSpeakers = 8;
  struct Speaker {
    int id;
    float x, y, z;
    int angle;
    bool active;
  };
  // Whole degrees clockwise from the front, by the integer arctangent.
  static int speakerAngle(float x, float z);

  AUDX_RESULT setOutput(int type);
  AUDX_RESULT setUpPlugins();
  AUDX_RESULT setSoftwareFormat(int rate, AUDX_SOUND_FORMAT format, int outputchannels, int maxinputchannels,
                                int resampler);
  AUDX_RESULT setDSPBufferSize(unsigned int length, int count);
  AUDX_RESULT getDSPBufferSize(unsigned int* length, int* count) const;
  AUDX_RESULT setSpeakerMode(AUDX_SPEAKERMODE mode);
  AUDX_RESULT set3DSpeakerPosition(int speaker, float x, float z, bool active);
  AUDX_RESULT init(int maxchannels, unsigned int flags, void* driverdata);
  // Releases what init made; with keepOutput the output object and the
  // plug-ins stay (only its close callback runs).
  AUDX_RESULT closeEx(bool keepOutput);
  // The output's part of the system update: a non-real-time output mixes one
  // block; a polled output in semaphore mode is woken.
  AUDX_RESULT updateOutput();
  AUDX_RESULT getDSPHead(DSPI** unit) const;
  const Speaker* sortedSpeaker(int i) const { return mSortedSpeakers[i]; }
  bool initialised() const { return mInitialised; }

  bool mInitialised = false;
  bool mPluginsLoaded = false;
  uintptr_t mMainThread = 0;
  unsigned int mInitFlags = 0;
  Output* mOutput = nullptr;
  int mOutputType = 0;
  unsigned int mOutputHandle = 0;
  int mSelectedDriver = 0;
  PluginFactory* mPluginFactory = nullptr;
  int mMaxSoftwareChannels = 64;
  unsigned int mCodecHandleSBK = 0xFFFFFFFFu;
  unsigned int mCodecHandleWAV = 0xFFFFFFFFu;
  unsigned int mCodecHandleMPEG = 0xFFFFFFFFu;
  Speaker mSpeakers[kSpeakers] = {};
  Speaker* mSortedSpeakers[kSpeakers] = {};
  TimeStamp mMixerTimeStamp;
  // The global reverb and the 3D reverb that blends the 3D reverbs; both start
  // off (no unit until an environment or a forced set asks for one).
  ReverbI mReverbGlobal;
  ReverbI mReverb3D;

 private:
  AUDX_RESULT _setReverb(ReverbI* reverb, const AUDX_REVERB_PROPERTIES* properties, bool force);
  AUDX_RESULT _checkDriver(int driver);
  void _placeSpeaker(int speaker, float x, float z, bool active);
  void initSpeakers();
  void _sortSpeakers();
  AUDX_RESULT _initOutput(void* driverdata);
  AUDX_RESULT _startOutput();
  AUDX_RESULT _stopOutput();

 public:
  // Sounds: the system's list of sounds, and the one lock over every system's
  // sound list and every sound group's list (made on first use).
  LinkedListNode mSoundHead;
  static std::atomic<AUDX_OS_CRITICALSECTION*> gSoundListCrit;
  static AUDX_OS_CRITICALSECTION* soundListCrit();
  // Sound groups: a new group joins the front of the system's list.
  AUDX_RESULT createSoundGroup(const char* name, SoundGroupI** group);
  // The group sounds belong to by default, made on first use.
  AUDX_RESULT getMasterSoundGroup(SoundGroupI** group);
  SoundGroupI* mMasterSoundGroup = nullptr;
  LinkedListNode mSoundGroupHead;

  // ---- Settings usable at any time (audx_systemi_settings.cpp) ----
  // Doppler below 0, a distance factor of 0 or below or a roll-off below 0 is
  // AUDX_ERR_INVALID_PARAM.
  AUDX_RESULT set3DSettings(float doppler, float distancefactor, float rolloff);
  AUDX_RESULT get3DSettings(float* doppler, float* distancefactor, float* rolloff) const;
  AUDX_RESULT set3DNumListeners(int count);
  AUDX_RESULT get3DNumListeners(int* count) const;
  AUDX_RESULT getListenerObject(int index, AUDX_LISTENER** listener);
  AUDX_RESULT set3DReverbActive(bool active);
  AUDX_RESULT get3DReverbActive(bool* active) const;
  // The reverb takes the properties; an instance without a unit gets one
  // (joined to the channel-group target) when forced or given an
  // environment. Instances above 3: AUDX_ERR_REVERB_INSTANCE.
  AUDX_RESULT setReverbProperties(const AUDX_REVERB_PROPERTIES* properties, bool force);
  AUDX_RESULT set3DReverbProperties(const AUDX_REVERB_PROPERTIES* properties, bool force);
  AUDX_RESULT getReverbProperties(AUDX_REVERB_PROPERTIES* properties) const;
  // Asks the platform whether its drivers changed (from update: at most once
  // a second, and only with a system callback, which then hears type 0).
  AUDX_RESULT checkDriverList(bool fromUpdate);
  AUDX_RESULT getNumDrivers(int* count);
  AUDX_RESULT getDriverInfo(int driver, char* name, int length);
  AUDX_RESULT getDriverCaps(int driver, unsigned int* caps, int* minfrequency, int* maxfrequency,
                            AUDX_SPEAKERMODE* speakermode);
  // Before init records the driver; after it reopens the device on it, and a
  // device that would change the mixer's format is AUDX_ERR_OUTPUT_INIT.
  AUDX_RESULT setDriver(int driver);
  AUDX_RESULT getHardwareChannels(int* num2d, int* num3d, int* total);
  // Closes the system and frees it, with the sounds its caller left: from
  // its start no sound joins the system (its opens answer
  // AUDX_ERR_UNINITIALIZED), so completion callbacks that open more cannot
  // hold it up.
  AUDX_RESULT release();
  // Set (under the sound-list lock) when release begins.
  std::atomic<bool> mClosing{false};

  bool m3DReverbAmbient = false;
  unsigned int mLastDriverCheck = 0;
  bool mDriverListChanged = false;

  // ---- Channels, voices and groups (audx_channel_play.cpp) ----
  static constexpr int kMaxListeners = 4;
  // Lists, voice pools and the master group for the channel array.
  AUDX_RESULT initChannels();
  void closeChannels();
  // A channel for a play with a voice: index -1 the first free one, else the
  // least important playing one is stolen; -2 the channel `reuse` names;
  // else that index. A software voice when `software` asks for one and one
  // is free, else an emulated voice (the channel starts virtual).
  AUDX_RESULT findChannel(int index, bool software, Channel* reuse, ChannelI** channel);
  AUDX_RESULT playSound(int index, SoundI* sound, bool paused, Channel* reuse, ChannelI** channel);
  AUDX_RESULT playDSP(int index, DSPI* dsp, bool paused, Channel* reuse, ChannelI** channel);
  // count voices for a channel from the software pool, or one emulated voice.
  AUDX_RESULT getFreeVoices(bool emulated, int count, ChannelReal** voices);
  AUDX_RESULT createChannelGroup(const char* name, ChannelGroupI** group);
  AUDX_RESULT getChannelsPlaying(int* count);
  // Stop every channel that plays the sound (or the unit).
  AUDX_RESULT stopSound(SoundI* sound);
  AUDX_RESULT stopDSP(DSPI* dsp);

  // ---- The system update (audx_systemi_update.cpp) ----
  AUDX_RESULT update();
  AUDX_RESULT updateChannels(int deltaMs);
  // Moves mEndsPass on, past 0 (a voice's "never noted").
  void nextEndsPass() {
    if (mEndsPass.fetch_add(1, std::memory_order_relaxed) + 1 == 0) mEndsPass.store(1, std::memory_order_relaxed);
  }
  AUDX_RESULT updateSoundGroups(int deltaMs);
  // The 3D reverbs at listener 0: a physical one takes its distance gain, the
  // virtual ones (with the ambient preset when the 3D reverb is active) blend
  // by theirs into the system's 3D reverb. Nothing while the list is empty.
  AUDX_RESULT update3DReverbs();
  // The 3D reverb objects of the program (ReverbI::mNode links them).
  LinkedListNode m3DReverbHead;
  AUDX_RESULT set3DListenerAttributes(int listener, const AUDX_VECTOR* position, const AUDX_VECTOR* velocity,
                                      const AUDX_VECTOR* forward, const AUDX_VECTOR* up);

  LinkedListNode mChannelFreeHead;
  LinkedListNode mChannelUsedHead;
  // A walk over the used channels whose steps may stop or move channels (an
  // end callback may stop any): the entry it takes next, moved on when that
  // channel leaves the list. Walks nest (a callback's stopSound inside the
  // update's pass).
  struct ChannelWalk {
    ChannelWalk(SystemI* system, LinkedListNode* first);
    ~ChannelWalk();
    // The entry to handle now (null at the list's end); the walk moves past it.
    ChannelI* take();
    SystemI* system;
    LinkedListNode* next;
    ChannelWalk* outer;
    bool registered = false;
  };
  ChannelWalk* mChannelWalks = nullptr;
  // Called before a channel's node leaves the used list.
  void channelLeavesUsedList(LinkedListNode* node);
  LinkedListNode mChannelSortedHead;
  LinkedListNode mChannelGroupHead;
  ChannelGroupI* mMasterChannelGroup = nullptr;
  // The voice outputs' pools (null while they have none).
  ChannelPool* mSoftwarePool = nullptr;
  ChannelPool* mEmulatedPool = nullptr;
  AUDX_LISTENER mListener[kMaxListeners] = {};
  // The level blocks of channels panned by explicit speaker levels.
  SpeakerLevelsPool mSpeakerLevels;
  int mNumListeners = 1;
  float mVirtualVolume = 0.0f;
  unsigned int mLastUpdateMs = 0;
  bool mHaveLastUpdate = false;
  // The geometry manager (an empty world: its line tests give 0).
  GeometryMgr mGeometry;
  // The profiler server (init flag 0x20 only) and its port (0: 9264).
  Profile* mProfile = nullptr;
  int mProfilePort = 0;
  // The CPU use, in percent of wall-clock time, of the mixer (dsp), the
  // streams' refills, the geometry thread and the update (each out
  // optional); total is their sum. Always AUDX_OK.
  AUDX_RESULT getCPUUsage(float* dsp, float* stream, float* geometry, float* update, float* total) const;
  // The 3D reverbs of the program in mode 1 (physical) and 2 (virtual).
  int count3DPhysicalReverbs() const;
  int count3DVirtualReverbs() const;
  // The timers behind getCPUUsage besides the mixer's: the update's, the
  // stream walk's and the geometry thread's.
  TimeStamp mUpdateTimeStamp;
  TimeStamp mStreamTimeStamp;
  TimeStamp mGeometryTimeStamp;
  // ---- Samples, streams and sound creation (audx_systemi_sound.cpp) ----
  // The in-memory sample for one wave format (into *sample when it holds
  // one): a software sample, or a parent of mono sub-samples when the
  // software output takes fewer channels in one sample. With `filled` the
  // caller writes all of the data itself (OutputSoftware::createSample).
  AUDX_RESULT createSample(unsigned int mode, const AUDX_CODEC_WAVEFORMAT* waveformat, Sample** sample,
                           bool filled = false);
  // Opens a sound from a name, memory or the creator's callbacks.
  AUDX_RESULT createSound(const char* name, unsigned int mode, AUDX_CREATESOUNDEXINFO* exinfo, SoundI** sound);
  // A non-blocking open: the sound is made at once in open state 1 and
  // opened on the background thread (audx_asyncthread.cpp).
  AUDX_RESULT createSoundNonBlocking(const char* name, unsigned int mode, AUDX_CREATESOUNDEXINFO* exinfo,
                                     SoundI** sound);
  AUDX_RESULT createSoundInternal(const char* name, unsigned int mode, unsigned int buffersize,
                                  unsigned int buffersizeunit, AUDX_CREATESOUNDEXINFO* exinfo, bool fromNonBlocking,
                                  SoundI** sound);
  // The four file callbacks every later open uses (all four, or none) and
  // the block size of buffered files (a negative one keeps the old).
  AUDX_RESULT setFileSystem(AUDX_FILE_OPENCALLBACK open, AUDX_FILE_CLOSECALLBACK close, AUDX_FILE_READCALLBACK read,
                            AUDX_FILE_SEEKCALLBACK seek, int blocksize);
  AUDX_RESULT setStreamBufferSize(unsigned int size, unsigned int unit);
  // The lock of split samples' interleave scratch (made on first use).
  AUDX_OS_CRITICALSECTION* sampleLockCrit();
  // A reference on the shared 16 KiB interleave scratch, and its release.
  unsigned char* takeInterleaveScratch();
  void releaseInterleaveScratch();
  // The streams of the system, under the stream-list lock.
  void linkStream(Stream* stream);
  void unlinkStream(Stream* stream);
  // The stream locks (made on first use): the list lock guards the stream
  // voice list, the stream list and the walks' marks on the voices (each
  // voice refills and seeks under a lock of its own); the stream lock
  // guards a stream voice's counters (ChannelStream).
  AUDX_OS_CRITICALSECTION* streamListCrit();
  AUDX_OS_CRITICALSECTION* streamCrit();
  // One refill of every stream voice on the list that no other walk is
  // refilling, the list lock left while each refills (a voice that finishes
  // marks its stream). Each stream thread runs it every 10 ms; the update
  // runs it too with init flag 0x1 (no stream thread) and on the outputs
  // that mix inside the update. Always OK.
  // One walk of the stream voices' refills; with waitForOthers it also waits
  // for the refills other walks have under way.
  AUDX_RESULT updateStreams(bool waitForOthers = false);
  static AUDX_RESULT streamThread(void* system);

  // A codec unit for a sample kept compressed: format 10 (MPEG) from the MPEG
  // pool, 7 (IMA ADPCM) from the ADPCM pool; other formats AUDX_ERR_FORMAT.
  AUDX_RESULT allocateDSPCodec(int format, DSPCodec** codec);
  DSPCodecPool mPoolMPEG;
  DSPCodecPool mPoolADPCM;
  // Decoder units the pools are made with at init (none by default).
  int mMaxMPEGCodecs = 0;
  int mMaxADPCMCodecs = 0;
  OutputSoftware* mSoftwareOutput = nullptr;
  OutputEmulated* mEmulatedOutput = nullptr;
  std::atomic<AUDX_OS_CRITICALSECTION*> mSampleLockCrit{nullptr};
  MemSingleton mInterleaveScratch;
  std::atomic<AUDX_OS_CRITICALSECTION*> mStreamListCrit{nullptr};
  std::atomic<AUDX_OS_CRITICALSECTION*> mStreamCrit{nullptr};
  LinkedListNode mStreamSoundHead;
  // The playing stream voices, and the number of the last walk over them.
  LinkedListNode mStreamVoiceHead;
  std::atomic<unsigned int> mStreamPass{0};
  // Held by the walk that stamps the stream timer.
  std::atomic<bool> mStreamStamping{false};
  // The two "AUDX stream thread"s, started by init unless flag 0x1: a
  // stream whose source stalls one leaves the other to refill the rest.
  Thread mStreamThread;
  Thread mStreamThread2;
  FileCallbacks mFileCallbacks;
  bool mUserFileSystem = false;
  int mFileBlockSize = 2048;
  unsigned int mStreamFileBufferSize = 16384;
  unsigned int mStreamFileBufferUnit = 8;
  // Default stream decode buffer in milliseconds.
  unsigned int mDecodeBufferLength = 400;
  // The most a device output may keep queued ahead of its device, in
  // milliseconds (0: no such output): a stream's ring holds at least twice
  // it, so that a mixer catching up after a stall finds it decoded.
  unsigned int mOutputMostQueuedMs = 0;
  float mDistanceFactor = 1.0f;
  float mRolloffScale = 1.0f;
  float mDopplerScale = 1.0f;

 protected:
  int mNumChannels;
  ChannelI* mChannel;
  AUDX_SPEAKERMODE mSpeakerMode;
};

// Runs `f` on the system behind a handle, or answers the handle's fault.
template <class F>
AUDX_RESULT System_Forward(System* handle, F f) {
  SystemI* s = nullptr;
  AUDX_RESULT r = SystemI::validate(handle, &s);
  return r == AUDX_OK ? f(s) : r;
}

}  // namespace AUDX
