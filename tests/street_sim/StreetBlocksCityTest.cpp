// A city with roads, rails, a road-rail crossing, slopes and a bridge built
// through the network layer from the bundle's data: every piece has its
// traffic block, pieces of one kind and rotation share one attribute, and
// bulldozing them all leaves the block factory holding only the block kept
// for the whole run.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/net/NetFixture.h"
#include "game/net/tarnwick_netrun.h"
#include "platform/asset/AssetFactory.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "street_sim/SSVPathGraphAttrib.h"

namespace {

using namespace Tarnwick;

class StreetBlocksCityTest : public nettest::NetFixture {
protected:
  void lay(int x0, int z0, int x1, int z1, goTransitLayer::e_NetworkType type) {
    cSLCityViewSelection sel;
    line(sel, x0, z0, x1, z1);
    unsigned cost = 0;
    cTW3CityBounds changed;
    cTW3CityCoord end(goTransitLayer::kEmpty, goTransitLayer::kEmpty, goTransitLayer::kEmpty);
    ASSERT_TRUE(transit->PlaceNetwork(&sel, type, cost, changed, end));
  }
  // Every transit piece of the surface with its cell.
  std::vector<std::pair<goTransitOccupant*, cTW3CityCoord>> pieces() {
    std::vector<std::pair<goTransitOccupant*, cTW3CityCoord>> out;
    for (int x = 0; x < 64; ++x)
      for (int z = 0; z < 64; ++z) {
        goOccupant* occ = nullptr;
        if (surface->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) && occ)
          if (goTransitOccupant* t = hxCast<goTransitOccupant>(occ)) out.push_back({t, cell(x, z)});
      }
    return out;
  }
};

TEST_F(StreetBlocksCityTest, EveryPieceHasItsBlockAndBulldozingReleasesThem) {
  terrain->SetVertexAltitude(31, 0, 32, 64, 10);  // a river under columns 30 to 32
  lay(22, 14, 40, 14, goTransitLayer::kRoad);     // slopes and a bridge over it
  lay(10, 5, 10, 25, goTransitLayer::kRoad);
  lay(10, 10, 16, 10, goTransitLayer::kRoad);     // a tee
  lay(5, 20, 15, 20, goTransitLayer::kRail);      // crosses the road at (10, 20)
  std::set<std::string> shapes;
  std::map<HX_FILE_REF, const SSStrtSimTrBlockAttrib*> byFile;
  const auto all = pieces();
  ASSERT_GT(all.size(), 40u);
  for (const auto& [piece, where] : all) {
    const std::string shape = NetRun::ShapeOf(piece);
    SCOPED_TRACE(shape + " at " + std::to_string(where.x >> 8) + ", " + std::to_string(where.z >> 8));
    SSStrtSimTrBlock* block = piece->GetStreetSimPart();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(piece->GetStreetSimPart(), block);  // made once
    const SSStrtSimTrBlockAttrib* attrib = block->Attrib().get();
    ASSERT_NE(attrib, nullptr);
    EXPECT_GT(attrib->VehicleGraph()->PathCount(), 0);
    auto [at, fresh] = byFile.emplace(piece->GetStreetSimPath(), attrib);
    EXPECT_EQ(at->second, attrib);  // one file, one shared attribute
    shapes.insert(shape);
  }
  std::string seen;
  for (const std::string& s : shapes) seen += s + " ";
  for (const char* kind : {"road_rail ", "road_slope_", "bridge", "road_tee ", "rail_straight "})
    EXPECT_NE(seen.find(kind), std::string::npos) << kind << " among " << seen;

  // Bulldozed, every piece gives its block back.
  NetRun run(city);
  for (const auto& [piece, where] : all) {
    cTW3CityBounds changed;
    run.Demolish(where.x >> 8, where.z >> 8, changed);
  }
  EXPECT_TRUE(pieces().empty());
  goOccupant::ClearDestroyList();
  AssetFactory* blocks = SSStrtSimLayer::BlockFactory();
  ASSERT_NE(blocks, nullptr);
  blocks->update(true);
  EXPECT_EQ(blocks->getNodeCount(), 1);  // the block kept for the whole run
  EXPECT_NE(SSStrtSimLayer::DefaultTrBlockAttrib().get(), nullptr);
}

TEST_F(StreetBlocksCityTest, TheOccupantManagerStopsListeningToTheViewAtShutdown) {
  SSOccupantManager* manager = city->GetSSOccupantManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_NE(city->findListener<&SSOccupantManager::ProcessViewChange>(manager), nullptr);
  manager->Shutdown();
  EXPECT_EQ(city->findListener<&SSOccupantManager::ProcessViewChange>(manager), nullptr);
  EXPECT_TRUE(manager->Init());
  EXPECT_FALSE(manager->Init());  // once
}

}  // namespace
