// The aura layer and the mayor rating.
#include "game/sim/tarnwick_goauralayer.h"

#include <algorithm>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Scores the city in blocks of 4 by 4 cells and turns their average into the monthly rating. _Init
// fetches the other layers and sets up the grids and the sweep, SimulationBegin resumes or
// rebuilds the record of effects in the modifier grid, and doDailySim scores a share of the blocks
// each day. The running totals become mAverageAura when the sweep's callback fires, and EndOfMonth
// records that average. Totals and sweep place are both registered, so a loaded city goes on in
// mid-pass.
HX_CLASS_IMPL_EX(goAuraLayer, "goAuraLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_VALUE("mTotalAura", mTotalAura, 0);            REG_FLAGS(1);
  REG_VALUE("mTotalCells", mTotalCells, 0u);         REG_FLAGS(1);
  REG_VALUE("mAverageAura", mAverageAura, (signed char)0); REG_FLAGS(1);
  // Where the sweep stands (a save without it starts the sweep anew).
  REG_VALUE("SweepX", m_sweepX, 0u);                  REG_FLAGS(1);
  REG_VALUE("SweepZ", m_sweepZ, 0u);                  REG_FLAGS(1);
  REG_VALUE("SweepPhase", m_sweepPhase, (unsigned char)kSweepUnset); REG_FLAGS(1);
  REG_CHILD_MAP("MayorRatingHistory", m_history);
}

cClassEffectTable goAuraLayer::mAgentToModMap;

namespace {

const cClassEffectTable::Row kAuraEffects[] = {
    {"Tarnwick::goFlora", 1, 1},         {"Tarnwick::IndDirtyLowD", -1, 0},
    {"Tarnwick::IndDirtyMedD", -2, 0},   {"Tarnwick::IndDirtyHighD", -3, 0},
    {"Tarnwick::IndAgriculture", 2, 4},  {"Tarnwick::Airport", -2, 0},
    {"Tarnwick::Seaport", -2, 0},
};

}  // namespace

goAuraLayer::goAuraLayer()
    : cModifierGridLayer("goAuraLayer", mAgentToModMap), mTotalAura(0), mTotalCells(0), mAverageAura(0),
      m_ordinances(nullptr), m_police(nullptr),
      m_fire(nullptr), m_crime(nullptr), m_pollution(nullptr), m_zones(nullptr), m_residential(nullptr),
      m_restampModifiers(false), m_blocksPerDay(0) {}

void goAuraLayer::StaticInit() {
  mAgentToModMap.Fill("goAuraLayer", kAuraEffects, std::size(kAuraEffects));
  // A building kind's "Aura", when its data carries it.
  mAgentToModMap.SetKindColumn(
      &KindEffectColumn<goBuilding::Data, &goBuilding::Data::m_aura, &goBuilding::Data::HasAura>);
}

void goAuraLayer::StaticShutdown() { mAgentToModMap.Clear(); }

bool goAuraLayer::_Init(bool newCity) {
  m_area.Reset();
  // A re-initialised layer lost its table in its shutdown.
  if (mAgentToModMap.GetCount() == 0) StaticInit();
  m_ordinances = m_city ? m_city->m_ordinanceLayer : nullptr;
  m_police = m_city ? m_city->m_policeLayer : nullptr;
  m_fire = m_city ? m_city->m_fireLayer : nullptr;
  m_crime = m_city ? m_city->m_crimeLayer : nullptr;
  m_pollution = m_city ? m_city->m_pollutionLayer : nullptr;
  m_zones = m_city ? m_city->GetZoneLayer() : nullptr;
  m_residential = m_city ? m_city->GetResidentialLayer() : nullptr;
  // All seven layers are required. The first one missing is logged and the half-built layer is
  // shut down.
  const char* missing = !m_ordinances  ? "Couldn't get pointer to ord layer."
                        : !m_police    ? "Couldn't get pointer to police layer."
                        : !m_fire      ? "Couldn't get pointer to fire layer."
                        : !m_crime     ? "Couldn't get pointer to crime layer."
                        : !m_pollution ? "Couldn't get pointer to pollution layer."
                        : !m_zones     ? "Couldn't get pointer to zone layer."
                        : !m_residential ? "Couldn't get pointer to residential layer."
                                         : nullptr;
  if (missing) {
    TW_LOG_ERROR("%s\f", missing);
    Shutdown();
    return false;
  }
  if (!_prepareHistory(newCity, "MayorRatingHistory", "Couldn't create mayor rating history.", 127,
                       RGBAf{223.0f / 255.0f, 96.0f / 255.0f, 160.0f / 255.0f, 1.0f})) {
    Shutdown();
    return false;
  }
  m_restampModifiers = _prepareGrids(newCity, 2);
  if (newCity) {
    mTotalAura = 0;
    mTotalCells = 0;
    mAverageAura = 0;
  }
  // With a Width and Height of 256 this gives 65536 / 200 = 327 blocks a day.
  m_blocksPerDay = m_values.Width() * m_values.Height() / (4u * mUpdatePeriod);
  m_sweep.Setup(kSweepPatternAura, 16);
  if (!newCity) m_sweep.Resume(m_sweepX, m_sweepZ, m_sweepPhase, m_values.Width(), m_values.Height());
  // Copies the place back into the registered fields, so a save made before the first daily step
  // already holds it.
  m_sweep.GetPlace(m_sweepX, m_sweepZ, m_sweepPhase);
  return true;
}

