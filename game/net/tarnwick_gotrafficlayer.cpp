// The traffic layer's data and life cycle: registration, constants, the
// cell maps kept current by the occupant events, the questions other
// subsystems ask, and saving and loading the density and trip maps.
#include "game/net/tarnwick_gotrafficlayer.h"

#include <algorithm>
#include <cmath>

#include "game/building/tarnwick_buildingkinds.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gotransitbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/sim/tarnwick_cellmapsized.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_goworldlayer.h"
#include "game/sim/tarnwick_layerhistory.h"
#include "game/sim/tarnwick_occupantlisten.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// name                                       member                              default
HX_CLASS_IMPL_EX(goTrafficLayer, "goTrafficLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  // Values are registered by name with the default in the last column. mTransitStrikeQuery and the
  // three floats can come back from a saved city out of range or not finite, so _postLoadObject
  // checks those again.
  REG_VALUE("mpCurrentMonthlyIncomeTransit",     mpCurrentMonthlyIncomeTransit,     0.0f);               REG_FLAGS(1);
  REG_VALUE("mpLastMonthlyIncomeTransit",        mpLastMonthlyIncomeTransit,        0.0f);               REG_FLAGS(1);
  REG_VALUE("mTransitStrikeQuery",               mTransitStrikeQuery,               (unsigned short)0);  REG_FLAGS(1);
  REG_VALUE("mTransitStrikeLength",              mTransitStrikeLength,              0u);                 REG_FLAGS(1);
  REG_VALUE("mNumTrips",                         mNumTrips,                         0u);                 REG_FLAGS(1);
  REG_VALUE("mNumTripsFailed",                   mNumTripsFailed,                   0u);                 REG_FLAGS(1);
  REG_VALUE("mPercentTripsFailed",               mPercentTripsFailed,               0.0f);               REG_FLAGS(1);
  REG_VALUE("mAverageMassTransitDensity",        mAverageMassTransitDensity,        0u);                 REG_FLAGS(1);
  REG_VALUE("mAverageRoadHighwayTrafficDensity", mAverageRoadHighwayTrafficDensity, 0u);                 REG_FLAGS(1);
  REG_VALUE("mNextTripSlot",                     mNextTripSlot,                     0u);                 REG_FLAGS(1);
  // The history is a child object that can arrive with a loaded city, which is why _Init creates
  // one only for a new city or when the pointer is null.
  REG_CHILD_MAP("TrafficDensityHistory", mpTrafficDensityHistory);
}

// --- constants ----------------------------------------------------------------
const uint8_t goTrafficLayer::kTripCellCostBaseRoad = 3, goTrafficLayer::kTripCellCostBaseRoadBus = 2,
              goTrafficLayer::kTripCellCostBaseHighway = 2, goTrafficLayer::kTripCellCostBaseHighwayBus = 1,
              goTrafficLayer::kTripCellCostBaseBusStop = 8, goTrafficLayer::kTripCellCostBaseRailStation = 6,
              goTrafficLayer::kTripCellCostBaseSubwayStation = 6, goTrafficLayer::kTripCellCostBaseRail = 2,
              goTrafficLayer::kTripCellCostBaseSubway = 1;
// The constants are bytes, so the 255 for rail and subway is already the largest value that fits;
// anything higher needs a wider type here and in the header.
const uint8_t goTrafficLayer::kTrafficDensityTripCostDivisorRoad = 30,
              goTrafficLayer::kTrafficDensityTripCostDivisorRoadBus = 100,
              goTrafficLayer::kTrafficDensityTripCostDivisorHighway = 100,
              goTrafficLayer::kTrafficDensityTripCostDivisorHighwayBus = 120,
              goTrafficLayer::kTrafficDensityTripCostDivisorBusStop = 10,
              goTrafficLayer::kTrafficDensityTripCostDivisorRailStation = 10,
              goTrafficLayer::kTrafficDensityTripCostDivisorSubwayStation = 10,
              goTrafficLayer::kTrafficDensityTripCostDivisorRail = 255,
              goTrafficLayer::kTrafficDensityTripCostDivisorSubway = 255;
// Starting values of mMaxDistanceToRoad, in the order of the generic types 0 to 3. They are the
// cells by which a building's footprint is widened to get its reach: an industrial building on
// columns 10 to 12 with a distance of 5 reaches columns 5 to 17.
const uint8_t goTrafficLayer::kTripMaxDistanceToRoadRes = 4, goTrafficLayer::kTripMaxDistanceToRoadCom = 3,
              goTrafficLayer::kTripMaxDistanceToRoadInd = 5, goTrafficLayer::kTripMaxDistanceToRoadDefault = 5;
const uint8_t goTrafficLayer::kTripDensityAdder = 30, goTrafficLayer::kTrafficMaxDensity = 255,
              goTrafficLayer::kTrafficAnnoyanceLevel = 165, goTrafficLayer::kTrafficTripThresholdPercent = 20,
              goTrafficLayer::kTripChanceCountingBase = 30, goTrafficLayer::kTrafficUseMassTransitChance = 60,
              goTrafficLayer::kDamagedCostAddToStep = 32, goTrafficLayer::kShuttleServiceDistanceToRoadAdd = 1,
              goTrafficLayer::kSubsidizedMassTransitUsePercentAdd = 20,
              goTrafficLayer::kSubsidizedMassTransitFaresPercentDecrease = 35,
              goTrafficLayer::kMinFundingForNoStrike = 70;
