// The bundle's network data (written by tools/tw-netgen): the generator
// writes exactly the committed files, every piece loads through the
// instance-object loader as network data of its kind with no message, every
// family file loads cleanly, and for every side key each network's final
// rules pick a piece whose connectivity, in the chosen rotation, joins
// exactly the key's sides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>

#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_tiling.h"
#include "game/shell/BundleDataSupport.h"
#include "platform_linux/iPhonePaths.h"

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
  for (const std::string& path : files("data/game/occupants/network")) {
    // Pieces live in the folders; the sets sit at the top and under tiling/.
    if (path.find("/tiling/") != std::string::npos || path.find("/sstrblk/") != std::string::npos ||
        path.rfind('/') == std::string("data/game/occupants/network").size())
      continue;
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
  static const Net kNets[] = {{"road", 0}, {"rail", 1}, {"pipe", -1}, {"power", -1}};
  for (const Net& net : kNets) {
    SCOPED_TRACE(net.name);
    cTileEvaluator eval;
    gvtest::LogCapture log;
    const std::string rules = std::string("data/game/occupants/network/tiling/") + net.name + "_final.gvf";
    ASSERT_TRUE(eval.AddFamiliesFromFile(File::registerFilename(rules.c_str(), true)));
    for (const char* kind : {"_simple.gvf", "_complex.gvf"}) {
      cTileEvaluator empty;
      const std::string f = std::string("data/game/occupants/network/tiling/") + net.name + kind;
      EXPECT_TRUE(empty.AddFamiliesFromFile(File::registerFilename(f.c_str(), true))) << f;
    }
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

TEST_F(NetworkDataTest, GeneratorWritesExactlyTheCommittedData) {
  const std::filesystem::path src(iphone_sourceBundlePath());
  const std::filesystem::path out = std::filesystem::path(m_dir) / "regen";
  const std::string cmd = "python3 '" + (src / "tools/tw-netgen/tw-netgen.py").string() + "' '" + out.string() +
                          "' > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto read = [](const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  std::vector<std::string> committed, written;
  for (const char* folder : {"data/game/occupants/network", "data/game/vehicles/paths"}) {
    for (const std::string& p : files((src / folder).string())) committed.push_back(p.substr(src.string().size()));
    for (const std::string& p : files((out / folder).string())) written.push_back(p.substr(out.string().size()));
  }
  ASSERT_EQ(committed, written);
  for (const std::string& rel : committed) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(read(src.string() + rel), read(out.string() + rel));
  }
}

}  // namespace
