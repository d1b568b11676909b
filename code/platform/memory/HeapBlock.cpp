// Heap category block: pass-through to the system functions, or a managed
// region with a size-sorted free list, node splitting and merging, and an
// overflow path to the system when the region has no room.
#include "platform/memory/HeapBlock.h"

#include <cmath>
#include <cstring>

#include "platform/log/logServer.h"

namespace {
// Serves heap requests from nodes, each a header of H bytes followed by its payload. physPrev and
// physNext link region neighbours in address order, while listPrev and listNext hold a node in the
// free, allocated or overflow list, as its magic tells. Alloc moves a node from the free list to
// the allocated list, and Free merges it with its neighbours before putting it back. m_currentSize
// counts payloads handed out plus the headers of all nodes, free ones included. Resize and report
// call other locking methods while holding m_mutex, so the same thread must be able to lock it
// again.
constexpr uint32_t H = kMemNodeHeaderSize;
// Largest request a node can describe (its size is a 32-bit word).
constexpr unsigned long kMaxRequest = 0xFFFFFFFFul - H - kMemNodeAlign;
constexpr double kMiB = 1.0 / 1048576.0;
}  // namespace

HeapBlock::HeapBlock(const char* name, uint32_t size, uint32_t flags)
    : HalvexMemoryBlock(name, size, flags), m_freeList(nullptr), m_allocList(nullptr),
      m_overflowList(nullptr), m_allocCount(0), m_freeCount(0), m_overflowCount(0) {
  m_overflow = true;
  m_passThrough = !isManaged();
  // The base constructor has just installed the three system functions, so a pass-through block
  // starts out plain.
  m_plainSystem = m_passThrough;
}

HeapBlock::~HeapBlock() { _clearLists(); }

// Only drops the pointers and counts; no node memory is released here.
void HeapBlock::_clearLists() {
  m_freeList = m_allocList = m_overflowList = nullptr;
  m_outsideCount = 0;
  m_allocCount = m_freeCount = m_overflowCount = 0;
}

bool HeapBlock::initialize() {
  if (!isManaged()) {
    m_ready = true;
    return true;
  }
  if (m_region) return false;
  if (m_size != 0) {
    if (m_size < H + 16) return false;  // not even one useful node
    void* region = nullptr;
    if (!m_allocFunc(m_size, &region) || !region) return false;
    m_region = static_cast<unsigned char*>(region);
  }
  // Needs m_region already set, since reset builds the first free node inside it.
  reset();
  m_ready = true;
  return true;
}

bool HeapBlock::shutdown() {
  if (isManaged()) {
    _checkMemory(true);
    if (m_region) {
      void* region = m_region;
      m_freeFunc(&region);
      // Cleared before reset, which then takes its branch without a region and does not write to
      // the released memory.
      m_region = nullptr;
    }
    reset();
  }
  m_ready = false;
  return true;
}

void HeapBlock::reset() {
  MutexLock lock(m_mutex);
  _clearLists();
  if (m_region) {
    // The zeroes also null the links of the first node, which therefore has no neighbour on either
    // side.
    std::memset(m_region, 0, m_size);
    memNode_s* node = reinterpret_cast<memNode_s*>(m_region);
    node->magic = memNode_s::kFree;
    node->size = m_size - H;
    m_freeList = node;
    // The header of the single free node counts as used; _checkMemory expects exactly this value
    // from an empty region.
    m_currentSize = H;
  } else {
    m_currentSize = 0;
  }
}

void HeapBlock::update() {}

void HeapBlock::Free() {}

void* HeapBlock::Alloc(unsigned long size) {
  if (size == 0) return nullptr;
  if (!isManaged()) {
    void* p = nullptr;
    return m_allocFunc(size, &p) ? p : nullptr;
  }
  if (size > kMaxRequest) return nullptr;
  const uint32_t n = static_cast<uint32_t>(size);

  MutexLock lock(m_mutex);
  // The list runs from small to large, so the first node that fits is also the tightest fit.
  memNode_s* node = m_freeList;
  while (node && node->size < n) node = node->listNext;
  bool overflow = false;
  if (node) {
    // Taken out before the split, because _splitNode changes the size by which the free list is
    // sorted.
    _unlink(m_freeList, node);
    if (node->size - n > kMemNodeSplitSlack) _splitNode(node, n);
  } else {
    if (!m_overflow) return nullptr;
    void* raw = nullptr;
    if (!m_allocFunc(static_cast<unsigned long>(n) + H, &raw) || !raw) return nullptr;
    node = static_cast<memNode_s*>(raw);
    node->listPrev = node->listNext = node->physNext = nullptr;
    node->size = n;
    m_currentSize += H;
    ++m_overflowCount;
    overflow = true;
  }
  _addToAllocs(node, overflow);
  ++m_allocCount;
  // Adds the node's real size, which can exceed the request when the split was skipped or rounded
  // up; Free subtracts the same field.
  m_currentSize += node->size;
  if (m_currentSize > m_peakSize) m_peakSize = m_currentSize;
  return node->payload();
}

