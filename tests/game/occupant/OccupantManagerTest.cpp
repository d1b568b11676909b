// Occupant managers: cell encoding, refused inserts, removal, look-ups,
// neighbours, temporary-mode undo and event dispatch outside the lock.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "OccupantTestSupport.h"

using namespace occtest;

namespace {

class OccupantManagerTest : public OccupantTest {};

typedef std::vector<goOccupant*> Occupants;

// The occupants an iterator walks from its current one, in order.
Occupants walk(goOccupantIterator& it) {
  Occupants seen;
  for (goOccupant* o = it.Current(); o; o = it.Next()) seen.push_back(o);
  return seen;
}

// What a collecting look-up wrote into an array of `max` entries; empty when
// it answered false.
template <class Lookup>
Occupants collect(uint32_t max, Lookup lookup) {
  goOccupant* out[16] = {};
  uint32_t count = 0;
  if (!lookup(max, out, count)) return {};
  return Occupants(out, out + count);
}

TEST_F(OccupantManagerTest, InsertEncodesAnchorAndCoveredCells) {
  ManagerHolder m(32);
  EventLog log(m.m);
  goBuilding* b = building(2, 2);
  ASSERT_TRUE(m->InsertOccupantAtCell(5, 7, b));

  const auto& state = m->GetStateGrid();
  const auto& cells = m->GetOccupantGrid();
  EXPECT_EQ(state.At(5, 7), 1);
  EXPECT_EQ(cells.At(5, 7), reinterpret_cast<goOccupantManager::tOccCell>(b));
  for (auto [x, z] : {std::pair{5u, 8u}, {6u, 7u}, {6u, 8u}}) {
    EXPECT_EQ(state.At(x, z), 3);
    EXPECT_EQ(cells.At(x, z), goOccupantManager::tOccCell(5 | (7 << 16)));
  }
  static_assert(sizeof(goOccupantManager::tOccCell) == sizeof(void*), "a cell holds an occupant pointer");

  goOccupant* found = nullptr;
  EXPECT_TRUE(m->GetOccupantAtCell(6, 8, &found));
  EXPECT_EQ(found, b);
  EXPECT_TRUE(b->TestIsInCityFlag(1));
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].kind, 'I');
  EXPECT_EQ(log.entries[0].occ, b);
}

// The footprint kept with every covered cell is the one the occupant
// answers, on every cell it covers (up to the grid's last cell), and goes
// with it; a cell left empty answers nothing and keeps the caller's rect.
TEST_F(OccupantManagerTest, FootprintLookUpAnswersTheOccupantsRectOnEachCoveredCell) {
  ManagerHolder m(256);
  struct Case {
    uint32_t w, d, x, z;
  } cases[] = {{1, 1, 0, 0}, {3, 2, 10, 20}, {4, 4, 252, 252}, {2, 3, 255 - 1, 0}};
  for (const Case& c : cases) {
    goBuilding* b = building(c.w, c.d);
    m_layer->_addChild(b, nullptr);
    ASSERT_TRUE(m->InsertOccupantAtCell(c.x, c.z, b));
    sIGZRectUint32 own;
    b->GetBoundingRectInCellCoords(own);
    for (uint32_t x = c.x; x < c.x + c.w; ++x)
      for (uint32_t z = c.z; z < c.z + c.d; ++z) {
        goOccupant* o = nullptr;
        sIGZRectUint32 r;
        ASSERT_TRUE(m->GetOccupantFootprintAtCell(x, z, &o, r)) << x << "," << z;
        EXPECT_EQ(o, b);
        EXPECT_TRUE(r.x0 == own.x0 && r.z0 == own.z0 && r.x1 == own.x1 && r.z1 == own.z1)
            << x << "," << z << ": " << r.x0 << "," << r.z0 << " " << r.x1 << "," << r.z1;
      }
    ASSERT_TRUE(m->RemoveOccupantAtCell(c.x + c.w - 1, c.z + c.d - 1));
    goOccupant* o = b;
    sIGZRectUint32 r(7, 7, 7, 7);
    EXPECT_FALSE(m->GetOccupantFootprintAtCell(c.x, c.z, &o, r));
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(r.x0, 7u);
    EXPECT_EQ(m->GetFootprintGrid().At(c.x, c.z), 0u);
    disown(b);
    goOccupant::ClearDestroyList();
  }
  goOccupant* o = nullptr;
  sIGZRectUint32 r;
  EXPECT_FALSE(m->GetOccupantFootprintAtCell(256, 0, &o, r));
}

