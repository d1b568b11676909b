// The shared part of the port developers: binding and state changes.
#include "game/zone/tarnwick_goportzonedeveloper.h"

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/zone/tarnwick_godeveloperrule.h"

namespace Tarnwick {

// Gives the port developers their common start, stop and building-state change.
// goZoneDeveloper::Init sets mCity and passes each child rule through AddRule before it calls
// _Init, which caches the city's layers in the protected fields for the derived developers.
// _Shutdown clears those pointers again before the rules themselves are shut down.
bool goPortZoneDeveloper::AddRule(goDeveloperRule* rule) {
  if (rule) rule->mMaxDistFromTransport = int32_t(kMaxDistFromTransport);
  return true;
}

bool goPortZoneDeveloper::_Init(bool) {
  if (!mCity) return false;
  if (!(mBuildingLayer = mCity->GetBuildingLayer())) return false;
  if (!(mPowerLayer = mCity->m_powerLayer)) return false;
  if (!(mOccupantManager = mCity->GetOccupantManager(0))) return false;
  if (!(mZoneLayer = mCity->GetZoneLayer())) return false;
  // These five may be null while the start still succeeds, so a user has to test them first, as
  // the seaport developer does with mPortLayer.
  mPollutionLayer = mCity->m_pollutionLayer;
  mPlumbingLayer = mCity->m_plumbingLayer;
  mTrafficLayer = mCity->m_trafficLayer;
  mLandValueLayer = mCity->m_landValueLayer;
  mPortLayer = mCity->m_portLayer;
  return true;
}

bool goPortZoneDeveloper::_Shutdown() {
  mValve = nullptr;
  mOccupantManager = nullptr;
  mBuildingLayer = nullptr;
  mPowerLayer = nullptr;
  mZoneLayer = nullptr;
  mLandValueLayer = nullptr;
  mPortLayer = nullptr;
  mPlumbingLayer = nullptr;
  mPollutionLayer = nullptr;
  mTrafficLayer = nullptr;
  return true;
}

bool goPortZoneDeveloper::changeBuildingState(goBuilding* building, const sIGZPointXZUint32& cell, uint32_t state) {
  if (!building || !hxIsA<goBuilding::Data>(building->getData())) return false;
  uint16_t angle = 0, b = 0, c = 0;
  // Only the first angle is used: 16384 becomes 16384 * 360 / 65535 = 90 degrees, while 16383
  // truncates to 89.
  building->GetOrientation(angle, b, c);
  return ChangeState(building, cell, state, OrientationDegrees(angle));
}

}  // namespace Tarnwick