bool goAuraLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  _dropGrids();
  m_ordinances = nullptr;
  m_police = nullptr;
  m_fire = nullptr;
  m_crime = nullptr;
  m_pollution = nullptr;
  m_zones = nullptr;
  m_residential = nullptr;
  StaticShutdown();
  return true;
}

void goAuraLayer::_rebuildRecord(bool restamp) {
  m_applied.clear();
  goOccupantManager* s = _surface();
  goOccupantIterator it;
  if (!s || !s->GetOccupants(it, nullptr, nullptr)) return;
  for (goOccupant* o = it.Current(); o; o = it.Next()) {
    if (!CountsAsOccupied(o)) continue;
    const tClassEffect e = mAgentToModMap.Of(o);
    // An effect of zero changes no cell, so it needs no entry in the record.
    if (e.effect == 0 || !m_modifier.IsValid()) continue;
    tAppliedEffect a;
    a.effect = e.effect;
    a.rect = ReachOf(o, e.radius, m_modifier.Width(), m_modifier.Height());
    // A grid that came with the save already contains these effects, and stamping them again would
    // count them twice.
    if (restamp) Stamp(m_modifier, a.rect, a.effect);
    m_applied[o] = a;
  }
}

bool goAuraLayer::SimulationBegin() {
  if (!_surface()) return false;
  // The modifier grid is kept by the events and saved with the record of
  // who applied what; a save without the record rebuilds it (and the grid,
  // when it had to be recreated).
  if (!_resumeRecord() && m_applied.empty()) _rebuildRecord(m_restampModifiers);
  // Cleared so that a later begin cannot stamp the same effects a second time.
  m_restampModifiers = false;
  _listen();
  return cLayerAgent::SimulationBegin();
}

int32_t goAuraLayer::PoliceTerm(uint32_t p) {
  const float above = float(mOppressivePoliceCoverageEffect - mOptimalPoliceCoverageEffect) /
                      float(255 - mOptimalPoliceCoverage);
  const float below = float(mOptimalPoliceCoverageEffect - mInadequatePoliceCoverageEffect) /
                      float(mOptimalPoliceCoverage);
  // Two straight lines meet at the optimum: coverage 50 gives 20 - 50 * 0.2 = 10, 100 gives 20,
  // and 200 gives 20 - 19.35, cut to 0. Too much police lowers the aura again.
  if (p > mOptimalPoliceCoverage)
    return int32_t(float(mOptimalPoliceCoverageEffect) + float(p - mOptimalPoliceCoverage) * above);
  return int32_t(float(mOptimalPoliceCoverageEffect) - float(mOptimalPoliceCoverage - p) * below);
}

int32_t goAuraLayer::EducationTerm(uint32_t e) {
  // The product comes before the integer division to keep precision. 135 gives 40 * 15 / 30 = 20,
  // 35 gives -80 * 35 / 70 = -40, and 71 to 119 give 0.
  if (e >= kHighEQThreshold) return kHighEQFactor * (int32_t(e) - kHighEQThreshold) / (150 - kHighEQThreshold);
  if (e <= kLowEQThreshold) return kLowEQFactor * (kLowEQThreshold - int32_t(e)) / kLowEQThreshold;
  return 0;
}

int32_t goAuraLayer::LifeExpectancyTerm(uint32_t l) {
  // The same shape as EducationTerm: 82 gives 60 * 7 / 14 = 30, 30 gives -120 * 30 / 60 = -60, and
  // 61 to 74 give 0.
  if (l >= kHighLEThreshold) return kHighLEFactor * (int32_t(l) - kHighLEThreshold) / (89 - kHighLEThreshold);
  if (l <= kLowLEThreshold) return kLowLEFactor * (kLowLEThreshold - int32_t(l)) / kLowLEThreshold;
  return 0;
}

