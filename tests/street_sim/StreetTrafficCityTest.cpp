// Traffic in a headless city on the bundle's network data, with the vehicle
// kinds, scripts and producers of tests/fixtures/street_sim laid over it:
// road vehicles fill the view at zoom 6 in the surface view and nowhere
// else, drive from block to block keeping their gaps, leave through the
// panned-away columns; trains of the fixture's types run from a rail end;
// bulldozing under traffic and ending the city leave nothing behind.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <tuple>

#include "game/net/NetFixture.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_netrun.h"
#include "game/shell/tarnwick_game.h"
#include "game/zone/tarnwick_growrun.h"
#include "gfx/sg/sgGridSorter.h"
#include "math/Math.h"
#include "platform/system/TimeFrame.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSRailVehicle.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "street_sim/SSTrainProducer.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/SSVehiclePath.h"
#include "street_sim/SSVehicleProducer.h"

namespace {

using namespace Tarnwick;
namespace fs = std::filesystem;

// out gets real's entries as links, with the fixture's files in place of
// (or beside) them; folders present in both are merged.
void overlay(const fs::path& real, const fs::path& fixture, const fs::path& out) {
  fs::create_directories(out);
  std::set<std::string> done;
  if (fs::exists(real))
    for (const auto& e : fs::directory_iterator(real)) {
      const std::string name = e.path().filename().string();
      const fs::path mine = fixture / name;
      if (fs::exists(mine) && fs::is_directory(mine) && e.is_directory()) {
        overlay(e.path(), mine, out / name);
        done.insert(name);
      } else if (!fs::exists(mine)) {
        fs::create_symlink(e.path(), out / name);
      }
    }
  for (const auto& e : fs::directory_iterator(fixture)) {
    const std::string name = e.path().filename().string();
    if (done.count(name)) continue;
    if (e.is_directory()) overlay(fs::path(), e.path(), out / name);
    else fs::copy_file(e.path(), out / name, fs::copy_options::overwrite_existing);
  }
}

class StreetTrafficCityTest : public nettest::NetFixture {
protected:
  void SetUp() override {
    shelltest::BundleDataTest::SetUp();
    // data/game gets the fixture's vehicles and scripts.
    const fs::path data = fs::path(m_dir) / "data";
    const fs::path real = fs::read_symlink(data);
    fs::remove(data);
    fs::create_directories(data);
    for (const auto& e : fs::directory_iterator(real))
      if (e.path().filename() != "game") fs::create_symlink(e.path(), data / e.path().filename());
    overlay(real / "game", fs::path(fixture("street_sim")), data / "game");
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    city = sim.GetCity();
    terrain = city->GetTerrainLayer();
    terrain->SetGlobalSeaLevel(nettest::kSea);
    terrain->SetVertexAltitude(0, 0, 64, 64, nettest::kLand);
    transit = city->findChild<goTransitLayer>();
    surface = city->GetOccupantManager(0);
    layer = city->GetStreetSimLayer();
    occupants = city->GetSSOccupantManager();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(occupants, nullptr);
    ASSERT_NE(layer->RoadVehicleProducer(), nullptr);
  }
  void lay(int x0, int z0, int x1, int z1, goTransitLayer::e_NetworkType type) {
    cSLCityViewSelection sel;
    line(sel, x0, z0, x1, z1);
    unsigned cost = 0;
    cTW3CityBounds changed;
    cTW3CityCoord end(goTransitLayer::kEmpty, goTransitLayer::kEmpty, goTransitLayer::kEmpty);
    ASSERT_TRUE(transit->PlaceNetwork(&sel, type, cost, changed, end));
  }
  // A loop of road around 10..30 with a road crossing the rail at (20, 40),
  // every road cell at the density given.
  void buildTown(uint8_t density) {
    lay(10, 10, 30, 10, goTransitLayer::kRoad);
    lay(30, 10, 30, 30, goTransitLayer::kRoad);
    lay(30, 30, 10, 30, goTransitLayer::kRoad);
    lay(10, 30, 10, 10, goTransitLayer::kRoad);
    lay(20, 30, 20, 50, goTransitLayer::kRoad);
    lay(0, 40, 40, 40, goTransitLayer::kRail);
    goTrafficLayer* traffic = city->m_trafficLayer;
    for (uint32_t x = 0; x < 64; ++x)
      for (uint32_t z = 0; z < 64; ++z) {
        goOccupant* o = nullptr;
        if (surface->GetOccupantAtCell(x, z, &o) && o && (o->GetGeomFlag() & 0x18000u))
          traffic->mRoadDensity.At(x, z) = density;
      }
  }
  // The view shows cells x0..x1, z0..z1 (rotation 0).
  void view(int x0, int z0, int x1, int z1, float zoom, int mode) {
    const Recti cells{x0, z0, x1 + 1, z1 + 1};
    city->updateView(cells, zoom, mode, cells);
  }
  void frames(int n, unsigned dt = 33333) {
    for (int i = 0; i < n; ++i) {
      layer->DoAnimationTick(dt);
      occupants->FramePass(dt);
    }
  }
  struct Census {
    int road = 0, rail = 0, hidden = 0;
    std::vector<SSVehicle*> vehicles;
  };
  Census census() {
    Census c;
    SSOccupantIterator it;
    occupants->GetIterator(it);
    it.Init(nullptr, nullptr);
    for (SSStrtSimOccupant* o = it.Current(); o; o = it.Next()) {
      SSVehicle* v = hxCast<SSVehicle>(o);
      if (!v) continue;
      c.vehicles.push_back(v);
      if (v->NetworkKind() == 1) ++c.rail;
      else ++c.road;
      if (!v->IsVisible()) ++c.hidden;
    }
    return c;
  }
  // Where each vehicle stands.
  std::map<SSVehicle*, std::pair<int32_t, int32_t>> places() {
    std::map<SSVehicle*, std::pair<int32_t, int32_t>> at;
    for (SSVehicle* v : census().vehicles) {
      cTW3CityCoord c;
      v->GetLocation(c);
      at[v] = {c.x, c.z};
    }
    return at;
  }
  SSStrtSimLayer* layer = nullptr;
  SSOccupantManager* occupants = nullptr;
};

TEST_F(StreetTrafficCityTest, RoadVehiclesExistAtZoomSixInTheSurfaceViewOnly) {
  buildTown(200);
  view(5, 5, 35, 35, 5.9f, 1);
  frames(10);
  EXPECT_EQ(census().road, 0);
  EXPECT_FALSE(layer->RoadVehiclesOn());
  view(5, 5, 35, 35, 6.0f, 1);
  EXPECT_TRUE(layer->RoadVehiclesOn());
  EXPECT_TRUE(layer->TrainsOn());
  EXPECT_EQ(layer->VehicleRect(), sIGZRectUint32(3, 3, 37, 37));
  const int filled = census().road;
  EXPECT_GT(filled, 10);  // 1.6 per road cell of density 200
  frames(300);
  const Census c = census();
  EXPECT_GT(c.road, filled / 2);
  EXPECT_LE(uint32_t(c.road), layer->RoadVehicleProducer()->TargetCount() + 2);
  EXPECT_EQ(layer->RoadVehicleProducer()->LiveCount(), uint32_t(c.road));
  // The pipe view clears the cars.
  view(5, 5, 35, 35, 6.0f, 2);
  EXPECT_EQ(census().road, 0);
  EXPECT_EQ(layer->RoadVehicleProducer()->LiveCount(), 0u);
  EXPECT_TRUE(layer->TrainsOn());
}

TEST_F(StreetTrafficCityTest, TheTargetFollowsTheDensityUpTo200AndAFifthInAnEmergency) {
  buildTown(255);
  view(0, 0, 63, 63, 6.0f, 1);
  SSVehicleProducer* producer = layer->RoadVehicleProducer();
  uint32_t total = 0, count = 0;
  city->m_trafficLayer->GetTotalTrafficDensityInRect(0, 0, 63, 63, total, count, 3);
  ASSERT_GE(total, 25000u);
  EXPECT_EQ(producer->TargetCount(), 200u);
  EXPECT_EQ(producer->AverageDensity(), 255);
  layer->SetEmergencyState(1);
  layer->DoAnimationTick(14999999);
  EXPECT_EQ(layer->EmergencyState(), 1);
  layer->DoAnimationTick(1);  // more than 14,999,999 in the pending state
  EXPECT_EQ(layer->EmergencyState(), 2);
  EXPECT_TRUE(producer->IsEmergencyMode());
  EXPECT_EQ(producer->TargetCount(), 40u);
  auto onlyEmergencyOnTheRoads = [&] {
    for (SSVehicle* v : census().vehicles) {
      if (v->NetworkKind() == 0) {
        EXPECT_TRUE(v->IsEmergencyVehicle());
      }
    }
  };
  onlyEmergencyOnTheRoads();
  frames(30);
  onlyEmergencyOnTheRoads();
}

TEST_F(StreetTrafficCityTest, ASearchForAFreeRoadTileReadsAtMostItsBudgetOfCells) {
  buildTown(200);
  view(0, 0, 63, 63, 6.0f, 1);
  SSVehicleProducer* producer = layer->RoadVehicleProducer();
  const uint32_t live = producer->LiveCount();
  // East of x 40 there is no road: a search reads each cell once, or
  // stops where its budget ends.
  producer->SetSimRect(sIGZRectUint32(41, 0, 63, 63));  // 23 x 64 cells
  struct Case {
    uint32_t budget, left;
  } cases[] = {{100000, 100000 - 23 * 64}, {1000, 0}, {1, 0}, {0, 0}};
  for (const Case& c : cases) {
    uint32_t budget = c.budget;
    EXPECT_FALSE(producer->PutAVehicleInRect(budget)) << c.budget;
    EXPECT_EQ(budget, c.left) << c.budget;
  }
  EXPECT_EQ(producer->LiveCount(), live);
  // Over the town a search finds a road tile well within one tick's budget.
  producer->SetSimRect(sIGZRectUint32(0, 0, 63, 63));
  uint32_t budget = SSVehicleProducer::kScanCellsPerTick;
  EXPECT_TRUE(producer->PutAVehicleInRect(budget));
  EXPECT_GT(budget, 0u);
  EXPECT_EQ(producer->LiveCount(), live + 1);
}

TEST_F(StreetTrafficCityTest, EachRotationTurnsTheViewBackIntoTheCellsItShows) {
  // Render cells x 10..20, z 30..45 of a 64 x 64 map; S = 64 cells.
  sg::SetRotationGridSize(64, 64);
  const cTW3CityBounds shown = cTW3CityBounds::FromViewRect(10, 30, 21, 46);
  struct Case {
    int rotation;
    sIGZRectUint32 cells;  // the view's own transform
    sIGZRectUint32 table;  // the cell-boundary table: S - Z1 .. S - Z0 on a mirrored axis
  };
  const Case kCases[] = {{0, {10, 30, 20, 45}, {10, 30, 20, 45}},
                         {1, {18, 10, 33, 20}, {19, 10, 34, 20}},
                         {2, {43, 18, 53, 33}, {44, 19, 54, 34}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rotation);
    const sIGZRectUint32 r = layer->ViewRectInCityCells(shown, c.rotation);
    EXPECT_EQ(r, c.cells);
    // Within one cell of the table, on the mirrored edges only.
    EXPECT_LE(c.table.x0 - r.x0, 1u);
    EXPECT_LE(c.table.z0 - r.z0, 1u);
    EXPECT_EQ(r.x1 - r.x0, c.table.x1 - c.table.x0);
    EXPECT_EQ(r.z1 - r.z0, c.table.z1 - c.table.z0);
  }
  // Rotation 3 is the inverse of the view's turn as well: every corner maps back.
  sg::mCurrentRotation = sg::kRotation3;
  int x = 0, z = 0;
  sg::RenderTileToSimTile(10, 30, x, z);
  sg::mCurrentRotation = sg::kRotation0;
  const sIGZRectUint32 r3 = layer->ViewRectInCityCells(shown, 3);
  EXPECT_TRUE(uint32_t(x) >= r3.x0 && uint32_t(x) <= r3.x1 && uint32_t(z) >= r3.z0 && uint32_t(z) <= r3.z1);
  EXPECT_EQ(r3.x1 - r3.x0, 15u);
  EXPECT_EQ(r3.z1 - r3.z0, 10u);
  // Clamped to the map.
  EXPECT_EQ(layer->ViewRectInCityCells(cTW3CityBounds::FromViewRect(-5, -5, 80, 70), 0), sIGZRectUint32(0, 0, 63, 63));
}

TEST_F(StreetTrafficCityTest, VehiclesMoveAndKeepTheirGapsFromBlockToBlock) {
  buildTown(200);
  view(5, 5, 35, 35, 6.0f, 1);
  std::map<SSVehicle*, cTW3CityCoord> start;
  for (SSVehicle* v : census().vehicles) v->GetLocation(start[v]);
  int moved = 0, checked = 0;
  for (int f = 0; f < 600; ++f) {
    frames(1);
    for (SSVehicle* v : census().vehicles) {
      // Coupled train cars keep the gap they entered with (1 or more).
      SSVehicle* ahead = v->VehicleAhead();
      if (ahead && v->Path(0) && v->NetworkKind() == 0) {
        const int gap = ahead->DistanceToBack(v->DistanceToPathEnd(), v->Path(0));
        if (gap >= 0) {
          ++checked;
          EXPECT_GE(gap, SSVehicle::kGap) << "frame " << f;
        }
      }
    }
  }
  for (SSVehicle* v : census().vehicles) {
    auto it = start.find(v);
    if (it == start.end()) continue;
    cTW3CityCoord now;
    v->GetLocation(now);
    moved += now.x != it->second.x || now.z != it->second.z;
  }
  EXPECT_GT(moved, 0);
  EXPECT_GT(checked, 0);
}

// The view's lock as the frame first read it holds the producers and the
// vehicles alike for the whole frame, also when the refresh ends between the
// frame's steps; the next frame runs both again.
TEST_F(StreetTrafficCityTest, AViewLockedWhenTheFrameBeganHoldsVehiclesAndProducersForTheFrame) {
  buildTown(200);
  view(5, 5, 35, 35, 6.0f, 1);
  frames(60);
  const uint64_t frame = g_systemFrame.frameCount;
  ++g_systemFrame.frameCount;
  const auto before = places();
  ASSERT_FALSE(before.empty());
  city->SetViewLocked(true);
  frames(1);
  city->SetViewLocked(false);  // the refresh ends between two steps of the frame
  frames(1);
  EXPECT_EQ(places(), before) << "nothing moves or is made in a frame that began locked";
  ++g_systemFrame.frameCount;
  frames(2);
  EXPECT_NE(places(), before) << "the next frame runs the traffic again";
  g_systemFrame.frameCount = frame;
}

// A game started in a session is one the city window will show: its
// traffic stays as it is, however many frames the loading screen and the
// window take, until the view's first picture ends the hold.
TEST_F(StreetTrafficCityTest, AStartedGameHoldsItsTrafficUntilTheViewsFirstPicture) {
  buildTown(200);
  view(5, 5, 35, 35, 6.0f, 1);
  frames(60);
  const uint64_t frame = g_systemFrame.frameCount;
  ASSERT_FALSE(city->IsViewLocked()) << "a headless city runs its traffic without a view";
  ASSERT_TRUE(sim.GetGame()->initialize());
  EXPECT_TRUE(city->IsViewLocked());
  const auto before = places();
  ASSERT_FALSE(before.empty());
  for (int i = 0; i < 30; ++i) {
    ++g_systemFrame.frameCount;
    frames(1);
  }
  EXPECT_EQ(places(), before) << "nothing moves or is made before the first picture";
  city->SetViewLocked(false);  // the view's first refresh ends
  ++g_systemFrame.frameCount;
  frames(2);
  EXPECT_NE(places(), before);
  g_systemFrame.frameCount = frame;
}

TEST_F(StreetTrafficCityTest, APanFillsOnlyTheNewColumnsAndEmptiesTheOldOnes) {
  buildTown(200);
  view(10, 10, 30, 30, 6.0f, 1);
  const sIGZRectUint32 before = layer->VehicleRect();
  // One cell: nothing changes.
  view(11, 10, 31, 30, 6.0f, 1);
  EXPECT_EQ(layer->VehicleRect(), before);
  view(12, 10, 32, 30, 6.0f, 1);
  ASSERT_EQ(layer->LastFilledPieces().size(), 1u);
  EXPECT_EQ(layer->LastFilledPieces()[0], sIGZRectUint32(before.x1 + 1, before.z0, before.x1 + 2, before.z1));
  ASSERT_EQ(layer->LastRemovedPieces().size(), 1u);
  EXPECT_EQ(layer->LastRemovedPieces()[0], sIGZRectUint32(before.x0, before.z0, before.x0 + 1, before.z1));
  for (SSVehicle* v : census().vehicles) {
    uint32_t x = 0, z = 0;
    v->GetLocationInCellCoords(x, z);
    if (v->NetworkKind() == 0) {
      EXPECT_GE(x, before.x0 + 2);
    }
  }
}

TEST_F(StreetTrafficCityTest, TheFirstTrainComesInTheFrameItsProducersIntervalEnds) {
  buildTown(200);
  view(0, 20, 40, 60, 6.0f, 1);
  // The first train comes in the frame in which the time since a producer
  // began reaches its interval, and not before.
  const unsigned dt = 33333;
  int due = std::numeric_limits<int>::max();
  ASSERT_FALSE(layer->TrainProducers().empty());
  for (const auto& [cap, producer] : layer->TrainProducers()) {
    ASSERT_TRUE(producer->IsProducing());
    ASSERT_EQ(producer->Elapsed(), 0u);
    due = std::min(due, int((uint64_t(producer->Interval()) + dt - 1) / dt));
  }
  ASSERT_LT(due, 400);
  for (int f = 1; f < due; ++f) {
    frames(1, dt);
    ASSERT_EQ(census().rail, 0) << f;
  }
  frames(1, dt);
  EXPECT_GT(census().rail, 0);
}

TEST_F(StreetTrafficCityTest, TrainsRunFromTheRailEndAndHoldTheCrossing) {
  buildTown(200);
  view(0, 20, 40, 60, 6.0f, 1);
  // The layer's own producers of the rail's end caps stay quiet: one train here.
  for (const auto& [cap, producer] : layer->TrainProducers()) producer->SetVehicleProduceState(false);
  goOccupant* end = nullptr;
  ASSERT_TRUE(surface->GetOccupantAtCell(0, 40, &end) && end);
  SSTrainProducer* trains = new SSTrainProducer;
  trains->AddProducerRef();
  AssetPtr<SSTrainProducerAttrib> attrib;
  static_cast<AssetRef&>(attrib) = SSStrtSimLayer::TrainProducerAttrib();
  ASSERT_NE(attrib.get(), nullptr);
  trains->Init(end, attrib);
  EXPECT_LT(trains->Interval(), 10000000u);  // the first in [0, max)
  trains->CreateATrain();
  EXPECT_EQ(trains->Direction(), 16);  // x = 0: −x is off the map, −z empty, +x the rail
  EXPECT_GE(trains->LastTrainLength(), 3u);
  EXPECT_LE(trains->LastTrainLength(), 5u);
  EXPECT_EQ(trains->ProducerRefCount(), int32_t(1 + trains->LastTrainLength()));
  Census c = census();
  EXPECT_EQ(c.rail, int(trains->LastTrainLength()));
  EXPECT_EQ(c.hidden, c.rail);  // nobody has entered a path yet
  frames(60);
  c = census();
  ASSERT_GT(c.rail, 0);
  int furthest = 0;
  for (SSVehicle* v : c.vehicles) {
    cTW3CityCoord at;
    v->GetLocation(at);
    if (v->NetworkKind() == 1) furthest = std::max(furthest, at.x >> 8);
  }
  EXPECT_GE(furthest, 3);  // past the first tiles toward +x
  EXPECT_LT(c.hidden, c.rail);  // the head has entered its path
  // The train runs its stages and leaves; every car gives its reference
  // back and the last one unblocks what the head blocked.
  for (int f = 0; f < 6000 && census().rail > 0; ++f) frames(1);
  EXPECT_EQ(census().rail, 0);
  EXPECT_EQ(trains->ProducerRefCount(), 1);
  for (int x = 0; x <= 40; ++x) {
    goOccupant* o = nullptr;
    ASSERT_TRUE(surface->GetOccupantAtCell(uint32_t(x), 40, &o) && o);
    SSStrtSimTrBlock* block = hxCast<goTransitOccupant>(o)->GetStreetSimPart();
    ASSERT_NE(block, nullptr);
    for (int8_t slot = 0; slot < block->PathCount(); ++slot) EXPECT_FALSE(block->IsBlocked(slot)) << x;
  }
  trains->ReleaseProducerRef();  // the trains still running keep it
}

TEST_F(StreetTrafficCityTest, BulldozingUnderTrafficAndEndingTheCityLeakNothing) {
  buildTown(255);
  view(5, 5, 35, 35, 6.0f, 1);
  frames(30);
  ASSERT_GT(census().road, 0);
  NetRun run(city);
  for (int x = 12; x < 29; x += 3) {
    cTW3CityBounds changed;
    run.Demolish(x, 10, changed);
    run.Demolish(x, 30, changed);
    frames(20);
    view(5 + x % 2, 5, 35, 35, x % 3 ? 6.0f : 5.0f, 1);
  }
  frames(200);
  for (SSVehicle* v : census().vehicles) EXPECT_TRUE(v->IsInitialised());
  // The city ends mid-traffic (TearDown); ASan reports what would leak.
}

// A vehicle going on to the next cell takes what it found there before
// only while the network stands as it was: a row of road taken up and laid
// again under traffic has new tiles with new blocks, and no vehicle goes on
// to a block of the old tiles afterwards (those already on one drive it out).
TEST_F(StreetTrafficCityTest, RoadLaidAgainUnderTrafficIsEnteredOnItsNewBlocks) {
  buildTown(255);
  view(5, 5, 35, 35, 6.0f, 1);
  frames(90);
  ASSERT_GT(census().road, 0);
  const auto blockAt = [&](int x, int z) -> SSStrtSimTrBlock* {
    goOccupant* o = nullptr;
    if (!surface->GetOccupantAtCell(uint32_t(x), uint32_t(z), &o) || !o) return nullptr;
    goTransitOccupant* t = hxCast<goTransitOccupant>(o);
    return t ? t->GetStreetSimPart() : nullptr;
  };
  const auto newest = [](SSVehicle* v) { return v->Path(0) ? v->Path(0)->GetStrtSimTrBlock() : nullptr; };
  std::set<const SSStrtSimTrBlock*> old, fresh;
  NetRun run(city);
  for (int x = 12; x <= 28; ++x) {
    old.insert(blockAt(x, 10));
    cTW3CityBounds changed;
    ASSERT_TRUE(run.Demolish(x, 10, changed));
  }
  lay(10, 10, 30, 10, goTransitLayer::kRoad);
  for (int x = 12; x <= 28; ++x) {
    SSStrtSimTrBlock* b = blockAt(x, 10);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(old.count(b), 0u);
    fresh.insert(b);
  }
  std::map<SSVehicle*, const SSStrtSimTrBlock*> before;
  for (SSVehicle* v : census().vehicles) before[v] = newest(v);
  int entered = 0;
  for (int f = 0; f < 450; ++f) {
    frames(1);
    std::map<SSVehicle*, const SSStrtSimTrBlock*> now;
    for (SSVehicle* v : census().vehicles) {
      const SSStrtSimTrBlock* b = newest(v);
      now[v] = b;
      const auto was = before.find(v);
      const bool went = was == before.end() || was->second != b;
      if (went && old.count(b)) ADD_FAILURE() << "frame " << f << ": a vehicle went on to a block of a tile taken up";
      entered += went && fresh.count(b);
    }
    before.swap(now);
  }
  EXPECT_GT(entered, 10);
}

// Trains of one (a lead alone) and of five to ten (a car in front, 1 to 3
// short cars, 1 to 4 long ones, one at the rear), coupled head to tail, from
// the end cap at x = 0.
TEST_F(StreetTrafficCityTest, TrainsRunFromOneVehicleUpToTen) {
  buildTown(200);
  view(0, 20, 40, 60, 6.0f, 1);
  for (const auto& [cap, producer] : layer->TrainProducers()) producer->SetVehicleProduceState(false);
  goOccupant* end = nullptr;
  ASSERT_TRUE(surface->GetOccupantAtCell(0, 40, &end) && end);
  const fs::path trains = fs::path(m_dir) / "data/game/vehicles/producers/train";
  struct Case {
    uint32_t id;
    const char* lists;  // front, long, short and rear lists
    unsigned shortest, longest;
  };
  for (const Case& c : {Case{2, "0\r\n0\r\n0\r\n0\r\n", 1, 1},
                        Case{3, "1\r\n17\r\n1\r\n18\r\n1\r\n17\r\n1\r\n18\r\n", 5, 10}}) {
    SCOPED_TRACE(c.id);
    char name[32];
    std::snprintf(name, sizeof name, "%08x.trp", c.id);
    {
      std::ofstream out(trains / name, std::ios::binary);
      out << "5 10\r\n1\r\ntype\r\n16\r\n" << c.lists;
    }
    AssetPtr<SSTrainProducerAttrib> attrib;
    ASSERT_TRUE(SSStrtSimLayer::GetTrainProducerAttrib(c.id, attrib));
    SSTrainProducer* producer = new SSTrainProducer;
    producer->AddProducerRef();
    producer->Init(end, attrib);
    std::set<unsigned> lengths;
    for (int i = 0; i < 60; ++i) {
      producer->CreateATrain();
      lengths.insert(producer->LastTrainLength());
      const Census now = census();
      ASSERT_EQ(now.rail, int(producer->LastTrainLength()));
      for (SSVehicle* v : now.vehicles) {
        if (v->NetworkKind() != 1 || v->Leader()) continue;
        unsigned coupled = 1;
        for (SSVehicle* car = v->Follower(); car && coupled <= 10; car = car->Follower(), ++coupled)
          ASSERT_EQ(car->Leader()->Follower(), car);
        EXPECT_EQ(coupled, producer->LastTrainLength());
      }
      for (SSVehicle* v : now.vehicles)
        if (v->NetworkKind() == 1) occupants->RemoveOccupantAndDestroy(v);
      occupants->DoDeferredAdditionsAndRemovals();
    }
    EXPECT_EQ(*lengths.begin(), c.shortest);
    EXPECT_EQ(*lengths.rbegin(), c.longest);
    EXPECT_EQ(producer->ProducerRefCount(), 1);
    producer->ReleaseProducerRef();
    attrib.release();
  }
}

// Under traffic and trains, 60 rounds of a random piece bulldozed (road or
// rail, the level crossing too), a random view (zoom 5 to 7, a pan, the
// pipe view now and then) and a few frames; every vehicle stays whole, and
// the city ends mid-traffic (TearDown), ASan reporting any leak or use of
// a freed vehicle, path or block.
TEST_F(StreetTrafficCityTest, RandomBulldozingAndZoomingUnderTrafficLeaveEveryVehicleWhole) {
  buildTown(255);
  view(5, 5, 45, 45, 6.0f, 1);
  frames(60);
  std::mt19937 random(1);
  const auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  NetRun run(city);
  int demolished = 0;
  for (int round = 0; round < 60; ++round) {
    cTW3CityBounds changed;
    demolished += run.Demolish(draw(8, 32), draw(8, 42), changed);
    if (round % 5 == 0) demolished += run.Demolish(draw(0, 40), 40, changed);  // the rail and its crossing
    const int x = draw(0, 20), z = draw(0, 20);
    view(x, z, x + 30, z + 30, float(draw(50, 70)) / 10.0f, round % 7 == 3 ? 2 : 1);
    frames(draw(1, 40));
    for (SSVehicle* v : census().vehicles) {
      ASSERT_TRUE(v->IsInitialised());
      if (v->VehicleAhead()) {
        ASSERT_EQ(v->VehicleAhead()->FollowingVehicle(), v);
      }
      if (v->FollowingVehicle()) {
        ASSERT_EQ(v->FollowingVehicle()->VehicleAhead(), v);
      }
    }
  }
  EXPECT_GT(demolished, 10);
  view(5, 5, 45, 45, 6.0f, 1);
  frames(30);
  EXPECT_GT(census().road + census().rail, 0);  // the city ends with traffic on it
}

}  // namespace

