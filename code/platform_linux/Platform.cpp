// Platform start and stop, sleeping and the named-cursor table.
#include "platform_linux/Platform.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <strings.h>

#include "common/HashTable.h"
#include "platform/memory/MemoryManager.h"
#include "platform/system/TimeFrame.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/SystemClock.h"
#include "platform_linux/iPhone_Detection.h"

namespace {

// Sleeps whole seconds plus the remaining nanoseconds (below one billion).
// An interrupted sleep is not resumed.
void sleepNanoseconds(unsigned long long seconds, unsigned long long nanoseconds) {
  timespec ts;
  const unsigned long long maxSeconds = 0x7FFFFFFFull;
  ts.tv_sec = static_cast<time_t>(seconds > maxSeconds ? maxSeconds : seconds);
  ts.tv_nsec = static_cast<long>(nanoseconds % 1000000000ull);
  clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
}

// Named cursors: 97 buckets keyed by name without ASCII case, entries from a
// pool of the system allocator that starts at 128 and grows by 32.
struct CursorRecord {
  HX_MEMORY_CATEGORY(MEM_SYSTEM)
public:
  int platformId;
};

typedef HashTable<CursorRecord, MEM_SYSTEM> CursorHash;

struct CursorTable {
  HX_MEMORY_CATEGORY(MEM_SYSTEM)
public:
  Mutex lock;
  CursorHash* table = nullptr;
  const CursorHash::Entry* current = nullptr;
};

// Built during static initialisation (before any memory category exists) and
// never torn down, so no category ever counts it and it outlives every user.
CursorTable* buildCursorTable() {
  CursorTable* t = new CursorTable;
  if (t) t->table = new CursorHash(97, 128, 32);
  return t;
}

CursorTable* g_cursors = nullptr;

CursorTable& cursors() {
  if (!g_cursors) g_cursors = buildCursorTable();
  return *g_cursors;
}

// Program start: the table exists before main.
const bool g_cursorsBuilt = (cursors(), true);

}  // namespace

void Platform::KeepHeapMapped() {
  // The software renderer allocates and frees large blocks for every batch
  // of draws; with the C library's defaults those go back to the system and
  // come again as fresh pages at each draw (page faults took most of a
  // pan's redraw). Blocks below 256 MB come from the heap, which keeps up to
  // 1 GB free at its top.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void Platform::ReturnFreedHeap() { malloc_trim(0); }

bool Platform::Initialize() {
  KeepHeapMapped();
  iPhone_Detection::s_enableLogging = true;
  iPhone_Detection::s_detect();
  SystemClock::Initialize();
  g_systemFrame.initialize();
  return true;
}

void Platform::Shutdown() { SystemClock::Shutdown(); }

void Platform::Sleep(float seconds) {
  unsigned long long ms = 0;
  if (seconds > 0.0f && std::isfinite(seconds)) {
    // In single precision, as callers write it: 0.02f gives 20, not 19.
    const float whole = std::floor(seconds * 1000.0f);
    ms = whole > 9.0e15f ? 9000000000000000ull : static_cast<unsigned long long>(whole);
  }
  msSleep(ms + 1);
}

void Platform::msSleep(unsigned long long milliseconds) {
  sleepNanoseconds(milliseconds / 1000ull, (milliseconds % 1000ull) * 1000000ull);
}

void Platform::usSleep(unsigned long long microseconds) {
  sleepNanoseconds(microseconds / 1000000ull, (microseconds % 1000000ull) * 1000ull);
}

int Platform::GetCoreFromId(e_CoreId) { return 0; }

bool Platform::SetCurrentCursor(const char* name) {
  CursorTable& t = cursors();
  MutexLock lock(t.lock);
  const CursorHash::Entry* e = name && t.table ? t.table->findEntry(name) : nullptr;
  if (!e) {
    if (!t.current) return true;
    t.current = nullptr;
    return false;
  }
  if (e == t.current) return true;
  t.current = e;
  return SetCurrentCursor(e->record->platformId);
}

bool Platform::SetCurrentCursor(int) { return true; }

bool Platform::AddCursor(const char* name, int platformId) {
  if (!name || !*name) return false;
  CursorTable& t = cursors();
  MutexLock lock(t.lock);
  if (!t.table || t.table->findEntry(name)) return false;
  CursorRecord* r = new CursorRecord;
  if (!r) return false;
  r->platformId = platformId;
  if (t.table->insert(name, r) < 0) {
    delete r;
    return false;
  }
  return true;
}

const char* Platform::GetCurrentCursor() {
  CursorTable& t = cursors();
  MutexLock lock(t.lock);
  return t.current ? t.current->key : nullptr;
}

void Platform::ClearCursors() {
  CursorTable& t = cursors();
  MutexLock lock(t.lock);
  t.current = nullptr;
  if (!t.table) return;
  t.table->forEach([](CursorHash::Entry& e) { delete e.record; });
  t.table->clear();
}
