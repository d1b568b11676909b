// The redraw queue's merge: the union-area rule, records of one occupant
// cell, partial validity, records outside the visible rectangle, and pooled
// records reused once given back.
#include <gtest/gtest.h>

#include "game/view/tarnwick_occredrawqueue.h"

using namespace Tarnwick;

namespace {

const Rectf kVisible{-100, -100, 100, 100};

OccModify* queue(OccRedrawQueue& q, const Rectf& r, const goOccupant* occupant = nullptr, int column = 0, int row = 0) {
  OccModify* m = q.take();
  m->viewRect = r;
  m->occupant = occupant;
  m->column = column;
  m->row = row;
  q.append(m);
  return m;
}

TEST(OccRedrawQueueTest, MergesWhenTheUnionIsSmallerThanTheSum) {
  struct Case {
    Rectf a, b;
    int records;
    Rectf first;
  };
  const Rectf empty = Rectf::empty();
  const Case kCases[] = {
      {{0, 0, 10, 10}, {5, 0, 15, 10}, 1, {0, 0, 15, 10}},    // 150 < 200
      {{0, 0, 10, 10}, {20, 0, 30, 10}, 2, {0, 0, 10, 10}},   // 300 >= 200
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 1, {0, 0, 10, 10}},    // the same area
      {{0, 0, 10, 10}, {2, 2, 4, 4}, 1, {0, 0, 10, 10}},      // inside
      {{0, 0, 10, 10}, {empty.x0, 0, empty.x1, 10}, 2, {0, 0, 10, 10}},  // valid on y only: no area to save
      {{-500, 0, -400, 10}, {0, 0, 10, 10}, 1, {0, 0, 10, 10}},  // wholly left of the view: dropped
  };
  for (const Case& c : kCases) {
    OccRedrawQueue q;
    queue(q, c.a);
    queue(q, c.b);
    q.build(kVisible);
    EXPECT_EQ(q.count(), c.records);
    ASSERT_NE(q.head(), nullptr);
    EXPECT_EQ(q.head()->viewRect, c.first);
    EXPECT_EQ(q.inUse(), c.records);
  }
}

TEST(OccRedrawQueueTest, RecordsOfOneOccupantCellMergeWhereverTheyLie) {
  OccRedrawQueue q;
  const auto* occ = reinterpret_cast<const goOccupant*>(0x10);
  queue(q, {0, 0, 1, 1}, occ, 3, 4);
  queue(q, {50, 50, 51, 51}, nullptr, 3, 4);     // a bare rectangle never pairs by cell
  queue(q, {90, 90, 91, 91}, occ, 3, 4);
  queue(q, {-90, 0, -89, 1}, occ, 5, 4);
  q.build(kVisible);
  ASSERT_EQ(q.count(), 3);
  EXPECT_EQ(q.head()->viewRect, (Rectf{0, 0, 91, 91}));
  // Merged records went back to the pool and are taken again first.
  for (int i = 0; i < 200; ++i) queue(q, {float(i), 0, float(i) + 0.5f, 1});
  EXPECT_EQ(q.inUse(), 203);
  q.clear();
  EXPECT_EQ(q.inUse(), 0);
  EXPECT_TRUE(q.isEmpty());
}

}  // namespace
