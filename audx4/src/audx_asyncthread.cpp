// The background opening thread and non-blocking sound creation.
#include "audx_asyncthread.h"

#include <cstring>

#include "audx_memory.h"
#include "audx_os.h"
#include "audx_output_software.h"
#include "audx_sample.h"
#include "audx_soundi.h"
#include "audx_stream.h"
#include "audx_string.h"
#include "audx_systemi.h"
#include "audx_voice_stream.h"

namespace AUDX {

// Circular list of started threads, linked through each thread's mNode with data pointing back at
// the thread. init links at the tail, and getAsyncThread, update and shutDown read it under the
// nonBlockingCrit() lock.
LinkedListNode AsyncThread::gAsyncHead;
std::atomic<AUDX_OS_CRITICALSECTION*> AsyncThread::gNonBlockingCrit{nullptr};

namespace {

AUDX_OS_CRITICALSECTION* nonBlockingCrit() { return CriticalSection_Once(AsyncThread::gNonBlockingCrit); }

}  // namespace

// The record was built by placement new inside an AUDX_Memory_Calloc block, so it is destroyed by
// hand and the block freed. The copied inclusion list, DLS name and key sit in that same block and
// go with it.
void AsyncRecord_Free(SoundI* sound) {
  AUDX_NONBLOCKING_RECORD* record = sound->mAsyncRecord;
  if (!record) return;
  sound->mAsyncRecord = nullptr;
  record->~AUDX_NONBLOCKING_RECORD();
  AUDX_Memory_Free(record);
}

// Takes the first listed thread whatever system it was made for, and makes one only when the list
// is empty. A thread made here is not owned, so threadFunc never sets its mDone and update()
// leaves it running until shutDown.
AUDX_RESULT AsyncThread::getAsyncThread(SoundI* sound, AsyncThread** out) {
  AsyncThread* thread = nullptr;
  {
    CriticalSectionHold g(nonBlockingCrit());
    if (!gAsyncHead.isEmpty()) {
      thread = static_cast<AsyncThread*>(gAsyncHead.next->data);
      CriticalSectionHold t(thread->mCrit);
    }
  }
  if (!thread) {
    thread = AUDX::Memory_New<AsyncThread>(__FILE__, __LINE__);
    if (!thread) return AUDX_ERR_MEMORY;
    AUDX_RESULT r = thread->init(false, sound ? sound->mSystem : nullptr);
    if (r != AUDX_OK) {
      thread->reallyRelease();
      return r;
    }
  }
  if (sound && sound->mAsyncRecord) sound->mAsyncRecord->thread = thread;
  if (out) *out = thread;
  return AUDX_OK;
}

// The order matters: mCrit must exist before the thread runs, because threadFunc locks it, and the
// node is linked last, so getAsyncThread cannot hand out a thread that is not yet started.
AUDX_RESULT AsyncThread::init(bool owned, SystemI* system) {
  mOwned = owned;
  mSystem = system;
  AUDX_RESULT r = AUDX_OS_CriticalSection_Create(&mCrit, false);
  if (r != AUDX_OK) return r;
  r = initThread("AUDX thread for AUDX_NONBLOCKING", nullptr, nullptr, AUDX_THREAD_PRIORITY_HIGH, nullptr, 49152,
                 true, 0, system);
  if (r != AUDX_OK) return r;
  mStarted = true;
  CriticalSectionHold g(nonBlockingCrit());
  mNode.data = this;
  mNode.addBefore(&gAsyncHead);
  return AUDX_OK;
}

AUDX_RESULT AsyncThread::queue(SoundI* sound) {
  AUDX_NONBLOCKING_RECORD* record = sound->mAsyncRecord;
  if (!record) return AUDX_ERR_INVALID_PARAM;
  {
    // threadFunc takes from the head of this list under the same lock. The wake-up comes after the
    // lock is let go, so the woken thread does not block on it.
    CriticalSectionHold t(mCrit);
    record->thread = this;
    record->node.data = sound;
    record->node.addBefore(&mRequestHead);
  }
  return wakeupThread();
}

// One wake-up drains the whole queue, so a later wake-up that finds it empty just returns. A
// failed request does not end the loop: its error goes into the record and the open state, and the
// next request is served.
AUDX_RESULT AsyncThread::threadFunc() {
  if (!mStarted) return AUDX_OK;
  for (;;) {
    SoundI* sound = nullptr;
    {
      CriticalSectionHold t(mCrit);
      if (mRequestHead.isEmpty()) return AUDX_OK;
      LinkedListNode* n = mRequestHead.next;
      // Unlinked before it is served, so the same record can be queued again later. mBusy rises
      // under the same lock, so a holder of mCrit never sees the request gone while the thread
      // looks idle.
      n->removeNode();
      sound = static_cast<SoundI*>(n->data);
      mBusy = true;
    }
    AUDX_NONBLOCKING_RECORD* record = sound->mAsyncRecord;
    AUDX_RESULT r = AUDX_OK;
    // The open state chooses the job, so whoever queues a sound must set the state first. A state
    // without a case leaves r at AUDX_OK and the sound ends up ready.
    switch (sound->mOpenState.load()) {
      case AUDX_OPENSTATE_LOADING: {
        const char* name = record->memory ? static_cast<const char*>(record->memory) : record->name;
        SoundI* target = sound;
        r = sound->mSystem->createSoundInternal(name, sound->mMode, record->bufferSize, record->bufferUnit,
                                                record->hasInfo ? &record->info : nullptr, true, &target);
        break;
      }
      case AUDX_OPENSTATE_SETPOSITION:
        if (Stream* s = dynamic_cast<Stream*>(sound)) {
          // The stream thread holds the stream's refills off first (or its
          // voice let go). Without that thread the refills come only from
          // the system's update, which the voice's refill lock keeps out of
          // the seek (and a caller waiting for the seek runs no update).
          SystemI* system = s->mSystem;
          // Sleeps at least once before testing. reallyRelease clears mStarted, which ends this
          // wait even if neither flag ever comes.
          do {
            AUDX_OS_Time_Sleep(10);
          } while (!(s->mFlags & (SoundI::FLAG_THREADFINISHED | SoundI::FLAG_SEEKHELD)) && mStarted && system &&
                   system->mStreamThread.isRunning());
          r = ChannelStream::serveSeek(s, record->positionTarget, record->positionUnit);
        }
        break;
      case AUDX_OPENSTATE_SEEKING:
        if (Stream* s = dynamic_cast<Stream*>(sound)) {
          if (!s->mSentence) r = s->updateSubSound(s->mSubSoundIndex);
          if (r == AUDX_OK) r = s->setPosition(0, AUDX_TIMEUNIT_PCM);
          if (r == AUDX_OK) r = s->flush();
        }
        break;
      default: break;
    }
    record->thread = nullptr;
    // Stored before the open state changes, so a reader who sees the error state finds the
    // matching result.
    record->result = r;
    // While the reading flag stands, getOpenState answers buffering and a
    // release waits: a creator polling sees the callback done, and the
    // callback finds its sound ready.
    sound->mFlags |= SoundI::FLAG_READING;
    AUDX_OPENSTATE state = r == AUDX_OK ? AUDX_OPENSTATE_READY : AUDX_OPENSTATE_ERROR;
    sound->mOpenState = state;
    if (sound->mSubSoundParent) sound->mSubSoundParent->mOpenState = state;
    if (sound->mSubSoundShared) sound->mSubSoundShared->mOpenState = state;
    mBusy = false;
    if (record->hasInfo && record->info.nonblockcallback) {
      sound->mUserData = record->info.userdata;
      record->info.nonblockcallback(sound, r);
    }
    // The last touch of the sound: a release that waited for this flag may go ahead from here, so
    // nothing below may use sound or record.
    sound->mFlags &= ~SoundI::FLAG_READING;
    if (mOwned) mDone = true;
  }
}

AUDX_RESULT AsyncThread::update() {
  CriticalSectionHold g(nonBlockingCrit());
  LinkedListNode* n = gAsyncHead.next;
  while (n != &gAsyncHead) {
    AsyncThread* t = static_cast<AsyncThread*>(n->data);
    // The next link is read before the release, which frees the thread and the node inside it.
    n = n->next;
    if (t->mDone) t->reallyRelease();
  }
  return AUDX_OK;
}

AUDX_RESULT AsyncThread::shutDown() {
  for (;;) {
    AsyncThread* thread = nullptr;
    {
      CriticalSectionHold g(nonBlockingCrit());
      if (gAsyncHead.isEmpty()) return AUDX_OK;
      thread = static_cast<AsyncThread*>(gAsyncHead.next->data);
      thread->mNode.removeNode();
    }
    // Waited for without the list's lock: a completion callback under way
    // may open another sound, which takes it.
    thread->reallyRelease();
  }
}

// Clearing mStarted makes a later threadFunc call return at once, and closing the thread comes
// before freeing mCrit, which the thread locks. The object frees itself, so the caller must not
// use it afterwards.
void AsyncThread::reallyRelease() {
  mNode.removeNode();
  mStarted = false;
  closeThread();
  if (mCrit) AUDX_OS_CriticalSection_Free(mCrit);
  mCrit = nullptr;
  this->~AsyncThread();
  AUDX_Memory_Free(this);
}

// ---------------------------------------------------------------------------
// Non-blocking creation.

AUDX_RESULT SystemI::createSoundNonBlocking(const char* name, unsigned int mode, AUDX_CREATESOUNDEXINFO* exinfo,
                                            SoundI** sound) {
  if (exinfo && exinfo->cbsize != static_cast<int>(sizeof(AUDX_CREATESOUNDEXINFO))) return AUDX_ERR_INVALID_PARAM;
  if (!mSoftwareOutput) return AUDX_ERR_NEEDSSOFTWARE;
  SoundI* s = nullptr;
  if (mode & AUDX_CREATESTREAM) {
    s = AUDX_Sound_Create(Stream);
    if (!s) return AUDX_ERR_MEMORY;
  } else {
    Sample* sample = nullptr;
    AUDX_RESULT r = mSoftwareOutput->createSample(mode, nullptr, &sample);
    if (r != AUDX_OK) return r;
    s = sample;
  }
  s->mSystem = this;
  // Four bytes an entry: a list of 3 takes 12 bytes. A null list or a count of zero or less takes
  // none.
  unsigned int listBytes = exinfo && exinfo->inclusionlist && exinfo->inclusionlistnum > 0
                               ? static_cast<unsigned int>(exinfo->inclusionlistnum) * 4u
                               : 0u;
  unsigned int dlsBytes = exinfo && exinfo->dlsname ? static_cast<unsigned int>(AUDX_strlen(exinfo->dlsname)) + 1 : 0;
  unsigned int keyBytes =
      exinfo && exinfo->encryptionkey ? static_cast<unsigned int>(AUDX_strlen(exinfo->encryptionkey)) + 1 : 0;
  // One block holds the record, then the list, the DLS name and the key. The list comes first to
  // keep its ints aligned; the strings need no alignment.
  void* mem = AUDX_Memory_Calloc(static_cast<unsigned int>(sizeof(AUDX_NONBLOCKING_RECORD)) + listBytes + dlsBytes +
                                 keyBytes);
  if (!mem) {
    s->release(true);
    return AUDX_ERR_MEMORY;
  }
  AUDX_NONBLOCKING_RECORD* record = new (mem) AUDX_NONBLOCKING_RECORD();
  s->mAsyncRecord = record;
  // Only the pointer is kept for the memory modes, so the caller's data must stay valid until the
  // thread has opened the sound.
  if (mode & (AUDX_OPENMEMORY | AUDX_OPENMEMORY_POINT)) {
    record->memory = name;
  } else if (name) {
    if (mode & AUDX_UNICODE) {
      const unsigned short* wide = reinterpret_cast<const unsigned short*>(name);
      unsigned short* to = reinterpret_cast<unsigned short*>(record->name);
      // At most 255 units of two bytes fill 510 of the 512 bytes, and the zeroed rest ends the
      // string.
      for (int i = 0; i < 255 && wide[i]; ++i) to[i] = wide[i];
    } else {
      AUDX_strncpy(record->name, name, 255);
    }
  }
  record->bufferSize = mStreamFileBufferSize;
  record->bufferUnit = mStreamFileBufferUnit;
  if (exinfo) {
    // A shallow copy: the list and the two strings are pointed at the block's own copies below,
    // while the other pointers remain the caller's.
    record->info = *exinfo;
    record->hasInfo = true;
    unsigned char* tail = static_cast<unsigned char*>(mem) + sizeof(AUDX_NONBLOCKING_RECORD);
    if (listBytes) {
      std::memcpy(tail, exinfo->inclusionlist, listBytes);
      record->info.inclusionlist = reinterpret_cast<int*>(tail);
      tail += listBytes;
    }
    if (dlsBytes) {
      std::memcpy(tail, exinfo->dlsname, dlsBytes);
      record->info.dlsname = reinterpret_cast<const char*>(tail);
      tail += dlsBytes;
    }
    if (keyBytes) {
      std::memcpy(tail, exinfo->encryptionkey, keyBytes);
      record->info.encryptionkey = reinterpret_cast<const char*>(tail);
    }
  }
  s->mMode = mode;
  // Set before queueing, because threadFunc picks its job from this state.
  s->mOpenState = AUDX_OPENSTATE_LOADING;
  AUDX_RESULT r = s->linkToSystem(this);
  if (r != AUDX_OK) {
    s->mOpenState = AUDX_OPENSTATE_ERROR;
    s->release(true);
    return r;
  }
  s->setSoundGroup(exinfo ? exinfo->initialsoundgroup : nullptr);
  AsyncThread* thread = nullptr;
  r = AsyncThread::getAsyncThread(s, &thread);
  if (r == AUDX_OK) r = thread->queue(s);
  if (r != AUDX_OK) {
    s->mOpenState = AUDX_OPENSTATE_ERROR;
    s->release(true);
    return r;
  }
  *sound = s;
  return AUDX_OK;
}

}  // namespace AUDX
