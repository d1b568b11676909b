// The budget layer: funds, taxes and their valve modifiers, prices, bonds,
// department payments and the month end.
#include "game/sim/tarnwick_gobudgetlayer.h"

#include <cstring>

#include "engine/game/enSession.h"
#include "game/advisor/tarnwick_goadvisorforbudget.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/archive/hxzFormat.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Keeps the city's money: the funds, the tables of monthly income and expense, the bonds and the
// links to the department budgets. _Init finds the other layers and resets or clamps the state,
// SimulationBegin fetches the valves that taxes act on, and Simulate closes each month through
// EndOfMonth, which books all the items before it settles the funds. The monthly tables have one
// slot per calendar month, January at 0, and a slot is overwritten a year later. mFunds2 repeats
// mTotalFunds and wins at the month end, so code that changes one must change the other.
const cvtEnum<goBudgetLayer::tTaxType> s_cvt_tTaxType_("tTaxType", goBudgetLayer::kResidentialProp,
                                                       {{"kResidentialProp", goBudgetLayer::kResidentialProp},
                                                        {"kCommercialProp", goBudgetLayer::kCommercialProp},
                                                        {"kIndustrialProp", goBudgetLayer::kIndustrialProp},
                                                        {"kMaxTaxCategory", goBudgetLayer::kMaxTaxCategory}});

// name                       member                    default
HX_CLASS_IMPL_EX(goBudgetLayer, "goBudgetLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_VALUE("TotalFunds",              mTotalFunds,              (long long)0);    REG_FLAGS(1);
  REG_VALUE("ResProp_Rate",            mResPropRate,             (signed char)0);  REG_FLAGS(1);
  REG_VALUE("ResProp_Total",           mResPropTotal,            (long long)0);    REG_FLAGS(1);
  REG_VALUE("ResProp_Monthly",         mResPropMonthly);                           REG_FLAGS(1);
  REG_VALUE("ComProp_Rate",            mComPropRate,             (signed char)0);  REG_FLAGS(1);
  REG_VALUE("ComProp_Total",           mComPropTotal,            (long long)0);    REG_FLAGS(1);
  REG_VALUE("ComProp_Monthly",         mComPropMonthly);                           REG_FLAGS(1);
  REG_VALUE("IndProp_Rate",            mIndPropRate,             (signed char)0);  REG_FLAGS(1);
  REG_VALUE("IndProp_Total",           mIndPropTotal,            (long long)0);    REG_FLAGS(1);
  REG_VALUE("IndProp_Monthly",         mIndPropMonthly);                           REG_FLAGS(1);
  REG_VALUE("YTDOrdExpense",           mYTDOrdExpense,           (long long)0);    REG_FLAGS(1);
  REG_VALUE("YTDOrdIncome",            mYTDOrdIncome,            (long long)0);    REG_FLAGS(1);
  REG_VALUE("OrdExpense",              mOrdExpense);                               REG_FLAGS(1);
  REG_VALUE("OrdIncome",               mOrdIncome);                                REG_FLAGS(1);
  REG_VALUE("YTDBondPayments",         mYTDBondPayments,         (long long)0);    REG_FLAGS(1);
  REG_VALUE("BondPayments",            mBondPayments);                             REG_FLAGS(1);
  REG_VALUE("TotalBorrowed",           mTotalBorrowed,           (long long)0);    REG_FLAGS(1);
  REG_VALUE("BondCount",               mBondCount,               0);               REG_FLAGS(1);
  REG_VALUE("YTDDisasterReliefIncome", mYTDDisasterReliefIncome, (long long)0);    REG_FLAGS(1);
  REG_VALUE("DisasterReliefIncome",    mDisasterReliefIncome);                     REG_FLAGS(1);
  REG_VALUE("YTDFareIncome",           mYTDFareIncome,           (long long)0);    REG_FLAGS(1);
  REG_VALUE("FareIncome",              mFareIncome);                               REG_FLAGS(1);
  REG_VALUE("YTDNeighborDealExpense",  mYTDNeighborDealExpense,  (long long)0);    REG_FLAGS(1);
  REG_VALUE("YTDNeighborDealIncome",   mYTDNeighborDealIncome,   (long long)0);    REG_FLAGS(1);
  REG_VALUE("YTDBusinessDealIncome",   mYTDBusinessDealIncome,   (long long)0);    REG_FLAGS(1);
  REG_VALUE("NeighborDealExpense",     mNeighborDealExpense);                      REG_FLAGS(1);
  REG_VALUE("NeighborDealIncome",      mNeighborDealIncome);                       REG_FLAGS(1);
  REG_VALUE("BusinessDealIncome",      mBusinessDealIncome);                       REG_FLAGS(1);
  REG_VALUE("BrokenDealExpense",       mBrokenDealExpense,       (long long)0);    REG_FLAGS(1);
  // A save without this value loads the unknown marker, which cannot be mistaken for a year that
  // began with no money.
  REG_VALUE("YearStartFunds",          mYearStartFunds,          (long long)kYearStartUnknown); REG_FLAGS(1);
  REG_VALUE("MinAverageLV",            mMinAverageLV,            (unsigned char)kMinAverageLV);
  REG_CHILD_FILTER("Tarnwick::goDepartmentBudget", CHILD_FILTER_ALLOW);
  REG_CHILD_MAP("FundsHistory", m_fundsHistory);
}

