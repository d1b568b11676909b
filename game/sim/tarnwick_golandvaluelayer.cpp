// The land value layer: registration, its tables, the modifier grids kept
// from occupant events, the water map, the daily sweep and the save form.
#include "game/sim/tarnwick_golandvaluelayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/game/enSession.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/gv/gvFileIter.h"
#include "game/sim/tarnwick_occupantlisten.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// name                    member                default
HX_CLASS_IMPL_EX(goLandValueLayer, "goLandValueLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_VALUE("mAverageValue",       mAverageValue,       (unsigned short)0); REG_FLAGS(1);
  REG_VALUE("mTotalValueLastCycle", mTotalValueLastCycle, 0);               REG_FLAGS(1);
  REG_VALUE("mTotalValueAccum",    mTotalValueAccum,    0);                 REG_FLAGS(1);
  REG_VALUE("mCellCount",          mCellCount,          0u);                REG_FLAGS(1);
  // Where the sweep stands (a save without it starts the sweep anew).
  REG_VALUE("SweepX",              m_sweepX,            0u);                REG_FLAGS(1);
  REG_VALUE("SweepZ",              m_sweepZ,            0u);                REG_FLAGS(1);
  REG_VALUE("SweepPhase",          m_sweepPhase,        (unsigned char)kSweepUnset); REG_FLAGS(1);
  REG_CHILD_MAP("ValueHistory", m_history);
}

uint8_t goLandValueLayer::mResMinCCEffect = 0, goLandValueLayer::mComMinCCEffect = 0,
        goLandValueLayer::mIndMinCCEffect = 0;
uint8_t goLandValueLayer::mResMinCCDistPct = 0, goLandValueLayer::mComMinCCDistPct = 0,
        goLandValueLayer::mIndMinCCDistPct = 0;
const float goLandValueLayer::mHiRadPolluteFactor = -1.0f;
// Each pair feeds term(). The low factor is the gain at a value of 0, given a neutral point above
// 0, and the high factor is the change at the top of the scale: air pollution of 0 adds 0.25 to
// the multiplier, 32767 takes 7 off it.
const float goLandValueLayer::mHiAirPolluteFactor = -7.0f, goLandValueLayer::mLowAirPolluteFactor = 0.25f;
const float goLandValueLayer::mHiWaterPolluteFactor = -9.0f, goLandValueLayer::mLowWaterPolluteFactor = 0.1f;
const float goLandValueLayer::mHiGarbagePolluteFactor = -400.0f, goLandValueLayer::mLowGarbagePolluteFactor = 0.0f;
const float goLandValueLayer::mHiCrimeFactor = -1.9f, goLandValueLayer::mLowCrimeFactor = 0.2f;
const float goLandValueLayer::mHomelessShelterOrdEffect = 0.05f;
// Shared by all layers of this class. _Shutdown empties this table and the three lists below
// through StaticShutdown, so StaticInit has to run again before they are next used.
ClassEffectTable<goLandValueLayer::tModifier> goLandValueLayer::mAgentToModMap;
goLandValueLayer::tCCList goLandValueLayer::mResCCEffectList, goLandValueLayer::mComCCEffectList,
    goLandValueLayer::mIndCCEffectList;

namespace {

// population   residential  commercial  industrial
const uint32_t kCCPoints[22][4] = {
    {0, 45, 45, 10},          {1000, 46, 46, 12},       {5000, 47, 47, 14},       {10000, 48, 48, 16},
    {15000, 49, 49, 20},      {20000, 50, 50, 22},      {30000, 51, 51, 27},      {45000, 52, 60, 30},
    {70000, 58, 65, 33},      {100000, 61, 72, 37},     {150000, 67, 85, 40},     {200000, 75, 97, 45},
    {250000, 82, 115, 52},    {300000, 92, 127, 60},    {350000, 103, 138, 67},   {400000, 114, 150, 76},
    {650000, 125, 165, 85},   {800000, 138, 185, 95},   {1000000, 150, 205, 106}, {1500000, 160, 210, 115},
    {2000000, 165, 215, 120}, {2500000, 166, 217, 122}};

typedef ClassEffectTable<goLandValueLayer::tModifier>::Row ModRow;
// Puts the namespace in front, so the rows are keyed by qualified class name.
#define TW_M(NAME, R, C, I, O) {"Tarnwick::" NAME, {R, C, I, O}}
// class                          res   com  ind  other
const ModRow kModifiers[] = {
    TW_M("goFlora",                   5,    5,   2,   4),
    TW_M("ComLowDMedHighLV",          3,    0,   0,   0),
    TW_M("IndDirtyLowD",            -20,  -10,  -1,   0),
    TW_M("IndDirtyMedD",            -40,  -20,  -2,   0),
    TW_M("IndDirtyHighD",           -60,  -30,  -5,   0),
    TW_M("goPowerLineOccupant",     -15,  -15,   0,   0),
    TW_M("goRoad",                    1,    3,   2,   0),
    TW_M("goRail",                   -1,    0,   0,   0),
    TW_M("Landfill",                -80,  -60, -20,   0),
    TW_M("Airport",                  -7,    4,   2,   0),
    TW_M("Seaport",                  -7,    2,   4,   0),
};
#undef TW_M

// The term of a pollution-like value against its neutral point.
float term(float v, float neutral, float top, float low, float high) {
  // Falls in a straight line from low at 0 to nothing at the neutral point, then on towards high
  // at top. For crime with a neutral point of 55, a value of 11 gives 44 * 0.2 / 55 = 0.16 and a
  // value of 155 gives 100 * -1.9 / 200 = -0.95. A neutral point of 0 does not lead to a division
  // by zero, since the callers pass unsigned values and none lies below it.
  if (v < neutral) return (neutral - v) * low / neutral;
  if (v > neutral) return (v - neutral) * high / (top - neutral);
  return 0.0f;
}

}  // namespace

