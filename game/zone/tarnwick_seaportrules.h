// The seaport developer rules. The pier rule lines one side of the offered
// rectangle with seaport tiles on the water and, every few cells, a pier
// base with four extensions further out, registered with the port layer.
// The dockyard rule fills the land that piers serve with dock buildings and
// filler, square-fill fashion, on a block of at most 7 by 7 cells.
#pragma once

#include <cstdint>

#include "game/zone/tarnwick_squarefillrule.h"

namespace Tarnwick {

class goDockyardDeveloperRule : public goSquareFillDeveloperRule {
  HX_CLASS(goDockyardDeveloperRule)
public:
  static const tSquareFillTuning kTuning;
  static constexpr uint32_t kSide = 7;
  goDockyardDeveloperRule() : goSquareFillDeveloperRule(kTuning) {}

  // Declines without demand, without a family of the class, on an empty
  // rectangle or when no cell of the 7 by 7 block from the low corner has
  // pier service; otherwise fills the cut rectangle's served cells with
  // occupied pieces and answers 1.
  int Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax) override;
};

class goPierDeveloperRule : public goDeveloperRule {
  HX_CLASS(goPierDeveloperRule)
public:
  // The six piece lists of a pier family (flippable one-cell port pieces).
  enum e_List { kTileNW = 0, kTileNE, kBaseNW, kBaseNE, kExtensionNW, kExtensionNE, kListCount };
  struct tFamily {
    tPickList lists[kListCount];
    void Free() {
      for (tPickList& l : lists) l.Free();
    }
  };
  // The sides of a rectangle in scan order: the row z0 looking to lower z,
  // the row z1 to higher z, the column x1 to higher x, the column x0 to lower x.
  enum e_PierSide { kSideA = 0, kSideB, kSideC, kSideD, kPierSideCount };
  // Water cells a good side cell needs outward; pier extensions beyond the base.
  static constexpr uint32_t kReach = 5;
  static constexpr uint32_t kExtensions = 4;
  static constexpr uint32_t kMinRun = 3;
  static constexpr uint32_t kMaxRun = 12;
  // Pieces placed after a pier before the next pier base may be drawn.
  static constexpr uint32_t kPierSpacing = 5;

  struct tRun {
    int side = -1;
    uint32_t start = 0;   // first cell along the side (x for A and B, z for C and D)
    uint32_t length = 0;
  };

  goPierDeveloperRule() {}
  ~goPierDeveloperRule() override { ResetBuildingFamilyData(); }

  // Registers the family when both pier-base lists, both extension lists
  // and at least one tile list have pieces; otherwise logs and keeps nothing.
  void RegisterBuildingFamily(BuildingFamily* family) override;
  void ResetBuildingFamilyData() override;
  // Lays the row of tiles and piers along the best side; always answers 0
  // (the developer goes on to its next rule), also after building.
  int Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax) override;

  // The longest run of good side cells, scanning A, B, C, D in order; a
  // later run wins only when strictly longer. Length 0 when none.
  tRun FindBestRun(const sIGZRectUint32& rect) const;
  // The list a piece belongs to by "PortType" and tile flag, or -1.
  static int ListOf(tPiece piece, bool northEast);
  // A piece's "PortType"; 0 for other data and for values outside 0 to 9.
  static int PortTypeOf(tPiece piece);
  uint32_t FamilyCount() const { return uint32_t(m_families.getCount()); }

private:
  bool goodSideCell(uint32_t x, uint32_t z, int dx, int dz) const;
  List<tFamily, MEM_MAIN> m_families;
};

}  // namespace Tarnwick