// The last factor in _monthTax. For the same land value, density and rate, industry pays 0.005 /
// 0.0035, or about 1.43 times, what housing pays.
const float goBudgetLayer::kLVToResTaxTransmogrifier = 0.0035f;
const float goBudgetLayer::kLVToComTaxTransmogrifier = 0.0045f;
const float goBudgetLayer::kLVToIndTaxTransmogrifier = 0.005f;
const char* const goBudgetLayer::sc_CheatCode_Marxism = "u go slow";
const char* const goBudgetLayer::sc_CheatCode_Immortality = "we pay it";

Map<int32_t, goBudgetLayer::tValveModifier> goBudgetLayer::mValveModifierMap;
Map<int32_t, uint32_t> goBudgetLayer::mSpecialCostMap;
Map<const Class*, uint32_t> goBudgetLayer::mBuildingCostMap;
Map<const Class*, uint32_t> goBudgetLayer::mTireRecyclingOrdCostReductionMap;

namespace {

// How taxes steer demand: per population threshold, the boost at rate 0,
// the neutral rate and the penalty at rate 22.
struct TaxDemandRow {
  int32_t population;
  float boost;
  int32_t neutral;
  float penalty;
};
// calculateValveModifiers interpolates between neighbouring rows. The row at 0 gives each
// population a lower neighbour, and beyond 320000 the last row holds unchanged.
const TaxDemandRow s_TaxDemandEffect[] = {
    {0, 0.3f, 9, -0.7f}, {40000, 0.2f, 7, -0.9f}, {80000, 0.1f, 7, -1.1f}, {160000, 0.09f, 6, -1.3f},
    {320000, 0.05f, 5, -1.5f},
};

// Pairs of cost id and price. GetCost answers 0 for an id not listed.
const uint32_t kSpecialCosts[][2] = {{0, 4}, {1, 8},  {2, 20},  {3, 20},   {4, 200}, {5, 100}, {6, 1},
                                     {7, 2},  {8, 10},  {9, 10},  {10, 10},  {11, 60}, {12, 2}};

struct PriceRow {
  const char* name;
  uint32_t price;
};
// A row also prices the classes derived from it, unless one of them has a nearer row of its own.
const PriceRow kBuildingCosts[] = {
    {"Tarnwick::goFlora", 1},              {"Tarnwick::goRoadBridge", 40},        {"Tarnwick::goRailBridge", 200},
    {"Tarnwick::goPowerBridge", 400},      {"Tarnwick::goRoad", 4},               {"Tarnwick::goRail", 4},
    {"Tarnwick::goHighway", 10},           {"Tarnwick::goSubway", 16},            {"Tarnwick::goPowerLineOccupant", 2},
    {"Tarnwick::goPipe", 2},
};
// These numbers are percentages taken off the price, not prices.
const PriceRow kTireRecyclingReductions[] = {{"Tarnwick::goRoad", 10}, {"Tarnwick::goRoadBridge", 10}};

// Enters each row whose class is registered; the others are reported.
void fillClassMap(Map<const Class*, uint32_t>& map, const PriceRow* rows, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Class* cls = Class::getClass(rows[i].name);
    if (!cls) {
      TW_LOG_WARNING("Failed to set cost of occupant. Class ^Y%s^^ not found.\f", rows[i].name);
      continue;
    }
    map[cls] = rows[i].price;
  }
}

// Indexed by tTaxType, as are kTransmogrifier and the taxable densities in _monthTax. A change to
// the order of the enumerators has to be made in all three.
const e_ValveId kTaxValve[goBudgetLayer::kMaxTaxCategory] = {kValveResidential, kValveCommercial, kValveIndustrial};
const float* const kTransmogrifier[goBudgetLayer::kMaxTaxCategory] = {
    &goBudgetLayer::kLVToResTaxTransmogrifier, &goBudgetLayer::kLVToComTaxTransmogrifier,
    &goBudgetLayer::kLVToIndTaxTransmogrifier};

// Takes an int so that values outside int8_t are still seen as out of range: 25 becomes 22 and -3
// becomes 0.
int8_t clampRate(int v) { return int8_t(v < 0 ? 0 : v > goBudgetLayer::kMaxTaxRate ? goBudgetLayer::kMaxTaxRate : v); }

}  // namespace

goBudgetLayer::goBudgetLayer()
    : cLayerAgent(kExecutionInterval_Month),
      mTotalFunds(0), mFunds2(0),
      mResPropRate(0), mComPropRate(0), mIndPropRate(0),
      mResPropTotal(0), mComPropTotal(0), mIndPropTotal(0),
      mResPropMonthly{}, mComPropMonthly{}, mIndPropMonthly{},
      mYTDOrdExpense(0), mYTDOrdIncome(0), mOrdExpense{}, mOrdIncome{},
      mYTDBondPayments(0), mBondPayments{}, mTotalBorrowed(0), mBondCount(0),
      mYTDDisasterReliefIncome(0), mDisasterReliefIncome{}, mYTDFareIncome(0), mFareIncome{},
      mYTDNeighborDealExpense(0), mYTDNeighborDealIncome(0), mYTDBusinessDealIncome(0),
      mNeighborDealExpense{}, mNeighborDealIncome{}, mBusinessDealIncome{}, mBrokenDealExpense(0),
      mYearStartFunds(kYearStartUnknown), mMinAverageLV(kMinAverageLV),
      m_fundsHistory(nullptr),
      m_temporaryMode(false), m_freePrices(false), m_debtFloor(false), m_newCity(false),
      m_ordinances(nullptr), m_traffic(nullptr), m_landValue(nullptr), m_residential(nullptr), m_valves(nullptr),
      m_advisor(nullptr), m_valve{}, m_modifiers{} {}