TEST_F(OccupantManagerTest, RefusedInsertsPostNothing) {
  ManagerHolder m(16);
  goBuilding* blocker = building(1, 1);
  ASSERT_TRUE(m->InsertOccupantAtCell(4, 4, blocker));
  EventLog log(m.m);
  const std::string before = snapshot(m.m);

  struct Case {
    const char* what;
    unsigned w, d, x, z;
    bool anchorMoves;  // only an overlap moves the anchor before it is refused
  };
  const Case cases[] = {
      {"overlaps one occupied cell", 2, 2, 3, 3, true},
      {"footprint past the x edge", 3, 1, 14, 0, false},
      {"footprint past the z edge", 1, 4, 0, 13, false},
      {"anchor outside the grid", 1, 1, 16, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    goBuilding* b = building(c.w, c.d, 9, 9);
    EXPECT_FALSE(m->InsertOccupantAtCell(c.x, c.z, b));
    uint32_t x = 0, z = 0;
    b->GetLocationInCellCoords(x, z);
    EXPECT_EQ(x, c.anchorMoves ? c.x : 9u);
    EXPECT_EQ(z, c.anchorMoves ? c.z : 9u);
    EXPECT_FALSE(b->IsInCity());
    EXPECT_EQ(snapshot(m.m), before);
  }
  EXPECT_FALSE(m->InsertOccupantAtCell(0, 0, nullptr));
  goBuilding noData;
  EXPECT_FALSE(m->InsertOccupantAtCell(0, 0, &noData));
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(OccupantManagerTest, RemovalThroughCoveredCellClearsFootprintAndQueuesOnce) {
  ManagerHolder m(32);
  goBuilding* b = building(3, 2);
  m_layer->_addChild(b, nullptr);
  ASSERT_TRUE(m->InsertOccupantAtCell(10, 20, b));
  EventLog log(m.m);

  // An occupant that is not in the manager takes nothing with it, not even
  // the one standing on its anchor.
  goBuilding* stranger = building(1, 1, 10, 20);
  EXPECT_FALSE(m->RemoveOccupant(stranger));
  EXPECT_TRUE(b->IsInCity());
  EXPECT_TRUE(log.entries.empty());

  EXPECT_TRUE(m->RemoveOccupantAtCell(12, 21));
  EXPECT_FALSE(m->RemoveOccupantAtCell(12, 21));
  EXPECT_FALSE(m->RemoveOccupantAtCell(99, 0));
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].kind, 'R');
  sIGZRectUint32 r(10, 20, 12, 21);
  EXPECT_TRUE(m->IsEmptyCell(r));
  EXPECT_FALSE(b->IsInCity());
  EXPECT_EQ(b->getParent(), nullptr);  // detached outside a preview
  EXPECT_EQ(goOccupant::GetDestroyListCount(), 1);
  disown(b);
  goOccupant::ClearDestroyList();
  EXPECT_EQ(goOccupant::GetDestroyListCount(), 0);
}

