// The water, waste, recreation, reward and deal classes are registered as
// data files and saved games name them: scoped name, parent, flags,
// allocator, own values in order with type and default, the mortal
// interface, and each data class creating its own kind.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "game/building/tarnwick_gobusinessdeal.h"
#include "game/building/tarnwick_gopark.h"
#include "game/building/tarnwick_gorewardbuilding.h"
#include "game/building/tarnwick_gowaterbuilding.h"
#include "platform/reflect/ClassValue.h"

using namespace Tarnwick;

namespace {

struct Val {
  const char* name;
  e_ValueType type;
  // A double holds every bool, 16-bit and 32-bit default exactly, so one field serves them all.
  double def;  // files -1 (none)
};

// What the registry must report for one class. Just values the class registers itself are listed,
// not inherited ones. The last two members have defaults, so rows without values or the mortal
// interface can leave them out.
struct Spec {
  std::string name;
  std::string parent;
  unsigned short flags;
  bool alloc;
  std::vector<Val> values = {};
  bool mortal = false;
};

double defaultOf(const ClassValue* v) {
  const u_ValueData& d = v->getDefaultData();
  switch (v->getValueType()) {
    case VAL_BOOL: return d.b;
    case VAL_UINT16: return d.u16;
    case VAL_UINT32: return d.u32;
    // A file value has no number to compare, so just the presence of a default is reported: -1 for
    // none, 0 for one.
    case VAL_FILE: return v->hasDefault() ? 0 : -1;
    // Matches no default in the tables, so a value of an unexpected type fails the comparison as
    // well.
    default: return -999;
  }
}

// A kind and its data class, both concrete, under a parent family.
void kind(std::vector<Spec>& out, const std::string& k, const std::string& parent, bool mortal = false) {
  // The empty value list is a check too: a concrete kind added here must register no values of its
  // own. The data class on the next line is left non-mortal, since the interface belongs to the
  // building.
  out.push_back({"Tarnwick::" + k, "Tarnwick::" + parent, 0, true, {}, mortal});
  out.push_back({"Tarnwick::" + k + "::Data", "Tarnwick::" + parent + "::Data", 0, true});
}

TEST(UtilityRegistry, ClassesValuesAndDefaults) {
  static std::once_flag once;
  std::call_once(once, [] { Namespace::initialize(); });
  // Kept in registration order, because the values are compared position by position.
  const std::vector<Val> mortal = {{"DeclineAge", VAL_UINT32, 0}, {"LifeSpan", VAL_UINT32, 0},
                                   {"Defunct", VAL_BOOL, 0},      {"BirthDate", VAL_UINT32, 0}};
  std::vector<Val> plumbing = {{"FullCapacity", VAL_UINT16, 0}, {"Capacity", VAL_UINT16, 0},
                               {"Production", VAL_UINT16, 0},   {"PumpType", VAL_UINT16, 0},
                               {"WaterDistance", VAL_UINT16, 0}};
  // The plumbing family registers its own five values first and the four ageing values after them,
  // nine in all.
  plumbing.insert(plumbing.end(), mortal.begin(), mortal.end());
  std::vector<Spec> specs = {
      {"Tarnwick::goPlumbingBuilding", "Tarnwick::goBuilding", 0, true, plumbing, true},
      {"Tarnwick::goPlumbingBuilding::Data", "Tarnwick::goBuilding::Data", 0, true, {{"UnderOneVisual", VAL_FILE, -1}}},
      {"Tarnwick::goWasteBuilding", "Tarnwick::goBuilding", 0, true, mortal, true},
      {"Tarnwick::goWasteBuilding::Data", "Tarnwick::goBuilding::Data", 0, true},
      {"Tarnwick::goIncineratorBuilding", "Tarnwick::goWasteBuilding", 0, true,
       {{"mDailyGarbageCap", VAL_UINT32, 0}, {"mCapUsedThisMonth", VAL_UINT32, 0}, {"mCapUsedLastMonth", VAL_UINT32, 0}},
       true},
      {"Tarnwick::goIncineratorBuilding::Data", "Tarnwick::goWasteBuilding::Data", 0, true},
      {"Tarnwick::goRecyclingCenterBuilding", "Tarnwick::goWasteBuilding", 0, true,
       {{"mPctReduction", VAL_UINT32, 0}, {"mPopServed", VAL_UINT32, 0}}, true},
      {"Tarnwick::goRecyclingCenterBuilding::Data", "Tarnwick::goWasteBuilding::Data", 0, true},
      {"Tarnwick::goWaterTreatmentBuilding", "Tarnwick::goWasteBuilding", 0, true,
       {{"mDailyPollutionCap", VAL_UINT32, 0}, {"mCapUsedThisMonth", VAL_UINT32, 0},
        {"mCapUsedLastMonth", VAL_UINT32, 0}},
       true},
      {"Tarnwick::goWaterTreatmentBuilding::Data", "Tarnwick::goWasteBuilding::Data", 0, true,
       {{"UnderOneVisual", VAL_FILE, -1}}},
      {"Tarnwick::goPark", "Tarnwick::goBuilding", 2, false},
      {"Tarnwick::goPark::Data", "Tarnwick::goBuilding::Data", 2, false},
      // The birthdate of rewards and deals is saved with the city.
      {"Tarnwick::goRewardBuilding", "Tarnwick::goBuilding", 2, false, {{"BirthDate", VAL_UINT32, 0}}},
      {"Tarnwick::goRewardBuilding::Data", "Tarnwick::goBuilding::Data", 2, false},
      {"Tarnwick::goBusinessDealBuilding", "Tarnwick::goBuilding", 2, false, {{"BirthDate", VAL_UINT32, 0}}},
      {"Tarnwick::goBusinessDealBuilding::Data", "Tarnwick::goBuilding::Data", 2, false},
  };
  // These kinds list no ageing values, since those belong to their parent, but they still answer
  // the mortal interface through it.
  for (const char* k : {"goWaterPump", "goWaterTower", "goDesalinationPlant"}) kind(specs, k, "goPlumbingBuilding", true);
  for (const char* k : {"goSmallPark", "goBigPark", "goPlayground", "goPond", "goFountain", "goBallPark"})
    kind(specs, k, "goPark");
  // The marina and the zoo stand directly under goBuilding, not under goPark.
  kind(specs, "goMarina", "goBuilding");
  kind(specs, "goZoo", "goBuilding");
  for (const char* k : {"goLighthouse", "goNationalPark", "goThemePark", "goUniversityGeneral", "goScienceCenter",
                        "goMedicalInstitute", "goStockExchange", "goDefenseContractor", "goSpaceport", "goGolfCourse",
                        "goStadium", "goMilitaryBase", "goMayorHouse", "goCityHall", "goCourthouse", "goStatue",
                        "goPerformingArtsCenter"})
    kind(specs, k, "goRewardBuilding");
  // A landmark is no reward building, so it has no registered birthdate.
  kind(specs, "goLandmark", "goBuilding");
  for (const char* k : {"goToxicWastePlant", "goCasino", "goPrison", "goMegaMall"}) kind(specs, k, "goBusinessDealBuilding");

  for (const Spec& s : specs) {
    SCOPED_TRACE(s.name);
    const Class* cls = Class::getClass(s.name.c_str());
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->getParent(), nullptr);
    EXPECT_EQ(std::string(cls->getParent()->getScopedName()), s.parent);
    EXPECT_EQ(cls->getFlags(), s.flags);
    EXPECT_EQ(cls->getAllocator() != nullptr, s.alloc);
    size_t i = 0;
    for (const ClassValue* v = cls->getOwnValues(); v; v = v->getNext(), ++i) {
      // Stops before the index runs past the expected values and names the first surplus one.
      ASSERT_LT(i, s.values.size()) << "extra value " << v->getName();
      EXPECT_STREQ(v->getName(), s.values[i].name);
      EXPECT_EQ(v->getValueType(), s.values[i].type) << s.values[i].name;
      EXPECT_EQ(defaultOf(v), s.values[i].def) << s.values[i].name;
    }
    // Catches the opposite case: a class with fewer values than expected ends the loop early and
    // leaves i too small.
    EXPECT_EQ(i, s.values.size());
    EXPECT_EQ(cls->implements(&IBuildingMortal::s_typeInfo), s.mortal);
    // A concrete data class creates its own kind, which answers that data class.
    const std::string suffix = "::Data";
    // Starts from the data classes, and each leads to its kind, so the pair is tested once.
    // Families without an allocator are skipped because they cannot be created.
    if (s.alloc && s.name.ends_with(suffix)) {
      IInstanceObject::Data* data = hxCast<IInstanceObject::Data>(cls->allocate());
      ASSERT_NE(data, nullptr);
      // Cutting off the six characters of the suffix leaves the kind's name:
      // "Tarnwick::goZoo::Data" becomes "Tarnwick::goZoo".
      const Class* kindClass = Class::getClass(s.name.substr(0, s.name.size() - suffix.size()).c_str());
      EXPECT_EQ(data->getInstanceClass(), kindClass);
      goBuilding* b = hxCast<goBuilding>(kindClass->allocate());
      ASSERT_NE(b, nullptr);
      // Closes the circle: the data names the kind, and a building of that kind names the same
      // data class. A mismatch would pair buildings with the wrong data.
      EXPECT_EQ(b->_getDataClass(), cls);
      b->destroy();
      data->destroy();
    }
  }
}

}  // namespace
