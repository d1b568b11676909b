// Cell-list and bit-window helpers shared by the transit layer's solving,
// editing, refresh and collapse code (not part of the layer's interface).
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "game/net/tarnwick_gotransitlayer.h"

namespace Tarnwick {
namespace netcells {

// Two coordinates name the same cell when x >> 8 and z >> 8 agree.
inline bool SameCell(const cTW3CityCoord& a, const cTW3CityCoord& b) {
  return (a.x >> 8) == (b.x >> 8) && (a.z >> 8) == (b.z >> 8);
}
inline int64_t CellKey(const cTW3CityCoord& c) {
  return (int64_t(c.x >> 8) << 32) ^ int64_t(uint32_t(c.z >> 8));
}
inline cTW3CityCoord CellAt(int32_t x, int32_t z) { return cTW3CityCoord(x * 256, z * 256, 0); }

inline bool HasCell(const goTransitLayer::tCellList& l, const cTW3CityCoord& c) {
  for (const cTW3CityCoord& v : l)
    if (SameCell(v, c)) return true;
  return false;
}

// HasCell over one list, asked many times while the list does not change
// (the solver's work list): the cells are indexed once and the index is
// rebuilt when another list, or the same list changed, is asked about.
class CellIndex {
public:
  // Forgets the list (call when a list may have been freed and another made).
  void Reset() { m_list = nullptr; }
  bool Has(const goTransitLayer::tCellList& l, const cTW3CityCoord& c) {
    if (&l != m_list || l.getCount() != m_count || l.getFirst() != m_first || l.getLast() != m_last) {
      m_list = &l, m_count = l.getCount(), m_first = l.getFirst(), m_last = l.getLast();
      m_keys.clear();
      for (const cTW3CityCoord& v : l) m_keys.insert(CellKey(v));
    }
    return m_keys.count(CellKey(c)) != 0;
  }

private:
  const goTransitLayer::tCellList* m_list = nullptr;
  int m_count = -1;
  const void* m_first = nullptr;
  const void* m_last = nullptr;
  std::unordered_set<int64_t> m_keys;
};

// Appends every entry of from to to.
inline void AppendAll(goTransitLayer::tCellList& to, const goTransitLayer::tCellList& from) {
  for (const cTW3CityCoord& v : from) to.append(v);
}

// Keeps the entries of l for which keep(entry) is true, in order.
template <class F>
void KeepIf(goTransitLayer::tCellList& l, F keep) {
  std::vector<cTW3CityCoord> kept;
  kept.reserve(size_t(l.getCount()));
  for (const cTW3CityCoord& v : l)
    if (keep(v)) kept.push_back(v);
  if (int(kept.size()) == l.getCount()) return;
  l.clear();
  for (const cTW3CityCoord& v : kept) l.append(v);
}

// Removes from l every cell that the list gone names.
inline void RemoveCells(goTransitLayer::tCellList& l, const goTransitLayer::tCellList& gone) {
  if (gone.isEmpty() || l.isEmpty()) return;
  std::unordered_set<int64_t> keys;
  for (const cTW3CityCoord& v : gone) keys.insert(CellKey(v));
  KeepIf(l, [&](const cTW3CityCoord& v) { return !keys.count(CellKey(v)); });
}

// Sorts ascending by x, then z, keeping the earliest entry of each cell.
inline void SortUnique(goTransitLayer::tCellList& l) {
  std::vector<cTW3CityCoord> v;
  v.reserve(size_t(l.getCount()));
  for (const cTW3CityCoord& c : l) v.push_back(c);
  std::stable_sort(v.begin(), v.end(), [](const cTW3CityCoord& a, const cTW3CityCoord& b) {
    return (a.x >> 8) != (b.x >> 8) ? (a.x >> 8) < (b.x >> 8) : (a.z >> 8) < (b.z >> 8);
  });
  l.clear();
  for (size_t i = 0; i < v.size(); ++i)
    if (i == 0 || !SameCell(v[i], v[i - 1])) l.append(v[i]);
}

// Four-neighbour flood fill of a bit window (row i, bit j) through mask:
// at most 32 rounds, ending after a round that changed nothing. Each round
// spreads along every row, then down the rows 1 .. rows - 2 in order.
inline void FloodFill(const uint32_t* mask, uint32_t* fill, int rows) {
  for (int round = 0; round < 32; ++round) {
    bool changed = false;
    for (int i = 0; i < rows; ++i) {
      const uint32_t f = (fill[i] << 1 | fill[i] >> 1 | fill[i]) & mask[i];
      changed |= f != fill[i];
      fill[i] = f;
    }
    for (int i = 1; i < rows - 1; ++i) {
      const uint32_t f = (fill[i - 1] | fill[i] | fill[i + 1]) & mask[i];
      changed |= f != fill[i];
      fill[i] = f;
    }
    if (!changed) break;
  }
}

}  // namespace netcells
}  // namespace Tarnwick