// Gives the rate, the year's total and the monthly table of one tax as pointers, so callers treat
// the three alike. An unknown category falls through to the residential line, which is why the
// functions that take a category from outside check it first.
goBudgetLayer::TaxLine goBudgetLayer::_line(tTaxType c) {
  switch (c) {
    case kCommercialProp: return {&mComPropRate, &mComPropTotal, mComPropMonthly};
    case kIndustrialProp: return {&mIndPropRate, &mIndPropTotal, mIndPropMonthly};
    default: return {&mResPropRate, &mResPropTotal, mResPropMonthly};
  }
}

// ---------------------------------------------------------------------------
// Funds

bool goBudgetLayer::WithdrawFunds(uint32_t amount) {
  // In temporary mode a purchase succeeds without being charged.
  if (amount == 0 || m_temporaryMode) return true;
  // Funds may be spent down to exactly 0: with 100 left, 100 is paid and 101 is refused with
  // nothing changed.
  if (mTotalFunds - (int64_t)amount < 0) return false;
  // Both totals move together here, in DepositFunds and in IssueBond. A change to mTotalFunds
  // alone would be undone by the next EndOfMonth.
  mTotalFunds -= amount;
  mFunds2 -= amount;
  return true;
}

void goBudgetLayer::DepositFunds(uint32_t amount) {
  mTotalFunds += amount;
  mFunds2 += amount;
}

void goBudgetLayer::DepositDisasterReliefFunds(uint32_t amount) {
  if (m_temporaryMode || !IsInitialized() || !m_city) return;
  uint32_t c = 0, year = 0;
  _currentMonth(c, year);
  // Relief is only noted here. It reaches the funds when EndOfMonth adds the month's sum, and
  // several deposits in one month add up.
  mDisasterReliefIncome[c] += amount;
}

// ---------------------------------------------------------------------------
// Prices

void goBudgetLayer::StaticInit() {
  mValveModifierMap.clear();
  for (const TaxDemandRow& row : s_TaxDemandEffect) {
    tValveModifier mod;
    for (int r = 0; r <= kMaxTaxRate; ++r) {
      // A straight line from the boost at rate 0 to nothing at the neutral rate, then down to the
      // penalty at rate 22. In the first row rate 3 gives 6 * 0.3 / 9 = 0.2, rate 9 gives 0 and
      // rate 22 gives -0.7.
      if (r < row.neutral) mod.m[r] = float(row.neutral - r) * row.boost / float(row.neutral);
      else if (r == row.neutral) mod.m[r] = 0.0f;
      else mod.m[r] = float(r - row.neutral) * row.penalty / float(kMaxTaxRate - row.neutral);
    }
    mValveModifierMap[row.population] = mod;
  }
  mSpecialCostMap.clear();
  for (const auto& row : kSpecialCosts) mSpecialCostMap[int32_t(row[0])] = row[1];
  // Clearing also drops the prices that GetCost has cached under derived classes.
  mBuildingCostMap.clear();
  fillClassMap(mBuildingCostMap, kBuildingCosts, sizeof kBuildingCosts / sizeof kBuildingCosts[0]);
  mTireRecyclingOrdCostReductionMap.clear();
  fillClassMap(mTireRecyclingOrdCostReductionMap, kTireRecyclingReductions,
               sizeof kTireRecyclingReductions / sizeof kTireRecyclingReductions[0]);
}

uint32_t goBudgetLayer::GetCost(tDevelopmentCostID id) const {
  if (m_freePrices) return 0;
  const uint32_t* price = mSpecialCostMap.find(id);
  return price ? *price : 0u;
}

uint32_t goBudgetLayer::GetCost(const Class* cls) const {
  if (m_freePrices || !cls) return 0;
  uint32_t price = 0;
  if (const uint32_t* own = mBuildingCostMap.find(cls)) {
    price = *own;
  } else {
    // The nearest priced ancestor; the answer is cached under the class.
    int best = -1;
    // Map order says nothing about kinship, so each entry is tested and the smallest difference in
    // depth wins. A parent, with a gap of 1, beats a grandparent with a gap of 2.
    for (auto* n = mBuildingCostMap.getFirst(); n; n = n->next) {
      if (!cls->isA(n->key)) continue;
      const int gap = int(cls->getDepth()) - int(n->key->getDepth());
      if (best < 0 || gap < best) {
        best = gap;
        price = n->value;
      }
    }
    // A class without any priced ancestor is cached at 0. Cached entries take part in later
    // searches, which does no harm, as each holds the price of its own nearest ancestor.
    mBuildingCostMap[cls] = price;
  }
  // Applied after the caching, so the table keeps the full price and a repeal takes effect at
  // once. A goRoadBridge at 40 with 10 percent off costs 40 - 400 / 100 = 36. The reduction is
  // looked up under the exact class, not through its ancestors.
  if (m_ordinances && m_ordinances->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_TireRecycling))
    if (const uint32_t* p = mTireRecyclingOrdCostReductionMap.find(cls))
      if (*p) price = price - price * *p / 100;
  return price;
}

