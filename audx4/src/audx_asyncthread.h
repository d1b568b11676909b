// Opening sounds in the background: requests queue on one thread, which
// serves them in order and reports each result through the sound's open
// state, the result kept for getOpenState and the creator's callback.
#pragma once

#include <atomic>

#include "audx.h"
#include "audx_linkedlist.h"
#include "audx_soundcreate.h"
#include "audx_thread.h"

struct AUDX_OS_CRITICALSECTION;

namespace AUDX {

class AsyncThread;
class SoundI;
class SystemI;

// One sound's request: what sound creation needs again on the thread.
struct AUDX_NONBLOCKING_RECORD {
  char name[512];
  unsigned int bufferSize;
  unsigned int bufferUnit;
  AsyncThread* thread;
  LinkedListNode node;
  const void* memory;
  AUDX_CREATESOUNDEXINFO info;
  bool hasInfo;
  unsigned int positionTarget;
  unsigned int positionUnit;
  std::atomic<AUDX_RESULT> result;
};

class AsyncThread : public Thread {
 public:
  // The first thread of the library's list, made on first need; with a sound,
  // its request is bound to it.
  static AUDX_RESULT getAsyncThread(SoundI* sound, AsyncThread** out);
  // Releases the threads whose single request is done.
  static AUDX_RESULT update();
  // Releases every thread (at the close of the last system).
  static AUDX_RESULT shutDown();

  AUDX_RESULT init(bool owned, SystemI* system);
  // Appends the sound's request and wakes the thread.
  AUDX_RESULT queue(SoundI* sound);
  AUDX_RESULT threadFunc() override;
  void reallyRelease();
  bool busy() const { return mBusy.load(); }

  LinkedListNode mNode;
  bool mStarted = false;
  LinkedListNode mRequestHead;
  AUDX_OS_CRITICALSECTION* mCrit = nullptr;
  bool mOwned = false;
  std::atomic<bool> mBusy{false};
  std::atomic<bool> mDone{false};
  SystemI* mSystem = nullptr;

  static LinkedListNode gAsyncHead;
  static std::atomic<AUDX_OS_CRITICALSECTION*> gNonBlockingCrit;
};

// Frees a sound's request (when it has one) once no thread serves it.
void AsyncRecord_Free(SoundI* sound);

}  // namespace AUDX