// The rows rise and end at 100, so the steps between entries are shares of a hundred: 10, 40, 100
// gives spans of 10, 30 and 60. A changed row should keep that order and its final 100.
const uint8_t goTrafficLayer::kTrafficTripDestinationThreshold[4][3] = {
    {10, 40, 100}, {70, 80, 100}, {50, 70, 100}, {33, 66, 100}};
// The three per-tile incomes only seed the members mIncomePerTileRail, mIncomePerTileSubway and
// mIncomePerTileBus in the constructor.
const float goTrafficLayer::kMonthlyDensityDecrement = 0.75f, goTrafficLayer::kTripChanceDensityMultiplier = 0.5f,
            goTrafficLayer::kMaxEfficiencyRoads = 1.2f, goTrafficLayer::kMaxEfficiencyTransit = 1.2f,
            goTrafficLayer::kMysticalERoads = 30.0f, goTrafficLayer::kMysticalETransit = 30.0f,
            goTrafficLayer::kDamageEfficiencyMultiplier = 0.10f, goTrafficLayer::kRepairEfficiencyMultiplier = 0.05f,
            goTrafficLayer::kOptimalMonthlyFundingCostPerRoad = 0.02f,
            goTrafficLayer::kOptimalMonthlyFundingCostPerHighway = 0.3f,
            goTrafficLayer::kOptimalMonthlyFundingCostPerRail = 0.01f,
            goTrafficLayer::kOptimalMonthlyFundingCostPerSubway = 0.2f,
            goTrafficLayer::kPerTileTransitIncomeRail = 0.01f, goTrafficLayer::kPerTileTransitIncomeSubway = 0.01f,
            goTrafficLayer::kPerTileTransitIncomeBus = 0.005f,
            goTrafficLayer::kParkingFinesRoadMonthlyDecrementSubtract = 0.02f,
            goTrafficLayer::kAlternateDayCarsRoadHighwayMonthlyDecrementSubtract = 0.10f,
            goTrafficLayer::kCarpoolingRoadHighwayMonthlyDecrementSubtract = 0.05f,
            goTrafficLayer::kCrossingGuardsRoadMonthlyDecrementAdd = 0.02f,
            goTrafficLayer::kTouristPromotionRoadRailMonthlyDecrementAdd = 0.05f,
            goTrafficLayer::kStrikeChanceAtZeroFunding = 0.35f;
const uint32_t goTrafficLayer::kMaxLengthofStrikeInMonths = 24;

// Shared by all layers but owned by none through these pointers: _Init points them at the
// manipulators of the layer being initialised, and _Shutdown and the destructor clear them only
// while they still belong to that layer.
BuildingTrafficMonthly* goTrafficLayer::spBldgResManip = nullptr;
BuildingTrafficMonthly* goTrafficLayer::spBldgComManip = nullptr;
BuildingTrafficMonthly* goTrafficLayer::spBldgIndManip = nullptr;
BuildingTrafficMonthly* goTrafficLayer::spBldgAllManip = nullptr;

