// The grid sort: filing by cell range (a max on a cell boundary covers the
// next cell), queries in address order without duplicates, updates, and the
// link pool growing and reusing its chunks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/spatial/SortingGrid2d.h"

namespace {

using Spatial::IActor;
using Spatial::SortingGrid2d;
typedef List<IActor*, MEM_OBJECT> ActorList;

struct BoxActor : IActor {
  BoxActor() : IActor(nullptr) {}
  explicit BoxActor(const AABBf& box) : IActor(nullptr), next(box) {}
  void updateAABB() override { m_bounds = next; }
  AABBf next = AABBf::empty();
};

AABBf box2(float x0, float y0, float x1, float y1) { return {{x0, y0, 0.0f}, {x1, y1, 0.0f}}; }

std::vector<IActor*> toVector(const ActorList& list) {
  std::vector<IActor*> v;
  for (IActor* a : list) v.push_back(a);
  return v;
}

// A 100 x 100 area in 10 x 10 cells of 10 units.
class Grid : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_grid.initialize({0, 0, 5}, {100, 100, 9}, {10, 10})); }
  std::vector<IActor*> find(const AABBf& box) {
    ActorList out;
    m_grid.findActors(out, box);
    return toVector(out);
  }
  SortingGrid2d m_grid;
};

TEST(SortingGrid2d, RegistersItsNamespaceAndInterface) {
  EXPECT_STREQ(Spatial::s_typeInfo.getName(), "Spatial");
  EXPECT_STREQ(IActor::s_typeInfo.getName(), "IActor");
  EXPECT_EQ(IActor::s_typeInfo.getOuter(), &Spatial::s_typeInfo);
  BoxActor a;
  EXPECT_TRUE(a.m_bounds.isEmpty());
}

TEST(SortingGrid2d, InitializeRefusesEmptyLayouts) {
  struct Case {
    Vec3f min, max;
    Vec2i cells;
  };
  const Case kCases[] = {{{0, 0, 0}, {10, 10, 0}, {0, 4}},  {{0, 0, 0}, {10, 10, 0}, {4, 0}},
                         {{0, 0, 0}, {10, 10, 0}, {-2, 4}}, {{0, 0, 0}, {0, 10, 0}, {4, 4}},
                         {{0, 5, 0}, {10, 5, 0}, {4, 4}}};
  for (const Case& c : kCases) {
    SortingGrid2d grid;
    EXPECT_FALSE(grid.initialize(c.min, c.max, c.cells));
    EXPECT_EQ(grid.getCellsAcross(), 0);
    BoxActor a(box2(1, 1, 2, 2));
    EXPECT_FALSE(grid.add(&a));
    ActorList out;
    grid.findActors(out, box2(-1e6f, -1e6f, 1e6f, 1e6f));
    EXPECT_TRUE(out.isEmpty());
  }
}

TEST_F(Grid, ActorOutsideTheAreaIsNeverFiled) {
  const uint32_t free0 = m_grid.getFreeLinks();
  BoxActor out(box2(150, 10, 160, 20));
  EXPECT_FALSE(m_grid.add(&out));
  EXPECT_FALSE(m_grid.update(&out));
  EXPECT_EQ(m_grid.getFreeLinks(), free0);
  EXPECT_TRUE(find(box2(-1000, -1000, 1000, 1000)).empty());
  // Touching the area's edge counts as meeting it.
  BoxActor edge(box2(100, 50, 120, 55));
  EXPECT_TRUE(m_grid.add(&edge));
  EXPECT_EQ(m_grid.getCellCount(9, 5), 1);
}

TEST_F(Grid, SpanningActorTakesALinkPerCellAndGivesThemBack) {
  const uint32_t free0 = m_grid.getFreeLinks();
  BoxActor a(box2(12, 55, 38, 65));  // columns 1..3, rows 5..6
  ASSERT_TRUE(m_grid.add(&a));
  EXPECT_EQ(m_grid.getFreeLinks(), free0 - 6);
  for (int y = 5; y <= 6; ++y)
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(m_grid.getCellCount(x, y), 1) << x << "," << y;
  EXPECT_EQ(m_grid.getCellCount(0, 5), 0);
  EXPECT_TRUE(m_grid._remove(&a));
  EXPECT_EQ(m_grid.getFreeLinks(), free0);
  EXPECT_TRUE(find(box2(0, 0, 100, 100)).empty());
}