void HeapBlock::_splitNode(memNode_s* node, uint32_t size) {
  // Keep the following header on the node boundary, counted from the region.
  const uintptr_t payloadOff = static_cast<uintptr_t>(node->payload() - m_region);
  // Rounds the end of the payload up to the node boundary. If kMemNodeAlign were 16, offset 32 and
  // size 20 would give end 64 and kept 32.
  const uintptr_t end = (payloadOff + size + kMemNodeAlign - 1) & ~uintptr_t(kMemNodeAlign - 1);
  const uint32_t kept = static_cast<uint32_t>(end - payloadOff);
  // Also keeps the subtraction for rest->size above zero; the caller then gets the whole node.
  if (node->size <= kept + H) return;  // nothing worth a node left

  memNode_s* rest = reinterpret_cast<memNode_s*>(node->payload() + kept);
  rest->size = node->size - kept - H;
  rest->listPrev = rest->listNext = nullptr;
  rest->physPrev = node;
  rest->physNext = node->physNext;
  if (node->physNext) node->physNext->physPrev = rest;
  node->physNext = rest;
  node->size = kept;
  // Pays for the new header. From an empty region at H, a split Alloc reaches H + H + kept; Free
  // takes off kept and the merge takes off H, which leads back to H.
  m_currentSize += H;
  _addToFrees(rest);
}

void HeapBlock::_addToAllocs(memNode_s* node, bool overflow) {
  memNode_s*& head = overflow ? m_overflowList : m_allocList;
  node->magic = overflow ? memNode_s::kOverflow : memNode_s::kAllocated;
  if (overflow) {
    node->setOwner(this);
    node->physNext = nullptr;
    ++m_outsideCount;
  }
  node->listPrev = nullptr;
  node->listNext = head;
  if (head) head->listPrev = node;
  head = node;
}

void HeapBlock::_addToFrees(memNode_s* node) {
  if (node->magic == memNode_s::kOverflow) {
    node->magic = 0;
    void* raw = node;
    m_freeFunc(&raw);
    // Free has already subtracted the payload, so only the header added by Alloc is left to take
    // off.
    m_currentSize -= H;
    --m_outsideCount;
    return;
  }
  node->magic = memNode_s::kFree;
  memNode_s* prev = nullptr;
  memNode_s* at = m_freeList;
  // The strict comparison stops before nodes of equal size: a freed 128 goes ahead of a 128
  // already listed and is reused first.
  while (at && at->size < node->size) {
    prev = at;
    at = at->listNext;
  }
  node->listPrev = prev;
  node->listNext = at;
  if (at) at->listPrev = node;
  if (prev)
    prev->listNext = node;
  else
    m_freeList = node;
}

// The head must belong to the list that holds the node, because a node without listPrev is taken
// to be the first and the head is moved on.
void HeapBlock::_unlink(memNode_s*& head, memNode_s* node) {
  if (node->listPrev)
    node->listPrev->listNext = node->listNext;
  else
    head = node->listNext;
  if (node->listNext) node->listNext->listPrev = node->listPrev;
  node->listPrev = node->listNext = nullptr;
}

memNode_s* HeapBlock::_findNode(void* p) {
  unsigned char* c = static_cast<unsigned char*>(p);
  // A payload starts at least H bytes into the region, so the header read below lies inside it.
  if (m_region && c >= m_region + H && c < m_region + m_size) {
    memNode_s* node = memNode_s::fromPayload(p);
    if (node->magic == memNode_s::kAllocated) return node;
  }
  // Only headers known to be ours are read: foreign pointers are never
  // dereferenced, so the lists are searched instead.
  for (memNode_s* n = m_allocList; n; n = n->listNext)
    if (n->payload() == c) return n;
  for (memNode_s* n = m_overflowList; n; n = n->listNext)
    if (n->payload() == c) return n;
  return nullptr;
}

// One step to each side is enough: every Free merges at once and a split leaves its rest beside
// nodes in use, so two free nodes never stay adjacent. With free neighbours of 100 and 60, a freed
// 40 becomes one node of 200 + 2 * H.
memNode_s* HeapBlock::_collapseNode(memNode_s* node) {
  if (node->magic == memNode_s::kOverflow) return node;
  memNode_s* prev = node->physPrev;
  if (prev && prev->magic == memNode_s::kFree) {
    // Leaves the list before it grows, so that _addToFrees can insert it again at its new sorted
    // place.
    _unlink(m_freeList, prev);
    prev->size += node->size + H;
    prev->physNext = node->physNext;
    if (node->physNext) node->physNext->physPrev = prev;
    // Wipes the mark of the absorbed header, so a stale pointer to it no longer passes as an
    // allocated node.
    node->magic = 0;
    m_currentSize -= H;
    node = prev;
  }
  // When the previous node has taken over, its physNext was updated above, so this still looks at
  // the neighbour after the freed node.
  memNode_s* next = node->physNext;
  if (next && next->magic == memNode_s::kFree) {
    _unlink(m_freeList, next);
    node->size += next->size + H;
    node->physNext = next->physNext;
    if (next->physNext) next->physNext->physPrev = node;
    next->magic = 0;
    m_currentSize -= H;
  }
  return node;
}

