// The bonds screens: the list of outstanding bonds (an overview page and one
// page per bond, duplicated from the overview page, whose slider shortens
// the bond's repayment) and the loan window that issues a new bond of an
// amount chosen in steps of 5,000.
#pragma once

#include <cstdint>

#include "engine/ui/uiWindow.h"
#include "game/core/Tarnwick.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "platform/object/ClassRef.h"
#include "platform/state/State.h"

class ceValueChanged;
class uiButton;
class uiContainer;
class uiPageView;
class uiRadioGroup;
class uiRadioToggle;
class uiScrollGroupItem;
class uiSlider;

namespace Tarnwick {

class BondsWindow : public uiWindow {
  HX_CLASS(BondsWindow)
public:
  static constexpr int kMaxPages = 12;

  // A bond's new schedule from its repayment slider: one month at x = 0 up
  // to the term at the standard payment at x = 1.
  struct Schedule {
    uint32_t months;
    uint32_t payment;
  };
  // The standard monthly payment of a bond of that amount.
  static uint32_t standardPayment(uint32_t amount);
  // The months and the payment (rounded up) for a slider position; owed
  // below one standard payment gives a span of 0, not a wrapped one.
  static Schedule scheduleOf(float x, uint32_t owed, uint32_t amount);
  // The years and months from a date (month number 1-12) to a bond's end.
  struct TimeLeft {
    int years;
    int months;
  };
  static TimeLeft timeLeft(unsigned endMonth, unsigned endYear, unsigned month, unsigned year);
  // Whether a new loan may be taken: at most 9 bonds outstanding and no
  // running script with "DisableBonds".
  static bool newLoanAllowed(int bondCount);

  // Finds the required controls (0 when one is missing) and refreshes. 1.
  e_evResult Init(const StateEvent* ev);
  void _refreshBonds();
  // Fills bond i's page (made from the first page when new); false without
  // a page or for a bond that owes nothing.
  bool _addBondListItem(int i, const goBudgetLayer::tBond& bond, bool setupSlider);
  e_evResult _onSliderChanged(const ceValueChanged* ev);

  int64_t m_monthlySubtotal = 0;  // "MonthlySubtotal"
  int64_t m_totalBorrowed = 0;    // "TotalBorrowed"
  int64_t m_borrowingLimit = 0;   // "BorrowingLimit"

private:
  goBudgetLayer* _budget() const;
  uiPageView* m_pages = nullptr;
  uiContainer* m_selectArea = nullptr;
  uiScrollGroupItem* m_firstPage = nullptr;
  uiRadioGroup* m_pageSelection = nullptr;
  uiRadioToggle* m_firstToggle = nullptr;
  objNode* m_bondPages[kMaxPages] = {};
  int m_pagesBuilt = 0;
};

class LoanAdjustWindow : public uiWindow {
  HX_CLASS(LoanAdjustWindow)
public:
  // The amount of a slider position: kMaxBondAmt x, rounded half away from
  // zero, stepped down to a multiple of 5,000.
  static uint32_t loanOf(float x);

  e_evResult Init(const StateEvent* ev);
  // Issues a bond of "CurrentLoan" through the city's budget layer. 1.
  e_evResult Confirm(const StateEvent* ev);
  e_evResult _onSliderChanged(const ceValueChanged* ev);

  uint32_t m_currentLoan = 0;  // "CurrentLoan"

private:
  ClassPtr<uiSlider> m_slider;
};

}  // namespace Tarnwick
