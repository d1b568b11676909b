// A loop function on a platform thread that can be woken and stopped, and the
// stamp that measures how much of the wall-clock time a piece of work takes.
#pragma once

#include <atomic>

#include "audx.h"
#include "audx_os.h"

namespace AUDX {

class SystemI;

typedef AUDX_RESULT (*THREAD_CALLBACK)(void* userdata);

class Thread {
 public:
  typedef AUDX_THREAD_PRIORITY PRIORITY;
  static constexpr int kNameLength = 256;

  Thread();
  virtual ~Thread();
  // The work of one loop turn when no callback is given; the base does nothing.
  virtual AUDX_RESULT threadFunc();

  // Starts the thread and returns once it runs. Each turn waits on the wake
  // semaphore (with `usesemaphore`), calls the callback (or threadFunc) and
  // sleeps `sleepms` milliseconds when non-zero. A priority outside -2..3 is
  // AUDX_ERR_INVALID_PARAM and starts nothing.
  AUDX_RESULT initThread(const char* name, THREAD_CALLBACK callback, void* userdata, PRIORITY priority, void* stack,
                         int stacksize, bool usesemaphore, int sleepms, SystemI* system);
  // Stops the loop at its next turn and waits for the thread to end.
  AUDX_RESULT closeThread();
  // Posts the wake semaphore when the thread has one.
  AUDX_RESULT wakeupThread(bool flag = false);
  bool isRunning() const { return mRunning.load(std::memory_order_acquire); }
  const char* name() const { return mName; }

 private:
  static void* _entry(void* arg);

  char mName[kNameLength + 1];
  void* mHandle;
  std::atomic<bool> mRunning;
  void* mUserData;
  AUDX_OS_SEMAPHORE* mWakeSem;
  AUDX_OS_SEMAPHORE* mDoneSem;
  THREAD_CALLBACK mCallback;
  int mSleepPeriod;
};

// The lock held in `slot`, made on first use by whichever thread comes first;
// null when it cannot be made.
AUDX_OS_CRITICALSECTION* CriticalSection_Once(std::atomic<AUDX_OS_CRITICALSECTION*>& slot);

// Holds a critical section (when there is one) for a scope.
class CriticalSectionHold {
 public:
  explicit CriticalSectionHold(AUDX_OS_CRITICALSECTION* crit) : mCrit(crit) {
    if (mCrit) AUDX_OS_CriticalSection_Enter(mCrit);
  }
  ~CriticalSectionHold() {
    if (mCrit) AUDX_OS_CriticalSection_Leave(mCrit);
  }
  CriticalSectionHold(const CriticalSectionHold&) = delete;
  CriticalSectionHold& operator=(const CriticalSectionHold&) = delete;

 private:
  AUDX_OS_CRITICALSECTION* mCrit;
};

class TimeStamp {
 public:
  TimeStamp();
  AUDX_RESULT stampIn();
  // `smoothing` is a percentage (the library passes 95).
  AUDX_RESULT stampOut(int smoothing);
  AUDX_RESULT getCPUUsage(float* usage) const;
  AUDX_RESULT setPaused(bool paused);
  // The same with a given microsecond reading (the clock behind the calls above).
  void stampInAt(unsigned int now);
  void stampOutAt(unsigned int now, int smoothing);
  void setPausedAt(bool paused, unsigned int now);

 private:
  unsigned int mIn;
  unsigned int mOut;
  unsigned int mPauseStart;
  unsigned int mPauseEnd;
  unsigned int mLastOut;
  unsigned int mLastOutCopy;
  float mBusy;
  float mPeriod;
  // Written by the thread that stamps, read by any.
  std::atomic<float> mCPUUsage;
  bool mPaused;
  unsigned int mPausedTime;
  int mPauseCount;
  bool mStampedIn;
};

}  // namespace AUDX
