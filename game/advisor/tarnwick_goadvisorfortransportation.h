// The transportation advisor: monthly advice on roads, rails, mass transit,
// congestion, failed trips and the airport, transit petitions, the two
// transport inventions by year, and a warning line while there is no road.
#pragma once

#include <cstdint>

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goBuildingLayer;
class goDepartmentBudget;
class goResidentialLayer;
class goTrafficLayer;
class goTransitLayer;
class goZoneLayer;

class goAdvisorForTransportation : public goAdvisor {
  HX_CLASS(goAdvisorForTransportation)
public:
  // The transport inventions, asked by number: 2 bus stops, 3 airports.
  enum e_Invention : uint32_t { kInvention1 = 1, kInvention2 = 2, kInvention3 = 3, kInvention4 = 4 };

  goAdvisorForTransportation();

  bool _Init(bool newCity) override;
  bool SimulationBegin() override;
  bool DoAdvisorSimulation() override;
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Transportation; }
  void GetSimulationData() override;
  bool CheckOnAdvice() override;
  bool CheckForPetitioners();
  // The monthly invention step; true when it announced one.
  bool CheckForNewTransport();
  // Keeps warning line 280 in the ticker while the city has no road.
  void DoTicker(tExecutionInterval) override;
  bool PetitionerCallback(uint32_t id, uint32_t button) override;
  // Whether an invention is available (2 and 3 by year; 1 and 4 never).
  bool InventionAvailable(e_Invention invention) const;

  uint8_t mRoadFundingHigh = 110, mRoadFundingMid = 90, mRoadFundingLow = 75;
  uint8_t mRailFundingHigh = 110, mRailFundingLow = 90;
  uint32_t mInvention2Year = 1920, mInvention3Year = 1930;
  uint32_t mCongestionHigh = 85, mCongestionMid = 45;
  float mDamageLimit = 0.15f;
  uint32_t mCarPoolDensity = 80, mCarPoolYear = 1984;
  uint32_t mCrossingGuardsDensity = 40, mCrossingGuardsYear = 1925;
  uint32_t mAltDrivingDensity = 60, mAltDrivingYear = 1932;
  uint32_t mBusDensity = 55;
  uint32_t mTransitShareDensity = 70;
  uint32_t mRailStationDensity = 155;

  uint32_t mYear = 0;
  uint8_t mRoadFunding = 0, mRailFunding = 0;
  uint32_t mRoadTiles = 0, mHighwayTiles = 0, mRailTiles = 0, mSubwayTiles = 0;
  float mTransitDamage = 0.0f;
  float mTripsFailed = 0.0f;
  uint32_t mTransitDensity = 0, mRoadDensity = 0;
  bool mCarPoolOn = false, mCrossingGuardsOn = false;
  uint32_t mPopulation = 0;
  uint32_t mBusStops = 0, mRailStations = 0, mAirports = 0;
  uint32_t mAirportZoneCells = 0, mAirportFailures = 0;

  bool mNewCity = false;
  bool mInvention2Available = false, mInvention3Available = false;
  bool mInvention2Announced = false, mInvention3Announced = false;

private:
  bool _givesOrdinanceHelp(uint32_t ordinance) const override;

  goTransitLayer* mTransit = nullptr;
  goTrafficLayer* mTraffic = nullptr;
  goBuildingLayer* mBuildings = nullptr;
  goOrdinanceLayer* mOrdinances = nullptr;
  goResidentialLayer* mResidential = nullptr;
  goZoneLayer* mZones = nullptr;
  goDepartmentBudget* mRoadBudget = nullptr;
  goDepartmentBudget* mRailBudget = nullptr;
};

}  // namespace Tarnwick
