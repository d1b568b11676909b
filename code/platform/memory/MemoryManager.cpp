// Routing of every allocation to its category's block, the set-up from the
// category table, the memory reports and the shutdown.
#include "platform/memory/MemoryManager.h"

#include <cstdlib>
#include <new>

#include "platform/log/logServer.h"
#include "platform/memory/HeapBlock.h"
#include "platform/memory/HunkBlock.h"
#include "platform_linux/Mutex.h"

// Keeps one array of blocks indexed by category and a second, compact array of the blocks that are
// not pass-through. Set-up fills both from the table rows. Alloc then goes by the category's
// index, while Free, and Resize for pass-through heaps, look for the block that holds the pointer.
// Until set-up completes, requests fall through to malloc, realloc and free, so Free has to cope
// with memory taken before the switch. The state is static, so constructing a manager discards the
// blocks of an earlier one.
HalvexMemoryBlock** MemoryManager::_blocks = nullptr;
HalvexMemoryBlock** MemoryManager::_owners = nullptr;
int MemoryManager::_ownerCount = 0;
unsigned MemoryManager::_blockCount = 0;
bool MemoryManager::_initialized = false;
Mutex MemoryManager::_mutex;

namespace {
// Block records always come from the system allocator, so releasing them
// never depends on the state of a category.
void destroyBlock(HalvexMemoryBlock* block) {
  block->shutdown();
  // addBlock builds blocks by placement new in malloc memory, so the destructor is run by hand and
  // the bytes go back through free.
  block->~HalvexMemoryBlock();
  std::free(block);
}
}  // namespace

MemoryManager::MemoryManager(unsigned count) {
  // Must come before _blockCount is zeroed, because _releaseBlocks counts on it to find the old
  // blocks.
  _releaseBlocks();
  _initialized = false;
  _blockCount = 0;
  if (count != 0) {
    // calloc leaves each slot null, which the other methods read as an empty category.
    _blocks = static_cast<HalvexMemoryBlock**>(std::calloc(count, sizeof(HalvexMemoryBlock*)));
    _owners = static_cast<HalvexMemoryBlock**>(std::calloc(count, sizeof(HalvexMemoryBlock*)));
    if (_blocks && _owners) {
      _blockCount = count;
    } else {
      // If either array is missing neither is kept; the count stays 0 and addBlock refuses every
      // row.
      std::free(_blocks);
      std::free(_owners);
      _blocks = _owners = nullptr;
    }
  }
}

MemoryManager::~MemoryManager() {
  _releaseBlocks();
  _initialized = false;
}

void MemoryManager::_releaseBlocks() {
  if (_blocks) {
    for (unsigned i = 0; i < _blockCount; ++i)
      if (_blocks[i]) destroyBlock(_blocks[i]);
  }
  std::free(_blocks);
  std::free(_owners);
  // _blockCount keeps its value, so after a shutdown a category can be in range while _blocks is
  // null. Code that indexes the array must test the pointer or _initialized first.
  _blocks = _owners = nullptr;
  _ownerCount = 0;
}

void MemoryManager::_rebuildOwners() {
  _ownerCount = 0;
  for (unsigned i = 0; i < _blockCount; ++i)
    if (_blocks[i] && !_blocks[i]->isPassThrough()) _owners[_ownerCount++] = _blocks[i];
}

int MemoryManager::addBlock(MemoryBlockData* row, bool initialise) {
  if (!row || !_blocks || row->index < 0 || static_cast<unsigned>(row->index) >= _blockCount)
    return -1;
  HalvexMemoryBlock* block = nullptr;
  if (row->kind == MEMBLOCK_HEAP) {
    void* mem = std::malloc(sizeof(HeapBlock));
    if (mem) block = new (mem) HeapBlock(row->name, row->size, row->flags);
  } else if (row->kind == MEMBLOCK_HUNK) {
    void* mem = std::malloc(sizeof(HunkBlock));
    if (mem) block = new (mem) HunkBlock(row->name, row->size, row->flags);
  }
  if (!block) return -1;
  if (initialise) {
    // The new block is initialised before it enters the table, so on failure the block already at
    // this index stays in service.
    if (!block->initialize()) {
      destroyBlock(block);
      return -1;
    }
    block->setIndex(row->index);
  }
  HalvexMemoryBlock* old = _blocks[row->index];
  _blocks[row->index] = block;
  // Rebuilding before old is destroyed keeps _owners free of pointers to a released block.
  _rebuildOwners();
  if (old) destroyBlock(old);
  return row->index;
}

bool MemoryManager::initMemoryBlocks(MemoryBlockData* table, int count) {
  if (count <= 0) return true;
  for (int i = 0; i < count; ++i) {
    // With false, addBlock neither initialises the block nor gives it an index, so both happen
    // below. Free later compares that index with the category named by the caller.
    const int index = addBlock(table ? &table[i] : nullptr, false);
    if (index == -1) {
      TW_LOG_INFO("^WMemory Initialize: ^RFailed!^^^^\n\f");
      return false;
    }
    MutexLock lock(_mutex);
    _blocks[index]->initialize();
    _blocks[index]->setIndex(index);
  }
  // Set only once the whole table is built; a refused row returns earlier and leaves the flag as
  // it was.
  _initialized = true;
  reportMemory(false);
  TW_LOG_INFO("^WMemory Initialize: ^GSuccess!^^^^\n\f");
  return true;
}