namespace {

// Generic types of the classes without catalogue kinds (zone buildings,
// ports, landfill) by ancestry, first match in this order; a building kind
// gives its own in its data ("TrafficType").
struct TypeRow {
  const char* name;
  // The number indexes mMaxDistanceToRoad and m_manipulators; 0 to 2 also pick the reach map in
  // _markReach.
  int8_t type;
};
// An airport counts with commerce and a seaport with industry. Landfill has a type, and so a
// manipulator, but no reach map, because _markReach accepts only 0 to 2.
const TypeRow kTypeRows[] = {
    {"Tarnwick::Residential", 0}, {"Tarnwick::Commercial", 1}, {"Tarnwick::Airport", 1},
    {"Tarnwick::Industrial", 2},  {"Tarnwick::Seaport", 2},    {"Tarnwick::Landfill", 3},
};
constexpr size_t kTypeRowCount = sizeof(kTypeRows) / sizeof(kTypeRows[0]);

// A class's type: that of the catalogue's kinds of it or of its nearest
// ancestor with kinds, else the table's; -1 for none.
int typeOfClass(const Class* cls) {
  // The names are looked up once, on the first call. A name that gave no class then stays null for
  // the rest of the run, and its row is skipped in the table search below.
  static const Class* resolved[kTypeRowCount];
  static bool done = false;
  if (!done) {
    for (size_t i = 0; i < kTypeRowCount; ++i) resolved[i] = Class::getClass(kTypeRows[i].name);
    done = true;
  }
  if (!cls) return -1;
  // Goes from the class towards its root, so the nearest class with kinds decides. That answer is
  // final even when it is not in 0..3: the result is then -1 and the table is not asked.
  for (const Class* c = cls; c; c = c->getParent()) {
    int32_t kind = goBuilding::Data::kNoTraffic;
    if (BuildingKinds::TrafficTypeOf(c, kind)) return kind >= 0 && kind <= 3 ? int(kind) : -1;
  }
  for (size_t i = 0; i < kTypeRowCount; ++i)
    if (resolved[i] && cls->isA(resolved[i])) return kTypeRows[i].type;
  return -1;
}

// An occupant's footprint in cells, clipped to the map; false when it lies
// wholly outside it.
bool footprint(const goOccupant* occ, uint32_t w, uint32_t h, sIGZRectUint32& r) {
  uint32_t x = 0, z = 0;
  occ->GetLocationInCellCoords(x, z);
  // The rectangle starts as the occupant's own cell, so it is defined before the bounding call
  // works on it.
  r = sIGZRectUint32(x, z, x, z);
  occ->GetBoundingRectInCellCoords(r);
  // Only the far edge needs clipping, since the coordinates are unsigned. On a map 64 wide,
  // columns 62 to 66 become 62 to 63, while 64 to 66 is refused. A width or height of 0 is refused
  // here too, so the subtraction of 1 below cannot wrap.
  if (r.x0 >= w || r.z0 >= h || r.x1 < r.x0 || r.z1 < r.z0) return false;
  r.x1 = std::min(r.x1, w - 1);
  r.z1 = std::min(r.z1, h - 1);
  return true;
}

template <class T>
void fillRect(CellMap<9, T>& map, const sIGZRectUint32& r, T v) {
  // An absent map is skipped quietly. Both ends of the rectangle are inclusive and it is not
  // clipped here, so callers pass one that already lies on the map.
  if (!map.IsValid()) return;
  for (uint32_t x = r.x0; x <= r.x1; ++x)
    for (uint32_t z = r.z0; z <= r.z1; ++z) map.At(x, z) = v;
}

// A saved map: a square buffer of n by n elements (any side; _Init checks
// the side against the city). Missing or malformed: the map stays absent.
template <class T>
void loadMap(gvFileIter* it, const char* name, CellMap<9, T>& map) {
  // The old map goes first, so each early return below leaves the map absent. _createMaps takes
  // that as the sign to warn and start a zeroed one.
  map.Destroy();
  const ValueType vt = it->getValueType(name);
  if (vt.type != VAL_BUFFER) return;
  const uint32_t n = vt.getCount();
  // The side is worked out from the element count: 4096 one-byte cells give 64, while a count that
  // is no square gives 0 and is rejected.
  const uint32_t c = CellGrid::SquareSide<T>(n);
  if (c == 0) {
    TW_LOG_WARNING("^Y'%s' is not a square map; it starts again.^^\f",
                            name);
    return;
  }
  if (!map.Create(c, c)) return;
  // Reads straight into the map's storage from the first column on, which relies on the columns
  // lying in one contiguous block. A failed read may have filled part of it, so the whole map is
  // dropped.
  if (it->updateValue(name, static_cast<void*>(map.Column(0)), n) != GV_READ) {
    TW_LOG_WARNING("^Y'%s' could not be read; it starts again.^^\f", name);
    map.Destroy();
  }
}

// A boolean map read from bytes holds only 0 and 1 afterwards.
void normaliseBools(CellMap<9, bool>& map) {
  if (!map.IsValid()) return;
  // Goes through unsigned char because a bool whose byte is neither 0 nor 1 must not be read as a
  // bool in C++. A stored 7 becomes 1. Like loadMap, this counts on contiguous columns.
  unsigned char* p = reinterpret_cast<unsigned char*>(map.Column(0));
  const size_t n = size_t(map.Width()) * map.Height();
  for (size_t i = 0; i < n; ++i) p[i] = p[i] ? 1 : 0;
}

}  // namespace

sIGZRectUint32 goTrafficLayer::_widen(const sIGZRectUint32& r, uint32_t by, uint32_t w, uint32_t h) {
  sIGZRectUint32 o;
  // Stops at 0 instead of wrapping below it, and adds in 64 bits so the far edge cannot wrap
  // either. On a map 64 wide, columns 2 to 61 widened by 4 become 0 to 63. A width or height of 0
  // gives an edge of 0, which is not a valid cell, so the map must exist before the result is
  // used.
  o.x0 = r.x0 > by ? r.x0 - by : 0;
  o.z0 = r.z0 > by ? r.z0 - by : 0;
  o.x1 = uint32_t(std::min<uint64_t>(uint64_t(r.x1) + by, w ? w - 1 : 0));
  o.z1 = uint32_t(std::min<uint64_t>(uint64_t(r.z1) + by, h ? h - 1 : 0));
  return o;
}

// The manager, layer and budget pointers start null. _Init looks up the managers and layers and
// creates the maps; SimulationBegin fetches the department budgets and the valves and replays the
// occupants.
goTrafficLayer::goTrafficLayer()
    : cLayerAgent(kExecutionInterval_Month),
      mNextTripSlot(0),
      mTripStack(1),
      mWidth(0),
      mHeight(0),
      mStartRect{0, 0, 0, 0},
      mStartOrder(nullptr),
      mStartOrderSize(0),
      mStartOrderIndex(0),
      mDefaultTripLength(0),
      mpSurfaceManager(nullptr),
      mpSubwayManager(nullptr),
      mpValveLayer(nullptr),
      mpWorkforceValve(nullptr),
      mpOrdinanceLayer(nullptr),
      mpTransitLayer(nullptr),
      mpTrafficDensityHistory(nullptr),
      mNumTrips(0),
      mNumTripsFailed(0),
      mPercentTripsFailed(0.0f),
      mAverageMassTransitDensity(0),
      mAverageRoadHighwayTrafficDensity(0),
      mTripThresholdPercent(kTrafficTripThresholdPercent),
      mMaxDistanceToRoad{kTripMaxDistanceToRoadRes, kTripMaxDistanceToRoadCom, kTripMaxDistanceToRoadInd,
                         kTripMaxDistanceToRoadDefault},
      mMassTransitChance(kTrafficUseMassTransitChance),
      mIncomePerTileRail(kPerTileTransitIncomeRail),
      mIncomePerTileSubway(kPerTileTransitIncomeSubway),
      mIncomePerTileBus(kPerTileTransitIncomeBus),
      mRoadFundingNeeded(0),
      mRailFundingNeeded(0),
      mRoadFundingPercent(100),
      mRailFundingPercent(100),
      mpRoadBudget(nullptr),
      mpRailBudget(nullptr),
      mpBudgetLayer(nullptr),
      mTransitEfficiency(1.0f),
      mRoadEfficiency(1.0f),
      mpCurrentMonthlyIncomeTransit(0.0f),
      mpLastMonthlyIncomeTransit(0.0f),
      mTransitStrikeQuery(0),
      mTransitStrikeLength(0),
      m_visitX0(0),
      m_visitZ0(0),
      m_visitX1(0),
      m_visitZ1(0),
      m_visitAny(false),
      m_listenSurface(nullptr),
      m_listenSubway(nullptr),
      m_observer(nullptr),
      m_observerUser(nullptr) {}

