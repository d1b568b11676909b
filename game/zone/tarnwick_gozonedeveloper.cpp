// The zone developers' base: registration, the start and shutdown of a
// developer with its rules, and what every developer shares: the land-use
// tables with their searches, the readings of a visit, the rule draw of the
// growth step and the re-placing of a building in a new state.
#include "game/zone/tarnwick_gozonedeveloper.h"

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/core/tarnwick_random.h"
#include "game/zone/tarnwick_godeveloperrule.h"
#include "math/Math.h"

namespace Tarnwick {

// (abstract base of the developer family: no allocator, class flag 2)
HX_CLASS_IMPL_EX(goZoneDeveloper, "goZoneDeveloper", &Tarnwick::s_typeInfo, &GameObject::s_typeInfo, HX_NO_ALLOC, 2) {
  REG_CHILD_FILTER("Tarnwick::goDeveloperRule", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::goZoneDeveloper::BuildingType", CHILD_FILTER_ALLOW);
}

// name            member           default
HX_CLASS_IMPL_EX(goZoneDeveloper::BuildingType, "BuildingType", &goZoneDeveloper::s_typeInfo, &objNode::s_typeInfo,
                 HX_ALLOC, 0) {
  // The class is read through a converter, since the property holds a class reference and not a
  // plain value.
  REG_CUSTOM("BuildingClass", mBuildingClass, cvt_Class, nullptr);
  REG_VALUE ("Density",       mDensity,       1);
  REG_VALUE ("LandValue",     mLandValue);
}

// ---------------------------------------------------------------------------
// Life cycle

bool goZoneDeveloper::Init(goCity* city, bool flag) {
  mCity = city;
  for (goDeveloperRule* rule = findChild<goDeveloperRule>(); rule; rule = findChild<goDeveloperRule>(rule)) {
    // AddRule comes before the rule's own Init, so a setting it writes, such as the port
    // developers' transport distance, is in place when the rule starts.
    AddRule(rule);
    if (!rule->Init(city)) return false;
  }
  return _Init(flag);
}

bool goZoneDeveloper::Shutdown() {
  // The developer lets go of its own bindings first; the rules are shut down only once that has
  // succeeded.
  if (!_Shutdown()) return false;
  for (goDeveloperRule* rule = findChild<goDeveloperRule>(); rule; rule = findChild<goDeveloperRule>(rule))
    rule->Shutdown();
  return true;
}

tDevResult goZoneDeveloper::UpdateCell(const sIGZPointXZUint32&) { return kDevResult_None; }
bool goZoneDeveloper::AddRule(goDeveloperRule*) { return true; }
bool goZoneDeveloper::_Init(bool) { return true; }
bool goZoneDeveloper::_Shutdown() { return true; }

goZoneLayer* goZoneDeveloper::GetZoneLayer() const { return mCity ? mCity->GetZoneLayer() : nullptr; }

// ---------------------------------------------------------------------------
// Land-use tables

void goZoneDeveloper::AddLandUse(tLandUseMultiMap& byLandValue, tLandUseMultiMap& byDensity, tLandUseInfoMap& info,
                                 const Class* cls, uint8_t density, uint8_t maxLandValue, uint8_t minLandValue) {
  // The same class goes into both multimaps under different keys, so one walk can run by land
  // value and another by density. The info entry is keyed by class, so registering a class again
  // overwrites its figures.
  byLandValue.insert(minLandValue, cls);
  byDensity.insert(density, cls);
  tLandUseInfo& entry = info[cls];
  entry.density = density;
  entry.maxLandValue = maxLandValue;
  entry.minLandValue = minLandValue;
}

namespace {

typedef goZoneDeveloper::tLandUseMultiMap::Node LandUseNode;

// Walks [from, to) keeping the candidate with the highest band start above
// `best`; `accept` adds the walk's own conditions.
template <class Accept>
const Class* bestBandStart(const LandUseNode* from, const LandUseNode* to, goZoneDeveloper::tLandUseInfoMap& info,
                           uint8_t landValue, uint32_t best, Accept accept) {
  const Class* result = nullptr;
  // With a null `to` the walk runs to the end of the map; otherwise it stops before that node.
  for (const LandUseNode* n = from; n && n != to; n = n->next) {
    // operator[] can insert, which is why info isn't const. An inserted entry is all zero, and its
    // start of 0 can't exceed `best`, so an unregistered class is never chosen.
    const goZoneDeveloper::tLandUseInfo c = info[n->value];
    // The comparison with `best` is strict, so among equal starts the first one met stays. For
    // land value 120 and the bands 40-130, 100-200 and 100-150 in that order, the second replaces
    // the first and the third is passed over.
    if (c.minLandValue <= landValue && landValue <= c.maxLandValue && c.minLandValue > best && accept(c)) {
      result = n->value;
      best = c.minLandValue;
    }
  }
  return result;
}

}  // namespace

const Class* goZoneDeveloper::ChooseLandUse(const tLandUseMultiMap& byDensity, tLandUseInfoMap& info,
                                            uint8_t landValue, bool watered) {
  // Walking in ascending density makes the strict comparison settle ties in favour of the least
  // dense class.
  return bestBandStart(byDensity.getFirst(), nullptr, info, landValue, 0,
                       [&](const tLandUseInfo& c) { return watered || c.density == 1; });
}

const Class* goZoneDeveloper::FindRicherLandUse(const tLandUseMultiMap& byLandValue, tLandUseInfoMap& info,
                                                const Class* cls, uint8_t landValue, bool watered) {
  const tLandUseInfo* own = info.find(cls);
  if (!own) return nullptr;
  // The figures are copied because the walk reads the same table with operator[], which may insert
  // entries while they are still needed.
  const tLandUseInfo self = *own;
  const LandUseNode* from = byLandValue.find(self.minLandValue);
  if (!from) return nullptr;
  // Starting `best` at the class's own band start shuts out the class itself and its equals,
  // although the walk begins at them. A class starting at 60 with density 2 can move to one
  // starting at 120 with density 2 or 3, but without water it finds nothing, since density 1 is
  // below its own.
  return bestBandStart(from, nullptr, info, landValue, self.minLandValue, [&](const tLandUseInfo& c) {
    return c.density >= self.density && (watered || c.density == 1);
  });
}

const Class* goZoneDeveloper::FindCheaperLandUse(const tLandUseMultiMap& byLandValue, tLandUseInfoMap& info,
                                                 const Class* cls, uint8_t landValue, bool watered) {
  const tLandUseInfo* own = info.find(cls);
  if (!own) return nullptr;
  // This node ends the walk and isn't visited, so classes with the same band start as cls are left
  // out.
  const LandUseNode* to = byLandValue.find(own->minLandValue);
  return bestBandStart(byLandValue.getFirst(), to, info, landValue, 0,
                       [&](const tLandUseInfo& c) { return watered || c.density == 1; });
}

const Class* goZoneDeveloper::FindDenserLandUse(const tLandUseMultiMap& byDensity, tLandUseInfoMap& info,
                                                const Class* cls, uint8_t landValue) {
  const tLandUseInfo* own = info.find(cls);
  if (!own) return nullptr;
  // The key must match exactly: with only densities 1 and 3 registered, a class of density 1 looks
  // for 2 and gets null, not the class of density 3.
  const LandUseNode* from = byDensity.find(uint32_t(own->density) + 1);
  if (!from) return nullptr;
  // Water plays no part here, so a caller for whom it matters has to check it before asking.
  return bestBandStart(from, nullptr, info, landValue, 0, [](const tLandUseInfo&) { return true; });
}

// ---------------------------------------------------------------------------
// Readings

void goZoneDeveloper::ReadCell(const sIGZPointXZUint32& cell, uint32_t maxDistance, tCellReadings& out) const {
  // Resetting first means the early return without a city, and each missing layer, leaves the
  // defaults and not the values of an earlier visit.
  out = tCellReadings();
  if (!mCity) return;
  if (goOccupantManager* surface = mCity->GetOccupantManager(0)) {
    goOccupant* occ = nullptr;
    if (surface->IsInitialized() && surface->IsInBoundsCell(cell.x, cell.z) &&
        surface->GetOccupantAtCell(cell.x, cell.z, &occ))
      out.occupant = occ;
  }
  if (goZoneLayer* zones = mCity->GetZoneLayer()) out.nearTransport = zones->IsNearTransport(cell, maxDistance);
  out.powered = land::IsPowered(mCity, cell.x, cell.z);
  out.watered = mCity->m_plumbingLayer && mCity->m_plumbingLayer->IsWatered(cell.x, cell.z);
  out.landValue = land::LandValue(mCity, cell.x, cell.z);
  out.radioactive = mCity->m_pollutionLayer && mCity->m_pollutionLayer->IsRadioactive(cell.x, cell.z);
}

uint32_t goZoneDeveloper::ShuttleBonus() const {
  const goOrdinanceLayer* ordinances = mCity ? mCity->m_ordinanceLayer : nullptr;
  return ordinances && ordinances->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_ShuttleService) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Acting

int goZoneDeveloper::TryRules(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int valveMax,
                              uint32_t maxTries) {
  // The array holds 64 rules; those beyond the 64th in child order are never drawn.
  goDeveloperRule* rules[64];
  uint32_t n = 0;
  for (goDeveloperRule* r = findChild<goDeveloperRule>(); r && n < 64; r = findChild<goDeveloperRule>(r))
    rules[n++] = r;
  // The number of tries is fixed before n starts to shrink. As it can't exceed the starting n, at
  // least one rule is left at each draw and the range is never 0.
  const uint32_t tries = n < maxTries ? n : maxTries;
  int result = 0;
  for (uint32_t t = 0; t < tries && result == 0; ++t) {
    const uint32_t i = RandomUint32Uniform(n, Math::mtState);
    result = rules[i]->Apply(rect, buildingClass, demand, valveMax);
    // Closing the gap keeps the asked rule from being drawn again: with rules A, B, C and i = 1
    // the array becomes A, C and n drops to 2. The bound k + 1 < n keeps the copy from reading
    // past the last entry.
    for (uint32_t k = i; k + 1 < n; ++k) rules[k] = rules[k + 1];
    --n;
  }
  return result;
}

bool goZoneDeveloper::ChangeState(goBuilding* building, const sIGZPointXZUint32& cell, uint32_t stateWord,
                                  uint16_t rotationDegrees) {
  goZoneLayer* zones = GetZoneLayer();
  const goOccupant::Data* data = building ? static_cast<const goOccupant::Data*>(building->getData()) : nullptr;
  if (!zones || !data) return false;
  // Keep the data alive while the old building is removed.
  AssetRef keep;
  // When the building has a valid data file, the data is taken again through `keep`, so it no
  // longer depends on the building that PlaceBuilding may replace. Without one, the building's own
  // pointer is used.
  if (File::valid(building->getDataFile()))
    data = land::AcquireData(building->getDataFile(), &goOccupant::Data::s_typeInfo, keep);
  const bool ok = data && zones->PlaceBuilding(data, cell, stateWord, rotationDegrees, true);
  // The reference may be dropped only now, because PlaceBuilding reads the data up to this point.
  keep.release();
  return ok;
}

bool goZoneDeveloper::DrawBelow(int64_t range, uint32_t& out) {
  if (range < 1) return false;
  // The clamp has to come before the cast: a range of 4294967296 would otherwise be cut to 0, the
  // very range the test above keeps out.
  out = RandomUint32Uniform(uint32_t(range > UINT32_MAX ? UINT32_MAX : range), Math::mtState);
  return true;
}

}  // namespace Tarnwick
