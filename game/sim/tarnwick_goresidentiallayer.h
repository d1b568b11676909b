// The residential layer: the city's people. It drives the residential and
// recreation valves, reports the population (four times the residential
// supply) and its age structure with per-age education, health and life
// expectancy, follows the education buildings and hospitals, funds them for
// the education and health departments, rates the three service systems and
// runs strikes. Its month step, the demographics, lives in
// tarnwick_residentialdemographics.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "common/List.h"
#include "common/Map.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_govalve.h"

namespace Tarnwick {

class goValveLayer;
class goOrdinanceLayer;
class goBudgetLayer;
class goPollutionLayer;
class goDepartmentBudget;
class goEQBuilding;
class goHQBuilding;
class goBuildingBudget;
class goResidentialLayer;
class goGraphInfo;

// Every resident supplied also supplies the working-age share to the workforce.
class goResidentialValve : public goValve {
  HX_CLASS(goResidentialValve)
public:
  bool Init(goCity* city, e_ValveId id, goCityLayer* layer) override;
  bool Shutdown() override;
  bool SimulationBegin() override;
  bool AddToSupplyValue(int32_t n) override;
  void AddSupplyRun(const Run& run) override;
  void AddDemandRun(const Run& run) override { AddRunTo(CurrentCityDemand, run); }
  bool RunNeedsValues(bool supply, int64_t up, int64_t down) const override;
  int RunFeeds(bool supply, RunFeed* out) const override;

private:
  std::vector<int32_t> m_run;  // the workforce run of a supply run
  goValveLayer* m_valveLayer = nullptr;
  goResidentialLayer* m_owner = nullptr;
  goValve* m_workforce = nullptr;
};

class goResidentialLayer : public cLayerAgent {
  HX_CLASS(goResidentialLayer)
public:
  static constexpr int kAges = 90;
  // The most an age's education and life expectancy reach.
  static constexpr float kMostEQ = 150.0f;
  static constexpr float kMostLifeExpectancy = 89.0f;
  static constexpr int32_t kInitialFunValue = 25000;
  static constexpr int8_t kMinAcceptableEducationFunding = 70;
  static constexpr int8_t kMinAcceptableEducationRating = 2;
  static constexpr int32_t kEducationStrikeEfficiency = 20;
  static constexpr uint32_t kMaxEducationStrikeDuration = 26;
  static constexpr int8_t kMinAcceptableHealthFunding = 70;
  static constexpr int8_t kMinAcceptableHealthRating = 2;
  static constexpr int32_t kHealthStrikeEfficiency = 20;
  static constexpr uint32_t kMaxHealthStrikeDuration = 20;

  goResidentialLayer();
  ~goResidentialLayer() override;

  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool SimulationBegin() override;
  bool Simulate(tExecutionInterval k) override;

  bool SchoolIsOnStrike() const { return mbSchoolOnStrike; }
  bool CollegeIsOnStrike() const { return mbCollegeOnStrike; }
  bool HealthIsOnStrike() const { return mbHealthOnStrike; }
  // Out of 10000 a month: 10000 during a strike; (funding - 70)^2 while the
  // rating and the funding are below their floors and a building is funded.
  int32_t ChanceOfSchoolStrike() const;
  int32_t ChanceOfCollegeStrike() const;
  int32_t ChanceOfHealthStrike() const;
  // The first funded buildings of a striking system; false without a strike.
  bool GetStrikingSchoolBuildings(goBuildingBudget** out, uint32_t capacity, uint32_t& count) const;
  bool GetStrikingCollegeBuildings(goBuildingBudget** out, uint32_t capacity, uint32_t& count) const;
  bool GetStrikingHealthBuildings(goBuildingBudget** out, uint32_t capacity, uint32_t& count) const;
  void EndSchoolStrike() { mbSchoolOnStrike = false; }
  void EndCollegeStrike() { mbCollegeOnStrike = false; }
  void EndHealthStrike() { mbHealthOnStrike = false; }
  int8_t GetHealthSystemRating() const { return mHealthSystemRating; }
  int8_t GetSchoolSystemRating() const { return mSchoolSystemRating; }
  int8_t GetCollegeSystemRating() const { return mCollegeSystemRating; }
  uint32_t GetPatientCount() const { return mNumOfSimsNeedingHospitalization; }
  uint32_t GetDoctorCount() const { return mNumDoctors; }
  uint32_t GetSchoolStudentCount() const { return mNumOfSimsNeedingSchools; }
  uint32_t GetTeacherCount() const { return mNumSchoolTeachers; }
  uint32_t GetCollegeStudentCount() const { return mNumOfSimsNeedingColleges; }
  uint32_t GetProfessorCount() const { return mNumCollegeProfessors; }
  uint32_t GetHealthSystemCapacity() const { return mNumHospitalSlotsAvailable; }
  uint32_t GetSchoolSystemCapacity() const { return mNumSchoolSlotsAvailable; }
  uint32_t GetCollegeSystemCapacity() const { return mNumCollegeSlotsAvailable; }
  uint32_t GetLibrarySystemCapacity() const { return mNumLibrarySlotsAvailable; }
  uint32_t GetMuseumSystemCapacity() const { return mNumMuseumSlotsAvailable; }
  uint8_t GetDevelopmentCap() const;
  // Four people for every unit of residential supply (0 without the valve).
  virtual uint32_t GetPopulation() const;
  void SetPopulation(uint32_t) {}
  float GetWorkforcePopPct() const { return GetAgeCohortPopPct(20, 65); }
  // GetWorkforcePopPct, kept until the age structure changes: the residential
  // valve asks it for every home every month. The layer's own steps (reset,
  // month, load) renew it; any other writer of mAgeStructure calls
  // AgeStructureChanged.
  float GetWorkforcePopPctKept() const {
    if (!m_workforcePctKept) m_workforcePct = GetWorkforcePopPct(), m_workforcePctKept = true;
    return m_workforcePct;
  }
  void AgeStructureChanged() { m_workforcePctKept = false; }
  float GetAgeCohortPopPct(uint32_t a, uint32_t b) const;
  uint8_t GetWorkforceEQ() const { return GetAgeCohortEQ(20, 65); }
  // The mean over the populated ages of a..b (89 at most).
  uint8_t GetAgeCohortEQ(uint32_t a, uint32_t b) const;
  uint8_t GetWorkforceLE() const { return GetAgeCohortLE(20, 65); }
  uint8_t GetAgeCohortLE(uint32_t a, uint32_t b) const;
  int32_t GetTotalCityEducationUpkeep() const { return m_educationUpkeep; }
  int32_t GetTotalCityHealthUpkeep() const { return m_healthUpkeep; }
  void SetEducationFundingPercentage(int8_t p);
  void SetHealthFundingPercentage(int8_t p);
  int8_t GetEducationFundingPercentage() const { return m_educationFunding; }
  int8_t GetHealthFundingPercentage() const { return m_healthFunding; }
  e_evResult onOccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult onOccupantRemoved(const goOccupantManager::geRemoved* ev);
  // Files (0) or unfiles (1) a service building.
  bool occupantChanged(int type, goOccupant* occ);

