// The shipped category table: eleven rows, every heap a pass-through to the
// system allocator, only the graphics command hunk owns memory.
#include "platform/memory/MemoryManager.h"

// name        index  kind           size    flags
MemoryBlockData s_MemoryBlocks[MEM_CATEGORY_COUNT] = {
    {"__MAIN__", MEM_MAIN, MEMBLOCK_HEAP, 0, 0},
    {"__TEMP__", MEM_TEMP, MEMBLOCK_HEAP, 0, 0},
    {"__GVF___", MEM_GVF, MEMBLOCK_HEAP, 0, 0},
    {"GFX_SYS_", MEM_GFX_SYS, MEMBLOCK_HEAP, 0, 0},
    {"GFX_IMG_", MEM_GFX_IMG, MEMBLOCK_HEAP, 0, 0},
    {"GFX_CMD_", MEM_GFX_CMD, MEMBLOCK_HUNK, 262144, 0},
    {"GFX_SGR_", MEM_GFX_SGR, MEMBLOCK_HEAP, 0, 0},
    {"PHY_SYS_", MEM_PHY_SYS, MEMBLOCK_HEAP, 0, 0},
    {"__SND___", MEM_SND, MEMBLOCK_HEAP, 0, 0},
    {"_OBJECT_", MEM_OBJECT, MEMBLOCK_HEAP, 0, 0},
    {"_STRINGS", MEM_STRINGS, MEMBLOCK_HEAP, 0, 0},
};
