// The budget windows and the adjust window: figures from the budget layer
// by period, the balances with their loss or gain templates, and the pending
// tax or funding change that the adjust window's slider edits.
#include "game/window/tarnwick_budgetwindow.h"

#include <cstring>

#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiObjectFrame.h"
#include "engine/ui/uiSlider.h"
#include "engine/ui/uiValueText.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

// name                          member                  default
HX_CLASS_IMPL_EX(BudgetWindow, "BudgetWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  // The money values are 64-bit and default to 0ll, while the tax and funding rates are 32-bit and
  // default to 0, matching the members' widths.
  REG_VALUE("EstIncome",            m_estIncome,            0ll); REG_FLAGS(1);
  REG_VALUE("EstResTax",            m_estResTax,            0ll); REG_FLAGS(1);
  REG_VALUE("EstComTax",            m_estComTax,            0ll); REG_FLAGS(1);
  REG_VALUE("EstIndTax",            m_estIndTax,            0ll); REG_FLAGS(1);
  REG_VALUE("ResTaxRate",           m_resTaxRate,           0);   REG_FLAGS(1);
  REG_VALUE("ComTaxRate",           m_comTaxRate,           0);   REG_FLAGS(1);
  REG_VALUE("IndTaxRate",           m_indTaxRate,           0);   REG_FLAGS(1);
  REG_VALUE("EstFareIncome",        m_estFareIncome,        0ll); REG_FLAGS(1);
  REG_VALUE("EstOrdIncome",         m_estOrdIncome,         0ll); REG_FLAGS(1);
  REG_VALUE("EstBusinessIncome",    m_estBusinessIncome,    0ll); REG_FLAGS(1);
  REG_VALUE("EstNeighborIncome",    m_estNeighborIncome,    0ll); REG_FLAGS(1);
  REG_VALUE("EstDisasterRelief",    m_estDisasterRelief,    0ll); REG_FLAGS(1);
  REG_VALUE("EstExpenses",          m_estExpenses,          0ll); REG_FLAGS(1);
  REG_VALUE("EstEducationExpenses", m_estEducationExpenses, 0ll); REG_FLAGS(1);
  REG_VALUE("EstHealthExpenses",    m_estHealthExpenses,    0ll); REG_FLAGS(1);
  REG_VALUE("EstFireExpenses",      m_estFireExpenses,      0ll); REG_FLAGS(1);
  REG_VALUE("EstPoliceExpenses",    m_estPoliceExpenses,    0ll); REG_FLAGS(1);
  REG_VALUE("EstRoadExpenses",      m_estRoadExpenses,      0ll); REG_FLAGS(1);
  REG_VALUE("EstRailExpenses",      m_estRailExpenses,      0ll); REG_FLAGS(1);
  REG_VALUE("EducationFundingRate", m_educationFundingRate, 0);   REG_FLAGS(1);
  REG_VALUE("HealthFundingRate",    m_healthFundingRate,    0);   REG_FLAGS(1);
  REG_VALUE("FireFundingRate",      m_fireFundingRate,      0);   REG_FLAGS(1);
  REG_VALUE("PoliceFundingRate",    m_policeFundingRate,    0);   REG_FLAGS(1);
  REG_VALUE("RoadFundingRate",      m_roadFundingRate,      0);   REG_FLAGS(1);
  REG_VALUE("RailFundingRate",      m_railFundingRate,      0);   REG_FLAGS(1);
  REG_VALUE("EstOrdExpenses",       m_estOrdExpenses,       0ll); REG_FLAGS(1);
  REG_VALUE("EstNeighborExpenses",  m_estNeighborExpenses,  0ll); REG_FLAGS(1);
  REG_VALUE("EstBondExpenses",      m_estBondExpenses,      0ll); REG_FLAGS(1);
  REG_VALUE("CurBalance",           m_curBalance,           0ll); REG_FLAGS(1);
  REG_VALUE("EstCash",              m_estCash,              0ll); REG_FLAGS(1);
  REG_VALUE("BeginningBalance",     m_beginningBalance,     0ll); REG_FLAGS(1);
  // CalculateValues recomputes the figures. The two Begin events only create the pending change,
  // which is applied later through confirmAdjustInfo.
  REG_EVENT_FUNC("CalculateValues",       StateEvent, &BudgetWindow::CalculateValues);
  REG_EVENT_FUNC("BeginTaxAdjust",        StateEvent, &BudgetWindow::BeginTaxAdjust);
  REG_EVENT_FUNC("BeginDepartmentAdjust", StateEvent, &BudgetWindow::BeginDepartmentAdjust);
}
// Adds no values of its own. It shows BudgetWindow's registered values, filled for kYearEstimate
// because _period is overridden.
HX_CLASS_IMPL_EX(BudgetWindowYTD, "BudgetWindowYTD", &Tarnwick::s_typeInfo, &BudgetWindow::s_typeInfo, HX_ALLOC, 0) {}
// Also reuses BudgetWindow's values, with _period answering kYearToDate, so the actual totals go
// into the same "Est" fields.
HX_CLASS_IMPL_EX(BudgetWindowEOY, "BudgetWindowEOY", &Tarnwick::s_typeInfo, &BudgetWindow::s_typeInfo, HX_ALLOC, 0) {}
// Registered with class flag 4.
HX_CLASS_IMPL_EX(BudgetWindow::AdjustInfo, "AdjustInfo", &BudgetWindow::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC,
                 4) {
  // The header has no default here; the member starts null and stays null when no header text is
  // given.
  REG_VALUE("Header",  m_header);
  REG_VALUE("Min",     m_min,     0);
  REG_VALUE("Max",     m_max,     0);
  REG_VALUE("Current", m_current, 0);
}
HX_CLASS_IMPL_EX(BudgetAdjustWindow, "BudgetAdjustWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC,
                 0) {
  // Init binds the slider to the pending change. Confirm and Cancel both end that change, and only
  // Confirm writes it to the budget layer.
  REG_EVENT_FUNC("Init",    StateEvent, &BudgetAdjustWindow::Init);
  REG_EVENT_FUNC("Confirm", StateEvent, &BudgetAdjustWindow::Confirm);
  REG_EVENT_FUNC("Cancel",  StateEvent, &BudgetAdjustWindow::Cancel);
}