// What a day reads once.
struct goLandValueLayer::tDay {
  bool shelters = false;
  uint32_t cx = 0, cz = 0;
  // These arrays are indexed by tCategory and have no entry for kOther, so _computeBlock tests for
  // that category before it reads them.
  uint8_t max[3] = {0, 0, 0}, min[3] = {0, 0, 0};
  // Kept at 1 or more because the slope is divided by it.
  uint32_t dist[3] = {1, 1, 1};
  float slope[3] = {0, 0, 0};
};

// m_mod lets loops run over the four grids in the order residential, commercial, industrial,
// other. The effect arrays in _stamp, the saved stamps and the grid names follow the same order,
// so a change has to be made in all of them.
goLandValueLayer::goLandValueLayer()
    : m_mod{&mResModMap, &mComModMap, &mIndModMap, &mOtherModMap} {
  m_sweep.Setup(kSweepPatternLandValue, 8);
}

goLandValueLayer::~goLandValueLayer() { MemoryManager::Free(MEM_MAIN, mWaterMap); }

// ---------------------------------------------------------------------------
// Tables

void goLandValueLayer::StaticInit() {
  mResMinCCEffect = 45;
  mResMinCCDistPct = 80;
  mComMinCCEffect = 45;
  mComMinCCDistPct = 60;
  mIndMinCCEffect = 10;
  mIndMinCCDistPct = 100;
  tCCList* lists[3] = {&mResCCEffectList, &mComCCEffectList, &mIndCCEffectList};
  for (int c = 0; c < 3; ++c) {
    lists[c]->clear();
    // The key is the population in thousands, 0 to 2500, which differs for each row. doCCMaxCalc
    // walks the list from its first node and needs it in rising order of population.
    for (const auto& p : kCCPoints) {
      tCCEffect e;
      e.mPopulation = p[0];
      e.mEffect = uint8_t(p[c + 1]);
      (*lists[c])[p[0] / 1000] = e;
    }
  }
  mAgentToModMap.Fill(kModifiers, sizeof kModifiers / sizeof kModifiers[0]);
  // Reads an occupant's four effects from its own building data. It returns false, with out
  // untouched, when there is no such data or it carries no land value.
  mAgentToModMap.SetKindColumn([](const goOccupant* occ, tModifier& out) {
    const goBuilding::Data* d = goBuilding::Data::Of(occ);
    if (!d || !d->HasLandValue()) return false;
    out.mResEffect = int8_t(d->m_landValue[0]);
    out.mComEffect = int8_t(d->m_landValue[1]);
    out.mIndEffect = int8_t(d->m_landValue[2]);
    out.mOtherEffect = int8_t(d->m_landValue[3]);
    return true;
  });
}

void goLandValueLayer::StaticShutdown() {
  mResCCEffectList.clear();
  mComCCEffectList.clear();
  mIndCCEffectList.clear();
  mAgentToModMap.Clear();
}

// Interpolates between the two points around the population. In the residential list 1250000 lies
// halfway between 1000000 (150) and 1500000 (160) and gives 155. An empty list gives 0, and a
// population past the last point gives that point's effect.
uint8_t goLandValueLayer::doCCMaxCalc(const tCCList& list, uint32_t population) {
  const tCCList::Node* at = list.getFirst();
  if (!at) return 0;
  while (at->next && at->next->value.mPopulation <= population) at = at->next;
  if (!at->next) return at->value.mEffect;
  const tCCEffect& a = at->value;
  const tCCEffect& b = at->next->value;
  // The difference is added to the lower point, so a list has to rise with population, as all
  // three do.
  const uint64_t rise = a.mEffect > b.mEffect ? a.mEffect - b.mEffect : b.mEffect - a.mEffect;
  return uint8_t(a.mEffect + (uint64_t(population) - a.mPopulation) * rise / (b.mPopulation - a.mPopulation));
}

// Airports and plopped buildings are rated as commercial land and seaports as industrial. A type
// without a case is kOther, which gets no city centre effect and uses the fourth modifier grid.
goLandValueLayer::tCategory goLandValueLayer::CategoryOf(uint8_t t) {
  switch (t) {
    case goZoneLayer::kLowDensityResidential:
    case goZoneLayer::kMedDensityResidential:
    case goZoneLayer::kHighDensityResidential:
      return kResidential;
    case goZoneLayer::kLowDensityCommercial:
    case goZoneLayer::kMedDensityCommercial:
    case goZoneLayer::kHighDensityCommercial:
    case goZoneLayer::kAirport:
    case goZoneLayer::kPloppedBuilding:
      return kCommercial;
    case goZoneLayer::kLowDensityIndustrial:
    case goZoneLayer::kMedDensityIndustrial:
    case goZoneLayer::kHighDensityIndustrial:
    case goZoneLayer::kSeaport:
      return kIndustrial;
    default:
      return kOther;
  }
}

// ---------------------------------------------------------------------------
// Occupants and modifier grids

