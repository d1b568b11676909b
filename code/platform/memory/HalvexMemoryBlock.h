// Abstract base of the memory blocks behind the categories: names, counters,
// the region, the lock and the three system functions every block draws on.
#pragma once

#include <cstdint>

#include "platform_linux/Mutex.h"

class HalvexMemoryBlock {
public:
  // System functions of a block. Each answers true on success; the result of
  // an allocation or reallocation is stored through the pointer address (a
  // failed reallocation leaves *p untouched, the old memory still valid).
  typedef bool (*AllocFunc)(unsigned long size, void** result);
  typedef bool (*ReallocFunc)(unsigned long size, void** p);
  typedef void (*FreeFunc)(void** p);

  static bool systemAllocate(unsigned long size, void** result);
  static bool systemReallocate(unsigned long size, void** p);
  static void systemFree(void** p);

  // Zeroed counters, no region, not ready, no overflow, index -1, system
  // functions. The name must outlive the block.
  HalvexMemoryBlock(const char* name, uint32_t size, uint32_t flags);
  virtual ~HalvexMemoryBlock();
  HalvexMemoryBlock(const HalvexMemoryBlock&) = delete;
  HalvexMemoryBlock& operator=(const HalvexMemoryBlock&) = delete;

  // Obtains the block's region (when it has one); false when it cannot.
  virtual bool initialize() = 0;
  // Releases the region; the block refuses or passes on requests afterwards.
  virtual bool shutdown() = 0;
  // Forgets every allocation and starts over with the whole region free.
  virtual void reset() = 0;
  virtual void update() = 0;
  // Writes one line of statistics; false when a final report finds memory in use.
  virtual bool report(bool final) = 0;
  // Null when the block cannot serve the request.
  virtual void* Alloc(unsigned long size) = 0;
  // Null when the block cannot grow the allocation (see each block).
  virtual void* Resize(void* p, unsigned long size) = 0;
  virtual void Free(void* p) = 0;
  // Whole-block release (a hunk rewinds, a heap does nothing).
  virtual void Free() = 0;
  // Bytes in use as the manager totals them.
  virtual uint32_t getCurrentSize() const;
  // True when p lies in the block's region (start and end included).
  virtual bool isFrom(const void* p);
  // 0 normal, 1 memory in use, 2 overwritten headers.
  virtual int getStatus();
  virtual void setMemoryFuncs(AllocFunc alloc, FreeFunc free, ReallocFunc realloc);
  virtual void setOverflow(bool overflow);
  virtual uint32_t getActualMemorySize() = 0;

  // Books memory taken outside the manager (raises the unmanaged peak).
  void allocUnmanagedMemory(unsigned long n);
  // Releases booked memory; never below zero.
  void freeUnmanagedMemory(unsigned long n);

  const char* getName() const { return m_name; }
  uint32_t getSize() const { return m_size; }
  uint32_t getPeakSize() const { return m_peakSize; }
  uint32_t getUnmanagedSize() const { return m_unmanagedSize; }
  uint32_t getUnmanagedPeak() const { return m_unmanagedPeak; }
  const unsigned char* getRegion() const { return m_region; }
  bool isReady() const { return m_ready; }
  bool getOverflow() const { return m_overflow; }
  int getIndex() const { return m_index; }
  void setIndex(int index) { m_index = index; }
  uint32_t getFlags() const { return m_flags; }
  // Flag bit 0: a heap block manages a region of its own.
  bool isManaged() const { return (m_flags & 1u) != 0; }
  // True for a block that owns no memory and hands requests to its functions.
  bool isPassThrough() const { return m_passThrough; }
  // A pass-through block still on the three system functions: the manager
  // calls the system allocator for it directly.
  bool isPlainSystem() const { return m_plainSystem; }
  // Fast ownership test: p lies in the region (start and end included).
  bool inRegion(const void* p) const {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    return m_region && c >= m_region && c <= m_region + m_size;
  }
  // Live allocations the block owns outside its region (overflow nodes).
  uint32_t getOutsideCount() const { return m_outsideCount; }
  Mutex& getMutex() { return m_mutex; }

protected:
  const char* m_name;
  uint32_t m_size;
  uint32_t m_currentSize;
  uint32_t m_peakSize;
  uint32_t m_unmanagedSize;
  uint32_t m_unmanagedPeak;
  unsigned char* m_region;
  bool m_ready;
  bool m_overflow;
  Mutex m_mutex;
  int m_index;
  uint32_t m_flags;
  bool m_passThrough;
  bool m_plainSystem;
  uint32_t m_outsideCount;
  AllocFunc m_allocFunc;
  ReallocFunc m_reallocFunc;
  FreeFunc m_freeFunc;
};
