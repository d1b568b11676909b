// The pollution layer: registration, the class table, the modifier grids kept
// from occupant events, the daily pass, the month step and the save form.
#include "game/sim/tarnwick_gopollutionlayer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "engine/game/enSession.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/building/tarnwick_gowastebuilding.h"
#include "game/building/tarnwick_gowaterbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/gv/gvFileIter.h"
#include "game/sim/tarnwick_occupantlisten.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Keeps a city's air, water and garbage pollution, spreading the work over many days and booking
// garbage against a valve that stands for landfill room. Occupant events stamp a building's effect
// into half-resolution modifier grids and put disposal buildings on lists. Daily, doDailySim
// gathers spare capacity, walks part of a shuffled order of 2 by 2 squares, moves their values
// toward the modifiers, disposes of their garbage and books the used capacity back. When the order
// runs out, averages and the recycling effect are taken and a new order begins. Running totals
// live in a tDay copy between _loadDay and _storeDay, so the members are stale in between.
HX_CLASS_IMPL_EX(goGarbageValve, "goGarbageValve", &Tarnwick::s_typeInfo, &goValve::s_typeInfo, HX_ALLOC, 0) {}

// The smoothed daily garbage production a new city (or a save without it) starts from.
constexpr float kStartingSmoothedProduction = 500.0f;

