// The mixing graph's unit: the owning system, and the two stateless routines
// every mixing path shares, the speaker level matrix and sample conversion.
#pragma once

#include <atomic>

#include "audx.h"
#include "audx_dsptail.h"
#include "audx_linkedlist.h"
#include "audx_plugin.h"

namespace AUDX {

class SystemI;

// The mixing constants of the speaker matrices and downmixes (single
// precision as written, not 1/sqrt(2)).
constexpr float kLevel707 = 0.707f;
constexpr float kLevel872 = 0.872f;
constexpr float kLevel49 = 0.49f;

struct AUDX_DSP_DESCRIPTION_EX;
class MemoryTracker;

// What every unit callback receives: the unit, the effect's own data and the
// speaker mask.
struct AUDX_DSP_STATE {
  void* instance;
  void* plugindata;
  unsigned short speakermask;
};

typedef AUDX_RESULT (*AUDX_DSP_CREATECALLBACK)(AUDX_DSP_STATE* state);
typedef AUDX_RESULT (*AUDX_DSP_RELEASECALLBACK)(AUDX_DSP_STATE* state);
typedef AUDX_RESULT (*AUDX_DSP_RESETCALLBACK)(AUDX_DSP_STATE* state);
typedef AUDX_RESULT (*AUDX_DSP_READCALLBACK)(AUDX_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length,
                                             int inchannels, int outchannels);
typedef AUDX_RESULT (*AUDX_DSP_SETPOSITIONCALLBACK)(AUDX_DSP_STATE* state, unsigned int position);
typedef AUDX_RESULT (*AUDX_DSP_SETPARAMCALLBACK)(AUDX_DSP_STATE* state, int index, float value);
typedef AUDX_RESULT (*AUDX_DSP_GETPARAMCALLBACK)(AUDX_DSP_STATE* state, int index, float* value, char* valuestr);
typedef AUDX_RESULT (*AUDX_DSP_DIALOGCALLBACK)(AUDX_DSP_STATE* state, void* hwnd, int show);
typedef AUDX_RESULT (*AUDX_DSP_GETMEMORYUSEDCALLBACK)(AUDX_DSP_STATE* state, MemoryTracker* tracker);
typedef AUDX_RESULT (*AUDX_DSP_NOTIFYCALLBACK)(AUDX_DSP_STATE* state);

// One parameter of a unit.
struct AUDX_DSP_PARAMETERDESC {
  float min;
  float max;
  float defaultval;
  char name[16];
  char label[16];
  const char* description;
};

// A unit's description, copied whole into every unit made from it.
struct AUDX_DSP_DESCRIPTION_EX {
  char name[32];
  unsigned int version;
  int channels;
  AUDX_DSP_CREATECALLBACK create;
  AUDX_DSP_RELEASECALLBACK release;
  AUDX_DSP_RESETCALLBACK reset;
  AUDX_DSP_READCALLBACK read;
  AUDX_DSP_SETPOSITIONCALLBACK setposition;
  int numparameters;
  AUDX_DSP_PARAMETERDESC* paramdesc;
  AUDX_DSP_SETPARAMCALLBACK setparameter;
  AUDX_DSP_GETPARAMCALLBACK getparameter;
  AUDX_DSP_DIALOGCALLBACK config;
  int configwidth;
  int configheight;
  void* userdata;
  AUDX_SOUND_FORMAT format;
  int type;
  int size;
  int category;
  int blocklength;
  unsigned int handle;
  class DSPI* clockunit;
  AUDX_DSP_GETMEMORYUSEDCALLBACK getmemoryused;
  AUDX_DSP_NOTIFYCALLBACK notify;
};

class DSPConnectionI;

// What the unit pulling another may ask of it for one pull: instead of
// handing back a mono block for the pulling unit to mix, add it straight
// into `out` (interleaved stereo, the pull's length) through the two gains,
// each output sample becoming out + gain x sample as the separate mix would
// make it. A unit that does so sets `done` and still hands back its block
// with at least its last two frames in place (what the connections note as
// sounded); one that cannot ignores the request and hands back all of it.
struct DSPMixRequest {
  float* out;
  float left;
  float right;
  bool done;
};

// Unit categories: which class the factory builds and which graph rules apply.
enum AUDX_DSP_CATEGORY : int {
  AUDX_DSP_CATEGORY_FILTER = 0,
  AUDX_DSP_CATEGORY_DSPCODECMPEG = 1,
  AUDX_DSP_CATEGORY_DSPCODECADPCM = 2,
  AUDX_DSP_CATEGORY_DSPCODECXMA = 3,
  AUDX_DSP_CATEGORY_DSPCODECRAW = 4,
  AUDX_DSP_CATEGORY_SOUNDCARD = 5,
  AUDX_DSP_CATEGORY_WAVETABLE = 6,
  AUDX_DSP_CATEGORY_RESAMPLER = 7,
};

// A unit of the pull graph: its inputs and outputs (connections), its mixing
// buffer (its tree level's shared buffer, or its own when it has several
// outputs) and its description's callbacks. The graph is edited through
// queued requests the system applies where the mixer walks nothing.
class DSPI : public Plugin {
 public:
  enum : unsigned int {
    kFlagActive = 0x2,
    kFlagBypass = 0x4,
    kFlagFinished = 0x8,
    kFlagIdle = 0x10,
    kFlagInChain = 0x20,
    kFlagDisconnectPending = 0x100,
  };
  static constexpr int kMaxTreeLevel = 127;

