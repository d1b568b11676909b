// The bundle's network tile data (written by tools/tw-netdata): every tile
// loads through the instance-object loader as network data of its kind with
// no message, every rule file loads cleanly, and for every side key each
// network's rules pick a tile whose connectivity, in the chosen rotation,
// joins exactly the key's sides; crossings pick the combined piece.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_tiling.h"
#include "game/shell/BundleDataSupport.h"

using namespace Tarnwick;

namespace {

class NetworkDataTest : public shelltest::BundleDataTest {
protected:
  void TearDown() override {
    for (auto& [file, ref] : m_data) ref.release();
    m_data.clear();
    BundleDataTest::TearDown();
  }
  // The tile's network data through the instance-object factory, as the
  // network layer asks for it; null when it cannot be had.
  const goNetworkOccupant::Data* data(const HX_FILE_REF& file) {
    auto found = m_data.find(file);
    if (found == m_data.end()) {
      IInstanceObject::Data::Info* info = new IInstanceObject::Data::Info;
      info->m_file = file;
      info->m_dataClass = &goNetworkOccupant::Data::s_typeInfo;
      AssetRef ref;
      if (!IInstanceObject::GetFactory()->create(info, &ref)) return nullptr;
      found = m_data.emplace(file, ref).first;
    }
    Asset* a = found->second.getAsset();
    IInstanceObject::Data* d = a ? static_cast<IInstanceObject::Data*>(a) : nullptr;
    return hxIsA<goNetworkOccupant::Data>(d) ? static_cast<const goNetworkOccupant::Data*>(d) : nullptr;
  }
  static std::vector<std::string> files(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file()) out.push_back(e.path().generic_string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::map<HX_FILE_REF, AssetRef> m_data;
};

TEST_F(NetworkDataTest, EveryTileLoadsAsNetworkDataOfItsKind) {
  gvtest::LogCapture log;
  int tiles = 0;
  for (const std::string& path : files("data/game/network")) {
    if (path.find("/tiling/") != std::string::npos) continue;
    SCOPED_TRACE(path);
    const goNetworkOccupant::Data* d = data(File::registerFilename(path.c_str(), true));
    ASSERT_NE(d, nullptr);
    const Class* kind = d->getInstanceClass();
    ASSERT_TRUE(kind->isA(&goNetworkOccupant::s_typeInfo));
    // Only creatable kinds are named, and the piece comes from the data.
    objSerial* made = d->_createInstance();
    ASSERT_NE(made, nullptr) << kind->getScopedName();
    EXPECT_EQ(made->getClass(), kind);
    made->destroy();
    ++tiles;
  }
  EXPECT_GE(tiles, 50);
  EXPECT_EQ(log.text(), "");
}

TEST_F(NetworkDataTest, RulesPickTheTileJoiningExactlyTheKeysSides) {
  struct Net { const char* name; int network; };  // network -1: no vehicles
  static const Net kNets[] = {{"road", 0}, {"highway", 0}, {"rail", 1}, {"subway", 1}, {"pipe", -1}, {"power", -1}};
  for (const Net& net : kNets) {
    SCOPED_TRACE(net.name);
    cTileEvaluator eval;
    gvtest::LogCapture log;
    const std::string rules = std::string("data/game/network/tiling/") + net.name + ".gvf";
    ASSERT_TRUE(eval.AddFamiliesFromFile(File::registerFilename(rules.c_str(), true)));
    EXPECT_EQ(log.text(), "");
    for (uint32_t key = 0; key < 16; ++key) {
      SCOPED_TRACE(key);
      cTileNeighborhood n;
      n.key.bits = key;
      cTileIdentityArray result;
      ASSERT_TRUE(eval.Lookup(n, result));
      ASSERT_EQ(result.Count(), 1u);
      EXPECT_EQ(result[0].pos, cTilePos::kFocusTile);
      const goNetworkOccupant::Data* d = data(result[0].tile);
      ASSERT_NE(d, nullptr) << File::getFilename(result[0].tile);
      if (net.network < 0) continue;
      // A side is joined when a vehicle can leave by it from some other side
      // (or turn back at a dead end).
      uint32_t joined = 0;
      for (int entry = 0; entry < 4; ++entry) {
        bool out[4];
        d->GetConnectivity(net.network, true, entry, int8_t(result[0].rot), out[0], out[1], out[2], out[3]);
        for (int k = 0; k < 4; ++k)
          if (out[k]) joined |= (1u << k) | (1u << entry);
      }
      EXPECT_EQ(joined, key);
    }
  }
}

TEST_F(NetworkDataTest, CrossingAnotherNetworkPicksTheCombinedPiece) {
  cTileEvaluator eval;
  ASSERT_TRUE(eval.AddFamiliesFromFile(File::registerFilename("data/game/network/tiling/rail.gvf", true)));
  // Laying rail north-south over a west-east road.
  cTileNeighborhood n;
  n.key.bits = 0x5;  // kN | kS
  n.AddCondition({File::registerFilename("data/game/network/road/road_straight.gvf", true), cTilePos::kFocusTile, 1});
  cTileIdentityArray result;
  ASSERT_TRUE(eval.Lookup(n, result));
  ASSERT_EQ(result.Count(), 1u);
  const goNetworkOccupant::Data* d = data(result[0].tile);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->getInstanceClass(), &goRoadRail::s_typeInfo);
  // In that rotation rail runs north-south and road west-east.
  bool nn, w, s, e;
  d->GetConnectivity(1, true, 0, int8_t(result[0].rot), nn, w, s, e);
  EXPECT_TRUE(!nn && !w && s && !e);
  d->GetConnectivity(0, true, 1, int8_t(result[0].rot), nn, w, s, e);
  EXPECT_TRUE(!nn && !w && !s && e);
}

}  // namespace