// name                                        member                                  default
HX_CLASS_IMPL_EX(goPollutionLayer, "goPollutionLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  // The quoted names are the keys the save is read back by. A member may be renamed freely, as
  // m_smoothedProduction shows further down, but changing a key loses the value from existing
  // saves.
  REG_VALUE("mTotalGarbageProducedYear",             mTotalGarbageProducedYear,             (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageImportedYear",             mTotalGarbageImportedYear,             (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageExportedYear",             mTotalGarbageExportedYear,             (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageRecycledYear",             mTotalGarbageRecycledYear,             (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageIncineratedYear",          mTotalGarbageIncineratedYear,          (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageConvertedToEnergyYear",    mTotalGarbageConvertedToEnergyYear,    (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageLandfilledYear",           mTotalGarbageLandfilledYear,           (long long)0); REG_FLAGS(1);
  REG_VALUE("mAverageAir",                           mAverageAir,                           0u);           REG_FLAGS(1);
  REG_VALUE("mAverageWater",                         mAverageWater,                         0u);           REG_FLAGS(1);
  REG_VALUE("mAverageGarbage",                       mAverageGarbage,                       (unsigned short)0); REG_FLAGS(1);
  REG_VALUE("mTotalAir",                             mTotalAir,                             0);            REG_FLAGS(1);
  REG_VALUE("mTotalWater",                           mTotalWater,                           0);            REG_FLAGS(1);
  REG_VALUE("mTotalGarbageUncollected",              mTotalGarbageUncollected,              0u);           REG_FLAGS(1);
  REG_VALUE("mCellCount",                            mCellCount,                            0u);           REG_FLAGS(1);
  REG_VALUE("mGarbageDisposalCapacityFactor",        mGarbageDisposalCapacityFactor,        0.0f);         REG_FLAGS(1);
  REG_VALUE("mTotalGarbageProducedCurrMonth",        mTotalGarbageProducedCurrMonth,        (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageImportedCurrMonth",        mTotalGarbageImportedCurrMonth,        (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageExportedCurrMonth",        mTotalGarbageExportedCurrMonth,        (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageRecycledCurrMonth",        mTotalGarbageRecycledCurrMonth,        (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageIncineratedCurrMonth",     mTotalGarbageIncineratedCurrMonth,     (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageConvertedToEnergyCurrMonth", mTotalGarbageConvertedToEnergyCurrMonth, (long long)0); REG_FLAGS(1);
  REG_VALUE("mTotalGarbageLandfilledCurrMonth",      mTotalGarbageLandfilledCurrMonth,      (long long)0); REG_FLAGS(1);
  // The seven tables of twelve months carry no default here; the constructor zeroes them through
  // m_month instead.
  REG_VALUE("mTotalGarbageProducedMonth",            mTotalGarbageProducedMonth);                          REG_FLAGS(1);
  REG_VALUE("mTotalGarbageImportedMonth",            mTotalGarbageImportedMonth);                          REG_FLAGS(1);
  REG_VALUE("mTotalGarbageExportedMonth",            mTotalGarbageExportedMonth);                          REG_FLAGS(1);
  REG_VALUE("mTotalGarbageRecycledMonth",            mTotalGarbageRecycledMonth);                          REG_FLAGS(1);
  REG_VALUE("mTotalGarbageIncineratedMonth",         mTotalGarbageIncineratedMonth);                       REG_FLAGS(1);
  REG_VALUE("mTotalGarbageConvertedToEnergyMonth",   mTotalGarbageConvertedToEnergyMonth);                 REG_FLAGS(1);
  REG_VALUE("mTotalGarbageLandfilledMonth",          mTotalGarbageLandfilledMonth);                        REG_FLAGS(1);
  REG_VALUE("mbGarbageIsAccumulating",               mbGarbageIsAccumulating,               false);        REG_FLAGS(1);
  REG_VALUE("mDailyIncineratorCap",                  mDailyIncineratorCap,                  0u);           REG_FLAGS(1);
  REG_VALUE("mDailyWasteToEnergyCap",                mDailyWasteToEnergyCap,                0u);           REG_FLAGS(1);
  REG_VALUE("mRecyclingCenterEffect",                mRecyclingCenterEffect,                0.0f);         REG_FLAGS(1);
  REG_VALUE("mGarbageAbducted",                      mGarbageAbducted,                      0u);           REG_FLAGS(1);
  REG_VALUE("mTotalWaterBeforeTreatment",            mTotalWaterBeforeTreatment,            0);            REG_FLAGS(1);
  REG_VALUE("mTotalWaterBeforeTreatmentLastMonth",   mTotalWaterBeforeTreatmentLastMonth,   0);            REG_FLAGS(1);
  REG_VALUE("mWaterTreated",                         mWaterTreated,                         0);            REG_FLAGS(1);
  REG_VALUE("mWaterTreatedLastMonth",                mWaterTreatedLastMonth,                0);            REG_FLAGS(1);
  REG_VALUE("mActiveLandfillTileCount",              mActiveLandfillTileCount,              0u);           REG_FLAGS(1);
  // The running average of the daily garbage the capacity factor divides by;
  // a save without it starts the average anew.
  REG_VALUE("mSmoothedGarbageProduction",            m_smoothedProduction,                  kStartingSmoothedProduction);       REG_FLAGS(1);
  // The uncollected garbage the indicator was taken from at the last pass's end.
  REG_VALUE("PassEndUncollected",                    m_passEndUncollected,                  kUnknownUncollected);  REG_FLAGS(1);
  REG_CHILD_MAP("PollutionHistory", m_history);
}

// Converts between the amounts callers give and the units lying on cells: SetStartingGarbage
// divides by it, so 1 given unit is 10 stored ones.
const float goPollutionLayer::mGarbageScalingFactor = 0.1f;
// Shared by every instance of the layer, since it is static. It holds the fallback effects by
// class, while a building kind with pollution data of its own takes its values from kindPollution.
ClassEffectTable<goPollutionLayer::tPollutionEffect> goPollutionLayer::s_effects;

namespace {

typedef ClassEffectTable<goPollutionLayer::tPollutionEffect>::Row EffectRow;
// The values go in as air, water, air radius, water radius, garbage, which must stay the field
// order of tPollutionEffect. The prefix makes the class name match the registered,
// namespace-qualified one.
#define TW_P(NAME, A, W, RA, RW, G) {"Tarnwick::" NAME, {A, W, RA, RW, G}}
// class                         air   water  air r  water r  garbage
const EffectRow kPollutionEffects[] = {
    TW_P("goFlora",                  -4,    -5,  5,  5,   0),
    TW_P("ResLowDLowLV",              7,    10,  7,  5,   4),
    TW_P("ResLowDMedLV",              7,    10,  7,  5,   4),
    TW_P("ResLowDHighLV",             7,    10,  7,  5,   4),
    TW_P("ResMedDLowLV",             24,    40, 10,  5,  28),
    TW_P("ResMedDMedLV",             24,    40, 10,  5,  28),
    TW_P("ResMedDHighLV",            24,    40, 10,  5,  28),
    TW_P("ResHighDLowLV",            59,   100, 10,  5,  60),
    TW_P("ResHighDMedLV",            59,   100, 10,  5,  60),
    TW_P("ResHighDHighLV",           59,   100, 10,  5,  60),
    TW_P("ComLowDLowMedLV",          10,     8,  8,  5,   8),
    TW_P("ComLowDMedHighLV",         10,     8,  8,  5,   8),
    TW_P("ComMedDLowMedLV",          40,    35, 10,  5,  28),
    TW_P("ComMedDMedHighLV",         40,    35, 10,  5,  28),
    TW_P("ComHighDLowMedLV",         70,    70, 13,  5,  60),
    TW_P("ComHighDMedHighLV",        70,    70, 13,  5,  60),
    TW_P("IndDirtyLowD",             50,    50, 14,  6,   8),
    TW_P("IndDirtyMedD",            100,   100, 19,  6,  28),
    TW_P("IndDirtyHighD",           125,   125, 25,  6,  60),
    TW_P("IndCleanLowD",              8,     8,  7,  6,   4),
    TW_P("IndCleanMedD",             50,    36, 10,  4,  28),
    TW_P("IndCleanHighD",           100,    70, 10,  4,  60),
    TW_P("IndAgriculture",            0,     5,  0,  5,   8),
    TW_P("Landfill",                 75,   100, 10, 15,   0),
    TW_P("Airport",                 100,    50, 25, 10,  48),
    TW_P("Seaport",                  50,   100, 15, 10,  32),
};
#undef TW_P

// Takes the method's name and then x and z, in that order; the setters and ComputeSquare share it.
const char* const kOffMap = "goPollutionLayer::%s(): ^Ycell (%u, %u) is off the map.^^\f";

// Holds a value to 15 bits, the width of the air and water fields in a packed pollution element. A
// larger value would spill into the neighbouring field or the flag bits when shifted in.
uint32_t clampU15(int64_t v) { return uint32_t(v < 0 ? 0 : v > 32767 ? 32767 : v); }
// The garbage (bits 0 to 14) of n cells whose zone byte is not a landfill's
// (no zone bytes: none is). Partial sums in 32 bits (65,536 cells of at most
// 32767 fit) vectorise wider; a copy built for the wider vector units is
// taken where the processor has them (the sums are the same). The choice is
// made at the first call, not by the loader, which runs before sanitizers.
[[gnu::always_inline]] inline uint64_t sumGarbageLoop(const uint16_t* garbage, const uint8_t* zones, size_t n) {
  uint64_t sum = 0;
  for (size_t i0 = 0; i0 < n; i0 += 65536) {
    // Compares the cells that remain instead of computing i0 + 65536 first, so the last block ends
    // at n. With n = 70,000 the blocks hold 65,536 and 4,464 cells.
    const size_t i1 = n - i0 < 65536 ? n : i0 + 65536;
    uint32_t part = 0;
    if (zones)
      for (size_t i = i0; i < i1; ++i) {
        const uint16_t bits = zones[i] == goZoneLayer::kLandfill ? 0 : 0x7FFF;  // a mask: the loop vectorises
        part += uint32_t(garbage[i] & bits);
      }
    else
      for (size_t i = i0; i < i1; ++i) part += garbage[i] & 0x7FFFu;
    sum += part;
  }
  return sum;
}
using SumGarbage = uint64_t (*)(const uint16_t*, const uint8_t*, size_t);
// The shared loop is force-inlined into this wrapper and the two below, so each gets its own
// machine code from the same source and a change to the loop reaches all three.
uint64_t sumGarbagePlain(const uint16_t* g, const uint8_t* z, size_t n) { return sumGarbageLoop(g, z, n); }
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] uint64_t sumGarbageAvx2(const uint16_t* g, const uint8_t* z, size_t n) {
  return sumGarbageLoop(g, z, n);
}
[[gnu::target("arch=x86-64-v4")]] uint64_t sumGarbageAvx512(const uint16_t* g, const uint8_t* z, size_t n) {
  return sumGarbageLoop(g, z, n);
}
// Picks the widest variant the processor can run. The x86-64-v4 target lets the compiler use any
// instruction of that level, so its features are tested one by one before sumGarbageAvx512 is
// returned; dropping a test could end in an illegal instruction. AVX2 is the next choice, the
// plain loop the last.
SumGarbage pickSumGarbage() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx2") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma"))
    return sumGarbageAvx512;
  if (__builtin_cpu_supports("avx2")) return sumGarbageAvx2;
  return sumGarbagePlain;
}
#else
SumGarbage pickSumGarbage() { return sumGarbagePlain; }
#endif
uint64_t sumGarbage(const uint16_t* garbage, const uint8_t* zones, size_t n) {
  // A function-local static: chosen once, at the first call, and the language makes that
  // initialisation thread-safe.
  static const SumGarbage sum = pickSumGarbage();
  return sum(garbage, zones, n);
}
int32_t saturate32(int64_t v) { return goGarbageValve::tBalances::Saturate(v); }
// The abduction rule is written in floats; with an allowance exact as a
// float (up to 2^24) its steps are these integer ones.
static_assert(goPollutionLayer::kGarbageAbductionAmount <= (1u << 24));

}  // namespace

// m_year, m_curr and m_month give the named statistics a common index, so that loops can run over
// them: 0 produced, 1 imported, 2 exported, 3 recycled, 4 incinerated, 5 converted to energy, 6
// landfilled. The three lists must keep the same order, because EndOfMonth copies from one to the
// other by index and treats index 0 specially.
goPollutionLayer::goPollutionLayer()
    :       mTotalGarbageProducedYear(0), mTotalGarbageImportedYear(0), mTotalGarbageExportedYear(0),
      mTotalGarbageRecycledYear(0), mTotalGarbageIncineratedYear(0), mTotalGarbageConvertedToEnergyYear(0),
      mTotalGarbageLandfilledYear(0), mAverageAir(0), mAverageWater(0), mAverageGarbage(0), mTotalAir(0),
      mTotalWater(0), mTotalGarbageUncollected(0), mCellCount(0), mGarbageDisposalCapacityFactor(0.0f),
      mTotalGarbageProducedCurrMonth(0), mTotalGarbageImportedCurrMonth(0), mTotalGarbageExportedCurrMonth(0),
      mTotalGarbageRecycledCurrMonth(0), mTotalGarbageIncineratedCurrMonth(0),
      mTotalGarbageConvertedToEnergyCurrMonth(0), mTotalGarbageLandfilledCurrMonth(0),
      mbGarbageIsAccumulating(false), mDailyIncineratorCap(0), mDailyWasteToEnergyCap(0),
      mRecyclingCenterEffect(0.0f), mGarbageAbducted(0), mTotalWaterBeforeTreatment(0),
      mTotalWaterBeforeTreatmentLastMonth(0), mWaterTreated(0), mWaterTreatedLastMonth(0),
      mActiveLandfillTileCount(0), m_history(nullptr), mAgingCount{0, 0, 0},
      m_year{&mTotalGarbageProducedYear, &mTotalGarbageImportedYear, &mTotalGarbageExportedYear,
             &mTotalGarbageRecycledYear, &mTotalGarbageIncineratedYear, &mTotalGarbageConvertedToEnergyYear,
             &mTotalGarbageLandfilledYear},
      m_curr{&mTotalGarbageProducedCurrMonth, &mTotalGarbageImportedCurrMonth, &mTotalGarbageExportedCurrMonth,
             &mTotalGarbageRecycledCurrMonth, &mTotalGarbageIncineratedCurrMonth,
             &mTotalGarbageConvertedToEnergyCurrMonth, &mTotalGarbageLandfilledCurrMonth},
      m_month{mTotalGarbageProducedMonth, mTotalGarbageImportedMonth, mTotalGarbageExportedMonth,
              mTotalGarbageRecycledMonth, mTotalGarbageIncineratedMonth, mTotalGarbageConvertedToEnergyMonth,
              mTotalGarbageLandfilledMonth},
      m_zone(nullptr), m_residential(nullptr), m_ordinances(nullptr), m_traffic(nullptr),
      m_garbageValve(nullptr), m_listening(nullptr), m_todayProduction(0), m_smoothedProduction(kStartingSmoothedProduction),
      m_squaresPerDay(0), m_x(0), m_z(0), m_orderState(1), m_orderCount(0), m_order(nullptr), m_orderNext(0) {
  // Clears the month tables through their references, as the registration gives them no default.
  for (int w = 0; w < kGarbageWordCount; ++w)
    for (int m = 0; m < 12; ++m) m_month[w][m] = 0;
}

// The square order is a raw block from MemoryManager, allocated in _setupOrder or handed over by
// the loading helpers, so it has to be freed by hand here.
goPollutionLayer::~goPollutionLayer() { MemoryManager::Free(MEM_OBJECT, m_order); }

// ---------------------------------------------------------------------------
// Class table

namespace {
// A building kind's "Pollution", when its data carries it.
bool kindPollution(const goOccupant* occ, goPollutionLayer::tPollutionEffect& out) {
  // Reads the kind's five numbers in the same order as the class table: air, water, air radius,
  // water radius, garbage. They are narrowed to the effect's field sizes, so a radius above 255
  // would not survive. Returns false, leaving out untouched, when the occupant has no building
  // data or the data has no pollution entry.
  const goBuilding::Data* d = goBuilding::Data::Of(occ);
  if (!d || !d->HasPollution()) return false;
  out.air = int16_t(d->m_pollution[0]);
  out.water = int16_t(d->m_pollution[1]);
  out.airRadius = uint8_t(d->m_pollution[2]);
  out.waterRadius = uint8_t(d->m_pollution[3]);
  out.garbage = int16_t(d->m_pollution[4]);
  return true;
}
}  // namespace

// Fills the class table and registers kindPollution as the source of per-kind values, which
// s_effects.Of then consults for inserted occupants. It has to run before the first occupant is
// stamped.
void goPollutionLayer::StaticInit() {
  s_effects.Fill(kPollutionEffects, sizeof kPollutionEffects / sizeof kPollutionEffects[0]);
  s_effects.SetKindColumn(kindPollution);
}
void goPollutionLayer::StaticShutdown() { s_effects.Clear(); }

// Estimates what an occupant adds in total without touching the grids. The effect is full on the
// footprint and falls off linearly around it, so the surroundings count as a cone of volume pi * r
// * r / 3. A one-cell ResLowDLowLV (air 7 radius 7, water 10 radius 5) gives (1 + 26) * 10 + (1 +
// 51) * 7 = 634. Garbage is left out, and a null or unlisted occupant gives 0.
int32_t goPollutionLayer::GetOccupantPollutionGenerated(const goOccupant* occ) const {
  if (!occ) return 0;
  tPollutionEffect kind;
  const tPollutionEffect* e = kindPollution(occ, kind) ? &kind : s_effects.FindExact(occ->getClass());
  if (!e) return 0;
  const int32_t f = int32_t(occ->SizeInCellsX()) * int32_t(occ->SizeInCellsZ());
  const int32_t wr = int32_t(float(e->waterRadius * e->waterRadius) * 3.14f / 3.0f);
  const int32_t ar = int32_t(float(e->airRadius * e->airRadius) * 3.14f / 3.0f);
  return (f + wr) * e->water + (f + ar) * e->air;
}

// ---------------------------------------------------------------------------
// Cells

bool goPollutionLayer::IsSaltWater(uint32_t x, uint32_t z) const { return _inMap(x, z) && (m_pollution.At(x, z) >> 30 & 1); }
// A pollution element packs four things: water in bits 0 to 14, air in bits 15 to 29, the salt
// water flag in bit 30 and the radioactive flag in bit 31. The grid holds one element per 2 by 2
// cells, so a flag set for one cell holds for its whole square.
bool goPollutionLayer::IsRadioactive(uint32_t x, uint32_t z) const { return _inMap(x, z) && (m_pollution.At(x, z) >> 31); }
void goPollutionLayer::GetAirValue(uint32_t x, uint32_t z, uint32_t& out) const {
  out = _inMap(x, z) ? (m_pollution.At(x, z) >> 15) & 0x7FFF : 0;
}
void goPollutionLayer::GetWaterValue(uint32_t x, uint32_t z, uint32_t& out) const {
  out = _inMap(x, z) ? m_pollution.At(x, z) & 0x7FFF : 0;
}
// Touches bit 31 alone, leaving air, water and the salt water flag as they were. Off the map it
// warns and changes nothing.
void goPollutionLayer::SetIsRadioactive(uint32_t x, uint32_t z, bool on) {
  if (!_inMap(x, z)) return TW_LOG_WARNING(kOffMap, "SetIsRadioactive", x, z);
  uint32_t& e = m_pollution.At(x, z);
  e = on ? (e | 0x80000000u) : (e & ~0x80000000u);
}
void goPollutionLayer::SetIsSaltWater(uint32_t x, uint32_t z, bool on) {
  if (!_inMap(x, z)) return TW_LOG_WARNING(kOffMap, "SetIsSaltWater", x, z);
  uint32_t& e = m_pollution.At(x, z);
  e = on ? (e | 0x40000000u) : (e & ~0x40000000u);
}
void goPollutionLayer::GetGarbageValue(uint32_t x, uint32_t z, uint32_t& out) const {
  out = _inGarbage(x, z) ? m_garbage.At(x, z) & 0x7FFF : 0;
}
// Replaces the amount, capped at 32,767, and keeps bit 15, the active landfill flag.
// mTotalGarbageUncollected is not adjusted here; the recount flag makes the next daily pass count
// the grid again before it uses the total.
void goPollutionLayer::SetGarbageValue(uint32_t x, uint32_t z, uint32_t value) {
  if (!_inGarbage(x, z)) return TW_LOG_WARNING(kOffMap, "SetGarbageValue", x, z);
  uint16_t& e = m_garbage.At(x, z);
  e = uint16_t((e & 0x8000) | std::min<uint32_t>(value, 32767));
  m_recountDue = true;
}
bool goPollutionLayer::IsGarbageAccumulated(uint32_t x, uint32_t z) const {
  uint32_t g = 0;
  GetGarbageValue(x, z, g);
  return g >= kGarbagePollutedThreshold;
}
// Bit 15 of a garbage cell marks an active landfill tile. Unlike the pollution grid this one has
// an element per cell, so neighbouring cells may differ.
bool goPollutionLayer::IsActiveLandfill(uint32_t x, uint32_t z) const {
  return _inGarbage(x, z) && (m_garbage.At(x, z) & 0x8000);
}
void goPollutionLayer::SetIsActiveLandfill(uint32_t x, uint32_t z, bool on) {
  if (!_inGarbage(x, z)) return TW_LOG_WARNING(kOffMap, "SetIsActiveLandfill", x, z);
  uint16_t& e = m_garbage.At(x, z);
  if (on) {
    uint8_t zone = 0;
    // A tile can become active only while its zone is landfill, and a tile that already is active
    // is not counted twice. This keeps mActiveLandfillTileCount equal to the number of set flags
    // as tiles are switched on and off.
    if (!m_zone || !m_zone->GetValue(x, z, zone) || zone != goZoneLayer::kLandfill || (e & 0x8000)) return;
    e |= 0x8000;
    ++mActiveLandfillTileCount;
  } else if (e & 0x8000) {
    e &= 0x7FFF;
    // The count comes from the save and may be lower than the flags found on the grid, so it is
    // held at 0 rather than wrapping around.
    if (mActiveLandfillTileCount) --mActiveLandfillTileCount;
  }
}

// Adds up the garbage on cells outside landfill zones, clamped to 32 bits, and changes nothing.
// When the zone grid and the garbage grid both lie in one contiguous block of equal column height,
// the whole map is summed in a single run; otherwise it goes column by column.
uint32_t goPollutionLayer::CountUncollectedGarbage() const {
  if (!m_garbage.IsValid()) return 0;
  // Garbage lying on a landfill zone is collected; a cell without a zone
  // byte (no zone layer, or outside its grid) counts as unzoned.
  uint64_t sum = 0;
  const uint32_t W = m_garbage.Width(), H = m_garbage.Height();
  // Both grids' columns follow one another: one run over the map.
  uint32_t zoned = 0, lastZoned = 0;
  const uint8_t* zones = m_zone ? m_zone->GetColumn(0, zoned) : nullptr;
  const uint8_t* lastZones = m_zone ? m_zone->GetColumn(W - 1, lastZoned) : nullptr;
  // Comparing the last column's address with the place it would have in a contiguous block shows
  // whether the columns follow one another without gaps. Equal heights are needed too, since one
  // index then walks both grids.
  if (zones && zoned == H && lastZoned == H && lastZones == zones + size_t(W - 1) * H &&
      m_garbage.Column(W - 1) == m_garbage.Column(0) + size_t(W - 1) * H)
    return uint32_t(std::min<uint64_t>(sumGarbage(m_garbage.Column(0), zones, size_t(W) * H), UINT32_MAX));
  for (uint32_t x = 0; x < W; ++x) {
    const uint16_t* col = m_garbage.Column(x);
    zones = m_zone ? m_zone->GetColumn(x, zoned) : nullptr;
    // The zone grid may be shorter than the garbage grid: the part with zone bytes is summed with
    // them, the rest as unzoned. With a null column zoned must be 0 for the split to hold.
    zoned = std::min(zoned, H);
    sum += sumGarbage(col, zones, zoned) + sumGarbage(col + zoned, nullptr, H - zoned);
  }
  return uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
}

// Decides whether the running total can be carried into today or the grid must be counted again. A
// recount is due after direct edits, when the zone layer or its grid has changed, when something
// else wrote the total, and daily on maps whose garbage could exceed 32 bits and so saturate. 256
// by 256 cells hold at most 2,147,418,112 and fit; 512 by 512 could hold four times that.
bool goPollutionLayer::_recountDueToday() const {
  const uint64_t most = uint64_t(m_garbage.Width()) * m_garbage.Height() * 32767u;
  return m_recountDue || most > UINT32_MAX || m_countedZones != m_zone ||
         (m_zone && m_zone->GetGridChanges() != m_countedZoneChanges) || m_countedTotal != mTotalGarbageUncollected;
}

// Remembers the state the total was valid for, so that _recountDueToday can compare against it
// tomorrow. doDailySim calls it last, once the pass has stored its total.
void goPollutionLayer::_countedToday() {
  m_recountDue = false;
  m_countedZones = m_zone;
  m_countedZoneChanges = m_zone ? m_zone->GetGridChanges() : 0;
  m_countedTotal = mTotalGarbageUncollected;
}

// Replaces the kept total by the counted one and logs the difference. Must run before _loadDay,
// which copies the total into the day's state.
void goPollutionLayer::_recountUncollected() {
  m_recountDue = true;  // until a day ends with the count kept
  const uint32_t sum = CountUncollectedGarbage();
  if (sum != mTotalGarbageUncollected) {
    TW_LOG_WARNING("Actual uncollected garbage (%d) is not equal to saved uncollected garbage (%d).  Resetting.\f",
                            int(sum), int(mTotalGarbageUncollected));
    mTotalGarbageUncollected = sum;
  }
}

// ---------------------------------------------------------------------------
// Occupants

void goPollutionLayer::_stamp(const tApplied& ap, int sign) {
  // Adds (sign 1) or takes back (sign -1) one occupant's effect. The footprint gets the full value
  // per cell, the surroundings a value that falls off with distance. Integer division truncates
  // toward zero for both signs, so air and water come back exactly when the same tApplied record
  // is used; garbage has no radius.
  if (!m_airMod.IsValid() || !m_waterMod.IsValid() || !m_garbageMod.IsValid()) return;
  const int32_t W = int32_t(m_airMod.Width()), H = int32_t(m_airMod.Height());
  const int32_t a = sign * ap.effect.air, w = sign * ap.effect.water, g = sign * ap.effect.garbage;
  const int32_t ra = ap.effect.airRadius, rw = ap.effect.waterRadius;
  const int32_t x0 = int32_t(ap.x0), z0 = int32_t(ap.z0);
  const int32_t x1 = std::min<int32_t>(int32_t(ap.x1), W - 1), z1 = std::min<int32_t>(int32_t(ap.z1), H - 1);
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t z = z0; z <= z1; ++z) {
      m_airMod.At(x, z) += a;
      m_waterMod.At(x, z) += w;
      int16_t& gm = m_garbageMod.At(x, z);
      const uint16_t sum = uint16_t(uint16_t(gm) + uint16_t(g));
      // The garbage modifier is not allowed to go below 0; a negative sum is stored as 0.
      gm = (sum & 0x8000) ? 0 : int16_t(sum);
    }
  const int32_t r = std::max(ra, rw);
  if (r == 0) return;
  // The box holds the larger of the two radii around the footprint, clipped to the map. Cells that
  // only one of the radii reaches are sorted out by the distance tests inside.
  const int32_t X0 = std::max(0, x0 - r), X1 = std::min(x1 + r, W - 1);
  const int32_t Z0 = std::max(0, z0 - r), Z1 = std::min(z1 + r, H - 1);
  for (int32_t x = X0; x <= X1; ++x) {
    const int32_t dx = x < x0 ? x0 - x : x > x1 ? x - x1 : 0;
    // The modifier grids hold one element per 2 by 2 cells, so a column is found at x >> 1 and an
    // element at z >> 1. Two cells of the same square add to the same element, which ends up
    // holding the sum over its cells.
    int32_t* airCol = m_airMod.Data() + size_t(x >> 1) * m_airMod.StoredHeight();
    int32_t* waterCol = m_waterMod.Data() + size_t(x >> 1) * m_waterMod.StoredHeight();
    for (int32_t z = Z0; z <= Z1; ++z) {
      const int32_t dz = z < z0 ? z0 - z : z > z1 ? z - z1 : 0;
      // The footprint already got its full value in the first loop and must not be added a second
      // time.
      if (dx == 0 && dz == 0) continue;
      // Approximates the straight distance as the longer side plus half the shorter. A cell 3
      // across and 4 down is 4 + 3 / 2 = 5 away; with air 100 and radius 19 it gets 100 * 15 / 20
      // = 75. The divisor radius + 1 leaves a small share even at the radius itself.
      const int32_t d = dx == 0 ? dz : dz == 0 ? dx : dz < dx ? dx + dz / 2 : dz + dx / 2;
      if (d <= ra) airCol[z >> 1] += a * (ra + 1 - d) / (ra + 1);
      if (d <= rw) waterCol[z >> 1] += w * (rw + 1 - d) / (rw + 1);
    }
  }
}

// Keeps m_applied in step with the grids and the building lists. An insertion is ignored while the
// occupant does not count as occupied or is already recorded, so repeated events do no harm; a
// removal without a record does nothing. True is returned either way, false only for a null
// occupant.
bool goPollutionLayer::occupantChanged(tChangeType type, goOccupant* occ) {
  if (!occ) return false;
  if (type == kInserted) {
    if (!CountsAsOccupied(occ) || m_applied.count(occ)) return true;
    doPollutionEaterChange(occ, kInserted);
    tApplied ap;
    ap.effect = s_effects.Of(occ);
    sIGZRectUint32 r;
    occ->GetBoundingRectInCellCoords(r);
    ap.x0 = r.x0;
    ap.z0 = r.z0;
    ap.x1 = r.x1;
    ap.z1 = r.z1;
    if (ap.effect.air || ap.effect.water || ap.effect.garbage) _stamp(ap, 1);
    // Recorded even when the effect is zero, because the removal also takes the building off the
    // disposal lists and finds it through this record.
    m_applied[occ] = ap;
  } else if (type == kRemoved) {
    // Whatever its state now: undo what its insertion applied.
    const auto found = m_applied.find(occ);
    if (found == m_applied.end()) return true;
    doPollutionEaterChange(occ, kRemoved);
    // Copied before the erase, which ends the life of the entry, and used instead of the
    // occupant's present effect: the stamp is undone with the same rectangle and values it was
    // made with.
    const tApplied ap = found->second;
    m_applied.erase(found);
    if (ap.effect.air || ap.effect.water || ap.effect.garbage) _stamp(ap, -1);
  }
  return true;
}

e_evResult goPollutionLayer::OccupantInserted(const goOccupantManager::geInserted* ev) {
  occupantChanged(kInserted, ev->occupant);
  return EV_RESULT_NONE;
}
e_evResult goPollutionLayer::OccupantRemoved(const goOccupantManager::geRemoved* ev) {
  occupantChanged(kRemoved, ev->occupant);
  return EV_RESULT_NONE;
}

// Drops the records and lists without undoing stamps or telling the buildings. The modifier grids
// must be cleared or destroyed along with it, or their effects could no longer be taken back;
// _rebuildOccupants does so.
void goPollutionLayer::_forgetOccupants() {
  m_applied.clear();
  m_waterPlants.clear();
  m_incinerators.clear();
  m_wastePlants.clear();
  m_recyclers.clear();
  mAgingCount[0] = mAgingCount[1] = mAgingCount[2] = 0;
}

// The modifier grids and lists from the occupants standing now: the saved
// grids may carry effects of buildings whose state changed in place.
void goPollutionLayer::_rebuildOccupants() {
  _forgetOccupants();
  m_airMod.Clear();
  m_waterMod.Clear();
  m_garbageMod.Clear();
  goOccupantManager* mgr = _surface();
  if (!mgr) return;
  goOccupantIterator it;
  mgr->GetOccupants(it, nullptr, nullptr);
  // Sends the standing occupants through the same path as an insertion event, so records, lists
  // and grids are built together.
  for (goOccupant* o = it.Current(); o; o = it.Next()) occupantChanged(kInserted, o);
}

// ---------------------------------------------------------------------------
// Garbage buildings

void goPollutionLayer::doPollutionEaterChange(goOccupant* occ, tChangeType type) {
  // Puts a garbage or water building on its list, or takes it off, and keeps the aging counts:
  // index 0 for water treatment, 1 for incinerators and waste power plants together, 2 for
  // recycling centres. Other occupants are not handled.
  if (type != kInserted && type != kRemoved) return;
  if (auto* rc = hxCast<goRecyclingCenterBuilding>(occ)) {
    if (type == kInserted) {
      m_recyclers.prepend(rc);
      if (rc->IsAging()) ++mAgingCount[2];
    } else if (!m_recyclers.removeOne(rc)) {
      TW_LOG_WARNING("Recycling Center building not found in list?\f");
    } else if (rc->IsAging() && mAgingCount[2]) {
      --mAgingCount[2];
    }
  } else if (auto* inc = hxCast<goIncineratorBuilding>(occ)) {
    if (type == kInserted) {
      m_incinerators.append(inc);
      if (inc->IsAging()) ++mAgingCount[1];
    } else if (!m_incinerators.removeOne(inc)) {
      TW_LOG_WARNING("Incinerator building not found in list?\f");
    } else if (inc->IsAging() && mAgingCount[1]) {
      --mAgingCount[1];
    }
  } else if (auto* wp = hxCast<goWastePowerPlant>(occ)) {
    if (type == kInserted) {
      m_wastePlants.append(wp);
      if (wp->IsAging()) ++mAgingCount[1];
    } else if (!m_wastePlants.removeOne(wp)) {
      TW_LOG_WARNING("Incinerator building not found in list?\f");
    } else if (wp->IsAging() && mAgingCount[1]) {
      --mAgingCount[1];
    }
  } else if (auto* wt = hxCast<goWaterTreatmentBuilding>(occ)) {
    if (type == kInserted) {
      m_waterPlants.append(wt);
      if (wt->IsAging()) ++mAgingCount[0];
    } else if (!m_waterPlants.removeOne(wt)) {
      TW_LOG_WARNING("Water treatment building not found in list?\f");
    } else if (wt->IsAging() && mAgingCount[0]) {
      --mAgingCount[0];
    }
  }
}

namespace {
// What is left of a month's capacity, taken as 30 daily ones. A daily 100 with 2,900 used leaves
// 100; with 3,000 or more used it leaves 0. The product is made in 64 bits, so a large daily
// capacity does not wrap.
uint32_t spareOf(uint32_t daily, uint32_t used) {
  const uint64_t cap = uint64_t(daily) * 30;
  return used >= cap ? 0 : uint32_t(std::min<uint64_t>(cap - used, UINT32_MAX));
}
// Books `used` back onto the buildings in list order.
template <class B, class Cap>
void bookBack(List<B*>& list, uint32_t used, Cap cap) {
  // The day's squares draw on the pooled spare of all listed buildings; here the amount is shared
  // out again, filling one building before going on to the next. With two daily capacities of 100,
  // 2,900 and 0 used so far and 250 to book, the first gets 100 and the second 150.
  for (auto* n = list.getFirst(); n && used > 0; n = n->next) {
    const uint64_t full = uint64_t(cap(n->value)) * 30;
    if (full <= n->value->mCapUsedThisMonth) continue;
    const uint64_t room = full - n->value->mCapUsedThisMonth;
    if (used <= room) {
      n->value->mCapUsedThisMonth += used;
      return;
    }
    n->value->mCapUsedThisMonth = uint32_t(std::min<uint64_t>(full, UINT32_MAX));
    used -= uint32_t(room);
  }
}
}  // namespace

void goPollutionLayer::_dailyCapacities(tSpares& s) {
  // Starts from empty spares and renews the daily capacities and the aging counts 0 and 1. The
  // callers keep a copy of the result, since _dailyBookkeeping learns what was used from the
  // difference between the two.
  s = tSpares();
  uint32_t aging0 = 0, aging1 = 0;
  for (auto* n = m_waterPlants.getFirst(); n; n = n->next) {
    s.water += spareOf(n->value->mDailyPollutionCap, n->value->mCapUsedThisMonth);
    if (n->value->IsAging()) ++aging0;
  }
  mDailyIncineratorCap = 0;
  for (auto* n = m_incinerators.getFirst(); n; n = n->next) {
    mDailyIncineratorCap += n->value->mDailyGarbageCap;
    s.incinerator += spareOf(n->value->mDailyGarbageCap, n->value->mCapUsedThisMonth);
    if (n->value->IsAging()) ++aging1;
  }
  mDailyWasteToEnergyCap = 0;
  for (auto* n = m_wastePlants.getFirst(); n; n = n->next) {
    mDailyWasteToEnergyCap += n->value->GetDailyGarbageCapacity();
    // Waste power plants keep their own use, so their spare is asked for instead of being worked
    // out with spareOf.
    s.wasteToEnergy += n->value->GetUnusedGarbageCapacity();
    if (n->value->IsAging()) ++aging1;
  }
  mAgingCount[0] = aging0;
  mAgingCount[1] = aging1;
}

void goPollutionLayer::_dailyBookkeeping(const tSpares& start, tSpares& s) {
  // Settles the day after _storeDay has put the spares and the valve back. Over-committed
  // landfills are relieved first, since that may use up more capacity; only then is the used part
  // booked onto the buildings, and the capacity factor comes last because it reads the settled
  // valve.
  if (m_garbageValve) {
    const int32_t v = m_garbageValve->QueryValveValue();
    // A negative value means that more garbage is booked on the landfills than they have room for.
    // What incinerators, power plants and the abduction allowance can still take is removed from
    // the booked supply.
    if (v < 0) {
      const int64_t over = -int64_t(v);
      int64_t taken = eatGarbage(int32_t(std::min<int64_t>(over, INT32_MAX)), s.incinerator, s.wasteToEnergy);
      // No more than kMaxLandfillOvercommit stays booked beyond the room; the rest leaves the
      // city. With 500 over, 100 eaten and a limit of 300, taken is raised from 100 to 200.
      if (over - taken > kMaxLandfillOvercommit) {
        TW_LOG_WARNING("Garbage is overflowing into neighbors.\f");
        taken = over - kMaxLandfillOvercommit;
      }
      m_garbageValve->AddToSupplyValue(-int32_t(taken));
    }
  }
  bookBack(m_waterPlants, start.water - s.water, [](goWaterTreatmentBuilding* b) { return b->mDailyPollutionCap; });
  bookBack(m_incinerators, start.incinerator - s.incinerator, [](goIncineratorBuilding* b) { return b->mDailyGarbageCap; });
  uint32_t used = start.wasteToEnergy - s.wasteToEnergy;
  for (auto* n = m_wastePlants.getFirst(); n && used; n = n->next) {
    // Fills the plants in list order up to what each has unused, the counterpart of bookBack for
    // buildings that keep their own use.
    const uint32_t u = n->value->GetUnusedGarbageCapacity();
    if (!u) continue;
    if (used <= u) {
      n->value->SetDailyGarbageCapacityUsage(used);
      break;
    }
    used -= u;
    n->value->SetDailyGarbageCapacityUsage(u);
  }
  calculateCapacityFactor();
}

uint32_t goPollutionLayer::_abductionCap() const {
  // A running script scales the allowance once it carries its efficiency
  // value; until then the full amount applies.
  return kGarbageAbductionAmount;
}

bool goPollutionLayer::_abductionFull(uint32_t abducted) const { return abducted >= _abductionCap(); }

// Copies the spares, the abduction figure and the valve's balances into one struct that the
// squares work on. Until _endDisposal writes it back, changes made directly to the valve would be
// overwritten, so nothing else may book on it in between.
[[gnu::always_inline]] inline void goPollutionLayer::_beginDisposal(tDisposal& s, uint32_t incSpare, uint32_t wteSpare) const {
  s = tDisposal();
  s.incinerator = incSpare;
  s.wasteToEnergy = wteSpare;
  s.abducted = mGarbageAbducted;
  s.abductionFull = _abductionFull(s.abducted);
  s.hasValve = m_garbageValve != nullptr;
  if (s.hasValve) {
    s.balances = m_garbageValve->GetBalances();
    s.valve = s.balances.Value();
  }
}

// The incinerated and converted figures were counted from 0 since _beginDisposal and are added;
// the abducted figure and the balances began from the members' values and replace them.
[[gnu::always_inline]] inline void goPollutionLayer::_endDisposal(const tDisposal& s) {
  mTotalGarbageIncineratedCurrMonth += s.incinerated;
  mTotalGarbageConvertedToEnergyCurrMonth += s.converted;
  mGarbageAbducted = s.abducted;
  if (s.hasValve) m_garbageValve->SetBalances(s.balances);
}

// The valve's additions on the disposal's copy; its value follows.
void goPollutionLayer::_supplyValve(tDisposal& s, int32_t n) {
  s.balances.AddSupply(n);
  s.valve = s.balances.Value();
}
void goPollutionLayer::_demandValve(tDisposal& s, int32_t n) {
  s.balances.AddDemand(n);
  s.valve = s.balances.Value();
}

// The disposal for a single amount outside a pass: begins, eats and ends at once, so the members
// and the valve are up to date on return. The spares passed in are reduced by what was used; the
// return value is the amount taken.
int32_t goPollutionLayer::eatGarbage(int32_t amount, uint32_t& incSpare, uint32_t& wteSpare) {
  tDisposal s;
  _beginDisposal(s, incSpare, wteSpare);
  const int32_t eaten = _eat(s, amount);
  incSpare = s.incinerator;
  wteSpare = s.wasteToEnergy;
  _endDisposal(s);
  return eaten;
}

// Offers an amount to the takers in a fixed order: power plants, incinerators, landfill room, then
// the abduction allowance. Returns how much was taken, at most the amount, and 0 for amounts below
// 1. With 100 to take, spares of 30 and 20, landfill room for 10 and 15 left to abduct, it returns
// 75.
[[gnu::always_inline]] inline int32_t goPollutionLayer::_eat(tDisposal& s, int32_t amount) {
  if (amount < 1) return 0;
  int32_t left = amount;
  int32_t t = int32_t(std::min<uint32_t>(uint32_t(left), s.wasteToEnergy));
  s.wasteToEnergy -= uint32_t(t);
  s.converted += t;
  left -= t;
  if (left == 0) return amount;
  t = int32_t(std::min<uint32_t>(uint32_t(left), s.incinerator));
  s.incinerator -= uint32_t(t);
  s.incinerated += t;
  left -= t;
  if (left == 0) return amount;
  // The valve's value is the landfills' room (0 without a valve).
  if (s.valve > 0) {
    t = std::min(left, s.valve);
    _supplyValve(s, t);
    left -= t;
    if (left == 0) return amount;
  }
  if (!s.abductionFull) {
    // The subtraction cannot wrap: abductionFull is false here, so abducted is still below the
    // cap.
    t = int32_t(std::min(uint32_t(left), _abductionCap() - s.abducted));
    s.abducted += uint32_t(t);
    left -= t;
    s.abductionFull = _abductionFull(s.abducted);
  }
  return amount - left;
}

// The valve's whole demand, not the room that remains after the booked garbage; 0 without a valve
// or when the demand is not positive.
uint32_t goPollutionLayer::GetAvailableLandfillCapacity() const {
  return m_garbageValve && m_garbageValve->GetTotalDemand() > 0 ? uint32_t(m_garbageValve->GetTotalDemand()) : 0;
}

// Compares what the city can dispose of in a day with what it produces: 1 means that it just keeps
// up. Without recycling centres it is capacity over smoothed production; with them, the people
// whose garbage can be handled are counted first. Besides the factor it advances the running
// average, so an additional call in a day changes later results.
void goPollutionLayer::calculateCapacityFactor() {
  const float pop = m_residential ? float(m_residential->GetPopulation()) : 0.0f;
  const float demand = m_garbageValve ? float(m_garbageValve->GetTotalDemand()) : 0.0f;
  // Landfill demand and the abduction allowance are stocks rather than daily rates, so a thirtieth
  // of them counts for one day.
  const float cap = float(mDailyIncineratorCap + mDailyWasteToEnergyCap) + (demand + float(_abductionCap())) / 30.0f;
  // Converting a float outside the integer's range is undefined in C++, hence the clamp and the
  // finite check before the cast.
  const int32_t C = std::isfinite(cap) ? int32_t(std::clamp(cap, -2.0e9f, 2.0e9f)) : 0;
  // Each call moves the average a twentieth of the way toward today's figure: from 500, a day of
  // 1,500 gives 475 + 75 = 550. One odd day therefore hardly moves the factor.
  m_smoothedProduction = m_smoothedProduction * 0.95f + float(m_todayProduction) * 0.050000012f;
  const float S = m_smoothedProduction;
  // Without garbage (or people, for the recycling walk) there is nothing to
  // divide by: the capacity is then plenty.
  const float kPlenty = 1000.0f;
  float factor = kPlenty;
  if (m_recyclers.isEmpty() || pop <= 0.0f) {
    if (S > 1e-6f) factor = float(C) / S;
  } else if (S > 1e-6f) {
    // Garbage per person. The walk hands the capacity to the centres' people first, as their
    // garbage is reduced by recycling, and the rest to people without a centre. With 1,000 people
    // producing 500, a centre serving 400 at 20 percent needs 200 - 40 = 160.
    const float per = S / pop;
    float served = 0.0f;
    int64_t rest = C;
    bool stopped = false;
    for (auto* n = m_recyclers.getFirst(); n; n = n->next) {
      float g = per * float(n->value->mPopServed);
      g -= float(n->value->mPctReduction) * g / 100.0f;
      if (float(rest) < g) {
        // The capacity runs out within this centre, so only the fitting share of its people counts
        // and the walk ends.
        served += float(n->value->mPopServed) * float(rest) / g;
        stopped = true;
        break;
      }
      served += float(n->value->mPopServed);
      rest -= int64_t(g);
    }
    // The capacity left over serves people at the full rate. In the example above a capacity of
    // 560 leaves 400, enough for 800 more: 1,200 served.
    if (!stopped && rest > 0) served += float(rest) / per;
    const float keep = 1.0f - mRecyclingCenterEffect;
    // When more people could be served than live here, the surplus is the factor: 1,200 of 1,000
    // gives 1.2. Otherwise the capacity is set against production after recycling: 460 against 500
    // * 0.92 gives 1. The test on keep avoids dividing by nearly 0 when everything is recycled.
    if (served > pop) factor = served / pop;
    else if (keep > 1e-6f) factor = float(C) / (S * keep);
  }
  // Holds the factor to plus or minus 1,000, the range _postLoadObject accepts back from a save.
  mGarbageDisposalCapacityFactor = std::isfinite(factor) ? std::clamp(factor, -kPlenty, kPlenty) : kPlenty;
}

// Sorts the centres and takes the share of the city's garbage that they recycle, from 0 to 1. It
// runs when a pass ends, and m_recyclers stays in the sorted order afterwards, which
// calculateCapacityFactor then walks.
void goPollutionLayer::calculateRecyclingCenterEffect() {
  const float pop = m_residential ? float(m_residential->GetPopulation()) : 0.0f;
  if (m_recyclers.isEmpty()) {
    mRecyclingCenterEffect = 0.0f;
    return;
  }
  // Highest percentage first; a later centre goes before earlier equals.
  List<goRecyclingCenterBuilding*> sorted;
  for (auto* n = m_recyclers.getFirst(); n; n = n->next) {
    goRecyclingCenterBuilding* before = nullptr;
    // Finds the first centre in the sorted list whose percentage is not higher; the new one
    // belongs in front of it. If there is none, it goes to the end.
    for (auto* s = sorted.getFirst(); s; s = s->next)
      if (s->value->mPctReduction <= n->value->mPctReduction) {
        before = s->value;
        break;
      }
    if (!before) {
      sorted.append(n->value);
      continue;
    }
    // Inserts by copying the list with the new centre placed in front of before. The lists hold
    // pointers, so the buildings themselves are not copied.
    List<goRecyclingCenterBuilding*> rebuilt;
    for (auto* s = sorted.getFirst(); s; s = s->next) {
      if (s->value == before) rebuilt.append(n->value);
      rebuilt.append(s->value);
    }
    sorted.clear();
    for (auto* s = rebuilt.getFirst(); s; s = s->next) sorted.append(s->value);
  }
  m_recyclers.clear();
  mAgingCount[2] = 0;
  float served = 0.0f, recycled = 0.0f;
  for (auto* s = sorted.getFirst(); s; s = s->next) {
    m_recyclers.append(s->value);
    if (s->value->IsAging()) ++mAgingCount[2];
    // Centres count until the people served reach the population, best percentage first. The
    // centre that crosses the line still counts in full, so served may exceed pop.
    if (served < pop) {
      served += float(s->value->mPopServed);
      recycled += float(s->value->mPctReduction) * float(s->value->mPopServed) / 100.0f;
    }
  }
  // Divides by whichever is larger, the people served or the population. Centres of 30 and 20
  // percent serving 600 each give 300 recycled: with 1,000 people 300 / 1,200 = 0.25, with 2,000
  // people 300 / 2,000 = 0.15. The first test avoids dividing by 0.
  if (served <= 0.0f) mRecyclingCenterEffect = 0.0f;
  else if (pop <= served) mRecyclingCenterEffect = recycled / served;
  else mRecyclingCenterEffect = recycled / pop;
  mRecyclingCenterEffect = std::clamp(mRecyclingCenterEffect, 0.0f, 1.0f);
}

// Reads the slot EndOfMonth wrote last. Slots count from 0 for January, so the previous month's is
// month - 2: March reads slot 1, and January wraps to slot 11. Without a city the date stays at
// its starting value and slot 11 is read.
int64_t goPollutionLayer::_lastMonth(int word) const {
  unsigned month = 1, day = 1, year = 0;
  if (m_city) m_city->GetDate(month, day, year);
  const int slot = month <= 1 ? 11 : int(month) - 2;
  return m_month[word][slot];
}

// Puts the garbage statistics back to their starting values for a new city. The pollution
// averages, the uncollected total and the daily capacities are reset separately in _Init.
void goPollutionLayer::_resetGarbageStatistics() {
  mGarbageDisposalCapacityFactor = 0.0f;
  mRecyclingCenterEffect = 0.0f;
  for (int w = 0; w < kGarbageWordCount; ++w) {
    *m_year[w] = 0;
    *m_curr[w] = 0;
    for (int m = 0; m < 12; ++m) m_month[w][m] = 0;
  }
  mGarbageAbducted = 0;
  mActiveLandfillTileCount = 0;
  m_todayProduction = 0;
  m_smoothedProduction = kStartingSmoothedProduction;
}

void goPollutionLayer::SetStartingGarbage(float amount) {
  // Rejects negative and non-finite amounts before they reach the casts further down.
  if (!std::isfinite(amount) || amount < 0.0f) {
    TW_LOG_WARNING("^Yignoring the starting garbage %g.^^\f", double(amount));
    return;
  }
  // The cap keeps the result within 32 bits. An amount of 1,000 becomes a target of 10,000; if
  // 5,000 lie now, the ratio is 2 and a cell of 100 goes to 200.
  const float target = std::min(amount / mGarbageScalingFactor, 4.0e9f);
  // With no garbage lying there is nothing to scale: only the total moves.
  if (mTotalGarbageUncollected > 0 && m_garbage.IsValid()) {
    const float ratio = target / float(mTotalGarbageUncollected);
    for (uint32_t x = 0; x < m_garbage.Width(); ++x)
      for (uint32_t z = 0; z < m_garbage.Height(); ++z) {
        uint8_t zone = 0;
        if (m_zone) m_zone->GetValue(x, z, zone);
        // Landfill cells are skipped because the uncollected total does not include them either.
        if (zone == goZoneLayer::kLandfill) continue;
        uint16_t& e = m_garbage.At(x, z);
        const float v = std::min(32767.0f, float(e & 0x7FFF) * ratio);
        e = uint16_t((e & 0x8000) | uint16_t(v));
      }
  }
  // The cells were cut off at whole numbers and at 32,767, so their sum can differ from the
  // target. The recount flag makes the next pass count what really lies there.
  mTotalGarbageUncollected = uint32_t(target);
  m_recountDue = true;
}

// ---------------------------------------------------------------------------
// The daily pass

void goPollutionLayer::_setupOrder() {
  // Begins a new pass: one entry per 2 by 2 square, shuffled, with the position at the start. The
  // block is reused while the number of squares stays the same. It does not pick a square; _Init
  // does so through _nextSquare, doDailySim within its loop.
  const uint32_t cx = m_city ? m_city->CellCountX() : 0, cz = m_city ? m_city->CellCountZ() : 0;
  const uint32_t w = std::max<uint32_t>(cx >> 1, 1), h = std::max<uint32_t>(cz >> 1, 1);
  const uint32_t n = w * h;
  if (n != m_orderCount || !m_order) {
    MemoryManager::Free(MEM_OBJECT, m_order);
    m_order = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_OBJECT, n * sizeof(uint32_t)));
    // If the allocation fails the count is 0, which _nextSquare and the daily loop take as the end
    // of the order.
    m_orderCount = m_order ? n : 0;
  }
  if (m_order) ShuffleSquares(m_order, m_orderCount);
  m_orderState = 1;
  m_orderNext = 0;
}