  DSPI();
  ~DSPI() override;

  // The format-neutral pull (the base forwards to the float pull).
  virtual AUDX_RESULT execute(void* buffer, void** data, unsigned int* length, int channels, int* outchannels,
                              AUDX_SPEAKERMODE mode, unsigned int tick);
  // The float pull; the base has none (AUDX_ERR_INTERNAL).
  virtual AUDX_RESULT execute(float* buffer, float** data, unsigned int* length, int channels, int* outchannels,
                              AUDX_SPEAKERMODE mode, unsigned int tick);
  // Copies the description in after checking it against the software format.
  virtual AUDX_RESULT alloc(const AUDX_DSP_DESCRIPTION_EX* description);
  virtual AUDX_RESULT setPosition(unsigned int position, bool recurse);
  // Stops what plays it, flushes the queued edits, detaches it, frees its
  // private buffer, runs the release callback and, with freeThis, frees it.
  virtual AUDX_RESULT release(bool freeThis);
  AUDX_RESULT release() override { return release(true); }
  // Queues `input` as a new input (with the cycle check).
  virtual AUDX_RESULT addInput(DSPI* input, DSPConnectionI** connection);
  virtual AUDX_RESULT remove();
  virtual AUDX_RESULT reset();
  virtual AUDX_RESULT stopBuffering() { return AUDX_OK; }

  // Queued edits (applied by SystemI::flushDSPConnectionRequests).
  AUDX_RESULT addInputQueued(DSPI* input, bool checkCircular, const DSPConnectionI* templ,
                             DSPConnectionI** connection);
  AUDX_RESULT disconnectFrom(DSPI* target, DSPConnectionI* connection = nullptr);
  AUDX_RESULT disconnectAll(bool inputs, bool outputs);
  AUDX_RESULT insertInputBetween(DSPI* unit, int index, bool searchChain, DSPConnectionI** connection);

  // Immediate edits; with `lock` they take the connection critical section
  // and then the DSP critical section.
  AUDX_RESULT addInputInternal(DSPI* input, bool checkCircular, DSPConnectionI* connection,
                               DSPConnectionI** connectionOut, bool lock);
  AUDX_RESULT disconnectFromInternal(DSPI* target, DSPConnectionI* connection, bool lock);
  AUDX_RESULT disconnectAllInternal(bool inputs, bool outputs, bool lock);
  AUDX_RESULT insertInputBetweenInternal(DSPI* unit, int index, bool searchChain, DSPConnectionI* connection,
                                         bool lock);
  AUDX_RESULT removeInternal(bool lock);

  // Queries; with `flush` the queued edits are applied first.
  AUDX_RESULT getNumInputs(int* count, bool flush = true);
  AUDX_RESULT getNumOutputs(int* count, bool flush = true);
  AUDX_RESULT getInput(int index, DSPI** unit, DSPConnectionI** connection, bool flush = true);
  AUDX_RESULT getOutput(int index, DSPI** unit, DSPConnectionI** connection, bool flush = true);
  // 0 when `unit` is this unit or lies below it through the inputs.
  AUDX_RESULT doesUnitExist(DSPI* unit, bool flush = false);
  AUDX_RESULT updateTreeLevel(int level);
  void updateDSPTick(unsigned int tick);