namespace {

// The order must match the departments and rates arrays in _calculateValues, which are filled by
// the same index. Reordering one alone would put, say, the fire figure in the police field.
constexpr e_DepartmentBudget kDepartments[6] = {kEducationDeptBudgetID, kHealthDeptBudgetID, kFireDeptBudgetID,
                                                 kPoliceDeptBudgetID,    kRoadDeptBudgetID,   kRailDeptBudgetID};
// Same order as the taxes array in _calculateValues: residential, commercial, industrial.
constexpr goBudgetLayer::tTaxType kTaxes[3] = {goBudgetLayer::kResidentialProp, goBudgetLayer::kCommercialProp,
                                               goBudgetLayer::kIndustrialProp};

// Sets the loss or gain template of a text by the sign; answers whether the
// text exists.
bool signText(const objNode* root, const char* path, int64_t amount) {
  // A missing text is not an error. The caller uses the false answer to keep the signed amount,
  // since no template is there to show the sign.
  uiValueText* text = GameWindow::find<uiValueText>(root, path);
  if (!text) return false;
  text->setText(GameWindow::moneyTemplate(amount));
  return true;
}

// Drops the sign of an amount whose text already shows it by template. The magnitude of INT64_MIN
// is 2^63, one more than int64_t can hold, so it is capped at INT64_MAX.
int64_t magnitude(int64_t v) {
  const unsigned long long m = GameWindow::moneyMagnitude(v);
  return m > 0x7fffffffffffffffull ? INT64_MAX : int64_t(m);
}

}  // namespace

// The header was allocated from MEM_MAIN in _beginAdjust and must go back to the same pool.
BudgetWindow::AdjustInfo::~AdjustInfo() { MemoryManager::Free(MEM_MAIN, m_header); }

BudgetWindow::~BudgetWindow() {
  // A change still pending when the window goes is discarded without being applied.
  if (m_adjust) m_adjust->destroy();
}