void goLandValueLayer::_stamp(const tApplied& ap, int sign) {
  if (!mResModMap.IsValid()) return;
  // Cuts the inclusive rectangle off at the last column and row. One that starts past the edge
  // leaves the loops with nothing to do.
  const uint32_t x1 = std::min(ap.x1, mResModMap.Width() - 1), z1 = std::min(ap.z1, mResModMap.Height() - 1);
  const int16_t e[4] = {int16_t(sign * ap.mod.mResEffect), int16_t(sign * ap.mod.mComEffect),
                        int16_t(sign * ap.mod.mIndEffect), int16_t(sign * ap.mod.mOtherEffect)};
  for (uint32_t x = ap.x0; x <= x1; ++x)
    for (uint32_t z = ap.z0; z <= z1; ++z)
      for (int c = 0; c < 4; ++c) {
        int16_t& v = m_mod[c]->At(x, z);
        // Adds in uint16_t so that a sum out of range wraps round. Taking the same stamp off again
        // then restores the earlier number exactly, which a clamped sum would not do.
        v = int16_t(uint16_t(v) + uint16_t(e[c]));
      }
}

// Keeps in m_applied what each occupant added, so a removal takes off exactly that, even if its
// effects or rectangle would be worked out differently by then. A second insertion of the same
// occupant is ignored, and so is the removal of one without a record.
bool goLandValueLayer::occupantChanged(tChangeType type, goOccupant* occ) {
  if (!occ) return false;
  if (type == kInserted) {
    if (!CountsAsOccupied(occ) || m_applied.count(occ)) return true;
    tApplied ap;
    ap.mod = mAgentToModMap.Of(occ);
    if (ap.mod.IsZero()) return true;
    sIGZRectUint32 r;
    occ->GetBoundingRectInCellCoords(r);
    ap.x0 = r.x0;
    ap.z0 = r.z0;
    ap.x1 = r.x1;
    ap.z1 = r.z1;
    _stamp(ap, 1);
    m_applied[occ] = ap;
  } else if (type == kRemoved) {
    const auto found = m_applied.find(occ);
    if (found == m_applied.end()) return true;
    // Copied out first, because the erase on the next line ends the life of the map entry.
    const tApplied ap = found->second;
    m_applied.erase(found);
    _stamp(ap, -1);
  }
  return true;
}

e_evResult goLandValueLayer::OccupantInserted(const goOccupantManager::geInserted* ev) {
  occupantChanged(kInserted, ev->occupant);
  return EV_RESULT_NONE;
}
e_evResult goLandValueLayer::OccupantRemoved(const goOccupantManager::geRemoved* ev) {
  // A rebuild of the grids taken in slices holds the occupant it goes on
  // with at its next slice: one removed in between is passed over.
  if (m_slice.rebuilding && m_slice.occupants.Current() == ev->occupant) m_slice.occupants.Next();
  occupantChanged(kRemoved, ev->occupant);
  return EV_RESULT_NONE;
}

// Rebuilds in one go: a callback that always answers true means the rebuild does not pause.
// Smoothing has to wait until the last occupant is stamped.
void goLandValueLayer::recalcModMaps() {
  _beginModRebuild();
  _continueModRebuild([] { return true; });
  _smoothModMaps();
}

// Starts the grids again from zero. Between rebuilds, occupant events add and subtract raw stamps
// on values that have already been smoothed, and the rebuild at the end of each sweep removes the
// resulting drift.
void goLandValueLayer::_beginModRebuild() {
  goOccupantManager* mgr = _surface();
  m_slice.occupants = goOccupantIterator();
  m_slice.rebuilding = mgr && mgr->GetOccupants(m_slice.occupants, nullptr, nullptr);
  // Without an iterator nothing has been cleared yet, so the grids and the records stay as they
  // were.
  if (!m_slice.rebuilding) return;
  // Has to be emptied along with the grids: occupantChanged passes over an occupant with a record,
  // so a leftover one would be missing from the new grids.
  m_applied.clear();
  for (int c = 0; c < 4; ++c) m_mod[c]->Clear();
}

// Returns false when it pauses with occupants left and true when the rebuild is done or none is
// under way. An occupant inserted between two slices is stamped by its own event, and its record
// in m_applied stops a second stamp if the iterator comes to it.
bool goLandValueLayer::_continueModRebuild(const std::function<bool()>& more) {
  // The clock is read once every this many occupants.
  constexpr uint32_t kBatch = 256;
  uint32_t n = 0;
  while (m_slice.rebuilding) {
    goOccupant* o = m_slice.occupants.Current();
    if (!o) {
      m_slice.rebuilding = false;
      m_slice.occupants = goOccupantIterator();
      break;
    }
    occupantChanged(kInserted, o);
    m_slice.occupants.Next();
    // The clock is asked only while another occupant is waiting, so a rebuild that has just run
    // out of work is not reported as paused.
    if (++n % kBatch == 0 && m_slice.occupants.Current() && !more()) return false;
  }
  return true;
}

void goLandValueLayer::_smoothModMaps() {
  if (!mValueMap.IsValid() || !mResModMap.IsValid()) return;
  const int32_t W = int32_t(mValueMap.Width()), H = int32_t(mValueMap.Height());
  // Each pass replaces a sample, taken every 4 cells, by the mean of itself and its neighbours. It
  // works in place, so neighbours visited earlier already hold their new values and the loop order
  // affects the result.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t bx = 0; bx < W; bx += 4)
      for (int32_t bz = 0; bz < H; bz += 4) {
        int16_t sum[4] = {0, 0, 0, 0};
        int32_t n = 0;
        for (int32_t a = -4; a <= 4; a += 4)
          for (int32_t b = -4; b <= 4; b += 4) {
            const int32_t x = bx + a, z = bz + b;
            if (x < 0 || z < 0 || x >= W || z >= H) continue;
            ++n;
            for (int c = 0; c < 4; ++c) sum[c] = int16_t(uint16_t(sum[c]) + uint16_t(m_mod[c]->At(x, z)));
          }
        // Divides by the samples found on the map, 9 inside and 4 in a corner, so the edge is not
        // pulled towards 0. A corner sample of 80 with three neighbours of 0 becomes 20.
        for (int c = 0; c < 4; ++c) m_mod[c]->At(bx, bz) = int16_t(sum[c] / n);
      }
}

