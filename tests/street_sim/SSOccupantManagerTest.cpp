// The street simulation's occupant manager with test occupants: the frame
// pass in insertion order, removals and insertions during it, the hold
// flag, the failures it logs, bulk removal by test and the rectangle test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "street_sim/SSOccupantManager.h"
#include "platform/log/logServer.h"
#include "support/LogCapture.h"
#include "support/StreetOccupantStandIns.h"

using twtest::StreetOccupant;

namespace {

// Records the manager's events as text.
class EventLog : public Object {
public:
  e_evResult inserted(const SSOccupantManager::SSOccupantInserted* ev) { return add("+", ev); }
  e_evResult removed(const SSOccupantManager::SSOccupantRemoved* ev) { return add("-", ev); }
  e_evResult sorted(const SSOccupantManager::SSOccupantSort* ev) { return add("s", ev); }
  e_evResult moved(const SSOccupantManager::SSOccupantMoved* ev) {
    text += "m" + std::to_string(ev->oldLocation.x) + ">" + std::to_string(ev->location.x) + " ";
    return EV_RESULT_HANDLED;
  }
  // The name is read from lastTick at the moment of the event, so "+7:1 " is the insertion of
  // occupant 7 with sort id 1. A tick overwrites lastTick, and from then on the pass's time
  // appears in place of the name. The cast holds because these tests insert StreetOccupants and
  // nothing else.
  e_evResult add(const char* what, const SSOccupantManager::geOccupantEvent* ev) {
    text += what + std::to_string(static_cast<StreetOccupant*>(ev->occupant)->lastTick) + ":" +
            std::to_string(ev->sortId) + " ";
    return EV_RESULT_HANDLED;
  }
  std::string text;
};

class SSOccupantManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    manager.addListener<&EventLog::inserted>(&log);
    manager.addListener<&EventLog::removed>(&log);
    manager.addListener<&EventLog::sorted>(&log);
    manager.addListener<&EventLog::moved>(&log);
  }
  // log is declared after manager and so is destroyed before it; the listeners have to go here, or
  // the manager would be left with pointers to a dead object.
  void TearDown() override {
    manager.RemoveAllOccupants();
    manager.removeListeners(&log);
  }
  // An occupant the manager will own; its lastTick names it in the log.
  StreetOccupant* make(unsigned name, uint32_t geom = 0x200 | 0x1000 | 0x8000) {
    auto* o = new StreetOccupant(geom);
    o->lastTick = name;
    return o;
  }

  SSOccupantManager manager;
  EventLog log;
};

TEST_F(SSOccupantManagerTest, PassTicksInInsertionOrder) {
  std::vector<int> order;
  std::vector<StreetOccupant*> all;
  for (int i = 0; i < 6; ++i) {
    all.push_back(make(unsigned(i)));
    all.back()->onTick = [&order, i](StreetOccupant*) { order.push_back(i); };
    ASSERT_TRUE(manager.InsertOccupant(all.back()));
  }
  // A gap reused by a later insertion does not move it ahead.
  ASSERT_TRUE(manager.RemoveOccupant(all[2]));
  // Removed outside a pass, the occupant belongs to the test again, which must destroy it.
  all[2]->destroy();
  StreetOccupant* late = make(9);
  late->onTick = [&order](StreetOccupant*) { order.push_back(9); };
  ASSERT_TRUE(manager.InsertOccupant(late));
  manager.FramePass(33333);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4, 5, 9}));
  EXPECT_EQ(late->lastTick, 33333u);
  EXPECT_EQ(manager.Count(), 6);
}

