// Registry conformance of the city, its simulators, its layer base and the
// neighbour classes the city holds: names, scopes, parents, allocators, flags
// and the city's registered values with their defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/core/tarnwick_palettetable.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"

namespace {

using namespace Tarnwick;

// Brings the class registry up once per process. Each test here calls this first, so any one of
// them can run alone or in any order; later calls return without initialising again.
void initCityRegistry() {
  static std::once_flag once;
  std::call_once(once, [] { Namespace::initialize(); });
}

// Looks each class up by its scoped name and compares what the registry holds with a table row.
// Where the row names an interface, it also builds an instance and asks it for that interface, so
// a class that registers correctly but cannot answer the interface still fails.
TEST(CityRegistry, ClassesWithTheirParentsAndFlags) {
  initCityRegistry();
  // One expected class. The alloc field says only whether an allocator is registered, and flags is
  // compared as a whole number, so an extra bit fails the row.
  struct Case {
    const char* name;
    const char* parent;
    bool alloc;
    unsigned short flags;
    const char* iface;  // an interface it answers, or null
  };
  // A row that names an interface must also have alloc true, because the loop calls the allocator
  // without testing it. goAdvisor, the one row without an allocator, therefore has a null
  // interface.
  static const Case kCases[] = {
      {"Tarnwick::goCity", "GameObject", true, 0, "Tarnwick::ICheatCodeHandler"},
      {"Tarnwick::goCity::geViewUpdated", "GameEvent", true, 4, nullptr},
      {"Tarnwick::goCity::geShakeCity", "GameEvent", true, 4, nullptr},
      {"Tarnwick::geNewDay", "GameEvent", true, 4, nullptr},
      {"Tarnwick::geNewWeek", "GameEvent", true, 4, nullptr},
      {"Tarnwick::geNewMonth", "GameEvent", true, 4, nullptr},
      {"Tarnwick::geNewYear", "GameEvent", true, 4, nullptr},
      {"Tarnwick::geNewSeason", "GameEvent", true, 4, nullptr},
      {"Tarnwick::goCitySimulator", "GameObject", true, 0, nullptr},
      {"Tarnwick::goCityChild", "GameObject", true, 4, nullptr},
      {"Tarnwick::goCityLayer", "Tarnwick::goCityChild", true, 0, nullptr},
      {"Tarnwick::goCityLayer::geAreaUpdated", "GameEvent", true, 0, nullptr},
      {"Tarnwick::evCheatCode", "Event", true, 4, nullptr},
      // Neighbours the city holds.
      {"Tarnwick::goTerrainLayer", "Tarnwick::goCityLayer", true, 0, nullptr},
      {"Tarnwick::goFloraLayer", "Tarnwick::goCityLayer", true, 0, nullptr},
      {"Tarnwick::goBuildingLayer", "Tarnwick::goCityLayer", true, 0, nullptr},
      {"Tarnwick::goDemolitionLayer", "Tarnwick::goCityLayer", true, 0, nullptr},
      {"Tarnwick::goZoneLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goPowerLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goTransitLayer", "Tarnwick::goCityLayer", true, 0, nullptr},
      {"Tarnwick::goTrafficLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goPlumbingLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goPortLayer", "Tarnwick::goCityLayer", true, 0, nullptr},
      {"Tarnwick::goValveLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goResidentialLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goCommercialLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goIndustrialLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goWorldLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goBudgetLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goPollutionLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goCrimeLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goPoliceLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goLandValueLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goFlammabilityLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goFireLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goAuraLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goOrdinanceLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goDisasterLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goDisasterLayer::geDisastersStarted", "GameEvent", true, 4, nullptr},
      {"Tarnwick::goDisasterLayer::geDisastersStopped", "GameEvent", true, 4, nullptr},
      {"Tarnwick::goDisasterLayer::geDisasterStateChanged", "GameEvent", true, 4, nullptr},
      {"Tarnwick::goAdvisor", "Tarnwick::goCityLayer", false, 2, nullptr},
      {"Tarnwick::goAdvisorForBudget", "Tarnwick::goAdvisor", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::goAdvisorForCityPlanning", "Tarnwick::goAdvisor", true, 0, "Tarnwick::ICheatCodeHandler"},
      {"Tarnwick::goAdvisorForDemographics", "Tarnwick::goAdvisor", true, 0, nullptr},
      {"Tarnwick::goAdvisorForEnvironment", "Tarnwick::goAdvisor", true, 0, nullptr},
      {"Tarnwick::goAdvisorForPublicSafety", "Tarnwick::goAdvisor", true, 0, nullptr},
      {"Tarnwick::goAdvisorForTransportation", "Tarnwick::goAdvisor", true, 0, nullptr},
      {"Tarnwick::goAdvisorForUtilities", "Tarnwick::goAdvisor", true, 0, nullptr},
      {"Tarnwick::goPetitionerManager", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"Tarnwick::TutorialScript", "Tarnwick::TutorialBase", true, 0, nullptr},
      {"SSStrtSimLayer", "Tarnwick::goCityLayer", true, 0, "Tarnwick::ICityAgent"},
      {"SSOccupantManager", "Tarnwick::goCityChild", true, 0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Class* cls = Class::getClass(c.name);
    // A missing class or parent ends the whole test, since the lines below dereference both; the
    // rows after it are then not checked. The plain expectations let the loop go on.
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->getParent(), nullptr);
    // Only the direct parent counts: goAdvisorForBudget must name goAdvisor here, not goCityLayer
    // one step further up.
    EXPECT_STREQ(cls->getParent()->getScopedName(), c.parent);
    EXPECT_EQ(cls->getAllocator() != nullptr, c.alloc);
    EXPECT_EQ(cls->getFlags(), c.flags);
    if (c.iface) {
      const Namespace* iface = Namespace::getType(c.iface);
      ASSERT_NE(iface, nullptr);
      // The object comes straight from the allocator, with no city and no Init call, so it has to
      // answer for its interface in that bare state.
      Base* object = cls->getAllocator()();
      ASSERT_NE(object, nullptr);
      EXPECT_NE(cls->getInterface(iface->getInterface(), object), nullptr);
      // The static cast is unchecked, so a class given an interface in the table must derive from
      // objNode. The expectation above does not return, so the object is destroyed even when the
      // interface is missing.
      static_cast<objNode*>(object)->destroy();
    }
  }
  EXPECT_NE(Namespace::getType("Tarnwick::ICityAgent"), nullptr);
  EXPECT_NE(Namespace::getType("Tarnwick::ICheatCodeHandler"), nullptr);
}

// Checks the values twice: first the defaults the class registered, then the members of a freshly
// constructed goCity, which have to agree with them. The index checks at the end pin the
// registration order of the sounds.
TEST(CityRegistry, CityValuesInOrderWithTheirDefaults) {
  initCityRegistry();
  const Class* cls = &goCity::s_typeInfo;
  // One expected value. The default is held as long long so that one column fits an unsigned day
  // number such as 2415021, a bool and a signed -1.
  struct Case {
    const char* name;
    e_ValueType type;
    unsigned count;
    long long def;
    unsigned short flags;
  };
  static const Case kCases[] = {
      {"CellCountX", VAL_UINT32, 1, 0, 1},    {"CellCountZ", VAL_UINT32, 1, 0, 1},
      {"SimDate", VAL_UINT32, 1, 2415021, 1}, {"SimulatorStarted", VAL_BOOL, 1, 0, 1},
      {"SimSpeed", VAL_CUSTOM, 0, -1, 1},     {"SeasonOrder", VAL_INT8, 4, 0, 0},
      {"kRaroUiBulldoze", VAL_FILE, 1, -1, 0}, {"kRaroNuclearExplosion", VAL_FILE, 1, -1, 0},
      {"kBxObGdeSmall6", VAL_FILE, 1, -1, 0},  {"kRaroWarningAlert", VAL_FILE, 1, -1, 0},
  };
  goCity city;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ClassValue* v = cls->getValue(c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getValueType(), c.type);
    if (c.type != VAL_CUSTOM) {
      // A stored count of 0 is read as 1, so a single value passes with either; SeasonOrder must
      // really report 4. Custom values skip this check, which is why the 0 in SimSpeed's row is
      // never compared.
      EXPECT_EQ(v->getCount() ? v->getCount() : 1u, c.count);
    }
    // Flags are fetched by the value's index, not its name, and only the lowest bit is compared.
    // Other bits may be set without failing the row.
    EXPECT_EQ(cls->getValueFlags(v->getIndex()) & 1, c.flags);
    // Each type keeps its default in a different member, so the read has to follow the type; a
    // custom default sits behind a pointer. The int8 and file rows fall through to the default
    // case, so their def column is not compared, and the constructed city is checked for those
    // members instead.
    switch (c.type) {
      case VAL_UINT32: EXPECT_EQ((long long)v->getDefaultData().u32, c.def); break;
      case VAL_BOOL: EXPECT_EQ((long long)v->getDefaultData().b, c.def); break;
      case VAL_CUSTOM: EXPECT_EQ(*static_cast<const int*>(v->getDefaultData().p), c.def); break;
      default: break;
    }
  }
  // The constructed city matches: season order unset, no sound files, 1 January 1900, paused.
  for (signed char s : city.m_seasonOrder) EXPECT_EQ(s, -1);
  for (HX_FILE_REF f : city.m_sounds) EXPECT_EQ(f, -1);
  EXPECT_EQ(city.m_simDate, 2415021u);
  EXPECT_EQ(city.GetSimSpeed(), kPaused);
  // 92 sound values, in id order after SeasonOrder; the last registered value is the alarm.
  const ClassValue* order = cls->getValue("SeasonOrder");
  const ClassValue* first = cls->getValue("kRaroUiBulldoze");
  const ClassValue* last = cls->getValue("kRaroWarningAlert");
  // Indices must be consecutive from SeasonOrder on. A value registered between SeasonOrder and
  // the first sound breaks this line.
  EXPECT_EQ(first->getIndex(), order->getIndex() + 1);
  // The first sound has offset 0, so the 92nd has offset 91. Adding or dropping a sound in between
  // shifts this, and the offset of 87 below if the change comes before the autumn transition.
  EXPECT_EQ(last->getIndex(), first->getIndex() + 91);
  EXPECT_EQ(cls->getValue("kRaroTransitionAutumn")->getIndex(), first->getIndex() + 87);
  EXPECT_EQ(goCity::mCellCountY, 256u);
}

// CreateMembers alone must give the city its named children; Init is not called here. The getters
// are then checked against the children's names.
TEST(CityRegistry, NamedMembersMapToTheirChildren) {
  initCityRegistry();
  goCity* city = new goCity;
  // This has to stop the test on failure, because the lines below dereference what the getters
  // return.
  ASSERT_TRUE(city->CreateMembers());
  EXPECT_STREQ(city->GetOccupantSim()->getName(), "OccupantSim");
  EXPECT_STREQ(city->GetLayerSim()->getName(), "LayerSim");
  EXPECT_STREQ(city->GetOccupantManager(2)->getName(), "UnderLevel2");
  // Palette i must carry the name at position i of s_paletteNames, so the two orders have to
  // change together and the name table needs at least kPaletteCount entries.
  for (int i = 0; i < goCity::kPaletteCount; ++i) {
    ASSERT_NE(city->GetPalette(i), nullptr);
    EXPECT_STREQ(city->GetPalette(i)->getName(), goCity::s_paletteNames[i]);
  }
  EXPECT_NE(city->GetSSOccupantManager(), nullptr);
  EXPECT_NE(city->getAdvisor(kAdvisor_Demographics), nullptr);
  // Layers come in registration order: terrain first, ordinance last, then the advisors.
  const objNode* firstLayer = city->_find(&goCityLayer::s_typeInfo);
  // The search was given the base class goCityLayer and is expected to return a goTerrainLayer, so
  // a derived class counts as a match and the first such child wins.
  ASSERT_NE(firstLayer, nullptr);
  EXPECT_STREQ(firstLayer->getClass()->getName(), "goTerrainLayer");
  city->destroy();
}

}  // namespace