// ---------------------------------------------------------------------------
// Water

uint8_t goLandValueLayer::GetWaterCloseness(uint32_t x, uint32_t z) const {
  // The map holds one byte for each block of 2 by 2 cells, hence the shifts: cells (6, 7) and (7,
  // 6) both read column 3 of row 3. Off the map, or before it is allocated, the answer is 0.
  if (!mWaterMap || (x >> 1) >= m_waterSide || (z >> 1) >= m_waterSide) return 0;
  return mWaterMap[size_t(z >> 1) * m_waterSide + (x >> 1)];
}

// Spreads the water outwards one block a step and counts for how many steps each block has been
// reached. A wet block ends at kMaxDistFromWater + 1, a block k away at k less, and one beyond
// kMaxDistFromWater at 0. Spreading along x and then along z makes a diagonal neighbour as near as
// a straight one.
void goLandValueLayer::generateDistanceMap() {
  const uint32_t L = m_waterSide;
  if (!mWaterMap || !L || !m_terrain) return;
  const size_t n = size_t(L) * L;
  uint8_t* t = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_MAIN, n * 2));
  // A failed allocation leaves the previous closeness in place.
  if (!t) return;
  // One allocation holds both buffers: t in the first half, the copy of the step before in the
  // second.
  uint8_t* prev = t + n;
  const uint32_t cells = L * 2;
  for (uint32_t bz = 0; bz < L; ++bz)
    for (uint32_t bx = 0; bx < L; ++bx) {
      bool wet = false;
      for (uint32_t k = 0; k < 4 && !wet; ++k) {
        // Bit 0 of k steps along x and bit 1 along z, which visits the block's four cells; one
        // water cell is enough to make the block wet.
        const uint32_t x = bx * 2 + (k & 1), z = bz * 2 + (k >> 1);
        wet = x < cells && z < cells && m_terrain->IsWater(x, z);
      }
      t[size_t(bz) * L + bx] = mWaterMap[size_t(bz) * L + bx] = wet ? 1 : 0;
    }
  for (int step = 0; step < kMaxDistFromWater; ++step) {
    // The spread reads from a copy. Read from t itself, a wet block would run down the rest of its
    // row in a single step.
    std::memcpy(prev, t, n);
    for (uint32_t z = 0; z < L; ++z)
      for (uint32_t x = 0; x < L; ++x) {
        const size_t i = size_t(z) * L + x;
        t[i] = prev[i] | (x > 0 ? prev[i - 1] : 0) | (x + 1 < L ? prev[i + 1] : 0);
      }
    std::memcpy(prev, t, n);
    for (uint32_t z = 0; z < L; ++z)
      for (uint32_t x = 0; x < L; ++x) {
        const size_t i = size_t(z) * L + x;
        t[i] = prev[i] | (z > 0 ? prev[i - L] : 0) | (z + 1 < L ? prev[i + L] : 0);
        // Added only after the z half, so each step counts once for a block.
        mWaterMap[i] = uint8_t(mWaterMap[i] + t[i]);
      }
  }
  MemoryManager::Free(MEM_MAIN, t);
}

// ---------------------------------------------------------------------------
// The sweep

void goLandValueLayer::_computeMaxima() {
  // The supply of the residential valve stands in for the population in all three lists. Without
  // the valve it is 0, and the maxima are those of the first table row: 45, 45 and 10.
  const uint32_t supply = m_resValve ? uint32_t(m_resValve->GetTotalSupply()) : 0;
  mResCCMax = doCCMaxCalc(mResCCEffectList, supply);
  mComCCMax = doCCMaxCalc(mComCCEffectList, supply);
  mIndCCMax = doCCMaxCalc(mIndCCEffectList, supply);
}

void goLandValueLayer::_prepareDay(tDay& d) const {
  d.shelters = m_ordinances && m_ordinances->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_Shelters);
  d.cx = m_buildings ? m_buildings->GetCentreX() : 0;
  d.cz = m_buildings ? m_buildings->GetCentreZ() : 0;
  const uint8_t maxima[3] = {mResCCMax, mComCCMax, mIndCCMax};
  const uint8_t minima[3] = {mResMinCCEffect, mComMinCCEffect, mIndMinCCEffect};
  const uint8_t pct[3] = {mResMinCCDistPct, mComMinCCDistPct, mIndMinCCDistPct};
  const uint32_t side = m_city ? (m_city->CellCountX() + m_city->CellCountZ()) / 2 : 0;
  for (int c = 0; c < 3; ++c) {
    d.max[c] = maxima[c];
    d.min[c] = minima[c];
    // Turns the percentage into a reach in cells. On a map of 256 by 256 this gives 204 for
    // residential, 153 for commercial and 256 for industrial land. With a residential maximum of
    // 150 the slope is then (45 - 150) / 204, about -0.51 a cell.
    d.dist[c] = std::max<uint32_t>(pct[c] * side / 100, 1);
    d.slope[c] = (float(minima[c]) - float(maxima[c])) / float(d.dist[c]);
  }
}