// The number of squares in a row and, where that is a power of two, its exponent, so that an index
// can be split without a division: 128 gives 7. A width such as 96 gives 32, which is no valid
// shift for a 32-bit value and so marks the other case.
goPollutionLayer::tSquareRow goPollutionLayer::_squareRow() const {
  const uint32_t w = m_city ? std::max<uint32_t>(m_city->CellCountX() >> 1, 1) : 1;
  return {w, (w & (w - 1)) == 0 ? uint32_t(std::countr_zero(w)) : 32u};
}

// Moves m_x and m_z to the next square of the order. State 2 means that the present square is the
// last of the pass; it is set as soon as the last entry is taken, so the pass ends right after
// that square is computed.
void goPollutionLayer::_nextSquare() {
  if (m_orderNext >= m_orderCount) {
    m_orderState = 2;
    return;
  }
  const uint32_t q = m_order[m_orderNext++];
  if (m_orderNext >= m_orderCount) m_orderState = 2;
  _squareRow().Cell(q, m_x, m_z);
}

// The networks whose traffic pollutes the air: roads and highways.
constexpr uint8_t kTrafficMask = 3;

// These names index both kOrd below and the ord flags of a day, so an entry added here needs its
// ordinance at the same place in kOrd.
enum { kOrdTrashSort, kOrdLeafBurning, kOrdCleanAir, kOrdCarSmog, kOrdConservation, kOrdIndFee, kOrdLawnChem,
       kOrdLandfillGas, kOrdIndWaste, kOrdCompost, kOrdPaper, kOrdTire, kOrdCount };

