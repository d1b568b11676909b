// The airport developer's rules. The runway rule lays a runway of up to ten
// pieces with an end piece at each end and, on the side that faces the most
// airport already there, a parallel taxiway joined by connectors; it
// registers every runway with the port layer. The airpark rule furnishes the
// zone around the runways: a control tower beside a taxiway, a strip of
// terminals, a hangar, or a single ground piece. Both place finished pieces.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/zone/tarnwick_godeveloperrule.h"

namespace Tarnwick {

class goOccupant;
class goPortLayer;

// Port roles of airport pieces, shared by the two rules.
namespace airport {
// The "PortType" of a piece's data: 0 for data that is not port data and
// for a value outside 0 to 9.
int PieceRole(const goOccupant::Data* data);
// The role of the building covering (x, z) on the Surface manager: 0 off
// the map, for an empty cell or anything that is not a port building.
int RoleAt(goCity* city, int64_t x, int64_t z);
}  // namespace airport

class goAirparkDeveloperRule : public goDeveloperRule {
  HX_CLASS(goAirparkDeveloperRule)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // One registered family: six unweighted lists (a piece stands once in
  // every list whose test it passes).
  struct tFamily {
    tPickList towers;
    tPickList terminalsNE;
    tPickList terminalsNW;
    tPickList hangarsNE;
    tPickList hangarsNW;
    tPickList ground;
    void Free();
  };
  static constexpr uint32_t kMaxSide = 10;
  static constexpr int32_t kMaxTerminals = 6;
  static constexpr uint32_t kTerminalChance = 54;  // r <= 54 of random(100) tries terminals

  goAirparkDeveloperRule() {}
  ~goAirparkDeveloperRule() override { ResetBuildingFamilyData(); }

  void RegisterBuildingFamily(BuildingFamily* family) override;
  void ResetBuildingFamilyData() override;
  int Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax) override;

  // Side s of a rectangle looks one cell outward: 0 the column x0 (x - 1),
  // 1 the row z1 (z + 1), 2 the column x1 (x + 1), 3 the row z0 (z - 1).
  int getTowerWeight(uint32_t x, uint32_t z, int side) const;
  bool buildTower(const sIGZRectUint32& rect);
  int getTerminalWeight(uint32_t x, uint32_t z, int side) const;
  bool buildTerminalStrip(const sIGZRectUint32& rect);
  int getHangarWeight(uint32_t x, uint32_t z, int side) const;
  bool buildHangar(const sIGZRectUint32& rect);

  uint32_t FamilyCount() const { return m_families.getCount(); }

private:
  goPortLayer* portLayer() const;
  int neighbourRole(uint32_t x, uint32_t z, int side) const;
  const tFamily* drawFamily() const;
  bool place(tPiece piece, uint32_t x, uint32_t z) const;

  List<tFamily, MEM_MAIN> m_families;
};

class goRunwayDeveloperRule : public goDeveloperRule {
  HX_CLASS(goRunwayDeveloperRule)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // The ten roles of a record, in field order.
  enum e_Role {
    kRunwayNE = 0, kRunwayNW, kEndNE, kEndNW, kEndSE, kEndSW, kTaxiwayNE, kTaxiwayNW, kConnectorNE, kConnectorNW,
    kRoleCount
  };
  struct tFamily {
    tPiece roles[kRoleCount] = {};
    tPickList filler;  // every 1-cell "Filler" piece once, in node order
    void Free() { filler.Free(); }
  };
  static constexpr uint32_t kMaxLength = 10;
  static constexpr int kShortSideWeight = -20;

  goRunwayDeveloperRule() {}
  ~goRunwayDeveloperRule() override { ResetBuildingFamilyData(); }

  void RegisterBuildingFamily(BuildingFamily* family) override;
  void ResetBuildingFamilyData() override;
  int Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax) override;

  // The score of a strip beside the rectangle: 2 x width of each occupant of
  // buildingClass, minus the width of any other, plus 1 per airport-zoned cell.
  void findWeight(int& weight, const sIGZRectUint32& strip, const Class* buildingClass) const;
  // Direction 0 and 2 lay the runway along z (in the column x1 or x0), 1
  // and 3 along x (in the row z0 or z1); 1 when the runway was registered.
  int buildRunway(unsigned int direction, int weight, const sIGZRectUint32& rect);

  uint32_t FamilyCount() const { return m_families.getCount(); }

private:
  List<tFamily, MEM_MAIN> m_families;
};

}  // namespace Tarnwick
