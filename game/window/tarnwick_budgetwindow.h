// The budget screens: every figure of the city's money (taxes, income lines,
// department expenses and funding, ordinance, neighbour and bond payments,
// balances) published as registered values for the layout's texts, for next
// month, the year's estimate or the year so far; and the adjust window whose
// slider changes one tax rate or one department's funding.
#pragma once

#include <cstdint>

#include "engine/ui/uiWindow.h"
#include "game/core/Tarnwick.h"
#include "platform/object/ClassRef.h"
#include "platform/state/State.h"

class ceValueChanged;
class uiSlider;

namespace Tarnwick {

class goBudgetLayer;

class BudgetWindow : public uiWindow {
  HX_CLASS(BudgetWindow)
public:
  // The pending change of one tax rate or one department's funding.
  class AdjustInfo : public objNode {
    HX_CLASS(AdjustInfo)
  public:
    AdjustInfo() {}
    ~AdjustInfo() override;
    unsigned short* m_header = nullptr;  // "Header", owned
    int32_t m_min = 0;                   // "Min"
    int32_t m_max = 0;                   // "Max": 22 for a tax, 120 for a department
    int32_t m_current = 0;               // "Current"
    int m_item = 0;                      // the tax category or the department id
    bool m_tax = false;
  };

  BudgetWindow() {}
  ~BudgetWindow() override;

  // State functions; each answers 1.
  e_evResult CalculateValues(const StateEvent* ev);
  // Inputs "header" (UTF-16) and "tax" (tTaxType): a pending tax change.
  e_evResult BeginTaxAdjust(const StateEvent* ev);
  // Inputs "header" and "department" (e_DepartmentBudget).
  e_evResult BeginDepartmentAdjust(const StateEvent* ev);

  // Binds the budget layer and computes the values (null unbinds).
  void bindBudgetLayer(goBudgetLayer* layer);
  goBudgetLayer* getBudgetLayer() const { return m_budget; }
  // Every value from the bound layer, then the summary; nothing unbound.
  virtual void _calculateValues();
  // The balances from the funds and the income and expenses values, in 64
  // bits; the texts "...EstCash", "...BeginningBalance" and every
  // "...CurrentBalance" get the loss or gain template by the sign.
  void _calculateSummary();
  // Applies and ends the pending change, then recomputes; nothing without one.
  void confirmAdjustInfo();
  AdjustInfo* getAdjustInfo() const { return m_adjust; }
  void _cancelAdjust();

  void _onRealize() override;
  void _onForget() override;

  // Registered values, in registration order (flag 1).
  int64_t m_estIncome = 0, m_estResTax = 0, m_estComTax = 0, m_estIndTax = 0;
  int32_t m_resTaxRate = 0, m_comTaxRate = 0, m_indTaxRate = 0;
  int64_t m_estFareIncome = 0, m_estOrdIncome = 0, m_estBusinessIncome = 0, m_estNeighborIncome = 0;
  int64_t m_estDisasterRelief = 0, m_estExpenses = 0;
  int64_t m_estEducationExpenses = 0, m_estHealthExpenses = 0, m_estFireExpenses = 0, m_estPoliceExpenses = 0;
  int64_t m_estRoadExpenses = 0, m_estRailExpenses = 0;
  int32_t m_educationFundingRate = 0, m_healthFundingRate = 0, m_fireFundingRate = 0, m_policeFundingRate = 0;
  int32_t m_roadFundingRate = 0, m_railFundingRate = 0;
  int64_t m_estOrdExpenses = 0, m_estNeighborExpenses = 0, m_estBondExpenses = 0;
  int64_t m_curBalance = 0, m_estCash = 0, m_beginningBalance = 0;

protected:
  // The figures of one period: next month here, the year's estimate or the
  // year so far in the derived windows.
  enum e_Period { kNextMonth, kYearEstimate, kYearToDate };
  virtual e_Period _period() const { return kNextMonth; }
  AdjustInfo* _beginAdjust(const StateEvent* ev);

private:
  goBudgetLayer* m_budget = nullptr;
  AdjustInfo* m_adjust = nullptr;  // owned
};

// The estimate for the whole year.
class BudgetWindowYTD : public BudgetWindow {
  HX_CLASS(BudgetWindowYTD)
protected:
  e_Period _period() const override { return kYearEstimate; }
};

// The year's actual totals so far (the end-of-year report).
class BudgetWindowEOY : public BudgetWindow {
  HX_CLASS(BudgetWindowEOY)
protected:
  e_Period _period() const override { return kYearToDate; }
};

class BudgetAdjustWindow : public uiWindow {
  HX_CLASS(BudgetAdjustWindow)
public:
  // State functions; each answers 1.
  e_evResult Init(const StateEvent* ev);
  e_evResult Confirm(const StateEvent* ev);
  e_evResult Cancel(const StateEvent* ev);
  // "Current" from the slider: Min + (Max - Min) x the slider's x, rounded
  // half away from zero.
  e_evResult _onSliderChanged(const ceValueChanged* ev);
  // The slider position of a value and the value of a slider position.
  static float sliderOf(int32_t current, int32_t min, int32_t max);
  static int32_t valueOf(float x, int32_t min, int32_t max);
  BudgetWindow::AdjustInfo* getAdjustInfo() const { return m_adjust; }

private:
  void _setupSlider();
  BudgetWindow* _budgetWindow() const;
  ClassPtr<uiSlider> m_slider;
  BudgetWindow::AdjustInfo* m_adjust = nullptr;  // the budget window's
};

}  // namespace Tarnwick
