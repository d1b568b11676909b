// The budget advisor: monthly advice on the three tax rates, the balance of
// income and expenses and the treasury, tax and deal petitions, and the
// city's business deals (BusinessDealRecord children) with their income.
#pragma once

#include <cstdint>

#include "game/advisor/tarnwick_goadvisor.h"
#include "platform/object/objNode.h"

namespace Tarnwick {

class goBudgetLayer;
class goBuilding;
class goBuildingLayer;
class goResidentialLayer;
class goValve;
class goAdvisorForCityPlanning;

// A deal building the city may be offered: class, first year, monthly income.
class BusinessDealRecord : public objNode {
  HX_CLASS(BusinessDealRecord)
public:
  BusinessDealRecord() {}

  const Class* mBuildingClass = nullptr;  // "BuildingClass"
  uint32_t mYearAvailable = 0;            // "YearAvailable"
  int32_t mIncome = 0;                    // "Income"
  uint32_t mDealID = 0;                   // "DealID"
  bool mActive = false;                   // not saved
  goBuilding* mBuilding = nullptr;        // not saved
};

class goAdvisorForBudget : public goAdvisor {
  HX_CLASS(goAdvisorForBudget)
public:
  goAdvisorForBudget();

  bool SimulationBegin() override;
  bool _Init(bool newCity) override;
  // "we shall trade it" sets the deal-buildings flag: every qualifying deal is offered.
  e_evResult _processCheatCode(const evCheatCode* ev) override;
  bool DoAdvisorSimulation() override;
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Budget; }
  void GetSimulationData() override;
  bool CheckOnAdvice() override;
  bool CheckForPetitioners();
  bool PetitionerCallback(uint32_t id, uint32_t button) override;

  // The month's income of the running deals whose buildings the city serves.
  virtual int32_t GetTotalMonthlyBusinessDealIncome() const;
  bool ActivateBusinessDeal(const Class* cls, goBuilding* building);
  bool RemoveBusinessDeal(const Class* cls);
  BusinessDealRecord* FindDeal(const Class* cls) const;

  bool m_dealCheat;
  int64_t mLowFunds = 1500, mDeepDebt = 100000;
  float mMildTaxModifier = 0.0f, mHighTaxModifier = -0.1f;
  uint8_t mLowFundsMonthsForDeal = 3;

  uint32_t mPopulation = 0, mYear = 0;
  uint8_t mResTaxRate = 0, mComTaxRate = 0, mIndTaxRate = 0;
  float mResTaxModifier = 0, mComTaxModifier = 0, mIndTaxModifier = 0;
  int64_t mTotalFunds = 0, mEstIncome = 0, mEstExpenses = 0;
  int32_t mIndValveValue = 0;
  bool mHasToxicWastePlant = false, mHasCasino = false;
  int32_t mLowFundsMonths = 0;
  bool mNewCity = false;

private:
  bool _givesOrdinanceHelp(uint32_t ordinance) const override;
  bool _gamblingOn() const;
  // The deal petition of a record that may be offered now; 0 when it may not.
  uint32_t _dealPetition(const BusinessDealRecord* r) const;
  void _offer(const BusinessDealRecord* r, uint32_t group);
  void _deals();
  void _taxes();

  goBudgetLayer* mBudget = nullptr;
  goResidentialLayer* mResidential = nullptr;
  goOrdinanceLayer* mOrdinances = nullptr;
  goBuildingLayer* mBuildings = nullptr;
  goAdvisorForCityPlanning* mPlanning = nullptr;
  goValve* mIndValve = nullptr;
};

}  // namespace Tarnwick