// With null, _calculateValues returns at once, so the registered values keep their last figures
// instead of turning to zero.
void BudgetWindow::bindBudgetLayer(goBudgetLayer* layer) {
  m_budget = layer;
  _calculateValues();
}

void BudgetWindow::_onRealize() {
  // A layer bound beforehand is kept; the search through the game runs only when none is bound.
  if (!m_budget && g_game)
    bindBudgetLayer(static_cast<goBudgetLayer*>(g_game->_find(&goBudgetLayer::s_typeInfo, g_game, nullptr)));
  uiWindow::_onRealize();
}

void BudgetWindow::_onForget() {
  // Drops the borrowed layer pointer, so the next _onRealize looks it up again. A change confirmed
  // in between is discarded, because confirmAdjustInfo finds no layer to write to.
  m_budget = nullptr;
  uiWindow::_onForget();
}

// Fills the fields from the getter family that fits the period, then the rates, which are the same
// for every period, and last the summary, which is worked out from the income and expenses just
// stored.
void BudgetWindow::_calculateValues() {
  const goBudgetLayer* b = m_budget;
  if (!b) return;
  const e_Period p = _period();
  // These pointer tables let one loop fill separate members; each index pairs with the same index
  // in kTaxes or kDepartments.
  int64_t* const taxes[3] = {&m_estResTax, &m_estComTax, &m_estIndTax};
  int64_t* const departments[6] = {&m_estEducationExpenses, &m_estHealthExpenses, &m_estFireExpenses,
                                   &m_estPoliceExpenses,    &m_estRoadExpenses,   &m_estRailExpenses};
  int32_t* const rates[6] = {&m_educationFundingRate, &m_healthFundingRate, &m_fireFundingRate,
                             &m_policeFundingRate,    &m_roadFundingRate,   &m_railFundingRate};
  switch (p) {
    case kNextMonth:
      m_estIncome = b->GetEstIncomeNextMonth();
      for (int i = 0; i < 3; ++i) *taxes[i] = b->GetEstTaxIncomeNextMonth(kTaxes[i]);
      m_estFareIncome = b->GetEstFareIncomeNextMonth();
      m_estOrdIncome = b->GetEstOrdinanceIncomeNextMonth();
      m_estNeighborIncome = b->GetEstNeighborDealIncomeNextMonth();
      m_estBusinessIncome = b->GetEstBusinessDealIncomeNextMonth();
      m_estDisasterRelief = b->GetEstDisasterReliefIncomeNextMonth();
      m_estExpenses = b->GetEstExpensesNextMonth();
      for (int i = 0; i < 6; ++i) *departments[i] = b->GetEstDepartmentExpensesNextMonth(kDepartments[i]);
      m_estOrdExpenses = b->GetEstOrdinanceExpensesNextMonth();
      m_estNeighborExpenses = b->GetEstNeighborDealExpensesNextMonth();
      m_estBondExpenses = b->GetEstBondExpensesNextMonth();
      break;
    case kYearEstimate:
      m_estIncome = b->GetEstIncome();
      for (int i = 0; i < 3; ++i) *taxes[i] = b->GetEstTaxIncome(kTaxes[i]);
      m_estFareIncome = b->GetEstFareIncome();
      m_estOrdIncome = b->GetEstOrdinanceIncome();
      m_estNeighborIncome = b->GetEstNeighborDealIncome();
      m_estBusinessIncome = b->GetEstBusinessDealIncome();
      m_estDisasterRelief = b->GetEstDisasterReliefIncome();
      m_estExpenses = b->GetEstExpenses();
      for (int i = 0; i < 6; ++i) *departments[i] = b->GetEstDepartmentExpenses(kDepartments[i]);
      m_estOrdExpenses = b->GetEstOrdinanceExpenses();
      m_estNeighborExpenses = b->GetEstNeighborDealExpenses();
      m_estBondExpenses = b->GetEstBondExpenses();
      break;
    case kYearToDate: {
      // Through January the layer's totals still hold the year that closed:
      // none of this year's months has closed, so the year so far is empty.
      const bool empty = b->YearToDateHoldsLastYear();
      // Each year-to-date getter goes through this, so totals and parts turn to zero together.
      // With income and expenses both 0, the summary's estimated cash equals the current funds.
      auto now = [empty](int64_t v) { return empty ? int64_t(0) : v; };
      m_estIncome = now(b->GetYTDIncome());
      for (int i = 0; i < 3; ++i) *taxes[i] = now(b->GetYTDTaxIncome(kTaxes[i]));
      m_estFareIncome = now(b->GetYTDFareIncome());
      m_estOrdIncome = now(b->GetYTDOrdinanceIncome());
      m_estNeighborIncome = now(b->GetYTDNeighborDealIncome());
      m_estBusinessIncome = now(b->GetYTDBusinessDealIncome());
      m_estDisasterRelief = now(b->GetYTDDisasterReliefIncome());
      m_estExpenses = now(b->GetYTDExpenses());
      for (int i = 0; i < 6; ++i) *departments[i] = now(b->GetYTDDepartmentExpenses(kDepartments[i]));
      m_estOrdExpenses = now(b->GetYTDOrdinanceExpenses());
      m_estNeighborExpenses = now(b->GetYTDNeighborDealExpenses());
      m_estBondExpenses = now(b->GetYTDBondExpenses());
      break;
    }
  }
  // The cast to uint8_t keeps a rate byte from being sign-extended when it is widened to 32 bits.
  m_resTaxRate = uint8_t(b->mResPropRate);
  m_comTaxRate = uint8_t(b->mComPropRate);
  m_indTaxRate = uint8_t(b->mIndPropRate);
  for (int i = 0; i < 6; ++i) *rates[i] = b->GetDepartmentFundingRate(kDepartments[i]);
  // Must follow the switch, because it reads m_estIncome and m_estExpenses.
  _calculateSummary();
  if (g_city && g_city->IsTracing()) {
    static const char* const kPeriods[3] = {"month", "year", "todate"};
    // kPeriods is indexed by e_Period and must keep its order. The funds are read from the layer
    // again because m_curBalance holds only a magnitude by now.
    g_city->_trace("day %u budget %s income %lld expenses %lld funds %lld bonds %lld res %d",
                   g_city->GetSimDate().DayNumber(), kPeriods[p], (long long)m_estIncome, (long long)m_estExpenses,
                   (long long)b->GetTotalFunds(), (long long)m_estBondExpenses, m_resTaxRate);
  }
}

