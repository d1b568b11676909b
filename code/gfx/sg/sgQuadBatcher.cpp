// Runs of one texture: where a quad may move back to, and the run lists.
#include "gfx/sg/sgQuadBatcher.h"

#include <algorithm>

namespace sg {

namespace {

// Rectangles that share area (an empty one shares none). Quads that only touch along an edge share no
// pixel (the rasteriser gives an edge's pixels to one side only).
bool shareArea(const Rectf& a, const Rectf& b) {
  return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

}  // namespace

bool QuadBatcher::_overlaps(const Run& run, const Rectf& rect) const {
  if (!shareArea(run.bounds, rect)) return false;
  if (run.count > kExactTest) return true;
  for (uint32_t i = run.first; i != kNone; i = m_entries[i].next)
    if (shareArea(m_entries[i].rect, rect)) return true;
  return false;
}

void QuadBatcher::add(const Key& key, const Rectf& r, void* item) {
  const Rectf rect{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
  const auto index = static_cast<uint32_t>(m_entries.size());
  m_entries.push_back(Entry{rect, item, kNone});
  // Back from the last run: the first run of the key reached without
  // passing a run the quad overlaps takes it.
  const size_t n = m_runs.size();
  for (size_t k = 0; k < n && k < kLookBack; ++k) {
    Run& run = m_runs[n - 1 - k];
    if (run.key == key) {
      m_entries[run.last].next = index;
      run.last = index;
      ++run.count;
      run.bounds = Rectf{std::min(run.bounds.x0, rect.x0), std::min(run.bounds.y0, rect.y0),
                         std::max(run.bounds.x1, rect.x1), std::max(run.bounds.y1, rect.y1)};
      return;
    }
    if (_overlaps(run, rect)) break;
  }
  m_runs.push_back(Run{key, rect, index, index, 1});
}

void QuadBatcher::clear() {
  m_runs.clear();
  m_entries.clear();
}

}  // namespace sg