namespace {
const uint32_t kOrd[kOrdCount] = {
      goOrdinanceLayer::kOrdinance_TrashSort,        goOrdinanceLayer::kOrdinance_LeafBurningBan,
      goOrdinanceLayer::kOrdinance_CleanAir,         goOrdinanceLayer::kOrdinance_CarSmogging,
      goOrdinanceLayer::kOrdinance_ConservationCorps, goOrdinanceLayer::kOrdinance_IndPolluteFee,
      goOrdinanceLayer::kOrdinance_LawnChemBan,      goOrdinanceLayer::kOrdinance_LandfillGasRecovery,
      goOrdinanceLayer::kOrdinance_IndWasteDisposal, goOrdinanceLayer::kOrdinance_BackyardComposting,
      goOrdinanceLayer::kOrdinance_PaperReduction,   goOrdinanceLayer::kOrdinance_TireRecycling};

// A sized grid's element block as a day's squares read it.
template <class T>
struct tGridView {
  T* data = nullptr;
  uint32_t stored = 0;
  int32_t shift = 0;
  void Take(CellMapSized<T>& g) {
    data = g.Data();
    stored = g.StoredHeight();
    shift = g.Shift();
  }
  // Elements lie column by column. With shift 1 and a stored height of 64, cell (5, 7) is element
  // 2 * 64 + 3 = 131.
  size_t Index(uint32_t x, uint32_t z) const { return size_t(x >> shift) * stored + (z >> shift); }
  T& At(uint32_t x, uint32_t z) const { return data[Index(x, z)]; }
  template <class U>
  bool SameForm(const tGridView<U>& o) const { return stored == o.stored && shift == o.shift; }
};
}  // namespace

