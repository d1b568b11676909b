// A fixture city for the grid-layer tests: the sim fixture at a chosen size,
// started, with shortcuts to the layers and to buildings of a class given by
// name, optionally with extra data values.
#pragma once

#include <functional>
#include <string>

#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/FixtureCity.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_goflammabilitylayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "platform/gv/gvFileIter.h"
#include "platform/memory/MemoryManager.h"
#include "support/KindNumbers.h"

namespace simtest {

// Writes what `write` puts into a fresh document and hands back a reading
// cursor over it (grid save forms).
template <class F>
void roundTrip(gvFileIter& reader, F&& write) {
  gvFileIter w(GV_WRITE);
  write(w);
  uint8_t* bin = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(w.save(true, &bin, &size, MEM_TEMP), GV_WRITE);
  ASSERT_EQ(reader.load(bin, size), GV_READ);
  MemoryManager::Free(MEM_TEMP, bin);
}

class GridCity : public FixtureCity {
protected:
  void startAt(uint32_t side) {
    city->m_cellCountX = city->m_cellCountZ = side;
    startCity();
  }
  goOccupantManager* surface() const { return city->GetOccupantManager(0); }
  goPoliceLayer* police() const { return city->m_policeLayer; }
  goFireLayer* fire() const { return city->m_fireLayer; }
  goCrimeLayer* crime() const { return city->m_crimeLayer; }
  goAuraLayer* aura() const { return city->m_auraLayer; }
  goFlammabilityLayer* flammability() const { return city->m_flammabilityLayer; }

  // A building of the named class, w by d cells at (x, z), in the given
  // state, with the numbers of the class's catalogue kind and extra data
  // values ("Flammability = 200;").
  goBuilding* put(const char* cls, unsigned w, unsigned d, unsigned x, unsigned z, uint32_t state = 1,
                  const char* extra = "") {
    const Class* k = Class::getClass(cls);
    EXPECT_NE(k, nullptr) << cls;
    goBuilding* b = k && k->getAllocator() ? hxCast<goBuilding>(k->getAllocator()()) : nullptr;
    if (!b) return nullptr;
    m_owned.push_back(b);
    // A data file of the building's own data class.
    const std::string dataClass = b->_getDataClass()->getScopedName();
    const std::string name = std::string("grid_") + std::to_string(w) + "x" + std::to_string(d) + "_" +
                             std::to_string(std::hash<std::string>()(dataClass + extra)) + ".gvf";
    writeFile(name, dataClass + " Kind { CellBoundsX = " + std::to_string(w) + "; CellBoundsZ = " +
                        std::to_string(d) + "; CellHeight = 2; " + twtest::kindNumbers(dataClass) + " " + extra +
                        " }\n");
    if (!b->Init(File::registerFilename(name.c_str(), true), city)) return nullptr;
    b->SetLocationInCellCoords(x, z);
    b->SetOccupancyState(state);
    if (!surface()->InsertOccupant(b)) return nullptr;
    disown(b);
    return b;
  }
  void remove(goBuilding* b) {
    uint32_t x = 0, z = 0;
    b->GetLocationInCellCoords(x, z);
    ASSERT_TRUE(surface()->RemoveOccupantAtCell(x, z));
  }
  void days(int n) {
    for (int i = 0; i < n; ++i) day();
  }
};

}  // namespace simtest