goTrafficLayer::~goTrafficLayer() {
  // The shared pointers must be cleared before the manipulators are deleted, or they would dangle.
  // _Init sets the four together, so testing the residential one stands for all, and another
  // layer's pointers are left alone.
  if (spBldgResManip && spBldgResManip == m_manipulators[kResidential])
    spBldgResManip = spBldgComManip = spBldgIndManip = spBldgAllManip = nullptr;
  for (BuildingTrafficMonthly*& m : m_manipulators) {
    delete m;
    m = nullptr;
  }
  mTransitBuildings.clear();
  // The start order is owned by the layer and goes back to the MEM_OBJECT pool.
  MemoryManager::Free(MEM_OBJECT, mStartOrder);
  mStartOrder = nullptr;
}

// --- questions -----------------------------------------------------------------

bool goTrafficLayer::GetGenericBuildingType(const Class* cls, e_GenericBldgType& type) const {
  // The class id is used as an index below, so a class without a valid id has no type. When the
  // result is false, the caller's type is left untouched.
  if (!cls || cls->getId() < 0) return false;
  const size_t id = size_t(cls->getId());
  // A cache by class id: -2 means not looked up yet, -1 means no type, and 0 to 3 is the type.
  // Asking for id 12 while there are 5 entries grows it to 13, with the new ones at -2.
  if (id >= m_typeById.size()) m_typeById.resize(id + 1, int8_t(-2));
  // The ancestry walk is costly, so it runs once per class; a -1 is kept as well, and classes
  // without a type are not searched again.
  if (m_typeById[id] == -2) m_typeById[id] = int8_t(typeOfClass(cls));
  if (m_typeById[id] < 0) return false;
  type = e_GenericBldgType(m_typeById[id]);
  return true;
}

bool goTrafficLayer::GetGenericBuildingType(const goOccupant* occ, e_GenericBldgType& type) const {
  if (!occ) return false;
  // The building's own kind goes before its class. A kind that states a negative type means none,
  // and the class is then not asked.
  if (const goBuilding::Data* kind = goBuilding::Data::Of(occ); kind && kind->HasTrafficType()) {
    if (kind->m_trafficType < 0) return false;
    type = e_GenericBldgType(kind->m_trafficType);
    return true;
  }
  return GetGenericBuildingType(occ->getClass(), type);
}

int goTrafficLayer::_buildingType(const goOccupant* occ) const {
  // Only buildings have a type here; for other occupants the answer is -1, which callers test as
  // "type >= 0". The starting value of t is never returned on its own.
  if (!hxIsA<goBuilding>(occ)) return -1;
  e_GenericBldgType t = kResidential;
  return GetGenericBuildingType(occ, t) ? int(t) : -1;
}

void goTrafficLayer::GetTrafficDensity(uint32_t x, uint32_t z, uint8_t& density, uint8_t mask) const {
  density = DensityFromMaps(x, z, mask);
}

void goTrafficLayer::GetTotalTrafficDensityInRect(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1, uint32_t& sum,
                                                  uint32_t& count, uint8_t mask) const {
  // The count covers only the cells that carry a network in the mask, so an average is sum divided
  // by count: densities 10, 20 and 60 give 90 and 3. The count can be 0, which the caller has to
  // check before dividing.
  sum = count = 0;
  if (!mNetworkFlags.IsValid()) return;
  // Only the far corner is clipped. A near corner beyond the map leaves the loops empty and the
  // result at 0 and 0.
  x1 = std::min(x1, mNetworkFlags.Width() - 1);
  z1 = std::min(z1, mNetworkFlags.Height() - 1);
  for (uint32_t x = x0; x <= x1; ++x)
    for (uint32_t z = z0; z <= z1; ++z) {
      // The flags are 16 bits wide but the mask only 8, so networks with a higher flag bit cannot
      // be selected here.
      if ((mNetworkFlags.At(x, z) & mask) == 0) continue;
      uint8_t d = 0;
      // The qualified name calls this class's own version, even if a derived class overrides it.
      goTrafficLayer::GetTrafficDensity(x, z, d, mask);
      sum += d;
      ++count;
    }
}

uint32_t goTrafficLayer::GetTripSuccess(uint32_t x, uint32_t z) const {
  // The answer is 0 for a trip that succeeded, 1 for one that failed and 2 for no result, which
  // includes cells off the map. Testing one map's size is enough because _createMaps gives both
  // the city's size.
  if (!mTripChecked.IsValid() || !mTripSucceeded.IsValid() || x >= mTripChecked.Width() ||
      z >= mTripChecked.Height())
    return 2;
  if (!mTripChecked.At(x, z)) return 2;
  return mTripSucceeded.At(x, z) ? 0 : 1;
}

