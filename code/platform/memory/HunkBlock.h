// Hunk category block: bump allocation from a fixed region that is rewound as
// a whole (the graphics command records of one submission).
#pragma once

#include "platform/memory/HalvexMemoryBlock.h"

class HunkBlock : public HalvexMemoryBlock {
public:
  // Requests are rounded up to this many bytes so records stay aligned.
  static constexpr uint32_t kAlign = 16;

  HunkBlock(const char* name, uint32_t size, uint32_t flags);
  ~HunkBlock() override;

  // False when a region is held already, the size is 0 or the region cannot
  // be obtained. Until it succeeds every request is refused.
  bool initialize() override;
  // Releases the region; every later request is refused.
  bool shutdown() override;
  // Used count 0, cursor at the region start (no region: size 0).
  void reset() override;
  void update() override;
  // One "HUNK[...]" line; always true.
  bool report(bool final) override;
  // The cursor, advanced by size rounded up to kAlign; null when the rounded
  // request does not fit in what is left. No lock: one thread allocates.
  void* Alloc(unsigned long size) override;
  // Always null.
  void* Resize(void* p, unsigned long size) override;
  // Releasing any allocation rewinds the whole hunk.
  void Free(void* p) override;
  void Free() override;
  uint32_t getActualMemorySize() override;

  uint32_t getUsed() const { return m_used; }
  const unsigned char* getCursor() const { return m_cursor; }

  // Decimal with comma thousands groups ("262,144") into out (size bytes).
  static void formatBytes(char* out, unsigned long size, uint32_t value);

protected:
  // Under the block lock: used 0, cursor back at the region start.
  virtual void _resetHunk();

  uint32_t m_used;
  unsigned char* m_cursor;
};
