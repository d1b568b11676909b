// The budget layer: the city's treasury. It holds the funds (two copies),
// the three property-tax rates, the department budgets, up to ten bonds and
// a twelve-month record with a year-to-date total for every income and
// expense line; once a month it collects taxes, books the ordinances, fares,
// deals and relief, pays departments, ordinances and bonds and records the
// funds. It is also the price list (GetCost) and turns the tax rates into
// demand modifiers of the residential, commercial and industrial valves.
#pragma once

#include <cstdint>

#include "common/Map.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/city/tarnwick_icheatcodehandler.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "platform/reflect/CustomValueType.h"

class gvFileIter;

namespace Tarnwick {

class goGraphInfo;
class goOrdinanceLayer;
class goTrafficLayer;
class goLandValueLayer;
class goResidentialLayer;
class goValveLayer;
class goValve;
class goAdvisorForBudget;

class goBudgetLayer : public cLayerAgent, public ICheatCodeHandler {
  HX_CLASS(goBudgetLayer)
public:
  enum tTaxType : int32_t { kResidentialProp = 0, kCommercialProp = 1, kIndustrialProp = 2, kMaxTaxCategory = 3 };
  // Kinds of work with a price of their own (zoning 6, clearing 7, levelling
  // 8, raising 9, lowering 10, disaster rubble 12).
  typedef int32_t tDevelopmentCostID;

  // One bond; stored in "BondList" as 28 little-endian bytes.
  struct tBond {
    uint8_t endMonth = 0;  // month number as taken from the date when issued or rescheduled
    uint32_t endYear = 0;
    uint32_t principal = 0;
    uint32_t totalToRepay = 0;
    uint32_t amountLeft = 0;
    uint32_t amountRepaid = 0;
    uint32_t monthlyPayment = 0;
  };
  static constexpr uint32_t kMaxBonds = 10;
  static constexpr uint32_t kBondRecordBytes = 28;
  static constexpr uint32_t kBondListBytes = kMaxBonds * kBondRecordBytes;

  static constexpr uint32_t kRateCount = 23;  // rates 0 to 22
  static constexpr uint8_t kMaxTaxRate = 22;
  static constexpr int8_t kMaxFundingPercentage = 120;
  struct tValveModifier {
    float m[kRateCount];
  };

  static constexpr uint32_t kMaxBondAmt = 25000;
  static constexpr uint32_t kBondLifespan = 10;
  static constexpr uint32_t kMonthlyPaymentPer1K = 10;
  static constexpr uint32_t kBondStep = 5000;
  static const float kLVToResTaxTransmogrifier;
  static const float kLVToComTaxTransmogrifier;
  static const float kLVToIndTaxTransmogrifier;
  static constexpr uint8_t kMinAverageLV = 35;
  static const char* const sc_CheatCode_Marxism;
  static const char* const sc_CheatCode_Immortality;

  goBudgetLayer();

  // --- funds ------------------------------------------------------------------
  // Both fund copies become amount.
  void SetFunds(int64_t amount) { mTotalFunds = amount; mFunds2 = amount; }
  int64_t GetTotalFunds() const { return mTotalFunds; }
  int64_t GetSecondFunds() const { return mFunds2; }
  // 0, or anything in preview mode: true, nothing changes. An amount that
  // would take the funds below zero: false, nothing changes. Otherwise both
  // copies drop by amount.
  bool WithdrawFunds(uint32_t amount);
  // Both copies rise by amount (also in preview mode).
  void DepositFunds(uint32_t amount);
  // Books relief for this month's end; ignored in preview mode or before Init.
  void DepositDisasterReliefFunds(uint32_t amount);
  void BeginTemporaryMode() { m_temporaryMode = true; }
  void EndTemporaryMode() { m_temporaryMode = false; }
  bool IsTemporaryMode() const { return m_temporaryMode; }

  // --- prices -------------------------------------------------------------------
  // The price of a kind of work; 0 with the free-price cheat or for an id without a price.
  uint32_t GetCost(tDevelopmentCostID id) const;
  // The price of placing an occupant of the class: its own entry, else the
  // nearest priced ancestor's (cached), else 0; the tyre-recycling ordinance
  // lowers the classes of its table (exact class only).
  uint32_t GetCost(const Class* cls) const;
  // The price of placing an occupant of the data: a building kind's "Price"
  // when its data carries one (0 with the free-price cheat), else its
  // class's (above).
  uint32_t GetCost(const goOccupant::Data* data) const;

  // --- taxes ---------------------------------------------------------------------
  // Stores the rate (clamped to 0-22) and hands the category's valve its modifier.
  void SetTaxRate(tTaxType category, uint8_t rate);
  uint8_t GetTaxRate(tTaxType category) const;
  float GetValveModifier(uint8_t rate) const { return m_modifiers[rate > kMaxTaxRate ? kMaxTaxRate : rate]; }
  // The 23 modifiers for the residential population, between the table's rows.
  void calculateValveModifiers();

