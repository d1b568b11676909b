// The grid sort: cell ranges of boxes, filing and unfiling actors cell by
// cell, and queries merged into an address-ordered list.
#include "platform/spatial/SortingGrid2d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Spatial {

namespace {

// The first cell index of a coordinate (floor towards minus infinity), kept
// in [0, count] before it becomes an integer, so huge or NaN boxes are safe.
int clampedCell(float q, int count) {
  if (!(q >= 0.0f)) return 0;  // also NaN
  if (q >= float(count)) return count;
  return int(q);
}

// A growable scratch array of actor pointers (category __TEMP__).
struct Scratch {
  IActor** items = nullptr;
  int count = 0;
  int capacity = 0;
  ~Scratch() {
    if (items) MemoryManager::Free(MEM_TEMP, items);
  }
  bool push(IActor* a) {
    if (count == capacity) {
      int grown = capacity ? capacity * 2 : 64;
      auto* p = static_cast<IActor**>(MemoryManager::Resize(MEM_TEMP, items, sizeof(IActor*) * unsigned(grown)));
      if (!p) return false;
      items = p;
      capacity = grown;
    }
    items[count++] = a;
    return true;
  }
};

bool addressLess(const IActor* a, const IActor* b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); }

}  // namespace

SortingGrid2d::SortingGrid2d() : m_min(AABBf::empty().min), m_max(AABBf::empty().max) {}

SortingGrid2d::~SortingGrid2d() {
  if (m_cells) MemoryManager::Free(MEM_OBJECT, m_cells);
  if (m_rows) MemoryManager::Free(MEM_OBJECT, m_rows);
}

bool SortingGrid2d::initialize(const Vec3f& min, const Vec3f& max, const Vec2i& cells) {
  if (cells.x <= 0 || cells.y <= 0) return false;
  if (!(max.x > min.x) || !(max.y > min.y)) return false;  // no cell size to divide by
  if (m_cells && !_allLinksFree()) return false;             // filed actors would be lost
  const unsigned long count = static_cast<unsigned long>(cells.x) * static_cast<unsigned long>(cells.y);
  if (count > 0x7FFFFFFFul / sizeof(Link*)) return false;
  auto* cellArray = static_cast<Link**>(MemoryManager::Alloc(MEM_OBJECT, sizeof(Link*) * count));
  auto* rows = static_cast<Link***>(MemoryManager::Alloc(MEM_OBJECT, sizeof(Link**) * unsigned(cells.y)));
  if (!cellArray || !rows) {
    if (cellArray) MemoryManager::Free(MEM_OBJECT, cellArray);
    if (rows) MemoryManager::Free(MEM_OBJECT, rows);
    return false;
  }
  for (unsigned long i = 0; i < count; ++i) cellArray[i] = nullptr;
  for (int r = 0; r < cells.y; ++r) rows[r] = cellArray + static_cast<unsigned long>(r) * unsigned(cells.x);
  if (m_cells) MemoryManager::Free(MEM_OBJECT, m_cells);
  if (m_rows) MemoryManager::Free(MEM_OBJECT, m_rows);
  m_cells = cellArray;
  m_rows = rows;
  m_min = {min.x, min.y, -0.0f};
  m_max = {max.x, max.y, 0.0f};
  m_cellsX = cells.x;
  m_cellsY = cells.y;
  m_cellWidth = (max.x - min.x) / float(cells.x);
  m_cellHeight = (max.y - min.y) / float(cells.y);
  return true;
}

bool SortingGrid2d::_meetsArea(const AABBf& box) const {
  return m_cells && m_max.x >= box.min.x && box.max.x >= m_min.x && m_max.y >= box.min.y && box.max.y >= m_min.y;
}

// first = floor((min - a) / s), last = floor((max - a) / s) + 1, each kept in
// [0, count]; a max exactly on a cell boundary also covers the next cell.
SortingGrid2d::Range SortingGrid2d::_cellRange(const AABBf& box) const {
  // The first cell stays below the count: a box that meets the area only on
  // its max edge is filed in (and found from) the last cell, not nowhere.
  Range r;
  r.x0 = clampedCell(std::floor((box.min.x - m_min.x) / m_cellWidth), m_cellsX - 1);
  r.x1 = clampedCell(std::floor((box.max.x - m_min.x) / m_cellWidth) + 1.0f, m_cellsX);
  r.y0 = clampedCell(std::floor((box.min.y - m_min.y) / m_cellHeight), m_cellsY - 1);
  r.y1 = clampedCell(std::floor((box.max.y - m_min.y) / m_cellHeight) + 1.0f, m_cellsY);
  return r;
}

bool SortingGrid2d::_add(IActor* actor) {
  if (!actor || !_meetsArea(actor->m_bounds)) return false;
  const Range r = _cellRange(actor->m_bounds);
  const uint32_t needed = uint32_t(r.x1 - r.x0) * uint32_t(r.y1 - r.y0);
  // Every link is had before the first is filed: a failure files nothing.
  if (!_reserveLinks(needed)) return false;
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      Link* link = _takeLink();
      if (!link) return false;  // cannot happen after the reservation
      Link*& head = m_rows[y][x];
      link->actor = actor;
      link->prev = nullptr;
      link->next = head;
      if (head) head->prev = link;
      head = link;
    }
  }
  return true;
}

bool SortingGrid2d::_remove(IActor* actor) {
  if (!actor || !_meetsArea(actor->m_bounds)) return false;
  const Range r = _cellRange(actor->m_bounds);
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      Link*& head = m_rows[y][x];
      for (Link* link = head; link; link = link->next) {
        if (link->actor != actor) continue;
        if (link->prev) link->prev->next = link->next;
        else head = link->next;
        if (link->next) link->next->prev = link->prev;
        _releaseLink(link);
        break;
      }
    }
  }
  return true;
}

void SortingGrid2d::findActors(List<IActor*, MEM_OBJECT>& result, const AABBf& box) {
  if (!_meetsArea(box)) return;
  const Range r = _cellRange(box);
  Scratch found;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      for (Link* link = m_rows[y][x]; link; link = link->next)
        if (link->actor->m_bounds.intersects(box) && !found.push(link->actor)) return;
  if (found.count == 0) return;
  std::sort(found.items, found.items + found.count, addressLess);
  found.count = int(std::unique(found.items, found.items + found.count) - found.items);

  if (result.isEmpty()) {
    for (int i = 0; i < found.count; ++i) result.append(found.items[i]);
    return;
  }
  // Merge with what result holds: rebuilt in address order, each actor once.
  Scratch merged;
  bool ok = true;
  int i = 0;
  for (IActor* have : result) {
    while (ok && i < found.count && addressLess(found.items[i], have)) ok = merged.push(found.items[i++]);
    if (i < found.count && found.items[i] == have) ++i;
    ok = ok && merged.push(have);
  }
  while (ok && i < found.count) ok = merged.push(found.items[i++]);
  if (!ok) return;  // out of memory: result stays as it was
  result.clear();
  for (int k = 0; k < merged.count; ++k) result.append(merged.items[k]);
}

int SortingGrid2d::getCellCount(int x, int y) const {
  if (!m_rows || x < 0 || y < 0 || x >= m_cellsX || y >= m_cellsY) return 0;
  int n = 0;
  for (const Link* l = m_rows[y][x]; l; l = l->next) ++n;
  return n;
}

}  // namespace Spatial