// Works on signed amounts and turns each into a magnitude only after its template is chosen. With
// funds of 50,000, income of 3,000 and expenses of 4,000 for next month, the estimated cash is
// 49,000 and the beginning balance 51,000.
void BudgetWindow::_calculateSummary() {
  if (!m_budget) return;
  const int64_t funds = m_budget->GetTotalFunds();
  m_curBalance = funds;
  // The year's estimates include the year so far, which the funds already hold.
  m_estCash = _period() == kYearEstimate ? m_budget->GetEstFundsAtYearEnd() : funds + m_estIncome - m_estExpenses;
  // If the text exists, a result of -500 gives it the loss template and the stored value becomes
  // 500. Without the text the value stays -500.
  if (signText(this, "...EstCash", m_estCash)) m_estCash = magnitude(m_estCash);
  // The year so far begins with the funds of 1 January, which also hold what
  // was bought since; the other periods begin a period's books before now.
  m_beginningBalance =
      _period() == kYearToDate ? m_budget->GetYearStartFunds() : funds + m_estExpenses - m_estIncome;
  // Same rule as for the estimated cash: the sign is dropped only when a text has taken it over.
  if (signText(this, "...BeginningBalance", m_beginningBalance)) m_beginningBalance = magnitude(m_beginningBalance);
  // The search resumes after the last text found, so every match gets the template and not just
  // the first. The signed funds are used, since m_curBalance is about to lose its sign.
  for (objNode* t = _find("...CurrentBalance", &uiValueText::s_typeInfo, this, nullptr); t;
       t = _find("...CurrentBalance", &uiValueText::s_typeInfo, this, t))
    static_cast<uiValueText*>(t)->setText(GameWindow::moneyTemplate(funds));
  // Unlike the other two balances, this one becomes a magnitude whether or not any text was found.
  m_curBalance = magnitude(funds);
}

