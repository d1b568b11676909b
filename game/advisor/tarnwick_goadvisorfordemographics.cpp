// The demographics advisor: health, education, services and workforce advice
// and petitions.
#include "game/advisor/tarnwick_goadvisorfordemographics.h"

#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/building/tarnwick_goeqbuilding.h"
#include "game/building/tarnwick_gohqbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "math/Math.h"

namespace Tarnwick {

// Turns the city's health, education, aura and building figures into advice and petitions.
// GetSimulationData copies those figures into members, and the advice and petition steps decide
// from the copies, so it has to run before them. Layers and budgets found in _Init may be absent;
// their figures then keep the values they had. _health and _education each settle on a single
// advice per pass, while the other checks stand on their own. A petition answered with button 1
// comes back through PetitionerCallback, which can raise a department's funding.
HX_CLASS_IMPL_EX(goAdvisorForDemographics, "goAdvisorForDemographics", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

namespace {

typedef goOrdinanceLayer O;
constexpr uint32_t kHealthGroup = 0xE2A49484, kEducationGroup = 0xA2A4947C;

// 1.5 x c in unsigned 32 bits.
uint32_t oneAndAHalf(uint32_t c) { return (3u * c) / 2u; }

}  // namespace

goAdvisorForDemographics::goAdvisorForDemographics() { _setIdentity(298, 83); }

// Stops when the base class fails, so nothing below runs on a half-started advisor. Both budget
// pointers are cleared first: without a budget layer they stay null, and GetSimulationData then
// leaves hFund and eFund alone.
bool goAdvisorForDemographics::_Init(bool newCity) {
  if (!goAdvisor::_Init(newCity)) return false;
  if (m_city) {
    mResidential = m_city->m_residentialLayer;
    mBuildings = m_city->m_buildingLayer;
    mAura = m_city->m_auraLayer;
  }
  mHealthBudget = mEducationBudget = nullptr;
  if (goBudgetLayer* budget = m_city ? m_city->m_budgetLayer : nullptr) {
    budget->GetDepartmentBudget(kHealthDeptBudgetID, mHealthBudget);
    budget->GetDepartmentBudget(kEducationDeptBudgetID, mEducationBudget);
  }
  for (uint32_t id = 4000; id <= 4005; ++id) LoadHelp(id);
  _listenOrdinances(true);
  return true;
}

bool goAdvisorForDemographics::_givesOrdinanceHelp(uint32_t o) const {
  return o == O::kOrdinance_CPRTraining || o == O::kOrdinance_Reading || o == O::kOrdinance_SmokingBan ||
         o == O::kOrdinance_FreeClinics || o == O::kOrdinance_JrSports || o == O::kOrdinance_NukeFree;
}

bool goAdvisorForDemographics::DoAdvisorSimulation() {
  return _runPass([] {}, [this] { CheckForPetitioners(); });
}

// Every source is tested before it is read, so an absent layer leaves old values standing instead
// of zeroing them.
void goAdvisorForDemographics::GetSimulationData() {
  if (const goResidentialLayer* r = mResidential) {
    P = r->GetPopulation();
    LE = r->GetWorkforceLE();
    EQ = r->GetWorkforceEQ();
    cap = r->GetDevelopmentCap();
    hRating = r->GetHealthSystemRating();
    sRating = r->GetSchoolSystemRating();
    cRating = r->GetCollegeSystemRating();
    hStrike = r->HealthIsOnStrike();
    sStrike = r->SchoolIsOnStrike();
    cStrike = r->CollegeIsOnStrike();
    // The chances come in hundredths of a percent and the division drops the remainder: 1599
    // becomes 15, which does not pass the later test for more than 15, while 1600 becomes 16 and
    // does.
    hChance = (uint32_t)r->ChanceOfHealthStrike() / 100u;
    sChance = (uint32_t)r->ChanceOfSchoolStrike() / 100u;
    cChance = (uint32_t)r->ChanceOfCollegeStrike() / 100u;
    patients = r->GetPatientCount();
    students = r->GetSchoolStudentCount();
    collegeStudents = r->GetCollegeStudentCount();
    healthCap = r->GetHealthSystemCapacity();
    schoolCap = r->GetSchoolSystemCapacity();
    collegeCap = r->GetCollegeSystemCapacity();
    libraryCap = r->GetLibrarySystemCapacity();
    museumCap = r->GetMuseumSystemCapacity();
  }
  if (mHealthBudget) hFund = mHealthBudget->mFundingPercentage;
  if (mEducationBudget) eFund = mEducationBudget->mFundingPercentage;
  if (mAura) aura = mAura->mAverageAura;
  if (mBuildings) {
    nHosp = (uint32_t)mBuildings->CheckOccupantTracking(&goHospital::s_typeInfo);
    nSchool = (uint32_t)mBuildings->CheckOccupantTracking(&goSchool::s_typeInfo);
    nCollege = (uint32_t)mBuildings->CheckOccupantTracking(&goCollege::s_typeInfo);
    // These three are counted by class name, so a renamed class needs its string changed here too.
    nStadium = CountOf(mBuildings, "Tarnwick::goStadium");
    nZoo = CountOf(mBuildings, "Tarnwick::goZoo");
    nMarina = CountOf(mBuildings, "Tarnwick::goMarina");
  }
}

// The first matching case wins, so a strike hides every other health problem. Without a hospital
// the population picks between 189 and 289. Overcrowding needs more than one and a half times the
// capacity at full funding: with a capacity of 1000, that is 1501 patients and funding of at least
// 100. Id 103 remains for ratings other than 3 and 4.
void goAdvisorForDemographics::_health() {
  uint32_t id = 103;
  if (hStrike)
    id = 101;
  else if (nHosp == 0)
    id = P > mHospitalPopulation ? 189 : 289;
  else if (hChance > 15)
    id = 102;
  else if (patients > oneAndAHalf(healthCap) && hFund > 99)
    id = 305;
  else if (hRating == 4)
    id = 105;
  else if (hRating == 3)
    id = 104;
  LoadAdvice(id, kHealthGroup);
}

void goAdvisorForDemographics::_education() {
  // Stays only in a city without strikes, schools or colleges whose population has not passed
  // mSchoolPopulation.
  uint32_t id = 294;
  // Strikes are tested without looking at building counts; the cases after them ask for a school
  // or college first, so a city without one gets no advice about its crowding or rating. With a
  // school capacity of 1000, 309 needs 1501 students and funding above 95, and 308 needs fewer
  // than 1000 students and funding of 84 or less. Enrolments between the two fall through to the
  // ratings.
  if (sStrike)
    id = 106;
  else if (cStrike)
    id = 260;
  else if (nSchool > 0 && sChance > 15)
    id = 107;
  else if (nCollege > 0 && cChance > 15)
    id = 314;
  else if (nSchool > 0 && students > oneAndAHalf(schoolCap) && eFund > 95)
    id = 309;
  else if (nSchool > 0 && students < schoolCap && eFund <= 84)
    id = 308;
  else if (nCollege > 0 && collegeStudents > oneAndAHalf(collegeCap) && eFund > 95)
    id = 313;
  else if (nCollege > 0 && collegeStudents < collegeCap && eFund <= 84)
    id = 312;
  else if (nSchool > 0 && sRating == 3)
    id = 108;
  else if (nCollege > 0 && cRating == 3)
    id = 311;
  else if (nSchool > 0 && sRating == 4)
    id = 109;
  else if (nCollege > 0 && cRating == 4)
    id = 310;
  else if (nSchool > 0)
    id = 107;
  else if (P > mSchoolPopulation || nCollege > 0)
    id = 110;
  LoadAdvice(id, kEducationGroup);
}

bool goAdvisorForDemographics::CheckOnAdvice() {
  _health();
  _education();
  if (P > mSchoolPopulation && students > schoolCap && sRating != 4) LoadAdvice(173, 0);
  if (P > mLibraryPopulation && libraryCap < P) LoadAdvice(171, 0);
  if (P > mMuseumPopulation && museumCap < P) LoadAdvice(172, 0);
  // Asks for a standing hospital because a city with none is handled in _health.
  if (P > mHospitalPopulation && patients > healthCap && nHosp > 0) LoadAdvice(184, 0);
  if (P > mWorkforcePopulation) {
    if (LE < mMinLE && hRating != 4 && hRating != 3)
      LoadAdvice(174, 0x6307D0FB);
    else if (LE > mHighLE)
      LoadAdvice(177, 0x6307D0FB);
    // A low EQ with a school rating of 3 or 4 skips this branch and is judged by the next ones, so
    // good schools soften the advice to a later id.
    if (EQ < mMinEQ && sRating != 4 && sRating != 3) {
      // Ids 179 and 180 are alternatives. Both are offered to UpdateAdvice first, and a new one is
      // drawn only when neither call succeeds, so the choice does not flip each month.
      if (!UpdateAdvice(179) && !UpdateAdvice(180))
        LoadAdvice(RandomUint32Uniform(2, Math::mtState) == 0 ? 179 : 180, 0x2307D105);
    } else if (EQ < mMidEQ) {
      LoadAdvice(181, 0x2307D105);
    } else if (EQ < mHighEQ) {
      LoadAdvice(182, 0x2307D105);
    } else {
      LoadAdvice(183, 0x2307D105);
    }
  }
  // The missing stadium comes first; the demand cap advice is considered only when this case does
  // not apply.
  if (P > mStadiumPopulation && nStadium == 0)
    LoadAdvice(39, 0);
  else if (P > mDemandCapPopulation && cap > mDemandCapLimit)
    LoadAdvice(38, 0);
  return true;
}

bool goAdvisorForDemographics::CheckForPetitioners() {
  // Strike petitions have no population limit, unlike those below. Each pair shares a group, and a
  // running strike takes precedence over the mere risk of one.
  if (hStrike)
    LoadPetitioner(156, 0xA38293DE, 6);
  else if (hChance > 15)
    LoadPetitioner(155, 0xA38293DE, 6);
  if (sStrike)
    LoadPetitioner(158, 0xA38293EF, 6);
  else if (sChance > 15)
    LoadPetitioner(157, 0xA38293EF, 6);
  if (P > 200) {
    if (nHosp == 0 && P > mClinicPopulation) _petitionAt(12, 10, 12, 0xC3829422);
    if (nHosp > 0 && hRating == 4) _petitionAt(5, 2, 40, 0xC3829422);
    if (nHosp > 0 && hRating != 4 && nHosp >= 2 && patients > healthCap && hRating <= 2) _petitionAt(2, 5, 12, 0xC3829422);
  }
  if (P > mSchoolPopulation) {
    if (nSchool == 0) _petitionAt(29, 10, 12, 0);
    if (students > schoolCap && sRating != 4 && sRating != 3) _petitionAt(25, 10, 12, 0);
    // Tests for schools between 70 and 100 percent full without dividing: with a capacity of 1000,
    // 701 to 999 students qualify.
    if (students < schoolCap && 7u * schoolCap < 10u * students && (sRating == 3 || sRating == 4)) _petitionAt(6, 10, 120, 0);
  }
  if (P > 500) {
    // Low aura always brings a petition, with the demand cap choosing which. Otherwise a high cap
    // in a large city brings 57, and 59 needs both high aura and a low cap.
    if (aura < mLowAura) {
      if (cap > mDemandCapLimit)
        LoadPetitioner(60, 0, 18);
      else
        LoadPetitioner(57, 0, 24);
    } else if (cap > 70 && P > mCityPopulation) {
      LoadPetitioner(57, 0, 24);
    } else if (aura > mHighAura && cap < mLowDemandCap) {
      // The draw is made only when no unseen petition 59 is waiting, and lets about 4 in 100
      // passes through.
      if (!CheckPetitionersForUnseenPetitioner(59) && RandomUint32Uniform(100, Math::mtState) < 4)
        LoadPetitionerLimited(59, 0, 24);
    }
  }
  if (nZoo == 0 && P > mZooPopulation) _petitionAt(154, 2, 60, 0);
  if (nMarina == 0 && P > mMarinaPopulation) _petitionAt(153, 2, 60, 0);
  return true;
}

// Button 1 on a strike petition raises the department to 110 percent. Funding already at or above
// that is left as it is, so 95 becomes 110 and 120 stays.
bool goAdvisorForDemographics::PetitionerCallback(uint32_t id, uint32_t button) {
  if (button != 1) return true;
  goDepartmentBudget* dept = (id == 155 || id == 156) ? mHealthBudget : (id == 157 || id == 158) ? mEducationBudget
                                                                                                  : nullptr;
  if (dept && dept->mFundingPercentage < 110) dept->SetFundingPercentage(110);
  return true;
}

}  // namespace Tarnwick