bool goTrafficLayer::GetManipulator(const Class* cls, Manipulator** manipulator, tExecutionInterval& interval) {
  // Both outputs are set before the tests, so a false result still leaves a weekly interval and a
  // null manipulator. The caller may pass a null manipulator to ask only whether there is one.
  interval = kExecutionInterval_Week;
  if (manipulator) *manipulator = nullptr;
  e_GenericBldgType t = kResidential;
  if (!cls || !cls->isA(&goBuilding::s_typeInfo) || !GetGenericBuildingType(cls, t)) return false;
  if (manipulator) *manipulator = m_manipulators[t];
  // The layer keeps ownership of the manipulator. Before the first _Init there is none, and the
  // answer is false even for a class with a type.
  return m_manipulators[t] != nullptr;
}

// --- life cycle ------------------------------------------------------------------

void goTrafficLayer::_destroyMaps() {
  // The list has to match the maps made in _createMaps; a map added there needs its line here as
  // well.
  mNetworkFlags.Destroy();
  mRoadDensity.Destroy();
  mHighwayDensity.Destroy();
  mSubwayDensity.Destroy();
  mRoadDensityScratch.Destroy();
  mHighwayDensityScratch.Destroy();
  mSubwayDensityScratch.Destroy();
  mTripVisited.Destroy();
  mTripChecked.Destroy();
  mTripSucceeded.Destroy();
  mResidentialReach.Destroy();
  mCommercialReach.Destroy();
  mIndustrialReach.Destroy();
}

bool goTrafficLayer::_createMaps(bool newCity) {
  const uint32_t w = m_city->CellCountX(), h = m_city->CellCountZ();
  bool ok = true;
  // A saved map is taken only at the city's size; otherwise it starts zeroed.
  auto keep = [&](auto& map, const char* name) {
    // A new city must not inherit maps from the city before it, so whatever is there is dropped
    // and made again.
    if (newCity) map.Destroy();
    // A size mismatch is warned about here and an absent map just below, so a loaded city gets one
    // message per map, not two.
    if (map.IsValid() && (map.Width() != w || map.Height() != h)) {
      TW_LOG_WARNING("^Y'%s' is %ux%u, not the city's %ux%u; it starts again.^^\f",
                              name, map.Width(), map.Height(), w, h);
      map.Destroy();
    } else if (!newCity && !map.IsValid()) {
      WarnRebuilt("goTrafficLayer", name);
    }
    // Create stands before "&& ok" so that it still runs after an earlier map failed; one failure
    // is enough to keep ok false.
    if (!map.IsValid()) ok = map.Create(w, h) && ok;
  };
  keep(mRoadDensity, "TrafficDensityMap");
  keep(mHighwayDensity, "HighwayTrafficDensityMap");
  keep(mSubwayDensity, "SubwayTrafficDensityMap");
  keep(mTripSucceeded, "TripCompletedMapYesNo");
  keep(mTripChecked, "TripCompletedMapChecked");
  keep(mRoadDensityScratch, "TrafficDensityMapScratch");
  keep(mHighwayDensityScratch, "HighwayTrafficDensityMapScratch");
  keep(mSubwayDensityScratch, "SubwayTrafficDensityMapScratch");
  // These five are not saved. The flags and the reach maps are filled again when SimulationBegin
  // replays the occupants.
  ok = mNetworkFlags.Create(w, h) && ok;
  ok = mTripVisited.Create(w, h) && ok;
  ok = mResidentialReach.Create(w, h) && ok;
  ok = mCommercialReach.Create(w, h) && ok;
  ok = mIndustrialReach.Create(w, h) && ok;
  // mTripVisited has just been made anew, so no visited area is on record.
  m_visitAny = false;
  return ok;
}

bool goTrafficLayer::_Init(bool newCity) {
  // The manipulators are made once and survive _Shutdown, which only detaches them, so a later
  // _Init reuses them and just sets their layer again. The first entry stands for all four.
  if (!m_manipulators[0]) {
    m_manipulators[kResidential] = new BuildingTrafficMonthly(kResidential, true, true, true, true);
    m_manipulators[kCommercial] = new BuildingTrafficMonthly(kCommercial, true, true, true, true);
    m_manipulators[kIndustrial] = new BuildingTrafficMonthly(kIndustrial, true, false, false, false);
    m_manipulators[kOther] = new BuildingTrafficMonthly(kOther, true, false, false, false);
  }
  for (BuildingTrafficMonthly* m : m_manipulators) m->mLayer = this;
  spBldgResManip = m_manipulators[kResidential];
  spBldgComManip = m_manipulators[kCommercial];
  spBldgIndManip = m_manipulators[kIndustrial];
  spBldgAllManip = m_manipulators[kOther];

  // Stops at the first lookup that gives null, leaving the later pointers as they were. Manager 0
  // is the surface and manager 2 the subway.
  bool found = m_city && (mpBudgetLayer = m_city->GetBudgetLayer()) &&
               (mpSurfaceManager = m_city->GetOccupantManager(0)) &&
               (mpSubwayManager = m_city->GetOccupantManager(2)) && (mpOrdinanceLayer = m_city->m_ordinanceLayer) &&
               (mpTransitLayer = m_city->m_transitLayer);
  if (found) {
    if (!_createMaps(newCity)) {
      TW_LOG_ERROR("^Rno memory for the traffic maps.^^\f");
      found = false;
    }
    mWidth = m_city->CellCountX();
    mHeight = m_city->CellCountZ();
    // The longer side of the map: a city of 64 by 128 cells gives 128.
    mDefaultTripLength = std::max(mWidth, mHeight);
  }
  mTransitBuildings.clear();
  mRoadFundingNeeded = mRailFundingNeeded = 0;
  // A loaded history is kept so the graph goes on from its saved points. A new city, or a load
  // that brought none, gets a fresh one, and an old one is destroyed first.
  if (newCity || !mpTrafficDensityHistory) {
    if (!newCity) WarnRebuilt("goTrafficLayer", "TrafficDensityHistory");
    static const LayerHistorySpec kSpec = {"TrafficDensityHistory", "Couldn't create traffic density history.",
                                           220, 0, 0.0f, 143, 112, 143};
    if (mpTrafficDensityHistory) {
      mpTrafficDensityHistory->destroy();
      mpTrafficDensityHistory = nullptr;
    }
    mpTrafficDensityHistory = CreateLayerHistory(this, kSpec);
    // Without a history the layer is not usable, so what was set up above is taken down again
    // before reporting failure.
    if (!mpTrafficDensityHistory) {
      _Shutdown();
      return false;
    }
  }
  // Set outside the creation branch so that a loaded history gets the same colour as a fresh one.
  if (mpTrafficDensityHistory)
    mpTrafficDensityHistory->SetColor(RGBAf{143.0f / 255.0f, 112.0f / 255.0f, 143.0f / 255.0f, 1.0f});
  return found;
}

