// The file layer: window, direct and buffered reads, the double buffer and its
// file threads, byte swapping, descrambling and cancellation.
#include "audx_file.h"

#include <cstring>
#include <utility>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_netfile.h"
#include "audx_os.h"
#include "audx_string.h"

namespace AUDX {

namespace {

// The file threads of the process and the lock that guards them (and that
// keeps background disk reads off the disk while the application holds it).
LinkedListNode sFileThreadHead;
std::atomic<AUDX_OS_CRITICALSECTION*> sFileCrit{nullptr};

// The lock is made on first use. Callers must allow for null, which SetDiskBusy and getFileThread
// report as AUDX_ERR_MEMORY.
AUDX_OS_CRITICALSECTION* fileCrit() { return CriticalSection_Once(sFileCrit); }

// Swaps the nibbles, then the bit pairs, then neighbouring bits: 0x01 becomes 0x10, 0x40 and
// finally 0x80. Applying it twice gives the byte back.
unsigned char reverseBits(unsigned char b) {
  b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

// With `busy` the lock is still held on return, so a call with false must follow on the same
// thread. Until then getFileThread, and the close of a file that owns its thread, block on other
// threads too.
AUDX_RESULT AUDX_File_SetDiskBusy(bool busy) {
  AUDX_OS_CRITICALSECTION* crit = fileCrit();
  if (!crit) return AUDX_ERR_MEMORY;
  if (busy) {
    AUDX_OS_CriticalSection_Enter(crit);
    gGlobal->diskBusy = true;
  } else {
    gGlobal->diskBusy = false;
    AUDX_OS_CriticalSection_Leave(crit);
  }
  return AUDX_OK;
}

// ---------------------------------------------------------------------------

AUDX_RESULT FileThread::create(int kind, bool owned, FileThread** out) {
  *out = nullptr;
  void* mem = AUDX_Memory_Calloc(sizeof(FileThread));
  if (!mem) return AUDX_ERR_MEMORY;
  FileThread* t = new (mem) FileThread();
  t->mKind = kind;
  t->mOwned = owned;
  // The lock must exist before the thread starts, because _work enters it first thing.
  AUDX_RESULT r = AUDX_OS_CriticalSection_Create(&t->mCrit);
  if (r == AUDX_OK)
    r = t->mThread.initThread("AUDX file thread", _work, t, AUDX_THREAD_PRIORITY_HIGH, nullptr, 8192, true, 0, nullptr);
  if (r != AUDX_OK) {
    // The node is not linked yet at this point, so undoing the lock and the memory is enough.
    if (t->mCrit) AUDX_OS_CriticalSection_Free(t->mCrit);
    t->~FileThread();
    AUDX_Memory_Free(mem);
    return r;
  }
  t->mRunning = true;
  t->mNode.data = t;
  // The global list has no lock of its own here: getFileThread holds the file lock around this
  // call.
  t->mNode.addAfter(&sFileThreadHead);
  *out = t;
  return AUDX_OK;
}

// The callers hold the global file lock, which guards the list this unlinks from. The thread is
// closed before its lock is freed, since _work uses that lock, and the object is gone on return.
void FileThread::release() {
  mNode.removeNode();
  mThread.closeThread();
  mRunning = false;
  AUDX_OS_CriticalSection_Free(mCrit);
  this->~FileThread();
  AUDX_Memory_Free(this);
}

// One pass over the thread's files for each wake-up, running every fill that was requested. The
// list lock is dropped during a fill, so a slow source does not keep other files from joining or
// leaving the list.
AUDX_RESULT FileThread::_work(void* data) {
  FileThread* t = static_cast<FileThread*>(data);
  AUDX_OS_CriticalSection_Enter(t->mCrit);
  for (t->mCurrent = t->mFileHead.next; t->mCurrent != &t->mFileHead; t->mCurrent = t->mNext) {
    // The successor is kept in the object rather than in a local, so that close can move it on if
    // that file leaves the list while the lock is dropped.
    t->mNext = t->mCurrent->next;
    File* f = static_cast<File*>(t->mCurrent->data);
    if (f->flags() & File::FLAG_FILLREQUESTED) {
      // The reader holds the semaphore for this fill; the fill gives it back,
      // and the file is not touched after that.
      AUDX_OS_CriticalSection_Leave(t->mCrit);
      // No wait here: checkBufferedStatus already took the semaphore on this fill's behalf, and
      // taking it again would block for good.
      f->flip(false);
      AUDX_OS_CriticalSection_Enter(t->mCrit);
    }
  }
  t->mCurrent = t->mNext = nullptr;
  AUDX_OS_CriticalSection_Leave(t->mCrit);
  return AUDX_OK;
}

// ---------------------------------------------------------------------------

File::File() {}

File::~File() {}

AUDX_RESULT File::getMemoryUsedImpl(MemoryTracker* tracker) {
  if (mSemaphore) MemoryTracker::add(tracker, 8, gSizeofSemaphore);
  MemoryTracker::add(tracker, 8, mBufferSize);
  return AUDX_OK;
}

AUDX_RESULT File::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mMemoryTracked, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

AUDX_RESULT File::getMetadata(Metadata** metadata) {
  if (metadata) *metadata = nullptr;
  return AUDX_ERR_TAGNOTFOUND;
}

AUDX_RESULT File::getSize(unsigned int* size) {
  if (!size) return AUDX_ERR_INVALID_PARAM;
  *size = mLength;
  return AUDX_OK;
}

AUDX_RESULT File::reallyCancel() { return AUDX_OK; }

// Must run before open, which sizes its buffer from the block size set here. A negative block size
// counts as 0, unbuffered.
AUDX_RESULT File::init(SystemI* system, unsigned int length, int blockSize) {
  mSystem = system;
  mLength = mRequestedLength = mSourceSize = length;
  mBlockSize = blockSize > 0 ? static_cast<unsigned int>(blockSize) : 0;
  mBufferSize = 0;
  mBufferReadOffset = 0;
  mPreFilled = 0;
  mFillOffset = 0;
  mReadPosition = 0;
  mScheduledEnd = 0;
  mFilledEnd = 0;
  mStartOffset = 0;
  mPercentBuffered = 0;
  mLastFillResult = AUDX_OK;
  mKeyLength = mKeyPosition = 0;
  mName[0] = 0;
  mThreadNode.data = this;
  return AUDX_OK;
}

AUDX_RESULT File::_copyName(const char* name) {
  if (flags() & FLAG_UNICODE) {
    const short* w = reinterpret_cast<const short*>(name);
    int n = AUDX_strlenW(w);
    // 127 two-byte characters and their terminator fill the 256 bytes of mName exactly. The name
    // is then narrowed in place, which getFileThread relies on when it compares the prefix.
    if (n > 127) n = 127;
    short* dst = reinterpret_cast<short*>(mName);
    std::memcpy(dst, w, static_cast<size_t>(n) * 2);
    dst[n] = 0;
    AUDX_wtoa(dst);
  } else {
    AUDX_strncpy(mName, name, 255);
  }
  mName[255] = 0;
  return AUDX_OK;
}

AUDX_RESULT File::open(const char* name, unsigned int length, bool unicode, const char* key) {
  clearFlags(FLAG_SWAPBYTES | FLAG_STARVING | FLAG_CANCEL);
  if (unicode)
    setFlags(FLAG_UNICODE);
  else
    clearFlags(FLAG_UNICODE);
  mBufferReadOffset = 0;
  mPreFilled = 0;
  mFillOffset = 0;
  mReadPosition = 0;
  mScheduledEnd = 0;
  mFilledEnd = 0;
  mStartOffset = 0;
  mLastFillResult = AUDX_OK;
  mKeyLength = mKeyPosition = 0;
  mLength = mSourceSize = length;
  // Only the first 32 characters count. With no key mKeyLength stays 0, which turns descrambling
  // off.
  if (key) {
    int n = AUDX_strlen(key);
    mKeyLength = static_cast<unsigned int>(n > 32 ? 32 : n);
    std::memset(mKey, 0, sizeof(mKey));
    std::memcpy(mKey, key, mKeyLength);
  }
  mBufferSize = mBlockSize;
  if (mBlockSize && !mBufferMemory) {
    mBufferMemory = AUDX_Memory_Calloc(mBlockSize);
    if (!mBufferMemory) return AUDX_ERR_MEMORY;
    mBuffer = static_cast<unsigned char*>(mBufferMemory);
  }
  // The source gets the requested length and may replace it with its real size.
  unsigned int sourceSize = length;
  AUDX_RESULT r = reallyOpen(name, &sourceSize);
  mSourceSize = sourceSize;
  // close does nothing while mOpen is false, so the buffer has to be given back here.
  if (r != AUDX_OK) {
    if (mBufferMemory) AUDX_Memory_Free(mBufferMemory);
    mBufferMemory = nullptr;
    mBuffer = nullptr;
    mBufferSize = 0;
    return r;
  }
  mOpen = true;
  if (name && (flags() & FLAG_KEEPNAME)) _copyName(name);
  if (mLength == 0) mLength = mSourceSize.load();
  // Remembers the window asked for, because setStartOffset shrinks mLength and must be able to
  // work it out afresh for another offset.
  mRequestedLength = mLength.load();
  return AUDX_OK;
}

// The semaphore is free (one signal) between fills and held during one, so the wait returns once
// the fill has ended. The signal puts it back; without it the next fill would never start.
void File::_waitForFill() {
  if (!mSemaphore) return;
  AUDX_OS_Semaphore_Wait(mSemaphore);
  AUDX_OS_Semaphore_Signal(mSemaphore);
}

// The order matters: the fill is told to stop and waited for, the file leaves its thread, and only
// then are the source, the semaphore and the buffer released, since a running fill uses all three.
AUDX_RESULT File::close() {
  if (!mOpen) return AUDX_OK;
  setFlags(FLAG_CANCEL);
  reallyCancel();
  if (flags() & FLAG_FILLING) _waitForFill();
  if (mFileThread) {
    FileThread* t = mFileThread;
    AUDX_OS_CriticalSection_Enter(t->mCrit);
    // The thread may be inside another file's fill with its lock dropped and this node noted as
    // next. Moving the note on keeps it from stepping to a node that is about to be freed.
    if (t->mNext == &mThreadNode) t->mNext = mThreadNode.next;
    mThreadNode.removeNode();
    AUDX_OS_CriticalSection_Leave(t->mCrit);
    // An owned thread serves this file alone and ends with it; a shared one stays for the other
    // files. The global lock covers the unlisting in release.
    if (t->mOwned) {
      AUDX_OS_CRITICALSECTION* crit = fileCrit();
      if (crit) AUDX_OS_CriticalSection_Enter(crit);
      t->release();
      if (crit) AUDX_OS_CriticalSection_Leave(crit);
    }
    mFileThread = nullptr;
  }
  AUDX_RESULT r = reallyClose();
  if (mSemaphore) {
    AUDX_OS_Semaphore_Free(mSemaphore);
    mSemaphore = nullptr;
  }
  if (mBufferMemory) AUDX_Memory_Free(mBufferMemory);
  mBufferMemory = nullptr;
  mBuffer = nullptr;
  mBufferSize = 0;
  mOpen = false;
  return r;
}

void File::release() {
  // Closing comes before the destructor because close calls the virtual primitives, and the
  // derived ones are no longer reachable once ~File runs.
  close();
  this->~File();
  AUDX_Memory_Free(this);
}

// The flag is taken up by flip between two device reads. A later read, seek or tell clears it, so
// a cancel does not outlast the operation it was meant for.
AUDX_RESULT File::cancel() {
  setFlags(FLAG_CANCEL);
  return reallyCancel();
}

AUDX_RESULT File::tell(unsigned int* position) {
  if (!position) return AUDX_ERR_INVALID_PARAM;
  clearFlags(FLAG_CANCEL);
  *position = mReadPosition - mStartOffset;
  return AUDX_OK;
}

// The new length is the smaller of the window asked for and what lies after the offset. With a
// source and request of 1000, offset 300 gives 700; an offset at or past the end gives 0. The read
// position stays put, so a seek should follow.
AUDX_RESULT File::setStartOffset(unsigned int offset) {
  mStartOffset = offset;
  unsigned int size = mSourceSize;
  unsigned int room = offset < size ? size - offset : 0;
  unsigned int want = mRequestedLength;
  mLength = want < room ? want : room;
  return AUDX_OK;
}

AUDX_RESULT File::getStartOffset(unsigned int* offset) {
  if (!offset) return AUDX_ERR_INVALID_PARAM;
  *offset = mStartOffset;
  return AUDX_OK;
}

AUDX_RESULT File::getName(char** name) {
  if (!name) return AUDX_ERR_INVALID_PARAM;
  *name = mName;
  return AUDX_OK;
}

AUDX_RESULT File::setName(const char* name) {
  if (!name) return AUDX_ERR_INVALID_PARAM;
  AUDX_strncpy(mName, name, 256);
  mName[255] = 0;
  return AUDX_OK;
}

void File::_setPercentBuffered(unsigned int reference, unsigned int position) {
  if (!mBufferSize) return;
  // Both values become floats before the subtraction, so a reader ahead of the fill gives a
  // negative figure, stored as 0, instead of wrapping. With a 4096-byte buffer, filled to 8192 and
  // read to 5120, the result is 75.
  float p = (static_cast<float>(reference) - static_cast<float>(position)) / static_cast<float>(mBufferSize) * 100.0f;
  // A figure for callers to poll: no ordering needed, and no locked store on
  // every read.
  mPercentBuffered.store(p < 0 ? 0 : static_cast<int>(p), std::memory_order_relaxed);
}

// The source ended at `reached` (absolute): an endless source learns its
// length, and a source shorter than its window ends the window there, so no
// read goes past the bytes it delivered.
void File::_sourceEnded(unsigned int reached) {
  // Example: with the window starting at 200 and the source ending at 1000, the length is 800. A
  // window of 1000 shrinks to that, while one of 500 is left alone.
  unsigned int length = reached > mStartOffset ? reached - mStartOffset : 0;
  if (mLength == kLengthUnknown) {
    mLength = mRequestedLength = mSourceSize = length;
  } else if (length < mLength) {
    mLength = length;
  }
}

AUDX_RESULT File::read(void* buffer, unsigned int size, unsigned int count, unsigned int* read) {
  if (read) *read = 0;
  // Multiplied in 64 bits, since 0x10000 items of 0x10000 bytes would wrap to 0 in 32 and pass the
  // check.
  unsigned long long total64 = static_cast<unsigned long long>(size) * count;
  if (!buffer || total64 > 0x7FFFFFFFu) return AUDX_ERR_INVALID_PARAM;
  if (flags() & FLAG_CANCEL) clearFlags(FLAG_CANCEL);
  unsigned int total = static_cast<unsigned int>(total64);
  unsigned long long end = static_cast<unsigned long long>(mStartOffset) + mLength;
  unsigned int position = mReadPosition;
  // Cuts the request at the window's end. In a 100-byte window read up to 96, two items of 4
  // become 4 bytes: one item is reported, with AUDX_ERR_FILE_EOF. A position already beyond the
  // end, possible after the window changed, is AUDX_ERR_FILE_BAD.
  if (position + total64 > end) {
    if (position > end) return AUDX_ERR_FILE_BAD;
    total = static_cast<unsigned int>(end - position);
  }
  unsigned int delivered = 0;
  AUDX_RESULT r = _readItems(static_cast<unsigned char*>(buffer), total, &delivered);
  if (size) _swapAndDescramble(static_cast<unsigned char*>(buffer), delivered, size);
  // A trailing partial item is not counted, though its bytes are in the buffer and the read
  // position has passed them: 10 bytes at size 4 report 2 items.
  if (read) *read = size ? delivered / size : 0;
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  return delivered < total64 ? AUDX_ERR_FILE_EOF : AUDX_OK;
}

// Loops until the request is met, choosing on each turn between a read straight into the caller's
// memory and a copy out of the block buffer. Bytes delivered before an error still count in
// `delivered`.
AUDX_RESULT File::_readItems(unsigned char* dst, unsigned int total, unsigned int* delivered) {
  unsigned int remaining = total;
  AUDX_RESULT r = AUDX_OK;
  while (remaining) {
    unsigned int take = 0;
    // With no block size every read goes straight to the source, whether it
    // can seek or not.
    bool direct = mBlockSize == 0 || (mBufferSize == mBlockSize && remaining > mBlockSize && mBufferReadOffset == 0 &&
                                      (flags() & FLAG_CANSEEK));
    if (direct) {
      unsigned int want = remaining;
      if (mBlockSize) {
        // mScheduledEnd is where the source stands. If the reader is elsewhere, the source is
        // moved first; the read offset is 0 here, so aligning does not shift the position.
        if (mScheduledEnd != mReadPosition && (r = seekAndReset()) != AUDX_OK) return r;
        // Whole blocks only: of 5000 bytes with 2048-byte blocks, 4096 are read directly and the
        // other 904 go through the buffer.
        want = remaining / mBlockSize * mBlockSize;
      }
      unsigned int got = 0;
      r = reallyRead(dst, want, &got);
      if (flags() & FLAG_FILLING) clearFlags(FLAG_FILLING);
      if (got > want) got = want;
      mScheduledEnd += got;
      mFilledEnd.store(mScheduledEnd, std::memory_order_release);
      take = got;
      _advanceReadPosition(take);
      dst += take;
      remaining -= take;
      *delivered += take;
      if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
      // Nothing got, or the end reported: the source ends here.
      if (r == AUDX_ERR_FILE_EOF || got == 0) {
        _sourceEnded(mReadPosition);
        r = AUDX_ERR_FILE_EOF;
        break;
      }
      continue;
    }
    r = checkBufferedStatus();
    // The end of the source is not yet the end for the reader, because the fill may have brought
    // in bytes before it. Those are copied below, and the window's end decides when to stop.
    if (r == AUDX_ERR_FILE_EOF) {
      if (mBufferSize == mBlockSize && mLength == kLengthUnknown) break;
    } else if (r != AUDX_OK) {
      break;
    }
    // A fill may have found the source's end: never copy past it.
    unsigned long long end = static_cast<unsigned long long>(mStartOffset) + mLength;
    if (mReadPosition >= end) {
      r = AUDX_ERR_FILE_EOF;
      break;
    }
    if (remaining > end - mReadPosition) remaining = static_cast<unsigned int>(end - mReadPosition);
    // Copies no further than the current block's edge, so that every block passes
    // checkBufferedStatus before use. At offset 3000 with 2048-byte blocks this gives 1096.
    take = mBlockSize - mBufferReadOffset % mBlockSize;
    if (take > remaining) take = remaining;
    std::memcpy(dst, mBuffer + mBufferReadOffset, take);
    mBufferReadOffset += take;
    if (mBufferReadOffset >= mBufferSize) mBufferReadOffset = 0;
    r = AUDX_OK;
    _advanceReadPosition(take);
    dst += take;
    remaining -= take;
    *delivered += take;
  }
  return r;
}

// Swaps whole items of 2 or 4 bytes, then descrambles, so the key is applied to the bytes in their
// swapped order. Both work in place on the caller's buffer.
void File::_swapAndDescramble(unsigned char* data, unsigned int bytes, unsigned int size) {
  if (flags() & FLAG_SWAPBYTES) {
    if (size == 2) {
      for (unsigned int i = 0; i + 1 < bytes; i += 2) std::swap(data[i], data[i + 1]);
    } else if (size == 4) {
      for (unsigned int i = 0; i + 3 < bytes; i += 4) {
        std::swap(data[i], data[i + 3]);
        std::swap(data[i + 1], data[i + 2]);
      }
    }
  }
  if (!mKeyLength) return;
  bool xorFirst = flags() & FLAG_XORFIRST;
  // Every byte delivered, whatever the item size.
  for (unsigned int i = 0; i < bytes; ++i) {
    unsigned char k = mKey[mKeyPosition];
    // The two orders give different bytes: for data 0x01 and key byte 0x03, XOR first gives 0x40
    // and reversal first gives 0x83.
    data[i] = xorFirst ? reverseBits(static_cast<unsigned char>(data[i] ^ k))
                       : static_cast<unsigned char>(reverseBits(data[i]) ^ k);
    if (++mKeyPosition >= mKeyLength) mKeyPosition = 0;
  }
}

AUDX_RESULT File::seek(int offset, int mode) {
  if (mode < 0 || mode > 2) return AUDX_ERR_INVALID_PARAM;
  clearFlags(FLAG_CANCEL);
  // Worked out in 64 bits, so that negative offsets and a window of kLengthUnknown do not wrap.
  long long start = mStartOffset;
  long long end = start + mLength;
  long long base = mode == 0 ? start : mode == 1 ? static_cast<long long>(mReadPosition.load()) : end;
  long long want = base + offset;
  // A target before the window's start is refused (a reader walking a file
  // would otherwise read its first bytes again as if they were the ones it
  // asked for); one past its end is clamped to the end, where reads report
  // the end of the file.
  if (want < start) return AUDX_ERR_FILE_COULDNOTSEEK;
  if (want > end) want = end;
  unsigned int target = static_cast<unsigned int>(want);

  // A source that cannot seek accepts only targets it can reach from what it holds or by reading
  // on.
  if (!(flags() & FLAG_CANSEEK)) {
    bool refused = false;
    if (mBlockSize == 0) {
      refused = target != mReadPosition;
    } else if (mScheduledEnd == 0) {
      refused = target >= mBlockSize;
    } else if (mBufferSize == mBlockSize && mScheduledEnd >= mBufferSize) {
      refused = target < mScheduledEnd - mBufferSize ||
                static_cast<unsigned long long>(target) >= static_cast<unsigned long long>(mScheduledEnd) + mBufferSize;
    }
    if (refused) return AUDX_ERR_FILE_COULDNOTSEEK;
    if (mBlockSize == 0) return AUDX_OK;
  }
  mReadPosition = target;
  // The key runs with the absolute file offset, not the window's, so a jump must set the matching
  // key byte.
  if (mKeyLength) mKeyPosition = target % mKeyLength;
  // A buffered seek leaves the source alone. The next read finds out in checkBufferedStatus
  // whether the target is already in the buffer, so short jumps can cost no device access.
  if (mBufferSize) {
    mBufferReadOffset = target % mBufferSize;
    return AUDX_OK;
  }
  return reallySeek(target);
}

// Drops the buffered data and puts the source at the start of the buffer-sized stretch that holds
// the read position. For position 10000 and a 4096-byte buffer that is 8192, with a read offset of
// 1808. Nothing is valid afterwards until a fill runs.
AUDX_RESULT File::seekAndReset() {
  // A running fill moves the source and mFillOffset, so it has to end before either is reset.
  if (flags() & FLAG_FILLING) _waitForFill();
  if (!mBufferSize) return AUDX_OK;
  unsigned int position = mReadPosition;
  unsigned int aligned = position - position % mBufferSize;
  mFillOffset = 0;
  mPreFilled = 0;
  clearFlags(FLAG_FIRSTHALF | FLAG_SECONDHALF);
  mBufferReadOffset = position - aligned;
  mScheduledEnd = aligned;
  mFilledEnd = aligned;
  return reallySeek(aligned);
}

AUDX_RESULT File::flip(bool wait) {
  if (wait && mSemaphore) AUDX_OS_Semaphore_Wait(mSemaphore);
  unsigned int fillOffset = mFillOffset;
  // Bytes carried over by enableDoubleBuffer already sit at the front of the block, so the fill
  // starts behind them.
  unsigned int want = mBlockSize - mPreFilled;
  unsigned char* dst = mBuffer + fillOffset + mPreFilled;
  setFlags(FLAG_FILLING);
  AUDX_RESULT r = AUDX_OK;
  while (want) {
    unsigned int got = 0;
    r = reallyRead(dst, want, &got);
    // A count larger than asked for cannot be trusted, so it is taken as nothing and ends the
    // fill.
    if (got > want) got = 0;
    mFilledEnd += got;
    want -= got;
    dst += got;
    _setPercentBuffered(mFilledEnd, mReadPosition);
    if (r == AUDX_ERR_FILE_EOF) _sourceEnded(mFilledEnd);
    if (r != AUDX_OK || got == 0) break;
    if (flags() & FLAG_CANCEL) {
      clearFlags(FLAG_CANCEL);
      break;
    }
  }
  // What the source did not deliver reads as silence, never as stale bytes.
  if (want) std::memset(dst, 0, want);
  clearFlags(FLAG_FIRSTHALF | FLAG_SECONDHALF);
  setFlags(fillOffset == 0 ? FLAG_FIRSTHALF : FLAG_SECONDHALF);
  // Alternates between the two halves: with 2048-byte blocks the offset goes 0, 2048, 0. A single
  // buffer returns to 0 each time.
  unsigned int next = fillOffset + mBlockSize;
  mFillOffset = next >= mBufferSize ? 0 : next;
  mPreFilled = 0;
  // Stored before the filling flag is cleared and the semaphore returned, so a reader that waited
  // for this fill sees its result.
  mLastFillResult = r;
  clearFlags(FLAG_FILLING | FLAG_FILLREQUESTED);
  // The last touch of the file: once given back, a waiting close may free it.
  if (mSemaphore) AUDX_OS_Semaphore_Signal(mSemaphore);
  return r;
}

// Fills on the reader's own thread. The scheduled end moves a whole block on even if the source
// ended early, as flip has zeroed the rest. An ejected disk sets FLAG_STARVING and leaves the
// scheduled end alone, so the same block can be tried again.
AUDX_RESULT File::_syncFill() {
  AUDX_RESULT r = flip(true);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) {
    if (r == AUDX_ERR_FILE_DISKEJECTED) setFlags(FLAG_STARVING);
    return r;
  }
  clearFlags(FLAG_STARVING);
  mScheduledEnd += mBlockSize;
  return r;
}

// Makes sure the block at the read position is filled before _readItems copies from it. It counts
// the blocks scheduled from there on and then does nothing, asks the file thread for one more, or
// fills at once.
AUDX_RESULT File::checkBufferedStatus() {
  AUDX_RESULT last = mLastFillResult;
  // Other errors stick: each later check returns them before any new fill. An ejected disk is let
  // through so that reading can resume.
  if (last != AUDX_OK && last != AUDX_ERR_FILE_EOF && last != AUDX_ERR_FILE_DISKEJECTED) return last;
  unsigned int position = mReadPosition;
  unsigned int block = mBlockSize;
  bool dbl = mBufferSize > block;
  long long ahead;
  if (mScheduledEnd < position ||
      (dbl && !(flags() & (FLAG_FILLREQUESTED | FLAG_SECONDHALF)) &&
       static_cast<unsigned long long>(position) + block < mScheduledEnd)) {
    ahead = -1;
  } else {
    if (mPreFilled)
      mPercentBuffered.store(0, std::memory_order_relaxed);
    else
      _setPercentBuffered(mFilledEnd, position);
    // Rounded up. With 2048-byte blocks and mScheduledEnd at 8192, position 5000 gives 2, 6144
    // gives 1 and 8192 gives 0; position 1000 gives 4, more than the buffer holds, and leads to a
    // fresh fill.
    ahead = (static_cast<long long>(mScheduledEnd) - position + block - 1) / block;
  }
  if (mPreFilled) {
    if (ahead > 2) {
      mPreFilled = 0;
    } else {
      ahead = -1;
      // The buffer's start maps to this file offset. A source that cannot seek keeps its
      // carried-over bytes and reads only the rest of the block; one that can goes through
      // seekAndReset below, which drops them and reads the block again.
      mScheduledEnd = position - mBufferReadOffset;
      mFilledEnd = mScheduledEnd + mPreFilled;
    }
  }
  // With two blocks ahead, the fill in progress is on the block after the reader's, so there is no
  // need to wait. Otherwise the reader may need that very block.
  if (!(mPreFilled == 0 && ahead == 2) && (flags() & FLAG_FILLING)) {
    setFlags(FLAG_STARVING);
    _waitForFill();
    clearFlags(FLAG_STARVING);
  }
  if (ahead == 1 && dbl) {
    // The reader holds the semaphore until the file thread's fill gives it
    // back.
    AUDX_OS_Semaphore_Wait(mSemaphore);
    mScheduledEnd += block;
    // Both flags go up before the wake-up: _work looks for the request, and close or seekAndReset
    // must see a fill to wait for even if the thread has not started on it.
    setFlags(FLAG_FILLREQUESTED | FLAG_FILLING);
    mFileThread->mThread.wakeupThread();
    return AUDX_OK;
  }
  if ((ahead == 2 && dbl) || (ahead == 1 && !dbl)) return AUDX_OK;

  AUDX_RESULT r;
  // At 0 blocks ahead the source already stands where the next block begins, so no seek is needed.
  if (ahead != 0 && (flags() & FLAG_CANSEEK) && (r = seekAndReset()) != AUDX_OK) return r;
  r = _syncFill();
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  if (!dbl && r == AUDX_ERR_FILE_EOF && mLength == kLengthUnknown) return r;
  // seekAndReset aligns to the whole buffer, so the reader may be in the second half: for position
  // 11000 and a 4096-byte buffer the offset is 2808, and the second block is needed too.
  if (mBufferReadOffset >= block && r == AUDX_OK) r = _syncFill();
  return r;
}

AUDX_RESULT File::enableDoubleBuffer(unsigned int size, void* oldData) {
  if (mBlockSize == 0) return AUDX_OK;
  if (mBufferSize > mBlockSize) return AUDX_OK;  // already double buffered
  AUDX_RESULT r = AUDX_OS_Semaphore_Create(&mSemaphore);
  if (r != AUDX_OK) return r;
  // Leaves the semaphore free, so that the first fill can take it.
  AUDX_OS_Semaphore_Signal(mSemaphore);
  unsigned int old = mBlockSize;
  // At least 2048 and at least the old size, then rounded down to a multiple of the old one: 5000
  // with old blocks of 2048 gives 4096.
  unsigned int block = size;
  if (block < 2048) block = 2048;
  if (block < old) block = old;
  block -= block % old;
  unsigned int oldSize = mBufferSize;
  void* mem;
  if (oldData) {
    mem = AUDX_Memory_Calloc(2 * block);
    if (!mem) return AUDX_ERR_MEMORY;
    std::memcpy(mem, oldData, oldSize);
    // If the caller passed the file's own buffer as oldData, it is not freed here.
    if (mBufferMemory && mBufferMemory != oldData) AUDX_Memory_Free(mBufferMemory);
  } else {
    mem = AUDX_Memory_ReAlloc(mBufferMemory, 2 * block);
    if (!mem) return AUDX_ERR_MEMORY;
  }
  mBufferMemory = mem;
  mBuffer = static_cast<unsigned char*>(mem);
  // Tells the first fill how many bytes at the front are already good. The ends set below are
  // provisional; checkBufferedStatus works them out from the read position.
  mPreFilled = old;
  mFillOffset = 0;
  mBlockSize = block;
  mScheduledEnd = block;
  mFilledEnd = block;
  mBufferSize = 2 * block;
  mMemoryTracked = true;
  if ((r = getFileThread()) != AUDX_OK) return r;
  AUDX_OS_CriticalSection_Enter(mFileThread->mCrit);
  mThreadNode.data = this;
  mThreadNode.addAfter(&mFileThread->mFileHead);
  AUDX_OS_CriticalSection_Leave(mFileThread->mCrit);
  // The first fill runs on this thread, so the stream has data on return. A source that ends
  // within it is simply short, not a failure.
  r = checkBufferedStatus();
  return r == AUDX_ERR_FILE_EOF ? AUDX_OK : r;
}

AUDX_RESULT File::getFileThread() {
  if (mFileThread) return AUDX_OK;
  AUDX_OS_CRITICALSECTION* crit = fileCrit();
  if (!crit) return AUDX_ERR_MEMORY;
  // Decided by the kept name alone. A network file gets a thread of its own, so a slow connection
  // does not hold up the files that the shared thread fills one after another.
  bool net = AUDX_strnicmp(mName, "http://", 7) == 0;
  // Held across both the search and the creation, so two files opening at once cannot each make a
  // shared thread.
  AUDX_OS_CriticalSection_Enter(crit);
  FileThread* found = nullptr;
  if (!net) {
    for (LinkedListNode* n = sFileThreadHead.next; n != &sFileThreadHead && !found; n = n->next) {
      FileThread* t = static_cast<FileThread*>(n->data);
      if (t->mKind == FileThread::kKindShared) found = t;
    }
  }
  AUDX_RESULT r = AUDX_OK;
  if (!found)
    r = FileThread::create(net ? FileThread::kKindNet : FileThread::kKindShared, net, &found);
  AUDX_OS_CriticalSection_Leave(crit);
  if (r != AUDX_OK) return r;
  mFileThread = found;
  return AUDX_OK;
}

// Files that use a file thread must be closed first, since close still enters their thread's lock.
AUDX_RESULT File::shutDown() {
  // Reads the pointer directly, so that shutting down does not create a lock that was never
  // needed.
  AUDX_OS_CRITICALSECTION* crit = sFileCrit.load();
  if (crit) AUDX_OS_CriticalSection_Enter(crit);
  while (!sFileThreadHead.isEmpty()) static_cast<FileThread*>(sFileThreadHead.next->data)->release();
  if (crit) AUDX_OS_CriticalSection_Leave(crit);
  NetFile::shutDown();
  // The pointer is cleared before the lock is freed, so fileCrit cannot hand out a freed one
  // afterwards.
  crit = sFileCrit.exchange(nullptr);
  if (crit) AUDX_OS_CriticalSection_Free(crit);
  return AUDX_OK;
}

}  // namespace AUDX
