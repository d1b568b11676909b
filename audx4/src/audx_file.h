// The byte source under every sound: a window (start offset, length) over a
// source, read directly or through a block buffer, double buffered in the
// background by a file thread for streams, with byte swapping, descrambling
// and cancellation. Each kind of source supplies five primitives.
#pragma once

#include <atomic>
#include <new>

#include "audx.h"
#include "audx_linkedlist.h"
#include "audx_memory.h"
#include "audx_thread.h"

struct AUDX_OS_CRITICALSECTION;
struct AUDX_OS_SEMAPHORE;

namespace AUDX {

class File;
class Metadata;
class MemoryTracker;
class SystemI;

// A thread that fills the double buffers of the files in its list whenever a
// reader asks for a background fill.
class FileThread {
 public:
  // Serves one network file, and ends with it.
  static constexpr int kKindNet = 3;
  // Shared by all other files.
  static constexpr int kKindShared = 5;

  // Makes a thread of `kind` and lists it globally; AUDX_ERR_MEMORY when its
  // record cannot be allocated.
  static AUDX_RESULT create(int kind, bool owned, FileThread** out);
  // Unlists, stops and frees the thread.
  void release();

  LinkedListNode mNode;
  Thread mThread;
  bool mRunning = false;
  LinkedListNode mFileHead;
  LinkedListNode* mCurrent = nullptr;
  LinkedListNode* mNext = nullptr;
  AUDX_OS_CRITICALSECTION* mCrit = nullptr;
  int mKind = kKindShared;
  bool mOwned = false;

 private:
  static AUDX_RESULT _work(void* data);
};

class File {
 public:
  // A window of unknown length: an endless network stream.
  static constexpr unsigned int kLengthUnknown = 0xFFFFFFFFu;

  enum : unsigned int {
    FLAG_CANSEEK = 0x1,
    FLAG_KEEPNAME = 0x2,
    FLAG_UNICODE = 0x4,
    FLAG_SWAPBYTES = 0x8,
    FLAG_FILLING = 0x10,
    FLAG_STARVING = 0x20,
    FLAG_CANCEL = 0x40,
    FLAG_FILLREQUESTED = 0x80,
    FLAG_FIRSTHALF = 0x100,
    FLAG_SECONDHALF = 0x200,
    FLAG_XORFIRST = 0x400,
  };

  File();
  virtual ~File();

  virtual AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  virtual AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);
  // Tags the source found (network titles); the base has none.
  virtual AUDX_RESULT getMetadata(Metadata** metadata);
  // The window's length; a null out is AUDX_ERR_INVALID_PARAM.
  virtual AUDX_RESULT getSize(unsigned int* size);
  virtual AUDX_RESULT reallyOpen(const char* name, unsigned int* size) = 0;
  virtual AUDX_RESULT reallyClose() = 0;
  virtual AUDX_RESULT reallyRead(void* buffer, unsigned int count, unsigned int* got) = 0;
  virtual AUDX_RESULT reallySeek(unsigned int position) = 0;
  virtual AUDX_RESULT reallyCancel();

  // Clears the state and sets the system, the length and the block size (0:
  // unbuffered).
  AUDX_RESULT init(SystemI* system, unsigned int length, int blockSize);
  // Opens the source; a length of 0 takes the source's size. `key` (at most 32
  // bytes used) descrambles every byte read.
  AUDX_RESULT open(const char* name, unsigned int length, bool unicode, const char* key);
  // Stops any fill, leaves the file thread and closes the source.
  AUDX_RESULT close();
  // Closes the file when open, destroys it and returns its memory.
  void release();
  // Stops a fill in progress after its current device read.
  AUDX_RESULT cancel();

  // Reads `count` items of `size` bytes; `read` receives the whole items
  // delivered. Past the window's end: the items up to it and AUDX_ERR_FILE_EOF.
  AUDX_RESULT read(void* buffer, unsigned int size, unsigned int count, unsigned int* read);
  // Mode 0 from the window's start, 1 from the read position, 2 from its end.
  // A target before the window's start is AUDX_ERR_FILE_COULDNOTSEEK with
  // nothing changed; one past its end is clamped to the end.
  AUDX_RESULT seek(int offset, int mode);
  AUDX_RESULT tell(unsigned int* position);
  AUDX_RESULT setStartOffset(unsigned int offset);
  AUDX_RESULT getStartOffset(unsigned int* offset);
  AUDX_RESULT getName(char** name);
  AUDX_RESULT setName(const char* name);

