// A started city's terrain for the editing tests: its heights read back and
// the first pair of neighbouring vertices more than 4 units apart.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "game/city/CityTestSupport.h"
#include "game/land/tarnwick_goterrainlayer.h"

namespace terraintest {

class TerrainTest : public citytest::CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    start();
    t = city->GetTerrainLayer();
    t->SetGlobalSeaLevel(0);
  }
  uint8_t dirt(uint32_t x, uint32_t z) {
    uint8_t d = 0;
    t->GetVertexAltitudeDirt(x, z, d);
    return d;
  }
  std::vector<uint8_t> dirtMap() {
    std::vector<uint8_t> out;
    for (uint32_t x = 0; x < t->VertexCountX(); ++x)
      for (uint32_t z = 0; z < t->VertexCountZ(); ++z) out.push_back(dirt(x, z));
    return out;
  }
  // The first pair of 4-neighbours more than 4 apart, or "" when none.
  std::string steepStep() {
    const uint32_t n = t->VertexCountX();
    for (uint32_t x = 0; x < n; ++x)
      for (uint32_t z = 0; z < n; ++z) {
        if (x + 1 < n && std::abs(dirt(x, z) - dirt(x + 1, z)) > 4)
          return "(" + std::to_string(x) + "," + std::to_string(z) + ") x+1";
        if (z + 1 < n && std::abs(dirt(x, z) - dirt(x, z + 1)) > 4)
          return "(" + std::to_string(x) + "," + std::to_string(z) + ") z+1";
      }
    return "";
  }

  Tarnwick::goTerrainLayer* t = nullptr;
};

}  // namespace terraintest