bool goTrafficLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  // Detached but not deleted: a manipulator can still be held elsewhere, and a null layer tells
  // that there is none behind it. The destructor frees them.
  for (BuildingTrafficMonthly* m : m_manipulators)
    if (m) m->mLayer = nullptr;
  if (spBldgResManip == m_manipulators[kResidential])
    spBldgResManip = spBldgComManip = spBldgIndManip = spBldgAllManip = nullptr;
  // Stops listening before the managers and maps are let go, so no occupant event arrives for maps
  // that are gone.
  StopFollowing(this, m_listenSurface);
  StopFollowing(this, m_listenSubway);
  mpSurfaceManager = mpSubwayManager = nullptr;
  mpValveLayer = nullptr;
  mpWorkforceValve = nullptr;
  mpOrdinanceLayer = nullptr;
  mpTransitLayer = nullptr;
  mpRoadBudget = mpRailBudget = nullptr;
  mpBudgetLayer = nullptr;
  // The history stays: it is a saved child that a new start takes up again.
  _destroyMaps();
  mTransitBuildings.clear();
  return true;
}

bool goTrafficLayer::SimulationBegin() {
  // Fails unless _Init has found the budget layer and the layer is ready. The two department
  // budgets below are required too, while the valve is optional and may stay null.
  if (!mpBudgetLayer || !_ready()) return false;
  if (!mpBudgetLayer->GetDepartmentBudget(kRoadDeptBudgetID, mpRoadBudget) || !mpRoadBudget) {
    TW_LOG_ERROR("Couldn't get pointer to road department budget!\f");
    return false;
  }
  if (!mpBudgetLayer->GetDepartmentBudget(kRailDeptBudgetID, mpRailBudget) || !mpRailBudget) {
    TW_LOG_ERROR("Couldn't get pointer to rail department budget!\f");
    return false;
  }
  // The workforce valve ends up null when the layer is missing, has no such valve, or holds one of
  // another class.
  mpValveLayer = m_city->m_valveLayer;
  goValve* valve = nullptr;
  mpWorkforceValve = mpValveLayer && mpValveLayer->GetValvePointer(kValveWorkforce, &valve)
                         ? hxCast<goWorkforceValve>(valve)
                         : nullptr;
  ResetTripParameters();
  // The replay rebuilds what is not saved: flags, reach, transit buildings, needs.
  mTransitBuildings.clear();
  mRailFundingNeeded = mRoadFundingNeeded = 0;
  struct Follow {
    goOccupantManager* mgr;
    // A reference to the member, so that the manager being followed is remembered in
    // m_listenSurface or m_listenSubway, where _Shutdown looks for it to stop following.
    goOccupantManager*& listening;
    bool surface;
  };
  Follow follow[] = {{mpSurfaceManager, m_listenSurface, true}, {mpSubwayManager, m_listenSubway, false}};
  for (Follow& f : follow) {
    if (!f.mgr) continue;
    FollowOccupants<&goTrafficLayer::onOccupantInserted, &goTrafficLayer::onOccupantRemoved>(this, f.mgr,
                                                                                             f.listening);
    goOccupantIterator it;
    f.mgr->GetIterator(it);
    it.Init(nullptr, nullptr);
    // Occupants already standing go through the same path as live insertions, so both build the
    // same state. Meeting one twice does no harm: flag bits are only set again, and a transit
    // building already listed is not appended.
    for (goOccupant* occ = it.Current(); occ; occ = it.Next()) _occupantEvent(occ, f.surface, true);
    it.Shutdown();
  }
  // The replay recalculates only when it meets a matching occupant, so a city without roads or
  // rails would otherwise have no budget figures worked out.
  RecalculateBudgetRoad();
  RecalculateBudgetRail();
  cLayerAgent::SimulationBegin();
  return true;
}

bool goTrafficLayer::SimulationEnd() { return cLayerAgent::SimulationEnd(); }

// --- occupant events ---------------------------------------------------------------