uint32_t goBudgetLayer::GetCost(const goOccupant::Data* data) const {
  if (!data) return 0;
  const goBuilding::Data* kind = hxIsA<goBuilding::Data>(data) ? static_cast<const goBuilding::Data*>(data) : nullptr;
  // A price in the kind's own data replaces the class price, and the tire recycling reduction does
  // not touch it.
  if (kind && kind->HasPrice()) return m_freePrices ? 0 : uint32_t(kind->m_price);
  return GetCost(data->getInstanceClass());
}

// ---------------------------------------------------------------------------
// Taxes

void goBudgetLayer::calculateValveModifiers() {
  const int64_t p = m_residential ? int64_t(m_residential->GetPopulation()) : 0;
  const Map<int32_t, tValveModifier>::Node* lo = nullptr;
  for (auto* n = mValveModifierMap.getFirst(); n && n->key <= p; n = n->next) lo = n;
  // With an empty table the modifiers keep their former values.
  if (!lo) return;
  const auto* hi = lo->next;
  // On a threshold, or past the last one, the row is taken as it is. Past the last one there is no
  // upper row to interpolate towards.
  if (p == lo->key || !hi) {
    memcpy(m_modifiers, lo->value.m, sizeof m_modifiers);
    return;
  }
  // Each rate is interpolated on its own. A population of 60000 lies halfway between 40000 and
  // 80000, so at rate 0 the modifier is 0.2 + 0.5 * (0.1 - 0.2) = 0.15.
  for (uint32_t i = 0; i < kRateCount; ++i)
    m_modifiers[i] = lo->value.m[i] + float(p - lo->key) * (hi->value.m[i] - lo->value.m[i]) /
                                          float(hi->key - lo->key);
}

void goBudgetLayer::_applyTaxModifier(tTaxType c) {
  // The valve pointers stay null until SimulationBegin, so a rate set earlier is stored without
  // reaching a valve.
  if (c < 0 || c >= kMaxTaxCategory || !m_valve[c]) return;
  m_valve[c]->SetTaxModifier(GetValveModifier(uint8_t(*_line(c).rate)));
}

void goBudgetLayer::SetTaxRate(tTaxType c, uint8_t rate) {
  if (c < 0 || c >= kMaxTaxCategory) return;
  *_line(c).rate = clampRate(rate);
  _applyTaxModifier(c);
}

uint8_t goBudgetLayer::GetTaxRate(tTaxType c) const {
  if (c < 0 || c >= kMaxTaxCategory) return 0;
  return uint8_t(*const_cast<goBudgetLayer*>(this)->_line(c).rate);
}

// ---------------------------------------------------------------------------
// Bonds

bool goBudgetLayer::IssueBond(uint32_t amount) {
  if (mBondCount < 0 || mBondCount >= int32_t(kMaxBonds)) return false;
  // Rounded down to a whole number of bond steps. An amount below one step becomes 0 and is
  // refused.
  const uint32_t principal = amount - amount % kBondStep;
  if (principal == 0 || principal > kMaxBondAmt) return false;
  // The limit is checked against the rounded principal, which is also the sum that gets booked.
  if (mTotalBorrowed + int64_t(principal) > GetCurrentBorrowingLimit()) return false;
  unsigned month = 1, day = 1, year = 1900;
  if (m_city) m_city->GetDate(month, day, year);
  tBond& b = m_bonds[mBondCount];
  b.endMonth = uint8_t(month);
  b.endYear = year + kBondLifespan;
  b.principal = principal;
  b.monthlyPayment = kMonthlyPaymentPer1K * principal / 1000;
  // Computed from the payment after its integer division, so that kBondLifespan * 12 equal
  // payments leave exactly nothing.
  b.totalToRepay = b.monthlyPayment * kBondLifespan * 12;
  b.amountLeft = b.totalToRepay;
  b.amountRepaid = 0;
  mTotalBorrowed += principal;
  ++mBondCount;
  mTotalFunds += principal;
  mFunds2 += principal;
  return true;
}

bool goBudgetLayer::AdjustBondMonthlyPayment(int index, uint32_t payment, uint32_t months) {
  if (index < 0 || index >= mBondCount || months == 0) {
    TW_LOG_WARNING("^YNo bond %d to reschedule over %u months.^^\f",
                            index, months);
    return false;
  }
  unsigned month = 1, day = 1, year = 1900;
  if (m_city) m_city->GetDate(month, day, year);
  tBond& b = m_bonds[index];
  // The debt itself is untouched. A payment too small to clear it by the new end date leaves the
  // rest due in that last month, and one of 0 defers the whole sum to then.
  b.monthlyPayment = payment;
  // The bond ends the given number of months after this month: end months
  // are month numbers 1-12, as IssueBond stores them, so one payment from
  // March ends in April (wrapped into the next year past December).
  uint32_t end = month + months % 12;
  // Fifteen months from October give end = 10 + 3 = 13 and one year more. The wrap below turns
  // that into January and adds the second year.
  b.endYear = year + months / 12;
  if (end > 12) {
    end -= 12;
    ++b.endYear;
  }
  b.endMonth = uint8_t(end);
  return true;
}