// Rates a block of 2 by 2 cells, with x and z even, and stores one value for it. Each cell gets a
// base from its distance to the centre and the lie of the land, multiplied by 1 plus the terms for
// pollution, crime, modifiers and ordinance; the block takes the mean of the four.
void goLandValueLayer::_computeBlock(const tDay& d, uint32_t x, uint32_t z) {
  const uint32_t W = mValueMap.Width(), H = mValueMap.Height();
  m_area.Include(int32_t(x), int32_t(z), int32_t(x + 1), int32_t(z + 1));
  float mod[4];
  // The grids hold hundredths, and the limit keeps any pile of stamps within 1.5 either way.
  for (int c = 0; c < 4; ++c) mod[c] = float(std::clamp<int32_t>(m_mod[c]->At(x, z), -150, 150)) / 100.0f;
  const uint8_t wc = GetWaterCloseness(x, z);
  int32_t w = (wc >= 1 && wc <= kMaxDistFromWater + 1) ? kWaterEffect * wc / (kMaxDistFromWater + 1) : 0;
  if (m_terrain) {
    uint8_t dirt = 0;
    m_terrain->GetVertexAltitudeDirt(x, z, dirt);
    const uint8_t h = uint8_t(dirt - m_terrain->GetGlobalSeaLevel());
    if (h > mAverageAltitude) {
      // The hill effect grows with height until 8 times the average altitude. With an average of
      // 20, a height of 80 earns half of kHillEffect and 160 or more earns all of it. An average
      // of 0 uses 1, which avoids dividing by zero.
      const int32_t J = mAverageAltitude ? 8 * mAverageAltitude : 1;
      w += kHillEffect * std::min<int32_t>(J, h) / J;
    }
  }
  const float S = 1.0f + float(w) / 100.0f;
  uint8_t zone[4] = {0, 0, 0, 0};
  bool anyCom = false, anyRes = false, anyInd = false;
  for (int i = 0; i < 4; ++i) {
    const uint32_t cx = x + (i & 1), cz = z + (i >> 1);
    if (m_zone && cx < W && cz < H) m_zone->GetValue(cx, cz, zone[i]);
    if (zone[i] == 0 || zone[i] > 22) continue;
    const tCategory c = CategoryOf(zone[i]);
    anyCom |= c == kCommercial;
    anyRes |= c == kResidential;
    anyInd |= c == kIndustrial;
  }
  // A cell without a zone is rated with its block. Commercial land in the block decides first,
  // then residential, then industrial; with none of them the type stays 0 and the cell is not
  // counted in the average.
  const uint8_t fallback = anyCom ? 5 : anyRes ? 1 : anyInd ? 9 : 0;
  int32_t sum = 0;
  uint32_t counted = 0;  // the block's cells of a zone (or taking the block's)
  for (int i = 0; i < 4; ++i) {
    // On a map with an odd side the last block reaches over the edge, and its missing cells repeat
    // the last column or row.
    const uint32_t cx = std::min(x + (i & 1), W - 1), cz = std::min(z + (i >> 1), H - 1);
    const uint8_t t = zone[i] ? zone[i] : fallback;
    const uint32_t dx = uint32_t(std::abs(int64_t(d.cx) - cx)), dz = uint32_t(std::abs(int64_t(d.cz) - cz));
    // Approximates the straight distance without a square root: 30 by 40 cells gives 40 + 15 = 55,
    // where the exact distance is 50.
    const uint32_t D = std::max(dx, dz) + std::min(dx, dz) / 2;
    const tCategory cat = CategoryOf(t);
    float E = 0.0f, m = mod[kOther];
    if (cat != kOther) {
      // Falls from the maximum at the centre to the minimum at the reach and stays there beyond
      // it. With a maximum of 150 and a reach of 204, a distance of 102 gives 150 - 52 = 98.
      E = D <= d.dist[cat] ? float(d.max[cat] + int32_t(float(D) * d.slope[cat])) : float(d.min[cat]);
      m = mod[cat];
    }
    // The added 1 gives cells of kOther, whose E is 0, something for the multiplier below to work
    // on.
    const float B = float(int32_t(S * (E + 1.0f)));
    float P = 0.0f;
    if (m_pollution) {
      // A term of -1 cancels the 1 in the multiplier, so a radioactive cell keeps only what its
      // other terms bring.
      if (m_pollution->IsRadioactive(cx, cz)) P = mHiRadPolluteFactor;
      uint32_t v = 0;
      m_pollution->GetAirValue(cx, cz, v);
      P += term(float(v), float(mAverageAirPollution), 32767.0f, mLowAirPolluteFactor, mHiAirPolluteFactor);
      m_pollution->GetWaterValue(cx, cz, v);
      P += term(float(v), float(mAverageWaterPollution), 32767.0f, mLowWaterPolluteFactor, mHiWaterPolluteFactor);
      m_pollution->GetGarbageValue(cx, cz, v);
      // The garbage's neutral point is 0: nothing lies below it.
      if (v > mAverageGarbagePollution)
        P += float(v - mAverageGarbagePollution) * mHiGarbagePolluteFactor / float(32767 - mAverageGarbagePollution);
    }
    uint8_t crime = 0;
    if (m_crime) m_crime->GetValue(cx, cz, crime);
    const float K = term(float(crime), float(mAverageCrime), 255.0f, mLowCrimeFactor, mHiCrimeFactor);
    const float O = d.shelters ? mHomelessShelterOrdEffect : 0.0f;
    // A base of 99 with 0.1 from low crime and 0.05 from the modifiers gives 99 * 1.15, cut to
    // 113. The result may be negative. The brackets fix the order of the float additions, since
    // another grouping can round differently and move the truncated value by one.
    const int32_t V = int32_t(B * ((((P + 1.0f) + K) + m) + O));
    if (t != 0) ++counted;
    sum += V;
  }
  int32_t value = sum / 4;
  // The limits are applied to the mean and not to the single cells, so a very poor cell pulls its
  // neighbours down first. A block that has been computed holds at least 1.
  value = value > 255 ? 255 : value <= 0 ? 1 : value;
  mValueMap.At(x, z) = uint8_t(value);
  // The average is of the land value the counted cells hold (their block's,
  // 1 to 255): a cell's raw sum below 0 would otherwise outweigh the value of
  // its neighbours, and a polluted quarter would take the city's to 0.
  mTotalValueAccum = int32_t(uint32_t(mTotalValueAccum) + uint32_t(value) * counted);
  mCellCount += counted;
}

