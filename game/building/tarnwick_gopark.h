// Recreation buildings: the six park kinds under an abstract park class,
// the marina and the zoo. They hold no state of their own; what they add is
// their identity (on which other parts key prices, land value, crime, the
// mayor's rating, pollution and water use) and query lines computed from
// city-wide figures at the moment of the query.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_buildingkind.h"

namespace Tarnwick {

class goPark : public goBuilding {
  HX_CLASS(goPark)
public:
  class Data;
  static constexpr float kBenchesPerAcreCap = 5.0f;

  goPark() {}
  const Class* _getDataClass() const override;
  // The acreage and benches lines, or nothing without park area.
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;

  // The city's park acreage: each kind's "Acres" times its count.
  static uint32_t Acres(const goCity* city);
  // Benches in use at a park of `area` cells: 0 without residential supply;
  // 1 while the workers do not outnumber the jobs; else the area times the
  // jobless per acre (at most 5); halved under the shelters ordinance;
  // rounded half away from zero.
  static int32_t Benches(uint32_t supply, float workforcePct, uint32_t jobs, uint32_t acres, uint32_t area,
                         bool shelters);
};

class goPark::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

TW_BUILDING_KIND(goSmallPark, goPark)
TW_BUILDING_KIND(goBigPark, goPark)
TW_BUILDING_KIND(goPlayground, goPark)
TW_BUILDING_KIND(goPond, goPark)
TW_BUILDING_KIND(goFountain, goPark)
TW_BUILDING_KIND(goBallPark, goPark,
  /* The little-leaguers line only, or nothing without a ball park. */
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  /* P x 0.25 x F x (aura + 128) / 255 / N, at most 210. */
  static uint32_t Kids(uint32_t population, float cohortPct, int8_t aura, uint32_t ballParks);)
TW_BUILDING_KIND(goMarina, goBuilding,
  /* The boats line, or nothing without a marina. */
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  /* A marina never needs water. */
  bool NeedsWater() const override { return false; }
  /* P x 0.01 x (aura + 128) / 255 x (1 + 0.25 C) / N, at most 400. */
  static uint32_t Boats(uint32_t population, int8_t aura, uint32_t colleges, uint32_t marinas);)
TW_BUILDING_KIND(goZoo, goBuilding,
  /* The attendance and manure lines, or nothing without a zoo. */
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  /* P x 0.1 x (aura + M + 255) / 512 / N, no limit. */
  static uint32_t Attendance(uint32_t population, int8_t aura, int8_t averageAura, uint32_t zoos);
  /* (aura + 128) x 0.25 x (1 + 0.5 W) x (1 + 0.25 R). */
  static uint32_t Manure(int8_t aura, bool wasteDisposal, uint32_t recyclingCenters);)

}  // namespace Tarnwick