// The state the squares of a day work on, so that members and other layers need not be read anew
// for each square. _loadDay fills it and _storeDay writes it back; at the end of a pass both run
// in the middle of a day.
struct goPollutionLayer::tDay {
  // Fixed for the day.
  bool ord[kOrdCount];
  bool modCuts;   // an ordinance cuts the square's modifiers
  bool zoneCuts;  // an ordinance cuts by zone type
  const goTrafficLayer* plainTraffic;  // a layer of the traffic class itself: its maps answer
  goTrafficLayer* traffic;             // any other traffic layer is asked
  const CellMap<9, uint16_t>* flags;   // the plain layer's network flags (valid)
  const uint16_t* flagsData;           // and their columns, one after another
  uint32_t flagsWidth, flagsHeight;
  const uint8_t* zones;  // the zone bytes' columns one after another for every x < W (else null)
  uint32_t zonesHeight;
  uint32_t W, H;
  uint16_t* garbage;
  uint32_t garbageHeight;
  tGridView<uint32_t> pollution;
  tGridView<int32_t> airMod, waterMod;
  tGridView<int16_t> garbageMod;
  bool oneForm;  // the four share shift and height
  // Fixed for the pass.
  float recycling;
  int32_t waterBeforeLast, treatedLast;
  // Counters: since the load (produced, recycled, the disposal's incinerated
  // and converted) or the members' values.
  tDisposal disposal;
  uint32_t waterSpare;
  int64_t produced, recycled;
  uint32_t uncollected, activeTiles, cellCount;
  int32_t totalAir, totalWater, waterBefore, treated;
  cChangedArea area;
};

[[gnu::always_inline]] inline void goPollutionLayer::_loadDay(tDay& d, const tSpares& spares) {
  // Without an ordinance layer every flag is false and no cut applies.
  for (int i = 0; i < kOrdCount; ++i) d.ord[i] = m_ordinances && m_ordinances->QueryOrdinanceOn(kOrd[i]);
  const bool* ord = d.ord;
  // Two summary flags let the squares skip the ordinance tests when nothing applies; zoneCuts also
  // selects the template variant of _computeSquare. A new ordinance must be added to the matching
  // one, or it has no effect.
  d.modCuts = ord[kOrdCleanAir] || ord[kOrdTrashSort] || ord[kOrdConservation] || ord[kOrdIndFee] ||
              ord[kOrdLawnChem] || ord[kOrdTire];
  d.zoneCuts = ord[kOrdLeafBurning] || ord[kOrdCompost] || ord[kOrdPaper] || ord[kOrdIndWaste] || ord[kOrdLandfillGas];
  const bool plain = m_plainTraffic;
  d.plainTraffic = plain ? m_traffic : nullptr;
  d.traffic = plain ? nullptr : m_traffic;
  d.flags = plain && m_traffic->mNetworkFlags.IsValid() ? &m_traffic->mNetworkFlags : nullptr;
  d.flagsData = d.flags ? &d.flags->At(0, 0) : nullptr;
  d.flagsWidth = d.flags ? d.flags->Width() : 0;
  d.flagsHeight = d.flags ? d.flags->Height() : 0;
  d.W = m_pollution.Width();
  d.H = m_pollution.Height();
  d.garbage = &m_garbage.At(0, 0);
  // The zone grid's columns follow one another (its width checked at the
  // last column the map has).
  d.zones = nullptr;
  d.zonesHeight = 0;
  if (m_zone && d.W > 0) {
    uint32_t h = 0, lastH = 0;
    const uint8_t* first = m_zone->GetColumn(0, h);
    const uint8_t* last = m_zone->GetColumn(d.W - 1, lastH);
    if (first && last == first + size_t(d.W - 1) * h && lastH == h) d.zones = first, d.zonesHeight = h;
  }
  d.garbageHeight = m_garbage.Height();
  d.pollution.Take(m_pollution);
  d.airMod.Take(m_airMod);
  d.waterMod.Take(m_waterMod);
  d.garbageMod.Take(m_garbageMod);
  d.oneForm = d.pollution.SameForm(d.airMod) && d.pollution.SameForm(d.waterMod) && d.pollution.SameForm(d.garbageMod);
  d.recycling = mRecyclingCenterEffect;
  d.waterBeforeLast = mTotalWaterBeforeTreatmentLastMonth;
  d.treatedLast = mWaterTreatedLastMonth;
  _beginDisposal(d.disposal, spares.incinerator, spares.wasteToEnergy);
  d.waterSpare = spares.water;
  // Produced and recycled start from 0 and are added to the members in _storeDay, while the totals
  // below are copied and written back whole. Mixing up the two kinds would count a day twice or
  // lose it.
  d.produced = d.recycled = 0;
  d.uncollected = mTotalGarbageUncollected;
  d.activeTiles = mActiveLandfillTileCount;
  d.cellCount = mCellCount;
  d.totalAir = mTotalAir;
  d.totalWater = mTotalWater;
  d.waterBefore = mTotalWaterBeforeTreatment;
  d.treated = mWaterTreated;
  d.area = m_area;
}