TEST_F(OccupantManagerTest, OccupantOfTwoLevelsLivesUntilItLeavesBoth) {
  ManagerHolder surface(16, 1), pipes(16, 2);
  goBuilding* b = building(1, 1, 2, 2);
  ASSERT_TRUE(surface->InsertOccupant(b));
  ASSERT_TRUE(pipes->InsertOccupant(b));
  EXPECT_EQ(b->GetIsInCityFlag(), 3u);
  surface->RemoveOccupant(b);
  EXPECT_TRUE(b->IsInCity());
  EXPECT_FALSE(goOccupant::IsOnDestroyList(b));
  pipes->RemoveOccupant(b);
  b->ClearIsInCityFlag(2);  // a second removal queues nothing more
  EXPECT_EQ(goOccupant::GetDestroyListCount(), 1);
  // Inserted again before the end of the frame: not destroyed.
  ASSERT_TRUE(surface->InsertOccupant(b));
  EXPECT_FALSE(goOccupant::IsOnDestroyList(b));
  goOccupant::ClearDestroyList();
  goOccupant* found = nullptr;
  EXPECT_TRUE(surface->GetOccupantAtCell(2, 2, &found));
  EXPECT_EQ(found, b);
}

TEST_F(OccupantManagerTest, IteratorReportsEachOccupantOnceAtItsHighestCellInTheWindow) {
  ManagerHolder m(32);
  goBuilding* big = building(4, 4);
  goBuilding* small = building(1, 1);
  goBuilding* outside = building(1, 1);
  ASSERT_TRUE(m->InsertOccupantAtCell(2, 2, big));   // covers 2..5
  ASSERT_TRUE(m->InsertOccupantAtCell(7, 3, small));
  ASSERT_TRUE(m->InsertOccupantAtCell(20, 20, outside));

  // Window 4..8 by 0..4 cuts the big building (anchor outside).
  const cTW3CityBounds window = cTW3CityBounds::FromCells(4, 0, 0, 5, 5);
  goOccupantIterator it;
  ASSERT_TRUE(m->GetOccupants(it, &window, nullptr));
  EXPECT_EQ(walk(it), (Occupants{big, small}));  // big reported at (5, 4)
  EXPECT_EQ(it.Next(), nullptr);
  EXPECT_EQ(it.Reset(), big);

  auto inWindow = [&](uint32_t max, goOccupant** out, uint32_t& count) {
    return m->GetOccupantsInCell(window, max, out, count, nullptr);
  };
  EXPECT_EQ(collect(8, inWindow), (Occupants{big, small}));
  EXPECT_EQ(collect(0, inWindow), Occupants{});
  uint32_t count = 0;
  EXPECT_TRUE(m->GetOccupantsInCell(window, 0, nullptr, count, nullptr));
  EXPECT_EQ(count, 2u);

  // A filter, and a window wholly beyond the grid.
  struct OnlyBig : goOccupantTest {
    goOccupant* keep;
    bool Test(goOccupant* o) override { return o == keep; }
  } onlyBig;
  onlyBig.keep = big;
  goOccupantIterator filtered;
  ASSERT_TRUE(m->GetOccupants(filtered, &window, &onlyBig));
  EXPECT_EQ(walk(filtered), Occupants{big});
  EXPECT_FALSE(filtered.Init(nullptr, &onlyBig));  // a filter is bound already

  const cTW3CityBounds beyond = cTW3CityBounds::FromCells(40, 40, 0, 4, 4);
  goOccupantIterator none;
  ASSERT_TRUE(m->GetOccupants(none, &beyond, nullptr));
  EXPECT_EQ(walk(none), Occupants{});
  EXPECT_EQ(none.Next(), nullptr);

  goOccupantIterator all;
  ASSERT_TRUE(m->GetOccupants(all, nullptr, nullptr));
  EXPECT_EQ(walk(all), (Occupants{big, small, outside}));
}

