// The demographics advisor: monthly advice on health, education, city
// services, life expectancy, the workforce's education and demand, and the
// citizens' petitions about them.
#pragma once

#include <cstdint>

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAuraLayer;
class goBuildingLayer;
class goDepartmentBudget;
class goResidentialLayer;

class goAdvisorForDemographics : public goAdvisor {
  HX_CLASS(goAdvisorForDemographics)
public:
  goAdvisorForDemographics();

  bool _Init(bool newCity) override;
  bool DoAdvisorSimulation() override;
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Demographics; }
  void GetSimulationData() override;
  bool CheckOnAdvice() override;
  bool CheckForPetitioners();
  bool PetitionerCallback(uint32_t id, uint32_t button) override;

  uint32_t mHospitalPopulation = 6000, mSchoolPopulation = 3000, mLibraryPopulation = 15000,
           mMuseumPopulation = 40000, mWorkforcePopulation = 50000, mStadiumPopulation = 150000,
           mDemandCapPopulation = 15000, mClinicPopulation = 5000, mCityPopulation = 10000,
           mZooPopulation = 60000, mMarinaPopulation = 100000;
  uint8_t mMinLE = 60, mHighLE = 80, mMinEQ = 75, mMidEQ = 100, mHighEQ = 120;
  uint8_t mDemandCapLimit = 75, mLowDemandCap = 50;
  int8_t mLowAura = -50, mHighAura = 60;

  // The snapshot.
  uint32_t P = 0;
  uint8_t LE = 0, EQ = 0, cap = 0;
  int8_t hRating = 0, sRating = 0, cRating = 0;
  bool hStrike = false, sStrike = false, cStrike = false;
  uint32_t hChance = 0, sChance = 0, cChance = 0;
  uint32_t patients = 0, students = 0, collegeStudents = 0;
  uint32_t healthCap = 0, schoolCap = 0, collegeCap = 0, libraryCap = 0, museumCap = 0;
  int8_t hFund = 0, eFund = 0;
  int8_t aura = 0;
  uint32_t nHosp = 0, nSchool = 0, nCollege = 0, nStadium = 0, nZoo = 0, nMarina = 0;

private:
  bool _givesOrdinanceHelp(uint32_t ordinance) const override;
  void _health();
  void _education();

  goResidentialLayer* mResidential = nullptr;
  goBuildingLayer* mBuildings = nullptr;
  goAuraLayer* mAura = nullptr;
  goDepartmentBudget* mHealthBudget = nullptr;
  goDepartmentBudget* mEducationBudget = nullptr;
};

}  // namespace Tarnwick