// The reverse of _loadDay. The caller's spares are updated too, as _dailyBookkeeping compares them
// with those at the day's start.
[[gnu::always_inline]] inline void goPollutionLayer::_storeDay(const tDay& d, tSpares& spares) {
  spares.incinerator = d.disposal.incinerator;
  spares.wasteToEnergy = d.disposal.wasteToEnergy;
  spares.water = d.waterSpare;
  _endDisposal(d.disposal);
  mTotalGarbageProducedCurrMonth += d.produced;
  mTotalGarbageRecycledCurrMonth += d.recycled;
  m_todayProduction += d.produced;  // today's production is counted before recycling
  mTotalGarbageUncollected = d.uncollected;
  mActiveLandfillTileCount = d.activeTiles;
  mCellCount = d.cellCount;
  mTotalAir = d.totalAir;
  mTotalWater = d.totalWater;
  mTotalWaterBeforeTreatment = d.waterBefore;
  mWaterTreated = d.treated;
  m_area = d.area;
}

// The garbage that stays on a cell holding total after the disposal took its
// part: at most 32767 (the excess is charged to the landfills), and more from
// over-committed landfills (a share, at least 1 for a cell without garbage
// of its own).
[[gnu::always_inline]] inline uint32_t goPollutionLayer::_dispose(tDisposal& s, int32_t total, int32_t share, int32_t G) {
  // Nothing eats without spare capacity, landfill room or abduction left.
  const bool eats = (s.wasteToEnergy | s.incinerator) != 0 || s.valve > 0 || !s.abductionFull;
  const int32_t left = eats ? total - _eat(s, total) : total;
  if (left > 32767) {
    if (s.hasValve) _supplyValve(s, left - 32767);
    return 32767;
  }
  if (left <= 0) return 0;
  const int32_t v = s.valve;
  if (v >= 0) return uint32_t(left);
  int32_t back = share < -v ? share : -v;
  if (G == 0 && back == 0) back = 1;
  // The returned garbage may fill the cell up to 32,767 at most, so the result still fits the 15
  // bits and does not reach the active flag.
  if (left + back > 32767) back = 32767 - left;
  if (back < 0) back = 0;
  _supplyValve(s, -back);
  return uint32_t(left + back);
}

// Inlined into the day's loop (and the single square's computation).
template <bool kZoneCuts>
[[gnu::always_inline]] inline void goPollutionLayer::_computeSquare(tDay& d, const uint32_t x, const uint32_t z) {
  // What the cells read and count is held in locals: the build does not
  // assume strict aliasing, so a store through a cell would otherwise make
  // every field of the day be read again.
  const uint32_t W = d.W, H = d.H;
  const bool* ord = d.ord;
  const bool carSmog = ord[kOrdCarSmog];
  const bool recycles = d.recycling > 0.0f;
  const float recycling = d.recycling;
  const goTrafficLayer* const plainTraffic = d.plainTraffic;
  goTrafficLayer* const traffic = d.traffic;
  // Worked on as a local copy and put back into d after the cells.
  tDisposal disposal = d.disposal;
  uint32_t uncollected = d.uncollected, activeTiles = d.activeTiles;
  int64_t produced = 0, recycled = 0;

  // The four grids share their form (one index) unless loaded otherwise.
  const size_t i = d.oneForm ? d.pollution.Index(x, z) : 0;
  int32_t A = d.oneForm ? d.airMod.data[i] : d.airMod.At(x, z);
  int32_t Wt = d.oneForm ? d.waterMod.data[i] : d.waterMod.At(x, z);
  int32_t G = d.oneForm ? d.garbageMod.data[i] : d.garbageMod.At(x, z);
  // Read now, with the other grids, though written only at the end.
  uint32_t& e = d.pollution.At(x, z);
  const uint32_t e0 = e;
  // The square joins the changed area: its first cell bounds the minima,
  // its last the ends.
  d.area.minX = std::min(d.area.minX, int32_t(x));
  d.area.minZ = std::min(d.area.minZ, int32_t(z));
  d.area.endX = std::max(d.area.endX, int32_t(x + 2));
  d.area.endZ = std::max(d.area.endZ, int32_t(z + 2));
  // The cuts are percentages taken one after another from what the earlier ones left: 10 and then
  // 20 percent leave 72 of 100, not 70. They act on copies, so the modifier grids stay as the
  // occupants stamped them and a repealed ordinance leaves no trace.
  if (d.modCuts) {
    if (ord[kOrdCleanAir]) A -= A * mCleanAirOrdEffect / 100;
    if (ord[kOrdTrashSort]) G = int16_t(G - G * mTrashPresortOrdEffect / 100);
    if (ord[kOrdConservation]) Wt -= Wt * mConservationCorpsOrdEffect / 100;
    if (ord[kOrdIndFee]) {
      Wt -= Wt * mIndPolluteFeeOrdEffect / 100;
      A -= A * mIndPolluteFeeOrdEffect / 100;
    }
    if (ord[kOrdLawnChem]) Wt -= Wt * mLawnChemBanOrdEffect / 100;
    if (ord[kOrdTire]) G -= G * mTireRecyclingOrdEffect / 100;
  }

  // The square's two columns: garbage and zone bytes looked up once each.
  uint16_t* garbageCol[2] = {nullptr, nullptr};
  const uint8_t* zoneCol[2] = {nullptr, nullptr};
  uint32_t zoned[2] = {0, 0};
  // A plain traffic layer's network flags: a cell without a road or highway
  // has no density.
  const uint16_t* flagsCol[2] = {nullptr, nullptr};
  uint32_t flagged = 0;
  for (uint32_t c = 0; c < 2; ++c) {
    // On a map with an odd number of columns the square's second column does not exist; its
    // pointers stay null.
    if (x + c >= W) continue;
    garbageCol[c] = d.garbage + size_t(x + c) * d.garbageHeight;
    if (d.zones) zoneCol[c] = d.zones + size_t(x + c) * d.zonesHeight, zoned[c] = d.zonesHeight;
    else if (m_zone) zoneCol[c] = m_zone->GetColumn(x + c, zoned[c]);
    if (d.flagsData && x + c < d.flagsWidth) {
      flagsCol[c] = d.flagsData + size_t(x + c) * d.flagsHeight;
      flagged = d.flagsHeight;
    }
  }
  // The cells in the order (x, z), (x + 1, z), (x, z + 1), (x + 1, z + 1).
  uint8_t zone[4] = {0, 0, 0, 0};
  uint16_t* garbage[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t n = 0;
#pragma GCC unroll 4
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t c = k & 1, cz = z + (k >> 1);
    if (x + c >= W || cz >= H) {
      // The landfill value keeps this place out of n. The null garbage pointer makes the later
      // loop skip it as well.
      zone[k] = goZoneLayer::kLandfill;  // no cell there: nothing produced
      continue;
    }
    garbage[k] = garbageCol[c] + cz;
    if (cz < zoned[c]) zone[k] = zoneCol[c][cz];
    if (zone[k] == goZoneLayer::kLandfill) continue;
    // n counts the square's cells that produce garbage: those on the map and outside landfill
    // zones. Its later use as a divisor in the zone cases is sound because such a case is reached
    // only by a cell counted here.
    ++n;
    uint16_t& e = *garbage[k];
    // The cell is still marked active although its zone is no longer landfill. A tile holding
    // 2,767 takes 30,000 of room off the demand, its flag is cleared and its garbage counts as
    // ordinary garbage from now on. This comes before the idle test since it changes the valve.
    if (e & 0x8000) {
      // Only the tile's room left the valve when it became active: what it
      // holds was already booked as dumped.
      if (disposal.hasValve) _demandValve(disposal, -(32767 - int32_t(e & 0x7FFF)));
      e &= 0x7FFF;
      if (activeTiles) --activeTiles;
    }
  }
  int64_t air = A, water = Wt;
  bool littered = false;
  // Nothing takes garbage (no spare capacity, no landfill room, no
  // abduction left) and nothing comes back (landfills not over-committed).
  auto isIdle = [](const tDisposal& s) {
    // The valve is compared with exactly 0: positive means room, negative means that garbage has
    // to come back, and neither is idle.
    return (s.wasteToEnergy | s.incinerator | uint32_t(s.valve)) == 0 && s.abductionFull;
  };
  bool idle = isIdle(disposal);
  // Each cell's share of G; G changes only under some ordinances, so the
  // division is repeated only when it did.
  int32_t shareOf = G, share = n ? G / n : 0, made0 = share * 4 / 5;
  // A cell's garbage after recycling: where no zone cut changes G, the same
  // for every cell of a column (the rounding differs by column).
  auto recycle = [recycles, recycling](int32_t made, uint32_t k, int32_t& cut) {
    cut = 0;
    if (recycles && made > 0) {
      float r = float(made) * recycling;
      // Odd columns round lower by half a unit. At a rate of 0.25 a cell making 5 recycles 1.25:
      // the even column cuts 1, the odd one 0.75, which truncates to 0.
      if (r > 0.5f && (k & 1)) r -= 0.5f;
      cut = std::min(made, int32_t(r));
    }
    return made - cut;
  };
  int32_t cutOf[2] = {0, 0}, keptOf[2] = {0, 0};
  // Without zone cuts G stays the same for the whole square, so two results, one per column, serve
  // all four cells.
  if (!kZoneCuts) keptOf[0] = recycle(made0, 0, cutOf[0]), keptOf[1] = recycle(made0, 1, cutOf[1]);
#pragma GCC unroll 4
  for (uint32_t k = 0; k < 4; ++k) {
    if (!garbage[k]) continue;
    const uint32_t cx = x + (k & 1), cz = z + (k >> 1);
    const uint8_t zt = zone[k];
    // The zone-dependent cuts apply only under their ordinances.
    if (kZoneCuts) switch (zt) {
      case goZoneLayer::kLowDensityResidential:
      case goZoneLayer::kMedDensityResidential:
        // Each cell of the zone takes off its part of the percentage. With A = 200, an effect of
        // 10 and n = 4 that is 5 a cell, 20 when all four qualify. The base is A, not the already
        // reduced air, so the cells' cuts are equal.
        if (ord[kOrdLeafBurning]) air -= int64_t(A) * mLeafBurningBanOrdEffect / (n * 100);
        if (ord[kOrdCompost]) G -= G * mBackyardCompostingOrdEffect / (n * 100);
        break;
      case goZoneLayer::kLowDensityCommercial:
      case goZoneLayer::kMedDensityCommercial:
      case goZoneLayer::kHighDensityCommercial:
        if (ord[kOrdPaper]) G -= G * mPaperReductionOrdEffect / (n * 100);
        break;
      case goZoneLayer::kLowDensityIndustrial:
      case goZoneLayer::kMedDensityIndustrial:
      case goZoneLayer::kHighDensityIndustrial:
      case goZoneLayer::kSeaport:
        if (ord[kOrdIndWaste]) G -= G * mIndWasteDisposalOrdEffect / (n * 100);
        break;
      case goZoneLayer::kLandfill:
        // 4 - n is the number of places not counted in n, at least 1 here because this cell is one
        // of them, so the divisor is not 0.
        if (ord[kOrdLandfillGas]) air -= air * mLandfillGasRecoveryOrdEffect / ((4 - n) * 100);
        break;
      default:
        break;
    }
    uint16_t& cell = *garbage[k];
    const uint32_t c = cell & 0x7FFF;
    littered |= c > 0;
    // Lying garbage fouls the water: a full cell adds 8, one of 4,096 adds 1 and anything less
    // adds nothing. Landfill cells count too, as they leave the loop only further down.
    water += (c * 8) / 32767;  // 0 for a clean cell
    uint8_t t = 0;
    if (plainTraffic) {
      if (flagsCol[k & 1] && cz < flagged && (flagsCol[k & 1][cz] & kTrafficMask)) t = plainTraffic->DensityFromMaps(cx, cz, kTrafficMask);
    } else if (traffic)
      traffic->GetTrafficDensity(cx, cz, t, kTrafficMask);
    air += int64_t(t) * mTrafficAirFactor;
    if (carSmog && t > 0) air -= (uint32_t(t) * mTrafficAirFactor * mCarSmoggingOrdEffect) / 400;
    // A landfill cell has given its water and traffic share; it produces nothing and its contents
    // are not changed by the pass.
    if (zt == goZoneLayer::kLandfill) continue;
    int32_t made = made0, cut = cutOf[k & 1];
    if (kZoneCuts) {
      // An earlier cell of this square, or this one, may have cut G. The share is then taken
      // again, so the order of the cells influences the result.
      if (G != shareOf) shareOf = G, share = n ? G / n : 0, made0 = share * 4 / 5;
      made = made0;
      produced += made;
      made = recycle(made, k, cut);
    } else {
      // Production is counted before recycling, and the recycled part separately, so that the
      // monthly figures can show both.
      produced += made;
      made = keptOf[k & 1];
    }
    recycled += cut;
    // The cell's garbage is taken up and what the disposal leaves lies again.
    if (uncollected >= c) uncollected -= c;
    const int32_t total = made + int32_t(c);
    uint32_t lying = 0;
    if (idle && total <= 32767) {
      // Nothing takes garbage today and nothing comes back: all of it lies.
      lying = uint32_t(std::max(total, 0));
    } else {
      lying = _dispose(disposal, total, share, G);
      idle = isIdle(disposal);
    }
    // Bit 15 is kept; lying is at most 32,767 on both ways, so it cannot disturb the flag.
    cell = uint16_t((cell & 0x8000) | lying);
    uncollected += lying;
  }
  d.disposal = disposal;
  d.uncollected = uncollected;
  d.activeTiles = activeTiles;
  d.produced += produced;
  d.recycled += recycled;
  // Water treatment.
  d.waterBefore = saturate32(int64_t(d.waterBefore) + water);
  if (d.waterSpare > 0 && water > 0) {
    int64_t limit = d.waterSpare;
    // If the last pass treated at least as much as is spare now, capacity is scarce and this
    // square gets the last pass's treated share rather than all it asks for. With 400 of 1,000
    // treated then and 300 spare now, water of 50 gets 20 treated. This keeps the early squares
    // from using up the capacity.
    if (d.waterBeforeLast > 0 && d.treatedLast > 0 && uint32_t(d.treatedLast) >= d.waterSpare) {
      limit = int64_t(float(water) * (float(d.treatedLast) / float(d.waterBeforeLast)));
      if (limit == 0) limit = 1;
    }
    // The smallest of the three bounds. As it does not exceed waterSpare, the subtraction below
    // cannot wrap.
    const int64_t treated = std::min<int64_t>(std::min<int64_t>(water, d.waterSpare), limit);
    water -= treated;
    d.waterSpare -= uint32_t(treated);
    d.treated = saturate32(int64_t(d.treated) + treated);
  }
  // The pass sums are kept in 64 bits and saturate when stored.
  d.totalWater = saturate32(int64_t(d.totalWater) + water);
  d.totalAir = saturate32(int64_t(d.totalAir) + air);
  // A square counts with its 4 cells when its air or water modifier is positive or garbage lies on
  // it. The averages divide by this count, so unpolluted squares do not dilute them.
  d.cellCount += 4 * uint32_t((A > 0) | (Wt > 0) | littered);

  // Air and water move toward their targets by limited steps: toward a
  // higher target up to it (targets stay within 0..32767), toward a lower
  // one down to it.
  const int32_t airStep = kMaxAirPolluteForUI / 8, rise = kMaxWaterPolluteForUI / 12, fall = kMaxWaterPolluteForUI / 120;
  // The square's value is a sum over its four cells, so a quarter is the target for a single cell.
  const int32_t airTarget = int32_t(clampU15(air / 4));
  const int32_t airNow = int32_t((e0 >> 15) & 0x7FFF);
  const int32_t airNext = std::max(airNow - airStep, std::min(airTarget, airNow + airStep));

  const int32_t waterTarget = int32_t(clampU15(water / 4));
  const int32_t waterNow = int32_t(e0 & 0x7FFF);
  int32_t waterNext = waterNow < waterTarget ? std::min(waterTarget, waterNow + rise) : std::max(waterTarget, waterNow - fall);
  if (waterNext == 0 && waterNow > 0) {
    // Falling to 0 only where the neighbours hold at most 1 (the reads go
    // through the grid's shift: the right and lower ones are this square's
    // old value).
    auto wat = [&](uint32_t qx, uint32_t qz) { return d.pollution.At(qx, qz) & 0x7FFF; };
    // x and z are even, so x - 1 and z - 1 lie in the neighbouring squares. Because x + 1 and z +
    // 1 read this square's old value, a square that held 3 first goes to 1 and can reach 0 in a
    // later pass.
    const bool calm = (x == 0 || wat(x - 1, z) <= 1) && (z == 0 || wat(x, z - 1) <= 1) &&
                      (x >= W - 1 || wat(x + 1, z) <= 1) && (z >= H - 1 || wat(x, z + 1) <= 1);
    if (!calm) waterNext = 1;
  }
  // Bits 30 and 31, the salt water and radioactive flags, are carried over; both new values fit
  // their 15 bits.
  e = (e0 & 0xC0000000u) | (uint32_t(airNext) << 15) | uint32_t(waterNext);
}

