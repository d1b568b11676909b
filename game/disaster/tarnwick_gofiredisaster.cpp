// Fires: starting, levels, spreading, burning down, the flames and the
// shared fire sound.
#include "game/disaster/tarnwick_gofiredisaster.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goexplosionsimulator.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goflora.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_goflammabilitylayer.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Burns occupants one by one and lets the flames jump to others. The manager finds a victim, by a
// spiral search from a random cell or through Spread, and SetFire creates an instance for it. The
// instance ticks through timed level changes, steered by fire coverage and flammability, until the
// fire dies out or burns the occupant down, and it drives a flame simulator that only animates.
// Endings meet in DisasterInstanceStopped, which releases the occupant and the instance before any
// demolition. _Init must run first, since the searches and flammability tests use the layers it
// stores.
HX_CLASS_IMPL_EX(goFireDisasterManager, "goFireDisasterManager", &Tarnwick::s_typeInfo,
                 &goDisasterManager::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("FireSprite", m_fireSprite);
  // The pace is held per manager, with the statics as defaults. _Init checks these four members
  // with PaceFaults before they are used.
  REG_VALUE("MinTimePerLevelChange", m_minTimePerLevelChange, sMinTimePerLevelChange);
  REG_VALUE("MaxTimePerLevelChange", m_maxTimePerLevelChange, sMaxTimePerLevelChange);
  REG_VALUE("MaxSpreadPercentage", m_maxSpreadPercentage, sMaxSpreadPercentage);
  REG_VALUE("MinSpreadPercentage", m_minSpreadPercentage, minSpreadPercentage);
}
HX_CLASS_IMPL_EX(goFireDisasterInstance, "goFireDisasterInstance", &Tarnwick::s_typeInfo,
                 &goDisasterInstance::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goFireSimulator, "goFireSimulator", &Tarnwick::s_typeInfo, &goDisasterSimulator::s_typeInfo,
                 HX_ALLOC, 0) {}

uint32_t goFireDisasterManager::sMaxFireInstances = 20;
int goFireDisasterManager::sMinMonthsBetweenFires = 48;
int goFireDisasterManager::sMaxMonthsBetweenFires = 240;
int goFireDisasterManager::sMinTimePerLevelChange = 10;
int goFireDisasterManager::sMaxTimePerLevelChange = 40;
// Only a starting value: StaticInit replaces it with (40 - 10) / (255 - 1), about 0.118, and
// replaces the three coverage figures below in the same way.
float goFireDisasterManager::sTimeChangePerUnitFlammability = 0.6f;
uint8_t goFireDisasterManager::sMinFlammabilityToBurn = 1;
uint8_t goFireDisasterManager::sHighFlammability = 100;
int goFireDisasterManager::sMaxSpreadPercentage[3] = {20, 50, 95};
int goFireDisasterManager::minSpreadPercentage[3] = {0, 5, 15};
float goFireDisasterManager::sSpreadPercentageDecreasePerUnitCoverage[3] = {0.1f, 0.2f, 0.3f};
uint32_t goFireDisasterManager::sPercentFirstChanceToTrees = 15;
// Shared so that the occupant tests, which hold no manager, can read flammability. Set by _Init
// and cleared by _Shutdown; while it is null every occupant reads as 0 and nothing can be set on
// fire.
goFlammabilityLayer* goFireDisasterManager::spFlammabilityLayer = nullptr;
const signed char goFireDisasterInstance::sPanicEffect[5] = {100, 80, 60, 30, 10};

namespace {
// Reads the layer at the occupant's own location cell only, not over its whole footprint.
uint8_t anchorFlammability(goOccupant* occ) {
  uint8_t v = 0;
  uint32_t x = 0, z = 0;
  if (!occ || !goFireDisasterManager::spFlammabilityLayer) return 0;
  // The layer gives 0 wherever the occupant's data does: no need to ask it.
  const goOccupant::Data* data = occ->GetAttribData();
  if (!data || data->m_flammability == 0) return 0;
  occ->GetLocationInCellCoords(x, z);
  goFireDisasterManager::spFlammabilityLayer->GetValue(x, z, v);
  return v;
}
}  // namespace

// ---------------------------------------------------------------------------
// Spiral search

SpiralIterator::SpiralIterator()
    : m_x(0), m_z(0), m_runEnd(0), m_minX(INT_MIN), m_minZ(INT_MIN), m_maxX(INT_MAX), m_maxZ(INT_MAX), m_step(0),
      m_axis(0), m_edges(0), m_state(kNotStarted) {}

void SpiralIterator::SetBounds(int32_t minX, int32_t minZ, int32_t maxX, int32_t maxZ) {
  m_minX = minX;
  m_minZ = minZ;
  m_maxX = maxX;
  m_maxZ = maxZ;
}

// Poses as the end of a z run of length 0, so that the first _nextRun starts the +1 x run. From
// (5,5) the cells are (5,5), (6,5), (6,6), (5,6), (4,6), (4,5), (4,4), (5,4) and so on.
void SpiralIterator::Start(int32_t x, int32_t z) {
  m_x = x;
  m_z = z;
  m_step = 0;  // the first run (+1 along x) comes with the first step
  m_axis = 1;
  m_runEnd = z;
  m_edges = 0;
  m_state = kNotStarted;
}

