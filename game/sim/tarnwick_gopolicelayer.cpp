// The coverage machinery of the police and fire layers, and the police
// layer's jails, inmates and arrests.
#include "game/sim/tarnwick_gopolicelayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gopolicestation.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "math/Math.h"
#include "platform/log/logServer.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimOccupant.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goPoliceLayer, "goPoliceLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  TW_COVERAGE_LAYER_VALUES();
}

namespace {

// Buildings with either of these flags count for no department.
constexpr uint32_t kDestroyedOrFireDamaged = 8 | 16;

// Everything that differs between departments in the shared machinery comes from this table,
// positionally, so an entry moved here would silently feed another field.
const tCoverageTraits kPoliceTraits = {
    "goPoliceLayer",
    kPoliceDeptBudgetID,
    "Couldn't get pointer to police department budget!",
    "Police dept has gone on strike.",
    "Police dept has ended its strike.",
    "data/game/indicators/pylon_police.spr",
    kRaroUiDispatchPolice,
    goPoliceLayer::mUpdatePeriod,
    goPoliceLayer::mDispatchRadius,
    goPoliceLayer::mDispatchEffect,
    goPoliceLayer::kMinAcceptableFunding,
    goPoliceLayer::kStrikeEfficiency,
    goPoliceLayer::kMaxStrikeDuration,
};

// Both corners are inclusive: a one-cell rectangle has x0 == x1, and updateMaps then takes that
// very cell as the centre of the disc.
sIGZRectUint32 cellRect(uint32_t x, uint32_t z) {
  sIGZRectUint32 r;
  r.x0 = r.x1 = x;
  r.z0 = r.z1 = z;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Coverage layer

cCoverageLayer::cCoverageLayer(const tCoverageTraits& traits)
    : m_pylonSprite(-1), mbOnStrike(false), mDaysSinceStrikeBegan(0), mZonedCellCount(0), mTotalCoverage(0),
      mUncoveredCellCount(0), mAverageCoverage(0), mCityCoveragePct(0), m_traits(traits), mFundingPercentage(100),
      m_totalUpkeep(0), m_squaresPerDay(0), m_budget(nullptr), m_department(nullptr), m_streetSim(nullptr),
      m_zones(nullptr) {}

cCoverageLayer::~cCoverageLayer() { _clearLists(); }

// Fails, after shutting down, when the budget, street, zone or occupant layer is missing. The
// strike state and the coverage figures are reset for a new city alone; a loaded one keeps what it
// has.
bool cCoverageLayer::_Init(bool newCity) {
  m_budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  m_streetSim = m_city ? m_city->GetStreetSimLayer() : nullptr;
  m_zones = m_city ? m_city->GetZoneLayer() : nullptr;
  if (!m_budget || !m_streetSim || !m_zones || !_surface()) {
    Shutdown();
    return false;
  }
  const uint32_t w = m_city->CellCountX(), h = m_city->CellCountZ();
  m_coverage.Create(w, h, 2);
  m_raw.Create(w, h, 2);
  _clearLists();
  m_totalUpkeep = 0;
  if (newCity) {
    mbOnStrike = false;
    mZonedCellCount = mTotalCoverage = mUncoveredCellCount = mAverageCoverage = mCityCoveragePct = 0;
  }
  if (!File::valid(m_pylonSprite)) m_pylonSprite = File::registerFilename(m_traits.markerSprite, true);
  // One sweep step handles a square of 4 x 4 cells, hence the 16: the map is covered about once
  // per updatePeriod days. With 64 x 64 cells and a period of 8 that is 4096 / 128 = 32 squares a
  // day. The division rounds down.
  m_squaresPerDay = w * h / (uint32_t(m_traits.updatePeriod) * 16);
  m_sweep.Setup(kSweepPatternService, 16);
  // A loaded city continues its sweep where the stored place says; GetPlace then writes the
  // sweep's actual place back to the members in both cases.
  if (!newCity) m_sweep.Resume(m_sweepX, m_sweepZ, m_sweepPhase, m_raw.Width(), m_raw.Height());
  m_sweep.GetPlace(m_sweepX, m_sweepZ, m_sweepPhase);
  return true;
}

// _clearLists must run while m_streetSim is still set, because it sends the helicopters home
// through it.
bool cCoverageLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  if (goOccupantManager* s = _surface()) s->removeListeners(this);
  m_budget = nullptr;
  m_department = nullptr;
  m_zones = nullptr;
  _clearLists();
  m_streetSim = nullptr;
  m_coverage.Destroy();
  m_raw.Destroy();
  return true;
}

// Frees the dispatches and forgets the buildings, but does not take their effects out of m_raw. It
// therefore suits places where the grid itself is created or destroyed; to end a dispatch in a
// running city use _revoke.
void cCoverageLayer::_clearLists() {
  for (tDispatchInstance* d : m_dispatches) {
    if (d->marker) {
      d->marker->RemoveVisual();
      d->marker->destroy();
    }
    // The helicopter flies home; the street simulation ends it.
    if (d->helicopter && m_streetSim) m_streetSim->RevokeDispatchedHelicopter(d->helicopter);
    delete d;
  }
  m_dispatches.clear();
  m_stations.clear();
  m_budgeted.clear();
  m_discs.clear();
  _clearOwn();
}

bool cCoverageLayer::SimulationBegin() {
  goOccupantManager* surface = _surface();
  if (!surface) return false;
  goDepartmentBudget* department = nullptr;
  if (!m_budget || !m_budget->GetDepartmentBudget(m_traits.department, department) || !department) {
    TW_LOG_ERROR("%s\f", m_traits.budgetError);
    return false;
  }
  // Set before the occupants are scanned below, so that the upkeep of each building found there
  // reaches the department.
  m_department = department;
  surface->addUniqueListener<&cCoverageLayer::OccupantInserted>(this);
  surface->addUniqueListener<&cCoverageLayer::OccupantRemoved>(this);
  // The lists and the raw grid are rebuilt from the occupants (a second
  // start must not count a station twice); standing dispatches stay.
  m_stations.clear();
  m_budgeted.clear();
  m_discs.clear();
  _clearOwn();
  m_totalUpkeep = 0;
  m_raw.Clear();
  // Clearing the grid also wiped the effect of the dispatches that stay, so it is added again;
  // otherwise revoking one later would subtract something that is not there.
  for (tDispatchInstance* d : m_dispatches)
    updateMaps(cellRect(d->x, d->z), m_traits.dispatchRadius, m_traits.dispatchEffect, m_traits.dispatchEffect);
  goOccupantIterator it;
  // Existing buildings take the same path as newly inserted ones, so both are recorded by the same
  // rules.
  if (surface->GetOccupants(it, nullptr, nullptr))
    for (goOccupant* o = it.Current(); o; o = it.Next()) occupantChanged(0, o);
  return cLayerAgent::SimulationBegin();
}

bool cCoverageLayer::SimulationEnd() { return cLayerAgent::SimulationEnd(); }

// out is 0 whenever the call returns false, so a caller that ignores the result reads "no
// coverage".
bool cCoverageLayer::GetValue(uint32_t x, uint32_t z, uint8_t& out) const {
  out = 0;
  if (!m_coverage.IsValid() || x >= m_coverage.Width() || z >= m_coverage.Height()) return false;
  out = m_coverage.At(x, z);
  return true;
}

int32_t cCoverageLayer::GetRawValue(uint32_t x, uint32_t z) const {
  if (!m_raw.IsValid() || x >= m_raw.Width() || z >= m_raw.Height()) return 0;
  return m_raw.At(x, z);
}

// A raw element holds the sum over its 16 cells, so dividing by 16 gives the mean per cell: 16
// cells of 100 make 1600, shown as 100. Overlapping discs can exceed a byte, and 4800 / 16 = 300
// is shown as 255. The penalty is applied to the full sum, before the division loses precision.
uint8_t cCoverageLayer::_toCoverage(int64_t v) const {
  if (_penalised()) v = int64_t(double(v) * double(goPoliceLayer::kNoJailPenalty));
  return uint8_t(std::clamp<int64_t>(v / 16, 0, 255));
}

namespace {

// floor(sqrt(n)) for every squared distance inside a disc of radius 255:
// up to 360, so wider than a byte.
constexpr uint32_t kMaxSquaredDistance = 2 * 255 * 255;
// A plain function rather than a lambda: a lambda is implicitly constexpr, and
// the compiler then tries to evaluate the whole table at compile time (some
// seconds of every compile that includes this file) before giving up on the
// call to sqrt and initialising it at run time anyway.
std::vector<uint16_t> makeIsqrtTable() {
  // One entry more than the largest squared distance, since that distance is itself a valid index.
  std::vector<uint16_t> t(kMaxSquaredDistance + 1);
  for (uint32_t n = 0; n <= kMaxSquaredDistance; ++n) t[n] = uint16_t(std::floor(std::sqrt(double(n))));
  return t;
}

const uint16_t* isqrtTable() {
  static const std::vector<uint16_t> table = makeIsqrtTable();
  return table.data();
}

}  // namespace

// Adds a disc to the raw grid, falling linearly from centre to edge. With radius 10, centre 100
// and edge 20, a cell at distance 5 gets 100 - 5 * 80 / 10 = 60. Calling it again with both values
// negated removes the disc exactly, because integer division truncates towards zero for either
// sign; this is how stations and dispatches are taken away.
bool cCoverageLayer::updateMaps(const sIGZRectUint32& rect, uint8_t radius, int16_t centre, int16_t edge) {
  // Radius 0 must leave here, as the falloff below divides by the radius.
  if (radius == 0 || !m_raw.IsValid()) return true;
  // The midpoint rounds down: a building on cells 10 to 11 has its centre at 10.
  const int32_t cx = int32_t(rect.x0 + ((rect.x1 - rect.x0) >> 1));
  const int32_t cz = int32_t(rect.z0 + ((rect.z1 - rect.z0) >> 1));
  const uint32_t w = m_raw.Width(), h = m_raw.Height();
  const uint32_t x0 = rect.x0 > radius ? rect.x0 - radius : 0;
  const uint32_t z0 = rect.z0 > radius ? rect.z0 - radius : 0;
  // The box grows from the building's edges, not its centre, and is clipped to the map. It can be
  // larger than the disc, which the distance test in the loop then cuts out. The 64-bit sum cannot
  // wrap before it is clipped.
  const uint32_t x1 = std::min<uint64_t>(uint64_t(rect.x1) + radius, w - 1);
  const uint32_t z1 = std::min<uint64_t>(uint64_t(rect.z1) + radius, h - 1);
  const int32_t r = radius;
  const int32_t slope = int32_t(centre) - edge;
  const uint16_t* isqrt = isqrtTable();
  for (uint32_t x = x0; x <= x1; ++x) {
    const int32_t dx = int32_t(x) - cx;
    for (uint32_t z = z0; z <= z1; ++z) {
      const int32_t dz = int32_t(z) - cz;
      const uint32_t n = uint32_t(dx * dx + dz * dz);
      // Keeps the table index in range. A cell this far away is outside any 8-bit radius anyway.
      if (n > kMaxSquaredDistance) continue;
      const int32_t d = isqrt[n];  // floor(sqrt(n)), exact
      if (d > r) continue;
      // At takes cell coordinates but addresses the element containing the cell, so up to 16 cells
      // add into the same sum.
      m_raw.At(x, z) += centre - d * slope / r;
    }
  }
  // The shown value of every element the disc reached (its cell nearest to
  // the centre lies within the radius), from the element's final sum; the
  // others keep theirs.
  const int32_t s = m_raw.Shift();
  const int32_t side = 1 << s;
  for (uint32_t i = x0 >> s; i <= x1 >> s; ++i) {
    const int32_t lowX = std::max<int32_t>(int32_t(i << s), int32_t(x0));
    // Finds the element's cell column nearest to the centre, within the clipped box. With 4-cell
    // elements, element 3 spans cells 12 to 15; for a centre at 10 the nearest is 12, so nx is 2.
    // The clamp bounds stay in order because the loop visits just the elements that overlap the
    // box.
    const int32_t nx = std::clamp(cx, lowX, std::min<int32_t>(int32_t(i << s) + side - 1, int32_t(x1))) - cx;
    for (uint32_t j = z0 >> s; j <= z1 >> s; ++j) {
      const int32_t lowZ = std::max<int32_t>(int32_t(j << s), int32_t(z0));
      const int32_t nz = std::clamp(cz, lowZ, std::min<int32_t>(int32_t(j << s) + side - 1, int32_t(z1))) - cz;
      const uint32_t n = uint32_t(nx * nx + nz * nz);
      if (n <= kMaxSquaredDistance && isqrt[n] <= r) m_coverage.Element(i, j) = _toCoverage(m_raw.Element(i, j));
    }
  }
  return true;
}

// Type 0 is an insertion and type 1 a removal; other types are ignored with true. Stations are
// handled here through their disc, other buildings of the department through _otherBuilding, and
// both report their upkeep change to the common end.
bool cCoverageLayer::occupantChanged(int type, goOccupant* occ) {
  if (!occ) return false;
  if (type != 0 && type != 1) return true;
  goBuildingBudget* budget = hxCast<goBuildingBudget>(occ);
  if (!budget) return true;
  uint8_t radius = 0, centre = 0, edge = 0;
  const bool station = _stationDisc(occ, radius, centre, edge);
  int32_t change = 0;
  if (type == 0) {
    // Only standing, occupied buildings join; a removal later undoes what
    // was recorded here whatever the building's state is by then.
    if (budget->GetOccupancyStateFlag(kDestroyedOrFireDamaged) || !budget->IsOccupied()) return true;
    if (station) {
      // A station already recorded is not counted twice.
      if (m_discs.contains(budget)) return true;
      budget->SetFundingPercentage(mFundingPercentage);
      // Read again after the funding is set, so that the recorded disc is the one that holds at
      // the current percentage.
      _stationDisc(occ, radius, centre, edge);
      m_budgeted.append(budget);
      m_stations.append(budget);
      change = int32_t(budget->GetMonthlyUpkeep());
      tStationDisc disc;
      occ->GetBoundingRectInCellCoords(disc.rect);
      disc.radius = radius;
      disc.centre = centre;
      disc.edge = edge;
      m_discs[budget] = disc;
      updateMaps(disc.rect, radius, centre, edge);
    } else if (!_otherBuilding(0, occ, change)) {
      return true;
    }
  } else if (station) {
    const tStationDisc* disc = m_discs.find(budget);
    if (!disc) return true;
    // A copy, because removing the entry would leave the pointer dangling before updateMaps needs
    // the values.
    const tStationDisc applied = *disc;
    m_discs.remove(budget);
    m_stations.removeOne(budget);
    // Losing a station recalls the oldest crew if more crews are out than stations remain: with 2
    // stations left, a third crew goes home.
    if (m_stations.getCount() + 1 <= m_dispatches.getCount()) _revokeOldest(false);
    m_budgeted.removeOne(budget);
    change = -int32_t(budget->GetMonthlyUpkeep());
    // Subtracts the recorded disc rather than the one the station reports now, which may have
    // changed since it was added.
    updateMaps(applied.rect, applied.radius, int16_t(-applied.centre), int16_t(-applied.edge));
  } else if (!_otherBuilding(1, occ, change)) {
    return true;
  }
  if (change) {
    m_totalUpkeep += change;
    if (m_department) m_department->SetTotalFundingNeeded(int64_t(m_totalUpkeep));
  }
  return true;
}

e_evResult cCoverageLayer::OccupantInserted(const goOccupantManager::geInserted* ev) {
  occupantChanged(0, ev->occupant);
  return EV_RESULT_NONE;
}

e_evResult cCoverageLayer::OccupantRemoved(const goOccupantManager::geRemoved* ev) {
  occupantChanged(1, ev->occupant);
  return EV_RESULT_NONE;
}

// Rebuilds the raw grid from nothing instead of adjusting each disc. The order matters: the
// buildings get the percentage first, then the recorded discs are read again, then they are
// applied. Without the refreshed records a later removal would subtract the wrong amounts. Squares
// that no disc reaches any more keep their shown value until the sweep comes to them.
void cCoverageLayer::SetFundingPercentage(int8_t percent) {
  mFundingPercentage = percent;
  m_totalUpkeep = 0;
  for (goBuildingBudget* b : m_budgeted) {
    m_totalUpkeep += int32_t(b->GetMonthlyUpkeep());
    b->SetFundingPercentage(percent);
  }
  m_raw.Clear();
  for (auto* n = m_discs.getFirst(); n; n = n->next) {
    uint8_t radius = 0, centre = 0, edge = 0;
    _stationDisc(n->key, radius, centre, edge);
    n->value.radius = radius;
    n->value.centre = centre;
    n->value.edge = edge;
  }
  for (goBuildingBudget* s : m_stations)
    if (const tStationDisc* d = m_discs.find(s)) updateMaps(d->rect, d->radius, d->centre, d->edge);
  for (tDispatchInstance* d : m_dispatches)
    updateMaps(cellRect(d->x, d->z), m_traits.dispatchRadius, m_traits.dispatchEffect, m_traits.dispatchEffect);
}

// The daily chance in ten-thousandths, by the same formula as the draw in Simulate: the square of
// the shortfall. Funding 30 points under the minimum gives 900, or 9 %. A strike in progress
// reports certainty.
uint32_t cCoverageLayer::ChanceOfStrike() const {
  if (mbOnStrike) return 10000;
  if (m_budgeted.isEmpty()) return 0;
  if (mFundingPercentage < int32_t(m_traits.minAcceptableFunding) && _strikeCondition()) {
    const int32_t d = int32_t(m_traits.minAcceptableFunding) - mFundingPercentage;
    return uint32_t(d * d);
  }
  return 0;
}

// Picks a station at random with equal chances. Without stations the crew starts from a random
// cell; the lower bound of 1 keeps the random range from being empty.
void cCoverageLayer::SelectLocationToDispatchHelicopterFrom(uint32_t& x, uint32_t& z) {
  const int count = m_stations.getCount();
  if (count == 0) {
    x = RandomUint32Uniform(std::max(1u, m_city ? m_city->CellCountX() : 1u), Math::mtState);
    z = RandomUint32Uniform(std::max(1u, m_city ? m_city->CellCountZ() : 1u), Math::mtState);
    return;
  }
  uint32_t k = RandomUint32Uniform(uint32_t(count), Math::mtState);
  // k counts down to zero, so the station at position k of the list is taken.
  for (goBuildingBudget* s : m_stations)
    if (k-- == 0) {
      s->GetLocationInCellCoords(x, z);
      return;
    }
}

bool cCoverageLayer::DispatchCrew(uint32_t x, uint32_t z) {
  if (!m_raw.IsValid() || x >= m_raw.Width() || z >= m_raw.Height()) {
    TW_LOG_ERROR("%s: ^Rcell (%u, %u) is off the map.^^\f", m_traits.layerName, x, z);
    return false;
  }
  // Allows one crew more than there are stations. With 3 stations a fourth crew still goes out,
  // and a fifth first removes the oldest at once. A city without stations can thus have one crew
  // standing.
  if (m_stations.getCount() + 1 <= m_dispatches.getCount()) _revokeOldest(true);
  uint32_t fromX = 0, fromZ = 0;
  SelectLocationToDispatchHelicopterFrom(fromX, fromZ);
  tDispatchInstance* d = new tDispatchInstance;
  d->helicopter = m_streetSim ? m_streetSim->DispatchHelicopter(fromX, fromZ, x, z) : nullptr;
  // The dispatch is recorded one cell further in x than ordered, except in the last column: on a
  // map 64 wide, 10 becomes 11 and 63 stays 63. RevokeDispatch compares with this recorded cell.
  d->x = x < m_raw.Width() - 1 ? x + 1 : x;
  d->z = z;
  uint8_t altitude = 0;
  if (goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr)
    terrain->GetVertexAltitude(d->x, d->z, altitude);
  d->marker = new goDynamicOccupant;
  d->marker->SetSprite(m_pylonSprite);
  d->marker->SetLocation(cTW3CityCoord::FromCell(int32_t(d->x), int32_t(d->z), altitude));
  d->marker->SetAnimInfo(0, 0, 0);
  d->marker->AddVisual();
  // New dispatches go to the front, which is what makes the last node the oldest one for
  // _revokeOldest.
  m_dispatches.prepend(d);
  if (m_city && m_city->IsTracing())
    m_city->_trace("day %u dispatch %s to %u,%u from %u,%u helicopter %d", m_city->GetSimDate().DayNumber(),
                   m_traits.layerName, x, z, fromX, fromZ, d->helicopter ? 1 : 0);
  if (m_city) m_city->playManagedSound(m_traits.dispatchSound);
  // Equal centre and edge values make the slope zero, so the whole disc gets a flat effect. It
  // applies whether or not a helicopter could be sent.
  return updateMaps(cellRect(d->x, d->z), m_traits.dispatchRadius, m_traits.dispatchEffect, m_traits.dispatchEffect);
}

// Takes back all that DispatchCrew set up. With immediate the helicopter is removed on the spot,
// otherwise it is revoked and flies home. A null node, as from an empty list, gives false.
bool cCoverageLayer::_revoke(List<tDispatchInstance*>::Node* node, bool immediate) {
  if (!node) return false;
  tDispatchInstance* d = node->value;
  if (d->helicopter && m_streetSim) {
    if (immediate) m_streetSim->RemoveDispatchedHelicopter(d->helicopter);
    else m_streetSim->RevokeDispatchedHelicopter(d->helicopter);
  }
  d->helicopter = nullptr;
  if (d->marker) {
    d->marker->RemoveVisual();
    d->marker->destroy();
    d->marker = nullptr;
  }
  const int16_t effect = -int16_t(m_traits.dispatchEffect);
  updateMaps(cellRect(d->x, d->z), m_traits.dispatchRadius, effect, effect);
  // The node goes here, so d was read from it beforehand and the node must not be used afterwards.
  m_dispatches.removeOne(d);
  delete d;
  return true;
}

bool cCoverageLayer::_revokeOldest(bool immediate) { return _revoke(m_dispatches.getLast(), immediate); }

bool cCoverageLayer::RevokeDispatch(uint32_t x, uint32_t z, bool immediate) {
  if (!m_raw.IsValid() || x >= m_raw.Width() || z >= m_raw.Height()) {
    TW_LOG_ERROR("%s: ^Rcell (%u, %u) is off the map.^^\f", m_traits.layerName, x, z);
    return false;
  }
  // Returns straight after revoking, so the loop does not step on from a removed node. If several
  // crews share the cell, the newest goes first.
  for (auto* n = m_dispatches.getFirst(); n; n = n->next)
    if (n->value->x == x && n->value->z == z) return _revoke(n, immediate);
  return false;
}

bool cCoverageLayer::RevokeAllDispatches() {
  for (int n = m_dispatches.getCount(); n > 0; --n) _revokeOldest(false);
  return true;
}

// One day's work, in a fixed order: the strike is settled first because it scales the coverage,
// then the layer's own preparation, a share of the sweep, and the evaluation of what the sweep
// collected.
bool cCoverageLayer::Simulate(tExecutionInterval) {
  // Strike.
  if (!mbOnStrike) {
    if (!m_budgeted.isEmpty() && mFundingPercentage < int32_t(m_traits.minAcceptableFunding) && _strikeCondition()) {
      const int32_t d = int32_t(m_traits.minAcceptableFunding) - mFundingPercentage;
      const uint32_t c = uint32_t(d * d);
      if (c > 0 && RandomUint32Uniform(10000, Math::mtState) < c) {
        mbOnStrike = true;
        mDaysSinceStrikeBegan = 0;
        TW_LOG_INFO("%s\f", m_traits.strikeBegins);
      }
    }
  } else if (++mDaysSinceStrikeBegan > m_traits.maxStrikeDuration || mFundingPercentage > 99 ||
             m_budgeted.isEmpty()) {
    mbOnStrike = false;
    TW_LOG_INFO("%s\f", m_traits.strikeEnds);
  }
  _beforeSweep();
  if (m_raw.IsValid()) {
    const uint32_t w = m_raw.Width(), h = m_raw.Height();
    for (uint32_t i = 0; i < m_squaresPerDay; ++i) {
      const uint32_t x = m_sweep.X(), z = m_sweep.Z();
      int64_t v = m_raw.At(x, z);
      if (mbOnStrike) v = int64_t(m_traits.strikeEfficiency) * v / 100;
      bool zoned = false;
      if (m_zones)
        for (uint32_t k = 0; k < 16 && !zoned; ++k) {
          uint8_t value = 0;
          m_zones->GetValue(std::min(x + (k & 3), w - 1), std::min(z + (k >> 2), h - 1), value);
          zoned = value != 0;
        }
      const uint8_t coverage = _toCoverage(v);
      // Unzoned squares still get coverage, but stay out of the averages.
      if (zoned) {
        ++mZonedCellCount;
        mTotalCoverage += coverage;
        if (coverage == 0) ++mUncoveredCellCount;
      }
      m_coverage.At(x, z) = coverage;
      _sweptSquare(x, z, coverage);
      m_sweep.Advance(w, h, [this] {
        if (mZonedCellCount == 0) {
          mAverageCoverage = mCityCoveragePct = 0;
        } else {
          // The uncovered share is rounded down, so the percentage rounds up: 30 of 200 uncovered
          // gives 85, while 1 of 200 still gives 100. Both figures change here alone during the
          // sweep, and the counters restart for the next round.
          mCityCoveragePct = 100 - mUncoveredCellCount * 100 / mZonedCellCount;
          mAverageCoverage = mTotalCoverage / mZonedCellCount;
        }
        mZonedCellCount = mTotalCoverage = mUncoveredCellCount = 0;
      });
    }
    m_sweep.GetPlace(m_sweepX, m_sweepZ, m_sweepPhase);
  }
  _afterSweep();
  return true;
}

// ---------------------------------------------------------------------------
// Police layer

goPoliceLayer::goPoliceLayer() : cCoverageLayer(kPoliceTraits), m_crime(nullptr), m_unjailed(0), m_arrests(0) {}

// The crime layer is fetched before the base class starts, since strikes and arrests both depend
// on it.
bool goPoliceLayer::_Init(bool newCity) {
  m_crime = m_city ? m_city->m_crimeLayer : nullptr;
  if (!m_crime) {
    Shutdown();
    return false;
  }
  m_unjailed = 0;
  return cCoverageLayer::_Init(newCity);
}

void goPoliceLayer::_clearOwn() {
  m_jails.clear();
  m_unjailed = 0;
}

// The result doubles as the type test: false sends the building on to _otherBuilding, and the
// three values are left untouched.
bool goPoliceLayer::_stationDisc(goOccupant* occ, uint8_t& radius, uint8_t& centre, uint8_t& edge) const {
  const goPoliceStation* s = hxCast<goPoliceStation>(occ);
  if (!s) return false;
  radius = s->GetCoverageRadius();
  centre = s->GetMaxCoverage();
  edge = s->GetMinCoverage();
  return true;
}

// Low funding alone does not bring a police strike; average crime must also be above the
// acceptable level.
bool goPoliceLayer::_strikeCondition() const {
  return m_crime && uint8_t(m_crime->mAverageCrime) > kMaxAcceptableCrime;
}

// Handles jails, which have upkeep but no disc. False means the building is not a jail; true with
// the change left alone means a jail already recorded, or one being removed that was not.
bool goPoliceLayer::_otherBuilding(int type, goOccupant* occ, int32_t& upkeepChange) {
  goJail* jail = hxCast<goJail>(occ);
  if (!jail) return false;
  if (type == 0) {
    if (m_jails.contains(jail)) return true;
    jail->SetFundingPercentage(mFundingPercentage);
    m_budgeted.append(jail);
    m_jails.append(jail);
    redistributeInmates();
    upkeepChange = int32_t(jail->GetMonthlyUpkeep());
    return true;
  }
  if (!m_jails.removeOne(jail)) return true;
  // The jail has already left the list, so its inmates join the unjailed pool and are spread over
  // the remaining jails.
  m_unjailed += jail->GetInmateCount();
  redistributeInmates();
  m_budgeted.removeOne(jail);
  upkeepChange = -int32_t(jail->GetMonthlyUpkeep());
  return true;
}

// Pools the unjailed and all inmates and deals them out again in list order. With capacities 100
// and 200, a pool of 240 fills the first jail and puts 140 in the second. A pool of 450 gives a
// ratio of 1.5, so 150 and 300 if that much overcrowding is allowed. Whoever does not fit stays
// unjailed.
void goPoliceLayer::redistributeInmates() {
  if (m_jails.isEmpty()) {
    // Without jails each call loses 5 % of the pool, rounded down: 1000 becomes 950, and a single
    // one becomes 0.
    m_unjailed = uint32_t(uint64_t(m_unjailed) * 95 / 100);
    return;
  }
  uint64_t capacity = 0, pool = m_unjailed;
  for (goJail* j : m_jails) {
    capacity += j->GetInmateCapacity();
    pool += j->GetInmateCount();
  }
  // Zero total capacity would divide by zero; the maximum ratio stands in, and each jail then
  // takes zero.
  float r = capacity ? float(pool) / float(capacity) : mMaxOvercrowding;
  if (r > mMaxOvercrowding) r = mMaxOvercrowding;
  for (goJail* j : m_jails) {
    const uint64_t cap = j->GetInmateCapacity();
    uint64_t take = 0;
    if (pool == 0) take = 0;
    else if (r <= 1.0f) take = std::min(pool, cap);
    else take = std::min<uint64_t>(pool, uint64_t(float(cap) * r));
    pool -= take;
    j->SetInmateCount(uint32_t(take));
  }
  m_unjailed = uint32_t(std::min<uint64_t>(pool, UINT32_MAX));
}

void goPoliceLayer::_beforeSweep() {
  for (goJail* j : m_jails) {
    const uint32_t n = j->GetInmateCount();
    // The released leave the count for good and do not join the unjailed pool. The fraction is
    // dropped, so a jail with few inmates may release none on a given day.
    j->SetInmateCount(n - uint32_t(float(n) * kDailyJailReleaseRate));
  }
  m_arrests = 0;
}

void goPoliceLayer::_sweptSquare(uint32_t x, uint32_t z, uint32_t coverage) {
  uint8_t crime = 0;
  if (m_crime) m_crime->GetValue(x, z, crime);
  // Arrests are limited by the smaller of the two: crime 40 with coverage 25 adds 25. The coverage
  // passed in already includes the strike and jail reductions.
  if (crime > 0 && coverage > 0) m_arrests += std::min<uint32_t>(crime, coverage);
}

void goPoliceLayer::_afterSweep() {
  // Convictions are taken from the day's total, not per square, so the fraction is lost once. On a
  // day with none the inmates are not redistributed either.
  const uint32_t n = uint32_t(float(m_arrests) * kConvictionRate);
  if (n > 0) {
    m_unjailed += n;
    redistributeInmates();
  }
}

uint32_t goPoliceLayer::GetJailCapacity() const {
  uint32_t n = 0;
  for (const goJail* j : m_jails) n += j->GetInmateCapacity();
  return n;
}

// Counts those inside the jails; the unjailed pool is not included.
uint32_t goPoliceLayer::GetJailInmates() const {
  uint32_t n = 0;
  for (const goJail* j : m_jails) n += j->GetInmateCount();
  return n;
}

}  // namespace Tarnwick