void goBudgetLayer::_payBonds(uint32_t m, uint32_t y) {
  uint32_t paid = 0;
  // There is no step in the loop header because a bond that retires is replaced by its successor
  // at the same index. Only a bond that stays moves i on.
  for (int32_t i = 0; i < mBondCount;) {
    tBond& b = m_bonds[i];
    // End months are month numbers 1-12; m is the index of the month just
    // ended, so December bonds retire by date too.
    const bool ends = b.endMonth == m + 1 && b.endYear == y;
    // Never more than what is left (an oversized last payment would wrap),
    // and at the end date all of it: a bond never retires owing money.
    const uint32_t pay = ends || b.monthlyPayment > b.amountLeft ? b.amountLeft : b.monthlyPayment;
    // With 300 left, a monthly payment of 500 takes 300. One of 100 takes 100, or the full 300 in
    // the end month.
    mYTDBondPayments += pay;
    paid += pay;
    b.amountLeft -= pay;
    b.amountRepaid += pay;
    if (b.amountLeft != 0) {
      ++i;
      continue;
    }
    // The principal counts as borrowed until the bond retires, so part payments do not free any of
    // the borrowing limit.
    mTotalBorrowed -= b.principal;
    if (mTotalBorrowed < 0) mTotalBorrowed = 0;
    // Moving the later bonds down keeps the live ones packed from index 0, where IssueBond relies
    // on slot mBondCount being free.
    for (int32_t j = i; j + 1 < mBondCount; ++j) m_bonds[j] = m_bonds[j + 1];
    m_bonds[mBondCount - 1] = tBond();
    --mBondCount;  // the successor now at i is processed next
  }
  // Only booked here. EndOfMonth takes this sum from the funds, so _payBonds has to run before the
  // funds are settled.
  mBondPayments[m] = paid;
}

void goBudgetLayer::EncodeBonds(uint8_t* out) const {
  // Bytes 1 to 3 of each record are not written below, and clearing the buffer first keeps stray
  // memory out of the save.
  memset(out, 0, kBondListBytes);
  for (uint32_t i = 0; i < kMaxBonds; ++i) {
    uint8_t* p = out + i * kBondRecordBytes;
    const tBond& b = m_bonds[i];
    p[0] = b.endMonth;
    // Fields are written one by one at fixed offsets in little-endian order, so the saved form
    // does not depend on the layout of tBond. DecodeBonds must use the same offsets.
    hxz::writeU32LE(p + 4, b.endYear);
    hxz::writeU32LE(p + 8, b.principal);
    hxz::writeU32LE(p + 12, b.totalToRepay);
    hxz::writeU32LE(p + 16, b.amountLeft);
    hxz::writeU32LE(p + 20, b.amountRepaid);
    hxz::writeU32LE(p + 24, b.monthlyPayment);
  }
}

void goBudgetLayer::DecodeBonds(const uint8_t* in) {
  for (uint32_t i = 0; i < kMaxBonds; ++i) {
    const uint8_t* p = in + i * kBondRecordBytes;
    tBond& b = m_bonds[i];
    b.endMonth = p[0];
    b.endYear = hxz::readU32LE(p + 4);
    b.principal = hxz::readU32LE(p + 8);
    b.totalToRepay = hxz::readU32LE(p + 12);
    b.amountLeft = hxz::readU32LE(p + 16);
    b.amountRepaid = hxz::readU32LE(p + 20);
    b.monthlyPayment = hxz::readU32LE(p + 24);
  }
}

bool goBudgetLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  if (!settings && IsInitialized()) {
    uint8_t blob[kBondListBytes];
    EncodeBonds(blob);
    if (it->updateValue("BondList", static_cast<void*>(blob), kBondListBytes) == GV_FAILED) return false;
  }
  return cLayerAgent::_postSaveObject(it, reference, settings);
}

bool goBudgetLayer::_postLoadObject(gvFileIter* it, bool settings) {
  if (settings) return cLayerAgent::_postLoadObject(it, settings);
  const ValueType t = it->getValueType("BondList");
  // Zeroed because a save without a bond list is accepted and then decodes to empty bonds. A list
  // of another type or size fails the load.
  uint8_t blob[kBondListBytes] = {};
  if (t.type != VAL_UNKNOWN) {
    if (t.type != VAL_BUFFER || t.count != kBondListBytes) {
      TW_LOG_ERROR("^R\"BondList\" of %u bytes is not %u bytes of bonds.^^\f",
                            unsigned(t.count), unsigned(kBondListBytes));
      return false;
    }
    if (it->updateValue("BondList", static_cast<void*>(blob), kBondListBytes) != GV_READ) return false;
  }
  DecodeBonds(blob);
  _clampLoaded();
  return cLayerAgent::_postLoadObject(it, settings);
}

