// The library's memory and file callbacks: every allocation comes from the
// sound category, every file is read through the engine's file layer. The
// library calls them from its mixer and stream threads as well as from the
// main thread.
#include <cstring>

#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "snd_audx/sndDriver_AUDX.h"
#include "snd_audx/sndSound_AUDX.h"

namespace snd {

namespace {
// The file a HandedFile offers on this thread (the stream thread opens its
// own files), with its registered name: the sound's load passes the library
// that very string.
struct Handed {
  HX_FILE_REF ref = -1;
  const char* name = nullptr;
  HX_FILE* file = nullptr;
  unsigned long length = 0;
};
thread_local Handed t_handed;
}  // namespace

Driver_AUDX::HandedFile::HandedFile(HX_FILE_REF ref, HX_FILE* opened, unsigned long length) {
  if (t_handed.file) File::close(t_handed.file);
  t_handed = {ref, File::getFilename(ref), opened, length};
}

Driver_AUDX::HandedFile::~HandedFile() {
  if (t_handed.file) File::close(t_handed.file);
  t_handed = {};
}

void* Driver_AUDX::s_allocCb(unsigned int size, unsigned int) { return MemoryManager::Alloc(MEM_SND, size); }

void* Driver_AUDX::s_reallocCb(void* pointer, unsigned int size, unsigned int) {
  return MemoryManager::Resize(MEM_SND, pointer, size);
}

void Driver_AUDX::s_freeCb(void* pointer, unsigned int) { MemoryManager::Free(MEM_SND, pointer); }

void Driver_AUDX::s_narrowName(const char* name, int unicode, char (&out)[512]) {
  if (!unicode) {
    std::strncpy(out, name, sizeof out - 1);
    out[sizeof out - 1] = '\0';
    return;
  }
  const unsigned char* units = reinterpret_cast<const unsigned char*>(name);
  for (size_t i = 0; i < sizeof out; ++i) {
    const unsigned int unit = units[2 * i] | (unsigned(units[2 * i + 1]) << 8);
    out[i] = unit < 0x800 ? char(unit & 0xFF) : '?';
    if (!unit) break;
  }
  out[sizeof out - 1] = '\0';
}

HX_FILE* Driver_AUDX::s_wholeFile(HX_FILE* file, unsigned long length) {
  // A file a sample is made from is read in one piece: the library's probes
  // seek back to the start again and again, and each seek of a stdio file
  // throws away what it had read ahead. Streams stay read as they play.
  // Every such buffer is one size, so the memory one load frees is the
  // memory the next one takes (still in the caches) whatever the files'
  // lengths.
  if (length == 0 || length >= Sound_AUDX::kStreamBytes) return file;
  auto* data = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_MAIN, Sound_AUDX::kStreamBytes));
  if (!data) return file;
  if (File::read(data, 1, length, file) != length) {
    MemoryManager::Free(MEM_MAIN, data);
    File::seek(file, 0, 0);
    return file;
  }
  data[length] = 0;
  HX_FILE* whole = File::_createBuffer(HX_FILE_KIND_BUFFER, data, static_cast<unsigned int>(length));
  if (!whole) {
    MemoryManager::Free(MEM_MAIN, data);
    File::seek(file, 0, 0);
    return file;
  }
  File::close(file);
  return whole;
}

const char* const Driver_AUDX::kInstrumentsFile = "data/sound/music/instruments.dls";

AUDX::AUDX_CREATESOUNDEXINFO* Driver_AUDX::s_createInfo() {
  // The library copies it at each creation and never writes it.
  static AUDX::AUDX_CREATESOUNDEXINFO info = [] {
    AUDX::AUDX_CREATESOUNDEXINFO i{};
    i.cbsize = sizeof i;
    i.dlsname = kInstrumentsFile;
    return i;
  }();
  return &info;
}

AUDX_RESULT Driver_AUDX::s_fsOpenCb(const char* name, int unicode, unsigned int* size, void** handle, void** user) {
  if (!name || !size || !handle) return AUDX_ERR_INVALID_PARAM;
  HX_FILE* file = nullptr;
  unsigned long length = 0;
  // The handed file's own name (the same string) needs no lookup.
  const bool ownName = t_handed.file && !unicode && name == t_handed.name;
  HX_FILE_REF ref = t_handed.ref;
  if (!ownName) {
    char buffer[512];
    s_narrowName(name, unicode, buffer);
    ref = File::registerFilename(buffer, true);
  }
  if (t_handed.file && t_handed.ref == ref) {
    file = t_handed.file;
    length = t_handed.length;
    t_handed = {};
  } else {
    file = File::open(ref, "rb", false);
    if (!file) return AUDX_ERR_FILE_NOTFOUND;
    length = File::length(file);
  }
  *size = static_cast<unsigned int>(length);
  *handle = s_wholeFile(file, length);
  if (user) *user = nullptr;
  return AUDX_OK;
}

AUDX_RESULT Driver_AUDX::s_fsCloseCb(void* handle, void*) {
  if (!handle) return AUDX_ERR_INVALID_PARAM;
  File::close(static_cast<HX_FILE*>(handle));
  return AUDX_OK;
}

AUDX_RESULT Driver_AUDX::s_fsReadCb(void* handle, void* buffer, unsigned int size, unsigned int* read, void*) {
  if (!handle) return AUDX_ERR_INVALID_PARAM;
  if (size == 0) return AUDX_OK;
  const unsigned long got = File::read(buffer, 1, size, static_cast<HX_FILE*>(handle));
  if (read) *read = static_cast<unsigned int>(got);
  return got < size ? AUDX_ERR_FILE_EOF : AUDX_OK;
}

AUDX_RESULT Driver_AUDX::s_fsSeekCb(void* handle, unsigned int position, void*) {
  if (!handle) return AUDX_ERR_INVALID_PARAM;
  // A seek the file layer refuses is reported, not taken for success.
  return File::seek(static_cast<HX_FILE*>(handle), position, 0) == 0 ? AUDX_OK : AUDX_ERR_FILE_COULDNOTSEEK;
}

}  // namespace snd
