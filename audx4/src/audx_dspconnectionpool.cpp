// The connection pool: blocks of connections with their list nodes and levels.
#include "audx_dspconnectionpool.h"

#include <cstdint>
#include <new>

#include "audx_dspconnectioni.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {
int maxOf(int a, int b) { return a > b ? a : b; }
// Sizes one connection's share for its target, current and delta runs, hence the 3. There are at
// least 2 rows, and a row is never narrower than the row count: maxoutput 6 with maxinput 2 gives
// 6 * 6 * 3 = 108 floats.
unsigned int levelFloatsPerConnection(int maxoutput, int maxinput) {
  return static_cast<unsigned int>(maxOf(2, maxoutput) * maxOf(maxoutput, maxinput) * 3);
}
}  // namespace

DSPConnectionPool::DSPConnectionPool() {
  mUsedHead.data = this;
  mFreeHead.data = this;
}

DSPConnectionPool::~DSPConnectionPool() { close(); }

AUDX_RESULT DSPConnectionPool::init(SystemI* system, int count, int maxoutput, int maxinput) {
  if (count < 0 || maxoutput < 0 || maxinput < 0 || maxinput > DSPConnectionI::kMaxColumns) return AUDX_ERR_INVALID_PARAM;
  // Must run before the fields below change: close() uses the old mPerBlock to know how many
  // connections to destroy in each block.
  close();
  mSystem = system;
  mMaxOutputLevels = maxoutput;
  mMaxInputLevels = maxinput;
  // Rounds up to a multiple of 128, always past count itself: 0 and 127 give 128, 128 gives 256.
  mPerBlock = (count + 128) / 128 * 128;
  return _grow();
}

// Fills the first empty slot, recognised by its null connectionMemory, and builds every connection
// in place. Objects are constructed only once all three allocations have succeeded, which close()
// relies on.
AUDX_RESULT DSPConnectionPool::_grow() {
  int slot = 0;
  while (slot < kMaxBlocks && mBlock[slot].connectionMemory) ++slot;
  if (slot == kMaxBlocks) return AUDX_ERR_INTERNAL;
  Block& b = mBlock[slot];
  const unsigned int n = static_cast<unsigned int>(mPerBlock);
  b.connectionMemory = AUDX_Memory_Calloc(n * sizeof(DSPConnectionI) + 16);
  if (!b.connectionMemory) return AUDX_ERR_MEMORY;
  b.nodes = static_cast<LinkedListNode*>(AUDX_Memory_Calloc(n * sizeof(LinkedListNode)));
  if (!b.nodes) return AUDX_ERR_MEMORY;
  b.levelMemory = static_cast<float*>(
      AUDX_Memory_Calloc(n * levelFloatsPerConnection(mMaxOutputLevels, mMaxInputLevels) * sizeof(float)));
  if (!b.levelMemory) return AUDX_ERR_MEMORY;
  // Rounds up to the next 16-byte boundary; the 16 spare bytes allocated above leave room for the
  // shift. An address ending in 0x8 moves up 8 bytes, one ending in 0x0 stays.
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(b.connectionMemory) + 15) & ~static_cast<uintptr_t>(15);
  b.connections = reinterpret_cast<DSPConnectionI*>(aligned);
  float* cursor = b.levelMemory;
  for (unsigned int i = 0; i < n; ++i) {
    DSPConnectionI* c = new (b.connections + i) DSPConnectionI();
    // init takes the cursor by reference and moves it on, so consecutive connections get
    // consecutive slices of levelMemory.
    c->init(cursor, mMaxOutputLevels, mMaxInputLevels);
    LinkedListNode* node = new (b.nodes + i) LinkedListNode();
    node->data = c;
    c->mPoolNode = node;
    // Inserting before the head appends at the tail, so a new block is handed out in index order.
    node->addBefore(&mFreeHead);
  }
  return AUDX_OK;
}

