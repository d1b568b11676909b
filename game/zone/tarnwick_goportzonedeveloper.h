// What the airport and seaport developers share: the layers they bind, the
// transport distance they give their rules, and the re-placing of a piece in
// a new occupancy state that keeps its quarter turn. Not registered; the
// port developers derive from it.
#pragma once

#include <cstdint>

#include "game/zone/tarnwick_gozonedeveloper.h"

namespace Tarnwick {

class goValve;
class goOccupantManager;
class goBuildingLayer;
class goPowerLayer;
class goLandValueLayer;
class goPortLayer;
class goPlumbingLayer;
class goPollutionLayer;
class goTrafficLayer;

class goPortZoneDeveloper : public goZoneDeveloper {
public:
  static constexpr uint32_t kMaxDistFromTransport = 6;
  static constexpr uint32_t kMaxRuleTries = 5;

  // Sets the rule's transport distance to 6.
  bool AddRule(goDeveloperRule* rule) override;
  // Binds the building, power, occupant-manager and zone layers (false at
  // the first missing one), then the others untested.
  bool _Init(bool flag) override;
  // Forgets the valve and every layer.
  bool _Shutdown() override;

  // Re-places the building's own data at cell in state, keeping its
  // quarter turn; false without building data or when refused.
  bool changeBuildingState(goBuilding* building, const sIGZPointXZUint32& cell, uint32_t state);

  // An orientation angle (0 to 65535 a full turn) in whole degrees, truncated.
  static uint16_t OrientationDegrees(uint16_t angle) { return uint16_t((uint32_t(angle) * 360u) / 65535u); }

protected:
  goValve* mValve = nullptr;
  goOccupantManager* mOccupantManager = nullptr;
  goBuildingLayer* mBuildingLayer = nullptr;
  goPowerLayer* mPowerLayer = nullptr;
  goZoneLayer* mZoneLayer = nullptr;
  goLandValueLayer* mLandValueLayer = nullptr;
  goPortLayer* mPortLayer = nullptr;
  goPlumbingLayer* mPlumbingLayer = nullptr;
  goPollutionLayer* mPollutionLayer = nullptr;
  goTrafficLayer* mTrafficLayer = nullptr;
};

}  // namespace Tarnwick
