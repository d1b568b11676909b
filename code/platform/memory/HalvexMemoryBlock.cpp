// Shared parts of every memory block: system functions, ownership test and
// unmanaged-memory bookkeeping.
#include "platform/memory/HalvexMemoryBlock.h"

#include <cstdlib>

// Supplies the malloc-based default functions, the starting state and the plain parts that memory
// blocks inherit. A derived block serves its requests through m_allocFunc, m_reallocFunc and
// m_freeFunc, which the constructor points at the system functions and setMemoryFuncs can replace.
// Unmanaged memory is only counted here, under m_mutex; the bookkeeping neither allocates nor
// releases it.
bool HalvexMemoryBlock::systemAllocate(unsigned long size, void** result) {
  *result = std::malloc(size);
  return *result != nullptr;
}

bool HalvexMemoryBlock::systemReallocate(unsigned long size, void** p) {
  void* q = std::realloc(*p, size);
  if (!q) return false;
  *p = q;
  return true;
}

void HalvexMemoryBlock::systemFree(void** p) {
  std::free(*p);
  *p = nullptr;
}

HalvexMemoryBlock::HalvexMemoryBlock(const char* name, uint32_t size, uint32_t flags)
    : m_name(name), m_size(size), m_currentSize(0), m_peakSize(0), m_unmanagedSize(0),
      m_unmanagedPeak(0), m_region(nullptr), m_ready(false), m_overflow(false), m_index(-1),
      m_flags(flags), m_passThrough(false), m_plainSystem(false), m_outsideCount(0), m_allocFunc(systemAllocate), m_reallocFunc(systemReallocate),
      m_freeFunc(systemFree) {}

HalvexMemoryBlock::~HalvexMemoryBlock() {}

uint32_t HalvexMemoryBlock::getCurrentSize() const { return m_currentSize; }

bool HalvexMemoryBlock::isFrom(const void* p) { return inRegion(p); }

int HalvexMemoryBlock::getStatus() { return 0; }

void HalvexMemoryBlock::setMemoryFuncs(AllocFunc alloc, FreeFunc free, ReallocFunc realloc) {
  // A null function falls back to the system one, so a block always works.
  m_allocFunc = alloc ? alloc : systemAllocate;
  m_freeFunc = free ? free : systemFree;
  m_reallocFunc = realloc ? realloc : systemReallocate;
  // Worked out again on each call: a pass-through block given three nulls is plain again, while a
  // single foreign function makes this false.
  m_plainSystem = m_passThrough && m_allocFunc == systemAllocate && m_freeFunc == systemFree &&
                  m_reallocFunc == systemReallocate;
}

void HalvexMemoryBlock::setOverflow(bool overflow) { m_overflow = overflow; }

void HalvexMemoryBlock::allocUnmanagedMemory(unsigned long n) {
  MutexLock lock(m_mutex);
  m_unmanagedSize += static_cast<uint32_t>(n);
  if (m_unmanagedSize > m_unmanagedPeak) m_unmanagedPeak = m_unmanagedSize;
}

void HalvexMemoryBlock::freeUnmanagedMemory(unsigned long n) {
  MutexLock lock(m_mutex);
  // Clamped because the counter is unsigned: releasing 300 bytes when 200 are booked gives 0
  // instead of wrapping round.
  m_unmanagedSize = n >= m_unmanagedSize ? 0 : m_unmanagedSize - static_cast<uint32_t>(n);
}
