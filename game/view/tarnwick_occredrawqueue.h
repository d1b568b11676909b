// The occupant view's queue of areas to redraw: pooled modify records in
// order of queuing, dropped when they lie outside the visible rectangle and
// merged greedily (the first partner whose union is smaller than the two
// areas' sum wins; records of one occupant cell always merge).
#pragma once

#include <cstdint>

#include "common/BitMatrix.h"
#include "common/Pool.h"
#include "math/Rectf.h"

namespace Tarnwick {

class goOccupant;

// One area to redraw (taken cleared to zero).
struct OccModify {
  int column, row;                   // grid-sorter cell of the node (0, 0 for a bare rectangle)
  Rectf viewRect;                    // city-view space
  Recti cellRect;                    // x0, z0 inclusive; x1, z1 exclusive
  Rectf deviceRect;                  // the view rectangle in the redraw target's device space
  BitMatrix<0u, MEM_OBJECT>* mask;   // one bit per grid cell; null until built
  const goOccupant* occupant;        // null for a bare rectangle
  OccModify* next;
};

class OccRedrawQueue {
public:
  static constexpr int kBlock = 51;

  OccRedrawQueue();
  // Gives every record back and frees the pool's blocks.
  ~OccRedrawQueue();
  OccRedrawQueue(const OccRedrawQueue&) = delete;
  OccRedrawQueue& operator=(const OccRedrawQueue&) = delete;

  // A record cleared to zero (its rectangles empty, no mask); null when the
  // pool cannot grow.
  OccModify* take();
  // Frees the record's mask and returns it to the pool.
  void giveBack(OccModify* record);
  void append(OccModify* record);
  // Gives every pending record back.
  void clear();

  // Drops the records outside the visible rectangle and merges the rest.
  void build(const Rectf& visible);

  OccModify* head() const { return m_head; }
  bool isEmpty() const { return m_head == nullptr; }
  int count() const;
  // Records out of the pool, pending or not.
  int inUse() const { return m_pool.getCount(); }

  // Valid on both axes.
  static bool s_valid(const Rectf& r) { return r.x1 >= r.x0 && r.y1 >= r.y0; }
  // 0 for an invalid rectangle.
  static float s_area(const Rectf& r) { return s_valid(r) ? (r.x1 - r.x0) * (r.y1 - r.y0) : 0.0f; }
  // Both edges beyond the same edge of v on some axis; an empty rectangle
  // is never outside.
  static bool s_outside(const Rectf& r, const Rectf& v);
  // into grows by r on each axis on which r is valid.
  static void s_widen(Rectf& into, const Rectf& r);
  // Whether r merges into p (same occupant cell, or a union smaller than the sum).
  static bool s_merges(const OccModify& r, const OccModify& p);

private:
  Pool<OccModify, MEM_OBJECT> m_pool;
  OccModify* m_head;
  OccModify* m_tail;
};

}  // namespace Tarnwick
