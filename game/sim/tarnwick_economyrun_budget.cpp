// The budget's part of the economy run: the script verbs that set taxes and
// department funding, enact or repeal ordinances and issue or reschedule
// bonds, and the month line's budget columns.
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "game/city/tarnwick_gocity.h"
#include "game/sim/tarnwick_economyrun.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/sim/tarnwick_goordinancelayer.h"

namespace Tarnwick {

namespace {

// Connects the economy script to the city's budget and ordinance layers. _budgetVerb parses a
// verb's arguments, checks them and only then looks for the layer, so a malformed line gets its
// usage text even without a city. _budgetColumns reads back what the month end booked, using the
// same month index as the budget layer. The department table serves both directions: names for the
// fund verb and ids for the monthly sum.
struct NamedId {
  const char* name;
  int id;
};

constexpr NamedId kTaxNames[] = {
    {"res", goBudgetLayer::kResidentialProp}, {"com", goBudgetLayer::kCommercialProp},
    {"ind", goBudgetLayer::kIndustrialProp}};
constexpr NamedId kDepartmentNames[] = {
    {"fire", kFireDeptBudgetID}, {"police", kPoliceDeptBudgetID},
    {"education", kEducationDeptBudgetID}, {"health", kHealthDeptBudgetID}};

// N is deduced from the array, so the tables need no end marker. On a miss out keeps its old
// value.
template <size_t N>
bool idOf(const NamedId (&table)[N], const std::string& name, int& out) {
  for (const NamedId& n : table)
    if (name == n.name) {
      out = n.id;
      return true;
    }
  return false;
}

// An ordinance by its number, its enumerator ("kOrdinance_Gambling") or the
// enumerator without the prefix ("Gambling").
bool ordinanceOf(const std::string& name, uint32_t& out) {
  int id = 0;
  char* end = nullptr;
  const long n = std::strtol(name.c_str(), &end, 10);
  // Only a name that is a number to its last character counts as an id: "12" gives 12, while "12x"
  // stops at the x and goes on to the enumerator lookup.
  if (!name.empty() && end && *end == 0) {
    id = int(n);
  } else if (!s_cvt_e_Ordinance_.find(name.c_str(), &id) &&
             !s_cvt_e_Ordinance_.find(("kOrdinance_" + name).c_str(), &id)) {
    return false;
  }
  // Both ways of naming an ordinance end here, so an enumerator at or beyond kOrdinanceCount is
  // refused just like a number out of range.
  if (id < 0 || uint32_t(id) >= goOrdinanceLayer::kOrdinanceCount) return false;
  out = uint32_t(id);
  return true;
}

// The index 0-11 of the month that has just ended, as the budget books it.
uint32_t endedMonthIndex(goCity* city) {
  unsigned month = 1, day = 1, year = 1900;
  city->GetDate(month, day, year);
  // The date already stands in the following month: March (3) gives 1 for February, and January
  // gives 11 for December. EndOfMonth derives its index the same way, and the two must agree or
  // the columns would show another month.
  return month < 2 ? 11u : month - 2 > 11 ? 11u : month - 2;
}

}  // namespace

bool EconomyRun::_budgetVerb(const std::string& verb, const std::string& args, bool& handled) {
  // Set before any check, so a budget verb with bad arguments is reported with its own message and
  // not as an unknown verb.
  handled = true;
  goCity* city = _city();
  goBudgetLayer* budget = city ? city->GetBudgetLayer() : nullptr;
  goOrdinanceLayer* ordinances = city ? city->m_ordinanceLayer : nullptr;
  std::istringstream a(args);
  std::string name;
  if (verb == "tax") {
    int rate = 0, category = 0;
    // The rate is read as an int because extraction into a uint8_t would take a single character.
    // The limit of 255 keeps the later cast exact, and SetTaxRate then lowers 30 to 22.
    if (!(a >> name >> rate) || !idOf(kTaxNames, name, category) || rate < 0 || rate > 255)
      return _fail("usage: tax res|com|ind RATE (rates above 22 count as 22)");
    if (!budget) return _fail("no budget layer");
    budget->SetTaxRate(goBudgetLayer::tTaxType(category), uint8_t(rate));
    return true;
  }
  if (verb == "fund") {
    int percent = 0, id = 0;
    // These bounds are those of int8_t, so the cast below cannot wrap a large percentage into
    // another one.
    if (!(a >> name >> percent) || !idOf(kDepartmentNames, name, id) || percent < -128 || percent > 127)
      return _fail("usage: fund fire|police|education|health PERCENT (0-120)");
    goDepartmentBudget* dept = nullptr;
    if (!budget || !budget->GetDepartmentBudget(e_DepartmentBudget(id), dept))
      return _fail("the city has no %s department", name.c_str());
    dept->SetFundingPercentage(int8_t(percent));
    return true;
  }
  if (verb == "ordinance") {
    std::string state;
    uint32_t id = 0;
    if (!(a >> name >> state) || (state != "on" && state != "off") || !ordinanceOf(name, id))
      return _fail("usage: ordinance NAME|ID on|off");
    if (!ordinances || !ordinances->SetOrdinance(id, state == "on"))
      return _fail("ordinance %s cannot be set %s", name.c_str(), state.c_str());
    return true;
  }
  if (verb == "bond") {
    long amount = 0;
    // The upper bound keeps the amount within the uint32_t that IssueBond takes. IssueBond may
    // still round it down or refuse it.
    if (!(a >> amount) || amount <= 0 || amount > 0xFFFFFFFFL) return _fail("usage: bond AMOUNT");
    if (!budget || !budget->IssueBond(uint32_t(amount))) return _fail("a bond of %ld is refused", amount);
    return true;
  }
  if (verb == "reschedule") {
    long index = 0, payment = 0, months = 0;
    if (!(a >> index >> payment >> months) || index < 0 || payment < 0 || payment > 0xFFFFFFFFL || months <= 0 ||
        months > 0xFFFFFFFFL)
      return _fail("usage: reschedule INDEX PAYMENT MONTHS");
    // Bonds are counted from 0 in the order of the bond list, and a bond that retires moves the
    // later ones down by one.
    if (!budget || !budget->AdjustBondMonthlyPayment(int(index), uint32_t(payment), uint32_t(months)))
      return _fail("there is no bond %ld to reschedule", index);
    return true;
  }
  if (verb == "funds") {
    long long amount = 0;
    if (!(a >> amount)) return _fail("usage: funds AMOUNT");
    if (!budget) return _fail("no budget layer");
    budget->SetFunds(amount);
    return true;
  }
  handled = false;
  return false;
}

void EconomyRun::_budgetColumns(std::string& line) const {
  goCity* city = _city();
  const goBudgetLayer* budget = city ? city->GetBudgetLayer() : nullptr;
  if (!budget) {
    line += " budget -";
    return;
  }
  const uint32_t m = endedMonthIndex(city);
  int64_t departments = 0;
  for (const NamedId& d : kDepartmentNames) {
    goDepartmentBudget* dept = nullptr;
    // A department the city lacks adds nothing to the sum.
    if (budget->GetDepartmentBudget(e_DepartmentBudget(d.id), dept)) departments += dept->mMonthlyFunding[m];
  }
  char buf[256];
  snprintf(buf, sizeof buf, " funds %lld rates %d/%d/%d taxes %lld/%lld/%lld ords +%lld/-%lld depts %lld bonds %d/%u",
           (long long)budget->GetTotalFunds(), budget->GetTaxRate(goBudgetLayer::kResidentialProp),
           budget->GetTaxRate(goBudgetLayer::kCommercialProp), budget->GetTaxRate(goBudgetLayer::kIndustrialProp),
           (long long)budget->mResPropMonthly[m], (long long)budget->mComPropMonthly[m],
           (long long)budget->mIndPropMonthly[m], (long long)budget->mOrdIncome[m], (long long)budget->mOrdExpense[m],
           (long long)departments, budget->GetBondCount(), budget->mBondPayments[m]);
  line += buf;
  const goOrdinanceLayer* ordinances = city->m_ordinanceLayer;
  // An id at or beyond kOrdinanceCount stands for no new ordinance and prints as a dash.
  const char* fresh = ordinances && ordinances->GetNewThisMonth() < goOrdinanceLayer::kOrdinanceCount
                          ? s_cvt_e_Ordinance_.nameOf(int(ordinances->GetNewThisMonth()))
                          : nullptr;
  line += " new ";
  line += fresh ? fresh : "-";
}

}  // namespace Tarnwick
