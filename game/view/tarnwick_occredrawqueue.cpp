// The occupant redraw queue: pooled records and the greedy merge.
#include "game/view/tarnwick_occredrawqueue.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Tarnwick {

// Collects areas to redraw in a linked list and reduces them on build. A record comes from take,
// is handed over with append, and goes back to the pool through giveBack, which build and clear
// call for the records they drop. Since giveBack ends a record's life, both read its next pointer
// first.
OccRedrawQueue::OccRedrawQueue() : m_pool(kBlock, kBlock), m_head(nullptr), m_tail(nullptr) { m_pool.initialize(); }

OccRedrawQueue::~OccRedrawQueue() { clear(); }

OccModify* OccRedrawQueue::take() {
  OccModify* r = m_pool.alloc();
  if (!r) return nullptr;
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->viewRect = Rectf::empty();
  r->deviceRect = Rectf::empty();
  // Inverted limits, so the first cell merged in by minimum and maximum sets all four sides.
  r->cellRect = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  return r;
}

void OccRedrawQueue::giveBack(OccModify* record) {
  if (!record) return;
  delete record->mask;
  record->mask = nullptr;
  m_pool.free(record);
}

void OccRedrawQueue::append(OccModify* record) {
  record->next = nullptr;
  if (m_tail)
    m_tail->next = record;
  else
    m_head = record;
  m_tail = record;
}

void OccRedrawQueue::clear() {
  for (OccModify* r = m_head; r;) {
    OccModify* next = r->next;
    giveBack(r);
    r = next;
  }
  m_head = m_tail = nullptr;
}

int OccRedrawQueue::count() const {
  int n = 0;
  for (const OccModify* r = m_head; r; r = r->next) ++n;
  return n;
}

bool OccRedrawQueue::s_outside(const Rectf& r, const Rectf& v) {
  return (r.x0 < v.x0 && r.x1 < v.x0) || (r.x0 > v.x1 && r.x1 > v.x1) || (r.y0 < v.y0 && r.y1 < v.y0) ||
         (r.y0 > v.y1 && r.y1 > v.y1);
}

void OccRedrawQueue::s_widen(Rectf& into, const Rectf& r) {
  if (r.x1 >= r.x0) {
    into.x0 = std::min(into.x0, r.x0);
    into.x1 = std::max(into.x1, r.x1);
  }
  if (r.y1 >= r.y0) {
    into.y0 = std::min(into.y0, r.y0);
    into.y1 = std::max(into.y1, r.y1);
  }
}

bool OccRedrawQueue::s_merges(const OccModify& r, const OccModify& p) {
  if (r.occupant && p.occupant && r.column == p.column && r.row == p.row) return true;
  Rectf u = r.viewRect;
  s_widen(u, p.viewRect);
  // Two 2 by 2 squares shifted by 1 have a union of 6 against a sum of 8 and merge. Side by side
  // they give 8 against 8 and stay apart.
  return s_area(u) < s_area(r.viewRect) + s_area(p.viewRect);
}

void OccRedrawQueue::build(const Rectf& visible) {
  OccModify* head = nullptr;
  OccModify* tail = nullptr;
  for (OccModify* r = m_head; r;) {
    OccModify* next = r->next;
    if (s_outside(r->viewRect, visible)) {
      giveBack(r);
    } else {
      // Only records already kept are searched. A partner that grows is not compared again with
      // the others, so kept rectangles may still overlap.
      OccModify* partner = head;
      while (partner && !s_merges(*r, *partner)) partner = partner->next;
      if (partner) {
        s_widen(partner->viewRect, r->viewRect);
        giveBack(r);
      } else {
        r->next = nullptr;
        if (tail)
          tail->next = r;
        else
          head = r;
        tail = r;
      }
    }
    r = next;
  }
  m_head = head;
  m_tail = tail;
}

}  // namespace Tarnwick
