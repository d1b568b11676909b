// Header in front of every piece of a managed heap block: the node's state,
// its links in its list and in the region, and the payload size after it.
#pragma once

#include <cstdint>

class HalvexMemoryBlock;

struct memNode_s {
  // Magic of a node: free in the region, allocated from the region, or
  // allocated from the system as overflow.
  static constexpr uint32_t kFree = 0xDEADFACEu;
  static constexpr uint32_t kAllocated = 0xFACEDEEDu;
  static constexpr uint32_t kOverflow = 0xABADBEEEu;

  uint32_t magic;
  memNode_s* listPrev;  // previous node in its list (free, allocated or overflow)
  memNode_s* listNext;  // next node in that list
  // Region node: the physically preceding node. Overflow node: the owning
  // block (kept in the same word, read through owner()).
  memNode_s* physPrev;
  memNode_s* physNext;  // region node: the physically following node
  uint32_t size;        // payload size in bytes

  HalvexMemoryBlock* owner() const { return reinterpret_cast<HalvexMemoryBlock*>(physPrev); }
  void setOwner(HalvexMemoryBlock* block) { physPrev = reinterpret_cast<memNode_s*>(block); }
  inline unsigned char* payload();
  static inline memNode_s* fromPayload(void* p);
};

// Bytes of a node header: the five fields rounded up to 16, so payloads keep
// the system allocator's alignment (48 on 64-bit). Every size the heap books
// for a header uses this constant.
inline constexpr uint32_t kMemNodeHeaderSize = (sizeof(memNode_s) + 15u) & ~15u;
// Header offsets inside a region are kept on this boundary after splits.
inline constexpr uint32_t kMemNodeAlign = 32;
// A free node is split only when it exceeds the request by more than this.
inline constexpr uint32_t kMemNodeSplitSlack = 2 * kMemNodeHeaderSize;

static_assert(kMemNodeHeaderSize % 16 == 0, "payloads must stay 16-byte aligned");

inline unsigned char* memNode_s::payload() {
  return reinterpret_cast<unsigned char*>(this) + kMemNodeHeaderSize;
}
inline memNode_s* memNode_s::fromPayload(void* p) {
  return reinterpret_cast<memNode_s*>(static_cast<unsigned char*>(p) - kMemNodeHeaderSize);
}
