// A 32 by 32 city for the simulation tests: every member built without a data
// tree, its power, water, traffic and port layers replaced by stand-ins whose
// answers a test sets, its monthly layers in the order the game data gives
// them (ordinance, valve, residential, commercial, industrial, world,
// budget), started as a new city. Buildings of registered fixture classes
// (a home, a shop, a factory, a park) are placed occupied.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "game/city/CityTestSupport.h"
#include "game/land/tarnwick_landservices.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_goportlayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"

namespace simtest {

using namespace Tarnwick;

// One answer for every cell, overridden cell by cell.
template <typename T>
class CellAnswers {
public:
  explicit CellAnswers(T all = T()) : m_all(all) {}
  void SetAll(T v) {
    m_all = v;
    m_cells.clear();
  }
  void Set(uint32_t x, uint32_t z, T v) { m_cells[key(x, z)] = v; }
  T At(uint32_t x, uint32_t z) const {
    const auto it = m_cells.find(key(x, z));
    return it == m_cells.end() ? m_all : it->second;
  }

private:
  static uint64_t key(uint32_t x, uint32_t z) { return (uint64_t(x) << 32) | z; }
  T m_all;
  std::map<uint64_t, T> m_cells;
};

class StandInPowerLayer : public goPowerLayer {
public:
  bool GetValue(uint32_t x, uint32_t z, bool& powered) const override {
    powered = power.At(x, z);
    return true;
  }
  CellAnswers<bool> power{true};
};

class StandInPlumbingLayer : public goPlumbingLayer {
public:
  bool IsWatered(uint32_t x, uint32_t z) const override { return water.At(x, z); }
  CellAnswers<bool> water{true};
};

class StandInTrafficLayer : public goTrafficLayer {
public:
  // The density of a cell whatever the mask.
  void GetTrafficDensity(uint32_t x, uint32_t z, uint8_t& out, uint8_t mask) const override {
    (void)mask;
    out = density.At(x, z);
  }
  // The layer's own trip results, or tripSuccess while holdTrips is set.
  uint32_t GetTripSuccess(uint32_t x, uint32_t z) const override {
    return holdTrips ? tripSuccess.At(x, z) : goTrafficLayer::GetTripSuccess(x, z);
  }
  CellAnswers<uint8_t> density{0};
  CellAnswers<uint32_t> tripSuccess{0};  // 0 succeeded, 1 failed, 2 none recorded
  bool holdTrips = false;
};

class StandInPortLayer : public goPortLayer {
public:
  bool HasRunwayService(uint32_t x, uint32_t z) const override { return runway.At(x, z); }
  bool HasControlTowerService(uint32_t x, uint32_t z) const override { return tower.At(x, z); }
  bool HasPierService(uint32_t x, uint32_t z) const override { return pier.At(x, z); }
  CellAnswers<bool> runway{false}, tower{false}, pier{false};
};

// Building classes of the fixture, registered with the test program; the
// valve tests give them class valve data.
class FixtureHome : public goBuilding { HX_CLASS(FixtureHome) };
class FixtureShop : public goBuilding { HX_CLASS(FixtureShop) };
class FixtureFactory : public goBuilding { HX_CLASS(FixtureFactory) };
class FixturePark : public goBuilding { HX_CLASS(FixturePark) };

// A road piece: a building whose geometry says road.
class FixtureRoad : public goBuilding {
public:
  uint32_t GetGeomFlag() const override { return land::kGeomRoad; }
};

class FixtureCity : public citytest::CityTest {
protected:
  void SetUp() override;

  // Puts the stand-ins in, builds the members at 32 cells a side and orders
  // the monthly layers; the city is not started (tests add data first).
  void build();
  // Builds (when not yet built) and starts a new city.
  void startCity();
  // Places an occupied building of cls, w by d cells, anchored at (x, z) in
  // the surface manager, with the numbers of cls's catalogue kind when it
  // has one; null when it could not be placed.
  // dataClass names the data file's class ("Tarnwick::goSchool::Data"; null:
  // the building base's).
  goBuilding* place(const Class* cls, unsigned w, unsigned d, unsigned x, unsigned z, uint32_t state = 1,
                    const char* dataClass = nullptr);
  // Days until the date is the first of the next month (its month steps ran).
  void runMonth();
  void runMonths(int n) {
    for (int i = 0; i < n; ++i) runMonth();
  }

  StandInPowerLayer* power = nullptr;
  StandInPlumbingLayer* plumbing = nullptr;
  StandInTrafficLayer* traffic = nullptr;
  StandInPortLayer* port = nullptr;
  bool built = false;
};

}  // namespace simtest
