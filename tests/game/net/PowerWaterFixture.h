// The fixture of the power and water layer tests: the network tests' 64 by
// 64 headless city on the bundle's data with its real power and plumbing
// layers, and helpers to lay lines and pipes, zone land and put buildings of
// any class (from a data file written on demand) on the map.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetFixture.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/building/tarnwick_gowaterbuilding.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_netrun.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "support/KindNumbers.h"

namespace nettest {

class PowerWaterFixture : public NetFixture {
protected:
  void SetUp() override {
    NetFixture::SetUp();
    if (HasFatalFailure()) return;
    power = city->m_powerLayer;
    water = city->m_plumbingLayer;
    buildings = city->GetBuildingLayer();
    zones = city->GetZoneLayer();
    ASSERT_NE(power, nullptr);
    ASSERT_NE(water, nullptr);
    ASSERT_TRUE(power->IsInitialized());
    ASSERT_TRUE(water->IsInitialized());
  }

  // An occupied building of the data class ("Tarnwick::goCoalPowerPlant::Data")
  // of w by d cells anchored at (x, z); extra adds data values
  // ("PowerConsumption = 50;").
  template <class T = goBuilding>
  T* put(const char* dataClass, unsigned w, unsigned d, unsigned x, unsigned z, const std::string& extra = "") {
    const std::string name = "bld_" + std::to_string(std::hash<std::string>()(
                                          std::string(dataClass) + extra + std::to_string(w * 1000 + d))) + ".gvf";
    writeFile(name, std::string(dataClass) + " Kind { CellBoundsX = " + std::to_string(w) +
                        "; CellBoundsZ = " + std::to_string(d) + "; CellHeight = 1; " + twtest::kindNumbers(dataClass) + " " +
                        extra + " }\n");
    AssetRef ref;
    const goOccupant::Data* data =
        land::AcquireData(File::registerFilename(name.c_str(), true), &goOccupant::Data::s_typeInfo, ref);
    goOccupant* out = nullptr;
    if (data) {
      EXPECT_TRUE(buildings->CreateBuilding(data, &out)) << dataClass;
    }
    ref.release();
    T* b = hxCast<T>(out);
    EXPECT_NE(b, nullptr) << dataClass;
    if (!b) return nullptr;
    b->SetLocationInCellCoords(x, z);
    b->SetOccupancyState(goBuildingLayer::kOccupied);
    EXPECT_TRUE(buildings->InsertBuilding(b)) << dataClass << " at " << x << "," << z;
    return b;
  }
  goBuilding* consumer(unsigned x, unsigned z, unsigned need, unsigned w = 1, unsigned d = 1) {
    return put("Tarnwick::goBuilding::Data", w, d, x, z, "PowerConsumption = " + std::to_string(need) + ";");
  }
  goPowerPlant* plant(const char* kind, unsigned x, unsigned z) {
    return put<goPowerPlant>((std::string("Tarnwick::") + kind + "::Data").c_str(), 2, 2, x, z);
  }
  // A dragged line of a network from (x0, z0) to (x1, z1), built.
  void lay(goTransitLayer::e_NetworkType type, int x0, int z0, int x1, int z1) {
    NetRun run(city);
    std::vector<cTW3CityCoord> cells;
    NetRun::DragCells(x0, z0, x1, z1, nullptr, cells);
    NetRun::LayResult r;
    ASSERT_TRUE(run.Lay(type, cells, false, r)) << NetRun::TypeName(type) << " " << x0 << "," << z0;
  }
  void zone(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1, uint8_t kind = 1) {
    ASSERT_TRUE(zones->SetValue(x0, z0, x1, z1, kind));
  }
  bool powered(uint32_t x, uint32_t z) const {
    bool p = false;
    power->GetValue(x, z, p);
    return p;
  }
  goPowerLayer* power = nullptr;
  goPlumbingLayer* water = nullptr;
  goBuildingLayer* buildings = nullptr;
  goZoneLayer* zones = nullptr;
};

}  // namespace nettest
