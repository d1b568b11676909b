// The bonds window's overview and bond pages with their repayment sliders,
// and the loan window's amount slider; the money rules stay in the budget
// layer, which issues and reschedules the bonds.
#include "game/window/tarnwick_bondwindow.h"

#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiPageView.h"
#include "engine/ui/uiRadioGroup.h"
#include "engine/ui/uiRadioToggle.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiSlider.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_game.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/object/objVariable.h"

namespace Tarnwick {

// name                                member
HX_CLASS_IMPL_EX(BondsWindow, "BondsWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("Init", StateEvent, &BondsWindow::Init);
  REG_VALUE("MonthlySubtotal", m_monthlySubtotal, 0ll);
  REG_VALUE("TotalBorrowed",   m_totalBorrowed,   0ll);
  REG_VALUE("BorrowingLimit",  m_borrowingLimit,  0ll);
}
HX_CLASS_IMPL_EX(LoanAdjustWindow, "LoanAdjustWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("Init",    StateEvent, &LoanAdjustWindow::Init);
  REG_EVENT_FUNC("Confirm", StateEvent, &LoanAdjustWindow::Confirm);
  REG_VALUE("CurrentLoan", m_currentLoan, 0u);
}

namespace {

// Sets a variable found below root to a 32-bit number of the type.
void setNumber(const objNode* root, const char* path, int value, bool isUnsigned = false) {
  // Callers may pass the result of a failed lookup. Amounts arrive cast to int, and the unsigned
  // branch casts them back, so a value above the signed range keeps its bits.
  if (!root) return;
  if (isUnsigned)
    GameWindow::publishUInt(root, path, unsigned(value));
  else
    GameWindow::publishInt(root, path, value);
}

// The cast cuts toward zero, so half is added in the direction of the sign first: 2.5 becomes 3
// and -2.5 becomes -3.
int32_t roundAway(float v) { return int32_t(v > 0.0f ? v + 0.5f : v - 0.5f); }

// A copy of node as its own class, children and style children with it; null
// when it cannot be made.
objNode* duplicateOf(objNode* node) {
  // The node is dereferenced untested; _addBondListItem checks both of its templates before it
  // calls this.
  const unsigned flags = COPY_CHILDREN | COPY_STYLE_CHILDREN;
  return hxCast<objNode>(node->_duplicate(node->getClass(), node->getClass(), flags));
}

}  // namespace

// --- figures ------------------------------------------------------------------

uint32_t BondsWindow::standardPayment(uint32_t amount) {
  // Multiplying before dividing keeps the part of the amount below a full thousand. With a rate of
  // 10 per thousand, 2,500 would give 25, while dividing first would give 20. The remainder of the
  // division is dropped.
  return amount * goBudgetLayer::kMonthlyPaymentPer1K / 1000u;
}

BondsWindow::Schedule BondsWindow::scheduleOf(float x, uint32_t owed, uint32_t amount) {
  // With 1,000 owed and a standard payment of 100 the span is 9. Position 0 gives 1 month at
  // 1,000, position 1 gives 10 months at 100, and 0.5 gives 4.5, rounded to 5, plus 1: 6 months. A
  // standard payment of 0 uses a span of 1 and so avoids the division.
  const uint32_t standard = standardPayment(amount);
  // Less than one standard payment owed leaves no span to choose from
  // (the count is signed, so it cannot wrap).
  const int64_t terms = standard ? int64_t(owed / standard) - 1 : 1;
  const float span = float(terms > 0 ? terms : 0);
  int32_t months = roundAway(x * span) + 1;
  // A negative slider position could give 0 months or fewer, and the payment is divided by this
  // number.
  if (months < 1) months = 1;
  const float payment = float(owed) / float(months);
  uint32_t whole = uint32_t(payment);
  // Rounding up lets the payments cover the debt: 1,000 over 6 months is 166.67, so 167 is
  // charged, where 166 would leave 4 unpaid.
  if (float(whole) < payment) ++whole;
  return {uint32_t(months), whole};
}

bool BondsWindow::newLoanAllowed(int bondCount) {
  // Without a game or a script only the count decides: 9 bonds still allow a loan, 10 do not.
  const TutorialScript* script = g_game ? g_game->GetTutorialScript() : nullptr;
  return bondCount <= 9 && !(script && script->m_disableBonds);
}

goBudgetLayer* BondsWindow::_budget() const { return g_city ? g_city->GetBudgetLayer() : nullptr; }

// --- the bonds window ---------------------------------------------------------------

e_evResult BondsWindow::Init(const StateEvent*) {
  m_pages = GameWindow::find<uiPageView>(this, "...Pages");
  m_selectArea = GameWindow::find<uiContainer>(this, "...SelectArea");
  // The first page serves twice: it shows the overview itself and is the template each bond page
  // is copied from.
  m_firstPage = GameWindow::find<uiScrollGroupItem>(this, "...Page1");
  m_pageSelection = GameWindow::find<uiRadioGroup>(this, "...PageSelection");
  m_firstToggle = GameWindow::find<uiRadioToggle>(this, "...page_1");
  // Refreshing needs all five, since new pages and tabs are copied from and attached to them.
  if (!m_pages || !m_selectArea || !m_firstPage || !m_pageSelection || !m_firstToggle) return EV_RESULT_NONE;
  _refreshBonds();
  return EV_RESULT_HANDLED;
}

void BondsWindow::_refreshBonds() {
  goBudgetLayer* budget = _budget();
  if (!m_firstPage || !budget) return;
  m_borrowingLimit = budget->GetCurrentBorrowingLimit();
  m_totalBorrowed = budget->mTotalBorrowed;
  // Restarted at 0 because the loop adds to it. Only bonds whose page could be filled are counted.
  m_monthlySubtotal = 0;
  const int count = budget->GetBondCount();
  // During the loop m_pagesBuilt still holds the count of the previous refresh, which tells
  // _addBondListItem whether to reuse or create a page. With 2 built and 3 bonds, pages 0 and 1
  // are refilled and page 2 is made. The new count may therefore be stored only afterwards.
  for (int i = 0; i < count; ++i)
    if (_addBondListItem(i, budget->GetBond(uint32_t(i)), true))
      m_monthlySubtotal += budget->GetBond(uint32_t(i)).monthlyPayment;
  m_pagesBuilt = count;
  if (uiFrame* overview = GameWindow::find<uiFrame>(m_firstPage, "...Overview")) {
    overview->setRender(true, true);
    setNumber(overview, "...NumLoans.Total.Value", count);
    setNumber(overview, "...TotalBorrowed.Total.Value", int(m_totalBorrowed));
    setNumber(overview, "...BorrowLimit.Total.Value", int(m_borrowingLimit));
    setNumber(overview, "...MonthlyTotal.Total.Value", int(m_monthlySubtotal));
  }
  if (uiButton* loan = GameWindow::find<uiButton>(this, "...NewLoan")) loan->setEnabled(newLoanAllowed(count));
  // The first page shows its overview and hides the loan details; _addBondListItem does the
  // reverse on each copy.
  if (uiFrame* info = GameWindow::find<uiFrame>(m_firstPage, "...LoanInfo")) info->setRender(false, false);
}

bool BondsWindow::_addBondListItem(int i, const goBudgetLayer::tBond& bond, bool setupSlider) {
  if (!m_pages || !m_selectArea || !m_firstPage || !m_pageSelection || !m_firstToggle) return false;
  // The upper bound protects m_bondPages, which has kMaxPages slots.
  if (i < 0 || i >= kMaxPages || bond.amountLeft == 0) return false;
  objNode* page = nullptr;
  if (i < m_pagesBuilt) {
    page = m_bondPages[i];
    // The slot is null when the page could not be made in an earlier refresh.
    if (!page) return false;
  } else {
    objNode* copy = duplicateOf(m_firstPage);
    objNode* toggle = duplicateOf(m_firstToggle);
    // Both copies must have the right class before either is attached, so a failed copy of one
    // does not leave the other in the window. The page goes in before its tab, each after the last
    // child, which keeps pages and tabs in the same order.
    const bool ok = hxIsA<uiScrollGroupItem>(copy) && hxIsA<uiRadioToggle>(toggle) &&
                    m_selectArea->_addChild(copy, m_selectArea->getLastChild()) &&
                    m_pageSelection->_addChild(toggle, m_pageSelection->getLastChild());
    if (!ok) {
      // Either copy may be null here. The slot in m_bondPages stays unset.
      if (copy) copy->destroy();
      if (toggle) toggle->destroy();
      return false;
    }
    Value number;
    ValueType t(VAL_INT32, 1);
    number.setup(&t, MEM_TEMP);
    // Each copied tab needs a value of its own: the bond with index 0 gets 1, the same number its
    // page header shows.
    number.data.data.i32 = i + 1;
    static_cast<uiRadioToggle*>(toggle)->setValue(&number, unsigned(-1));
    number.reset(MEM_TEMP);
    page = copy;
    m_bondPages[i] = page;
  }
  uiFrame* info = GameWindow::find<uiFrame>(page, "...LoanInfo");
  if (info) {
    info->setRender(true, true);
    // These stand in as the current date when there is no city.
    unsigned month = 1, day = 1, year = 0;
    if (g_city) g_city->GetDate(month, day, year);
    const TimeLeft left = timeLeft(bond.endMonth, bond.endYear, month, year);
    const int years = left.years, months = left.months;
    setNumber(info, "...Header.Value", i + 1);
    setNumber(info, "...TimeRemaining.Years", years);
    setNumber(info, "...TimeValue.Years", years);
    setNumber(info, "...TimeRemaining.Months", months);
    setNumber(info, "...TimeValue.Months", months);
    setNumber(info, "...TotalBorrowed.Total.Value", int(bond.principal));
    setNumber(info, "...TotalOwed.Total.Value", int(bond.amountLeft));
    setNumber(info, "...MonthlyTotal.Total.Value", int(bond.monthlyPayment));
    uiSlider* slider =
        setupSlider ? static_cast<uiSlider*>(info->_find(&uiSlider::s_typeInfo, info, nullptr)) : nullptr;
    // The slider is left alone when _onSliderChanged asks for the update, so new figures do not
    // move the control the player is dragging.
    if (slider) {
      const uint32_t standard = standardPayment(bond.principal);
      // The number of whole standard payments still owed: 1,000 at 100 gives 10. When less than
      // one is owed the result is 0; the slider is then hidden, which also avoids dividing by 0
      // for its position.
      const uint32_t longest = standard ? bond.amountLeft / standard : 1;
      if (longest == 0) {
        slider->setRender(false, false);
      } else {
        setNumber(slider, "...Min.Years", 0);
        setNumber(slider, "...Min.Months", 1);
        // The longest term is split into years and months: 30 gives 2 and 6.
        setNumber(slider, "...Max.Years", int(longest / 12), true);
        setNumber(slider, "...Max.Month", int(longest % 12), true);
        // The only link from the slider back to its bond; _onSliderChanged reads the index from
        // here.
        setNumber(slider, "...LoanIndex", i);
        // Counted in whole months: from November of one year to March of the next is 12 + 3 - 11 =
        // 4. With a longest term of 10 the slider stands at 0.4.
        const int remaining = (int(bond.endYear) - int(year)) * 12 + int(bond.endMonth) - int(month);
        slider->setCurrentValue(Vec2f(float(remaining) / float(longest), 0.0f));
        slider->setRender(true, true);
        // On a page's first setup the listener is added after the position is set, so placing the
        // slider cannot reschedule the bond.
        slider->addUniqueListener<&BondsWindow::_onSliderChanged>(this);
      }
    }
  }
  if (uiFrame* overview = GameWindow::find<uiFrame>(page, "...Overview")) overview->setRender(false, false);
  return true;
}

BondsWindow::TimeLeft BondsWindow::timeLeft(unsigned endMonth, unsigned endYear, unsigned month, unsigned year) {
  // The difference is brought into 0 to 11, and a year is borrowed when the end month lies before
  // the current one. From November to March of the next year, 3 - 11 = -8 becomes 4, and the year
  // difference of 1 becomes 0. For an end already past the years turn negative while the months
  // stay in range.
  int months = int(endMonth) - int(month);
  while (months < 0) months += 12;
  while (months > 11) months -= 12;
  return {int(endYear) - int(year) - (endMonth < month ? 1 : 0), months};
}

e_evResult BondsWindow::_onSliderChanged(const ceValueChanged* ev) {
  uiSlider* slider = ev ? hxCast<uiSlider>(ev->source) : nullptr;
  const objVariable* index = slider ? GameWindow::find<objVariable>(slider, "...LoanIndex") : nullptr;
  goBudgetLayer* budget = _budget();
  int i = 0;
  // The index comes from a variable in the layout, so it is checked against the number of bonds
  // before it is used.
  if (!index || !index->get(i) || !budget || i < 0 || i >= int(goBudgetLayer::kMaxBonds)) return EV_RESULT_HANDLED;
  const goBudgetLayer::tBond& bond = budget->GetBond(uint32_t(i));
  if (bond.amountLeft == 0) return EV_RESULT_HANDLED;
  const Schedule s = scheduleOf(slider->getCurrentValue().x, bond.amountLeft, bond.principal);
  budget->AdjustBondMonthlyPayment(i, s.payment, s.months);
  // The bond is fetched again after the budget layer has rescheduled it, so the page shows the new
  // payment and end date.
  _addBondListItem(i, budget->GetBond(uint32_t(i)), false);
  if (uiFrame* overview = m_firstPage ? GameWindow::find<uiFrame>(m_firstPage, "...Overview") : nullptr) {
    // Summed afresh over the bonds instead of adjusted by the difference, so repeated slider moves
    // cannot build up an error.
    m_monthlySubtotal = 0;
    for (int b = 0; b < budget->GetBondCount(); ++b) m_monthlySubtotal += budget->GetBond(uint32_t(b)).monthlyPayment;
    setNumber(overview, "...MonthlyTotal.Total.Value", int(m_monthlySubtotal));
  }
  return EV_RESULT_HANDLED;
}

// --- the loan window ------------------------------------------------------------------

uint32_t LoanAdjustWindow::loanOf(float x) {
  const int32_t amount = roundAway(float(goBudgetLayer::kMaxBondAmt) * x);
  // Zero and negative amounts are caught before the unsigned cast, which would turn a negative one
  // into a huge loan. Otherwise the division drops the rest: 12,499 becomes 2 steps, so 10,000.
  return amount <= 0 ? 0u : uint32_t(amount) / 5000u * 5000u;
}

e_evResult LoanAdjustWindow::Init(const StateEvent*) {
  // The qualified name runs uiControl's own version without virtual dispatch.
  uiControl::_onRealize();
  uiSlider* slider = static_cast<uiSlider*>(_find(&uiSlider::s_typeInfo, this, nullptr));
  if (!slider) return EV_RESULT_HANDLED;
  m_slider = slider;
  setNumber(slider, "...Min.Value", 0);
  setNumber(slider, "...Max.Value", int(goBudgetLayer::kMaxBondAmt), true);
  // The listener is in place before the slider is set to 0, so a change event raised by that call
  // would reach _onSliderChanged and update m_currentLoan.
  slider->addUniqueListener<&LoanAdjustWindow::_onSliderChanged>(this);
  slider->setCurrentValue(Vec2f(0.0f, 0.0f));
  // Both figures are written directly, so they start at 0 whether or not the slider raises an
  // event.
  setNumber(this, "...BondAmount.Value", 0);
  setNumber(this, "...MonthlyPayment.Value", 0);
  return EV_RESULT_HANDLED;
}

e_evResult LoanAdjustWindow::_onSliderChanged(const ceValueChanged*) {
  // The reference is empty when Init found no slider; the amount then stays unchanged.
  if (uiSlider* slider = m_slider.get()) {
    m_currentLoan = loanOf(slider->getCurrentValue().x);
    setNumber(this, "...MonthlyPayment.Value", int(BondsWindow::standardPayment(m_currentLoan)), true);
  }
  return EV_RESULT_HANDLED;
}

e_evResult LoanAdjustWindow::Confirm(const StateEvent*) {
  // Passes on the amount _onSliderChanged stored last, already a multiple of 5,000. Without a city
  // nothing is issued, yet the event still counts as handled.
  if (goBudgetLayer* budget = g_city ? g_city->GetBudgetLayer() : nullptr) budget->IssueBond(m_currentLoan);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
