// Registry conformance of the police, fire, health and education buildings
// and the power plants: names, scopes, parents, allocators, flags, data
// classes answering their kinds, and the registered values with defaults.
#include <gtest/gtest.h>

#include <mutex>

#include "game/building/tarnwick_goeqbuilding.h"
#include "game/building/tarnwick_gofirestation.h"
#include "game/building/tarnwick_gohqbuilding.h"
#include "game/building/tarnwick_gopolicestation.h"
#include "game/building/tarnwick_gopowerplant.h"

namespace {

using namespace Tarnwick;

// Both tests call this first, so either can run alone or in any order. The flag is shared between
// them, and the registry is initialized once.
void initRegistry() {
  static std::once_flag once;
  std::call_once(once, [] { Namespace::initialize(); });
}

TEST(ServiceRegistry, KindsAndTheirDataClasses) {
  initRegistry();
  struct Case {
    const char* name;
    const char* parent;
    const char* dataParent;
    // Expected of the kind and its data class alike, as are the flags: both have an allocator or
    // neither has.
    bool alloc;
    unsigned short flags;
  };
  // Families that cannot be created have no allocator and carry flag 2; concrete kinds have an
  // allocator and flags 0. A data class usually follows its kind's parent, but kinds directly
  // under goBuildingBudget have data under goBuilding::Data. A new row must respect that
  // difference.
  static const Case kCases[] = {
      {"Tarnwick::goPoliceStation", "Tarnwick::goBuildingBudget", "Tarnwick::goBuilding::Data", true, 0},
      {"Tarnwick::goJail", "Tarnwick::goBuildingBudget", "Tarnwick::goBuilding::Data", true, 0},
      {"Tarnwick::goFireStation", "Tarnwick::goBuildingBudget", "Tarnwick::goBuilding::Data", true, 0},
      {"Tarnwick::goHQBuilding", "Tarnwick::goBuildingBudget", "Tarnwick::goBuilding::Data", false, 2},
      {"Tarnwick::goHospital", "Tarnwick::goHQBuilding", "Tarnwick::goHQBuilding::Data", true, 0},
      {"Tarnwick::goEQBuilding", "Tarnwick::goBuildingBudget", "Tarnwick::goBuilding::Data", false, 2},
      {"Tarnwick::goSchool", "Tarnwick::goEQBuilding", "Tarnwick::goEQBuilding::Data", true, 0},
      {"Tarnwick::goCollege", "Tarnwick::goEQBuilding", "Tarnwick::goEQBuilding::Data", true, 0},
      {"Tarnwick::goMuseum", "Tarnwick::goEQBuilding", "Tarnwick::goEQBuilding::Data", true, 0},
      {"Tarnwick::goLibrary", "Tarnwick::goEQBuilding", "Tarnwick::goEQBuilding::Data", true, 0},
      {"Tarnwick::goPowerPlant", "Tarnwick::goBuilding", "Tarnwick::goBuilding::Data", false, 2},
      {"Tarnwick::goCoalPowerPlant", "Tarnwick::goPowerPlant", "Tarnwick::goPowerPlant::Data", true, 0},
      {"Tarnwick::goFusionPowerPlant", "Tarnwick::goPowerPlant", "Tarnwick::goPowerPlant::Data", true, 0},
      {"Tarnwick::goGasPowerPlant", "Tarnwick::goPowerPlant", "Tarnwick::goPowerPlant::Data", true, 0},
      {"Tarnwick::goMicroWavePowerPlant", "Tarnwick::goPowerPlant", "Tarnwick::goPowerPlant::Data", true, 0},
      {"Tarnwick::goNuclearPowerPlant", "Tarnwick::goPowerPlant", "Tarnwick::goPowerPlant::Data", true, 0},
      {"Tarnwick::goOilPowerPlant", "Tarnwick::goPowerPlant", "Tarnwick::goPowerPlant::Data", true, 0},
      {"Tarnwick::goSolarPowerPlant", "Tarnwick::goPowerPlant", "Tarnwick::goPowerPlant::Data", true, 0},
      {"Tarnwick::goWastePowerPlant", "Tarnwick::goPowerPlant", "Tarnwick::goPowerPlant::Data", true, 0},
      {"Tarnwick::goWindPowerPlant", "Tarnwick::goPowerPlant", "Tarnwick::goPowerPlant::Data", true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Class* cls = Class::getClass(c.name);
    // Ends the test if the class is not registered, because the checks below read through the
    // pointer.
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->getParent()->getScopedName(), c.parent);
    EXPECT_EQ(cls->getAllocator() != nullptr, c.alloc);
    EXPECT_EQ(cls->getFlags(), c.flags);
    // The data class is found by name alone, for example "Tarnwick::goJail::Data" for
    // "Tarnwick::goJail".
    const std::string dataName = std::string(c.name) + "::Data";
    const Class* data = Class::getClass(dataName.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->getParent()->getScopedName(), c.dataParent);
    EXPECT_EQ(data->getAllocator() != nullptr, c.alloc);
    EXPECT_EQ(data->getFlags(), c.flags);
    // The families stop here: without an allocator there is nothing to create for the checks
    // below.
    if (!c.alloc) continue;
    // A concrete kind's data answers the kind, and the kind answers its data.
    goOccupant::Data* d = hxCast<goOccupant::Data>(data->getAllocator()());
    ASSERT_NE(d, nullptr);
    // Compares class pointers, not names, so the data must lead to the very class object the
    // registry returned. The check on the occupant below closes the circle from the other side.
    EXPECT_EQ(d->getInstanceClass(), cls);
    // Objects made by a class allocator are given back through destroy, after the last check that
    // uses them.
    d->destroy();
    goOccupant* o = hxCast<goOccupant>(cls->getAllocator()());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->_getDataClass(), data);
    o->destroy();
  }
  const Class* ev = Class::getClass("Tarnwick::evPowerPlantExploded");
  // The event is checked apart from the table, since it is no building and its parent and flags
  // differ from all the rows.
  ASSERT_NE(ev, nullptr);
  EXPECT_STREQ(ev->getParent()->getScopedName(), "GlobalEvent");
  EXPECT_EQ(ev->getFlags(), 4);
  EXPECT_TRUE(goCoalPowerPlant::s_typeInfo.isA(&goPowerPlant::s_typeInfo));
  goCoalPowerPlant plant;
  // The interface is looked up on the family class but needs a real object, and the family itself
  // cannot be created, so a coal plant stands in.
  EXPECT_NE(goPowerPlant::s_typeInfo.getInterface(&IBuildingMortal::s_typeInfo, &plant), nullptr);
}