e_evResult goTrafficLayer::onOccupantInserted(const goOccupantManager::geInserted* ev) {
  if (!ev || !ev->occupant) return EV_RESULT_NONE;
  // The sender tells surface from subway. The cast brings both pointers to the same base type for
  // the comparison.
  _occupantEvent(ev->occupant, ev->source == static_cast<GameObject*>(mpSurfaceManager), true);
  return EV_RESULT_HANDLED;
}

e_evResult goTrafficLayer::onOccupantRemoved(const goOccupantManager::geRemoved* ev) {
  if (!ev || !ev->occupant) return EV_RESULT_NONE;
  _occupantEvent(ev->occupant, ev->source == static_cast<GameObject*>(mpSurfaceManager), false);
  return EV_RESULT_HANDLED;
}

void goTrafficLayer::_markReach(const goOccupant* occ, int type) {
  // In the order of the generic types 0 to 2; other types leave without marking anything.
  CellMap<9, bool>* const maps[3] = {&mResidentialReach, &mCommercialReach, &mIndustrialReach};
  sIGZRectUint32 r;
  if (type < 0 || type > 2 || !maps[type]->IsValid() || !footprint(occ, mWidth, mHeight, r)) return;
  // Only ever sets cells, so overlapping reaches of neighbours need no counting here; taking reach
  // away is left to the removal path in _occupantEvent.
  fillRect(*maps[type], _widen(r, mMaxDistanceToRoad[type], mWidth, mHeight), true);
}

// Works in up to three steps: the reach of a typed surface building, then the flags of a station,
// or else the flags of the networks the occupant carries. Insertion, removal and the replay share
// it, so a change to what is set has to be matched in what is cleared.
void goTrafficLayer::_occupantEvent(goOccupant* occ, bool surface, bool inserted) {
  if (!_ready()) return;
  const goBuilding* building = hxCast<goBuilding>(occ);
  const int type = _buildingType(occ);
  if (surface && building && building->GetOccupancyStateFlag(1) && type >= 0) {
    if (inserted) {
      _markReach(occ, type);
    } else {
      sIGZRectUint32 r;
      if (footprint(occ, mWidth, mHeight, r)) {
        const sIGZRectUint32 w = _widen(r, mMaxDistanceToRoad[type], mWidth, mHeight);
        // The area cannot simply be cleared, because neighbours may reach the same cells: homes at
        // columns 10 and 13 with distance 4 share columns 9 to 14. The widened rectangle is handed
        // over for calculation instead.
        CalcTripDestinationBits(w.x0, w.z0, w.x1, w.z1);
      }
    }
  }
  const uint32_t geom = occ->GetGeomFlag();
  // Occupants without this geometry bit have no part in the network flags or densities and end
  // here, after their reach has been dealt with.
  if (!(geom & 0x4000)) return;
  sIGZRectUint32 r;
  if (!footprint(occ, mWidth, mHeight, r)) return;
  // Runs a function on each cell of the footprint, which is already clipped to the map.
  const auto each = [&](auto&& fn) {
    for (uint32_t x = r.x0; x <= r.x1; ++x)
      for (uint32_t z = r.z0; z <= r.z1; ++z) fn(x, z);
  };
  if (surface && hxIsA<goTransitBuilding>(occ)) {
    if (building->GetOccupancyStateFlag(8) || building->GetOccupancyStateFlag(16)) return;
    const bool rail = hxIsA<goRailStation>(occ), bus = hxIsA<goBusStop>(occ);
    // A rail station also counts as rail and a bus stop as road; other stations get the station
    // bit alone.
    const uint16_t bits = uint16_t(kFlagStation | (rail ? kFlagRail : bus ? kFlagRoad : 0));
    if (inserted) {
      each([&](uint32_t x, uint32_t z) { mNetworkFlags.At(x, z) |= bits; });
    } else {
      each([&](uint32_t x, uint32_t z) {
        mNetworkFlags.At(x, z) &= uint16_t(~bits);
        // Both the published map and its scratch copy are zeroed, so the old density does not come
        // back from the scratch. Rail traffic shares the road map, which is why this serves rail
        // stations too.
        mRoadDensity.At(x, z) = mRoadDensityScratch.At(x, z) = 0;
      });
    }
    if (goBuildingBudget* budget = hxCast<goBuildingBudget>(occ)) {
      if (inserted) {
        // A station built later takes over the rail department's present funding, so it does not
        // differ from those already standing.
        budget->SetFundingPercentage(mRailFundingPercent);
        if (!mTransitBuildings.contains(budget)) mTransitBuildings.append(budget);
      } else {
        mTransitBuildings.removeOne(budget);
      }
      RecalculateBudgetRail();
    }
    // Stations are done here; the network table below would otherwise treat them as track or road.
    return;
  }
  const goNetworkOccupant* net = hxCast<goNetworkOccupant>(occ);
  // An occupant with the geometry bit that is no network occupant gives a null here and counts as
  // straight, undamaged and without teleport.
  const bool diagonal = net && net->IsDiagonal(), repair = net && net->NeedsRepair(),
             teleport = net && net->IsTeleport();
  // Each network the occupant carries: its bit, what an insertion adds with
  // it, what a removal clears (never the teleport bit) and the density maps
  // a removal zeroes.
  struct Network {
    uint32_t geom;
    // The clear bits do not depend on the occupant's present state, so a road that went in damaged
    // and was repaired since still leaves no damaged bit behind.
    uint16_t bit, add, clear;
    // Null for a network without a density map, which also keeps it from changing a department's
    // need.
    CellMap<9, unsigned char>* published;
    CellMap<9, unsigned char>* scratch;
    bool road;  // the road department's need, else the rail department's
  };
  const uint16_t diag = diagonal ? kFlagDiagonal : 0, tele = teleport ? kFlagTeleport : 0;
  const uint16_t damaged = repair ? kFlagDamaged : 0;
  // Rail writes to the road density maps. The subway has its own diagonal bit because it shares
  // the flag cell with whatever lies above: removing a diagonal road clears kFlagDiagonal and
  // leaves the subway's alone.
  const Network networks[] = {
      {0x8000, kFlagRoad, uint16_t(diag | damaged | tele), kFlagDamaged | kFlagDiagonal, &mRoadDensity,
       &mRoadDensityScratch, true},
      {0x10000, kFlagHighway, uint16_t(diag | damaged | tele), kFlagDamaged | kFlagDiagonal, &mHighwayDensity,
       &mHighwayDensityScratch, true},
      {0x200000, kFlagSwitch, 0, 0, nullptr, nullptr, false},
      {0x20000, kFlagRail, uint16_t(diag | tele), kFlagDiagonal, &mRoadDensity, &mRoadDensityScratch, false},
      {0x40000, kFlagSubway, uint16_t(diagonal ? kFlagSubwayDiagonal : 0), kFlagSubwayDiagonal, &mSubwayDensity,
       &mSubwayDensityScratch, false},
  };
  bool roadChanged = false, railChanged = false;
  // An occupant can match several rows. A geometry of 0x2C000 holds 0x4000, 0x8000 and 0x20000, so
  // it sets both the road and the rail bit and touches both departments.
  for (const Network& n : networks) {
    if (!(geom & n.geom)) continue;
    each([&](uint32_t x, uint32_t z) {
      if (inserted) {
        mNetworkFlags.At(x, z) |= uint16_t(n.bit | n.add);
        return;
      }
      mNetworkFlags.At(x, z) &= uint16_t(~(n.bit | n.clear));
      if (n.published) n.published->At(x, z) = n.scratch->At(x, z) = 0;
    });
    if (!n.published) continue;  // the switching bit changes no need
    (n.road ? roadChanged : railChanged) = true;
  }
  // Done after the cells are up to date, and once per department however many cells or networks
  // changed.
  if (roadChanged) RecalculateBudgetRoad();
  if (railChanged) RecalculateBudgetRail();
}