// Starts the reads of square q's elements and cells.
[[gnu::always_inline]] inline void goPollutionLayer::_fetchSquare(const tDay& d, const tSquareRow& row, uint32_t q) {
  uint32_t x = 0, z = 0;
  row.Cell(q, x, z);
  if (!d.oneForm || x + 1 >= d.W || z >= d.H) return;  // the common case only
  const size_t i = d.pollution.Index(x, z);
  // The prefetches are hints to the processor and do not change any result. The early return above
  // leaves out squares at the far edge, so the addresses formed stay within the grids.
  __builtin_prefetch(d.pollution.data + i);
  __builtin_prefetch(d.airMod.data + i);
  __builtin_prefetch(d.waterMod.data + i);
  __builtin_prefetch(d.garbageMod.data + i);
  const uint16_t* g = d.garbage + size_t(x) * d.garbageHeight + z;
  __builtin_prefetch(g);
  __builtin_prefetch(g + d.garbageHeight);
  if (d.zones) {
    const uint8_t* zc = d.zones + size_t(x) * d.zonesHeight + z;
    __builtin_prefetch(zc);
    __builtin_prefetch(zc + d.zonesHeight);
  }
  if (d.flagsData && x + 1 < d.flagsWidth) {
    const uint16_t* f = d.flagsData + size_t(x) * d.flagsHeight + z;
    __builtin_prefetch(f);
    __builtin_prefetch(f + d.flagsHeight);
  }
}

// Computes a single square outside the daily order, with the same load, store and bookkeeping
// around it as a whole day. The coordinates are rounded down to the square's first cell: (5, 8)
// computes square (4, 8).
void goPollutionLayer::ComputeSquare(uint32_t x, uint32_t z) {
  if (!_inMap(x, z) || !m_airMod.IsValid() || !m_garbage.IsValid())
    return TW_LOG_WARNING(kOffMap, "ComputeSquare", x, z);
  tSpares spares;
  _dailyCapacities(spares);
  const tSpares start = spares;
  tDay d;
  _loadDay(d, spares);
  if (d.zoneCuts) _computeSquare<true>(d, x & ~1u, z & ~1u);
  else _computeSquare<false>(d, x & ~1u, z & ~1u);
  _storeDay(d, spares);
  _dailyBookkeeping(start, spares);
}

bool goPollutionLayer::doDailySim() {
  // With a grid missing the day is skipped, not reported as a failure.
  if (!m_pollution.IsValid() || !m_airMod.IsValid() || !m_garbage.IsValid()) return true;
  m_todayProduction = 0;
  tSpares spares;
  _dailyCapacities(spares);
  const tSpares start = spares;
  // The recount must come before _loadDay copies the total, as the day's running total starts from
  // it.
  if (_recountDueToday()) _recountUncollected();
  tDay d;
  _loadDay(d, spares);
  const tSquareRow row = _squareRow();
  // The order's place in locals (the members are written back at the end).
  uint32_t x = m_x, z = m_z;
  const uint32_t* order = m_order;
  uint32_t count = m_orderCount, next = m_orderNext;
  bool last = m_orderState == 2;  // the square now is the pass's last
  // Computes the square at x and z first and then moves on, so the place kept from yesterday is
  // the first one done today. When a pass ends in the middle, the loop goes straight on with the
  // new order.
  for (uint32_t i = 0, days = m_squaresPerDay; i < days; ++i) {
    // A square some places on is fetched while this one is computed.
    if (next + kFetchAhead < count) _fetchSquare(d, row, order[next + kFetchAhead]);
    if (d.zoneCuts) _computeSquare<true>(d, x, z);
    else _computeSquare<false>(d, x, z);
    if (last) {
      // End of a pass. The totals must be in the members before averages are taken and cleared,
      // and _loadDay must follow, or the old totals in d would overwrite the cleared ones at the
      // day's end.
      _storeDay(d, spares);
      _setupOrder();
      order = m_order;
      count = m_orderCount;
      next = m_orderNext;
      last = false;
      calculateRecyclingCenterEffect();
      mbGarbageIsAccumulating = mTotalGarbageUncollected != 0;
      m_passEndUncollected = mTotalGarbageUncollected;
      if (mCellCount == 0) {
        mAverageAir = mAverageWater = 0;
        mAverageGarbage = 0;
      } else {
        // Totals are per square and the count is 4 per square: one square with air 400 gives an
        // average of 100, its target per cell. A negative total gives 0, since it would turn into
        // a huge number as unsigned.
        mAverageAir = mTotalAir > 0 ? uint32_t(mTotalAir) / mCellCount : 0;
        mAverageWater = mTotalWater > 0 ? uint32_t(mTotalWater) / mCellCount : 0;
        mAverageGarbage = uint16_t(mTotalGarbageUncollected / mCellCount);
      }
      // Despite the names these hold the last pass's figures. They set the treated share for the
      // squares of the next pass.
      mTotalWaterBeforeTreatmentLastMonth = mTotalWaterBeforeTreatment;
      mWaterTreatedLastMonth = mWaterTreated;
      mCellCount = 0;
      mWaterTreated = mTotalWaterBeforeTreatment = mTotalWater = mTotalAir = 0;
      // Also picks up the new recycling effect and last pass's water figures, which are fixed for
      // a pass.
      _loadDay(d, spares);
    }
    // Reached with an empty order: the present square is kept and treated as the last, so the
    // order is not read beyond its end.
    if (next >= count) {
      last = true;
      continue;
    }
    row.Cell(order[next++], x, z);
    if (next >= count) last = true;
  }
  m_x = x;
  m_z = z;
  m_orderNext = next;
  m_orderState = last ? 2 : 1;
  _storeDay(d, spares);
  _dailyBookkeeping(start, spares);
  // Comes after the bookkeeping, when the total has its final value for the day; a change made to
  // it later then shows as a difference.
  _countedToday();
  return true;
}

void goPollutionLayer::EndOfMonth() {
  unsigned month = 1, day = 1, year = 0;
  if (m_city) m_city->GetDate(month, day, year);
  // The date already stands in the new month, so the figures go to the slot of the month before;
  // _lastMonth uses the same rule.
  const int i = month <= 1 ? 11 : int(month) - 2;
  const int64_t produced = mTotalGarbageProducedCurrMonth;
  // What was abducted is taken out of the month's production, but not below 0. It has to be read
  // before mGarbageAbducted is cleared, which opens the allowance for the next month.
  m_month[0][i] = (produced < 0 || produced < int64_t(mGarbageAbducted)) ? 0 : produced - mGarbageAbducted;
  for (int w = 1; w < kGarbageWordCount; ++w) m_month[w][i] = *m_curr[w];
  for (int w = 0; w < kGarbageWordCount; ++w) *m_curr[w] = 0;
  mGarbageAbducted = 0;
  for (int w = 0; w < kGarbageWordCount; ++w) {
    int64_t sum = 0;
    // A yearly figure is the sum of the twelve slots, a running year rather than the calendar one.
    // The slot of the same month a year ago has just been overwritten.
    for (int m = 0; m < 12; ++m) sum += m_month[w][m];
    *m_year[w] = sum;
  }
  // The history gets the mean of water and air as percentages of their display maxima: 40 and 20
  // give 30. Anything from 100 upward is stored as 100, the history's maximum.
  uint32_t p = (uint32_t(uint64_t(mAverageWater) * 100 / kMaxWaterPolluteForUI) +
                uint32_t(uint64_t(mAverageAir) * 100 / kMaxAirPolluteForUI)) / 2;
  if (p > 99) p = 100;
  _pushHistory(m_history, p);
}

