// The disk, memory, null and user file kinds.
#include "audx_filekinds.h"

#include <cstring>

#include "audx_memory.h"
#include "audx_os.h"
#include "audx_string.h"

namespace AUDX {

namespace {
// Supplies the open, read, seek and close steps behind File for four sources: an OS file, a block
// of memory, a source that only counts, and the caller's callbacks. Open sets the handle or offset
// that the later steps use, so it comes first, while flags, source size and length are kept in the
// File base. The memory and null kinds clamp every move to their length; the disk and user kinds
// pass requests on. The memory reports share this one category and finish in File's own report.
constexpr int kFileMemoryCategory = 8;
}

AUDX_RESULT DiskFile::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, kFileMemoryCategory, sizeof(DiskFile));
  return File::getMemoryUsedImpl(tracker);
}

// A null or empty name is reported as not found before the OS is asked. A wide name travels
// through the char pointer and is measured in 16-bit units; it is not recorded, since setName is
// given narrow text only.
AUDX_RESULT DiskFile::reallyOpen(const char* name, unsigned int* size) {
  bool unicode = flags() & FLAG_UNICODE;
  if (!name) return AUDX_ERR_FILE_NOTFOUND;
  int length = unicode ? AUDX_strlenW(reinterpret_cast<const short*>(name)) : AUDX_strlen(name);
  if (length == 0) return AUDX_ERR_FILE_NOTFOUND;
  if (!unicode) setName(name);
  return AUDX_OS_File_Open(name, "rb", unicode ? 1 : 0, size, &mHandle);
}

AUDX_RESULT DiskFile::reallyClose() {
  if (!mHandle) return AUDX_OK;
  AUDX_RESULT r = AUDX_OS_File_Close(mHandle);
  // Cleared even when the OS close fails, so a second close returns AUDX_OK and never reaches a
  // dead handle.
  mHandle = nullptr;
  return r;
}

AUDX_RESULT DiskFile::reallyRead(void* buffer, unsigned int count, unsigned int* got) {
  // Background reads keep off the disk while the application holds it busy.
  bool lock = mSystem != nullptr;
  if (lock) AUDX_File_SetDiskBusy(true);
  // The result is held until the flag is lowered, so a failed read cannot leave the disk marked
  // busy.
  AUDX_RESULT r = AUDX_OS_File_Read(mHandle, buffer, count, got);
  if (lock) AUDX_File_SetDiskBusy(false);
  return r;
}

AUDX_RESULT DiskFile::reallySeek(unsigned int position) { return AUDX_OS_File_Seek(mHandle, position); }

AUDX_RESULT DiskFile::reallyCancel() { return mHandle ? AUDX_OS_File_Cancel(mHandle) : AUDX_OK; }

// ---------------------------------------------------------------------------

AUDX_RESULT MemoryFile::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, kFileMemoryCategory, sizeof(MemoryFile));
  return File::getMemoryUsedImpl(tracker);
}

AUDX_RESULT MemoryFile::reallyOpen(const char* name, unsigned int*) {
  // Only the address is kept, so the block must outlive the open file. The size argument is
  // ignored; reads and seeks are bounded by mSourceSize.
  mMemory = reinterpret_cast<const unsigned char*>(name);
  mOffset = 0;
  clearFlags(FLAG_KEEPNAME);
  return AUDX_OK;
}

AUDX_RESULT MemoryFile::reallyClose() { return AUDX_OK; }

AUDX_RESULT MemoryFile::reallyRead(void* buffer, unsigned int count, unsigned int* got) {
  unsigned int size = mSourceSize;
  unsigned int left = mOffset < size ? size - mOffset : 0;
  // With size 100, offset 90 and count 20, ten bytes are copied, the offset becomes 100 and the
  // result is end of file. A count of 0 gives AUDX_OK even at the end.
  unsigned int n = count < left ? count : left;
  if (n) std::memcpy(buffer, mMemory + mOffset, n);
  mOffset += n;
  if (got) *got = n;
  return n < count ? AUDX_ERR_FILE_EOF : AUDX_OK;
}