  // --- bonds -------------------------------------------------------------------
  // Issues one bond of amount rounded down to 5000; false when refused
  // (ten bonds, 0 or above 25000, or the total would pass 250000).
  bool IssueBond(uint32_t amount);
  // Reschedules a bond: a new monthly payment over months; false (nothing
  // changes) for an index not below "BondCount" or 0 months.
  bool AdjustBondMonthlyPayment(int index, uint32_t payment, uint32_t months);
  int64_t GetCurrentBorrowingLimit() const { return int64_t(kMaxBonds) * kMaxBondAmt; }
  const tBond& GetBond(uint32_t i) const { return m_bonds[i < kMaxBonds ? i : 0]; }
  int32_t GetBondCount() const { return mBondCount; }

  // --- departments ---------------------------------------------------------------
  // Registers a department under its id (replacing another), then applies its
  // own percentage again; false for null.
  bool AddDepartmentBudget(goDepartmentBudget* dept);
  bool GetDepartmentBudget(e_DepartmentBudget id, goDepartmentBudget*& out) const;
  int8_t GetDepartmentFundingRate(e_DepartmentBudget id) const;
  virtual void NeededFundingChanged(goDepartmentBudget* dept);
  virtual void FundingPercentageChanged(goDepartmentBudget* dept);

  // --- the month ------------------------------------------------------------------
  bool EndOfMonth();
  // Whether a year ending with these funds opens the budget window
  // ("BudgetEOY"): never at -100000 or below; otherwise when the automatic
  // budget is off or the funds are negative.
  static bool WantsYearEndBudget(int64_t funds, bool autoBudget) {
    return funds > -100000 && (!autoBudget || funds < 0);
  }
  goGraphInfo* GetFundsHistory() const { return m_fundsHistory; }

  // --- figures for the budget window ------------------------------------------------
  // Year to date: the saved totals. They restart only after January's month
  // end, so during January they still hold last year.
  // True through January, while the year-to-date totals hold the year that
  // closed and none of this year's months has closed yet.
  bool YearToDateHoldsLastYear() const { return _openMonths() == 12; }
  // The funds on 1 January of this year (after December's books): recorded at
  // the year's start and when a new city begins; for a save that holds none,
  // the funds now less this year's booked income plus its booked expenses.
  int64_t GetYearStartFunds() const;
  int64_t GetYTDTaxIncome(tTaxType category) const;
  int64_t GetYTDOrdinanceIncome() const { return mYTDOrdIncome; }
  int64_t GetYTDFareIncome() const { return mYTDFareIncome; }
  int64_t GetYTDNeighborDealIncome() const { return mYTDNeighborDealIncome; }
  int64_t GetYTDBusinessDealIncome() const { return mYTDBusinessDealIncome; }
  int64_t GetYTDDisasterReliefIncome() const { return mYTDDisasterReliefIncome; }
  int64_t GetYTDIncome() const;
  int64_t GetYTDOrdinanceExpenses() const { return mYTDOrdExpense; }
  int64_t GetYTDNeighborDealExpenses() const { return mYTDNeighborDealExpense; }
  int64_t GetYTDBondExpenses() const { return mYTDBondPayments; }
  int64_t GetYTDDepartmentExpenses(e_DepartmentBudget id) const;  // 0 when not registered
  int64_t GetYTDExpenses() const;
  // Next month, from the current state of the other layers; the tax exactly
  // as the month end computes it ("Unknown tax category." and 0 for another).
  int64_t GetEstTaxIncomeNextMonth(tTaxType category) const;
  int64_t GetEstOrdinanceIncomeNextMonth() const;
  int64_t GetEstOrdinanceExpensesNextMonth() const;
  int64_t GetEstFareIncomeNextMonth() const;
  int64_t GetEstNeighborDealIncomeNextMonth() const { return 0; }
  int64_t GetEstNeighborDealExpensesNextMonth() const { return 0; }
  int64_t GetEstBusinessDealIncomeNextMonth() const;
  int64_t GetEstDisasterReliefIncomeNextMonth() const;  // the relief booked so far this month
  int64_t GetEstDepartmentExpensesNextMonth(e_DepartmentBudget id) const;  // 0 when not registered
  int64_t GetEstBondExpensesNextMonth() const;
  int64_t GetEstIncomeNextMonth() const;
  int64_t GetEstExpensesNextMonth() const;
  // Year end: the year to date plus k = 13 - month open months (this one included).
  int64_t GetEstTaxIncome(tTaxType category) const;
  int64_t GetEstOrdinanceIncome() const;
  int64_t GetEstOrdinanceExpenses() const;
  int64_t GetEstFareIncome() const;
  int64_t GetEstBusinessDealIncome() const;
  int64_t GetEstNeighborDealIncome() const { return _thisYear(mYTDNeighborDealIncome); }
  int64_t GetEstNeighborDealExpenses() const { return _thisYear(mYTDNeighborDealExpense); }
  int64_t GetEstDisasterReliefIncome() const;
  int64_t GetEstDepartmentExpenses(e_DepartmentBudget id) const;  // 0 when not registered
  int64_t GetEstBondExpenses() const;
  int64_t GetEstIncome() const;
  int64_t GetEstExpenses() const;
  // The funds at the year's end: the funds now (which hold the year so far)
  // plus what the open months still bring in and pay out.
  int64_t GetEstFundsAtYearEnd() const;
  // The traffic layer's fare income as money: truncated, 0 when not finite.
  static int64_t FareIncome(float lastMonthlyIncome);
  bool IsFreePrices() const { return m_freePrices; }
  bool IsDebtFloor() const { return m_debtFloor; }