// Lets the layout ask for a refresh; it answers handled even when no layer is bound.
e_evResult BudgetWindow::CalculateValues(const StateEvent*) {
  _calculateValues();
  return EV_RESULT_HANDLED;
}

// Common start of both kinds of change. It never returns null, so the callers fill in the maximum,
// the current value and the item directly.
BudgetWindow::AdjustInfo* BudgetWindow::_beginAdjust(const StateEvent* ev) {
  // Only one change can be pending. An earlier unconfirmed one is destroyed first, which also
  // makes pointers to it stale.
  _cancelAdjust();
  m_adjust = new AdjustInfo;
  const char* text8 = nullptr;
  const unsigned short* text16 = nullptr;
  // Only non-empty UTF-16 text is taken as a header; otherwise m_header stays null.
  if (GameWindow::readPlayerText(ev, "header", &text8, &text16) && text16 && text16[0]) {
    unsigned n = 0;
    while (text16[n]) ++n;
    // Two bytes for each unit plus the terminator, so a three-letter header takes 8 bytes. If the
    // allocation fails the change goes on without a header.
    m_adjust->m_header = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_MAIN, (n + 1) * 2));
    if (m_adjust->m_header) std::memcpy(m_adjust->m_header, text16, (n + 1) * 2);
  }
  m_adjust->m_min = 0;
  return m_adjust;
}

// Prepares the change but leaves the layer's rate untouched until it is confirmed.
e_evResult BudgetWindow::BeginTaxAdjust(const StateEvent* ev) {
  AdjustInfo* a = _beginAdjust(ev);
  a->m_max = goBudgetLayer::kMaxTaxRate;
  a->m_tax = true;
  // A starting value for when no rate can be read; the layer's own rate replaces it below.
  a->m_current = 7;
  int tax = 0;
  // The range check guards the three-entry rates table, which is indexed by the enum value.
  if (GameWindow::readEnum(ev, "tax", s_cvt_tTaxType_, tax) && tax >= 0 && tax < 3) {
    a->m_item = tax;
    if (m_budget) {
      // Listed in tTaxType order, so that rates[tax] is the rate of the chosen tax.
      const int8_t rates[3] = {m_budget->mResPropRate, m_budget->mComPropRate, m_budget->mIndPropRate};
      a->m_current = uint8_t(rates[tax]);
    }
  }
  return EV_RESULT_HANDLED;
}

e_evResult BudgetWindow::BeginDepartmentAdjust(const StateEvent* ev) {
  AdjustInfo* a = _beginAdjust(ev);
  // Funding may exceed 100 percent. The limit of 120 still fits the int8_t that confirmAdjustInfo
  // casts to; a limit above 127 would not.
  a->m_max = 120;
  a->m_tax = false;
  // Full funding is the starting value when the department cannot be found.
  a->m_current = 100;
  int id = 0;
  goDepartmentBudget* dept = nullptr;
  // The id is checked by asking the layer for that department, so m_item is set only if it exists.
  if (GameWindow::readEnum(ev, "department", s_cvt_e_DepartmentBudget_, id) && m_budget &&
      m_budget->GetDepartmentBudget(e_DepartmentBudget(id), dept) && dept) {
    a->m_item = id;
    a->m_current = dept->mFundingPercentage;
  }
  return EV_RESULT_HANDLED;
}

// Clearing the pointer after destroy lets this run again without effect, both from the next
// _beginAdjust and from the destructor.
void BudgetWindow::_cancelAdjust() {
  if (m_adjust) m_adjust->destroy();
  m_adjust = nullptr;
}

