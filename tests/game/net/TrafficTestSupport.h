// The traffic tests' city: the grid-layer fixture city (its traffic layer is
// the real layer under a stand-in that only overrides the density answer),
// with network pieces placed directly in their occupant managers.
#pragma once

#include <string>

#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/sim/GridLayerFixture.h"

namespace traffictest {

using namespace Tarnwick;

class TrafficCity : public simtest::GridCity {
protected:
  goTrafficLayer* layer() const { return traffic; }
  // The layer's own density answer (the stand-in overrides the virtual one).
  uint8_t density(uint32_t x, uint32_t z, uint8_t mask) const {
    uint8_t d = 0;
    traffic->goTrafficLayer::GetTrafficDensity(x, z, d, mask);
    return d;
  }
  // A one-cell network piece of the class at (x, z) in a manager (0 surface,
  // 2 subway), marked for repair when asked.
  goOccupant* piece(const char* cls, uint32_t x, uint32_t z, bool repair = false, int level = 0) {
    const Class* k = Class::getClass(cls);
    EXPECT_NE(k, nullptr) << cls;
    goOccupant* occ = k && k->getAllocator() ? hxCast<goOccupant>(k->getAllocator()()) : nullptr;
    if (!occ) return nullptr;
    m_owned.push_back(occ);
    const std::string dataClass = occ->_getDataClass()->getScopedName();
    const std::string name = "piece_" + std::to_string(std::hash<std::string>()(dataClass)) + ".gvf";
    writeFile(name, dataClass + " Piece { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 1; }\n");
    if (!occ->Init(File::registerFilename(name.c_str(), true), city)) return nullptr;
    if (goNetworkOccupant* net = hxCast<goNetworkOccupant>(occ)) net->SetNeedsRepair(repair);
    occ->SetLocationInCellCoords(x, z);
    if (!city->GetOccupantManager(level)->InsertOccupant(occ)) return nullptr;
    disown(occ);
    return occ;
  }
  // Road pieces along a straight line (one axis must agree).
  void road(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1, const char* cls = "Tarnwick::goRoad") {
    for (uint32_t x = x0;; x += x1 > x0 ? 1 : 0) {
      for (uint32_t z = z0;; z += z1 > z0 ? 1 : 0) {
        ASSERT_NE(piece(cls, x, z), nullptr) << x << "," << z;
        if (z >= z1) break;
      }
      if (x >= x1) break;
    }
  }
  void removeAt(uint32_t x, uint32_t z, int level = 0) {
    ASSERT_TRUE(city->GetOccupantManager(level)->RemoveOccupantAtCell(x, z));
  }
};

}  // namespace traffictest
