// Named memory categories: every dynamic allocation of the engine names a
// category, and the manager routes it to that category's block.
#pragma once

#include <cstddef>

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

class MemoryManager {
public:
  explicit MemoryManager(unsigned count);
  virtual ~MemoryManager();

  // Builds every category's block; stops at the first row refused.
  static bool initMemoryBlocks(MemoryBlockData* table, int count);
  // Builds one block at its index; -1 on a bad row or a failed initialise.
  static int addBlock(MemoryBlockData* row, bool initialise);

  // Null for size 0, an unknown category or a refusal.
  static void* Alloc(int category, unsigned long size);
  static void Free(int category, void* p);
  // Whole-block release (rewinds a hunk; nothing for a heap).
  static void Free(int category);
  static void* Resize(int category, void* p, unsigned long size);
  static void AllocUnmanaged(int category, unsigned long n);
  static void FreeUnmanaged(int category, unsigned long n);

  static bool reportMemory(bool final);
  static bool shutdown();
  static void update();

  static bool isInitialized();
  static HalvexMemoryBlock* getBlock(int category);
  static int getBlockCount();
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
