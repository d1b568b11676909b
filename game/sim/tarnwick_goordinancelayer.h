// The ordinance layer: the city's 42 ordinances (laws and programmes the
// player enacts), their monthly income and expense, and the monthly draw
// that makes one more ordinance available now and then.
#pragma once

#include <cstdint>

#include "game/city/tarnwick_gocitylayer.h"
#include "platform/object/objNode.h"
#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

class goResidentialLayer;
class goBuildingLayer;
class goWorldLayer;
class Ordinance;

class goOrdinanceLayer : public cLayerAgent {
  HX_CLASS(goOrdinanceLayer)
public:
  enum e_Ordinance : uint32_t {
    kOrdinance_CPRTraining, kOrdinance_SmokeDetectors, kOrdinance_NeighborhoodWatch, kOrdinance_YouthCurfew,
    kOrdinance_Gambling, kOrdinance_Reading, kOrdinance_EarthquakePrep, kOrdinance_SmokingBan,
    kOrdinance_FreeClinics, kOrdinance_JrSports, kOrdinance_Shelters, kOrdinance_CarPool,
    kOrdinance_ShuttleService, kOrdinance_CrossingGuards, kOrdinance_PowerConservation,
    kOrdinance_WaterConservation, kOrdinance_StairwellLighting, kOrdinance_CarSmogging, kOrdinance_TrashSort,
    kOrdinance_AlternateDayDriving, kOrdinance_ParkingFines, kOrdinance_LeafBurningBan, kOrdinance_NukeFree,
    kOrdinance_CleanAir, kOrdinance_SubsidizedTransit, kOrdinance_TouristPromotion, kOrdinance_ConservationCorps,
    kOrdinance_IndPolluteFee, kOrdinance_CleanIndAssoc, kOrdinance_ElectronicsIncentive,
    kOrdinance_AerospaceIncentive, kOrdinance_ElectronicsJobFair, kOrdinance_BiotechIncentive,
    kOrdinance_PublicAccessCable, kOrdinance_LawnChemBan, kOrdinance_LandfillGasRecovery,
    kOrdinance_IndWasteDisposal, kOrdinance_BackyardComposting, kOrdinance_PaperReduction,
    kOrdinance_TireRecycling, kOrdinance_FarmersMarket, kOrdinance_WaterMeters,
    kOrdinance_MAX  // 42: an unset record
  };
  static constexpr uint32_t kOrdinanceCount = kOrdinance_MAX;
  // dateAvailable of the ordinances that only a condition makes available.
  static constexpr uint32_t kConditionOnly = 9999;

  // Condition thresholds.
  static constexpr uint32_t kShelterUnemployment = 10;
  static constexpr uint32_t kEarthquakeBuildingSum = 300;
  static constexpr uint32_t kTouristCommercial = 25;
  static constexpr uint32_t kAerospaceYear = 1960;

  goOrdinanceLayer();

  // --- the monthly figures -------------------------------------------------------
  // Gathers the year, the building counts and the unemployment; true.
  bool GetOrdinanceData();
  // The ordinance's monthly amount now (positive income, negative expense);
  // 0 for an unknown id or a missing record. Ignores the on/available flags.
  int32_t GetOrdinanceCost(uint32_t id) const;
  // Rebuilds both monthly totals from the enacted, available ordinances.
  void RecomputeTotals();
  // The monthly draw: with a 10 % chance, the first qualifying ordinance
  // becomes available and geNewOrdinance is dispatched; true when one did.
  bool CheckForNewOrdinances();

  // --- the player ---------------------------------------------------------------
  // Enacts or repeals; false (logged) for an unknown id; the totals follow at once.
  bool SetOrdinance(uint32_t id, bool on);
  bool QueryOrdinanceOn(uint32_t id) const;
  bool QueryOrdinanceAvailable(uint32_t id) const;
  bool QueryOrdinanceAvailableAndOff(uint32_t id) const;
  uint32_t GetOrdinanceListSize(uint32_t advisorId) const;
  // Writes the available records of the advisor in id order into out
  // (sized by GetOrdinanceListSize); true when it wrote one.
  bool GetOrdinanceList(const Ordinance** out, uint32_t advisorId) const;
  const Ordinance* GetOrdinance(uint32_t id) const { return id < kOrdinanceCount ? m_records[id] : nullptr; }

  // The ordinance the last monthly draw made available (kOrdinance_MAX: none).
  e_Ordinance GetNewThisMonth() const { return m_newThisMonth; }
  int32_t GetMonthlyIncome() const { return mMonthlyIncome; }
  int32_t GetMonthlyExpense() const { return mMonthlyExpense; }

  // --- city layer and agent -----------------------------------------------------
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool SimulationBegin() override;
  bool Simulate(tExecutionInterval k) override;

  // The gathered figures (public for the tests and the estimates).
  uint32_t mYear;
  uint32_t mBusStops, mRailStations, mAirports, mCommercial, mPoliceStations, mLibraries, mRecyclingCentres;
  uint32_t mBuildingSum;
  uint32_t mUnemployment;

private:
  bool _qualifies(const Ordinance& o) const;
  Ordinance* _record(uint32_t id, const char* unknownText) const;

  Ordinance* m_records[kOrdinanceCount];
  goResidentialLayer* m_residential;
  goBuildingLayer* m_buildings;
  goWorldLayer* m_world;
  int32_t mMonthlyIncome;
  int32_t mMonthlyExpense;
  e_Ordinance m_newThisMonth;
};

extern const cvtEnum<goOrdinanceLayer::e_Ordinance> s_cvt_e_Ordinance_;

// One ordinance: a child of the ordinance layer, saved with it.
class Ordinance : public objNode {
  HX_CLASS(Ordinance)
public:
  Ordinance() { mName[0] = 0; }

  goOrdinanceLayer::e_Ordinance mId = goOrdinanceLayer::kOrdinance_MAX;  // "Id"
  uint32_t mAdvisorId = 0;                                                // "advisorId"
  bool mOn = false;                                                       // "on"
  bool mAvailable = false;                                                // "available"
  uint32_t mDateAvailable = 0;                                            // "dateAvailable"
  int32_t mCost = 0;                                                      // "cost"
  uint32_t mCostMultiplier = 0;                                           // "costMultiplier"
  char mName[32];  // string-table key of the name; not saved
};

// An ordinance has just become available (the advisors listen).
class geNewOrdinance : public GameEvent {
  HX_CLASS(geNewOrdinance)
public:
  geNewOrdinance() : mOrdinance(goOrdinanceLayer::kOrdinance_MAX) {}
  goOrdinanceLayer::e_Ordinance mOrdinance;
};

}  // namespace Tarnwick
