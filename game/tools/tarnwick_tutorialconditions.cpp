// Conditions and objectives of scripts: AND and OR trees, dates, value tests
// against the table of the city's figures, and zone targets; the heading
// texts the scenario objectives show.
#include "game/tools/tarnwick_tutorialconditions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"

namespace Tarnwick {

// Answers whether a script's waiting conditions and scenario objectives hold, by walking child
// conditions or by comparing city figures, dates and zone counts with targets. Names from the
// script become table indexes in initializeCondition(), which the value and zone tests call on
// their first check; ReadValue() then switches on those indexes, so table order and case numbers
// must stay in step. The city is looked up afresh through g_game on each check and may be absent.
// A value objective formats its heading from what its latest check read, so CheckCondition() has
// to run before UpdateHeader().
#define TW_COND(X, PARENT) \
  HX_CLASS_IMPL_EX(TutorialScript::X, #X, &TutorialScript::s_typeInfo, &PARENT::s_typeInfo, HX_ALLOC, 0)

TW_COND(TestCondition, objNamedTree) {
  REG_VALUE("GoTo", m_goTo);
}
TW_COND(TestCondition_OR, TutorialScript::TestCondition) {}
TW_COND(TestValue, TutorialScript::TestCondition) {
  REG_VALUE("Command", m_command);
  REG_VALUE("Type",    m_type);
  REG_VALUE("Value",   m_value);
  REG_VALUE("Cond",    m_cond);
}
TW_COND(DateTestCondition, TutorialScript::TestCondition) {
  REG_VALUE("Day",   m_day);
  REG_VALUE("Month", m_month);
  REG_VALUE("Year",  m_year);
}
TW_COND(DateObjective, TutorialScript::DateTestCondition) {}
TW_COND(ValueObjective, TutorialScript::TestValue) {
  REG_VALUE("HeaderShow",    m_headerShow);
  REG_VALUE("HeaderText",    m_headerText);
  REG_VALUE("ImmediateFail", m_immediateFail);
  REG_VALUE("FailText",      m_failText);
  REG_VALUE("HeaderDisplay", m_headerDisplay);
}
TW_COND(RCIZoneObjective, TutorialScript::TestCondition) {
  REG_VALUE("HeaderText",      m_headerText);
  REG_VALUE("FailText",        m_failText);
  REG_VALUE("BaseResidential", m_baseResidential);
  REG_VALUE("BaseCommercial",  m_baseCommercial);
  REG_VALUE("BaseIndustrial",  m_baseIndustrial);
  REG_VALUE("NewResidential",  m_newResidential);
  REG_VALUE("NewCommercial",   m_newCommercial);
  REG_VALUE("NewIndustrial",   m_newIndustrial);
}

#undef TW_COND

namespace {

// Null while there is no game; callers must cope with that, since conditions can be asked before a
// city exists.
const goCity* theCity() { return g_game ? g_game->GetCity() : nullptr; }

// The command table: names in command order, then each command's items.
const char* const kCommands[] = {"FUNDS",    "POPULATION", "BUILDINGS", "RESIDENTIAL", "AURA",
                                 "POWER",    "PLUMBING",   "POLLUTION", "BUDGET",      "TRANSIT",
                                 "TRAFFIC",  "POLICE",     "FIRE",      "CRIME",       "ZONE"};
// This checks the count alone. The order has to follow e_Command by hand, because a name's
// position is used directly as the command number.
static_assert(sizeof kCommands / sizeof kCommands[0] == TutorialScript::TestValue::kCommandCount);

// BUILDINGS: the item's name and the one or two classes it counts.
struct BuildingItem {
  const char* name;
  const char* cls;
  const char* cls2;
};
// A row's position is its item number, and ReadValue() reads the class names back from the same
// row, so a new row needs no new case. Rows with two classes count the sum: 3 bus stops and 2 rail
// stations give 5 for BUSSTOP_AND_RAILSTATION_COUNT.
const BuildingItem kBuildingItems[] = {
    {"HOSPITAL_COUNT", "goHospital", nullptr},
    {"SCHOOL_COUNT", "goSchool", nullptr},
    {"COLLEGE_COUNT", "goCollege", nullptr},
    {"STADIUM_COUNT", "goStadium", nullptr},
    {"ZOO_COUNT", "goZoo", nullptr},
    {"MARINA_COUNT", "goMarina", nullptr},
    {"WASTEPOWERPLANT_COUNT", "goWastePowerPlant", nullptr},
    {"POWERPLANT_COUNT", "goPowerPlant", nullptr},
    {"INCINERATOR_COUNT", "goIncineratorBuilding", "goWastePowerPlant"},
    {"PLUMBING_COUNT", "goPlumbingBuilding", nullptr},
    {"RECYCLING_COUNT", "goRecyclingCenterBuilding", nullptr},
    {"WATERTREATMENT_COUNT", "goWaterTreatmentBuilding", nullptr},
    {"TOXICPLANT_COUNT", "goToxicWastePlant", nullptr},
    {"CASINO_COUNT", "goCasino", nullptr},
    {"BUSSTOP_COUNT", "goBusStop", nullptr},
    {"RAILSTATION_COUNT", "goRailStation", nullptr},
    {"BUSSTOP_AND_RAILSTATION_COUNT", "goBusStop", "goRailStation"},
    {"POLICESTATION_COUNT", "goPoliceStation", nullptr},
    {"FIRESTATION_COUNT", "goFireStation", nullptr},
    {"JAIL_COUNT", "goJail", nullptr},
    {"LIBRARY_COUNT", "goLibrary", nullptr},
};

// In this and the following lists a name's position is the case number in ReadValue().
// "SCHOOL_RATING" is entry 4 and so reads case 4; inserting a name in the middle would shift every
// later one onto the wrong figure.
const char* const kResidential[] = {"WORKER_LIFE_EXP",  "WORKER_EQ_LEVEL", "DREARY_RATING",    "HOSPITAL_RATING",
                                    "SCHOOL_RATING",    "COLLEGE_RATING",  "PATIENT_COUNT",    "STUDENT_COUNT",
                                    "COED_COUNT",       "HEALTH_CAPACITY", "SCHOOL_CAPACITY",  "COLLEGE_CAPACITY",
                                    "LIBRARY_CAPACITY", "MUSEUM_CAPACITY"};
const char* const kAura[] = {"MAYOR_RATING"};
const char* const kPower[] = {"TOTAL_POWER_PRODUCED", "TOTAL_POWER_USED",   "TOTAL_POWER_NEEDED",  "NUM_UNPOWERED",
                              "NUM_POWERED",          "AGING_POWER_PLANTS", "AGING_NUCLEAR_PLANTS"};
// The first four names line up with the values array in ReadValue(); the fifth is read separately
// there.
const char* const kPlumbing[] = {"WATER_PERCENT_USED", "TOTAL_WATER_PRODUCED", "TOTAL_WATER_USED", "NUM_UNWATERED",
                                 "AGING_PUMPS"};
const char* const kPollution[] = {"TOTAL_GARBAGE_PRODUCED_LAST_MONTH",
                                  "TOTAL_GARBAGE_IMPORTED_LAST_MONTH",
                                  "TOTAL_GARBAGE_RECYCLED_LAST_MONTH",
                                  "TOTAL_GARBAGE_EXPORTED_LAST_MONTH",
                                  "TOTAL_GARBAGE_INCINERATED_LAST_MONTH",
                                  "TOTAL_GARBAGE_LANDFILLED_LAST_MONTH",
                                  "AVAILABLE_LANDFILL_CAPACITY",
                                  "TOTAL_LANDFILL_CAPACITY",
                                  "INCINERATOR_CAPACITY",
                                  "AGING_INCINERATORS",
                                  "AVERAGE_AIR_POLLUTION",
                                  "AVERAGE_WATER_POLLUTION",
                                  "AVERAGE_GARBAGE_VALUE",
                                  "TOTAL_GARBAGE_R_OVER_P_LAST_MONTH_PERCENT",
                                  "TOTAL_GARBAGE_UNCOLLECTED",
                                  "GARBAGE_DISPOSAL_CAPACITY_PERCENT"};
const char* const kBudget[] = {"TOTAL_FUNDS", "EXPENSES_LESSTHAN_INCOME_NEXT_MONTH", "BOND_COUNT"};
const char* const kTransit[] = {"NUM_ROADS_USERS", "NUM_HIGHWAY_USERS", "NUM_RAIL_USERS", "ROAD_DAMAGE"};
const char* const kTraffic[] = {"TRIPS_FAILED_PERCENT", "AVG_RAIL_TRAFFIC_USAGE", "AVG_ROAD_TRAFFIC_USAGE"};
// The first four names must equal those of kFire, because both commands share one switch for items
// 0 to 3. The jail figures follow as 4 to 6.
const char* const kPolice[] = {"IS_ON_STRIKE", "CHANCE_OF_STIKE", "AVG_COVERAGE", "PERCENT_COVERAGE",
                               "JAIL_CAPACITY", "INMATE_POPULATION", "CRIMINALS_AT_LARGE"};
const char* const kFire[] = {"IS_ON_STRIKE", "CHANCE_OF_STIKE", "AVG_COVERAGE", "PERCENT_COVERAGE"};
const char* const kCrime[] = {"AVG_CRIME"};
// Positions index kSingle in readZone(), except for the four totals at 3, 7, 11 and 12, which have
// cases of their own.
const char* const kZoneItems[] = {"COUNT_LOW_RES",  "COUNT_MID_RES",   "COUNT_HIGH_RES", "COUNT_TOTAL_RES",
                             "COUNT_LOW_COM",  "COUNT_MID_COM",   "COUNT_HIGH_COM", "COUNT_TOTAL_COM",
                             "COUNT_LOW_IND",  "COUNT_MID_IND",   "COUNT_HIGH_IND", "COUNT_TOTAL_IND",
                             "COUNT_TOTAL_RCI", "COUNT_MILITARY", "COUNT_AIRPORT",  "COUNT_SEAPORT",
                             "COUNT_SPACEPORT", "COUNT_LANDFILL", "COUNT_BUILDINGS", "COUNT_UNDEFINED"};

// Pairs a list with its length, since the lists differ in size and a bare pointer would lose it.
struct ItemList {
  const char* const* names;
  int count;
};
template <int N>
constexpr ItemList items(const char* const (&names)[N]) {
  // N is deduced from the array itself, so the length follows when a name is added.
  return {names, N};
}
// Indexed by command number, in e_Command order. The first three entries are empty: funds and
// population take no item, and buildings are looked up in kBuildingItems. A count of 0 keeps
// indexOf() from touching the null pointer.
const ItemList kItems[] = {{nullptr, 0},     {nullptr, 0},       {nullptr, 0},      items(kResidential),
                           items(kAura),     items(kPower),      items(kPlumbing),  items(kPollution),
                           items(kBudget),   items(kTransit),    items(kTraffic),   items(kPolice),
                           items(kFire),     items(kCrime),      items(kZoneItems)};

// In e_Cond order, since the position found here becomes m_comparison.
const char* const kConds[] = {"EQ", "NE", "LT", "GT", "LE", "GE"};

// Exact, case-sensitive search that returns the first match. A null name gives -1, the same as an
// unknown one, so optional script values can be passed straight in.
int indexOf(const char* const* names, int count, const char* name) {
  if (!name) return -1;
  for (int i = 0; i < count; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}

// Counts the buildings of a class given by name. A null name is the normal case for rows without a
// second class and adds 0, which lets the caller always sum both columns. Negative answers from
// the layer are raised to 0, so that they cannot reduce the other column's count.
int64_t trackedCount(const goBuildingLayer* layer, const char* name) {
  if (!name || !layer) return 0;
  const Class* cls = Class::findClass(name, &Tarnwick::s_typeInfo);
  // A class the building layer does not know counts 0.
  return cls ? std::max(0, layer->CheckOccupantTracking(cls)) : 0;
}

// Adds up the counts of several zone types; zones must not be null, which both callers check
// first.
uint32_t zoneSum(const goZoneLayer* zones, std::initializer_list<uint32_t> types) {
  uint32_t n = 0;
  for (uint32_t t : types) n += zones->GetZoneCount(t);
  return n;
}

// Needs an item from 0 to 19, because the default case indexes kSingle without a check;
// ReadValue() tests the upper and lower bounds before calling.
bool readZone(const goZoneLayer* zones, int item, int64_t& v) {
  if (!zones) return false;
  // Maps an item to its zone type: item 4, "COUNT_LOW_COM", reads type 5, and item 18,
  // "COUNT_BUILDINGS", reads type 22. The zeros at 3, 7, 11 and 12 are fillers for the totals
  // handled by the cases below, while the last zero is really read, as type 0 for
  // "COUNT_UNDEFINED".
  static const uint8_t kSingle[] = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 13, 14, 15, 16, 17, 22, 0};
  switch (item) {
    case 3: v = zoneSum(zones, {1, 2, 3}); return true;
    case 7: v = zoneSum(zones, {5, 6, 7}); return true;
    case 11: v = zoneSum(zones, {9, 10, 11}); return true;
    case 12: v = zoneSum(zones, {1, 2, 3, 5, 6, 7, 9, 10, 11}); return true;
    default: v = zones->GetZoneCount(kSingle[item]); return true;
  }
}

}  // namespace

int TutorialScript::TestValue::CommandNumber(const char* name) { return indexOf(kCommands, kCommandCount, name); }

// Buildings have their own table of rows, so they are searched apart from the plain name lists.
int TutorialScript::TestValue::ItemNumber(int command, const char* name) {
  if (command == kBuildings) {
    for (int i = 0; i < int(sizeof kBuildingItems / sizeof kBuildingItems[0]); ++i)
      if (name && std::strcmp(kBuildingItems[i].name, name) == 0) return i;
    return -1;
  }
  // Guards the index into kItems: initializeCondition() passes on the -1 it gets for an unknown
  // command.
  if (command < 0 || command >= kCommandCount) return -1;
  return indexOf(kItems[command].names, kItems[command].count, name);
}

// Dispatches on the command, then on the item's position in that command's list. When it returns
// false, v must not be used, as it may never have been written.
bool TutorialScript::TestValue::ReadValue(const goCity* city, int command, int item, int64_t& v) {
  if (!city) return false;
  // These two commands take no item, so whatever was passed, even -1, is replaced before the check
  // below would refuse it.
  if (command == kFunds || command == kPopulation) item = 0;
  // An unknown or missing Type arrives here as -1. The test itself stays valid in that case; it
  // just never gets a figure.
  if (item < 0) return false;
  // The layers are fetched without checks here and tested in the branch that needs them, so a
  // missing layer fails its own commands and leaves the others readable.
  const goResidentialLayer* res = city->GetResidentialLayer();
  const goPowerLayer* power = city->m_powerLayer;
  const goPlumbingLayer* water = city->m_plumbingLayer;
  const goPollutionLayer* poll = city->m_pollutionLayer;
  const goBudgetLayer* budget = city->GetBudgetLayer();
  const goTrafficLayer* traffic = city->m_trafficLayer;
  switch (command) {
    case kFunds:
      if (!budget) return false;
      v = budget->GetTotalFunds();
      return true;
    case kPopulation:
      if (!res) return false;
      v = res->GetPopulation();
      return true;
    case kBuildings: {
      if (item >= int(sizeof kBuildingItems / sizeof kBuildingItems[0]) || !city->GetBuildingLayer()) return false;
      v = trackedCount(city->GetBuildingLayer(), kBuildingItems[item].cls) +
          trackedCount(city->GetBuildingLayer(), kBuildingItems[item].cls2);
      return true;
    }
    case kResidential:
      if (!res) return false;
      switch (item) {
        case 0: v = res->GetWorkforceLE(); return true;
        case 1: v = res->GetWorkforceEQ(); return true;
        case 2: v = res->GetDevelopmentCap(); return true;
        case 3: v = res->GetHealthSystemRating(); return true;
        case 4: v = res->GetSchoolSystemRating(); return true;
        case 5: v = res->GetCollegeSystemRating(); return true;
        case 6: v = res->GetPatientCount(); return true;
        case 7: v = res->GetSchoolStudentCount(); return true;
        case 8: v = res->GetCollegeStudentCount(); return true;
        case 9: v = res->GetHealthSystemCapacity(); return true;
        case 10: v = res->GetSchoolSystemCapacity(); return true;
        case 11: v = res->GetCollegeSystemCapacity(); return true;
        case 12: v = res->GetLibrarySystemCapacity(); return true;
        case 13: v = res->GetMuseumSystemCapacity(); return true;
      }
      return false;
    case kAura:
      if (item != 0 || !city->m_auraLayer) return false;
      v = city->m_auraLayer->mAverageAura;
      return true;
    case kPower:
      if (!power) return false;
      switch (item) {
        case 0: v = power->GetTotalPowerProduced(); return true;
        case 1: v = power->mTotalPowerUsed; return true;
        case 2: v = power->GetTotalPowerNeededByTheCity(); return true;
        case 3: v = power->GetNumberOfUnpoweredConsumers(); return true;
        case 4: v = power->GetNumberOfPoweredConsumers(); return true;
        case 5: v = power->mNumAgingPlants; return true;
        case 6: v = power->mNumAgingNuclearPlants; return true;
      }
      return false;
    case kPlumbing: {
      // Limits item to 0 to 4; with 4 handled next, the index into values below stays within its
      // four entries.
      if (!water || item >= 5) return false;
      if (item == 4) {
        v = water->mNumPumpsAging;
        return true;
      }
      // One call fills all five figures, and the wanted one is then picked by item. The array
      // keeps the order of kPlumbing and leaves out buildings, so "NUM_UNWATERED", item 3, yields
      // dry.
      unsigned percent = 0, buildings = 0, dry = 0;
      int64_t produced = 0, used = 0;
      water->GetWaterData(percent, produced, used, buildings, dry);
      const int64_t values[] = {percent, produced, used, dry};
      v = values[item];
      return true;
    }
    case kPollution:
      if (!poll) return false;
      switch (item) {
        case 0: v = poll->GetTotalGarbageProducedLastMonth(); return true;
        case 1: v = poll->GetTotalGarbageImportedLastMonth(); return true;
        case 2: v = poll->GetTotalGarbageRecycledLastMonth(); return true;
        case 3: v = poll->GetTotalGarbageExportedLastMonth(); return true;
        case 4: v = poll->GetTotalGarbageIncineratedLastMonth(); return true;
        case 5: v = poll->GetTotalGarbageLandfilledLastMonth(); return true;
        case 6: v = poll->GetAvailableLandfillCapacity(); return true;
        // Computed rather than asked from the layer: 10 active tiles give 327670. The result is
        // unsigned before it widens, so v is never negative.
        case 7: v = uint32_t(poll->mActiveLandfillTileCount * 32767u); return true;
        // Thirty times the sum of both daily capacities: 100 and 50 give 4500.
        case 8: v = uint32_t((poll->mDailyIncineratorCap + poll->mDailyWasteToEnergyCap) * 30u); return true;
        case 9: v = poll->mAgingCount[0]; return true;
        case 10: v = poll->mAverageAir; return true;
        case 11: v = poll->mAverageWater; return true;
        case 12: v = poll->mAverageGarbage; return true;
        case 13: {
          const int64_t produced = poll->GetTotalGarbageProducedLastMonth();
          // Multiplying before dividing keeps the percentage in whole numbers: 37 recycled of 150
          // produced is 3700 / 150 = 24, where dividing first would give 0. A month without
          // garbage answers 0 instead of dividing by zero.
          v = produced <= 0 ? 0 : poll->GetTotalGarbageRecycledLastMonth() * 100 / produced;
          return true;
        }
        case 14: v = int64_t(float(poll->mTotalGarbageUncollected) * goPollutionLayer::mGarbageScalingFactor); return true;
        // Turns the factor into a whole percentage and cuts the fraction off: 0.875 becomes 87.
        case 15: v = int64_t(poll->mGarbageDisposalCapacityFactor * 100.0f); return true;
      }
      return false;
    case kBudget:
      if (!budget) return false;
      switch (item) {
        case 0: v = budget->GetTotalFunds(); return true;
        // A yes or no answer as 1 or 0, so a script tests it with a Value of 1 or 0. Equal
        // expenses and income count as 0.
        case 1: v = budget->GetEstExpensesNextMonth() < budget->GetEstIncomeNextMonth() ? 1 : 0; return true;
        case 2: v = budget->GetBondCount(); return true;
      }
      return false;
    case kTransit:
      switch (item) {
        // The users are the trips of the last month that used each network.
        case 0: if (!traffic) return false; v = traffic->GetLastMonthRoadUsers(); return true;
        case 1: if (!traffic) return false; v = traffic->GetLastMonthHighwayUsers(); return true;
        case 2: if (!traffic) return false; v = traffic->GetLastMonthRailUsers(); return true;
        // Unlike the three cases above, this figure comes from the transit layer, so it needs its
        // own null check and does not depend on the traffic layer.
        case 3: if (!city->m_transitLayer) return false; v = int64_t(city->m_transitLayer->GetTransitDamage()); return true;
      }
      return false;
    case kTraffic:
      if (!traffic) return false;
      switch (item) {
        case 0: v = int64_t(traffic->mPercentTripsFailed); return true;
        case 1: v = traffic->mAverageMassTransitDensity; return true;
        case 2: v = traffic->mAverageRoadHighwayTrafficDensity; return true;
      }
      return false;
    case kPolice:
    case kFire: {
      // Both layers are converted to their common base so that one switch can serve police and
      // fire. A null layer stays null through the conversion, which the next check relies on.
      const cCoverageLayer* layer = command == kPolice ? static_cast<const cCoverageLayer*>(city->m_policeLayer)
                                                       : static_cast<const cCoverageLayer*>(city->m_fireLayer);
      if (!layer) return false;
      switch (item) {
        case 0: v = layer->mbOnStrike ? 1 : 0; return true;
        // Scaled down by 100 with the remainder dropped: 250 gives 2, and anything below 100 gives
        // 0.
        case 1: v = layer->ChanceOfStrike() / 100u; return true;
        case 2: v = layer->mAverageCoverage; return true;
        case 3: v = layer->mCityCoveragePct; return true;
      }
      // The remaining items are police figures. ItemNumber() gives a fire test no item above 3,
      // but this function can be called directly with other numbers.
      if (command != kPolice) return false;
      switch (item) {
        case 4: v = city->m_policeLayer->GetJailCapacity(); return true;
        case 5: v = city->m_policeLayer->GetJailInmates(); return true;
        case 6: v = city->m_policeLayer->GetUnjailedInmates(); return true;
      }
      return false;
    }
    case kCrime:
      if (item != 0 || !city->m_crimeLayer) return false;
      v = city->m_crimeLayer->mAverageCrime;
      return true;
    case kZone:
      // The upper bound is tested first, because readZone() uses item as an index unchecked.
      return item < int(sizeof kZoneItems / sizeof kZoneItems[0]) && readZone(city->GetZoneLayer(), item, v);
  }
  return false;
}

// --- trees ----------------------------------------------------------------------

TutorialScript::TestCondition::~TestCondition() { MemoryManager::Free(MEM_MAIN, m_goTo); }

TutorialScript* TutorialScript::TestCondition::_script() const { return findAncestor<TutorialScript>(); }

// A value test can answer true on just one call a game day, and being asked uses up that day's
// reading. Two of them under one AND must therefore hold in the same call: if the first holds and
// the second does not, the first answers false until the date changes.
bool TutorialScript::TestCondition::CheckCondition() {
  for (TestCondition* c = findChild<TestCondition>(); c; c = findChild<TestCondition>(c))
    if (!c->CheckCondition()) return false;
  return true;
}

bool TutorialScript::TestCondition_OR::CheckCondition() {
  TestCondition* c = findChild<TestCondition>();
  // Without this check an empty OR would fall through the loop and answer false.
  if (!c) return true;
  for (; c; c = findChild<TestCondition>(c))
    if (c->CheckCondition()) return true;
  return false;
}

// --- value tests ------------------------------------------------------------------

TutorialScript::TestValue::~TestValue() {
  MemoryManager::Free(MEM_MAIN, m_command);
  MemoryManager::Free(MEM_MAIN, m_type);
  MemoryManager::Free(MEM_MAIN, m_cond);
}

// Turns the script's names into numbers once, so that later checks compare no strings. A bad
// Command does not end the work early, so a bad Cond in the same test is reported as well.
void TutorialScript::TestValue::initializeCondition() {
  TestCondition::initializeCondition();
  m_valid = true;
  // Forgets the last day read, so that the first check reads the figure at once.
  m_lastDate = 0;
  // A test without a Command is about funds, and one without a Cond compares for equality.
  m_commandNo = kFunds;
  if (m_command) {
    m_commandNo = CommandNumber(m_command);
    if (m_commandNo < 0) {
      m_valid = false;
      // The key is remembered per script, so further tests with unknown commands in the same
      // script are invalid without another warning. Without a script ancestor nothing is logged.
      if (TutorialScript* s = _script())
        s->_warnOnce(3, "'%s': unknown Command \"%s\"; the test never holds.", getName(), m_command);
    }
  }
  // For an unknown command or Type this becomes -1, which ReadValue() refuses.
  m_item = (m_commandNo == kFunds || m_commandNo == kPopulation) ? 0 : ItemNumber(m_commandNo, m_type);
  m_comparison = kEQ;
  if (m_cond) {
    m_comparison = indexOf(kConds, 6, m_cond);
    if (m_comparison < 0) {
      m_valid = false;
      if (TutorialScript* s = _script())
        s->_warnOnce(4, "'%s': unknown Cond \"%s\"; the test never holds.", getName(), m_cond);
    }
  }
}

// Reads and compares the figure on the first call of each game day. The result is kept in
// m_lastAnswer, so lastAnswer() still tells the day's outcome on the calls that answer false.
bool TutorialScript::TestValue::CheckCondition() {
  // Cleared before every early return, so that UpdateHeader() does not take an older figure for a
  // new one.
  m_valueRead = false;
  if (!m_initialised) initializeCondition();
  if (!m_valid) return false;
  const goCity* city = theCity();
  // Returns before the day is noted, so a check made without a city does not cost that day's
  // reading.
  if (!city) return false;
  const uint32_t today = city->GetSimDate().DayNumber();
  if (today == m_lastDate) return false;
  // Noted before the read: if ReadValue() fails, the next attempt comes when the date changes, not
  // on the next call.
  m_lastDate = today;
  int64_t v = 0;
  if (!ReadValue(city, m_commandNo, m_item, v)) return false;
  m_lastValue = v;
  m_valueRead = true;
  switch (m_comparison) {
    case kEQ: m_lastAnswer = v == m_value; break;
    case kNE: m_lastAnswer = v != m_value; break;
    case kLT: m_lastAnswer = v < m_value; break;
    case kGT: m_lastAnswer = v > m_value; break;
    case kLE: m_lastAnswer = v <= m_value; break;
    // Stands for kGE. An unknown comparison, -1, cannot get here because m_valid is false then.
    default: m_lastAnswer = v >= m_value; break;
  }
  return m_lastAnswer;
}

// --- dates ---------------------------------------------------------------------------

uint32_t TutorialScript::DateTestCondition::TargetDay() const {
  // The month has to be checked before it indexes DaysInMonth, and the unsigned day and year need
  // just their zero cases refused here.
  if (m_month < 1 || m_month > 12 || m_day < 1 || m_year == 0) return 0;
  // February gains a day in leap years: 29 February 1984 passes with a last day of 29, while in
  // 1985 the last day is 28 and the date yields 0.
  const unsigned last = cRZDate::DaysInMonth[m_month - 1] + ((m_month == 2 && cRZDate::IsLeapYear(m_year)) ? 1u : 0u);
  if (m_day > last) return 0;
  return cRZDate(m_month, m_day, m_year).DayNumber();
}

bool TutorialScript::DateTestCondition::CheckCondition() {
  const goCity* city = theCity();
  // The target day itself does not count: with the defaults of 7 August 1985, the test first holds
  // on 8 August. A target of 0 is passed by every later day number. Without a city the answer is
  // false.
  return city && city->GetSimDate().DayNumber() > TargetDay();
}

// --- objectives ------------------------------------------------------------------------

TutorialScript::ValueObjective::~ValueObjective() {
  // The base destructors free the command, type, comparison and step names; these three strings
  // are this class's own.
  MemoryManager::Free(MEM_MAIN, m_headerText);
  MemoryManager::Free(MEM_MAIN, m_failText);
  MemoryManager::Free(MEM_MAIN, m_headerDisplay);
}

void TutorialScript::ValueObjective::initializeCondition() {
  TestValue::initializeCondition();
  // In e_Display order, as the position found becomes m_display. An unknown or missing mode keeps
  // the current one, at first kJustShowIt, and logs nothing.
  static const char* const kModes[] = {"JUST_SHOW_IT", "COUNTDOWN", "PERCENT", "TONS", "HEADER_ONLY", "AURA"};
  const int mode = indexOf(kModes, 6, m_headerDisplay);
  if (mode >= 0) m_display = mode;
}

void TutorialScript::ValueObjective::FormatValue(int mode, int64_t v, int64_t goal, char* out, unsigned size) {
  // Narrowed to int for the %d formats; the comparisons and clamps below still use the full 64-bit
  // values.
  const int value = int(v), target = int(goal);
  switch (mode) {
    // The shown figure stops at the goal: with a goal of 10, a value of 7 reads "7/10" and 12
    // reads "10/10".
    case kCountdown: snprintf(out, size, "%d/%d", v > goal ? target : value, target); break;
    case kPercent: snprintf(out, size, "%d%%", value); break;
    case kTons: snprintf(out, size, "%dt", value); break;
    case kHeaderOnly: snprintf(out, size, "%s", ""); break;
    case kAura:
      // Both numbers are limited to -50 to 50 and moved to a scale of 0 to 100: a value of -10
      // against a goal of 20 reads "40%/70%".
      snprintf(out, size, "%d%%/%d%%", int(std::clamp<int64_t>(v, -50, 50) + 50),
               int(std::clamp<int64_t>(goal, -50, 50) + 50));
      break;
    default: snprintf(out, size, "%d", value); break;
  }
}

void TutorialScript::ValueObjective::UpdateHeader(TutorialScript* script, int line) {
  // Does nothing on calls where no figure was read, which is most calls within a game day, or when
  // the figure has not changed, so the texts are not rewritten needlessly.
  if (!m_valueRead || m_lastValue == m_lastShown) return;
  m_lastShown = m_lastValue;
  // The text is formatted even without a script to show it, so valueText() stays current.
  FormatValue(m_display, m_lastValue, m_value, m_valueText, sizeof m_valueText);
  if (script) script->_showObjectiveLine(line, m_headerText, m_valueText);
}

TutorialScript::RCIZoneObjective::~RCIZoneObjective() {
  MemoryManager::Free(MEM_MAIN, m_headerText);
  MemoryManager::Free(MEM_MAIN, m_failText);
}

void TutorialScript::RCIZoneObjective::initializeCondition() {
  TestCondition::initializeCondition();
  // Each target is the base count plus the zones to add: a base of 100 and 25 new ones give 125.
  // This runs once, on the first check, so later changes to the registered numbers do not move the
  // targets.
  m_target[0] = m_baseResidential + m_newResidential;
  m_target[1] = m_baseCommercial + m_newCommercial;
  m_target[2] = m_baseIndustrial + m_newIndustrial;
}

void TutorialScript::RCIZoneObjective::GetCurrentZones(const goCity* city, uint32_t& res, uint32_t& com,
                                                       uint32_t& ind) {
  const goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  // Set before the early return, so callers that ignore the missing city or layer still get
  // defined counts of 0.
  res = com = ind = 0;
  if (!zones) return;
  res = zoneSum(zones, {1, 2, 3});
  com = zoneSum(zones, {5, 6, 7});
  ind = zoneSum(zones, {9, 10, 11});
}

// Recounts on every call, with no limit per day, and wants all three groups at their targets at
// the same moment; removing zones later makes it false again. Without a city the counts are 0, so
// it then holds only if all targets are 0.
bool TutorialScript::RCIZoneObjective::CheckCondition() {
  if (!m_initialised) initializeCondition();
  uint32_t now[3];
  GetCurrentZones(theCity(), now[0], now[1], now[2]);
  return now[0] >= m_target[0] && now[1] >= m_target[1] && now[2] >= m_target[2];
}

void TutorialScript::RCIZoneObjective::FormatValue(char* out, unsigned size) const {
  uint32_t now[3];
  GetCurrentZones(theCity(), now[0], now[1], now[2]);
  // The unsigned difference is turned into a signed number, so a loss shows as negative: 90 cells
  // now against a base of 100 reads -10.
  snprintf(out, size, "%d:%d:%d", int(now[0] - m_baseResidential), int(now[1] - m_baseCommercial),
           int(now[2] - m_baseIndustrial));
}

}  // namespace Tarnwick
