// The zone fixture with airport pieces: port-role piece files, the complete
// runway and airpark families, and an airport developer in the "Airport"
// slot. The fixture's port layer answers service from per-cell answers;
// followPortMap() copies the layer's own service map into those answers so
// the rules see what the runways and towers they registered serve.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/zone/tarnwick_airportrules.h"
#include "game/zone/tarnwick_goairportdeveloper.h"
#include "game/zone/tarnwick_port.h"
#include "game/zone/ZoneFixture.h"

namespace zonetest {

class AirportFixture : public ZoneFixture {
protected:
  // PlacementInfo bits.
  static constexpr uint32_t kNWEdge = 0x10, kNEEdge = 0x20, kSWEdge = 0x40, kSEEdge = 0x80, kFiller = 0x100,
                            kFlip = 0x200, kNW = 0x400, kNE = 0x800;

  // An Airport piece file of side w with a port role and placement bits;
  // extra replaces the PortType line when given.
  std::string portPiece(unsigned w, int portType, uint32_t placement, const std::string& extra = "") {
    const std::string text = "PlacementInfo = " + std::to_string(placement) + "; " +
                             (extra.empty() ? "PortType = " + std::to_string(portType) + ";" : extra);
    return File::getFilename(dataFile("Tarnwick::Airport::Data", w, w, text));
  }
  typedef std::vector<std::pair<std::string, unsigned>> tNodes;
  // The ten runway roles and a filler piece.
  tNodes runwayPieces() {
    return {{portPiece(1, 1, kNE), 1},      {portPiece(1, 1, kNW), 1},      {portPiece(1, 1, kNEEdge), 1},
            {portPiece(1, 1, kNWEdge), 1},  {portPiece(1, 1, kSEEdge), 1},  {portPiece(1, 1, kSWEdge), 1},
            {portPiece(1, 2, kNE), 1},      {portPiece(1, 2, kNW), 1},      {portPiece(1, 3, kNE), 1},
            {portPiece(1, 3, kNW), 1},      {portPiece(1, 0, kFiller), 1}};
  }
  // The six airpark kinds: tower, terminals NE and NW, hangars NE and NW, ground.
  tNodes airparkPieces() {
    return {{portPiece(1, 4, 0), 1},   {portPiece(1, 5, kNE), 1}, {portPiece(1, 5, kNW), 1},
            {portPiece(2, 6, kNE), 1}, {portPiece(2, 6, kNW), 1}, {portPiece(1, 0, kFiller), 1}};
  }
  std::string airportFamily(const std::string& name, const tNodes& nodes) { return family(name, "Airport", nodes); }

  goAirportDeveloper* developer(const std::string& children) {
    return bind(loadDeveloper<goAirportDeveloper>("goAirportDeveloper", children), "Airport");
  }
  // A developer with both rules over the complete families.
  goAirportDeveloper* fullDeveloper() {
    return developer(rule("goRunwayDeveloperRule", {airportFamily("runway_family.gvf", runwayPieces())}) +
                     rule("goAirparkDeveloperRule", {airportFamily("airpark_family.gvf", airparkPieces())}));
  }

  // The port layer's own service map becomes the per-cell answers.
  void followPortMap() {
    for (uint32_t x = 0; x < side(); ++x)
      for (uint32_t z = 0; z < side(); ++z) {
        port->runway.Set(x, z, port->goPortLayer::HasRunwayService(x, z));
        port->tower.Set(x, z, port->goPortLayer::HasControlTowerService(x, z));
      }
  }
  int roleAt(uint32_t x, uint32_t z) { return airport::RoleAt(city, x, z); }
  uint32_t placementAt(uint32_t x, uint32_t z) {
    goBuilding* b = buildingAt(x, z);
    const goOccupant::Data* d = b ? b->GetAttribData() : nullptr;
    return d && d->getClass()->isA(&goZoneBuilding::Data::s_typeInfo)
               ? static_cast<const goZoneBuilding::Data*>(d)->m_placementInfo
               : 0;
  }
  uint32_t rotationAt(uint32_t x, uint32_t z) {
    uint32_t r = 99;
    goOccupant* o = at(x, z);
    if (o) o->GetRotationFlag(r);
    return r;
  }
  // Cells of the rectangle (inclusive) holding a role.
  int countRole(int role, uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
    int n = 0;
    for (uint32_t x = x0; x <= x1; ++x)
      for (uint32_t z = z0; z <= z1; ++z) n += roleAt(x, z) == role;
    return n;
  }
};

}  // namespace zonetest