// Rates 0-22 and 0-10 bonds whatever a saved game holds.
void goBudgetLayer::_clampLoaded() {
  for (int c = 0; c < kMaxTaxCategory; ++c) {
    int8_t* rate = _line(tTaxType(c)).rate;
    // Compared first so that only a rate that really changes is logged.
    if (*rate != clampRate(*rate)) {
      TW_LOG_WARNING("^YTax rate %d of category %d clamped.^^\f", int(*rate), c);
      *rate = clampRate(*rate);
    }
  }
  if (mBondCount < 0 || mBondCount > int32_t(kMaxBonds)) {
    TW_LOG_WARNING("^Y\"BondCount\" %d clamped to 0-10.^^\f", int(mBondCount));
    mBondCount = mBondCount < 0 ? 0 : int32_t(kMaxBonds);
  }
}

// ---------------------------------------------------------------------------
// Departments

bool goBudgetLayer::AddDepartmentBudget(goDepartmentBudget* dept) {
  if (!dept) return false;
  // Entered before the setter call, because NeededFundingChanged finds the department through this
  // map. A second department with the same id replaces the first.
  m_departments[dept->GetDepartmentID()] = dept;
  dept->SetFundingPercentage(dept->mFundingPercentage);
  return true;
}

bool goBudgetLayer::GetDepartmentBudget(e_DepartmentBudget id, goDepartmentBudget*& out) const {
  goDepartmentBudget* const* d = m_departments.find(id);
  out = d ? *d : nullptr;
  return out != nullptr;
}

int8_t goBudgetLayer::GetDepartmentFundingRate(e_DepartmentBudget id) const {
  goDepartmentBudget* d = nullptr;
  return GetDepartmentBudget(id, d) ? d->mFundingPercentage : int8_t(0);
}

void goBudgetLayer::NeededFundingChanged(goDepartmentBudget* dept) {
  if (!dept) return;
  goDepartmentBudget* d = nullptr;
  // Works on the department registered under the id, which need not be the object passed in. A
  // need of 1500 at 80 percent gives 1200.
  if (GetDepartmentBudget(dept->GetDepartmentID(), d)) d->mFundingAmt = d->mFundingNeeded * d->mFundingPercentage / 100;
}

void goBudgetLayer::FundingPercentageChanged(goDepartmentBudget* dept) {
  // The department has clamped its percentage to 0-120.
  NeededFundingChanged(dept);
}

// ---------------------------------------------------------------------------
// Life cycle

bool goBudgetLayer::_createFundsHistory() {
  enSession* session = getSession();
  GameObject* made = session ? session->CreateGameObject(&goGraphInfo::s_typeInfo, "FundsHistory", nullptr, 0, 0)
                             : nullptr;
  goGraphInfo* history = made ? hxCast<goGraphInfo>(made) : nullptr;
  // Without a session, or when it creates nothing, the history is built directly. An object of
  // another type leaves history null and fails below.
  if (!made) {
    history = new goGraphInfo;
    history->_setName("FundsHistory");
  }
  if (!history || !_addChild(history, nullptr)) {
    if (history) history->destroy();
    TW_LOG_ERROR("Couldn't create funds history.\f");
    return false;
  }
  // Stored only once the history is attached as a child, so a failed attempt leaves the member as
  // it was.
  m_fundsHistory = history;
  history->init(100);
  history->SetAutoMaxFactors(200, 1.1f);
  history->SetAutoMax(true);
  return true;
}

bool goBudgetLayer::_Init(bool newCity) {
  m_freePrices = false;
  m_debtFloor = false;
  m_newCity = newCity;
  if (Game* game = m_city ? m_city->findAncestor<Game>() : nullptr)
    game->addUniqueListener<&goBudgetLayer::_processCheatCode>(this);
  // mFunds2 is not registered, so a loaded city takes it from the loaded total. Otherwise the
  // first month end would set the funds back to 0.
  if (newCity) SetFunds(0);
  else mFunds2 = mTotalFunds;
  m_ordinances = m_city ? m_city->m_ordinanceLayer : nullptr;
  m_traffic = m_city ? m_city->m_trafficLayer : nullptr;
  m_landValue = m_city ? m_city->m_landValueLayer : nullptr;
  m_residential = m_city ? m_city->m_residentialLayer : nullptr;
  m_valves = m_city ? m_city->m_valveLayer : nullptr;
  if (!m_ordinances || !m_traffic || !m_landValue || !m_residential || !m_valves) {
    TW_LOG_ERROR("^RA layer the budget needs is missing.^^\f");
    _Shutdown();
    return false;
  }
  if (newCity) {
    mResPropRate = mComPropRate = mIndPropRate = 7;
    mResPropTotal = mComPropTotal = mIndPropTotal = 0;
    memset(mResPropMonthly, 0, sizeof mResPropMonthly);
    memset(mComPropMonthly, 0, sizeof mComPropMonthly);
    memset(mIndPropMonthly, 0, sizeof mIndPropMonthly);
    mYTDOrdExpense = mYTDOrdIncome = mYTDBondPayments = mTotalBorrowed = 0;
    mYTDDisasterReliefIncome = mYTDFareIncome = 0;
    mYTDNeighborDealExpense = mYTDNeighborDealIncome = mYTDBusinessDealIncome = mBrokenDealExpense = 0;
    memset(mOrdExpense, 0, sizeof mOrdExpense);
    memset(mOrdIncome, 0, sizeof mOrdIncome);
    memset(mBondPayments, 0, sizeof mBondPayments);
    memset(mDisasterReliefIncome, 0, sizeof mDisasterReliefIncome);
    memset(mFareIncome, 0, sizeof mFareIncome);
    memset(mNeighborDealExpense, 0, sizeof mNeighborDealExpense);
    memset(mNeighborDealIncome, 0, sizeof mNeighborDealIncome);
    memset(mBusinessDealIncome, 0, sizeof mBusinessDealIncome);
    mBondCount = 0;
    mYearStartFunds = kYearStartUnknown;  // the starting funds, once set, at the simulation's begin
    for (tBond& b : m_bonds) b = tBond();
    // A new city gets a fresh history, so no curve from an earlier city carries over.
    if (m_fundsHistory) {
      m_fundsHistory->destroy();
      m_fundsHistory = nullptr;
    }
    if (!_createFundsHistory()) {
      _Shutdown();
      return false;
    }
  } else {
    _clampLoaded();
    if (!m_fundsHistory && !_createFundsHistory()) {
      _Shutdown();
      return false;
    }
  }
  m_fundsHistory->SetColor(RGBAf{112.0f / 255.0f, 96.0f / 255.0f, 160.0f / 255.0f, 1.0f});
  // The map is rebuilt from the child objects, and each department is given the city before it is
  // entered.
  m_departments.clear();
  for (goDepartmentBudget* d = findChild<goDepartmentBudget>(); d; d = findChild<goDepartmentBudget>(d)) {
    d->Init(m_city);
    AddDepartmentBudget(d);
  }
  return true;
}