// A saved city's rail end caps are restored through the Surface manager's
// insertion: the loaded city's layer has a train producer for each of them.
TEST_F(StreetTrafficCityTest, ALoadedCitysRailEndsGetTheirTrainProducersBack) {
  buildTown(200);
  const size_t ends = layer->TrainProducers().size();
  ASSERT_GT(ends, 0u);  // the end cap at x = 0
  const std::string saved = (fs::path(m_dir) / "streets.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();
  HeadlessCity other;
  ASSERT_TRUE(other.Load(saved.c_str(), kAfricanSwallow)) << other.error();
  ASSERT_NE(other.GetCity(), nullptr);
  SSStrtSimLayer* again = other.GetCity()->GetStreetSimLayer();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->TrainProducers().size(), ends);
  for (const auto& [cap, producer] : again->TrainProducers()) {
    ASSERT_NE(producer, nullptr);
    EXPECT_TRUE(producer->IsInitialised());
  }
}

// Traffic draws from the street simulation's own numbers: however long the
// view shows it, the city's random state stays where it was. A city loaded
// from a save seeds them from the saved state, so it replays the same
// traffic whatever ran before the load.
TEST_F(StreetTrafficCityTest, TrafficLeavesTheCitysNumbersAloneAndALoadedCityReplaysIt) {
  buildTown(200);
  const std::string saved = (fs::path(m_dir) / "replay.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();
  const RandomState before = Math::mtState;
  view(5, 5, 35, 35, 6.0f, 1);
  frames(300);
  EXPECT_GT(census().road, 0);
  EXPECT_EQ(std::memcmp(&before, &Math::mtState, sizeof before), 0) << "the traffic drew from the city's numbers";
  // Zoomed out, this city's vehicles go before the loaded cities share the
  // layer's resources.
  view(5, 5, 35, 35, 1.0f, 1);
  frames(1);
  ASSERT_TRUE(census().vehicles.empty());

  using Place = std::tuple<int32_t, int32_t, int32_t, int>;
  auto replay = [&](unsigned scramble) {
    mt_srand(scramble, Math::mtState);
    mt_srand(scramble, SSStrtSimLayer::Random());
    std::vector<Place> places;
    HeadlessCity other;
    EXPECT_TRUE(other.Load(saved.c_str(), kAfricanSwallow)) << other.error();
    goCity* c = other.GetCity();
    if (!c) return places;
    const Recti cells{5, 5, 36, 36};
    c->updateView(cells, 6.0f, 1, cells);
    SSStrtSimLayer* l = c->GetStreetSimLayer();
    SSOccupantManager* o = c->GetSSOccupantManager();
    for (int i = 0; i < 300; ++i) {
      l->DoAnimationTick(33333);
      o->FramePass(33333);
    }
    SSOccupantIterator it;
    o->GetIterator(it);
    it.Init(nullptr, nullptr);
    for (SSStrtSimOccupant* v = it.Current(); v; v = it.Next()) {
      cTW3CityCoord at;
      v->GetLocation(at);
      places.emplace_back(at.x, at.altitude, at.z, hxCast<SSVehicle>(v) ? hxCast<SSVehicle>(v)->NetworkKind() : -1);
    }
    return places;
  };
  const std::vector<Place> first = replay(11), second = replay(97);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

// A saved city's buildings that name a producer ("VehicleProducerId") are
// restored through the Surface manager's insertion as well: the loaded
// city's road producer has their vehicle kinds in their grids again.
TEST_F(StreetTrafficCityTest, ALoadedCitysBuildingsNamingAProducerGiveTheirVehicleKindsBack) {
  buildTown(200);
  GrowRun grow(sim);
  const fs::path station = fs::path(m_dir) / "data/game/buildings/fire/fire_station.gvf";
  ASSERT_TRUE(grow.Load("0 build " + station.string() + " 40 8\n")) << grow.error();
  ASSERT_TRUE(grow.RunMoves(0)) << grow.error();
  const SSVehicleProducer* before = layer->RoadVehicleProducer();
  const uint32_t grid = SSVehicleProducer::GridOf(40, 8);
  ASSERT_EQ(before->Table(grid).count(0x29), 1u);  // the fire station's engine
  const std::string saved = (fs::path(m_dir) / "station.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();
  HeadlessCity other;
  ASSERT_TRUE(other.Load(saved.c_str(), kAfricanSwallow)) << other.error();
  const SSVehicleProducer* after = other.GetCity()->GetStreetSimLayer()->RoadVehicleProducer();
  ASSERT_NE(after, nullptr);
  ASSERT_EQ(after->GridCount(), before->GridCount());
  for (uint32_t g = 0; g < before->GridCount(); ++g) {
    SCOPED_TRACE(g);
    ASSERT_EQ(after->Table(g).size(), before->Table(g).size());
    for (const auto& [id, info] : before->Table(g)) {
      ASSERT_EQ(after->Table(g).count(id), 1u) << id;
      EXPECT_EQ(after->Table(g).at(id).frequency, info.frequency) << id;
    }
  }
}