void* MemoryManager::Alloc(int category, unsigned long size) {
  if (size == 0) return nullptr;
  if (!_initialized || category == MEM_SYSTEM) return std::malloc(size);
  // The unsigned cast lets one comparison reject negative categories too: -2 becomes 4294967294,
  // far above a count of 11.
  if (static_cast<unsigned>(category) >= _blockCount) return nullptr;
  HalvexMemoryBlock* block = _blocks[category];
  if (!block) return nullptr;
  if (block->isPlainSystem()) return std::malloc(size);
  return block->Alloc(size);
}

void MemoryManager::Free(int category, void* p) {
  if (!p) return;
  if (category == MEM_SYSTEM) {
    std::free(p);
    return;
  }
  // Memory of a block goes back to that block, whichever category was named
  // (after a failed shutdown the kept blocks still answer).
  for (int i = 0; i < _ownerCount; ++i) {
    HalvexMemoryBlock* owner = _owners[i];
    // With the shipped table, a pointer into the hunk released as category 0 is found here under
    // index 5. The mismatch is logged and the hunk is rewound, just as if category 5 had been
    // named.
    if (owner->inRegion(p) || (owner->getOutsideCount() != 0 && owner->isFrom(p))) {
      if (owner->getIndex() != category && _initialized)
        TW_LOG_WARNING(
            "^Y%p^^ released naming category %d belongs to category %d (%s)\f",
            p, category, owner->getIndex(), owner->getName());
      owner->Free(p);
      return;
    }
  }
  if (!_initialized || static_cast<unsigned>(category) >= _blockCount || !_blocks[category]) {
    std::free(p);
    return;
  }
  HalvexMemoryBlock* block = _blocks[category];
  // Only a pass-through heap hands memory to its own free function; memory a
  // managed heap or hunk does not own was taken from the system before set-up.
  if (block->isPlainSystem())
    std::free(p);
  else if (block->isPassThrough())
    block->Free(p);
  else
    std::free(p);
}

void MemoryManager::Free(int category) {
  if (static_cast<unsigned>(category) >= _blockCount || !_blocks || !_blocks[category]) return;
  _blocks[category]->Free();
}

void* MemoryManager::Resize(int category, void* p, unsigned long size) {
  if (size == 0) return nullptr;
  if (!_initialized || category == MEM_SYSTEM) return std::realloc(p, size);
  if (static_cast<unsigned>(category) >= _blockCount) return nullptr;
  HalvexMemoryBlock* block = _blocks[category];
  if (!block) return nullptr;
  // A pointer owned by another block is resized there (a pass-through heap
  // must never hand region memory to the system).
  if (p && block->isPassThrough()) {
    for (int i = 0; i < _ownerCount; ++i)
      if (_owners[i]->isFrom(p)) return _owners[i]->Resize(p, size);
  }
  return block->Resize(p, size);
}

void MemoryManager::AllocUnmanaged(int category, unsigned long n) {
  if (HalvexMemoryBlock* block = getBlock(category)) block->allocUnmanagedMemory(n);
}

void MemoryManager::FreeUnmanaged(int category, unsigned long n) {
  if (HalvexMemoryBlock* block = getBlock(category)) block->freeUnmanagedMemory(n);
}

bool MemoryManager::reportMemory(bool final) {
  // This is a factor, not a divisor: the hunk's 262144 bytes times kMiB print as 0.25.
  constexpr double kMiB = 1.0 / 1048576.0;
  TW_LOG_INFO("^WMemory Status:^^\f");
  logServer::s_logPush();
  const unsigned count = _blocks ? _blockCount : 0;
  // The block locks are held together until the last block has reported, so sizes changed under
  // them cannot move between the single lines and the totals.
  for (unsigned i = 0; i < count; ++i)
    if (_blocks[i]) _blocks[i]->getMutex().lock();
  bool ok = true;
  double totalSize = 0.0, totalInUse = 0.0, totalPeak = 0.0;
  for (unsigned i = 0; i < count; ++i) {
    HalvexMemoryBlock* block = _blocks[i];
    if (!block) continue;
    if (!block->report(final)) ok = false;
    totalSize += block->getSize();
    // The cast comes before the addition, so the sum is made in floating point and cannot wrap.
    totalInUse += static_cast<double>(block->getUnmanagedSize()) + block->getCurrentSize();
    totalPeak += static_cast<double>(block->getUnmanagedPeak()) + block->getPeakSize();
  }
  for (unsigned i = 0; i < count; ++i)
    if (_blocks[i]) _blocks[i]->getMutex().unlock();
  TW_LOG_INFO("TOTL[ ^W_Memory_^^ ][ %.2f / ^Y%.2f^^ ( ^G%.2f^^ ) ]\f",
                              totalInUse * kMiB, totalSize * kMiB, totalPeak * kMiB);
  logServer::s_logPop();
  return ok;
}

bool MemoryManager::shutdown() {
  const bool ok = reportMemory(true);
  // Without a completed set-up the blocks are left to the destructor. After a failed report they
  // stay too: clearing the flag sends new requests to malloc, while Free still searches the kept
  // owners.
  if (ok && _initialized) _releaseBlocks();
  _initialized = false;
  return ok;
}

void MemoryManager::update() {}

bool MemoryManager::isInitialized() { return _initialized; }

HalvexMemoryBlock* MemoryManager::getBlock(int category) {
  if (!_blocks || static_cast<unsigned>(category) >= _blockCount) return nullptr;
  return _blocks[category];
}