bool goBudgetLayer::_Shutdown() {
  for (goValve*& v : m_valve) v = nullptr;
  m_ordinances = nullptr;
  m_traffic = nullptr;
  m_landValue = nullptr;
  m_residential = nullptr;
  m_valves = nullptr;
  m_advisor = nullptr;
  m_departments.clear();
  // These tables are static, so they are emptied for all instances. Until StaticInit fills them
  // again, class and special costs come out as 0.
  mValveModifierMap.clear();
  mSpecialCostMap.clear();
  mBuildingCostMap.clear();
  mTireRecyclingOrdCostReductionMap.clear();
  return cLayerAgent::_Shutdown();
}

bool goBudgetLayer::SimulationBegin() {
  m_advisor = m_city ? m_city->m_advisorBudget : nullptr;
  calculateValveModifiers();
  for (int c = 0; c < kMaxTaxCategory; ++c) {
    goValve* valve = nullptr;
    // Taxes cannot work without all three valves, so one that is missing stops the simulation from
    // beginning.
    if (!m_valves || !m_valves->GetValvePointer(kTaxValve[c], &valve) || !valve) return false;
    m_valve[c] = valve;
    // A loaded valve keeps the tax modifier it was saved with: the live city
    // set it from the modifiers of its population when the rate was last set,
    // and the population now would give another value.
    if (m_newCity) _applyTaxModifier(tTaxType(c));
  }
  // A new city begins on 1 January with its starting funds.
  if (m_newCity) mYearStartFunds = mTotalFunds;
  return cLayerAgent::SimulationBegin();
}

bool goBudgetLayer::Simulate(tExecutionInterval k) {
  if (k != kExecutionInterval_Month) return false;
  EndOfMonth();
  return true;
}

e_evResult goBudgetLayer::_processCheatCode(const evCheatCode* ev) {
  if (s_matches(ev, sc_CheatCode_Marxism)) {
    // Entering the code again switches it off. While it is on, the GetCost functions return 0.
    m_freePrices = !m_freePrices;
    return EV_RESULT_HANDLED;
  }
  if (s_matches(ev, sc_CheatCode_Immortality)) {
    // Also a switch. While it is on, EndOfMonth holds the funds at -99999 or above.
    m_debtFloor = !m_debtFloor;
    return EV_RESULT_HANDLED;
  }
  return EV_RESULT_NONE;
}

int64_t goBudgetLayer::_monthTax(tTaxType c) const {
  if (c < 0 || c >= kMaxTaxCategory) return 0;
  const uint32_t taxable[kMaxTaxCategory] = {
      m_valves ? m_valves->mpTaxableResidentialDensity : 0u, m_valves ? m_valves->mpTaxableCommercialDensity : 0u,
      m_valves ? m_valves->mpTaxableIndustrialDensity : 0u};
  uint16_t l = m_landValue ? m_landValue->mAverageValue : 0;
  const int32_t d = int32_t(taxable[c]);
  // As soon as anything is taxable the land value counts as at least mMinAverageLV, so a city on
  // poor land still has some tax income.
  if (d > 0 && l < mMinAverageLV) l = mMinAverageLV;
  // Multiplied in 64 bits, then rounded down to whole units. Density 10000 at rate 7 gives 700, a
  // land value of 50 makes that 35000, and the residential factor leaves 122.
  const int32_t t = int32_t(int64_t(d) * *const_cast<goBudgetLayer*>(this)->_line(c).rate / 100);
  const uint32_t lt = uint32_t(l) * uint32_t(t);
  return int64_t(float(lt) * *kTransmogrifier[c]);
}

// ---------------------------------------------------------------------------
// The month end

