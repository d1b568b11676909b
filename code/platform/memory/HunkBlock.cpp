// Hunk category block: one comparison and two additions per request, rewound
// as a whole after each graphics flush.
#include "platform/memory/HunkBlock.h"

#include <cstdio>

#include "platform/log/logServer.h"

// Hands out memory by moving a cursor through one region, with m_used and m_cursor advancing
// together. Pieces carry no header and are not tracked, so none can be released or resized singly,
// and a rewind invalidates all of them at once. initialize must obtain the region before Alloc can
// succeed.
HunkBlock::HunkBlock(const char* name, uint32_t size, uint32_t flags)
    : HalvexMemoryBlock(name, size, flags), m_used(0), m_cursor(nullptr) {}

HunkBlock::~HunkBlock() {}

bool HunkBlock::initialize() {
  if (m_region || m_size == 0) return false;
  void* region = nullptr;
  if (!m_allocFunc(m_size, &region) || !region) return false;
  m_region = static_cast<unsigned char*>(region);
  reset();
  m_ready = true;
  return true;
}

bool HunkBlock::shutdown() {
  if (m_region) {
    void* region = m_region;
    m_freeFunc(&region);
    m_region = nullptr;
  }
  reset();
  m_ready = false;
  return true;
}

void HunkBlock::reset() {
  MutexLock lock(m_mutex);
  m_used = 0;
  m_cursor = m_region;
  // With no region the size drops to 0, so Alloc refuses every request and a later initialize
  // answers false.
  if (!m_region) m_size = 0;
}

void HunkBlock::update() {}

void* HunkBlock::Alloc(unsigned long size) {
  if (size == 0 || size > m_size || !m_cursor) return nullptr;
  // Rounds up to a multiple of kAlign, which must be a power of two for the mask to work. If it
  // were 16, a request of 20 would take 32.
  const uint32_t n = (static_cast<uint32_t>(size) + (kAlign - 1)) & ~(kAlign - 1);
  if (n > m_size - m_used) return nullptr;
  unsigned char* p = m_cursor;
  m_cursor += n;
  m_used += n;
  if (m_used > m_peakSize) m_peakSize = m_used;
  return p;
}

void* HunkBlock::Resize(void*, unsigned long) { return nullptr; }

// The pointer is ignored: freeing any piece rewinds the whole hunk.
void HunkBlock::Free(void*) { _resetHunk(); }

void HunkBlock::Free() { _resetHunk(); }

void HunkBlock::_resetHunk() {
  MutexLock lock(m_mutex);
  // The peak and the old contents are left as they are.
  m_used = 0;
  m_cursor = m_region;
}

uint32_t HunkBlock::getActualMemorySize() { return m_used; }

// Groups the digits by thousands; %03d keeps inner zeroes, so 1002003 splits into 1, 2 and 3 and
// prints as "1,002,003".
void HunkBlock::formatBytes(char* out, unsigned long size, uint32_t v) {
  if (v >= 1000000000u)
    std::snprintf(out, size, "%s%d,%03d,%03d,%03d", "", static_cast<int>(v / 1000000000u),
                  static_cast<int>(v / 1000000u % 1000u), static_cast<int>(v / 1000u % 1000u),
                  static_cast<int>(v % 1000u));
  else if (v >= 1000000u)
    std::snprintf(out, size, "%s%d,%03d,%03d", "", static_cast<int>(v / 1000000u),
                  static_cast<int>(v / 1000u % 1000u), static_cast<int>(v % 1000u));
  else if (v >= 1000u)
    std::snprintf(out, size, "%s%d,%03d", "", static_cast<int>(v / 1000u), static_cast<int>(v % 1000u));
  else
    std::snprintf(out, size, "%s%d", "", static_cast<int>(v));
}

bool HunkBlock::report(bool) {
  char used[512], unmanaged[512], size[512], peak[512];
  formatBytes(used, sizeof used, m_used);
  formatBytes(unmanaged, sizeof unmanaged, m_unmanagedSize);
  formatBytes(size, sizeof size, m_size);
  formatBytes(peak, sizeof peak, m_peakSize);
  TW_LOG_INFO("HUNK[ ^C%8s^^ ][ %s ( %s ) / ^Y%s^^ ( ^G%s^^ ) ]\f", m_name, used,
                              unmanaged, size, peak);
  return true;
}
