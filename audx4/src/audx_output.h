// The output plug-ins: the description record each output registers (a table
// of callbacks and constants), the output base that pulls the mixing graph
// into device memory, and the polled base whose mixer thread follows a
// device's play position block by block.
#pragma once

#include "audx.h"
#include "audx_linkedlist.h"
#include "audx_plugin.h"
#include "audx_thread.h"

struct AUDX_OS_SEMAPHORE;

namespace AUDX {

struct AUDX_OUTPUT_STATE;
class Output;
class ChannelPool;
class ChannelReal;

typedef AUDX_RESULT (*AUDX_OUTPUT_READFROMMIXER)(AUDX_OUTPUT_STATE* state, void* buffer, unsigned int length);

// What every output callback receives first: the plug-in's own data, the
// read-from-mixer callback (Output::mixCallback) and the output itself.
struct AUDX_OUTPUT_STATE {
  void* plugindata;
  AUDX_OUTPUT_READFROMMIXER readfrommixer;
  Output* output;
};

typedef AUDX_RESULT (*AUDX_OUTPUT_GETNUMDRIVERSCALLBACK)(AUDX_OUTPUT_STATE* state, int* count);
typedef AUDX_RESULT (*AUDX_OUTPUT_GETDRIVERNAMECALLBACK)(AUDX_OUTPUT_STATE* state, int id, char* name, int namelen);
typedef AUDX_RESULT (*AUDX_OUTPUT_GETDRIVERCAPSCALLBACK)(AUDX_OUTPUT_STATE* state, int id, unsigned int* caps);
typedef AUDX_RESULT (*AUDX_OUTPUT_INITCALLBACK)(AUDX_OUTPUT_STATE* state, int driver, unsigned int flags, int* rate,
                                                int channels, AUDX_SOUND_FORMAT* format, int blocklength,
                                                int numblocks, void* driverdata);
typedef AUDX_RESULT (*AUDX_OUTPUT_CLOSECALLBACK)(AUDX_OUTPUT_STATE* state);
typedef AUDX_RESULT (*AUDX_OUTPUT_UPDATECALLBACK)(AUDX_OUTPUT_STATE* state);
typedef AUDX_RESULT (*AUDX_OUTPUT_GETHANDLECALLBACK)(AUDX_OUTPUT_STATE* state, void** handle);
typedef AUDX_RESULT (*AUDX_OUTPUT_GETPOSITIONCALLBACK)(AUDX_OUTPUT_STATE* state, unsigned int* pcm);
typedef AUDX_RESULT (*AUDX_OUTPUT_LOCKCALLBACK)(AUDX_OUTPUT_STATE* state, unsigned int offset, unsigned int length,
                                                void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2);
typedef AUDX_RESULT (*AUDX_OUTPUT_UNLOCKCALLBACK)(AUDX_OUTPUT_STATE* state, void* ptr1, void* ptr2,
                                                  unsigned int len1, unsigned int len2);
typedef AUDX_RESULT (*AUDX_OUTPUT_STARTCALLBACK)(AUDX_OUTPUT_STATE* state);
typedef AUDX_RESULT (*AUDX_OUTPUT_STOPCALLBACK)(AUDX_OUTPUT_STATE* state);
typedef AUDX_RESULT (*AUDX_OUTPUT_POSTMIXCALLBACK)(AUDX_OUTPUT_STATE* state);
typedef AUDX_RESULT (*AUDX_OUTPUT_GETSAMPLEMAXCHANNELS)(AUDX_OUTPUT_STATE* state, unsigned int mode,
                                                        AUDX_SOUND_FORMAT format, int* maxchannels);
typedef void (*AUDX_OUTPUT_RESERVED)();
// Capabilities with the frequency range and speaker mode; the second form
// also the numbers of 2D, 3D and all hardware voices.
typedef AUDX_RESULT (*AUDX_OUTPUT_GETDRIVERCAPSEXCALLBACK)(AUDX_OUTPUT_STATE* state, int id, unsigned int* caps,
                                                           int* minfrequency, int* maxfrequency,
                                                           AUDX_SPEAKERMODE* speakermode);
typedef AUDX_RESULT (*AUDX_OUTPUT_GETDRIVERCAPSEX2CALLBACK)(AUDX_OUTPUT_STATE* state, int id, unsigned int* caps,
                                                            int* minfrequency, int* maxfrequency,
                                                            AUDX_SPEAKERMODE* speakermode, int* num2d, int* num3d,
                                                            int* total);

// The description an output registers, word for word in the record's order.
struct AUDX_OUTPUT_DESCRIPTION_EX {
  const char* name;
  unsigned int version;
  int polling;
  AUDX_OUTPUT_GETNUMDRIVERSCALLBACK getnumdrivers;
  AUDX_OUTPUT_GETDRIVERNAMECALLBACK getdrivername;
  AUDX_OUTPUT_GETDRIVERCAPSCALLBACK getdrivercaps;
  AUDX_OUTPUT_INITCALLBACK init;
  AUDX_OUTPUT_CLOSECALLBACK close;
  AUDX_OUTPUT_UPDATECALLBACK update;
  AUDX_OUTPUT_GETHANDLECALLBACK gethandle;
  AUDX_OUTPUT_GETPOSITIONCALLBACK getposition;
  AUDX_OUTPUT_LOCKCALLBACK lock;
  AUDX_OUTPUT_UNLOCKCALLBACK unlock;
  void* node[3];
  int type;
  // Bytes of the output's own data (found through the state's plugindata).
  int size;
  unsigned int reserved18;
  unsigned int handle;
  AUDX_OUTPUT_GETSAMPLEMAXCHANNELS getsamplemaxchannels;
  AUDX_OUTPUT_RESERVED getdriverinfo;
  AUDX_OUTPUT_GETDRIVERCAPSEXCALLBACK getdrivercapsex;
  AUDX_OUTPUT_GETDRIVERCAPSEX2CALLBACK getdrivercapsex2;
  AUDX_OUTPUT_RESERVED initex;
  AUDX_OUTPUT_STARTCALLBACK start;
  AUDX_OUTPUT_STOPCALLBACK stop;
  unsigned int reserved27;
  AUDX_OUTPUT_RESERVED createsample;
  unsigned int reserved29;
  AUDX_OUTPUT_POSTMIXCALLBACK postmix;
  AUDX_OUTPUT_RESERVED record[8];
  unsigned int reserved39;
  unsigned int reserved40;
};

// Output types of this system.
enum AUDX_OUTPUTTYPE : int {
  AUDX_OUTPUTTYPE_AUTODETECT = 0,
  AUDX_OUTPUTTYPE_NOSOUND = 2,
  AUDX_OUTPUTTYPE_WAVWRITER = 3,
  AUDX_OUTPUTTYPE_NOSOUND_NRT = 4,
  AUDX_OUTPUTTYPE_WAVWRITER_NRT = 5,
  AUDX_OUTPUTTYPE_DEVICE = 15,
};

class Output : public Plugin {
 public:
  Output();
  ~Output() override;
  // Runs the close callback (when there is one) and frees the output.
  AUDX_RESULT release() override;

