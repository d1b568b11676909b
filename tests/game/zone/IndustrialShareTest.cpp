// The industrial developer's kind shares: the clean range of the calendar
// year, the clean and dirty shares from the workforce EQ and the ordinances,
// the agriculture chance, and the kind of a class.
#include <gtest/gtest.h>

#include "game/zone/tarnwick_goindzonedeveloper.h"

using namespace Tarnwick;

namespace {

typedef goIndZoneDeveloper Ind;

struct RangeCase {
  uint32_t year;
  uint8_t minClean, maxClean;
};

// The listed maxima fit 1 + (year - 1900) * 33 / 100 in whole numbers, held at 100: 2050 gives 1 +
// 49 = 50, and 2500 would give 199. The minimum changes from 0 to 1 in 2100.
TEST(IndustrialShare, CleanRangeFollowsTheYear) {
  const RangeCase cases[] = {
      {1900, 0, 1},  {1950, 0, 17},  {2000, 0, 34},  {2050, 0, 50},   {2099, 0, 66}, {2100, 1, 67},
      {2199, 1, 99}, {2200, 1, 100}, {2500, 1, 100},
      // A date before the calendar's start counts as 1900 instead of
      // wrapping the unsigned range.
      {1899, 0, 1},  {0, 0, 1},
  };
  for (const RangeCase& c : cases) {
    // No row expects 99 as minimum or 0 as maximum, so an output that is never written fails.
    uint8_t lo = 99, hi = 0;
    Ind::CleanRange(c.year, lo, hi);
    EXPECT_EQ(lo, c.minClean) << c.year;
    EXPECT_EQ(hi, c.maxClean) << c.year;
  }
}

struct ShareCase {
  const char* what;
  uint32_t year;
  int32_t eq;
  Ind::tOrdinances ord;
  int32_t clean, dirty;
};

Ind::tOrdinances threeOrdinances() {
  Ind::tOrdinances o;
  o.cleanAir = o.indPolluteFee = o.cleanIndAssoc = true;
  return o;
}

// At EQ 0 in 2000 the clean share starts from 0, so the 25 expected below comes entirely from
// these seven flags.
Ind::tOrdinances allCleanOrdinances() {
  Ind::tOrdinances o;
  o.touristPromotion = o.conservationCorps = o.electronicsIncentive = o.aerospaceIncentive = true;
  o.electronicsJobFair = o.biotechIncentive = o.publicAccessCable = true;
  return o;
}

// Without ordinances the rows fit (EQ - 85) * 100 / 65 in whole numbers, held within the year's
// range, and dirty is the rest up to 100. EQ 120 gives 3500 / 65 = 53, cut to 34 in 2000, which
// leaves 66. Ordinances then move each share separately, so the two need not add up to 100, and
// dirty can drop below zero.
TEST(IndustrialShare, CleanAndDirtyShares) {
  const ShareCase cases[] = {
      {"53 clamped to the year's 34", 2000, 120, {}, 34, 66},
      {"EQ 84 gives the minimum", 2000, 84, {}, 0, 100},
      {"EQ 85 is the first step", 2000, 85, {}, 0, 100},
      {"the minimum from 2100", 2100, 0, {}, 1, 99},
      {"EQ 150 in 2200", 2200, 150, {}, 100, 0},
      {"EQ above 150 clamps to 100", 2200, 255, {}, 100, 0},
      {"three ordinances push dirty below zero", 2200, 145, threeOrdinances(), 94, -1},
      {"every clean ordinance", 2000, 0, allCleanOrdinances(), 25, 100},
  };
  for (const ShareCase& c : cases) {
    uint8_t lo = 0, hi = 0;
    Ind::CleanRange(c.year, lo, hi);
    const Ind::tShares s = Ind::ComputeShares(c.eq, lo, hi, c.ord);
    EXPECT_EQ(s.clean, c.clean) << c.what;
    EXPECT_EQ(s.dirty, c.dirty) << c.what;
  }
}

// The same set of ordinances is changed step by step: from 90, the lawn chemical ban takes off 10
// and the farmers market adds 10, so both together cancel out.
TEST(IndustrialShare, AgricultureChanceFromTheOrdinances) {
  Ind::tOrdinances o;
  EXPECT_EQ(Ind::ComputeShares(100, 0, 34, o).agChance, 90);
  o.lawnChemBan = true;
  EXPECT_EQ(Ind::ComputeShares(100, 0, 34, o).agChance, 80);
  o.farmersMarket = true;
  EXPECT_EQ(Ind::ComputeShares(100, 0, 34, o).agChance, 90);
  o.lawnChemBan = false;
  EXPECT_EQ(Ind::ComputeShares(100, 0, 34, o).agChance, 100);
}

// The kind comes from the base class, whatever the density. Industrial itself is above all three
// kinds and has none, and a null class is accepted and has none either.
TEST(IndustrialShare, KindByAncestry) {
  EXPECT_EQ(Ind::KindOf(&IndDirtyMedD::s_typeInfo), Ind::kKindDirty);
  EXPECT_EQ(Ind::KindOf(&IndCleanLowD::s_typeInfo), Ind::kKindClean);
  EXPECT_EQ(Ind::KindOf(&IndAgriculture::s_typeInfo), Ind::kKindAgriculture);
  EXPECT_EQ(Ind::KindOf(&Industrial::s_typeInfo), Ind::kKindNone);
  EXPECT_EQ(Ind::KindOf(&goZoneBuilding::s_typeInfo), Ind::kKindNone);
  EXPECT_EQ(Ind::KindOf(nullptr), Ind::kKindNone);
}

}  // namespace
