// The transit layer through a saved game: roads, a rail crossing a road, a
// power line, a pipe and a river bridge, saved and loaded through the
// headless city's saved-game writer and reader, come back piece for piece
// on every level, with the same counters and the bridge's water cells
// blocked as before.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "NetFixture.h"

using namespace nettest;

namespace {

class TransitSaveTest : public NetFixture {
protected:
  struct Piece {
    std::string cls, tile;
    uint32_t rot;
    int alt;
    bool operator==(const Piece&) const = default;
  };
  // (level, x, z) of every piece of a city's three managers.
  using Pieces = std::map<std::tuple<int, int, int>, Piece>;

  Pieces pieces(goCity* c) const {
    Pieces out;
    for (int level = 0; level < 3; ++level) {
      goOccupantManager* mgr = c->GetOccupantManager(level);
      for (int x = 0; x < 64; ++x)
        for (int z = 0; z < 64; ++z) {
          goOccupant* occ = nullptr;
          if (!mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) || !occ) continue;
          Piece p{occ->getClass()->getScopedName(), tileAt(mgr, x, z, nullptr), 0, int(occ->GetAlt())};
          occ->GetRotationFlag(p.rot);
          out.emplace(std::tuple{level, x, z}, p);
        }
    }
    return out;
  }
  static std::vector<uint32_t> counters(const goTransitLayer* t) {
    return {t->RoadCount(), t->HighwayCount(), t->RailCount(), t->SubwayCount(), t->PipeCount(), t->PowerCount()};
  }
  static std::vector<bool> blocked(goTerrainLayer* land) {
    std::vector<bool> out;
    for (uint32_t x = 0; x < 64; ++x)
      for (uint32_t z = 0; z < 64; ++z) out.push_back(land->IsCellBlocked(x, z));
    return out;
  }
  void place(goTransitLayer::e_NetworkType type, int x0, int z0, int x1, int z1) {
    cSLCityViewSelection sel;
    line(sel, x0, z0, x1, z1);
    unsigned cost = 0;
    cTW3CityBounds changed;
    cTW3CityCoord end(goTransitLayer::kEmpty, goTransitLayer::kEmpty, goTransitLayer::kEmpty);
    ASSERT_TRUE(transit->PlaceNetwork(&sel, type, cost, changed, end)) << int(type) << " at " << x0 << "," << z0;
  }
};

TEST_F(TransitSaveTest, SavedNetworksComeBackPieceForPiece) {
  // A river along z: water cells 30 to 32, bridged by a road along z = 14.
  terrain->SetVertexAltitude(31, 0, 32, 64, 10);
  place(goTransitLayer::kRoad, 22, 14, 40, 14);
  place(goTransitLayer::kRoad, 15, 5, 15, 20);
  place(goTransitLayer::kRail, 5, 12, 25, 12);
  place(goTransitLayer::kPowr, 5, 40, 20, 40);
  place(goTransitLayer::kPipe, 5, 50, 20, 50);
  ASSERT_EQ(tileAt(surface, 15, 12), "combined/road_rail.gvf");
  ASSERT_EQ(tileAt(surface, 31, 14), "roads/bridge__2.gvf");
  ASSERT_NE(tileAt(under1, 10, 50), "");
  ASSERT_TRUE(terrain->IsCellBlocked(31, 14));

  const Pieces before = pieces(city);
  const std::vector<uint32_t> counts = counters(transit);
  const std::vector<bool> water = blocked(terrain);
  ASSERT_GT(before.size(), 60u);
  const std::string saved = (std::filesystem::path(m_dir) / "net.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();

  HeadlessCity other;
  ASSERT_TRUE(other.Load(saved.c_str(), kAfricanSwallow)) << other.error();
  goCity* loaded = other.GetCity();
  ASSERT_NE(loaded, nullptr);
  const goTransitLayer* again = loaded->findChild<goTransitLayer>();
  ASSERT_NE(again, nullptr);
  const Pieces after = pieces(loaded);
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [at, piece] : before) {
    SCOPED_TRACE(testing::Message() << "level " << std::get<0>(at) << " cell " << std::get<1>(at) << ","
                                    << std::get<2>(at) << " " << piece.tile);
    const auto found = after.find(at);
    ASSERT_NE(found, after.end());
    EXPECT_EQ(found->second.cls, piece.cls);
    EXPECT_EQ(found->second.tile, piece.tile);
    EXPECT_EQ(found->second.rot, piece.rot);
    EXPECT_EQ(found->second.alt, piece.alt);
  }
  EXPECT_EQ(counters(again), counts);
  EXPECT_TRUE(blocked(loaded->GetTerrainLayer()) == water);
}

}  // namespace
