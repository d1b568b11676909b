// The fixture city: stand-in network layers, member order, placing buildings
// and running months.
#include "game/sim/FixtureCity.h"

#include <string>

#include "game/city/tarnwick_gocitysimulator.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/net/tarnwick_gotransportdeptbudget.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "support/KindNumbers.h"

namespace simtest {

// The fixture classes are registered under goBuilding's type info, so the cast in place() accepts
// them, and with an allocator, without which place() returns null.
HX_CLASS_IMPL_EX(FixtureHome, "FixtureHome", &Tarnwick::s_typeInfo, &goBuilding::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(FixtureShop, "FixtureShop", &Tarnwick::s_typeInfo, &goBuilding::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(FixtureFactory, "FixtureFactory", &Tarnwick::s_typeInfo, &goBuilding::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(FixturePark, "FixturePark", &Tarnwick::s_typeInfo, &goBuilding::s_typeInfo, HX_ALLOC, 0) {}

// Only the bare city is made here. Its sides are set now because build() creates the members at
// that size, and the members wait so that a test can add data first.
void FixtureCity::SetUp() {
  occtest::OccupantTest::SetUp();
  city = new goCity;
  city->m_cellCountX = city->m_cellCountZ = 32;
  city->SetTrace(&CityTest::collect, this);
}

void FixtureCity::build() {
  // Tests may call build() themselves and then startCity(), which calls it again; the second call
  // must not add another set of layers.
  if (built) return;
  built = true;
  power = new StandInPowerLayer;
  plumbing = new StandInPlumbingLayer;
  traffic = new StandInTrafficLayer;
  port = new StandInPortLayer;
  for (objNode* n : {(objNode*)power, (objNode*)plumbing, (objNode*)traffic, (objNode*)port})
    ASSERT_TRUE(city->_addDisposableChild(n, nullptr));
  ASSERT_TRUE(city->CreateMembers());
  // Children in member order, the ordinance layer moved before the valve
  // layer (the game data's monthly order).
  objNode* const order[] = {city->m_occupantSim,       city->m_layerSim,          (objNode*)city->m_terrainLayer,
                            (objNode*)city->m_floraLayer, (objNode*)city->m_buildingLayer,
                            (objNode*)city->m_demolitionLayer, power, (objNode*)city->m_zoneLayer,
                            (objNode*)city->m_transitLayer, traffic, (objNode*)city->m_ordinanceLayer,
                            (objNode*)city->m_valveLayer, (objNode*)city->m_residentialLayer,
                            (objNode*)city->m_commercialLayer, (objNode*)city->m_industrialLayer,
                            (objNode*)city->m_worldLayer, (objNode*)city->m_budgetLayer};
  objNode* after = city;  // the front
  for (objNode* n : order) {
    // A member the city did not create is skipped, and the chain goes on from the last one moved.
    if (!n) continue;
    city->_moveChild(n, after);
    after = n;
  }
  addStartData(city);
  ASSERT_EQ(city->m_powerLayer, power);
  ASSERT_EQ(city->m_plumbingLayer, plumbing);
  ASSERT_EQ(city->m_trafficLayer, traffic);
  ASSERT_EQ(city->m_portLayer, port);
}

void FixtureCity::startCity() {
  build();
  start();
}

goBuilding* FixtureCity::place(const Class* cls, unsigned w, unsigned d, unsigned x, unsigned z, uint32_t state,
                               const char* dataClass) {
  Base* made = cls && cls->getAllocator() ? cls->getAllocator()() : nullptr;
  goBuilding* b = hxCast<goBuilding>(made);
  if (!b) return nullptr;
  // The fixture owns the building from here until it is inserted, so the failing returns below
  // need no clean-up of their own.
  m_owned.push_back(b);
  // A class of a catalogue kind carries the kind's numbers, as the shipped
  // kind's data does.
  const std::string numbers = twtest::kindNumbers(cls->getScopedName());
  HX_FILE_REF data = dataFile(w, d);
  // The shared file for this size serves unless the test names a data class or the kind has
  // numbers. Then a file is written for this class and size, such as data_base_17_2x1.gvf for
  // class id 17 at 2 by 1.
  if (dataClass || !numbers.empty()) {
    const std::string name = std::string(dataClass ? "data_" : "data_base_") + std::to_string(cls->getId()) + "_" +
                             std::to_string(w) + "x" + std::to_string(d) + ".gvf";
    writeFile(name, std::string(dataClass ? dataClass : "Tarnwick::goBuilding::Data") + " Service" +
                        std::to_string(cls->getId()) + " { CellBoundsX = " + std::to_string(w) + "; CellBoundsZ = " +
                        std::to_string(d) + "; CellHeight = 2; " + numbers + " }\n");
    data = File::registerFilename(name.c_str(), true);
  }
  if (!b->Init(data, city)) {
    ADD_FAILURE() << "cannot bind " << cls->getName() << " to its data";
    return nullptr;
  }
  // Place and state are set before insertion, because layers react to the occupant as it goes in:
  // one that is not occupied at that moment adds nothing to the crime layer, for example.
  b->SetLocationInCellCoords(x, z);
  b->SetOccupancyState(state);
  if (!city->GetOccupantManager(0)->InsertOccupant(b)) {
    ADD_FAILURE() << "cannot insert " << cls->getName() << " at " << x << "," << z;
    return nullptr;
  }
  // The manager holds the building now. Keeping it in the fixture's list as well would give it two
  // owners.
  disown(b);
  return b;
}

void FixtureCity::runMonth() {
  unsigned month = 0, d = 0, year = 0, next = 0;
  city->GetDate(month, d, year);
  // No month has more than 31 days, so 40 are enough from any date, and a calendar that stands
  // still fails the test instead of hanging it.
  for (int i = 0; i < 40; ++i) {
    day();
    city->GetDate(next, d, year);
    // The month must differ as well as the day being 1, so that starting on a first does not
    // count. The check follows day(), so the new month's steps have already run.
    if (next != month && d == 1) return;
  }
  ADD_FAILURE() << "the month did not end";
}

}  // namespace simtest