bool goPollutionLayer::Simulate(tExecutionInterval interval) {
  // The base class decides when a day or month is due and calls back for it.
  return _simulateSweep(interval, [this] { doDailySim(); }, [this] { EndOfMonth(); });
}

// ---------------------------------------------------------------------------
// Life cycle

bool goPollutionLayer::_createGrids(bool newCity) {
  const uint32_t cx = m_city->CellCountX(), cz = m_city->CellCountZ();
  const char* kName = "goPollutionLayer";
  struct Sized {
    const char* name;
    bool valid;
  };
  const Sized grids[] = {{"CellMap", m_pollution.IsValid()},      {"GarbageMap", m_garbage.IsValid()},
                         {"AirModMap", m_airMod.IsValid()},       {"WaterModMap", m_waterMod.IsValid()},
                         {"GarbageModMap", m_garbageMod.IsValid()}};
  // A grid missing from a loaded city is reported before it is made empty; for a new city that is
  // the normal case.
  for (const Sized& g : grids)
    if (!newCity && !g.valid) WarnRebuilt(kName, g.name);
  bool ok = true;
  // Existing grids are kept, so loaded contents survive. Create stands before && ok, so that the
  // remaining grids are still tried after one has failed. Shift 1 gives one element per 2 by 2
  // cells; garbage alone is kept per cell.
  if (!m_pollution.IsValid()) ok = m_pollution.Create(cx, cz, 1) && ok;
  if (!m_airMod.IsValid()) ok = m_airMod.Create(cx, cz, 1) && ok;
  if (!m_waterMod.IsValid()) ok = m_waterMod.Create(cx, cz, 1) && ok;
  if (!m_garbageMod.IsValid()) ok = m_garbageMod.Create(cx, cz, 1) && ok;
  if (!m_garbage.IsValid()) ok = m_garbage.Create(cx, cz) && ok;
  return ok;
}

// Prepares the layer for a new or a loaded city. The neighbouring layers and the valve layer must
// already exist, otherwise it fails with a log entry. Occupants are not read yet: the lists are
// left empty and SimulationBegin fills them.
bool goPollutionLayer::_Init(bool newCity) {
  m_recountDue = true;
  if (!m_city) return false;
  if (newCity) {
    m_pollution.Destroy();
    m_airMod.Destroy();
    m_waterMod.Destroy();
    m_garbageMod.Destroy();
    m_garbage.Destroy();
  }
  m_zone = m_city->GetZoneLayer();
  m_residential = m_city->GetResidentialLayer();
  m_ordinances = m_city->m_ordinanceLayer;
  m_traffic = m_city->m_trafficLayer;
  const char* missing = !m_zone ? "Zone layer doesn't exist.\f"
                        : !m_residential ? "Residential layer doesn't exist?\f"
                        : !m_ordinances ? "Ordinance layer doesn't exist?\f"
                        : !m_traffic ? "Traffic layer doesn't exist?\f"
                                     : nullptr;
  if (missing) {
    TW_LOG_ERROR("%s", missing);
    return false;
  }
  // A layer of the traffic class itself answers from its maps: they are read.
  m_plainTraffic = typeid(*m_traffic) == typeid(goTrafficLayer);
  // A loaded city lacking a grid gets it back empty (its load warned).
  if (!_createGrids(newCity)) {
    TW_LOG_ERROR("^Rno memory for the grids.^^\f");
    return false;
  }
  m_area.Reset();
  if (newCity) {
    mAverageAir = mAverageWater = 0;
    mAverageGarbage = 0;
    mTotalAir = mTotalWater = mTotalWaterBeforeTreatment = mWaterTreated = 0;
    mTotalWaterBeforeTreatmentLastMonth = mWaterTreatedLastMonth = 0;
    mCellCount = 0;
    mbGarbageIsAccumulating = false;
    mTotalGarbageUncollected = mDailyIncineratorCap = mDailyWasteToEnergyCap = 0;
    m_passEndUncollected = 0;
  }
  // A loaded city may bring its history along as a registered child; it is then kept, and only its
  // colour is set again.
  if (!m_history) {
    if (!_createHistory("PollutionHistory", "Couldn't create pollution history.", m_history)) return false;
    m_history->init(0);
    m_history->SetMaxValue(100);
  }
  m_history->SetColor(RGBAf{96.0f / 255.0f, 80.0f / 255.0f, 48.0f / 255.0f, 1.0f});
  goValve* valve = nullptr;
  if (!m_city->m_valveLayer ||
      !m_city->m_valveLayer->CreateNewValve(e_ValveId(goGarbageValve::kValveId), &goGarbageValve::s_typeInfo,
                                            "GarbageValve", &valve, this) ||
      !(m_garbageValve = hxCast<goGarbageValve>(valve))) {
    TW_LOG_ERROR("^RUnable to create the garbage valve.^^\f");
    return false;
  }
  // The limits lie within 32 bits with a margin, so the negated value taken in _dailyBookkeeping
  // is representable.
  m_garbageValve->SetValveMax(2000000000);
  m_garbageValve->SetValveMin(-2000000000);
  if (newCity) _resetGarbageStatistics();
  _forgetOccupants();
  // A day's number of squares, rounded down, so that a pass takes about mUpdatePeriod days. The 4
  // is the number of cells in a square.
  m_squaresPerDay = m_city->CellCountX() * m_city->CellCountZ() / (mUpdatePeriod * 4u);
  const uint32_t squares = std::max<uint32_t>(m_city->CellCountX() >> 1, 1) * std::max<uint32_t>(m_city->CellCountZ() >> 1, 1);
  // An order from the save is continued when the helper accepts it for this number of squares;
  // otherwise a new one is shuffled. Either way _nextSquare has to follow, because m_x and m_z are
  // not saved.
  if (ResumeSquareOrder(newCity, m_orderLoaded, m_order, m_orderCount, m_orderNext, squares)) m_orderState = 1;
  else _setupOrder();
  _nextSquare();
  return true;
}

bool goPollutionLayer::SimulationBegin() {
  goOccupantManager* mgr = _surface();
  if (!mgr) return false;
  // Follows the occupant events from here on. An insertion reported again for an occupant that the
  // rebuild has already stamped is ignored through m_applied.
  FollowOccupants<&goPollutionLayer::OccupantInserted, &goPollutionLayer::OccupantRemoved>(this, mgr, m_listening);
  _rebuildOccupants();
  // Comes before the indicator check below, which may fall back on the counted total.
  _recountUncollected();
  // The indicator is taken at a pass's end: it is checked against the
  // garbage of that moment where the save keeps it, else against today's.
  const uint32_t indicated = m_passEndUncollected != kUnknownUncollected ? m_passEndUncollected : mTotalGarbageUncollected;
  if (mbGarbageIsAccumulating != (indicated != 0)) {
    TW_LOG_WARNING("Computed garbage accumulation indicator differs from saved indicator.  Resetting.\f");
    mbGarbageIsAccumulating = indicated != 0;
  }
  // The value comes from the save, and an infinite or NaN average would never recover by
  // smoothing, so it starts anew.
  if (!std::isfinite(m_smoothedProduction) || m_smoothedProduction < 0.0f) {
    TW_LOG_WARNING("^Ystarting the smoothed garbage production anew (%g).^^\f",
                            double(m_smoothedProduction));
    m_smoothedProduction = kStartingSmoothedProduction;
  }
  return cLayerAgent::SimulationBegin();
}

bool goPollutionLayer::SimulationEnd() {
  StopFollowing(this, m_listening);
  return cLayerAgent::SimulationEnd();
}

bool goPollutionLayer::_Shutdown() {
  // Listening stops first, so that no event reaches the layer once its grids are gone. The other
  // layers are only pointed to, not owned, so their pointers are simply cleared.
  StopFollowing(this, m_listening);
  m_recountDue = true;
  m_zone = nullptr;
  m_residential = nullptr;
  m_ordinances = nullptr;
  m_traffic = nullptr;
  m_plainTraffic = false;
  m_pollution.Destroy();
  m_airMod.Destroy();
  m_waterMod.Destroy();
  m_garbageMod.Destroy();
  m_garbage.Destroy();
  m_garbageValve = nullptr;
  m_history = nullptr;
  _forgetOccupants();
  s_effects.Clear();
  return cLayerAgent::_Shutdown();
}

bool goPollutionLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  // A settings save leaves out the grids and the order, as these belong to a city. The first
  // failure ends the saving and is passed to the caller.
  if (!settings) {
    if (!CellGrid::Save(it, "CellMap", m_pollution) || !CellGrid::SavePlain(it, "GarbageMap", m_garbage) ||
        !CellGrid::Save(it, "AirModMap", m_airMod) || !CellGrid::Save(it, "WaterModMap", m_waterMod) ||
        !CellGrid::Save(it, "GarbageModMap", m_garbageMod) ||
        !SaveSquareOrder(it, m_order, m_orderCount, m_orderNext))
      return false;
  }
  return goCityLayer::_postSaveObject(it, reference, settings);
}

bool goPollutionLayer::_postLoadObject(gvFileIter* it, bool settings) {
  m_recountDue = true;
  if (!settings) {
    const char* kName = "goPollutionLayer";
    // The grids are read under the names they were saved with. A grid reported as missing but not
    // as an error stays invalid and is made empty in _Init.
    if (!_loadGrid(it, kName, "CellMap", m_pollution) ||
        !CellGrid::Report(kName, "GarbageMap", CellGrid::LoadPlain(it, "GarbageMap", m_garbage, _citySide())) ||
        !_loadGrid(it, kName, "AirModMap", m_airMod) || !_loadGrid(it, kName, "WaterModMap", m_waterMod) ||
        !_loadGrid(it, kName, "GarbageModMap", m_garbageMod))
      return false;
    // Only notes whether an order was read; _Init decides whether it fits the map.
    m_orderLoaded = LoadSquareOrder(it, m_order, m_orderCount, m_orderNext);
    // The effect is a share from 0 to 1. A value above 1 would make the squares recycle more than
    // they produce, and NaN would spread through the float arithmetic.
    if (!std::isfinite(mRecyclingCenterEffect) || mRecyclingCenterEffect < 0.0f || mRecyclingCenterEffect > 1.0f) {
      TW_LOG_WARNING("^Y'mRecyclingCenterEffect' out of range; reset.^^\f");
      mRecyclingCenterEffect = 0.0f;
    }
    if (!std::isfinite(mGarbageDisposalCapacityFactor) || mGarbageDisposalCapacityFactor < -1000.0f ||
        mGarbageDisposalCapacityFactor > 1000.0f) {
      TW_LOG_WARNING("^Y'mGarbageDisposalCapacityFactor' out of range; reset.^^\f");
      mGarbageDisposalCapacityFactor = 0.0f;
    }
  }
  return goCityLayer::_postLoadObject(it, settings);
}

// ---------------------------------------------------------------------------
// Garbage valve

goGarbageValve::goGarbageValve() { m_rateLimited = false; }

bool goGarbageValve::AddToSupplyValue(int32_t n) {
  // Changes a copy of the balances and puts it back, the same steps the daily pass takes on its
  // own copy, so both ways of booking follow the same rules.
  tBalances b = GetBalances();
  b.AddSupply(n);
  SetBalances(b);
  return true;
}
bool goGarbageValve::AddToDemandValue(int32_t n) {
  tBalances b = GetBalances();
  b.AddDemand(n);
  SetBalances(b);
  return true;
}
bool goGarbageValve::EndOfMonth() {
  goValve::EndOfMonth();
  // After the base class's month step the current figures are set from the totals, so landfill
  // room and dumped garbage carry over into the new month.
  CurrentCitySupply = TotalCitySupply;
  CurrentCityDemand = TotalCityDemand;
  return true;
}

}  // namespace Tarnwick
