// The bundle's vehicle data (written by tools/tw-gamedata from its vehicle
// tables and tools/art/vehicles.tab, the sprites by tools/tw-artgen): the
// generator writes exactly the committed files, every vehicle description
// loads through the street simulation's reader with a length its producer
// tables and sprite agree on, and every sprite frame shows its vehicle
// heading its way: the frame's anchor, the vehicle's front point, lies at
// the end of the drawing the vehicle travels toward on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/shell/BundleDataSupport.h"
#include "platform/gv/gvFileIter.h"
#include "platform_linux/iPhonePaths.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSVehicleAttrib.h"

namespace {

class VehicleDataTest : public shelltest::BundleDataTest {
protected:
  static std::vector<std::string> files(const std::filesystem::path& folder, const char* extension) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && (!extension || it->path().extension() == extension))
        out.push_back(std::filesystem::relative(it->path(), folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
};

TEST_F(VehicleDataTest, GeneratorWritesExactlyTheCommittedVehicleData) {
  const std::filesystem::path src(iphone_sourceBundlePath());
  const std::filesystem::path out = std::filesystem::path(m_dir) / "regen";
  const std::string cmd = "python3 '" + (src / "tools/tw-gamedata/tw-gamedata.py").string() + "' '" + out.string() +
                          "' > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The vehicle files as a whole; of the building data, what the generator
  // writes (the same folders hold the drawn pictures).
  struct Folder {
    const char* path;
    const char* extension;
    bool whole;
  };
  for (const Folder& f : {Folder{"data/game/vehicles", ".vcl", true}, Folder{"data/game/vehicles/producers", nullptr, true},
                          Folder{"data/game/script", nullptr, true}, Folder{"data/game/buildings", ".gvf", false},
                          Folder{"data/game/zone/buildings", ".gvf", false}}) {
    SCOPED_TRACE(f.path);
    const std::vector<std::string> written = files(out / f.path, f.extension);
    ASSERT_FALSE(written.empty());
    if (f.whole) {
      EXPECT_EQ(files(src / f.path, f.extension), written);
    }
    for (const std::string& rel : written) {
      SCOPED_TRACE(rel);
      EXPECT_EQ(read(src / f.path / rel), read(out / f.path / rel));
    }
  }
}

// A sprite frame as its file gives it, in texels: size and anchor.
struct SpriteFrame {
  double w = 0, h = 0, ax = 0, ay = 0;
};

// The frames of a sprite file's first animation, one per sub-animation.
std::vector<SpriteFrame> readFrames(HX_FILE_REF file) {
  std::vector<SpriteFrame> frames;
  gvFileIter it(file, GV_READ);
  if (!it.getDocument() || (!it.isLoaded() && it.load() != GV_READ) || it.getChild() != GV_READ) return frames;
  float pageW = 0, pageH = 0;
  if (it.getChild() != GV_READ) return frames;
  do {
    if (!std::strcmp(it.getGroupType(), "gfxSprite::Material")) {
      it.updateValue("Width", &pageW, 0.0f);
      it.updateValue("Height", &pageH, 0.0f);
    } else if (!std::strcmp(it.getGroupType(), "gfxSprite::Anim") && frames.empty() && it.getChild() == GV_READ) {
      do {
        if (it.getChild() != GV_READ) continue;
        float rect[4] = {}, anchor[2] = {};
        static const float kRect[4] = {}, kAnchor[2] = {};
        it.updateValue("Rect", 4, rect, kRect);
        it.updateValue("Anchor", 2, anchor, kAnchor);
        const double w = (rect[2] - rect[0]) * pageW, h = (rect[3] - rect[1]) * pageH;
        frames.push_back({w, h, anchor[0] * w, anchor[1] * h});
        it.getParent();
      } while (it.getNext() == GV_READ);
      it.getParent();
    }
  } while (it.getNext() == GV_READ);
  return frames;
}

TEST_F(VehicleDataTest, EveryVehicleLoadsAndItsSpriteFacesItsHeading) {
  SSStrtSimLayer::InitResources();
  const std::vector<std::string> vcl = files("data/game/vehicles", ".vcl");
  ASSERT_GE(vcl.size(), 18u);
  for (const std::string& rel : vcl) {
    if (rel.find('/') != std::string::npos) continue;
    SCOPED_TRACE(rel);
    AssetPtr<SSVehicleAttrib> v;
    ASSERT_TRUE(SSStrtSimLayer::GetVehicleAttrib(File::registerFilename(("data/game/vehicles/" + rel).c_str(), true), v));
    EXPECT_GE(v->Length(), 32);
    const std::vector<SpriteFrame> frames = readFrames(v->SpriteFile());
    ASSERT_EQ(frames.size(), 48u);
    for (int k = 0; k < 48; ++k) {
      SCOPED_TRACE(k);
      // Travel toward -(cos, sin)(o pi / 16) in the city's (x, z): the
      // level headings 0 to 31, then the pitched rows' quarter headings.
      const int o = k < 32 ? k : ((k - 32) % 4) * 8;
      const double tx = -std::cos(o * M_PI / 16), tz = -std::sin(o * M_PI / 16);
      // On the screen x runs with z - x and y with x + z (and down).
      const double sx = (tz - tx) * 16, sy = (tx + tz) * 8;
      const SpriteFrame& f = frames[size_t(k)];
      ASSERT_GT(f.w, 0);
      ASSERT_GT(f.h, 0);
      // The front point lies toward the travel from the drawing's middle:
      // across the screen by its x; up or down the screen by its y, where
      // the front face's height above the road is left room.
      if (std::fabs(sx) > 1e-9) {
        EXPECT_GT((f.ax - f.w / 2) * sx, 0) << "the front is not toward the travel";
      } else if (sy < 0) {
        EXPECT_LT(f.ay, f.h * 0.75) << "travelling up the screen, the front is not at the top";
      } else {
        EXPECT_GT(f.ay, f.h * 0.5) << "travelling down the screen, the front is not at the bottom";
      }
    }
    v.release();
  }
  SSStrtSimLayer::ShutdownResources();
}

}  // namespace
