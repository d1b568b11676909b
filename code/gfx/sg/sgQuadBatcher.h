// Runs of one texture out of a sequence of axis-aligned quads, drawn in the
// same picture: a quad joins the latest earlier run of its texture when no
// quad queued after that run overlaps it, since quads that share no pixel
// may be drawn in either order. The grid sorter sends the city's sprites
// through it, so a diagonal row of alternating pieces costs one draw a
// texture instead of one a quad.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/Rectf.h"

namespace sg {

class QuadBatcher {
public:
  // What a run shares: the texture and the sampler state drawn with it.
  struct Key {
    const void* texture = nullptr;
    uint32_t state = 0;
    bool operator==(const Key& o) const { return texture == o.texture && state == o.state; }
  };

  // Queues item, drawn with key over rect (corners in either order).
  void add(const Key& key, const Rectf& rect, void* item);
  // Calls emit(item) for every queued item, run by run, each run in the
  // order its items were queued; then the batcher is empty.
  template <class Emit>
  void drain(Emit&& emit) {
    for (const Run& run : m_runs)
      for (uint32_t i = run.first; i != kNone; i = m_entries[i].next) emit(m_entries[i].item);
    clear();
  }
  void clear();
  bool empty() const { return m_runs.empty(); }
  size_t runCount() const { return m_runs.size(); }

  // How many runs back a quad looks for its texture, and the most quads a
  // run is tested against one by one (a larger run whose bounds it meets
  // counts as overlapped).
  enum : uint32_t { kLookBack = 24, kExactTest = 48 };

private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Entry {
    Rectf rect;
    void* item;
    uint32_t next;
  };
  struct Run {
    Key key;
    Rectf bounds;
    uint32_t first, last, count;
  };
  bool _overlaps(const Run& run, const Rectf& rect) const;

  std::vector<Run> m_runs;
  std::vector<Entry> m_entries;
};

}  // namespace sg