// A max exactly on a cell boundary also files the actor in the next cell, so
// a query that only touches it from that cell still finds it.
TEST_F(Grid, MaxOnACellBoundaryCoversTheNextCell) {
  BoxActor a(box2(5, 5, 20, 8));  // max x = 20: columns 0, 1 and 2
  ASSERT_TRUE(m_grid.add(&a));
  EXPECT_EQ(m_grid.getCellCount(2, 0), 1);
  EXPECT_EQ(m_grid.getCellCount(3, 0), 0);
  EXPECT_EQ(find(box2(20, 0, 25, 10)), std::vector<IActor*>{&a});  // touches at x = 20
  EXPECT_TRUE(find(box2(20.5f, 0, 25, 10)).empty());               // same cell, no contact
  // At the area's max the range is cut at the last cell.
  BoxActor b(box2(90, 90, 100, 100));
  ASSERT_TRUE(m_grid.add(&b));
  EXPECT_EQ(m_grid.getCellCount(9, 9), 1);
  EXPECT_EQ(find(box2(99, 99, 1e30f, 1e30f)), std::vector<IActor*>{&b});
}

TEST_F(Grid, WholeAreaQueryListsEveryActorOnceInAddressOrder) {
  std::vector<std::unique_ptr<BoxActor>> actors;
  for (int i = 0; i < 60; ++i) {
    float x = float((i * 37) % 90), y = float((i * 53) % 90);
    actors.push_back(std::make_unique<BoxActor>(box2(x, y, x + float(i % 25), y + float(i % 7))));
    ASSERT_TRUE(m_grid.add(actors.back().get()));
  }
  ActorList out;
  m_grid.findActors(out, box2(0, 0, 100, 100));
  std::vector<IActor*> got = toVector(out);
  ASSERT_EQ(got.size(), actors.size());
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1], got[i]);

  // A second query merges into the list without duplicates, still ordered.
  m_grid.findActors(out, box2(10, 10, 30, 30));
  EXPECT_EQ(toVector(out), got);

  // z counts in a query: a box above every actor finds none.
  AABBf high = box2(0, 0, 100, 100);
  high.min.z = 1.0f;
  high.max.z = 2.0f;
  EXPECT_TRUE(find(high).empty());
}

TEST_F(Grid, UpdateRefilesUnderTheNewBounds) {
  BoxActor a(box2(1, 1, 2, 2));
  ASSERT_TRUE(m_grid.add(&a));
  const uint32_t free1 = m_grid.getFreeLinks();
  a.next = box2(71, 81, 79, 89);
  ASSERT_TRUE(m_grid.update(&a));
  EXPECT_EQ(m_grid.getFreeLinks(), free1);
  EXPECT_EQ(m_grid.getCellCount(0, 0), 0);
  EXPECT_EQ(m_grid.getCellCount(7, 8), 1);
  EXPECT_TRUE(find(box2(0, 0, 5, 5)).empty());
  EXPECT_EQ(find(box2(70, 80, 80, 90)), std::vector<IActor*>{&a});
  // Moving out of the area unfiles it.
  a.next = box2(500, 500, 501, 501);
  EXPECT_FALSE(m_grid.update(&a));
  EXPECT_EQ(m_grid.getCellCount(7, 8), 0);
}

// More links than a chunk holds add a second chunk; a freed link makes its
// chunk the one the next take starts in.
TEST_F(Grid, PoolGrowsAndReusesTheChunkThatLastReceivedALink) {
  const int total = SortingGrid2d::kChunkSize + 100;
  std::vector<std::unique_ptr<BoxActor>> actors;
  for (int i = 0; i < total; ++i) {
    float x = float(i % 100), y = float((i / 100) % 100);
    actors.push_back(std::make_unique<BoxActor>(box2(x + 0.25f, y + 0.25f, x + 0.5f, y + 0.5f)));
    ASSERT_TRUE(m_grid.add(actors.back().get()));
  }
  ASSERT_EQ(m_grid.getChunkCount(), 2);
  const SortingGrid2d::Chunk* second = m_grid.getCurrentChunk();
  EXPECT_EQ(second->freeCount, SortingGrid2d::kChunkSize - 100);

  ASSERT_TRUE(m_grid._remove(actors[0].get()));  // its link lives in the first chunk
  const SortingGrid2d::Chunk* first = m_grid.getCurrentChunk();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->freeCount, 1);
  ASSERT_TRUE(m_grid.add(actors[0].get()));
  EXPECT_EQ(m_grid.getCurrentChunk(), first);
  EXPECT_EQ(first->freeCount, 0);
  EXPECT_EQ(m_grid.getChunkCount(), 2);
  EXPECT_EQ(find(box2(0, 0, 100, 100)).size(), size_t(total));

  // Re-laying out the grid is refused while actors are filed.
  EXPECT_FALSE(m_grid.initialize({0, 0, 0}, {10, 10, 0}, {2, 2}));
}

}  // namespace