  // A new city's age structure, education, health and life expectancy.
  void resetDemographics();
  // The month step (demographics).
  void EndOfMonth();

  goValve* GetResidentialValve() const { return m_resValve; }
  goValve* GetRecreationValve() const { return m_funValve; }
  int GetHospitalCount() const { return m_hospitals.getCount(); }
  int GetTrackedEducationCount() const;

  // Registered values (public for the registration).
  bool mbSchoolOnStrike, mbCollegeOnStrike, mbHealthOnStrike;
  uint32_t mMonthsSinceSchoolStrikeBegan, mMonthsSinceCollegeStrikeBegan, mMonthsSinceHealthStrikeBegan;
  int8_t mSchoolSystemRating, mCollegeSystemRating, mHealthSystemRating;
  uint32_t mNumOfSimsNeedingHospitalization, mNumHospitalSlotsAvailable, mNumOfSimsNeedingSchools;
  uint32_t mNumSchoolSlotsAvailable, mNumOfSimsNeedingColleges, mNumCollegeSlotsAvailable;
  uint32_t mNumLibrarySlotsAvailable, mNumMuseumSlotsAvailable, mNumSchoolTeachers, mNumCollegeProfessors;
  uint32_t mNumDoctors;
  int8_t mResDevCap;
  uint32_t mBabyTrend;
  float mEQ[kAges];
  float mHQ[kAges];
  float mAgeStructure[kAges];
  float mLifeExpectancy[kAges];
  goGraphInfo* m_popHistory = nullptr;  // "PopHistory"
  goGraphInfo* m_eqHistory = nullptr;   // "EQHistory"
  goGraphInfo* m_leHistory = nullptr;   // "LEHistory"

  bool _postLoadObject(gvFileIter* it, bool settings) override;

private:
  // The buildings of one education class and what they delivered this month.
  struct EQRecord {
    const Class* cls;
    List<goEQBuilding*> buildings;
    float delivered[kAges];
    int32_t places[kAges];
  };
  EQRecord* _record(const Class* cls, bool create);
  List<goBuildingBudget*>& _fundedList(uint32_t membership);
  int32_t _strikeChance(bool striking, int8_t rating, int8_t minRating, int8_t funding, int8_t minFunding,
                        bool anyFunded) const;
  bool _striking(const List<goBuildingBudget*>& funded, bool on, goBuildingBudget** out, uint32_t capacity,
                 uint32_t& count) const;
  void _clearTracking();
  void _monthServices(float& hospitalsServed, float& hospitalsWeighted);
  void _monthStrikes();
  // Spreads what the shares miss of 1, or have over it, over the ages up to
  // the oldest without taking any below 0, then keeps the newborn share
  // within its bounds.
  void _normaliseShares(float sum, int oldest);

  goValveLayer* m_valveLayer = nullptr;
  goOrdinanceLayer* m_ordinances = nullptr;
  goBudgetLayer* m_budget = nullptr;
  goPollutionLayer* m_pollution = nullptr;
  goOccupantManager* m_surface = nullptr;
  goValve* m_resValve = nullptr;
  goValve* m_funValve = nullptr;
  goDepartmentBudget* m_educationDept = nullptr;
  goDepartmentBudget* m_healthDept = nullptr;
  List<EQRecord*> m_eqRecords;  // in the order their classes were registered
  List<goHQBuilding*> m_hospitals;
  List<goBuildingBudget*> m_fundedSchools, m_fundedColleges, m_fundedOtherEducation, m_fundedHospitals;
  int8_t m_educationFunding = 0;
  int8_t m_healthFunding = 0;
  int32_t m_educationUpkeep = 0;
  int32_t m_healthUpkeep = 0;
  mutable float m_workforcePct = 0.0f;
  mutable bool m_workforcePctKept = false;
};

}  // namespace Tarnwick