// Each bit records that the spiral has once been beyond one side of the bounds. When all four are
// set (15), the cells visited enclose the bounds, so no cell inside is left and the search can
// end.
void SpiralIterator::_markEdges() {
  if (m_x > m_maxX) m_edges |= 1;
  if (m_x < m_minX) m_edges |= 2;
  if (m_z > m_maxZ) m_edges |= 4;
  if (m_z < m_minZ) m_edges |= 8;
}

// Runs alternate x and z; the length grows after each z run and the
// direction turns after each z run: +1x, +1z, -2x, -2z, +3x, +3z, ...
void SpiralIterator::_nextRun() {
  // m_step carries both direction and length. After a z run of +1 the length becomes 2 and the
  // sign turns, giving -2; the z run that follows reuses the same step.
  if (m_axis == 1) {
    const int32_t len = (m_step < 0 ? -m_step : m_step) + 1;
    m_step = m_step < 0 || m_step == 0 ? len : -len;
    if (len == 1) m_step = 1;
    m_axis = 0;
    m_runEnd = m_x + m_step;
  } else {
    m_axis = 1;
    m_runEnd = m_z + m_step;
  }
}

// Called when a step has landed outside the bounds; it saves walking the outside cells one by one.
// If the run will still enter the bounds, it jumps to the cell where it enters and returns true.
// Otherwise it jumps to the run's end, marks the sides passed and returns false, so that Next goes
// on to the following run.
bool SpiralIterator::DoXZEnd() {
  int32_t& along = m_axis == 0 ? m_x : m_z;
  const int32_t across = m_axis == 0 ? m_z : m_x;
  const int32_t lo = m_axis == 0 ? m_minX : m_minZ, hi = m_axis == 0 ? m_maxX : m_maxZ;
  const int32_t acrossLo = m_axis == 0 ? m_minZ : m_minX, acrossHi = m_axis == 0 ? m_maxZ : m_maxX;
  const bool forward = m_step > 0;
  if (across >= acrossLo && across <= acrossHi) {
    // Beside the bounds: enter them on the nearest bound when the run gets there.
    if (forward && along < lo && m_runEnd >= lo) {
      along = lo;
      return true;
    }
    if (!forward && along > hi && m_runEnd <= hi) {
      along = hi;
      return true;
    }
  }
  along = m_runEnd;
  _markEdges();
  return false;
}

bool SpiralIterator::Next(int32_t& x, int32_t& z) {
  if (m_state == kFinished) return false;
  if (m_state == kNotStarted) {
    m_state = kRunning;
    // A start outside the bounds ends the search at once without giving a cell.
    if (!_inside(m_x, m_z)) {
      m_state = kFinished;
      return false;
    }
    x = m_x;
    z = m_z;
    return true;
  }
  // Most steps stay on their run inside the bounds.
  if (m_edges != 15) {
    int32_t& along = m_axis == 0 ? m_x : m_z;
    if (along != m_runEnd) {
      const int32_t next = along + (m_step > 0 ? 1 : -1);
      // Only a cell inside the bounds is taken here, so no side can have been passed and
      // _markEdges is not needed. Everything else goes through the loop below.
      if (m_axis == 0 ? next >= m_minX && next <= m_maxX && m_z >= m_minZ && m_z <= m_maxZ
                      : next >= m_minZ && next <= m_maxZ && m_x >= m_minX && m_x <= m_maxX) {
        along = next;
        x = m_x;
        z = m_z;
        return true;
      }
    }
  }
  for (;;) {
    if (m_edges == 15) {
      m_state = kFinished;
      return false;
    }
    if ((m_axis == 0 ? m_x : m_z) == m_runEnd) _nextRun();
    int32_t& along = m_axis == 0 ? m_x : m_z;
    along += m_step > 0 ? 1 : -1;
    _markEdges();
    if (_inside(m_x, m_z) || DoXZEnd()) {
      x = m_x;
      z = m_z;
      return true;
    }
  }
}

// Gives a start cell, a direction and a count in place of single cells. From (5,5) in wide bounds
// the first three calls give one cell each, and the fourth gives (5,6) with dx = -1 and count 2,
// which stands for (5,6) and (4,6).
bool SpiralIterator::NextRun(int32_t& x, int32_t& z, int32_t& dx, int32_t& dz, uint32_t& count) {
  if (!Next(x, z)) return false;
  dx = dz = 0;
  count = 1;
  // The further cells Next would give one by one on the current run: up to
  // the run's end or the bound it heads for, whichever comes first.
  if (m_edges == 15 || m_step == 0) return true;
  const bool forward = m_step > 0;
  int32_t& along = m_axis == 0 ? m_x : m_z;
  const int32_t bound = m_axis == 0 ? (forward ? m_maxX : m_minX) : (forward ? m_maxZ : m_minZ);
  const int32_t end = forward ? std::min(m_runEnd, bound) : std::max(m_runEnd, bound);
  const int32_t more = forward ? end - along : along - end;
  if (more <= 0) return true;
  // The position moves to the last cell handed out, so the following Next continues as if each
  // cell had been asked for singly.
  along = end;
  count += uint32_t(more);
  (m_axis == 0 ? dx : dz) = forward ? 1 : -1;
  return true;
}

// ---------------------------------------------------------------------------
// Occupant tests