void goLandValueLayer::ComputeBlock(uint32_t x, uint32_t z) {
  if (!mValueMap.IsValid() || x >= mValueMap.Width() || z >= mValueMap.Height()) {
    TW_LOG_WARNING("^Ycell (%u, %u) is off the map.^^\f", x, z);
    return;
  }
  tDay d;
  _prepareDay(d);
  // Clearing the lowest bit finds the block of the cell: (7, 10) becomes (6, 10).
  _computeBlock(d, x & ~1u, z & ~1u);
}

// The unsliced form of what _daySlice does when the sweep wraps, in the same order: maxima, grids,
// then the averages.
void goLandValueLayer::EndOfSweep() {
  _computeMaxima();
  recalcModMaps();
  _endOfSweepRest();
}

void goLandValueLayer::_endOfSweepRest() {
  mTotalValueLastCycle = mTotalValueAccum;
  if (mCellCount == 0) {
    mAverageValue = 0;
  } else {
    // A negative total counts as 0, as it would otherwise turn into a huge unsigned number and
    // give an average of 255.
    const uint32_t acc = mTotalValueAccum < 0 ? 0 : uint32_t(mTotalValueAccum);
    mAverageValue = uint16_t(std::min<uint32_t>(acc / mCellCount, 255));
  }
  mTotalValueAccum = 0;
  mCellCount = 0;
  // Refreshed only here, so that all blocks of the next sweep are measured against the same
  // altitude.
  if (m_terrain) mAverageAltitude = m_terrain->GetAverageAltitude();
}

bool goLandValueLayer::doDailySim() {
  _daySlice([] { return true; });
  return true;
}

// Does a day's blocks and can stop part way: false means paused, to be called again, and true
// means the day is done. What a later call needs is kept in m_slice and m_sliceDay, so the inputs
// read at the start of the day also hold for its remaining slices.
bool goLandValueLayer::_daySlice(const std::function<bool()>& more) {
  if (!mValueMap.IsValid() || !mResModMap.IsValid()) {
    m_slice.underWay = false;
    return true;
  }
  // The clock is read once every this many blocks.
  constexpr uint32_t kBatch = 32;
  if (!m_slice.underWay) {
    if (!m_sliceDay) m_sliceDay = std::make_unique<tDay>();
    *m_sliceDay = tDay();
    _prepareDay(*m_sliceDay);
    m_slice.underWay = true;
    m_slice.blocks = 0;
  }
  tDay& d = *m_sliceDay;
  for (;;) {
    // Comes before the test for the end of the day, so a sweep that wraps on the day's last block
    // still finishes its rebuild and averages before the day counts as done.
    if (m_slice.sweepEnding) {
      // The sweep's end: the maxima were taken, the grids are being rebuilt.
      if (!_continueModRebuild(more)) return false;
      m_slice.sweepEnding = false;
      _smoothModMaps();
      _endOfSweepRest();
      // The sweep's end has changed the maxima, so the rest of the day's blocks need new slopes.
      _prepareDay(d);
      if (m_slice.blocks < m_cellsPerDay && !more()) return false;
    }
    if (m_slice.blocks >= m_cellsPerDay) break;
    _computeBlock(d, m_sweep.X(), m_sweep.Z());
    ++m_slice.blocks;
    bool wrapped = false;
    m_sweep.Advance(mValueMap.Width(), mValueMap.Height(), [&] { wrapped = true; });
    if (wrapped) {
      // Maxima are taken before the rebuild, which may stretch over several slices. No block is
      // computed in between, so none is rated against half filled grids.
      _computeMaxima();
      _beginModRebuild();
      m_slice.sweepEnding = true;
      continue;
    }
    // The clock is not asked after the last block, so a finished day is not reported as paused.
    if (m_slice.blocks % kBatch == 0 && m_slice.blocks < m_cellsPerDay && !more()) return false;
  }
  m_slice.underWay = false;
  m_sweep.GetPlace(m_sweepX, m_sweepZ, m_sweepPhase);
  return true;
}

// Only the daily work can be cut into slices; any other interval runs whole and counts as done.
bool goLandValueLayer::SimulateSlice(tExecutionInterval interval, const std::function<bool()>& more) {
  if (interval == kExecutionInterval_Day) return _daySlice(more);
  Simulate(interval);
  return true;
}

// Records the average of the last completed sweep, not that of the one in progress. The closeness
// to water is worked out again here, so changes to the terrain's water show up after the month's
// end.
void goLandValueLayer::EndOfMonth() {
  _pushHistory(m_history, mAverageValue);
  generateDistanceMap();
}

bool goLandValueLayer::Simulate(tExecutionInterval interval) {
  return _simulateSweep(interval, [this] { doDailySim(); }, [this] { EndOfMonth(); });
}

// ---------------------------------------------------------------------------
// Life cycle

