// Runs of one texture: quads move back to an earlier run of their texture
// only past quads they share no area with, and every quad is drawn once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/sg/sgQuadBatcher.h"

namespace {

struct Quad {
  char texture;  // 'a', 'b', ...: the key's texture
  Rectf rect;
};

// The names ("a0", "b1", ...: texture and position in the input) in the
// order the batcher gives them back, and the runs it made.
std::string order(const std::vector<Quad>& quads, size_t* runs = nullptr) {
  static const char kTextures[26] = {};
  std::vector<std::string> names;
  for (size_t i = 0; i < quads.size(); ++i) names.push_back(std::string(1, quads[i].texture) + std::to_string(i));
  sg::QuadBatcher batcher;
  for (size_t i = 0; i < quads.size(); ++i)
    batcher.add({&kTextures[quads[i].texture - 'a'], 0u}, quads[i].rect, &names[i]);
  if (runs) *runs = batcher.runCount();
  std::string out;
  batcher.drain([&](void* item) { out += *static_cast<std::string*>(item) + " "; });
  EXPECT_TRUE(batcher.empty());
  return out;
}

Rectf cell(float column, float row) { return {column * 10.0f, row * 10.0f, column * 10.0f + 10.0f, row * 10.0f + 10.0f}; }

TEST(QuadBatcher, QuadsMoveBackOnlyPastQuadsTheyShareNoAreaWith) {
  struct Case {
    const char* what;
    std::vector<Quad> quads;
    const char* expected;
    size_t runs;
  };
  const Case kCases[] = {
      {"a row of alternating pieces side by side (edges touching)",
       {{'a', cell(0, 0)}, {'b', cell(1, 0)}, {'a', cell(2, 0)}, {'b', cell(3, 0)}, {'a', cell(4, 0)}},
       "a0 a2 a4 b1 b3 ", 2},
      {"an overlapping piece in between keeps the order",
       {{'a', cell(0, 0)}, {'b', {5.0f, 0.0f, 25.0f, 10.0f}}, {'a', cell(2, 0)}},
       "a0 b1 a2 ", 3},
      {"a later piece over both stays after them",
       {{'a', cell(0, 0)}, {'b', cell(1, 0)}, {'a', cell(2, 0)}, {'c', {0.0f, 0.0f, 30.0f, 10.0f}}, {'a', cell(2, 0)}},
       "a0 a2 b1 c3 a4 ", 4},
      {"mirrored corners are the same rectangle",
       {{'a', cell(0, 0)}, {'b', {25.0f, 10.0f, 15.0f, 0.0f}}, {'a', cell(2, 0)}},
       "a0 b1 a2 ", 3},
      {"a piece clear of the run's pieces but inside its bounds moves back",
       {{'a', cell(0, 0)}, {'a', cell(2, 2)}, {'b', cell(2, 0)}, {'a', cell(0, 2)}},
       "a0 a1 a3 b2 ", 2},
      {"an empty quad never blocks",
       {{'a', cell(0, 0)}, {'b', {5.0f, 5.0f, 5.0f, 5.0f}}, {'a', cell(0, 0)}},
       "a0 a2 b1 ", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    size_t runs = 0;
    EXPECT_EQ(order(c.quads, &runs), c.expected);
    EXPECT_EQ(runs, c.runs);
  }
}

// A run larger than the one-by-one test counts as overlapped wherever its
// bounds reach, and a key is looked for only so many runs back: both keep
// the order, never the other way.
TEST(QuadBatcher, BeyondItsLimitsTheBatcherKeepsTheOrder) {
  std::vector<Quad> quads;
  for (uint32_t i = 0; i <= sg::QuadBatcher::kExactTest; ++i) quads.push_back({'b', cell(float(2 * i + 1), 0)});
  quads.insert(quads.begin(), {'a', cell(0, 0)});
  quads.push_back({'a', cell(2, 0)});  // clear of every b, inside their bounds
  size_t runs = 0;
  const std::string out = order(quads, &runs);
  EXPECT_EQ(runs, 3u);
  EXPECT_EQ(out.substr(0, 3), "a0 ");
  EXPECT_EQ(out.substr(out.size() - 4), std::string("a") + std::to_string(quads.size() - 1) + " ");

  quads.clear();
  quads.push_back({'z', cell(0, 0)});
  for (uint32_t i = 0; i < sg::QuadBatcher::kLookBack; ++i) quads.push_back({char('a' + i % 24), cell(float(i + 1), 0)});
  quads.push_back({'z', cell(30, 0)});
  EXPECT_EQ(order(quads).substr(0, 3), "z0 ");
  const std::string last = order(quads);
  EXPECT_EQ(last.substr(last.size() - 4), "z" + std::to_string(quads.size() - 1) + " ");
}

}  // namespace
