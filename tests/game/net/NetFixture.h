// The shared fixture of the network tests: a headless 64 by 64 city on the
// bundle's data (the generated network data included), flat land above the
// sea, funds to spare, and helpers to drag a line of cells and read pieces.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/view/tarnwick_cityviewselection.h"

namespace nettest {

using namespace Tarnwick;

constexpr uint8_t kLand = 30;  // vertex altitude of the flat land
constexpr uint8_t kSea = 20;   // the sea level

class NetFixture : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    city = sim.GetCity();
    terrain = city->GetTerrainLayer();
    terrain->SetGlobalSeaLevel(kSea);
    terrain->SetVertexAltitude(0, 0, 64, 64, kLand);
    transit = city->findChild<goTransitLayer>();
    ASSERT_NE(transit, nullptr);
    surface = city->GetOccupantManager(0);
    under1 = city->GetOccupantManager(1);
    under2 = city->GetOccupantManager(2);
    city->GetBudgetLayer()->SetFunds(10000000);
  }
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }

  static HX_FILE_REF file(const std::string& rel) {
    return File::registerFilename(("data/game/occupants/network/" + rel).c_str(), true);
  }
  static cTW3CityCoord cell(int x, int z) { return cTW3CityCoord::FromCell(x, z); }

  // The cells of a straight drag from (x0, z0) to (x1, z1) (one axis must agree).
  static void line(cSLCityViewSelection& sel, int x0, int z0, int x1, int z1) {
    const int dx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, dz = z1 > z0 ? 1 : z1 < z0 ? -1 : 0;
    for (int x = x0, z = z0;; x += dx, z += dz) {
      sel.Append(cell(x, z));
      if (x == x1 && z == z1) break;
    }
  }
  // An L drag: along x from (x0, z0) to (x1, z0), then along z to (x1, z1).
  static void ell(cSLCityViewSelection& sel, int x0, int z0, int x1, int z1) {
    line(sel, x0, z0, x1, z0);
    if (z1 != z0) {
      cSLCityViewSelection rest;
      line(rest, x1, z0 + (z1 > z0 ? 1 : -1), x1, z1);
      cTW3CityCoord buf[256];
      uint32_t n = 0;
      while (rest.Next(256, buf, n))
        for (uint32_t i = 0; i < n; ++i) sel.Append(buf[i]);
    }
  }

  // The piece at a cell of a manager: its tile file name relative to the
  // network folder (empty when none) and rotation.
  std::string tileAt(goOccupantManager* mgr, int x, int z, uint32_t* rot = nullptr) const {
    goOccupant* occ = nullptr;
    if (!mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) || !occ) return "";
    if (rot) occ->GetRotationFlag(*rot);
    const HX_FILE_REF f = goTransitLayer::OccupantTile(occ);
    std::string name = File::valid(f) ? File::getFilename(f) : "";
    const std::string prefix = "data/game/occupants/network/";
    return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
  }

  HeadlessCity sim;
  goCity* city = nullptr;
  goTerrainLayer* terrain = nullptr;
  goTransitLayer* transit = nullptr;
  goOccupantManager* surface = nullptr;
  goOccupantManager* under1 = nullptr;
  goOccupantManager* under2 = nullptr;
};

}  // namespace nettest