TEST_F(OccupantManagerTest, NeighbourLists) {
  ManagerHolder m(16);
  goBuilding* corner = building(2, 2);
  goBuilding* east = building(1, 2);   // the column x = 2, z 0..1
  goBuilding* south = building(3, 1);  // the row z = 2, x 0..2
  goBuilding* diagonal = building(1, 1);
  ASSERT_TRUE(m->InsertOccupantAtCell(0, 0, corner));
  ASSERT_TRUE(m->InsertOccupantAtCell(2, 0, east));
  ASSERT_TRUE(m->InsertOccupantAtCell(0, 2, south));
  ASSERT_TRUE(m->InsertOccupantAtCell(3, 3, diagonal));

  // At the grid corner only the strips z = 2 (x 0..1) and x = 2 (z 0..1)
  // exist; "south" covers the first, "east" the second.
  auto around = [&](goOccupant* occ) {
    return [&m, occ](uint32_t max, goOccupant** out, uint32_t& count) {
      return m->GetNeighborsOfOccupant(occ, max, out, count, nullptr);
    };
  };
  EXPECT_EQ(collect(8, around(corner)), (Occupants{south, east}));
  EXPECT_EQ(collect(1, around(corner)), Occupants{south});
  EXPECT_EQ(collect(8, around(nullptr)), Occupants{});
  // Corner cells are not visited: the diagonal one touches nobody along a side.
  EXPECT_EQ(collect(8, around(diagonal)), Occupants{});

  // The iterator form grows the rectangle: itself and diagonals count too.
  goOccupantIterator it;
  ASSERT_TRUE(m->GetNeighbors(it, south, nullptr));
  EXPECT_EQ(walk(it), (Occupants{corner, east, south, diagonal}));  // x-major, at each one's highest cell
}

TEST_F(OccupantManagerTest, TemporaryModeUndoesSilentlyAndLeavesTheGridsByteIdentical) {
  ManagerHolder m(32);
  goBuilding* kept = building(2, 3);
  goBuilding* removed = building(3, 3);
  m_layer->_addChild(kept, nullptr);
  m_layer->_addChild(removed, nullptr);
  ASSERT_TRUE(m->InsertOccupantAtCell(1, 1, kept));
  ASSERT_TRUE(m->InsertOccupantAtCell(10, 10, removed));
  EventLog log(m.m);
  const std::string before = snapshot(m.m);

  m->BeginTemporaryMode();
  goBuilding* preview = building(2, 2);
  ASSERT_TRUE(m->InsertOccupantAtCell(20, 20, preview));
  EXPECT_TRUE(m->HasTemoraryOccupant(21, 21));
  EXPECT_FALSE(m->HasTemoraryOccupant(1, 1));
  ASSERT_TRUE(m->RemoveOccupantAtCell(11, 12));
  ASSERT_TRUE(m->RemoveOccupant(kept));
  ASSERT_TRUE(m->InsertOccupantAtCell(1, 1, building(1, 1)));  // something else on the freed cells
  EXPECT_EQ(removed->getParent(), m_layer);  // previews never detach
  // A frame ends in the middle of the preview: the removed occupants survive
  // (the undo records still point at them).
  goOccupant::ClearDestroyList();
  EXPECT_TRUE(goOccupant::IsOnDestroyList(removed));
  EXPECT_TRUE(goOccupant::IsOnDestroyList(kept));
  m->EndTemporaryMode();

  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(snapshot(m.m), before);
  EXPECT_EQ(removed->getParent(), m_layer);
  EXPECT_TRUE(removed->IsInCity());
  EXPECT_FALSE(goOccupant::IsOnDestroyList(removed));
  EXPECT_FALSE(preview->IsInCity());
  EXPECT_FALSE(m->IsInTemporaryMode());
  EXPECT_FALSE(goOccupant::IsDestroyListHeld());
  // The preview's own occupants go at the next frame end.
  for (goOccupant* o : std::vector<goOccupant*>(m_owned))
    if (goOccupant::IsOnDestroyList(o)) disown(o);
  goOccupant::ClearDestroyList();
  EXPECT_EQ(goOccupant::GetDestroyListCount(), 0);
}

