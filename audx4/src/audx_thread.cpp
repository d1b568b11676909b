// The library's thread wrapper and its CPU-use stamp.
#include "audx_thread.h"

#include <cstring>

#include "audx_globals.h"
#include "audx_memory.h"

namespace AUDX {

// Runs a callback, or the virtual threadFunc, in a loop on a platform thread, and measures what
// share of the time a stretch of work takes. initThread creates the thread and waits until _entry
// raises mRunning; closeThread clears that flag, posts the wake semaphore, waits for the done
// semaphore and joins. TimeStamp works apart from this: stampIn opens a stretch, setPaused cuts
// time out of it and stampOut folds it into a smoothed percentage.
Thread::Thread()
    : mName{},
      mHandle(nullptr),
      mRunning(false),
      mUserData(nullptr),
      mWakeSem(nullptr),
      mDoneSem(nullptr),
      mCallback(nullptr),
      mSleepPeriod(0) {}

Thread::~Thread() {
  closeThread();
  // Semaphores made by a start that failed stay until here.
  if (mWakeSem) AUDX_OS_Semaphore_Free(mWakeSem);
  if (mDoneSem) AUDX_OS_Semaphore_Free(mDoneSem);
}

AUDX_RESULT Thread::threadFunc() { return AUDX_OK; }

void* Thread::_entry(void* arg) {
  Thread* t = static_cast<Thread*>(arg);
  gGlobal->memPool->getCurrentThreadID();
  t->mRunning.store(true, std::memory_order_release);
  while (t->mRunning.load(std::memory_order_acquire)) {
    if (t->mWakeSem) {
      AUDX_OS_Semaphore_Wait(t->mWakeSem);
      // closeThread clears mRunning before it posts the semaphore, so the flag is read again here;
      // otherwise the wake meant for stopping would run the callback once more.
      if (!t->mRunning.load(std::memory_order_acquire)) break;
    }
    if (t->mCallback)
      t->mCallback(t->mUserData);
    else
      t->threadFunc();
    if (t->mSleepPeriod) AUDX_OS_Time_Sleep(static_cast<unsigned int>(t->mSleepPeriod));
  }
  gGlobal->memPool->releaseCurrentThread();
  AUDX_OS_Semaphore_Signal(t->mDoneSem);
  return nullptr;
}

AUDX_RESULT Thread::initThread(const char* name, THREAD_CALLBACK callback, void* userdata, PRIORITY priority, void* stack,
                               int stacksize, bool usesemaphore, int sleepms, SystemI* system) {
  if (mHandle) return AUDX_ERR_INITIALIZED;
  mCallback = callback;
  mUserData = userdata;
  mSleepPeriod = sleepms;
  // Cleared before the thread exists, so that the wait after creation ends only on the new
  // thread's own store.
  mRunning.store(false, std::memory_order_relaxed);
  AUDX_RESULT r;
  if (!mDoneSem && (r = AUDX_OS_Semaphore_Create(&mDoneSem)) != AUDX_OK) return r;
  if (usesemaphore && !mWakeSem && (r = AUDX_OS_Semaphore_Create(&mWakeSem)) != AUDX_OK) return r;
  if (priority < AUDX_THREAD_PRIORITY_VERYLOW || priority > AUDX_THREAD_PRIORITY_CRITICAL) return AUDX_ERR_INVALID_PARAM;
  std::strncpy(mName, name ? name : "?????", kNameLength);
  // strncpy writes no terminator when the name has 256 characters or more; the array has one extra
  // byte for it.
  mName[kNameLength] = 0;
  r = AUDX_OS_Thread_Create(mName, _entry, this, priority, stack, stacksize, &mHandle);
  if (r != AUDX_OK) {
    mHandle = nullptr;
    return r;
  }
  while (!mRunning.load(std::memory_order_acquire)) AUDX_OS_Time_Sleep(1);
  if (gGlobal->systemCallback)
    gGlobal->systemCallback(reinterpret_cast<System*>(system), 2, mHandle, mName);
  return AUDX_OK;
}

AUDX_RESULT Thread::closeThread() {
  if (!mHandle) return AUDX_OK;
  AUDX_RESULT first = AUDX_OK;
  // Shutdown carries on past an error and reports the first one, so a failed step does not keep
  // the later ones from running.
  auto keep = [&first](AUDX_RESULT r) {
    if (first == AUDX_OK) first = r;
  };
  mRunning.store(false, std::memory_order_release);
  if (mWakeSem) keep(AUDX_OS_Semaphore_Signal(mWakeSem));
  keep(AUDX_OS_Semaphore_Wait(mDoneSem));
  // Joined rather than detached: once this returns, the thread has left every
  // byte of this object alone.
  keep(AUDX_OS_Thread_Join(mHandle));
  // A null handle makes a second closeThread return at once and lets initThread start the object
  // again.
  mHandle = nullptr;
  if (mWakeSem) {
    keep(AUDX_OS_Semaphore_Free(mWakeSem));
    mWakeSem = nullptr;
  }
  keep(AUDX_OS_Semaphore_Free(mDoneSem));
  mDoneSem = nullptr;
  return first;
}

AUDX_RESULT Thread::wakeupThread(bool flag) {
  if (!mWakeSem) return AUDX_OK;
  return AUDX_OS_Semaphore_Signal(mWakeSem, flag);
}

AUDX_OS_CRITICALSECTION* CriticalSection_Once(std::atomic<AUDX_OS_CRITICALSECTION*>& slot) {
  AUDX_OS_CRITICALSECTION* c = slot.load();
  if (c) return c;
  AUDX_OS_CRITICALSECTION* made = nullptr;
  if (AUDX_OS_CriticalSection_Create(&made) != AUDX_OK) return nullptr;
  // Two threads can get here, each with a lock of its own. The exchange lets one store; for the
  // other it loads the winner's pointer into c, so the loser frees its own lock and returns the
  // shared one.
  if (slot.compare_exchange_strong(c, made)) return made;
  AUDX_OS_CriticalSection_Free(made);
  return c;
}

// ---------------------------------------------------------------------------

TimeStamp::TimeStamp()
    : mIn(0),
      mOut(0),
      mPauseStart(0),
      mPauseEnd(0),
      mLastOut(0),
      mLastOutCopy(0),
      mBusy(0),
      mPeriod(0),
      mCPUUsage(0),
      mPaused(false),
      mPausedTime(0),
      mPauseCount(0),
      mStampedIn(false) {}

static unsigned int nowUs() {
  unsigned int us = 0;
  AUDX_OS_Time_GetNs(&us);
  return us;
}

AUDX_RESULT TimeStamp::stampIn() {
  stampInAt(nowUs());
  return AUDX_OK;
}

AUDX_RESULT TimeStamp::stampOut(int smoothing) {
  stampOutAt(nowUs(), smoothing);
  return AUDX_OK;
}

AUDX_RESULT TimeStamp::setPaused(bool paused) {
  setPausedAt(paused, nowUs());
  return AUDX_OK;
}

AUDX_RESULT TimeStamp::getCPUUsage(float* usage) const {
  if (!usage) return AUDX_ERR_INVALID_PARAM;
  *usage = mCPUUsage;
  return AUDX_OK;
}

void TimeStamp::stampInAt(unsigned int now) {
  mIn = now;
  mStampedIn = true;
}

void TimeStamp::setPausedAt(bool paused, unsigned int now) {
  if (!mStampedIn) return;
  if (paused) {
    // Pauses nest: only the outermost one records a start, and only its matching resume adds to
    // the paused time.
    if (mPauseCount++ == 0) mPauseStart = now;
  } else if (mPauseCount > 0 && --mPauseCount == 0) {
    mPauseEnd = now;
    // Unsigned differences stay right across the clock's wrap.
    mPausedTime += mPauseEnd - mPauseStart;
  }
  mPaused = paused;
}

void TimeStamp::stampOutAt(unsigned int now, int smoothing) {
  float s = static_cast<float>(smoothing) / 100.0f;
  mOut = now;
  unsigned int elapsed = now - mLastOut;
  // With s = 0.95 and a steady 10000 us between stamps, mPeriod settles at 10000 / 0.05 = 200000,
  // so (1 - s) * mPeriod gives back 10000. A stretch of 2500 us then adds 25, mBusy settles at 500
  // and the usage reads 25 percent.
  mPeriod = static_cast<float>(elapsed) + s * mPeriod;
  mBusy = s * mBusy;
  if (mStampedIn) {
    unsigned int busy = mOut - mIn;
    // Keeps the unsigned subtraction from wrapping when the paused time exceeds the busy time, and
    // the division from meeting a zero period.
    if (busy > mPausedTime && mPeriod > 0.0f)
      mBusy += 100.0f * static_cast<float>(busy - mPausedTime) / ((1.0f - s) * mPeriod);
  }
  mCPUUsage = (1.0f - s) * mBusy;
  mLastOutCopy = mLastOut;
  mLastOut = now;
  mPausedTime = 0;
  mPauseCount = 0;
  mStampedIn = false;
}

}  // namespace AUDX