bool goLandValueLayer::_Init(bool newCity) {
  m_area.Reset();
  // Drops a day left half done, since its iterator and counters belong to the earlier run.
  m_slice = Slice();
  if (!m_city) return false;
  m_buildings = m_city->GetBuildingLayer();
  m_pollution = m_city->m_pollutionLayer;
  m_crime = m_city->m_crimeLayer;
  m_zone = m_city->GetZoneLayer();
  m_terrain = m_city->GetTerrainLayer();
  m_ordinances = m_city->m_ordinanceLayer;
  m_valves = m_city->m_valveLayer;
  if (!m_buildings || !m_pollution || !m_crime || !m_zone || !m_terrain || !m_ordinances || !m_valves) return false;
  const uint32_t cx = m_city->CellCountX(), cz = m_city->CellCountZ();
  // A save's modifier grids stay for SimulationBegin to take up with the rest.
  const bool resume = !newCity && m_resume && m_modsLoaded;
  // Saved records without their grids are of no use, so they are dropped and SimulationBegin
  // recomputes everything.
  if (!resume) m_resume.reset();
  m_modsLoaded = false;
  // Grids that came with a save are kept; in the other cases each is created afresh.
  for (int c = 0; c < 4; ++c)
    if (!(resume && m_mod[c]->IsValid()) && !m_mod[c]->Create(cx, cz, 2)) return false;
  if (newCity) {
    mValueMap.Destroy();
    mAverageValue = 0;
    mTotalValueLastCycle = mTotalValueAccum = 0;
    mCellCount = 0;
  }
  // A loaded city without a readable grid starts it again empty (its load warned).
  if (!newCity && !mValueMap.IsValid()) WarnRebuilt("goLandValueLayer", "CellMap");
  if (!mValueMap.IsValid() && !mValueMap.Create(cx, cz, 1)) return false;
  if (!m_history) {
    if (!_createHistory("ValueHistory", "Couldn't create land value history.", m_history)) return false;
    m_history->init(0);
    // The averages end at 255, so this leaves a little room above the highest point.
    m_history->SetMaxValue(260);
  }
  m_history->SetColor(RGBAf{192.0f / 255.0f, 144.0f / 255.0f, 48.0f / 255.0f, 1.0f});
  MemoryManager::Free(MEM_MAIN, mWaterMap);
  m_waterSide = mValueMap.Width() / 2;
  // The extra byte keeps the size above 0 even for a map without blocks.
  mWaterMap = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_MAIN, size_t(m_waterSide) * m_waterSide + 1));
  if (!mWaterMap) return false;
  std::memset(mWaterMap, 0, size_t(m_waterSide) * m_waterSide + 1);
  // SimulationBegin copies as many bytes as the save holds, so the length has to match the buffer
  // allocated above.
  if (m_resume && m_resume->water.size() != size_t(m_waterSide) * m_waterSide) {
    TW_LOG_ERROR("^R'WaterCloseness' does not fit the city: the save is corrupt.^^\f");
    m_resume.reset();
    return false;
  }
  // Counts blocks of four cells, despite the name. A map of 256 by 256 has 16384 of them, shared
  // out over mUpdatePeriod days.
  m_cellsPerDay = mValueMap.Width() * mValueMap.Height() / (4u * mUpdatePeriod);
  m_sweep.Setup(kSweepPatternLandValue, 8);
  if (!newCity) m_sweep.Resume(m_sweepX, m_sweepZ, m_sweepPhase, mValueMap.Width(), mValueMap.Height());
  // Writes the place back, so the registered fields agree with where the sweep really starts.
  m_sweep.GetPlace(m_sweepX, m_sweepZ, m_sweepPhase);
  return true;
}

bool goLandValueLayer::SimulationBegin() {
  goValve* valve = nullptr;
  m_resValve = m_valves && m_valves->GetValvePointer(kValveResidential, &valve) ? valve : nullptr;
  goOccupantManager* mgr = _surface();
  if (!mgr) return false;
  // Moved into a local, so the saved state is used once and a later start without a new load
  // recomputes.
  if (const std::unique_ptr<Resume> resume = std::move(m_resume)) {
    // A loaded city goes on from what the live city had: its grids, what
    // each occupant stamped, its maxima, altitude and water closeness.
    m_applied.clear();
    // Pairs saved stamps with live occupants. The first function builds the stamp an occupant
    // would have now, and the second records the match with the saved rectangle.
    _matchStamps("goLandValueLayer", resume->stamps, [](goOccupant* o, tSavedStamp& out) {
      const tModifier mod = mAgentToModMap.Of(o);
      if (mod.IsZero()) return false;
      uint32_t x = 0, z = 0;
      o->GetLocationInCellCoords(x, z);
      sIGZRectUint32 r;
      o->GetBoundingRectInCellCoords(r);
      out = tSavedStamp{uint16_t(x), uint16_t(z), uint16_t(r.x0), uint16_t(r.z0), uint16_t(r.x1), uint16_t(r.z1),
                        {int16_t(mod.mResEffect), int16_t(mod.mComEffect), int16_t(mod.mIndEffect), int16_t(mod.mOtherEffect)}};
      return true;
    }, [this](goOccupant* o, const tSavedStamp& s) {
      tApplied ap;
      ap.mod = mAgentToModMap.Of(o);
      ap.x0 = s.x0;
      ap.z0 = s.z0;
      ap.x1 = s.x1;
      ap.z1 = s.z1;
      // Only the record is filled in. The loaded grids already contain this stamp, and a call to
      // _stamp would count it twice.
      m_applied[o] = ap;
    });
    mResCCMax = uint8_t(resume->maxima[0]);
    mComCCMax = uint8_t(resume->maxima[1]);
    mIndCCMax = uint8_t(resume->maxima[2]);
    mAverageAltitude = uint8_t(resume->altitude);
    std::memcpy(mWaterMap, resume->water.data(), resume->water.size());
  } else {
    recalcModMaps();
    _computeMaxima();
    generateDistanceMap();
    if (m_terrain) mAverageAltitude = m_terrain->GetAverageAltitude();
  }
  // Comes after both branches, so that m_applied is complete when the first event arrives and a
  // removal finds its record.
  FollowOccupants<&goLandValueLayer::OccupantInserted, &goLandValueLayer::OccupantRemoved>(this, mgr, m_listening);
  return cLayerAgent::SimulationBegin();
}