// --- saving and loading -----------------------------------------------------------

bool goTrafficLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  if (!settings) {
    // The first map that fails to save ends the save with false, and the base class is not called.
    // The names must stay equal to those in _postLoadObject, or a map is not found again and
    // starts zeroed.
    if (!CellGrid::SavePlain(it, "TrafficDensityMap", mRoadDensity) ||
        !CellGrid::SavePlain(it, "HighwayTrafficDensityMap", mHighwayDensity) ||
        !CellGrid::SavePlain(it, "SubwayTrafficDensityMap", mSubwayDensity) ||
        !CellGrid::SavePlain(it, "TripCompletedMapYesNo", mTripSucceeded) ||
        !CellGrid::SavePlain(it, "TripCompletedMapChecked", mTripChecked) ||
        !CellGrid::SavePlain(it, "TrafficDensityMapScratch", mRoadDensityScratch) ||
        !CellGrid::SavePlain(it, "HighwayTrafficDensityMapScratch", mHighwayDensityScratch) ||
        !CellGrid::SavePlain(it, "SubwayTrafficDensityMapScratch", mSubwayDensityScratch))
      return false;
  }
  return cLayerAgent::_postSaveObject(it, reference, settings);
}

bool goTrafficLayer::_postLoadObject(gvFileIter* it, bool settings) {
  if (!settings) {
    // Maps are taken at whatever square side they were saved with; the check against the city's
    // size waits for _createMaps.
    loadMap(it, "TrafficDensityMap", mRoadDensity);
    loadMap(it, "HighwayTrafficDensityMap", mHighwayDensity);
    loadMap(it, "SubwayTrafficDensityMap", mSubwayDensity);
    loadMap(it, "TripCompletedMapYesNo", mTripSucceeded);
    loadMap(it, "TripCompletedMapChecked", mTripChecked);
    loadMap(it, "TrafficDensityMapScratch", mRoadDensityScratch);
    loadMap(it, "HighwayTrafficDensityMapScratch", mHighwayDensityScratch);
    loadMap(it, "SubwayTrafficDensityMapScratch", mSubwayDensityScratch);
    // Has to follow the loads at once, before any code reads these cells as bool.
    normaliseBools(mTripSucceeded);
    normaliseBools(mTripChecked);
    // Valid states are numbered up to kStrikeNone. The length is cleared together with the state,
    // so no strike duration is left without a strike.
    if (mTransitStrikeQuery > kStrikeNone) {
      TW_LOG_WARNING("^Y'mTransitStrikeQuery' %u is no strike state; "
                              "reset.^^\f",
                              unsigned(mTransitStrikeQuery));
      mTransitStrikeQuery = kStrikeNone;
      mTransitStrikeLength = 0;
    }
    // Infinities are caught as well as NaN; either would spread through each sum it enters and be
    // saved again.
    for (float* f : {&mpCurrentMonthlyIncomeTransit, &mpLastMonthlyIncomeTransit, &mPercentTripsFailed})
      if (!std::isfinite(*f)) {
        TW_LOG_WARNING("^Ya saved value is not a number; reset.^^\f");
        *f = 0.0f;
      }
  }
  return cLayerAgent::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
