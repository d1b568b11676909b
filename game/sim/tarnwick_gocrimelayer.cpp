// The crime layer.
#include "game/sim/tarnwick_gocrimelayer.h"

#include <algorithm>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goCrimeLayer, "goCrimeLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_VALUE("mTotalCrime", mTotalCrime, 0u);        REG_FLAGS(1);
  REG_VALUE("mCellCount", mCellCount, 0u);          REG_FLAGS(1);
  REG_VALUE("mAverageCrime", mAverageCrime, (unsigned short)0); REG_FLAGS(1);
  REG_CHILD_MAP("CrimeHistory", m_history);
}

cClassEffectTable goCrimeLayer::mAgentToModMap;

namespace {

// The zone buildings' and the ports'; a building kind gives its own in its
// data ("Crime").
const cClassEffectTable::Row kCrimeEffects[] = {
    {"Tarnwick::ResLowDLowLV", 1, 2},        {"Tarnwick::ResLowDMedLV", 1, 1},
    {"Tarnwick::ResLowDHighLV", 1, 1},       {"Tarnwick::ResMedDLowLV", 3, 4},
    {"Tarnwick::ResMedDMedLV", 2, 4},        {"Tarnwick::ResMedDHighLV", 1, 5},
    {"Tarnwick::ResHighDLowLV", 2, 6},       {"Tarnwick::ResHighDMedLV", 4, 4},
    {"Tarnwick::ResHighDHighLV", 3, 4},      {"Tarnwick::ComLowDLowMedLV", 3, 2},
    {"Tarnwick::ComLowDMedHighLV", 5, 1},    {"Tarnwick::ComMedDLowMedLV", 3, 4},
    {"Tarnwick::ComMedDMedHighLV", 4, 3},    {"Tarnwick::ComHighDLowMedLV", 4, 6},
    {"Tarnwick::ComHighDMedHighLV", 4, 6},   {"Tarnwick::IndDirtyLowD", 3, 2},
    {"Tarnwick::IndDirtyMedD", 4, 3},        {"Tarnwick::IndDirtyHighD", 5, 3},
    {"Tarnwick::IndCleanLowD", 2, 2},        {"Tarnwick::IndCleanMedD", 4, 2},
    {"Tarnwick::IndCleanHighD", 5, 2},       {"Tarnwick::IndAgriculture", 1, 1},
    {"Tarnwick::Airport", 4, 3},             {"Tarnwick::Seaport", 4, 3},
};

}  // namespace

goCrimeLayer::goCrimeLayer()
    : cModifierGridLayer("goCrimeLayer", mAgentToModMap), mTotalCrime(0), mCellCount(0), mAverageCrime(0),
      m_ordinances(nullptr), m_police(nullptr),
      m_squaresPerDay(0), m_x(0), m_z(0), m_orderState(2), m_minX(0), m_minZ(0), m_maxX(0), m_maxZ(0),
      m_orderCount(0), m_order(nullptr), m_next(0) {}

// _Shutdown frees the same block and nulls m_order, which keeps it from being freed a second time
// here.
goCrimeLayer::~goCrimeLayer() { MemoryManager::Free(MEM_OBJECT, m_order); }

void goCrimeLayer::StaticInit() {
  mAgentToModMap.Fill("goCrimeLayer", kCrimeEffects, std::size(kCrimeEffects));
  // A building kind's "Crime", when its data carries it.
  mAgentToModMap.SetKindColumn(
      &KindEffectColumn<goBuilding::Data, &goBuilding::Data::m_crime, &goBuilding::Data::HasCrime>);
}

void goCrimeLayer::StaticShutdown() { mAgentToModMap.Clear(); }