bool goBudgetLayer::EndOfMonth() {
  // mFunds2 is taken as the true amount whenever the two differ.
  if (mTotalFunds != mFunds2) mTotalFunds = mFunds2;
  unsigned month = 1, day = 1, year = 1900;
  if (m_city) m_city->GetDate(month, day, year);
  // The month is closed after the date has moved on: in March m is 1, for February. In January m
  // is 11 and y the year before.
  uint32_t m = month >= 2 ? month - 2 : 11;
  if (m > 11) m = 11;
  const uint32_t y = month >= 2 ? year : year - 1;
  // Brings the table up to the present population. The valves are not told here; they get a new
  // modifier when a rate is next set.
  calculateValveModifiers();

  // The yearly totals are cleared as January is closed, before its figures are added, so last
  // year's totals can be read until then.
  if (m == 0) {
    mYTDOrdIncome = mYTDNeighborDealIncome = mYTDBusinessDealIncome = mYTDFareIncome = 0;
    mYTDDisasterReliefIncome = mYTDOrdExpense = mYTDNeighborDealExpense = mYTDBondPayments = 0;
    mResPropTotal = mComPropTotal = mIndPropTotal = 0;
    for (auto* n = m_departments.getFirst(); n; n = n->next) n->value->mTotalSpending = 0;
  }

  // Property taxes.
  for (int c = 0; c < kMaxTaxCategory; ++c) {
    const TaxLine line = _line(tTaxType(c));
    const int64_t v = _monthTax(tTaxType(c));
    line.monthly[m] = v;
    *line.total += v;
  }

  mOrdIncome[m] = m_ordinances ? int64_t(m_ordinances->GetMonthlyIncome()) : 0;
  mYTDOrdIncome += mOrdIncome[m];
  mNeighborDealIncome[m] = 0;
  mBusinessDealIncome[m] = m_advisor ? int64_t(m_advisor->GetTotalMonthlyBusinessDealIncome()) : 0;
  mYTDBusinessDealIncome += mBusinessDealIncome[m];
  mFareIncome[m] = m_traffic ? FareIncome(m_traffic->mpLastMonthlyIncomeTransit) : 0;
  mYTDFareIncome += mFareIncome[m];
  const int64_t relief = mDisasterReliefIncome[m];
  // Empties the slot of the month now running, which still holds last year's relief. Closing March
  // (m = 2) clears April (3).
  mDisasterReliefIncome[(m + 1) % 12] = 0;
  mYTDDisasterReliefIncome += relief;
  mOrdExpense[m] = m_ordinances ? int64_t(m_ordinances->GetMonthlyExpense()) : 0;
  mYTDOrdExpense += mOrdExpense[m];
  mBrokenDealExpense = 0;
  mNeighborDealExpense[m] = 0;

  for (auto* n = m_departments.getFirst(); n; n = n->next) {
    goDepartmentBudget* d = n->value;
    // Worked out afresh so that the booked amount fits the present need and percentage.
    d->mFundingAmt = d->mFundingNeeded * d->mFundingPercentage / 100;
    d->mMonthlyFunding[m] = d->mFundingAmt;
    d->mTotalSpending += d->mFundingAmt;
  }

  _payBonds(m, y);

  int64_t funds = mTotalFunds;
  funds += mResPropMonthly[m] + mComPropMonthly[m] + mIndPropMonthly[m] + mOrdIncome[m] + mNeighborDealIncome[m] +
           mBusinessDealIncome[m] + mFareIncome[m] + relief;
  for (auto* n = m_departments.getFirst(); n; n = n->next) funds -= int64_t(int32_t(n->value->mMonthlyFunding[m]));
  funds -= mOrdExpense[m] + mNeighborDealExpense[m] + int64_t(mBondPayments[m]);

  // The history holds thousands counted up from -100000: funds of 0 give 100 and 250000 give 350.
  // Anything below -100000 is recorded as 0.
  uint32_t h = 0;
  if (m_debtFloor && funds <= -100000) {
    funds = -99999;
  } else if (funds >= -100000) {
    // Funds beyond what a history value holds are recorded at its maximum.
    const int64_t v = (funds + 100000) / 1000;
    h = v > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(v);
  }
  if (m_debtFloor && funds == -99999) h = 0;
  mTotalFunds = funds;
  if (m_fundsHistory) m_fundsHistory->SetMonthData(h);

  // Runs after SetMonthData, so the average for the year includes December.
  if (m == 11) {
    // What is left after December is what the next year starts with.
    mYearStartFunds = mTotalFunds;
    if (m_fundsHistory) {
      m_fundsHistory->SetYearData(m_fundsHistory->GetMonthAverage());
      // A decade closes with a year ending in 9: for 1999, y + 1 is 2000. The year is recorded
      // first so that its value is there for the average.
      if ((y + 1) % 10 == 0) m_fundsHistory->SetDecadeData(m_fundsHistory->GetYearAverage());
    }
    Game* game = m_city ? m_city->findAncestor<Game>() : nullptr;
    if (game && WantsYearEndBudget(mTotalFunds, game->m_autoBudget))
      game->processCommand("BudgetEOY", nullptr);
  }
  // The result was assigned to mTotalFunds alone. Without this copy the next month end would
  // restore the old amount and lose this month's balance.
  mFunds2 = mTotalFunds;
  return true;
}

}  // namespace Tarnwick