AUDX_RESULT MemoryFile::reallySeek(unsigned int position) {
  unsigned int size = mSourceSize;
  // A position past the end is not an error here; it lands on the end and the next nonempty read
  // reports end of file.
  mOffset = position < size ? position : size;
  return AUDX_OK;
}

// ---------------------------------------------------------------------------

AUDX_RESULT NullFile::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, kFileMemoryCategory, sizeof(NullFile));
  return File::getMemoryUsedImpl(tracker);
}

AUDX_RESULT NullFile::reallyOpen(const char*, unsigned int* size) {
  mOffset = 0;
  if (size) *size = 0;
  return AUDX_OK;
}

AUDX_RESULT NullFile::reallyClose() { return AUDX_OK; }

AUDX_RESULT NullFile::reallyRead(void*, unsigned int count, unsigned int* got) {
  unsigned int length = mLength;
  unsigned int left = mOffset < length ? length - mOffset : 0;
  AUDX_RESULT r = AUDX_OK;
  unsigned int n = count;
  // The buffer is never written, only the count is reported. A request beyond the end is cut to
  // what is left and returns AUDX_ERR_INVALID_PARAM, not the end of file code that MemoryFile
  // gives.
  if (n > left) {
    n = left;
    r = AUDX_ERR_INVALID_PARAM;
  }
  mOffset += n;
  if (got) *got = n;
  return r;
}

AUDX_RESULT NullFile::reallySeek(unsigned int position) {
  unsigned int length = mLength;
  mOffset = position < length ? position : length;
  return AUDX_OK;
}

// ---------------------------------------------------------------------------

void UserFile::setCallbacks(const FileCallbacks& own, const FileCallbacks& system) {
  // An incomplete set is replaced by an empty one, so _pick takes all four callbacks from the same
  // set and a handle is never closed by another set's callback.
  mOwn = own.complete() ? own : FileCallbacks{};
  mSystemCallbacks = system.complete() ? system : FileCallbacks{};
}

AUDX_RESULT UserFile::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, kFileMemoryCategory, sizeof(UserFile));
  return File::getMemoryUsedImpl(tracker);
}

AUDX_RESULT UserFile::reallyOpen(const char* name, unsigned int* size) {
  AUDX_FILE_OPENCALLBACK open = _pick(mOwn.open, mSystemCallbacks.open);
  if (open) {
    AUDX_RESULT r = open(name, (flags() & FLAG_UNICODE) ? 1 : 0, size, &mHandle, &mUserData);
    if (r != AUDX_OK) return r;
  }
  // This seek probes the source. A source that answers that it cannot seek is still opened,
  // without FLAG_CANSEEK; another failure closes it again and fails the open.
  AUDX_RESULT r = reallySeek(0);
  if (r == AUDX_ERR_FILE_COULDNOTSEEK) {
    clearFlags(FLAG_CANSEEK);
    return AUDX_OK;
  }
  if (r != AUDX_OK) {
    reallyClose();
    return r;
  }
  return AUDX_OK;
}

AUDX_RESULT UserFile::reallyClose() {
  AUDX_FILE_CLOSECALLBACK close = _pick(mOwn.close, mSystemCallbacks.close);
  // The callback's result is dropped; the handle and user data are forgotten either way.
  if (close) close(mHandle, mUserData);
  mHandle = nullptr;
  mUserData = nullptr;
  return AUDX_OK;
}

AUDX_RESULT UserFile::reallyRead(void* buffer, unsigned int count, unsigned int* got) {
  AUDX_FILE_READCALLBACK read = _pick(mOwn.read, mSystemCallbacks.read);
  if (!read) {
    if (got) *got = 0;
    return AUDX_OK;
  }
  // Starts at 0 so that a callback which fails without setting the count reports no bytes.
  unsigned int n = 0;
  AUDX_RESULT r = read(mHandle, buffer, count, &n, mUserData);
  // A callback claiming more than was asked is held to the request.
  if (got) *got = n > count ? count : n;
  return r;
}

AUDX_RESULT UserFile::reallySeek(unsigned int position) {
  AUDX_FILE_SEEKCALLBACK seek = _pick(mOwn.seek, mSystemCallbacks.seek);
  return seek ? seek(mHandle, position, mUserData) : AUDX_OK;
}

}  // namespace AUDX