  // One item of 1, 2 or 4 bytes into a destination of any integer width; a
  // null destination still consumes the bytes.
  template <class T>
  AUDX_RESULT getByte(T* out) {
    return _getItem(1, out);
  }
  template <class T>
  AUDX_RESULT getWord(T* out) {
    return _getItem(2, out);
  }
  template <class T>
  AUDX_RESULT getDword(T* out) {
    return _getItem(4, out);
  }

  // Turns a block-buffered file into a double-buffered one filled by a file
  // thread; a block size of 0 stays unbuffered.
  AUDX_RESULT enableDoubleBuffer(unsigned int size, void* oldData);
  AUDX_RESULT getFileThread();
  // Fills one block of the buffer (taking the hand-over semaphore first with
  // `wait`).
  AUDX_RESULT flip(bool wait);
  AUDX_RESULT seekAndReset();
  AUDX_RESULT checkBufferedStatus();

  // Releases every file thread, shuts the network layer down and frees the
  // global file lock.
  static AUDX_RESULT shutDown();

  unsigned int flags() const { return mFlags.load(); }
  void setFlags(unsigned int bits) { mFlags.fetch_or(bits); }
  void clearFlags(unsigned int bits) { mFlags.fetch_and(~bits); }
  unsigned int length() const { return mLength.load(); }
  unsigned int blockSize() const { return mBlockSize; }
  unsigned int bufferSize() const { return mBufferSize; }
  unsigned int keyPosition() const { return mKeyPosition; }
  int percentBuffered() const { return mPercentBuffered.load(); }
  FileThread* fileThread() const { return mFileThread; }

  LinkedListNode mThreadNode;
  bool mMemoryTracked = false;

 protected:
  // Waits for a background fill in progress (takes and gives back the semaphore).
  void _waitForFill();
  // Moves the read position on by `bytes`: only the reading thread writes it,
  // so a plain load and a release store do (no locked add per read).
  void _advanceReadPosition(unsigned int bytes) {
    mReadPosition.store(mReadPosition.load(std::memory_order_relaxed) + bytes, std::memory_order_release);
  }
  void _setPercentBuffered(unsigned int reference, unsigned int position);
  AUDX_RESULT _copyName(const char* name);

  std::atomic<unsigned int> mLength{0};
  std::atomic<unsigned int> mRequestedLength{0};
  std::atomic<unsigned int> mSourceSize{0};
  char mName[256] = {};
  unsigned char mKey[32] = {};
  unsigned int mKeyLength = 0;
  unsigned int mKeyPosition = 0;
  unsigned int mBufferReadOffset = 0;
  unsigned int mBufferSize = 0;
  std::atomic<unsigned int> mPreFilled{0};
  unsigned int mBlockSize = 0;
  std::atomic<unsigned int> mFillOffset{0};
  std::atomic<unsigned int> mReadPosition{0};
  unsigned int mScheduledEnd = 0;
  std::atomic<unsigned int> mFilledEnd{0};
  unsigned int mStartOffset = 0;
  std::atomic<int> mPercentBuffered{0};
  std::atomic<AUDX_RESULT> mLastFillResult{AUDX_OK};
  FileThread* mFileThread = nullptr;
  AUDX_OS_SEMAPHORE* mSemaphore = nullptr;
  std::atomic<unsigned int> mFlags{FLAG_CANSEEK | FLAG_KEEPNAME};
  SystemI* mSystem = nullptr;
  unsigned char* mBuffer = nullptr;
  void* mBufferMemory = nullptr;
  bool mOpen = false;

 private:
  AUDX_RESULT _readItems(unsigned char* buffer, unsigned int total, unsigned int* delivered);
  AUDX_RESULT _syncFill();
  void _sourceEnded(unsigned int reached);
  void _swapAndDescramble(unsigned char* data, unsigned int bytes, unsigned int size);
  template <class T>
  AUDX_RESULT _getItem(unsigned int size, T* out) {
    unsigned char raw[4] = {};
    AUDX_RESULT r = read(raw, size, 1, nullptr);
    if (out) {
      unsigned int v = raw[0];
      if (size >= 2) v |= static_cast<unsigned int>(raw[1]) << 8;
      if (size == 4) v |= static_cast<unsigned int>(raw[2]) << 16 | static_cast<unsigned int>(raw[3]) << 24;
      *out = static_cast<T>(v);
    }
    return r;
  }
};

// With `busy`, takes the global file lock and marks the disk busy, keeping the
// library's background reads off the disk until called again with false.
AUDX_RESULT AUDX_File_SetDiskBusy(bool busy);

// Creates a file of a kind in zeroed pool memory; freed by File::release.
#define AUDX_File_Create(Kind) AUDX::Memory_New<Kind>(__FILE__, __LINE__)

}  // namespace AUDX
