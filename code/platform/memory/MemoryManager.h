// Named memory categories: every dynamic allocation of the engine names a
// category, and the manager routes it to that category's block.
#pragma once

#include <cstddef>

class Mutex;

// The shipped categories (the application sets up eleven).
enum e_MemoryCategory {
  MEM_SYSTEM = -1,   // always the system allocator
  MEM_MAIN = 0,      // "__MAIN__" default of every class
  MEM_TEMP = 1,      // "__TEMP__" short-lived buffers
  MEM_GVF = 2,       // "__GVF___" data-file tokens, identifiers, iterators
  MEM_GFX_SYS = 3,   // "GFX_SYS_"
  MEM_GFX_IMG = 4,   // "GFX_IMG_"
  MEM_GFX_CMD = 5,   // "GFX_CMD_" hunk of 262144 bytes, rewound per flush
  MEM_GFX_SGR = 6,   // "GFX_SGR_"
  MEM_PHY_SYS = 7,   // "PHY_SYS_"
  MEM_SND = 8,       // "__SND___"
  MEM_OBJECT = 9,    // "_OBJECT_" small engine objects, nested values
  MEM_STRINGS = 10,  // "_STRINGS" string tables, object names
  MEM_CATEGORY_COUNT = 11
};

// One row of the category table read at set-up. The name must outlive the
// manager (blocks keep a pointer to it).
struct MemoryBlockData {
  char name[32];
  int index;
  int kind;            // 0 heap block, 1 hunk block
  unsigned int size;   // bytes of the block's own region (0 = none)
  unsigned int flags;  // bit 0: a heap block manages a region of its own
};

class HalvexMemoryBlock;

// Block kinds of a table row.
enum e_MemoryBlockKind { MEMBLOCK_HEAP = 0, MEMBLOCK_HUNK = 1 };
// Row flag: the heap block manages a region of its own.
constexpr unsigned int MEMBLOCK_MANAGED = 1u;

// One per process (part of the application object); all state is static.
// Before set-up and after shutdown every request goes to the system allocator
// whatever its category; category -1 always does.
class MemoryManager {
public:
  // Makes room for count categories (all empty).
  explicit MemoryManager(unsigned count);
  // Shuts down and releases every block still held.
  virtual ~MemoryManager();

  // Builds every category's block in table order; stops with false at the
  // first row refused (rows already built stay). count <= 0 succeeds.
  static bool initMemoryBlocks(MemoryBlockData* table, int count);
  // Builds one block at its index (an existing block there is shut down and
  // released); -1 on a null row, an index out of range, an unknown kind or,
  // when asked to initialise, a failed initialise.
  static int addBlock(MemoryBlockData* row, bool initialise);

  // Null for size 0, an unknown category or a refusal by the block.
  static void* Alloc(int category, unsigned long size);
  // Releases p to the block that owns it (whichever category was named);
  // memory no block owns goes to the named pass-through heap or the system.
  static void Free(int category, void* p);
  // Whole-block release (rewinds a hunk; nothing for a heap).
  static void Free(int category);
  // Grows or keeps p; null (p untouched and still valid) on failure, for
  // size 0, an unknown category or a hunk. A null p allocates.
  static void* Resize(int category, void* p, unsigned long size);
  // Books memory taken outside the manager against a category (ignored for
  // an unknown category).
  static void AllocUnmanaged(int category, unsigned long n);
  static void FreeUnmanaged(int category, unsigned long n);

  // Writes every block's statistics and the totals; false when a block's
  // report failed (a final report with memory in use).
  static bool reportMemory(bool final);
  // Final report, then releases the blocks; when the report fails the blocks
  // are kept (their memory stays valid) and false is returned. Uninitialised
  // afterwards in every case.
  static bool shutdown();
  // Once a frame; nothing to do.
  static void update();

  static bool isInitialized();
  // The block of a category, or null.
  static HalvexMemoryBlock* getBlock(int category);

private:
  static void _rebuildOwners();
  static void _releaseBlocks();

  static HalvexMemoryBlock** _blocks;
  // The blocks that can own memory (managed heaps, hunks), in index order:
  // the only ones a release asks.
  static HalvexMemoryBlock** _owners;
  static int _ownerCount;
  static unsigned _blockCount;
  static bool _initialized;
  static Mutex _mutex;
};

// The shipped table of eleven categories.
extern MemoryBlockData s_MemoryBlocks[MEM_CATEGORY_COUNT];

// Gives a class its memory category: instances come from that category and
// the deleting destructor returns them there. The allocation functions do not
// throw: a refused allocation makes the new-expression yield null.
#define HX_MEMORY_CATEGORY(cat)                                                  \
public:                                                                          \
  static constexpr int s_memCategory = (cat);                                    \
  static void* operator new(std::size_t n) noexcept {                            \
    return MemoryManager::Alloc((cat), n);                                       \
  }                                                                              \
  static void* operator new[](std::size_t n) noexcept {                          \
    return MemoryManager::Alloc((cat), n);                                       \
  }                                                                              \
  static void* operator new(std::size_t, void* where) noexcept { return where; } \
  static void operator delete(void* p) noexcept { MemoryManager::Free((cat), p); } \
  static void operator delete[](void* p) noexcept { MemoryManager::Free((cat), p); } \
  static void operator delete(void*, void*) noexcept {}                          \
private:
