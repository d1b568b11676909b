// The occupant and building classes are registered as data files and saved
// games name them: scoped name, parent, flags, allocator, own values in order
// with type and default, child filters and implemented interfaces.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/scene/enGridSorter.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/occupant/tarnwick_occgridsorter.h"
#include "game/occupant/tarnwick_occupantset.h"
#include "platform/reflect/ClassValue.h"

namespace {

// One value a class is expected to register itself. Rows are matched by position, so the order of
// a list is part of the expectation.
struct Val {
  const char* name;
  e_ValueType type;
  // A double holds each 32-bit integer exactly, so one field serves INT32_MIN, 255 and 1.0 alike
  // and can be compared with EXPECT_EQ.
  double def;  // bool 0/1; files -1 (none); masked bools give their mask in `mask`
  // Zero means the mask is not compared. The three layer bools carry 1, 2 and 4, one bit each.
  unsigned mask = 0;
};

// The expected registration of one class. `values` and `filters` must match completely and in
// order, while `interfaces` names only those that must be present: a further interface on the
// class does not fail the test.
struct Spec {
  const char* name;
  // Scoped name of the direct parent. Each class listed must have one, because the test asserts
  // that the parent is not null.
  const char* parent;
  unsigned short flags;
  // Whether an allocator is registered at all; which one it is does not matter here.
  bool alloc;
  std::vector<Val> values;
  std::vector<std::string> filters = {};
  std::vector<const char*> interfaces = {};
};

// Brings a default of whatever type to one double so that the table can hold it in a single
// column. The result -999 marks a type without a case or a missing array or enum pointer; no row
// expects that number, so such a value fails the comparison.
double numericDefault(const ClassValue* v) {
  const u_ValueData& d = v->getDefaultData();
  switch (v->getValueType()) {
    case VAL_BOOL: return d.b;
    // The byte is stored unsigned. The cast restores the sign, so 0xFF reads as -1 and not as 255.
    case VAL_INT8: return (signed char)d.u8;
    case VAL_UINT8: return d.u8;
    case VAL_UINT16: return d.u16;
    case VAL_UINT32: return d.u32;
    // An array's default: its first element.
    case VAL_INT32: return v->getCount() > 1 ? (d.p ? static_cast<const int32_t*>(d.p)[0] : -999) : int32_t(d.u32);
    case VAL_FLOAT32: return d.f32;
    // Reports only whether there is a default, 0 for one and -1 for none, never which file it
    // names.
    case VAL_FILE: return v->hasDefault() ? 0 : -1;
    // Only the presence of a string is reported, so the 0 expected for "Name" means a null
    // pointer.
    case VAL_UTF16: return d.p ? 1 : 0;
    // An enum's default: its number.
    case VAL_CUSTOM: return d.p ? *static_cast<const int32_t*>(d.p) : -999;
    default: return -999;
  }
}

// Looks each class up by scoped name and compares its registration with the table row. Reordering,
// renaming or retyping a registered value fails here, which is the point: existing data files and
// saves depend on those names.
TEST(OccupantRegistry, ClassesValuesAndDefaults) {
  static std::once_flag once;
  // The flag is static and so outlives the test body: repeating the test in one process does not
  // initialise the namespaces again.
  std::call_once(once, [] { Namespace::initialize(); });
  // Each row lists a class's own values only, not inherited ones. goBuilding therefore has two
  // entries, although its parent goOccupant registers five more.
  const std::vector<Spec> specs = {
      {"Tarnwick::goOccupant", "objNode", 2, false,
       {{"DataFile", VAL_FILE, -1}, {"OccData", VAL_INT8, 0}, {"CellX", VAL_UINT8, 0}, {"CellZ", VAL_UINT8, 0},
        {"Altitude", VAL_UINT8, 0}},
       {}, {"IInstanceObject"}},
      {"Tarnwick::goOccupant::Data", "IInstanceObject::Data", 0, true,
       {{"Name", VAL_UTF16, 0}, {"Visual", VAL_FILE, -1}, {"Sound", VAL_FILE, -1}, {"CellBoundsX", VAL_UINT16, 0},
        {"CellBoundsZ", VAL_UINT16, 0}, {"CellHeight", VAL_UINT16, 0}, {"SurfaceLayer", VAL_BOOL, 0, 1},
        {"PipeLayer", VAL_BOOL, 0, 2}, {"SubwayLayer", VAL_BOOL, 0, 4}, {"Flammability", VAL_UINT16, 0},
        {"IgnoreUtils", VAL_BOOL, 0}}},
      {"Tarnwick::goOccupantManager", "Tarnwick::goCityChild", 0, true, {}},
      {"Tarnwick::goOccupantManager::geOccupantEvent", "GameEvent", 4, true, {}},
      {"Tarnwick::goOccupantManager::geInserted", "Tarnwick::goOccupantManager::geOccupantEvent", 4, true, {}},
      {"Tarnwick::goOccupantManager::geRemoved", "Tarnwick::goOccupantManager::geOccupantEvent", 4, true, {}},
      {"Tarnwick::goOccupantManager::geChanged", "Tarnwick::goOccupantManager::geOccupantEvent", 4, true, {}},
      {"Tarnwick::goOccupantManager::geDynamicEvent", "GameEvent", 4, true, {}},
      {"Tarnwick::goOccupantManager::geInsertDynamic", "Tarnwick::goOccupantManager::geDynamicEvent", 4, true, {}},
      {"Tarnwick::goOccupantManager::geRemoveDynamic", "Tarnwick::goOccupantManager::geDynamicEvent", 4, true, {}},
      {"Tarnwick::goOccupantManager::geMoveDynamic", "Tarnwick::goOccupantManager::geDynamicEvent", 4, true, {}},
      {"Tarnwick::goOccupantManager::geUpdateDynamicAnim", "Tarnwick::goOccupantManager::geDynamicEvent", 4, true, {}},
      {"Tarnwick::goOccupantManager::geUpdateDynamicAlpha", "Tarnwick::goOccupantManager::geDynamicEvent", 4, true, {}},
      {"Tarnwick::OccupantSet", "objNamedTree", 0, true, {}, {"Tarnwick::OccupantSet::Node"}},
      {"Tarnwick::OccupantSet::Node", "objNamedNode", 0, true, {{"File", VAL_FILE, -1}}},
      {"Tarnwick::BuildingSet", "Tarnwick::OccupantSet", 0, true, {{"BuildingSelectScale", VAL_FLOAT32, 1.0}},
       {"Tarnwick::OccupantSet::Node", "Tarnwick::BuildingSet::Node"}},
      {"Tarnwick::BuildingSet::Node", "Tarnwick::OccupantSet::Node", 0, true,
       {{"Preview", VAL_FILE, -1}, {"Effect", VAL_FILE, -1}}},
      {"enGridSorter", "enFrame", 0, true, {}, {"enScene"}},
      {"Tarnwick::occGridSorter", "enGridSorter", 0, true, {}},
      {"Tarnwick::goDynamicOccupant", "Object", 0, true, {}, {}, {"Tarnwick::IDynamicSpriteSource"}},
      {"Tarnwick::goBuilding", "Tarnwick::goOccupant", 0, true,
       {{"OccupancyState", VAL_UINT16, 0}, {"TrafficSlot", VAL_UINT8, 255}}, {},
       {"IInstanceObject", "Tarnwick::ICityAgent"}},
      {"Tarnwick::goBuilding::Data", "Tarnwick::goOccupant::Data", 0, true,
       {{"PowerConsumption", VAL_UINT16, 0}, {"VehicleProducerId", VAL_UINT32, 0},
        {"Price", VAL_INT32, INT32_MIN}, {"Pollution", VAL_INT32, INT32_MIN}, {"LandValue", VAL_INT32, INT32_MIN},
        {"Aura", VAL_INT32, INT32_MIN}, {"WaterUse", VAL_INT32, INT32_MIN}, {"Acres", VAL_INT32, INT32_MIN},
        {"Crime", VAL_INT32, INT32_MIN}, {"TrafficType", VAL_CUSTOM, INT32_MIN}}},
      {"Tarnwick::goBuildingBudget", "Tarnwick::goBuilding", 0, true,
       {{"MonthlyUpkeep", VAL_UINT32, 0}, {"MonthlyBudget", VAL_UINT32, 0}, {"FundingPercent", VAL_UINT32, 0}}},
  };
  for (const Spec& s : specs) {
    SCOPED_TRACE(s.name);
    const Class* cls = Class::getClass(s.name);
    ASSERT_NE(cls, nullptr);
    // Assertions and not expectations, since the lines below dereference both the class and its
    // parent.
    ASSERT_NE(cls->getParent(), nullptr);
    EXPECT_STREQ(cls->getParent()->getScopedName(), s.parent);
    EXPECT_EQ(cls->getFlags(), s.flags);
    EXPECT_EQ(cls->getAllocator() != nullptr, s.alloc);
    size_t i = 0;
    for (const ClassValue* v = cls->getOwnValues(); v; v = v->getNext(), ++i) {
      // Must stand before the indexing below: a class with more values than its row would
      // otherwise read past the end of the vector.
      ASSERT_LT(i, s.values.size()) << "extra value " << v->getName();
      const Val& want = s.values[i];
      SCOPED_TRACE(want.name);
      EXPECT_STREQ(v->getName(), want.name);
      EXPECT_EQ(v->getValueType(), want.type);
      EXPECT_EQ(numericDefault(v), want.def);
      // Only rows that give a mask check it, so plain values need not state one.
      if (want.mask) {
        EXPECT_EQ(v->getMask(), want.mask);
      }
    }
    // Catches missing values at the end of the list. With four of five registered, each comparison
    // in the loop passes, but i stops at 4.
    EXPECT_EQ(i, s.values.size());
    std::vector<std::string> filters;
    // Filters are collected in list order and compared as a whole, so an empty list in the row
    // demands that the class has none.
    for (const ChildFilter* f = cls->getChildFilters(); f; f = f->next) filters.push_back(f->className);
    EXPECT_EQ(filters, s.filters);
    for (const char* iface : s.interfaces) {
      // Interfaces are found through Namespace, which also resolves names that have no Class
      // behind them, as the mortal interface below shows.
      const Namespace* n = Namespace::getType(iface);
      ASSERT_NE(n, nullptr) << iface;
      EXPECT_TRUE(cls->implements(n->getInterface())) << iface;
    }
  }
  // The mortal interface is an interface, not a class, and registers nothing.
  const Namespace* mortal = Namespace::getType("Tarnwick::IBuildingMortal");
  ASSERT_NE(mortal, nullptr);
  EXPECT_NE(mortal->getInterface(), nullptr);
  EXPECT_EQ(mortal->getClass(), nullptr);
}

}  // namespace
