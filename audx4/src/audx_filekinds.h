// The file kinds behind sounds: a file on disk, a block of memory, a source of
// a given length that delivers nothing, and the caller's four callbacks.
#pragma once

#include "audx_file.h"

namespace AUDX {

// The four callbacks together; a set is usable only when all four are given.
struct FileCallbacks {
  AUDX_FILE_OPENCALLBACK open = nullptr;
  AUDX_FILE_CLOSECALLBACK close = nullptr;
  AUDX_FILE_READCALLBACK read = nullptr;
  AUDX_FILE_SEEKCALLBACK seek = nullptr;
  bool complete() const { return open && close && read && seek; }
};

class DiskFile : public File {
 public:
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker) override;
  AUDX_RESULT reallyOpen(const char* name, unsigned int* size) override;
  AUDX_RESULT reallyClose() override;
  AUDX_RESULT reallyRead(void* buffer, unsigned int count, unsigned int* got) override;
  AUDX_RESULT reallySeek(unsigned int position) override;
  AUDX_RESULT reallyCancel() override;

 private:
  void* mHandle = nullptr;
};

// The name given to open is the address of the block; the length its size.
class MemoryFile : public File {
 public:
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker) override;
  AUDX_RESULT reallyOpen(const char* name, unsigned int* size) override;
  AUDX_RESULT reallyClose() override;
  AUDX_RESULT reallyRead(void* buffer, unsigned int count, unsigned int* got) override;
  AUDX_RESULT reallySeek(unsigned int position) override;

 private:
  unsigned int mOffset = 0;
  const unsigned char* mMemory = nullptr;
};

// A source of the given length whose reads deliver no bytes.
class NullFile : public File {
 public:
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker) override;
  AUDX_RESULT reallyOpen(const char* name, unsigned int* size) override;
  AUDX_RESULT reallyClose() override;
  AUDX_RESULT reallyRead(void* buffer, unsigned int count, unsigned int* got) override;
  AUDX_RESULT reallySeek(unsigned int position) override;

 private:
  unsigned int mOffset = 0;
};

// Reads through the caller's callbacks: the file's own set when complete, else
// the system's.
class UserFile : public File {
 public:
  // Both sets are copied; either may be empty.
  void setCallbacks(const FileCallbacks& own, const FileCallbacks& system);

  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker) override;
  AUDX_RESULT reallyOpen(const char* name, unsigned int* size) override;
  AUDX_RESULT reallyClose() override;
  AUDX_RESULT reallyRead(void* buffer, unsigned int count, unsigned int* got) override;
  AUDX_RESULT reallySeek(unsigned int position) override;

 private:
  FileCallbacks mOwn;
  FileCallbacks mSystemCallbacks;
  void* mHandle = nullptr;
  void* mUserData = nullptr;
  template <class F>
  F _pick(F own, F system) const {
    return own ? own : system;
  }
};

}  // namespace AUDX
