// The zone fixture with a shore: land at altitude 22 over a sea level of 20,
// water rows laid on demand, seaport pieces with their "PortType", pier and
// dock families, and a seaport developer with its rules bound into the
// "Seaport" slot.
#pragma once

#include <string>
#include <vector>

#include "game/land/tarnwick_goterrainlayer.h"
#include "game/zone/ZoneFixture.h"
#include "game/zone/tarnwick_goseaportdeveloper.h"
#include "game/zone/tarnwick_port.h"
#include "game/zone/tarnwick_seaportrules.h"

namespace zonetest {

class SeaportFixture : public ZoneFixture {
protected:
  void SetUp() override {
    ZoneFixture::SetUp();
    terrain = city->GetTerrainLayer();
    terrain->SetGlobalSeaLevel(20);
    terrain->SetVertexAltitude(0, 0, side(), side(), 22);
  }
  // Cell rows z0..z1 of the whole width under water (their vertices sunk).
  void waterRows(uint32_t z0, uint32_t z1) {
    terrain->SetVertexAltitude(0, z0, side(), z1 + 1, 10);
    terrain->RecomputeSeaportMap();
  }
  void waterColumns(uint32_t x0, uint32_t x1) {
    terrain->SetVertexAltitude(x0, 0, x1 + 1, side(), 10);
    terrain->RecomputeSeaportMap();
  }

  // A one-cell seaport piece file of port type `type` with PlacementInfo bits.
  HX_FILE_REF portPiece(int type, uint32_t placement, unsigned w = 1) {
    return dataFile("Tarnwick::Seaport::Data", w, w,
                    "PlacementInfo = " + std::to_string(placement) + "; PortType = " + std::to_string(type) + ";");
  }
  std::string portPieceName(int type, uint32_t placement, unsigned w = 1) {
    return File::getFilename(portPiece(type, placement, w));
  }
  static constexpr uint32_t kNW = goZoneBuilding::kFlippable | goZoneBuilding::kTilesNorthWest;
  static constexpr uint32_t kNE = goZoneBuilding::kFlippable | goZoneBuilding::kTilesNorthEast;
  // A pier family file: the six kinds of piece, or those given.
  std::string pierFamily(const std::string& name, std::vector<std::pair<int, uint32_t>> kinds = {}) {
    if (kinds.empty())
      kinds = {{7, kNW}, {7, kNE}, {8, kNW}, {8, kNE}, {9, kNW}, {9, kNE}};
    std::vector<std::pair<std::string, unsigned>> nodes;
    for (const auto& [type, placement] : kinds) nodes.push_back({portPieceName(type, placement), 1});
    return family(name, "Seaport", nodes);
  }
  // A dock family: a 1x1 and a 2x2 dock building and a filler piece.
  std::string dockFamily(const std::string& name, bool filler = true) {
    std::vector<std::pair<std::string, unsigned>> nodes = {{piece("Seaport", 1), 2}, {piece("Seaport", 2), 1}};
    if (filler) nodes.push_back({piece("Seaport", 1, goZoneBuilding::kFiller), 1});
    return family(name, "Seaport", nodes);
  }
  goSeaportDeveloper* seaport(const std::string& children) {
    return bind(loadDeveloper<goSeaportDeveloper>("goSeaportDeveloper", children), "Seaport");
  }

  int portType(uint32_t x, uint32_t z) { return goPortLayer::getPortType(at(x, z)); }
  // The quarter turn of the occupant at the cell (0 to 3), or -1.
  int quarter(uint32_t x, uint32_t z) {
    goOccupant* o = at(x, z);
    uint32_t r = 0;
    return o && o->GetRotationFlag(r) ? int(r) : -1;
  }

  goTerrainLayer* terrain = nullptr;
};

}  // namespace zonetest
