// The developer rules: the parts of a zone developer that lay buildings.
// A rule owns BuildingSet children naming family files; Init loads the
// families and hands each to RegisterBuildingFamily, which builds the rule's
// pick tables; Apply grows buildings of a class on a rectangle. Rules place
// through the zone layer and draw from Math::mtState only.
//
// Concrete rules derive from goDeveloperRule and use the helpers below
// (pick lists, piece facts, placement); these signatures are stable.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "engine/game/GameObject.h"
#include "game/building/tarnwick_gozonebuilding.h"
#include "game/core/Tarnwick.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/zone/tarnwick_buildingfamily.h"
#include "game/zone/tarnwick_gozonedeveloper.h"
#include "platform/file/File.h"
#include "platform/object/objNode.h"

namespace Tarnwick {

class goCity;
class goZoneLayer;

class goDeveloperRule : public GameObject {
  HX_CLASS(goDeveloperRule)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  class BuildingSet;
  typedef const goZoneBuilding::Data* tPiece;

  // A pick list: pieces in family node order, a piece's copies side by side
  // (Weight times, or once for unweighted lists); the array comes from
  // _OBJECT_ and belongs to the rule. Empty: items null, count 0.
  struct tPickList {
    tPiece* items = nullptr;
    int32_t count = 0;
    // Allocates room for n entries (n > 0); false when refused.
    bool Allocate(int32_t n);
    void Free();
    // Appends piece `times` times (room allocated beforehand).
    void Add(tPiece piece, uint32_t times);
    // Entry RandomUint32Uniform(count) of Math::mtState; null when empty (no draw).
    tPiece Pick() const;
  };

  goDeveloperRule() : mMaxDistFromTransport(3), mCity(nullptr) {}
  ~goDeveloperRule() override;

  // Builds the rule's tables from one loaded family (result not looked at).
  virtual void RegisterBuildingFamily(BuildingFamily* family) = 0;
  // Frees every table RegisterBuildingFamily built.
  virtual void ResetBuildingFamilyData() = 0;
  // Grows buildings of buildingClass on rect: non-zero when handled (the
  // developer asks no further rule), 0 when declined.
  virtual int Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax) = 0;

  // Sets mCity; frees the tables of an earlier Init (ResetBuildingFamilyData),
  // then for every BuildingSet child in child order destroys its old family,
  // loads "File" as a BuildingFamily with its occupant data and registers it.
  // False when a set did not load (the other sets are still loaded).
  bool Init(goCity* city);
  // ResetBuildingFamilyData(), then destroys every set's family; true.
  bool Shutdown();

  // --- helpers for concrete rules ---------------------------------------------
  goZoneLayer* GetZoneLayer() const;
  // The piece's "CellBoundsX" (its square side) and its "Filler" flag.
  static uint32_t PieceSize(tPiece piece);
  static bool IsFiller(tPiece piece);
  static bool HasPlacement(tPiece piece, uint32_t bits);
  // PlaceBuilding(piece, (x, z), state, rotation 0, flat ground required).
  bool PlacePiece(tPiece piece, uint32_t x, uint32_t z, uint32_t state) const;
  // The zone layer's IsNearTransport(cell, distance); false without a zone layer.
  bool NearTransport(uint32_t x, uint32_t z, uint32_t distance) const;
  // Roads beside one side of r through the zone layer's GetRoadCount: side
  // 0 the row z0 - 1, 1 the column x1 + 1, 2 the row z1 + 1, 3 the column
  // x0 - 1. A side whose segment has equal end points counts 0.
  enum e_Side { kSideLowZ = 0, kSideHighX = 1, kSideHighZ = 2, kSideLowX = 3 };
  int32_t RoadsBeside(const sIGZRectUint32& r, int side) const;
  // 100 * demand / valveMax (truncating) above threshold; false when valveMax
  // is 0 or below (nothing to measure against).
  static bool DemandAbove(int demand, int valveMax, int scale, int threshold);
  // Shrinks [lo, hi] to `side` cells toward the side with strictly more
  // road (ties: the high side). lowRoads/highRoads are the counts beside the
  // low and high ends.
  static void ShrinkToward(uint32_t& lo, uint32_t& hi, uint32_t side, int32_t lowRoads, int32_t highRoads);
  // rect (non-empty) cut to at most side by side: x first, then z over the
  // new x range, each toward the side with strictly more road beside it.
  sIGZRectUint32 ShrinkToSquare(const sIGZRectUint32& rect, uint32_t side) const;

  // A rule's family records (each with buildingClass and Free()): the first
  // of cls by pointer equality, and the release of every record.
  template <class F>
  static const F* FindFamilyRecord(const List<F, MEM_MAIN>& families, const Class* cls) {
    for (auto* n = families.getFirst(); n; n = n->next)
      if (n->value.buildingClass == cls) return &n->value;
    return nullptr;
  }
  template <class F>
  static void FreeFamilyRecords(List<F, MEM_MAIN>& families) {
    for (auto* n = families.getFirst(); n; n = n->next) n->value.Free();
    families.clear();
  }
  // Appends rec; frees its lists when the list refuses the node.
  template <class F>
  static void KeepFamilyRecord(List<F, MEM_MAIN>& families, F& rec) {
    if (!families.append(rec)) rec.Free();
  }

  int32_t mMaxDistFromTransport;  // cells; the residential and commercial developers set 3 and 2
  goCity* mCity;                  // not owned; set by Init
};

// A building family file of a rule; the family is loaded by the rule's Init.
class goDeveloperRule::BuildingSet : public objNode {
  HX_CLASS(BuildingSet)
public:
  BuildingSet() {}
  ~BuildingSet() override { DestroyFamily(); }

  BuildingFamily* GetFamily() const { return m_family; }
  // Loads "File" (root must be a BuildingFamily) and its nodes' data; false
  // (logged) when the file is missing, empty, of another root or rejected.
  bool LoadFamily();
  void DestroyFamily();

  HX_FILE_REF mFile = -1;  // "File"

private:
  BuildingFamily* m_family = nullptr;  // owned
};

}  // namespace Tarnwick