bool goFireDisasterOccTest::Test(goOccupant* occ) {
  // Strictly above the minimum of 1, so a neighbour needs at least 2 to be picked for spreading,
  // while SetFire itself accepts 1.
  return anchorFlammability(occ) > goFireDisasterManager::sMinFlammabilityToBurn;
}

bool goHighFlammabilityOccTest::Test(goOccupant* occ) {
  return anchorFlammability(occ) > goFireDisasterManager::sHighFlammability;
}

// ---------------------------------------------------------------------------
// Manager

goFireDisasterManager::goFireDisasterManager()
    : m_fireSprite(-1), m_surface(nullptr), m_fireLayer(nullptr), m_flammabilityLayer(nullptr), m_occTest(nullptr),
      m_numFires(0), m_numOnScreen(0), m_maxX(0), m_maxZ(0), m_monthsSince(0), m_monthsUntil(0),
      m_mayBurnStale(true), m_lookMayBurn(false) {
  // The initializer list leaves out the pace members; they get their values here.
  _programPace();
}

void goFireDisasterManager::_programPace() {
  m_minTimePerLevelChange = sMinTimePerLevelChange;
  m_maxTimePerLevelChange = sMaxTimePerLevelChange;
  std::memcpy(m_maxSpreadPercentage, sMaxSpreadPercentage, sizeof m_maxSpreadPercentage);
  std::memcpy(m_minSpreadPercentage, minSpreadPercentage, sizeof m_minSpreadPercentage);
}

goFireDisasterManager::~goFireDisasterManager() {
  delete m_occTest;
  m_sound = nullptr;
}

// Dividing by 255.0 keeps the fraction that an integer division would lose. The result is the
// percentage lost per coverage point, sized so that full coverage of 255 brings the maximum down
// to the minimum.
float goFireDisasterManager::SpreadDecreasePerUnitCoverage(int maxPercent, int minPercent) {
  return float((maxPercent - minPercent) / 255.0);
}

float goFireDisasterManager::TimeChangePerUnitFlammability(int minTime, int maxTime) {
  return float(maxTime - minTime) / float(255 - sMinFlammabilityToBurn);
}

bool goFireDisasterManager::StaticInit() {
  sTimeChangePerUnitFlammability = TimeChangePerUnitFlammability(sMinTimePerLevelChange, sMaxTimePerLevelChange);
  for (int i = 0; i < 3; ++i)
    sSpreadPercentageDecreasePerUnitCoverage[i] =
        SpreadDecreasePerUnitCoverage(sMaxSpreadPercentage[i], minSpreadPercentage[i]);
  return true;
}

// With the default pace, level 1 and coverage 100 give 50 - 100 * 0.176 = 32.4, cut to 32 percent.
// A level outside 0 to 2 uses the nearest one, which keeps the array index in range.
int goFireDisasterManager::SpreadPercentage(int level, uint8_t coverage) const {
  level = std::clamp(level, 0, 2);
  const float drop = SpreadDecreasePerUnitCoverage(m_maxSpreadPercentage[level], m_minSpreadPercentage[level]);
  return int(float(m_maxSpreadPercentage[level]) - float(coverage) * drop);
}

// High flammability shortens the wait before growth and lengthens the wait after weakening. With
// the default pace and f = 100 the wait is 40 - 11.8, cut to 28 ticks, when the fire grows, and 10
// + 11.8, cut to 21, when it weakens.
int goFireDisasterManager::LevelWait(bool grows, uint8_t f) const {
  const float rate = TimeChangePerUnitFlammability(m_minTimePerLevelChange, m_maxTimePerLevelChange);
  return grows ? int(float(m_maxTimePerLevelChange) - float(f) * rate)
               : int(float(m_minTimePerLevelChange) + float(f) * rate);
}

int goFireDisasterManager::FirstLevelWait() const {
  return RandomSint32RangeUniform(m_minTimePerLevelChange, m_maxTimePerLevelChange, Math::mtState);
}

// Returns an empty string when the pace is usable, otherwise the problems joined by semicolons.
// The order of minimum and maximum is only compared once both lie in range, so one bad figure is
// not reported twice.
std::string goFireDisasterManager::PaceFaults() const {
  std::string faults;
  auto fault = [&faults](const std::string& what) { faults += (faults.empty() ? "" : "; ") + what; };
  const int lo = m_minTimePerLevelChange, hi = m_maxTimePerLevelChange;
  if (lo < 1 || lo > sLongestTimePerLevelChange || hi < 1 || hi > sLongestTimePerLevelChange)
    fault("MinTimePerLevelChange " + std::to_string(lo) + " and MaxTimePerLevelChange " + std::to_string(hi) +
          " must lie in 1 to " + std::to_string(sLongestTimePerLevelChange) + " ticks");
  else if (lo > hi)
    fault("MinTimePerLevelChange " + std::to_string(lo) + " is above MaxTimePerLevelChange " + std::to_string(hi));
  for (int i = 0; i < 3; ++i) {
    const int most = m_maxSpreadPercentage[i], least = m_minSpreadPercentage[i];
    const std::string at = " at level " + std::to_string(i);
    if (most < 0 || most > 100 || least < 0 || least > 100)
      fault("MaxSpreadPercentage " + std::to_string(most) + " and MinSpreadPercentage " + std::to_string(least) + at +
            " must lie in 0 to 100");
    else if (least > most)
      fault("MinSpreadPercentage " + std::to_string(least) + " is above MaxSpreadPercentage " + std::to_string(most) + at);
  }
  return faults;
}

bool goFireDisasterManager::_Init(bool) {
  const std::string faults = PaceFaults();
  if (!faults.empty()) {
    TW_LOG_WARNING("^YThe city's fire pace does not fit (%s): the program's figures are used.^^\f",
                            faults.c_str());
    // One bad figure replaces the whole pace, so city values and program values are not mixed.
    _programPace();
  }
  if (!m_occTest) m_occTest = new goFireDisasterOccTest;
  m_surface = m_city ? m_city->m_surface : nullptr;
  m_fireLayer = m_city ? m_city->m_fireLayer : nullptr;
  m_flammabilityLayer = m_city ? m_city->m_flammabilityLayer : nullptr;
  // The occupant tests read this static copy, so it has to follow m_flammabilityLayer here and in
  // _Shutdown.
  spFlammabilityLayer = m_flammabilityLayer;
  // These are the last valid cell indices, not counts. An empty city gives 0, as subtracting from
  // an unsigned 0 would wrap.
  m_maxX = m_city && m_city->CellCountX() ? m_city->CellCountX() - 1 : 0;
  m_maxZ = m_city && m_city->CellCountZ() ? m_city->CellCountZ() - 1 : 0;
  m_numFires = m_numOnScreen = 0;
  m_burning.clear();
  // The map of burnable cells is built on its first use, not here.
  m_mayBurnStale = true;
  if (m_surface) {
    m_surface->addUniqueListener<&goFireDisasterManager::OccupantInserted>(this);
    m_surface->addUniqueListener<&goFireDisasterManager::OccupantRemoved>(this);
  }
  m_monthsSince = 0;
  m_monthsUntil = RandomSint32RangeUniform(sMinMonthsBetweenFires, sMaxMonthsBetweenFires, Math::mtState);
  return true;
}

bool goFireDisasterManager::_Shutdown() {
  m_burning.clear();
  // The listeners must go while m_surface still points to the surface; it is cleared just below.
  if (m_surface) m_surface->removeListeners(this);
  m_mayBurn.clear();
  m_mayBurnStale = true;
  m_surface = nullptr;
  m_fireLayer = nullptr;
  m_flammabilityLayer = nullptr;
  spFlammabilityLayer = nullptr;
  delete m_occTest;
  m_occTest = nullptr;
  return true;
}

bool goFireDisasterManager::Tick() {
  if (++m_monthsSince < m_monthsUntil) return true;
  // The countdown restarts before the attempt, so an attempt that sets no fire still waits a full
  // new interval.
  m_monthsSince = 0;
  m_monthsUntil = sMinMonthsBetweenFires < sMaxMonthsBetweenFires
                      ? RandomSint32RangeUniform(sMinMonthsBetweenFires, sMaxMonthsBetweenFires, Math::mtState)
                      : sMinMonthsBetweenFires;
  AttemptDisasterStart();
  return true;
}

uint8_t goFireDisasterManager::Flammability(uint32_t x, uint32_t z) const {
  uint8_t v = 0;
  if (m_flammabilityLayer) m_flammabilityLayer->GetValue(x, z, v);
  return v;
}

uint8_t goFireDisasterManager::Coverage(uint32_t x, uint32_t z) const {
  uint8_t v = 0;
  if (m_fireLayer) m_fireLayer->GetValue(x, z, v);
  return v;
}

bool goFireDisasterManager::IsBurning(goOccupant* occ) const {
  return occ && std::any_of(m_burning.begin(), m_burning.end(), [occ](const ClassPtr<goOccupant>& b) {
           return b.get() == occ;
         });
}

bool goFireDisasterManager::AttemptDisasterStart() {
  if (!m_surface || uint32_t(m_numFires) > sMaxFireInstances) return false;
  // A draw below 15 looks for flora first, the others look for a building. If that search sets
  // nothing, a second one from a new random cell accepts any class.
  const uint32_t r = RandomUint32Uniform(100, Math::mtState);
  bool set = _selectAndSetFire(r < sPercentFirstChanceToTrees ? &goFlora::s_typeInfo : &goBuilding::s_typeInfo);
  if (!set) set = _selectAndSetFire(nullptr);
  if (set && m_city) m_city->playManagedSound(kRaroStartDisaster);
  return set;
}

// A quick filter that may say yes too often but must not say no to an occupant SetFire would
// accept, or the search would skip it. The qualified call reads the occupant's own data only; a
// building without flammability there still counts once any default look can burn.
bool goFireDisasterManager::MayBurn(goOccupant* occ) const {
  if (!occ) return false;
  const goOccupant::Data* own = occ->goOccupant::GetAttribData();
  if (own && own->m_flammability != 0) return true;
  return m_lookMayBurn && hxCast<goBuilding>(occ) != nullptr;
}

void goFireDisasterManager::_rebuildMayBurn() {
  m_mayBurnStale = false;
  m_lookMayBurn = false;
  const goBuildingLayer* buildings = m_city ? m_city->GetBuildingLayer() : nullptr;
  // This has to be settled before the cells are filled, because MayBurn reads m_lookMayBurn. The
  // loops stop at the first look with flammability.
  if (const DefaultBuildingMap* looks = buildings ? buildings->GetDefaultBuildingMap() : nullptr)
    for (auto* d = looks->findChild<goBuildingLayer::DefaultData>(); d && !m_lookMayBurn;
         d = looks->findChild<goBuildingLayer::DefaultData>(d))
      for (auto* b = d->findChild<goBuildingLayer::BuildingData>(); b && !m_lookMayBurn;
           b = d->findChild<goBuildingLayer::BuildingData>(b))
        m_lookMayBurn = b->getData() && b->getData()->m_flammability != 0;
  const uint32_t w = m_maxX + 1, h = m_maxZ + 1;
  m_mayBurn.assign(size_t(w) * h, 0);
  if (!m_surface) return;
  goOccupant* last = nullptr;
  bool lastMay = false;
  for (uint32_t x = 0; x < w; ++x)
    for (uint32_t z = 0; z < h; ++z) {
      goOccupant* occ = nullptr;
      if (!m_surface->GetOccupantAtCell(x, z, &occ) || !occ) continue;
      // Neighbouring cells often hold the same occupant, so the last answer is reused until the
      // occupant changes.
      if (occ != last) {
        last = occ;
        lastMay = MayBurn(occ);
      }
      // Cells are stored column by column as x * h + z; the other users of m_mayBurn rely on the
      // same layout.
      m_mayBurn[size_t(x) * h + z] = lastMay;
    }
}

void goFireDisasterManager::_renewMayBurn(goOccupant* occ) {
  // A stale map is rebuilt whole on its next use, so there is nothing to update yet.
  if (m_mayBurnStale || !occ || !m_surface) return;
  sIGZRectUint32 r;
  occ->GetBoundingRectInCellCoords(r);
  const uint32_t h = m_maxZ + 1;
  for (uint32_t x = r.x0; x <= std::min(r.x1, m_maxX); ++x)
    for (uint32_t z = r.z0; z <= std::min(r.z1, m_maxZ); ++z) {
      goOccupant* there = nullptr;
      m_surface->GetOccupantAtCell(x, z, &there);
      // The value comes from what the surface holds on the cell now, not from the event's
      // occupant, so one pass serves insertions and removals.
      m_mayBurn[size_t(x) * h + z] = MayBurn(there);
    }
}

bool goFireDisasterManager::CellMayBurn(uint32_t x, uint32_t z) {
  if (m_mayBurnStale) _rebuildMayBurn();
  // The range is tested first, so a cell off the map gives false and is not used as an index.
  return x <= m_maxX && z <= m_maxZ && m_mayBurn[size_t(x) * (m_maxZ + 1) + z] != 0;
}

e_evResult goFireDisasterManager::OccupantInserted(const goOccupantManager::geInserted* ev) {
  _renewMayBurn(ev->occupant);
  return EV_RESULT_NONE;
}

e_evResult goFireDisasterManager::OccupantRemoved(const goOccupantManager::geRemoved* ev) {
  _renewMayBurn(ev->occupant);
  return EV_RESULT_NONE;
}

bool goFireDisasterManager::_selectAndSetFire(const Class* cls) {
  if (!m_surface) return false;
  const int32_t x = RandomSint32RangeUniform(0, int32_t(m_maxX), Math::mtState);
  const int32_t z = RandomSint32RangeUniform(0, int32_t(m_maxZ), Math::mtState);
  if (m_mayBurnStale) _rebuildMayBurn();
  SpiralIterator it;
  it.SetBounds(0, 0, int32_t(m_maxX), int32_t(m_maxZ));
  it.Start(x, z);
  // Only the cells whose occupant may burn are looked up: SetFire refuses
  // the others, so the spiral meets the same first fire.
  const ptrdiff_t h = ptrdiff_t(m_maxZ) + 1;
  const uint8_t* may = m_mayBurn.data();
  int32_t cx = 0, cz = 0, dx = 0, dz = 0;
  uint32_t count = 0;
  while (it.NextRun(cx, cz, dx, dz, count)) {
    // Turns the run into steps through the map. With h = 64, a run from (5,6) along -x starts at 5
    // * 64 + 6 = 326 with step -64, so its second cell is 262, which is (4,6).
    const ptrdiff_t first = ptrdiff_t(cx) * h + cz, step = dx * h + dz;
    for (uint32_t i = 0; i < count; ++i) {
      if (!may[first + ptrdiff_t(i) * step]) continue;
      goOccupant* occ = nullptr;
      const uint32_t ox = uint32_t(cx + int32_t(i) * dx), oz = uint32_t(cz + int32_t(i) * dz);
      if (!m_surface->GetOccupantAtCell(ox, oz, &occ) || !occ) continue;
      // A null class accepts any occupant.
      if (cls && !occ->getClass()->isA(cls)) continue;
      if (SetFire(occ, 0)) return true;
    }
  }
  return false;
}

bool goFireDisasterManager::SetFire(goOccupant* occ, int level) {
  if (!occ || anchorFlammability(occ) < sMinFlammabilityToBurn || IsBurning(occ)) return false;
  // A ruin keeps its building's data and so its flammability, but a fire has
  // nothing left to burn there: a burnt-down shell that caught fire again
  // would burn down again without end, its demolition cost counted towards
  // the relief each time.
  if (const goBuilding* b = hxCast<goBuilding>(occ))
    if (b->GetOccupancyStateFlag(goBuildingLayer::kDestroyed | goBuildingLayer::kFireDamaged)) return false;
  occ->SetHeldByFire(true);
  goFireDisasterInstance* inst = new goFireDisasterInstance;
  // Holds the instance while Init hands it to the layer.
  inst->AddRef();
  inst->Init(this, occ, level);
  inst->Release();  // the layer keeps the only reference from here on
  // IsBurning searches this list, so the entry is what stops a second fire on the same occupant.
  m_burning.insert(m_burning.begin(), ClassPtr<goOccupant>(occ));
  return true;
}

// Tries two rings: direct neighbours that pass m_occTest, then occupants above sHighFlammability
// exactly two cells out. Each candidate gets its own draw against the percentage, and new fires
// start at level 0.
bool goFireDisasterManager::Spread(goOccupant* occ, uint32_t percent) {
  if (!occ || !occ->IsInCity() || uint32_t(m_numFires) > sMaxFireInstances || !m_surface) return false;
  // Collected first: setting fires must not disturb the walk.
  std::vector<ClassPtr<goOccupant>> near;
  goOccupantIterator it;
  if (m_surface->GetNeighbors(it, occ, m_occTest))
    for (goOccupant* o = it.Reset(); o; o = it.Next()) near.emplace_back(o);
  for (const ClassPtr<goOccupant>& o : near)
    if (RandomUint32Uniform(100, Math::mtState) < percent && o.get()) SetFire(o.get(), 0);
  sIGZRectUint32 rect;
  occ->GetBoundingRectInCellCoords(rect);
  sIGZRectUint32 strips[4];
  uint32_t count = 0;
  ComputeSurroundStrips(rect, 2, m_maxX, m_maxZ, strips, count);
  goHighFlammabilityOccTest high;
  for (uint32_t s = 0; s < count; ++s) {
    // Cell numbers are shifted by 8 because the bounds are in 1/256-cell units.
    const cTW3CityBounds b(cTW3CityCoord(int32_t(strips[s].x0 << 8), int32_t(strips[s].z0 << 8), 0),
                           cTW3CityCoord(int32_t(strips[s].x1 << 8), int32_t(strips[s].z1 << 8), 0));
    goOccupant* found[6];
    uint32_t n = 0;
    if (!m_surface->GetOccupantsInCell(b, 6, found, n, &high)) continue;
    // At most six occupants are taken per strip, and the count is capped so the copy stays within
    // the array.
    std::vector<ClassPtr<goOccupant>> hits(found, found + std::min<uint32_t>(n, 6));
    for (const ClassPtr<goOccupant>& o : hits)
      if (RandomUint32Uniform(100, Math::mtState) < percent && o.get()) SetFire(o.get(), 0);
  }
  return true;
}

// Builds the one-cell-wide ring at distance n without covering a corner twice. For cells (5,5) to
// (6,6) and n = 2 it gives right (8,3)-(8,7), left (3,4)-(3,8), bottom (4,8)-(8,8) and top
// (3,3)-(7,3). A side that would fall off the map is left out and the sides next to it take over
// its corner, so count runs from 0 to 4.
void goFireDisasterManager::ComputeSurroundStrips(const sIGZRectUint32& rect, uint32_t n, uint32_t maxX,
                                                  uint32_t maxZ, sIGZRectUint32* strips, uint32_t& count) {
  const uint32_t X1 = std::min(rect.x1 + n, maxX), Z1 = std::min(rect.z1 + n, maxZ);
  const uint32_t X0 = n <= rect.x0 ? rect.x0 - n : 0, Z0 = n <= rect.z0 ? rect.z0 - n : 0;
  const bool right = rect.x1 + n <= maxX, left = n <= rect.x0, bottom = rect.z1 + n <= maxZ, top = n <= rect.z0;
  count = 0;
  if (right) strips[count++] = sIGZRectUint32(X1, Z0, X1, bottom ? Z1 - 1 : Z1);
  if (left) strips[count++] = sIGZRectUint32(X0, top ? Z0 + 1 : Z0, X0, Z1);
  if (bottom) strips[count++] = sIGZRectUint32(left ? X0 + 1 : X0, Z1, X1, Z1);
  if (top) strips[count++] = sIGZRectUint32(X0, Z0, right ? X1 - 1 : X1, Z0);
}

void goFireDisasterManager::StopInstance(goDisasterInstance* inst) {
  if (goFireDisasterInstance* fire = hxCast<goFireDisasterInstance>(inst)) DisasterInstanceStopped(fire, false);
}

void goFireDisasterManager::DisasterInstanceStopped(goFireDisasterInstance* inst, bool burntDown) {
  if (!inst) return;
  // The layer may drop its reference during the change below, so the instance is held until its
  // shutdown is done.
  inst->AddRef();
  // Fetched now because Shutdown clears the instance's occupant, and the demolition at the end
  // still needs it.
  ClassPtr<goOccupant> occ(inst->AfflictedOccupant());
  const uint32_t cost = uint32_t(inst->Cost());
  if (occ.get()) occ->SetHeldByFire(false);
  if (m_layer) m_layer->DisasterInstanceChange(inst, 4);
  for (auto i = m_burning.begin(); i != m_burning.end(); ++i)
    if (i->get() == occ.get()) {
      m_burning.erase(i);
      break;
    }
  // Also clears out entries whose occupant has gone in the meantime.
  m_burning.erase(std::remove_if(m_burning.begin(), m_burning.end(),
                                 [](const ClassPtr<goOccupant>& b) { return b.get() == nullptr; }),
                  m_burning.end());
  inst->Shutdown();
  inst->Release();
  uint32_t unused = cost;
  // Demolition comes last, when the occupant is no longer held by the fire or listed as burning.
  // The instance must not be used here any more, as the Release above may have freed it.
  if (burntDown && occ.get() && m_layer) m_layer->DestroyOccupant(occ.get(), 16, unused);
}

void goFireDisasterManager::_updateVolume() {
  // Silent while no fire is on screen; otherwise the volume follows the number of fires
  // everywhere. Three fires with one of them visible give 3 / 20 = 0.15.
  SetDisasterVolume(m_sound, m_numOnScreen > 0 ? float(m_numFires) / float(sMaxFireInstances) : 0.0f, 0.5f);
}

void goFireDisasterManager::_onScreenChanged(bool on) {
  if (on) ++m_numOnScreen;
  else if (m_numOnScreen > 0) --m_numOnScreen;
  _updateVolume();
}

void goFireDisasterManager::_fireEnded() {
  if (m_numFires > 0) --m_numFires;
  if (!m_sound.get()) return;
  if (m_numFires == 0) StopDisasterLoop(m_sound, 0.5f);
  else _updateVolume();
}

// ---------------------------------------------------------------------------
// Instance

goFireDisasterInstance::goFireDisasterInstance()
    : m_active(false), m_manager(nullptr), m_x(0), m_z(0), m_flames(nullptr), m_level(0), m_changes(0), m_timer(0),
      m_next(0), m_onScreen(false), m_visibilityCounter(3), m_damaged(0), m_cost(0) {}

goFireDisasterInstance::~goFireDisasterInstance() {
  // Shutdown returns early on an inactive instance, so flames can remain for the delete below.
  // When it does run, it nulls m_flames and the delete has no effect.
  Shutdown();
  delete m_flames;
}

bool goFireDisasterInstance::GetDirectlyAffectedCells(sIGZRectUint32& rect) {
  rect = sIGZRectUint32();
  goOccupant* occ = m_occupant.get();
  if (!occ) return false;
  occ->GetBoundingRectInCellCoords(rect);
  return true;
}

bool goFireDisasterInstance::GetLocation(uint32_t& x, uint32_t& z) {
  x = m_x;
  z = m_z;
  return true;
}

bool goFireDisasterInstance::Init(goFireDisasterManager* mgr, goOccupant* occ, int level) {
  m_active = true;
  m_manager = mgr;
  // The fire is counted before the volume is worked out, so the new one is already included.
  mgr->_fireStarted();
  mgr->_startSound();
  mgr->_updateVolume();
  m_occupant = occ;
  occ->GetLocationInCellCoords(m_x, m_z);
  m_timer = 0;
  m_next = mgr->FirstLevelWait();
  m_level = level;
  if (!m_flames) m_flames = new goFireSimulator;
  if (level >= 0 && level <= 2) m_flames->Init(mgr->m_fireSprite, occ, static_cast<signed char>(level + 1));
  if (goDisasterLayer* layer = mgr->GetLayer()) {
    layer->DisasterInstanceChange(this, 0);
    layer->DisasterInstanceChange(this, 1);
  }
  return true;
}

bool goFireDisasterInstance::Tick() {
  if (!m_active) return true;
  goOccupant* occ = m_occupant.get();
  goOccupant* there = nullptr;
  goOccupantManager* surface = m_manager->GetSurface();
  // The fire ends without demolition when its occupant is gone or something else now stands on its
  // cell.
  if (!occ || !surface || !surface->GetOccupantAtCell(m_x, m_z, &there) || there != occ) {
    m_manager->StopInstance(this);
    // Stopping may free this instance, so nothing may follow but the return.
    return true;
  }
  // The counter starts at 3, so the first tick checks visibility at once; after that every third
  // tick does.
  if (++m_visibilityCounter > 2) {
    m_visibilityCounter = 0;
    const bool on = goDisasterLayer::IsInVisibleRect(m_x, m_z);
    if (on != m_onScreen) {
      m_onScreen = on;
      m_manager->_onScreenChanged(on);
    }
  }
  // With m_next = 10, ten ticks return here and the eleventh makes the change.
  if (m_timer++ < m_next) return true;
  ++m_changes;
  m_timer = 0;
  uint32_t x = 0, z = 0;
  occ->GetLocationInCellCoords(x, z);
  const uint8_t c = m_manager->Coverage(x, z), f = m_manager->Flammability(x, z);
  bool grows = true;
  // Higher coverage makes weakening more likely, and at 255 the draw can never exceed it. From the
  // tenth change on the fire always grows, which limits its life: even at level 0 after nine
  // changes, it reaches level 1, then 2, and burns down at the twelfth.
  if (m_changes <= 9) grows = RandomUint32Uniform(255, Math::mtState) > c;
  m_next = m_manager->LevelWait(grows, f);
  // Spreading uses the level from before this change.
  const int p = m_manager->SpreadPercentage(m_level, c);
  if (p > 0) m_manager->Spread(occ, uint32_t(p));
  // Setting other fires may have ended this one, so its state is tested again before the level
  // changes.
  if (!m_active || m_occupant.get() != occ) return true;
  if (grows)
    _grow(occ, x, z);
  else
    _weaken();
  return true;
}

void goFireDisasterInstance::_weaken() {
  // Weakening below level 0 puts the fire out and leaves the occupant standing.
  if (m_level <= 0) {
    if (m_flames) m_flames->SetState(-1);
    m_manager->DisasterInstanceStopped(this, false);
    return;
  }
  --m_level;
  if (m_flames) m_flames->SetState(static_cast<signed char>(m_level + 1));
}

void goFireDisasterInstance::_grow(goOccupant* occ, uint32_t x, uint32_t z) {
  if (m_level < 2) {
    ++m_level;
    if (m_flames) m_flames->SetState(static_cast<signed char>(m_level + 1));
    return;
  }
  if (hxCast<goBuilding>(occ)) {
    // Not deleted here, since the explosion destroys itself.
    goExplosionSimulator* blast = new goExplosionSimulator;
    if (g_city) g_city->playExplosionSound(x, z);
    const float* p = m_flames ? m_flames->GetPosition() : nullptr;
    // The flame position is stored as x, altitude, z while the explosion takes x, z, altitude.
    // Without flames the cell corner at altitude 0 is used.
    blast->Init(p ? int(p[0]) : int(x << 8), p ? int(p[2]) : int(z << 8), p ? int(p[1]) : 0, 0, 0, false);
  }
  if (m_flames) m_flames->SetState(-1);
  m_level = 3;
  m_damaged = 1;
  goDisasterLayer* layer = m_manager->GetLayer();
  // The cost is taken while the occupant still stands, and before the stop, which reads it through
  // Cost().
  m_cost = layer ? uint32_t(layer->GetDemolitionCost(occ)) : 0;
  m_manager->DisasterInstanceStopped(this, true);
}

bool goFireDisasterInstance::Shutdown() {
  if (!m_active) return true;
  // Cleared first, so a second call, such as the one from the destructor, does not take the fire
  // off the manager's counts twice.
  m_active = false;
  if (m_manager) {
    if (m_onScreen) m_manager->_onScreenChanged(false);
    m_manager->_fireEnded();
  }
  m_onScreen = false;
  m_occupant = nullptr;
  delete m_flames;
  m_flames = nullptr;
  return true;
}

// ---------------------------------------------------------------------------
// Flames

goFireSimulator::goFireSimulator()
    : m_visual(nullptr), m_state(-1), m_registered(false), m_lastChange(0), m_elapsed(0), m_frame(0),
      m_position{0.0f, 0.0f, 0.0f} {}

goFireSimulator::~goFireSimulator() {
  if (m_registered && m_layer) m_layer->RemoveDisasterSimulator(this);
  if (m_visual) {
    m_visual->RemoveVisual();
    delete m_visual;
  }
}

bool goFireSimulator::Init(const HX_FILE_REF& sprite, goOccupant* occ, signed char) {
  // An existing visual means the flames were set up already; they are left as they are.
  if (m_visual) return false;
  m_visual = new goDynamicOccupant;
  m_visual->SetSprite(sprite);
  if (occ) {
    cTW3CityCoord at;
    occ->GetLocation(at);
    // Half the occupant's size is added to its location, so the flames stand in the middle of it.
    m_position[0] = float(at.x + int32_t(occ->SizeInAnimCellsX() >> 1));
    m_position[1] = float(at.altitude);
    m_position[2] = float(at.z + int32_t(occ->SizeInAnimCellsZ() >> 1));
    m_visual->SetLocation(cTW3CityCoord(int32_t(m_position[0]), int32_t(m_position[2]), int32_t(m_position[1])));
  }
  m_occupant = occ;
  // State 0 is the opening animation; Tick moves it on to state 1 after one full pass.
  SetState(0);
  if (!m_registered) {
    m_registered = true;
    m_layer = goDisasterLayer::OfCity();
    if (m_layer) m_layer->AddDisasterSimulator(this);
  }
  return true;
}

void goFireSimulator::SetState(signed char s) {
  if (!m_visual) return;
  if (s < 0) {
    // Hiding leaves the visual allocated, so a later state of 0 or more can show it again.
    if (m_visual->IsShown()) m_visual->RemoveVisual();
    m_state = -1;
    return;
  }
  if (m_state == s) return;
  // The current frame is kept, so a change of level does not restart the animation.
  m_visual->SetAnimInfo(0, s, m_frame);
  if (m_state < 0) m_visual->AddVisual();
  m_state = s;
}

bool goFireSimulator::Tick(uint32_t us) {
  m_elapsed += us;
  // The unsigned difference stays right when m_elapsed wraps past 32 bits. A frame needs more than
  // 100000 microseconds: with ticks of 30000 it changes on the fourth, at 120000.
  if (m_elapsed - m_lastChange <= 100000u) return false;
  m_lastChange = m_elapsed;
  // Frames run from 0 to 14 and then start again.
  if (++m_frame > 14) {
    m_frame = 0;
    if (m_state == 0) m_state = 1;
  }
  if (m_visual && m_state >= 0) m_visual->SetAnimInfo(0, m_state, m_frame);
  return false;
}

}  // namespace Tarnwick