bool goCrimeLayer::_Init(bool newCity) {
  m_area.Reset();
  // A re-initialised layer lost its table in its shutdown.
  if (mAgentToModMap.GetCount() == 0) StaticInit();
  m_ordinances = m_city ? m_city->m_ordinanceLayer : nullptr;
  m_police = m_city ? m_city->m_policeLayer : nullptr;
  if (!m_ordinances || !m_police) {
    TW_LOG_ERROR(!m_ordinances ? "Couldn't get pointer to ord layer.\f"
                                        : "Couldn't get pointer to police layer.\f");
    Shutdown();
    return false;
  }
  if (!_prepareHistory(newCity, "CrimeHistory", "Couldn't create crime history.", 0,
                       RGBAf{192.0f / 255.0f, 0.0f, 64.0f / 255.0f, 1.0f})) {
    Shutdown();
    return false;
  }
  _prepareGrids(newCity, 1);  // the modifiers are rebuilt at a start without a saved record
  if (newCity) mTotalCrime = mCellCount = mAverageCrime = 0;
  // A square covers four cells, hence the factor 4. A grid of 64 by 64 gives 4096 / 160 = 25
  // squares a day; the division truncates, so its 1024 squares need 41 days rather than 40.
  m_squaresPerDay = m_values.Width() * m_values.Height() / (uint32_t(mUpdatePeriod) * 4);
  m_minX = m_minZ = 0;
  // The bounds count squares, not cells, and are inclusive: a width of 64 gives 0 to 31. The lower
  // limit keeps at least one column, so the row width that _nextSquare divides by is never zero.
  m_maxX = std::max<int32_t>(int32_t(m_values.Width() >> 1) - 1, m_minX);
  m_maxZ = std::max<int32_t>(int32_t(m_values.Height() >> 1) - 1, m_minZ);
  // This has to follow the bounds, since the number of squares in the order is worked out from
  // them.
  _startOrder(newCity);
  return true;
}

void goCrimeLayer::_startOrder(bool newCity) {
  const uint32_t n = uint32_t(m_maxX - m_minX + 1) * uint32_t(m_maxZ - m_minZ + 1);
  // The expected count n goes along so that the saved order can be matched against this grid. Both
  // branches leave the state at 1 or an order ready to run, and _nextSquare then picks the square
  // that the first day starts with.
  if (ResumeSquareOrder(newCity, m_orderLoaded, m_order, m_orderCount, m_next, n)) m_orderState = 1;
  else _refillOrder();
  _nextSquare();
}

bool goCrimeLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  // The order is written ahead of the base class's data, and _postLoadObject reads it back in that
  // same sequence; changing one side alone would misalign the stream. A settings pass skips it on
  // both sides.
  if (!settings && !SaveSquareOrder(it, m_order, m_orderCount, m_next)) return false;
  return cModifierGridLayer::_postSaveObject(it, reference, settings);
}

bool goCrimeLayer::_postLoadObject(gvFileIter* it, bool settings) {
  if (!settings) m_orderLoaded = LoadSquareOrder(it, m_order, m_orderCount, m_next);
  return cModifierGridLayer::_postLoadObject(it, settings);
}

bool goCrimeLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  _dropGrids();
  m_ordinances = nullptr;
  m_police = nullptr;
  MemoryManager::Free(MEM_OBJECT, m_order);
  m_order = nullptr;
  // With the count at zero, the next _refillOrder sees a mismatch and allocates a new buffer
  // instead of using the freed one.
  m_orderCount = 0;
  StaticShutdown();
  return true;
}

bool goCrimeLayer::SimulationBegin() {
  if (!_surface()) return false;
  // The modifiers are recomputed from the occupants only when no saved record can be resumed,
  // because that walk visits every occupant on the surface.
  if (!_resumeRecord()) _rebuildModifiers();
  _listen();
  return cLayerAgent::SimulationBegin();
}

void goCrimeLayer::_rebuildModifiers() {
  // The grid and the record of applied effects are cleared together before the occupants are
  // replayed through occupantChanged; otherwise their effects would be added on top of the earlier
  // ones.
  m_modifier.Clear();
  m_applied.clear();
  TW_LOG_WARNING("Crime layer has to recook its mod map.  This could take a few seconds for large cities...\f");
  goOccupantIterator it;
  if (goOccupantManager* s = _surface(); s && s->GetOccupants(it, nullptr, nullptr))
    for (goOccupant* o = it.Current(); o; o = it.Next()) occupantChanged(0, o);
}

void goCrimeLayer::_refillOrder() {
  const uint32_t n = uint32_t(m_maxX - m_minX + 1) * uint32_t(m_maxZ - m_minZ + 1);
  // The buffer is kept from pass to pass and only reshuffled while the number of squares stays the
  // same. If the allocation fails the count becomes 0, and _nextSquare then reports the order as
  // exhausted without reading it.
  if (n != m_orderCount) {
    MemoryManager::Free(MEM_OBJECT, m_order);
    m_order = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_OBJECT, n * sizeof(uint32_t)));
    m_orderCount = m_order ? n : 0;
  }
  ShuffleSquares(m_order, m_orderCount);
  m_orderState = 1;
  m_next = 0;
}