bool goLandValueLayer::SimulationEnd() {
  StopFollowing(this, m_listening);
  return cLayerAgent::SimulationEnd();
}

bool goLandValueLayer::_Shutdown() {
  StopFollowing(this, m_listening);
  m_slice = Slice();
  m_buildings = nullptr;
  m_pollution = nullptr;
  m_crime = nullptr;
  m_zone = nullptr;
  m_terrain = nullptr;
  m_ordinances = nullptr;
  m_valves = nullptr;
  m_resValve = nullptr;
  for (int c = 0; c < 4; ++c) m_mod[c]->Destroy();
  mValueMap.Destroy();
  MemoryManager::Free(MEM_MAIN, mWaterMap);
  // Has to be null, because _Init and the destructor free this pointer again.
  mWaterMap = nullptr;
  m_waterSide = 0;
  m_history = nullptr;
  m_applied.clear();
  StaticShutdown();
  return cLayerAgent::_Shutdown();
}

namespace {
const char* const kModNames[4] = {"ResModMap", "ComModMap", "IndModMap", "OtherModMap"};
const char* const kMaximaNames[3] = {"ResCCMax", "ComCCMax", "IndCCMax"};
}  // namespace

bool goLandValueLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  if (!settings) {
    if (!CellGrid::Save(it, "CellMap", mValueMap)) return false;
    for (int c = 0; c < 4; ++c)
      if (!CellGrid::Save(it, kModNames[c], *m_mod[c])) return false;
    std::vector<tSavedStamp> stamps;
    stamps.reserve(m_applied.size());
    for (const auto& [occ, ap] : m_applied) {
      uint32_t x = 0, z = 0;
      // The location is stored because a pointer means nothing in a save; it helps to find the
      // occupant again after loading.
      occ->GetLocationInCellCoords(x, z);
      stamps.push_back(tSavedStamp{uint16_t(x), uint16_t(z), uint16_t(ap.x0), uint16_t(ap.z0), uint16_t(ap.x1),
                                   uint16_t(ap.z1),
                                   {int16_t(ap.mod.mResEffect), int16_t(ap.mod.mComEffect), int16_t(ap.mod.mIndEffect),
                                    int16_t(ap.mod.mOtherEffect)}});
    }
    // Widened to 32 bits for writing. Loading checks that they fit a byte before SimulationBegin
    // narrows them again.
    uint32_t maxima[3] = {mResCCMax, mComCCMax, mIndCCMax}, altitude = mAverageAltitude;
    if (!SaveStamps(it, "Applied", stamps)) return false;
    for (int c = 0; c < 3; ++c)
      if (it->updateValue(kMaximaNames[c], &maxima[c], 0u) != GV_WRITE) return false;
    if (it->updateValue("AverageAltitude", &altitude, 0u) != GV_WRITE) return false;
    if (mWaterMap && m_waterSide &&
        it->updateValue("WaterCloseness", static_cast<void*>(mWaterMap), m_waterSide * m_waterSide) != GV_WRITE)
      return false;
  }
  return goCityLayer::_postSaveObject(it, reference, settings);
}

bool goLandValueLayer::_postLoadObject(gvFileIter* it, bool settings) {
  if (!settings) {
    if (!_loadGrid(it, "goLandValueLayer", "CellMap", mValueMap)) return false;
    // The pieces SimulationBegin takes up; a save without them recomputes
    // them as a new city does.
    m_resume.reset();
    m_modsLoaded = false;
    // Filled as a local and handed to m_resume only when every part has been read, so a damaged
    // save leaves no half filled state behind.
    auto resume = std::make_unique<Resume>();
    bool present = false;
    if (!LoadStamps(it, "Applied", _citySide(), resume->stamps, present)) {
      TW_LOG_ERROR("^R'Applied' does not fit the city: the save is corrupt.^^\f");
      return false;
    }
    if (present) {
      // Once one part fails, the rest are skipped and a single message covers them all.
      bool ok = true;
      for (int c = 0; c < 4 && ok; ++c) ok = _loadGrid(it, "goLandValueLayer", kModNames[c], *m_mod[c]) && m_mod[c]->IsValid();
      for (int c = 0; c < 3 && ok; ++c) ok = it->updateValue(kMaximaNames[c], &resume->maxima[c], 0u) == GV_READ && resume->maxima[c] <= 255;
      ok = ok && it->updateValue("AverageAltitude", &resume->altitude, 0u) == GV_READ && resume->altitude <= 255;
      const ValueType water = it->getValueType("WaterCloseness");
      ok = ok && water.type == VAL_BUFFER;
      if (ok) {
        // Takes whatever length the save gives; _Init compares it with the map, whose side it
        // works out there.
        resume->water.resize(water.getCount());
        ok = it->updateValue("WaterCloseness", static_cast<void*>(resume->water.data()), water.getCount()) == GV_READ;
      }
      if (!ok) {
        TW_LOG_ERROR("^Rthe saved modifier grids, maxima or water closeness are damaged: the save is corrupt.^^\f");
        return false;
      }
      m_resume = std::move(resume);
      m_modsLoaded = true;
    }
  }
  return goCityLayer::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