  // Fills `buffer` with `length` frames of the system's output format: flushes
  // the queued graph edits, then pulls the sound-card unit block by block
  // under the DSP lock and the DSP critical section, then advances the
  // library's millisecond clock by one block.
  AUDX_RESULT mix(void* buffer, unsigned int length);
  static AUDX_RESULT mixCallback(AUDX_OUTPUT_STATE* state, void* buffer, unsigned int length);
  // The state with the read-from-mixer callback stored again, for a callback.
  // Written only when it differs, so threads asking for the state together
  // (sounds created on several threads) never write it at the same time.
  AUDX_OUTPUT_STATE* state() {
    if (mState.readfrommixer != mixCallback) mState.readfrommixer = mixCallback;
    return &mState;
  }
  // Start and stop: the description's callbacks (the polled base adds its thread).
  virtual AUDX_RESULT start();
  virtual AUDX_RESULT stop();
  // `count` free voices of the pool for `mode` (bit 0x10: the 3D pool);
  // AUDX_ERR_CHANNEL_ALLOC when the output has no such pool.
  virtual AUDX_RESULT getFreeChannel(unsigned int mode, ChannelReal** voice, int count, int* got);

  AUDX_OUTPUT_STATE mState{};
  // The voices the output hands out, and those for 3D voices (the same pool
  // in every output of this system; none in a device output).
  ChannelPool* mChannelPool = nullptr;
  ChannelPool* mChannelPool3D = nullptr;
  unsigned char mFlags[2] = {};
  int mHardwareChannels[3] = {};
  unsigned int mMixTick = 1;
  AUDX_OUTPUT_DESCRIPTION_EX mDescription{};
};

// An output whose mixer thread asks the device where it plays and mixes
// every block between the last one it filled and that one.
class OutputPolled : public Output, public Thread {
 public:
  ~OutputPolled() override;
  AUDX_RESULT start() override;
  AUDX_RESULT stop() override;
  // One turn of the mixer thread.
  AUDX_RESULT threadFunc() override;
  // The sleep period for a block time: a third of a block, 1 to 10 ms.
  static int sleepPeriod(unsigned int blocklength, int rate);

  int mNextBlock = 0;
  bool mSemaphoreMode = false;
  AUDX_OS_SEMAPHORE* mDoneSem = nullptr;
};

// The output a description makes (the polled base when its polling flag is
// set) with room for its own data; AUDX_ERR_MEMORY when it cannot be made.
AUDX_RESULT createOutput(SystemI* system, const AUDX_OUTPUT_DESCRIPTION_EX* description, Output** output);
// Bytes of one frame of a format at a channel count.
unsigned int bytesPerFrame(AUDX_SOUND_FORMAT format, int channels);

}  // namespace AUDX
