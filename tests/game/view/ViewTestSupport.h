// The city of the view tests: 64 by 64 cells with the shipped palettes, flat
// land at 140 with a hill of 160 (vertices 10..14) and a lake (vertices
// 40..50 at 120 under water at 130), in the detailed or the low-memory mode;
// the view's rotation is 0 before and after every test.
#pragma once

#include <cstdlib>
#include <string>

#include "game/city/CityTestSupport.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/core/tarnwick_palettetable.h"
#include "game/view/tarnwick_terrainmap.h"
#include "gfx/sg/sgGridSorter.h"
#include "platform/file/File.h"

namespace viewtest {

using namespace Tarnwick;

class ViewCityTest : public citytest::CityTest {
protected:
  void SetUp() override { setUpCity(true); }
  void setUpCity(bool detailed) {
    setenv("TARNWICK_LOW_MEMORY", detailed ? "0" : "1", 1);
    sg::mCurrentRotation = sg::kRotation0;
    CityTest::SetUp();
    start();
    loadPalettes();
    layer = city->GetTerrainLayer();
    layer->SetGlobalSeaLevel(0);
    const uint32_t n = layer->VertexCountX() - 1;
    layer->SetWaterTable(0, 0, n, n, 0);
    layer->SetVertexAltitude(0, 0, n, n, 140);
    layer->SetVertexAltitude(10, 10, 14, 14, 160);
    layer->SetVertexAltitude(40, 40, 50, 50, 120);
    layer->SetWaterTable(40, 40, 50, 50, 130);
  }
  void TearDown() override {
    if (map) map->destroy();
    sg::mCurrentRotation = sg::kRotation0;
    unsetenv("TARNWICK_LOW_MEMORY");
    CityTest::TearDown();
  }
  void loadPalettes() {
    const char* data = std::getenv("TARNWICK_DATA");
    ASSERT_NE(data, nullptr);
    static const char* const kFiles[goCity::kPaletteCount] = {
        "palette_basic.png", "palette_data1.png", "palette_data2.png", "palette_data3.png",
        "land_palettes/palette_land_spring.png", "land_palettes/palette_land_summer.png",
        "land_palettes/palette_land_fall.png", "land_palettes/palette_land_winter.png", "palette_underground.png",
        "palette_water_spring.png", "palette_water_summer.png", "palette_water_fall.png", "palette_water_winter.png",
        "palette_edge_light.png", "palette_edge_dark.png"};
    for (int i = 0; i < goCity::kPaletteCount; ++i) {
      const std::string path = std::string(data) + "/game/palettes/" + kFiles[i];
      ASSERT_NE(city->GetPalette(i), nullptr);
      city->GetPalette(i)->setPaletteFile(File::registerFilename(path.c_str(), false));
      ASSERT_TRUE(city->GetPalette(i)->isLoaded()) << path;
    }
  }
  // A map of the city with every tile updated.
  TerrainMap* makeMap() {
    map = new TerrainMap();
    EXPECT_TRUE(map->initialize(layer));
    map->refreshTiles(false);
    return map;
  }
  // Sets the rotation and brings every tile up to date under it.
  void rotate(int q) {
    sg::mCurrentRotation = (sg::e_rotation)q;
    map->refreshAllTiles(false);
    map->refreshTiles(false);
  }

  goTerrainLayer* layer = nullptr;
  TerrainMap* map = nullptr;
};

// The same city in both memory modes.
class ViewCityModeTest : public ViewCityTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override { setUpCity(GetParam()); }
};

}  // namespace viewtest