  // --- city layer and agent ------------------------------------------------------
  void StaticInit() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool SimulationBegin() override;
  bool Simulate(tExecutionInterval k) override;
  e_evResult _processCheatCode(const evCheatCode* ev) override;
  bool _postLoadObject(gvFileIter* it, bool settings) override;
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;

  // Registered values (public for the registration and the budget window).
  int64_t mTotalFunds;  // "TotalFunds"
  int64_t mFunds2;      // the working copy
  int8_t mResPropRate, mComPropRate, mIndPropRate;        // "ResProp_Rate" ...
  int64_t mResPropTotal, mComPropTotal, mIndPropTotal;     // "ResProp_Total" ...: year to date
  int64_t mResPropMonthly[12], mComPropMonthly[12], mIndPropMonthly[12];  // "ResProp_Monthly" ...
  int64_t mYTDOrdExpense, mYTDOrdIncome;
  int64_t mOrdExpense[12], mOrdIncome[12];
  int64_t mYTDBondPayments;
  uint32_t mBondPayments[12];
  int64_t mTotalBorrowed;
  int32_t mBondCount;
  int64_t mYTDDisasterReliefIncome;
  int64_t mDisasterReliefIncome[12];
  int64_t mYTDFareIncome;
  int64_t mFareIncome[12];
  int64_t mYTDNeighborDealExpense, mYTDNeighborDealIncome, mYTDBusinessDealIncome;
  int64_t mNeighborDealExpense[12], mNeighborDealIncome[12], mBusinessDealIncome[12];
  int64_t mBrokenDealExpense;
  // "YearStartFunds": the funds on 1 January of this year; kYearStartUnknown
  // in a city saved before the value was.
  int64_t mYearStartFunds;
  static constexpr int64_t kYearStartUnknown = INT64_MIN;
  // "MinAverageLV": the least average land value the property taxes count
  // while a category has taxable density; the city's data sets it, and a
  // city whose data gives none counts kMinAverageLV.
  uint8_t mMinAverageLV;
  goGraphInfo* m_fundsHistory;  // "FundsHistory"

  // Writes / reads the bond list as 280 bytes.
  void EncodeBonds(uint8_t* out) const;
  void DecodeBonds(const uint8_t* in);

private:
  // The rate, year-to-date total and month record of a tax category.
  struct TaxLine {
    int8_t* rate;
    int64_t* total;
    int64_t* monthly;
  };
  TaxLine _line(tTaxType category);
  bool _createFundsHistory();
  void _clampLoaded();
  void _applyTaxModifier(tTaxType category);
  void _payBonds(uint32_t m, uint32_t y);
  // A month's property tax of a category at the current land value, density and rate.
  int64_t _monthTax(tTaxType category) const;
  // The current month's index c (0-11) and year.
  void _currentMonth(uint32_t& c, uint32_t& year) const;
  int64_t _openMonths() const;  // k = 13 - month: the months not yet closed, this one included
  int64_t _thisYear(int64_t yearToDate) const;  // a year-to-date total, 0 in January
  // What a bond will pay from the month with index c of year y to the year's
  // end (next month only: to the end of month c).
  static int64_t _bondPaymentsLeft(const tBond& b, uint32_t c, uint32_t y, bool nextMonthOnly);

  bool m_temporaryMode;
  bool m_freePrices;
  bool m_debtFloor;
  bool m_newCity;  // initialised for a new city (not a loaded one)
  goOrdinanceLayer* m_ordinances;
  goTrafficLayer* m_traffic;
  goLandValueLayer* m_landValue;
  goResidentialLayer* m_residential;
  goValveLayer* m_valves;
  goAdvisorForBudget* m_advisor;
  goValve* m_valve[kMaxTaxCategory];
  float m_modifiers[kRateCount];
  tBond m_bonds[kMaxBonds];
  Map<int32_t, goDepartmentBudget*> m_departments;

  static Map<int32_t, tValveModifier> mValveModifierMap;
  static Map<int32_t, uint32_t> mSpecialCostMap;
  static Map<const Class*, uint32_t> mBuildingCostMap;
  static Map<const Class*, uint32_t> mTireRecyclingOrdCostReductionMap;
};

extern const cvtEnum<goBudgetLayer::tTaxType> s_cvt_tTaxType_;

}  // namespace Tarnwick