TEST(ServiceRegistry, ValuesInOrderWithTheirDefaults) {
  initRegistry();
  // Just one of the two defaults counts in a row, chosen by the type; the other is left at 0.
  struct Case {
    const Class* cls;
    const char* name;
    e_ValueType type;
    long long def;       // integral defaults
    float fdef;          // float defaults
  };
  // The order of rows is part of the test. Rows of one class must stay together and follow the
  // registration order, with no value left out between them, or the index check below fails.
  static const Case kCases[] = {
      {&goPoliceStation::s_typeInfo, "CoverageRadius", VAL_INT8, 30, 0},
      {&goPoliceStation::s_typeInfo, "MaxCoverage", VAL_INT8, 80, 0},
      {&goPoliceStation::s_typeInfo, "MinCoverage", VAL_INT8, 20, 0},
      {&goJail::s_typeInfo, "InmateCount", VAL_UINT32, 0, 0},
      {&goFireStation::s_typeInfo, "CoverageRadius", VAL_INT8, 25, 0},
      {&goFireStation::s_typeInfo, "MaxCoverage", VAL_INT8, -56, 0},  // the byte 200
      {&goFireStation::s_typeInfo, "MinCoverage", VAL_INT8, -56, 0},
      {&goHospital::s_typeInfo, "BedCount", VAL_UINT32, 1500, 0},
      {&goHospital::s_typeInfo, "DoctorCount", VAL_UINT32, 100, 0},
      {&goHospital::s_typeInfo, "HQEffect", VAL_FLOAT32, 0, 0.12f},
      {&goSchool::s_typeInfo, "TeacherCount", VAL_UINT32, 100, 0},
      {&goSchool::s_typeInfo, "EQEffect", VAL_FLOAT32, 0, 0.105f},
      {&goCollege::s_typeInfo, "ProfCount", VAL_UINT32, 150, 0},
      {&goCollege::s_typeInfo, "EQEffect", VAL_FLOAT32, 0, 0.25f},
      {&goPowerPlant::s_typeInfo, "Usage", VAL_UINT32, 0, 0},
      {&goPowerPlant::s_typeInfo, "ActualCapacity", VAL_UINT32, 0, 0},
      {&goPowerPlant::s_typeInfo, "MaxCapacity", VAL_UINT32, 0, 0},
      {&goPowerPlant::s_typeInfo, "NumOverworkMonths", VAL_UINT16, 0, 0},
      {&goPowerPlant::s_typeInfo, "DeclineAge", VAL_UINT32, 0, 0},
      {&goPowerPlant::s_typeInfo, "LifeSpan", VAL_UINT32, 0, 0},
      {&goPowerPlant::s_typeInfo, "Defunct", VAL_BOOL, 0, 0},
      {&goPowerPlant::s_typeInfo, "BirthDate", VAL_UINT32, 0, 0},
      {&goWastePowerPlant::s_typeInfo, "mDailyGarbageCap", VAL_UINT32, 0, 0},
      {&goWastePowerPlant::s_typeInfo, "mGarbageCapUsedThisMonth", VAL_UINT32, 0, 0},
      {&goWastePowerPlant::s_typeInfo, "mGarbageCapUsedLastMonth", VAL_UINT32, 0, 0},
  };
  // These two remember the row before, so that neighbours of the same class can be compared.
  const ClassValue* previous = nullptr;
  const Class* previousClass = nullptr;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ClassValue* v = c.cls->getValue(c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getValueType(), c.type);
    // Reads just the member that matches the type, then widens it to a signed 64-bit number. That
    // keeps the sign of an 8-bit value: the byte 200 reads as 200 - 256 = -56.
    switch (c.type) {
      case VAL_INT8: EXPECT_EQ((long long)v->getDefaultData().i8, c.def); break;
      case VAL_UINT16: EXPECT_EQ((long long)v->getDefaultData().u16, c.def); break;
      case VAL_UINT32: EXPECT_EQ((long long)v->getDefaultData().u32, c.def); break;
      case VAL_BOOL: EXPECT_EQ((long long)v->getDefaultData().b, c.def); break;
      // Exact comparison works here, because the expected number is a float literal and no
      // arithmetic lies between it and the registered default.
      case VAL_FLOAT32: EXPECT_EQ(v->getDefaultData().f32, c.fdef); break;
      default: break;
    }
    // Registration order: each value right after the one before it in the table.
    if (previousClass == c.cls) {
      // For example, the index of MaxCoverage must be one more than that of CoverageRadius. The
      // first row of a class has no neighbour to compare with and is skipped.
      EXPECT_EQ(v->getIndex(), previous->getIndex() + 1);
    }
    // The three values of the waste plant must also have the lowest flag bit set. The flags are
    // asked of the class by the value's index, not of the value itself.
    if (c.cls == &goWastePowerPlant::s_typeInfo) {
      EXPECT_EQ(c.cls->getValueFlags(v->getIndex()) & 1, 1);
    }
    // Updated together at the end of each pass, so a matching previousClass also means that
    // previous is not null.
    previous = v;
    previousClass = c.cls;
  }
  // goSchool and goCollege each answer for this name with a default of their own, 0.105 and 0.25;
  // goMuseum shares their parent but must find nothing.
  EXPECT_EQ(goMuseum::s_typeInfo.getValue("EQEffect"), nullptr);  // museums and libraries add none
}

}  // namespace