// A listener that asks the manager from another thread: it can only answer
// when the event is dispatched after the grids' lock was released.
class CrossThreadListener : public Object {
public:
  explicit CrossThreadListener(goOccupantManager* m) : m_manager(m) {}
  e_evResult onInserted(const goOccupantManager::geInserted*) {
    auto answer = std::async(std::launch::async, [this] { return m_manager->DoesOccupantExistAtLocation(3, 3); });
    answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready && answer.get();
    return EV_RESULT_HANDLED;
  }
  goOccupantManager* m_manager;
  bool answered = false;
};

TEST_F(OccupantManagerTest, EventsAreDispatchedOutsideTheLock) {
  ManagerHolder m(8);
  CrossThreadListener l(m.m);
  m->addListener<&CrossThreadListener::onInserted>(&l);
  ASSERT_TRUE(m->InsertOccupantAtCell(3, 3, building(1, 1)));
  EXPECT_TRUE(l.answered);
  m->removeListeners(&l);
}

TEST_F(OccupantManagerTest, LookUpsFromAnotherThreadNeverSeeATornFootprint) {
  ManagerHolder m(16);
  goBuilding* a = building(3, 3);
  goBuilding* b = building(2, 2);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    while (!stop.load()) {
      for (uint32_t x = 4; x <= 6; ++x)
        for (uint32_t z = 4; z <= 6; ++z) {
          goOccupant* o = nullptr;
          const bool found = m->GetOccupantAtCell(x, z, &o);
          // a covers 4..6, b covers 5..6; nothing else ever stands there.
          const bool ok = found ? (o == a || (o == b && x >= 5 && z >= 5)) : o == nullptr;
          if (!ok) ++wrong;
          // The footprint read with the occupant is that occupant's.
          sIGZRectUint32 r;
          if (m->GetOccupantFootprintAtCell(x, z, &o, r)) {
            const uint32_t lo = o == a ? 4 : 5;
            if (r.x0 != lo || r.z0 != lo || r.x1 != 6 || r.z1 != 6) ++wrong;
          }
        }
    }
  });
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(m->InsertOccupantAtCell(4, 4, a));
    ASSERT_TRUE(m->RemoveOccupant(a));
    ASSERT_TRUE(m->InsertOccupantAtCell(5, 5, b));
    ASSERT_TRUE(m->RemoveOccupant(b));
    ASSERT_TRUE(m->InsertOccupantAtCell(4, 4, a));  // back from the destroy list each round
    ASSERT_TRUE(m->RemoveOccupantAtCell(6, 6));
  }
  stop = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(OccupantManagerTest, InitTakesTheCityExtentAndCanRunAgainAfterShutdown) {
  goCity* city = new goCity;
  city->m_cellCountX = 64;
  city->m_cellCountZ = 64;
  goOccupantManager* m = new goOccupantManager;
  ASSERT_TRUE(city->_addChild(m, nullptr));
  ASSERT_TRUE(m->Init(1));
  EXPECT_EQ(m->GetCellsInX(), 64u);
  EXPECT_EQ(m->GetCellsInZ(), 64u);
  EXPECT_FALSE(m->Init(1));

  {
    // Shutdown removes every occupant silently and queues it.
    EventLog log(m);
    goBuilding* b = building(2, 2, 62, 62);
    ASSERT_TRUE(m->InsertOccupant(b));
    log.entries.clear();
    ASSERT_TRUE(m->Shutdown());
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(goOccupant::IsOnDestroyList(b));
    disown(b);
    goOccupant::ClearDestroyList();
  }

  // The same city initialised again works (the flag is cleared by Shutdown).
  EXPECT_TRUE(m->Init(1));
  city->destroy();

  goOccupantManager* orphan = new goOccupantManager;
  {
    twtest::LogCapture quiet;
    EXPECT_FALSE(orphan->Init(1));
  }
  orphan->destroy();
}

}  // namespace