void BudgetWindow::confirmAdjustInfo() {
  // Without a pending change even the recalculation is skipped.
  if (!m_adjust) return;
  if (m_budget) {
    // m_item is a tax type or a department id depending on this flag, so the flag must be read
    // before the item is used.
    if (m_adjust->m_tax) {
      m_budget->SetTaxRate(goBudgetLayer::tTaxType(m_adjust->m_item), uint8_t(m_adjust->m_current));
    } else {
      goDepartmentBudget* dept = nullptr;
      if (m_budget->GetDepartmentBudget(e_DepartmentBudget(m_adjust->m_item), dept) && dept)
        dept->SetFundingPercentage(int8_t(m_adjust->m_current));
    }
  }
  // The change is destroyed only after its values are used, and the recalculation comes last so
  // the figures reflect the new rate.
  _cancelAdjust();
  _calculateValues();
}

// --- the adjust window -------------------------------------------------------------

float BudgetAdjustWindow::sliderOf(int32_t current, int32_t min, int32_t max) {
  // Equal bounds would divide by zero, so they map to position 0. For a tax of 7 between 0 and 22
  // the position is about 0.318.
  return max == min ? 0.0f : float(current - min) / float(max - min);
}

int32_t BudgetAdjustWindow::valueOf(float x, int32_t min, int32_t max) {
  const float v = float(max - min) * x;
  return min + int32_t(v > 0.0f ? v + 0.5f : v - 0.5f);
}

// Climbs to the top of the tree and searches down from there, so neither window has to be the
// other's parent. The answer may be null, and callers check for it.
BudgetWindow* BudgetAdjustWindow::_budgetWindow() const {
  const objNode* root = this;
  while (root->getParent()) root = root->getParent();
  return static_cast<BudgetWindow*>(root->_find(&BudgetWindow::s_typeInfo, root, nullptr));
}

void BudgetAdjustWindow::_setupSlider() {
  uiControl::_onRealize();
  uiObjectFrame* frame = static_cast<uiObjectFrame*>(_find(&uiObjectFrame::s_typeInfo, this, nullptr));
  uiSlider* slider = static_cast<uiSlider*>(_find(&uiSlider::s_typeInfo, this, nullptr));
  if (!frame || !slider) return;
  // Kept for _onSliderChanged, which tests it before use.
  m_slider = slider;
  BudgetWindow* budget = _budgetWindow();
  // Borrowed from the budget window, which alone destroys it.
  m_adjust = budget ? budget->getAdjustInfo() : nullptr;
  // Also done with null, so the frame does not keep showing an earlier change.
  frame->setObject(m_adjust);
  if (!m_adjust) return;
  // Added uniquely, so a repeated Init does not register the handler twice.
  slider->addUniqueListener<&BudgetAdjustWindow::_onSliderChanged>(this);
  // Positions the slider at the current value. Turning the position back gives the same number:
  // 100 of 120 is about 0.833, and valueOf returns 100.
  const float f = sliderOf(m_adjust->m_current, m_adjust->m_min, m_adjust->m_max);
  slider->setCurrentValue(Vec2f(f, f));
}

e_evResult BudgetAdjustWindow::Init(const StateEvent*) {
  _setupSlider();
  return EV_RESULT_HANDLED;
}

e_evResult BudgetAdjustWindow::_onSliderChanged(const ceValueChanged*) {
  uiSlider* slider = m_slider.get();
  // After Confirm or Cancel m_adjust is null, so later slider movement changes nothing.
  if (m_adjust && slider)
    m_adjust->m_current = valueOf(slider->getCurrentValue().x, m_adjust->m_min, m_adjust->m_max);
  return EV_RESULT_HANDLED;
}

e_evResult BudgetAdjustWindow::Confirm(const StateEvent*) {
  if (BudgetWindow* budget = _budgetWindow()) budget->confirmAdjustInfo();
  // The budget window has destroyed the change by now, so the borrowed pointer must be dropped.
  m_adjust = nullptr;
  return EV_RESULT_HANDLED;
}

e_evResult BudgetAdjustWindow::Cancel(const StateEvent*) {
  // Discards the change without touching the layer or recomputing the figures.
  if (BudgetWindow* budget = _budgetWindow()) budget->_cancelAdjust();
  m_adjust = nullptr;
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