TEST_F(SSOccupantManagerTest, SelfRemovalInTickFinishesItsTickAndIsDestroyedAfterThePass) {
  bool destroyed = false;
  StreetOccupant* self = make(1);
  StreetOccupant* next = make(2);
  self->destroyed = &destroyed;
  bool stillInSet = false;
  self->onTick = [&](StreetOccupant* o) {
    EXPECT_TRUE(manager.RemoveOccupant(o));
    // The call goes on; the view has been told already.
    stillInSet = manager.Contains(o);
    EXPECT_NE(log.text.find("-"), std::string::npos);
    EXPECT_FALSE(manager.RemoveOccupant(o));  // asked twice: once announced
  };
  ASSERT_TRUE(manager.InsertOccupant(self));
  ASSERT_TRUE(manager.InsertOccupant(next));
  log.text.clear();
  manager.FramePass(1000);
  EXPECT_TRUE(stillInSet);
  EXPECT_TRUE(destroyed);
  // The removal does not make the pass skip the occupant that follows.
  EXPECT_EQ(next->ticks, 1);
  EXPECT_EQ(manager.Count(), 1);
  // The tick sets lastTick to 1000 before it calls onTick, so occupant 1 is announced under that
  // number. The single entry shows that the second request announced nothing.
  EXPECT_EQ(log.text, "-1000:1 ");
}

TEST_F(SSOccupantManagerTest, InsertionDuringAPassIsAnnouncedAtOnceAndTickedFromTheNextFrame) {
  StreetOccupant* parent = make(1);
  StreetOccupant* child = make(7);
  parent->onTick = [&](StreetOccupant*) {
    // ticks is already 1 when onTick first runs. The guard keeps the second pass from inserting
    // the child again.
    if (parent->ticks == 1) {
      EXPECT_TRUE(manager.InsertOccupant(child));
      EXPECT_EQ(log.text, "+7:1 ");
      EXPECT_FALSE(manager.InsertOccupant(child));  // waiting to join counts as in
    }
  };
  ASSERT_TRUE(manager.InsertOccupant(parent));
  log.text.clear();
  manager.FramePass(10);
  EXPECT_EQ(child->ticks, 0);
  EXPECT_TRUE(manager.Contains(child));
  manager.FramePass(10);
  EXPECT_EQ(child->ticks, 1);
}

TEST_F(SSOccupantManagerTest, HoldStopsTicksButDeferredChangesApply) {
  StreetOccupant* a = make(1);
  StreetOccupant* b = make(2);
  // a sets the hold and inserts b from inside the pass, so b waits and is put in at the pass's end
  // in spite of the hold.
  a->onTick = [&](StreetOccupant*) {
    manager.SetFrozen(true);
    manager.InsertOccupant(b);
  };
  ASSERT_TRUE(manager.InsertOccupant(a));
  manager.FramePass(10);
  EXPECT_TRUE(manager.Contains(b));
  manager.FramePass(10);
  EXPECT_EQ(a->ticks, 1);
  EXPECT_EQ(b->ticks, 0);
  // Moves still go through while held.
  EXPECT_TRUE(manager.MoveOccupant(b, {512, 0, 0}));
  manager.SetFrozen(false);
  manager.FramePass(10);
  // a ticks first in this pass too and sets the hold again, yet b is still expected to tick: a
  // hold set during a pass takes effect from the next one.
  EXPECT_EQ(b->ticks, 1);
}

TEST_F(SSOccupantManagerTest, FailuresAreLoggedAndChangeNothing) {
  StreetOccupant* a = make(1);
  // Never inserted, so the calls that name it must fail.
  StreetOccupant stranger;
  ASSERT_TRUE(manager.InsertOccupant(a));
  twtest::LogCapture capture;
  logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  // Drops the "+1:1 " of the insertion, so that the empty text checked below proves the failed
  // calls announced nothing.
  log.text.clear();
  EXPECT_FALSE(manager.InsertOccupant(a));
  EXPECT_FALSE(manager.MoveOccupant(&stranger, {1, 2, 3}));
  EXPECT_FALSE(manager.RefreshOccupant(&stranger, 0x80, nullptr));
  EXPECT_FALSE(manager.RemoveOccupant(&stranger));
  EXPECT_TRUE(capture.contains("Occupant already in container"));
  EXPECT_TRUE(capture.contains("MoveOccupant(): Failed"));
  EXPECT_TRUE(capture.contains("RefreshOccupant(): Failed"));
  EXPECT_EQ(log.text, "");
  // A refresh without bit 0x80 announces the unchanged sort id; with it, the new one.
  uint16_t sort = 5;
  EXPECT_TRUE(manager.RefreshOccupant(a, 0, &sort));
  EXPECT_TRUE(manager.RefreshOccupant(a, 0x80, &sort));
  EXPECT_TRUE(manager.MoveOccupant(a, {300, 0, 0}));
  EXPECT_EQ(log.text, "s1:1 s1:5 m0>300 ");
  // Removal outside a pass leaves the object to its owner.
  EXPECT_TRUE(manager.RemoveOccupant(a));
  // Removal shuts the occupant down once but does not free it; that is left to the destroy()
  // below.
  EXPECT_EQ(a->shutdowns, 1);
  a->destroy();
}

