// Heap category block: either hands every request to the system functions
// (pass-through, flag bit 0 clear) or manages a region of its own with a
// size-sorted free list, node headers and an overflow path to the system.
#pragma once

#include "platform/memory/HalvexMemoryBlock.h"
#include "platform/memory/memNode_s.h"

class HeapBlock : public HalvexMemoryBlock {
public:
  // Overflow on; no region until initialize.
  HeapBlock(const char* name, uint32_t size, uint32_t flags);
  // Forgets the bookkeeping; the region is released only by shutdown.
  ~HeapBlock() override;

  // Pass-through: true. Managed: false when a region is held already or
  // cannot be obtained; size 0 succeeds without a region (all overflow); a
  // size too small for one node header is refused.
  bool initialize() override;
  // Releases the region; overflow allocations still out are not released.
  bool shutdown() override;
  // Whole region one free node; counters and lists emptied.
  void reset() override;
  void update() override;
  // One "HEAP[...]" line; false only for a final report with memory in use.
  bool report(bool final) override;
  // Smallest fitting free node (most recently freed among equals), split when
  // it exceeds the request by more than kMemNodeSplitSlack; else overflow from
  // the system when enabled; else null.
  void* Alloc(unsigned long size) override;
  // Same pointer when size fits; otherwise a new allocation with the content
  // copied and the old one released. Null (old allocation kept and still
  // valid) when growth fails or p is unknown; a null p allocates.
  void* Resize(void* p, unsigned long size) override;
  // Releases p, merging with free neighbours; unknown pointers are ignored.
  void Free(void* p) override;
  void Free() override;
  // Region memory or an overflow allocation of this block.
  bool isFrom(const void* p) override;
  int getStatus() override;
  uint32_t getActualMemorySize() override;

  uint32_t getAllocCount() const { return m_allocCount; }
  uint32_t getFreeCount() const { return m_freeCount; }
  uint32_t getOverflowCount() const { return m_overflowCount; }
  const memNode_s* getFreeList() const { return m_freeList; }
  const memNode_s* getAllocList() const { return m_allocList; }
  const memNode_s* getOverflowList() const { return m_overflowList; }

  // Status text of a report: "^GNormal^^", "^RLeak^^" (final) or
  // "^GIn-use^^", "^ROverwrite^^", "Unknown".
  static const char* statusText(int status, bool final);

protected:
  // 1 memory in use (only when checkInUse), 2 a node with a wrong magic, else 0.
  virtual int _checkMemory(bool checkInUse);
  // Merges a freed region node with free physical neighbours; returns the survivor.
  virtual memNode_s* _collapseNode(memNode_s* node);
  // Cuts the tail of a node beyond size into a new free node.
  virtual void _splitNode(memNode_s* node, uint32_t size);
  virtual void _addToAllocs(memNode_s* node, bool overflow);
  // Sorted insertion into the free list; an overflow node goes back to the system.
  virtual void _addToFrees(memNode_s* node);

  // The allocated or overflow node whose payload is p, or null.
  memNode_s* _findNode(void* p);
  void _unlink(memNode_s*& head, memNode_s* node);
  void _clearLists();

  memNode_s* m_freeList;
  memNode_s* m_allocList;
  memNode_s* m_overflowList;
  uint32_t m_allocCount;
  uint32_t m_freeCount;
  uint32_t m_overflowCount;
};