  AUDX_RESULT setParameter(int index, float value);
  AUDX_RESULT getParameter(int index, float* value, char* text, int textLength);
  // Name and label (16 bytes each), help text (up to descriptionLength bytes),
  // minimum and maximum of a parameter, straight from the descriptor table.
  AUDX_RESULT getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength,
                               float* min, float* max) const;
  AUDX_RESULT getNumParameters(int* count) const;
  AUDX_RESULT setDefaults(float frequency, float volume, float pan, int priority);
  AUDX_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority) const;
  AUDX_RESULT setUserData(void* data);
  AUDX_RESULT getType(int* type) const;
  AUDX_RESULT setActive(bool active);

  // Memory report, once per tally: the description and a private buffer in
  // category 14, then the description's own count.
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);
  virtual AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);

  int numInputs() const { return mNumInputs; }
  int numOutputs() const { return mNumOutputs; }
  int treeLevel() const { return mTreeLevel; }
  unsigned int flags() const { return mFlags.load(std::memory_order_relaxed); }
  float* buffer() const { return mBuffer; }
  const AUDX_DSP_DESCRIPTION_EX& description() const { return mDescription; }

  // The callback state handed to every description callback.
  AUDX_DSP_STATE mState{};
  // Points the state at this unit; written only when it differs, so threads
  // calling callbacks of one unit never write it at the same time.
  void bindState() {
    if (mState.instance != this) mState.instance = this;
  }
  bool mCounted = false;
  LinkedListNode mInputHead;
  LinkedListNode mOutputHead;
  int mNumInputs = 0;
  int mNumOutputs = 0;
  // Memory of the unit's own buffer (several outputs), else null.
  void* mPrivateBufferMem = nullptr;
  int mTargetFrequency = 0;
  short mTreeLevel = -1;
  short mLastChannels = 0;
  unsigned short mCPUUsage = 0;
  unsigned short mCPUUsageTemp = 0;
  AUDX_DSP_DESCRIPTION_EX mDescription{};
  float mDefaultVolume = 1.0f;
  float mDefaultFrequency = 44100.0f;
  float mDefaultPan = 0.0f;
  int mDefaultPriority = 128;
  // The mixing buffer (16-byte aligned; may be null for a leaf).
  float* mBuffer = nullptr;
  unsigned int mLastTick = 0;
  // Owners and queued edits set flags from their threads while the mixer
  // reads them: atomic words.
  std::atomic<unsigned int> mFlags{0};
  unsigned int mReserved = 0;
  // The last frames of inputs cut since the last pull, falling to 0.
  DSPTail mTail;
  // Set by the pulling unit around one pull (see DSPMixRequest), else null.
  DSPMixRequest* mMixRequest = nullptr;


  // Rows of the level matrix (output speakers) for a speaker mode; 0 for a
  // mode the matrix does not know.
  static int speakerRows(AUDX_SPEAKERMODE mode);
  // Turns a channel's eight speaker levels (FL, FR, C, LFE, BL, BR, SL, SR)
  // into a rows x inchannels matrix, row-major, for the speaker mode, the
  // sound's channel count and its speaker map. Where no rule applies nothing
  // is written and *count is 0; otherwise *count is inchannels.
  static AUDX_RESULT calculateSpeakerLevels(float a, float b, float c, float d, float e, float f, float g, float h,
                                            AUDX_SPEAKERMODE mode, int inchannels, AUDX_SPEAKERMAPTYPE maptype,
                                            float* levels, int* count);
  // Converts `samples` samples between the integer formats and float with a
  // volume factor; strides in samples of each format. One side must be float
  // (else AUDX_ERR_DSP_FORMAT); conversion truncates toward zero and clamps.
  static AUDX_RESULT convert(void* out, const void* in, AUDX_SOUND_FORMAT outformat, AUDX_SOUND_FORMAT informat,
                             unsigned int samples, int outstride, int instride, float volume);

 protected:
  AUDX_RESULT _lockGraph(bool lock);
  void _unlockGraph(bool lock);
  // Gives the unit a private buffer (when it has none) and points its buffer at it.
  AUDX_RESULT _ensurePrivateBuffer();
  // Points the buffer at the level buffer of the unit's level (no private buffer).
  void _refreshBuffer();
  // Whether the next mix still pulls this unit (a cut input's tail is heard).
  bool _pulledNext() const;
  AUDX_RESULT _queue(int type, DSPI* target, DSPConnectionI* connection, int index);
};

// A unit that mixes its inputs before its own processing: every kind that
// mixes inputs shares its pull. It may keep a history of what it produced.
class DSPFilter : public DSPI {
 public:
  AUDX_RESULT execute(float* buffer, float** data, unsigned int* length, int channels, int* outchannels,
                      AUDX_SPEAKERMODE mode, unsigned int tick) override;
  using DSPI::execute;
  AUDX_RESULT release(bool freeThis) override;
  using DSPI::release;
  // Keeps a ring of the last `length` frames produced (replacing another length).
  AUDX_RESULT startBuffering(unsigned int length);
  AUDX_RESULT stopBuffering() override;
  AUDX_RESULT getHistoryBuffer(float** buffer, unsigned int* position, unsigned int* length) const;

  float* mHistory = nullptr;
  unsigned int mHistoryPosition = 0;
  unsigned int mHistoryLength = 0;
  // Frames written into the ring since buffering started (at most its length).
  unsigned int mHistoryFilled = 0;
  // The channel count of the data the first pull of a tick left in the buffer.
  int mCachedChannels = 0;

 private:
  // Whether an input's block goes on as it comes (no mix through the levels).
  bool pass(const DSPConnectionI* c, int inch, int channels) const;
  // Whether the pull only hands on its one input's block, unchanged, when
  // that block is mono.
  bool handsOnMono() const;
  // Whether the mix of a mono input through `c` into `channels` channels is
  // a plain stereo sum through steady levels.
  bool mixesMonoStraight(const DSPConnectionI* c, int channels) const;
};

}  // namespace AUDX