TEST_F(SSOccupantManagerTest, TestsPickWhatBulkRemovalTakes) {
  // 0x8000 marks the road vehicle and 0x20000 the train for the two tests. The third occupant has
  // the shared bit 0x1000 alone, which must not be enough for the automata test.
  StreetOccupant* car = make(1, 0x200 | 0x1000 | 0x8000);
  StreetOccupant* train = make(2, 0x200 | 0x1000 | 0x20000);
  StreetOccupant* other = make(3, 0x1000);
  for (StreetOccupant* o : {car, train, other}) ASSERT_TRUE(manager.InsertOccupant(o));
  SSOccupantTestRailVehicle rail;
  SSOccupantTestRoadVehicle road;
  EXPECT_TRUE(rail.Test(train));
  EXPECT_FALSE(rail.Test(car));
  EXPECT_TRUE(road.Test(car));
  SSOccupantTestAutomata automata;
  log.text.clear();
  EXPECT_TRUE(manager.RemoveOccupants(nullptr, &automata));
  EXPECT_EQ(manager.Count(), 1);
  EXPECT_TRUE(manager.Contains(other));
  // Announced in insertion order. No pass has run, so lastTick still holds the names 1 and 2.
  EXPECT_EQ(log.text, "-1:1 -2:1 ");
  SSOccupantIterator it;
  ASSERT_TRUE(manager.GetIterator(it));
  EXPECT_EQ(it.Reset(), other);
  EXPECT_EQ(it.Next(), nullptr);
}

TEST_F(SSOccupantManagerTest, RectangleSetKeepsEightAndTakesRoadVehiclesInside) {
  std::vector<sIGZRectUint32> rects;
  // Rectangle i covers cells i * 10 to i * 10 + 5 in x and 0 to 5 in z, leaving four free columns
  // between neighbours.
  for (uint32_t i = 0; i < 10; ++i) rects.push_back({i * 10, 0, i * 10 + 5, 5});
  SSOccupantTestRoadVehicleRectSet test;
  StreetOccupant car;
  EXPECT_FALSE(test.Test(&car));  // no rectangles: nothing
  int count = 10;
  test.SetRectangles(rects.data(), count);
  EXPECT_EQ(test.RectCount(), 8);
  struct Case {
    uint32_t cellX, cellZ, geom;
    bool taken;
  };
  // Cell 72 lies in 70 to 75, the rectangle with i = 7 and the last one kept; 92 would need 90 to
  // 95. Cell 6 falls in the gap between 5 and 10. The train stands inside the first rectangle and
  // is refused for its type.
  const Case kCases[] = {{72, 3, 0x1000 | 0x8000, true},    // the eighth rectangle
                         {92, 3, 0x1000 | 0x8000, false},   // the tenth: dropped
                         {5, 5, 0x1000 | 0x8000, true},     // bounds inclusive
                         {6, 5, 0x1000 | 0x8000, false},
                         {2, 2, 0x1000 | 0x20000, false}};  // a train
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.cellX));
    StreetOccupant o(c.geom);
    o.SetLocationInCellCoords(c.cellX, c.cellZ);
    EXPECT_EQ(test.Test(&o), c.taken);
  }
}

}  // namespace