int32_t goAuraLayer::CellTerms(uint32_t x, uint32_t z, int32_t eqTerm, int32_t leTerm) const {
  uint8_t police = 0, fire = 0, crime = 0;
  if (m_police) m_police->GetValue(x, z, police);
  if (m_fire) m_fire->GetValue(x, z, fire);
  if (m_crime) m_crime->GetValue(x, z, crime);
  int32_t c = PoliceTerm(police);
  c += fire / mFireCoverageFactor;
  // The factors here are divisors that carry the sign, so a larger one weakens the term: crime 40
  // gives -10, and crime 3 is cut to 0.
  c += crime / mCrimeFactor;
  if (m_pollution) {
    uint32_t air = 0, water = 0, garbage = 0;
    m_pollution->GetAirValue(x, z, air);
    m_pollution->GetWaterValue(x, z, water);
    m_pollution->GetGarbageValue(x, z, garbage);
    c += int32_t(air) / mAirPollutionFactor;
    c += int32_t(water) / mWaterPollutionFactor;
    // A flat penalty, the same for a little garbage as for a lot.
    if (garbage != 0) c += mStandingGarbageFactor;
    if (m_pollution->IsRadioactive(x, z)) c += mRadiationFactor;
  }
  return c + eqTerm + leTerm;
}

bool goAuraLayer::doDailySim() {
  if (!m_values.IsValid() || !m_modifier.IsValid()) return true;
  int32_t ordinances = 0;
  if (m_ordinances) {
    if (m_ordinances->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_ParkingFines)) ordinances += kParkingFineOrdEffect;
    if (m_ordinances->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_AlternateDayDriving))
      ordinances += kAltDrivingOrdEffect;
    if (m_ordinances->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_NukeFree)) ordinances += kNukeFreeOrdEffect;
  }
  // Education and life expectancy are city-wide figures, so they are worked out once a day and
  // added to each building cell.
  const int32_t eq = m_residential ? EducationTerm(m_residential->GetAgeCohortEQ(0, 89)) : 0;
  const int32_t le = m_residential ? LifeExpectancyTerm(m_residential->GetAgeCohortLE(0, 89)) : 0;
  goOccupantManager* surface = _surface();
  const uint32_t w = m_values.Width(), h = m_values.Height();
  for (uint32_t i = 0; i < m_blocksPerDay; ++i) {
    const uint32_t x = m_sweep.X(), z = m_sweep.Z();
    // The class effects enter once per block while the other terms enter once per building cell.
    // With a modifier of 6 and three cells of 20 each the block scores (6 + 60) / 3 = 22.
    int32_t c = m_modifier.At(x, z);
    int32_t n = 0;
    m_area.Include(int32_t(x), int32_t(z), int32_t(x + 3), int32_t(z + 3));
    for (uint32_t k = 0; k < 16; ++k) {
      // The low two bits of k are the column and the rest is the row: k = 6 is the cell at x + 2,
      // z + 1.
      const uint32_t cx = x + (k & 3), cz = z + (k >> 2);
      if (cx >= w || cz >= h) continue;
      goOccupant* occ = nullptr;
      // Cells without a building are left out of the count. A block with none scores 0 and does
      // not weigh on the city average.
      if (!surface || !surface->GetOccupantAtCell(cx, cz, &occ) || !hxCast<goBuilding>(occ)) continue;
      c += CellTerms(cx, cz, eq, le) + ordinances;
      ++n;
    }
    int8_t a = 0;
    if (n > 0) {
      a = int8_t(std::clamp(c / n, -127, 127));
      // Weighted by building cells, so a full block counts sixteen times as much as a block with
      // one.
      mTotalAura += int32_t(a) * n;
      mTotalCells += uint32_t(n);
    }
    m_values.At(x, z) = a;
    m_sweep.Advance(w, h, [this] {
      // The cell count is cast to signed first, as dividing by an unsigned value would turn a
      // negative total into a huge one. A total of -300 over 40 cells gives -7.
      mAverageAura = mTotalCells ? int8_t(mTotalAura / int32_t(mTotalCells)) : 0;
      mTotalAura = 0;
      mTotalCells = 0;
    });
  }
  m_sweep.GetPlace(m_sweepX, m_sweepZ, m_sweepPhase);
  return true;
}

// The history takes unsigned values, so the rating is shifted up by 127: -127 is stored as 0, 0 as
// 127 and 127 as 254.
void goAuraLayer::EndOfMonth() { _pushHistory(m_history, uint32_t(int32_t(mAverageAura) + 127)); }

}  // namespace Tarnwick