void goCrimeLayer::_nextSquare() {
  if (m_next >= m_orderCount) {
    m_orderState = 2;
    return;
  }
  const uint32_t q = m_order[m_next++];
  // The state turns to 2 as soon as the last square is handed out, before that square has been
  // computed. doDailySim tests it after computing the square, so the last one still counts in the
  // pass it belongs to.
  if (m_next == m_orderCount) m_orderState = 2;
  const uint32_t w = uint32_t(m_maxX - m_minX + 1);
  // The order holds square numbers row by row, and doubling turns a square into its first cell.
  // With 32 squares to a row, number 70 is column 6, row 2, which gives cell x = 12, z = 4.
  m_x = (q % w + uint32_t(m_minX)) * 2;
  m_z = (q / w + uint32_t(m_minZ)) * 2;
}

// Each step computes the square that _nextSquare left in m_x and m_z, then fetches the following
// one, so a pass runs on across days and a day may end one pass and begin another.
bool goCrimeLayer::doDailySim() {
  if (!m_values.IsValid() || !m_modifier.IsValid()) return true;
  const goOrdinanceLayer* o = m_ordinances;
  // The ordinance effects are the same for the whole day's squares, so they are summed once. They
  // enter before the division by 4: gambling with the youth curfew gives 80 - 8 = 72, which raises
  // a square's crime by 18.
  int32_t ordinances = 0;
  if (o) {
    if (o->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_YouthCurfew)) ordinances += kYouthCurfewOrdEffect;
    if (o->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_Gambling)) ordinances += kGamblingOrdEffect;
    if (o->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_JrSports)) ordinances += kJrSportsOrdEffect;
    if (o->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_NeighborhoodWatch)) ordinances += kNeighborhoodWatchOrdEffect;
    if (o->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_ConservationCorps)) ordinances += kConservationCorpsOrdEffect;
  }
  const uint32_t w = m_values.Width(), h = m_values.Height();
  for (uint32_t i = 0; i < m_squaresPerDay; ++i) {
    const uint32_t x = m_x, z = m_z;
    const int32_t m = m_modifier.At(x, z);
    m_area.Include(int32_t(x), int32_t(z), int32_t(x + 1), int32_t(z + 1));
    int32_t sum = m;
    if (m_police) {
      uint8_t c = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        // The low bit of k picks the column and the high bit the row, so the loop visits the
        // square's four cells. The limits keep the second column and row on the grid when a
        // dimension is 1.
        m_police->GetValue(std::min(x + (k & 1), w - 1), std::min(z + (k >> 1), h - 1), c);
        sum -= c / mPoliceFactor;
      }
    }
    sum += ordinances;
    // A modifier of 120, police values of 10 in all four cells and the neighborhood watch give 120
    // - 40 - 16 = 64, so the crime is 16. Strong police coverage can push the sum below zero, and
    // without the clamp the cast would wrap that to a high crime value.
    const uint8_t crime = uint8_t(std::clamp(sum / 4, 0, 255));
    m_values.At(x, z) = crime;
    // Squares without a positive modifier still get a crime value but stay out of the average.
    // Total and count both carry the factor 4, so it cancels: crimes of 10 and 20 give 120 / 8 =
    // 15.
    if (m > 0) {
      mTotalCrime += uint32_t(crime) * 4;
      mCellCount += 4;
    }
    if (m_orderState == 2) {
      // This closes the pass. The refill sets the state back to 1, so the next square does not
      // close it again, and the average is taken before the sums are zeroed. A pass with no
      // counted square averages 0.
      _refillOrder();
      mAverageCrime = mCellCount ? uint8_t(mTotalCrime / mCellCount) : 0;
      mTotalCrime = mCellCount = 0;
    }
    _nextSquare();
  }
  return true;
}

// The average changes only when a pass ends, so the month's entry is that of the last completed
// pass, not of the one still running.
void goCrimeLayer::EndOfMonth() { _pushHistory(m_history, mAverageCrime); }

}  // namespace Tarnwick
