// Shared set-up of the utility and special building tests: a started city
// whose power, plumbing and traffic layers are replaced by doubles that the
// test steers (powered and watered cells, stored trip results, trips run),
// and buildings of a class made through the building layer from a data file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/city/CityTestSupport.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "support/KindNumbers.h"

namespace utiltest {

using namespace Tarnwick;

struct PowerDouble : goPowerLayer {
  bool GetValue(uint32_t, uint32_t, bool& p) const override {
    p = powered;
    return true;
  }
  bool powered = true;
};

struct PlumbingDouble : goPlumbingLayer {
  bool IsWatered(uint32_t, uint32_t) const override { return watered; }
  bool watered = true;
};

struct TrafficDouble : goTrafficLayer {
  uint32_t GetTripSuccess(uint32_t, uint32_t) const override { return stored; }
  bool TrafficTrip(uint32_t, uint32_t, int kind, uint32_t len, bool a, bool b, bool c, bool d) override {
    lastOrigin = nullptr;
    return ran(kind, len, a, b, c, d);
  }
  bool TrafficTrip(goOccupant* origin, int kind, uint32_t len, bool a, bool b, bool c, bool d) override {
    lastOrigin = origin;
    return ran(kind, len, a, b, c, d);
  }
  bool ran(int kind, uint32_t len, bool a, bool b, bool c, bool d) {
    ++trips;
    lastKind = kind;
    lastLength = len;
    lastModes = std::string(a ? "1" : "0") + (b ? "1" : "0") + (c ? "1" : "0") + (d ? "1" : "0");
    return tripResult;
  }
  uint32_t stored = 2;
  bool tripResult = true;
  int trips = 0;
  int lastKind = -1;
  uint32_t lastLength = 0;
  std::string lastModes;
  const goOccupant* lastOrigin = nullptr;  // null: a trip from a cell
};

class UtilityCityTest : public citytest::CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    start();
    layer = city->GetBuildingLayer();
    surface = city->GetOccupantManager(0);
    pipes = city->GetOccupantManager(1);
    m_power = city->m_powerLayer;
    m_plumbing = city->m_plumbingLayer;
    m_traffic = city->m_trafficLayer;
    city->m_powerLayer = &power;
    city->m_plumbingLayer = &plumbing;
    city->m_trafficLayer = &traffic;
  }
  void TearDown() override {
    city->m_powerLayer = m_power;
    city->m_plumbingLayer = m_plumbing;
    city->m_trafficLayer = m_traffic;
    CityTest::TearDown();
  }
  // Sets the city's date `months` months after 1 January 1900.
  void monthsAfter1900(uint32_t months) {
    city->SetSimDate(cRZDate(1 + months % 12, 1, 1900 + months / 12).DayNumber());
  }
  // A building of the data class `dataClass` ("Tarnwick::goZoo::Data"),
  // side by side cells, created by the building layer (born today) at
  // (x, z), occupied, and inserted when `insert`.
  template <class T>
  T* make(const char* dataClass, uint32_t x = 10, uint32_t z = 10, const char* extra = "", bool insert = true,
          unsigned side = 2) {
    const std::string bounds = "CellBoundsX = " + std::to_string(side) + "; CellBoundsZ = " + std::to_string(side);
    const std::string name =
        std::string("kind_") + std::to_string(std::hash<std::string>()(std::string(dataClass) + extra + bounds)) + ".gvf";
    writeFile(name, std::string(dataClass) + " Kind { " + bounds + "; CellHeight = 1; " + twtest::kindNumbers(dataClass) + " " +
                        extra + " }\n");
    AssetRef ref;
    const goOccupant::Data* data =
        land::AcquireData(File::registerFilename(name.c_str(), true), &goOccupant::Data::s_typeInfo, ref);
    EXPECT_NE(data, nullptr) << dataClass;
    goOccupant* out = nullptr;
    if (data) {
      EXPECT_TRUE(layer->CreateBuilding(data, &out));
    }
    ref.release();
    T* b = hxCast<T>(out);
    EXPECT_NE(b, nullptr) << dataClass;
    if (!b) return nullptr;
    b->SetLocationInCellCoords(x, z);
    b->SetOccupancyState(goBuildingLayer::kOccupied);
    if (insert) {
      EXPECT_TRUE(layer->InsertBuilding(b));
    }
    return b;
  }
  // The building standing at a cell of a manager.
  goBuilding* at(goOccupantManager* m, uint32_t x, uint32_t z) {
    goOccupant* o = nullptr;
    m->GetOccupantAtCell(x, z, &o);
    return hxCast<goBuilding>(o);
  }
  // The text of line i and the value of its variable v as an integer.
  static const QueryInfo& line(const List<QueryInfo, 9>& lines, int i) {
    const auto* n = lines.getFirst();
    while (i-- > 0 && n) n = n->next;
    return n->value;
  }
  static int64_t var(const QueryInfo& q, unsigned v = 0) {
    if (v >= q.variableCount) return -1;
    int i = 0;
    unsigned u = 0;
    if (q.variables[v]->get(i)) return i;
    if (q.variables[v]->get(u)) return u;
    return -2;
  }

  // The city's own traffic layer, which the double stands in for.
  goTrafficLayer* realTraffic() const { return m_traffic; }
  // A one-cell occupant of class cls (a road piece, a house) at (x, z) on the
  // surface, occupied when it is a building.
  goOccupant* place(const char* cls, uint32_t x, uint32_t z) {
    const Class* k = Class::getClass(cls);
    goOccupant* occ = k && k->getAllocator() ? hxCast<goOccupant>(k->getAllocator()()) : nullptr;
    EXPECT_NE(occ, nullptr) << cls;
    if (!occ) return nullptr;
    m_owned.push_back(occ);
    const std::string dataClass = occ->_getDataClass()->getScopedName();
    const std::string name = "one_" + std::to_string(std::hash<std::string>()(dataClass)) + ".gvf";
    writeFile(name, dataClass + " One { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 1; }\n");
    if (!occ->Init(File::registerFilename(name.c_str(), true), city)) return nullptr;
    occ->SetLocationInCellCoords(x, z);
    if (goBuilding* b = hxCast<goBuilding>(occ)) b->SetOccupancyState(goBuildingLayer::kOccupied);
    if (!surface->InsertOccupant(occ)) return nullptr;
    disown(occ);
    return occ;
  }

  PowerDouble power;
  PlumbingDouble plumbing;
  TrafficDouble traffic;
  goBuildingLayer* layer = nullptr;
  goOccupantManager* surface = nullptr;
  goOccupantManager* pipes = nullptr;

private:
  goPowerLayer* m_power = nullptr;
  goPlumbingLayer* m_plumbing = nullptr;
  goTrafficLayer* m_traffic = nullptr;
};

}  // namespace utiltest