void HeapBlock::Free(void* p) {
  if (!p) return;
  if (!isManaged()) {
    m_freeFunc(&p);
    return;
  }
  MutexLock lock(m_mutex);
  memNode_s* node = _findNode(p);
  if (!node) return;
  // The magic selects the list, so this has to come before _addToFrees changes it.
  _unlink(node->magic == memNode_s::kOverflow ? m_overflowList : m_allocList, node);
  m_currentSize -= node->size;
  node = _collapseNode(node);
  _addToFrees(node);
  ++m_freeCount;
}

void* HeapBlock::Resize(void* p, unsigned long size) {
  if (!isManaged()) {
    // Answers null without calling the function, so p stays allocated. A managed block given size
    // 0 returns a known p unchanged.
    if (size == 0) return nullptr;
    void* q = p;
    return m_reallocFunc(size, &q) ? q : nullptr;
  }
  if (!p) return Alloc(size);
  MutexLock lock(m_mutex);
  memNode_s* node = _findNode(p);
  if (!node) return nullptr;
  if (size <= node->size) return p;
  void* q = Alloc(size);
  if (!q) return nullptr;  // the old allocation stays valid
  // Only growth gets here, so the whole old payload fits into the new one.
  std::memcpy(q, p, node->size);
  Free(p);
  return q;
}

bool HeapBlock::isFrom(const void* p) {
  // A pass-through block keeps no record of what it handed out, so it claims no pointer.
  if (!isManaged()) return false;
  if (HalvexMemoryBlock::isFrom(p)) return true;
  if (!m_overflowList) return false;
  MutexLock lock(m_mutex);
  for (memNode_s* n = m_overflowList; n; n = n->listNext)
    if (n->payload() == p) return true;
  return false;
}

int HeapBlock::getStatus() {
  if (!isManaged()) return 0;
  return _checkMemory(true);
}

int HeapBlock::_checkMemory(bool checkInUse) {
  MutexLock lock(m_mutex);
  if (checkInUse) {
    const uint32_t empty = m_region ? H : 0;
    if (m_allocCount != m_freeCount || m_currentSize != empty) return 1;
  }
  for (const memNode_s* n = m_allocList; n; n = n->listNext)
    if (n->magic != memNode_s::kAllocated) return 2;
  for (const memNode_s* n = m_overflowList; n; n = n->listNext)
    if (n->magic != memNode_s::kOverflow) return 2;
  for (const memNode_s* n = m_freeList; n; n = n->listNext)
    if (n->magic != memNode_s::kFree) return 2;
  return 0;
}

uint32_t HeapBlock::getActualMemorySize() {
  // Takes off one header for each live allocation: after 10 Allocs and 7 Frees, 3 * H.
  return m_currentSize + m_unmanagedSize - H * (m_allocCount - m_freeCount);
}

const char* HeapBlock::statusText(int status, bool final) {
  switch (status) {
    case 0: return "^GNormal^^";
    case 1: return final ? "^RLeak^^" : "^GIn-use^^";
    case 2: return "^ROverwrite^^";
    default: return "Unknown";
  }
}

bool HeapBlock::report(bool final) {
  MutexLock lock(m_mutex);
  const int status = getStatus();
  int freeNodes = 0;
  double total = 0.0, largest = 0.0;
  for (const memNode_s* n = m_freeList; n; n = n->listNext) {
    ++freeNodes;
    total += n->size;
    if (n->size > largest) largest = n->size;
  }
  // The share of free bytes outside the largest free node: nodes of 300 and 100 give 25%, a single
  // node 0%. Without free bytes the result is NaN, which avoids dividing by zero.
  const double fragmentation = total > 0.0 ? (1.0 - largest / total) * 100.0 : std::nan("");
  TW_LOG_INFO(
      "HEAP[ ^B%8s^^ ][ %5.2f ( %5.2f ) / ^Y%5.2f^^ ( ^G%5.2f^^ : ^W%5.2f%%^^[%d] ) ]: "
      "[%d] ^RAllocs^^ [%d] ^BFrees^^ [%d] ^COverflow^^ : %s\f",
      m_name, m_currentSize * kMiB, m_unmanagedSize * kMiB,
      (static_cast<double>(m_size) + m_unmanagedSize) * kMiB, m_peakSize * kMiB, fragmentation,
      freeNodes, static_cast<int>(m_allocCount), static_cast<int>(m_freeCount),
      static_cast<int>(m_overflowCount), statusText(status, final));
  // Covers both empty states: H with a region, 0 without one.
  return !final || m_currentSize <= H;
}