AUDX_RESULT DSPConnectionPool::_lock(bool lock) {
  if (!lock || !mSystem || !mSystem->mConnectionCrit) return AUDX_OK;
  return AUDX_OS_CriticalSection_Enter(mSystem->mConnectionCrit);
}

// Tests the same conditions as _lock, so the critical section is left only if it was entered.
void DSPConnectionPool::_unlock(bool lock) {
  if (lock && mSystem && mSystem->mConnectionCrit) AUDX_OS_CriticalSection_Leave(mSystem->mConnectionCrit);
}

AUDX_RESULT DSPConnectionPool::alloc(DSPConnectionI** connection, bool lock) {
  if (!connection) return AUDX_ERR_INVALID_PARAM;
  AUDX_RESULT r = _lock(lock);
  if (r != AUDX_OK) return r;
  // Growth happens under the lock, and a failure has to release it before returning.
  if (mFreeHead.isEmpty() && (r = _grow()) != AUDX_OK) {
    _unlock(lock);
    return r;
  }
  LinkedListNode* node = mFreeHead.next;
  DSPConnectionI* c = static_cast<DSPConnectionI*>(node->data);
  node->removeNode();
  node->addBefore(&mUsedHead);
  // Set on every alloc because free() clears both.
  c->mInputNode.data = c;
  c->mOutputNode.data = c;
  *connection = c;
  _unlock(lock);
  return AUDX_OK;
}

AUDX_RESULT DSPConnectionPool::free(DSPConnectionI* connection, bool lock) {
  if (!connection) return AUDX_ERR_INVALID_PARAM;
  AUDX_RESULT r = _lock(lock);
  if (r != AUDX_OK) return r;
  connection->mInputNode.removeNode();
  connection->mInputNode.data = nullptr;
  connection->mOutputNode.removeNode();
  connection->mOutputNode.data = nullptr;
  connection->mInputUnit = nullptr;
  connection->mOutputUnit = nullptr;
  connection->mPoolNode->removeNode();
  // Right after the head is where alloc() looks first. The object is not destroyed, so its old
  // levels stay until the next user resets them.
  connection->mPoolNode->addAfter(&mFreeHead);
  _unlock(lock);
  return AUDX_OK;
}

// Also destroys connections still handed out, so pointers obtained from alloc() are invalid
// afterwards. It takes no lock itself.
AUDX_RESULT DSPConnectionPool::close() {
  for (Block& b : mBlock) {
    if (b.connectionMemory && b.nodes && b.levelMemory)
      for (int i = 0; i < mPerBlock; ++i) b.connections[i].~DSPConnectionI();
    AUDX_Memory_Free(b.connectionMemory);
    AUDX_Memory_Free(b.nodes);
    AUDX_Memory_Free(b.levelMemory);
    b = Block{};
  }
  // The heads still link to nodes in the memory just freed, so both lists must be emptied before
  // the pool is used again.
  mUsedHead.initNode();
  mFreeHead.initNode();
  mUsedHead.data = this;
  mFreeHead.data = this;
  return AUDX_OK;
}

int DSPConnectionPool::blocksInUse() const {
  int n = 0;
  for (const Block& b : mBlock)
    if (b.connectionMemory) ++n;
  return n;
}

// Repeats the size formulas of _grow(), so the two must change together.
AUDX_RESULT DSPConnectionPool::getMemoryUsedImpl(MemoryTracker* tracker) {
  const unsigned int n = static_cast<unsigned int>(mPerBlock);
  for (const Block& b : mBlock) {
    if (!b.connectionMemory) continue;
    MemoryTracker::add(tracker, 13, n * sizeof(DSPConnectionI) + 16);
    MemoryTracker::add(tracker, 13, n * sizeof(LinkedListNode));
    MemoryTracker::add(tracker, 13, n * levelFloatsPerConnection(mMaxOutputLevels, mMaxInputLevels) * 4);
  }
  return AUDX_OK;
}

AUDX_RESULT DSPConnectionPool::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mCounted, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

}  // namespace AUDX
