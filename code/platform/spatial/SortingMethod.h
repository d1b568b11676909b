// A spatial sort: keeps actors so that those whose boxes meet a given box are
// found fast. Cell links come from a pool of its own (chunks of 5461 links with
// a free-slot bitmap), so filing and unfiling allocate only when it is full.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "math/AABBf.h"
#include "platform/memory/MemoryManager.h"
#include "platform/spatial/IActor.h"

namespace Spatial {

class SortingMethod {
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // One actor in one cell's list.
  struct Link {
    IActor* actor;
    Link* prev;
    Link* next;
  };
  // A block of links and its free-slot bitmap (a set bit marks a free link).
  struct Chunk {
    Link* links;
    int freeCount;
    uint32_t* bitmap;
    Chunk* next;
  };

  enum { kChunkSize = 5461, kBitmapWords = 171 };

  // Allocates the first chunk of the pool.
  SortingMethod();
  // Frees every chunk with its links and bitmap; the cells are not walked.
  virtual ~SortingMethod();
  SortingMethod(const SortingMethod&) = delete;
  SortingMethod& operator=(const SortingMethod&) = delete;

  // Merges into result (kept in ascending address order, each actor once)
  // every actor whose bounds meet box. result is not cleared first.
  virtual void findActors(List<IActor*, MEM_OBJECT>& result, const AABBf& box) = 0;
  // Files the actor under its current bounds; false when it is not filed.
  virtual bool _add(IActor* actor) = 0;
  // Unfiles the actor from the cells of its current bounds; false when they
  // are outside the sort.
  virtual bool _remove(IActor* actor) = 0;

  // updateAABB, then _add.
  bool add(IActor* actor);
  // _remove under the bounds it was filed with, updateAABB, then _add. The
  // bounds must not change between filing and removal except through here.
  bool update(IActor* actor);

  // Pool figures, for tests and statistics.
  uint32_t getFreeLinks() const { return m_freeCount; }
  int getChunkCount() const;
  const Chunk* getCurrentChunk() const { return m_currentChunk; }

protected:
  // A free link (its fields unset), or null when no chunk can be added.
  Link* _takeLink();
  // Gives a link back to the chunk that holds it; that chunk becomes current.
  void _releaseLink(Link* link);
  // Adds chunks until at least n links are free; false when that fails.
  bool _reserveLinks(uint32_t n);
  // True when every link of every chunk is free.
  bool _allLinksFree() const;

private:
  bool _appendChunk();

  Chunk* m_firstChunk = nullptr;
  Chunk* m_lastChunk = nullptr;
  Chunk* m_currentChunk = nullptr;
  uint32_t m_freeCount = 0;
};

}  // namespace Spatial
