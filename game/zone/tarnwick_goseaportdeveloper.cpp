// The seaport zone developer: binding, the cell step (pier service keeps a
// seaport building in use) and the rule draw with the connection valve's
// maximum.
#include "game/zone/tarnwick_goseaportdeveloper.h"

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goportlayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/zone/tarnwick_godeveloperrule.h"
#include "game/zone/tarnwick_port.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Decides, one visited cell at a time, whether a seaport building stays, changes state or goes,
// and whether an empty cell gets a new one. SimulationBegin has to bind the connection valve
// first, because checkAreaDevRules takes its demand from it. UpdateCell reads the cell once, then
// either settles the standing building by its occupancy state or tests the site and passes a
// rectangle to the rules.
HX_CLASS_IMPL_EX(goSeaportDeveloper, "goSeaportDeveloper", &Tarnwick::s_typeInfo, &goZoneDeveloper::s_typeInfo,
                 HX_ALLOC, 0) {}

bool goSeaportDeveloper::SimulationBegin() {
  goValveLayer* valves = mCity ? mCity->m_valveLayer : nullptr;
  if (!valves) return false;
  goValve* valve = nullptr;
  if (!valves->GetValvePointer(kValveIndConnection, &valve) || !valve) {
    TW_LOG_ERROR("Couldn't get industrial connection valve\f");
    return false;
  }
  mValve = valve;
  return true;
}

int goSeaportDeveloper::checkAreaDevRules(const sIGZRectUint32& rect) {
  // Without a valve both demand and maximum are 0, and the rules are still asked.
  const int valveMax = mValve ? mValve->GetValveMax() : 0;
  return TryRules(rect, &Seaport::s_typeInfo, valveMax, valveMax, kMaxRuleTries);
}

tDevResult goSeaportDeveloper::UpdateCell(const sIGZPointXZUint32& cell) {
  tCellReadings r;
  ReadCell(cell, kMaxDistFromTransport, r);

  if (r.occupant && r.occupant->IsGeomFlag(0x100)) {
    bool removable = r.occupant->CanSimRemove();
    goBuilding* building = hxCast<goBuilding>(r.occupant);
    if (!building) return kDevResult_None;
    uint32_t ax = 0, az = 0;
    building->GetLocationInCellCoords(ax, az);
    // A building that spans several cells is handled only on the visit to its own location cell;
    // its other cells answer None, so one building isn't changed repeatedly.
    if (ax != cell.x || az != cell.z) return kDevResult_None;
    uint32_t carried = 0;
    // The state word is written whole by changeBuildingState, so the protected bit must be carried
    // along or it would be lost. It also overrides CanSimRemove, which keeps the building from
    // being removed below.
    if (building->GetOccupancyStateFlag(kProtectedFlag)) {
      carried = kProtectedFlag;
      removable = false;
    }
    const bool pier = mPortLayer && mPortLayer->HasPierService(ax, az);
    switch (building->GetOccupancyState() & 0xFF) {
      case goBuildingLayer::kOccupied:
        if (pier) return kDevResult_None;
        // The cause is the lost pier service; the result names the cell's state.
        changeBuildingState(building, cell, carried | goBuildingLayer::kAbandoned);
        // Power is checked before water, and transport is the remaining answer: a powered and
        // watered cell yields 6 even when a road is near.
        if (!r.powered) return kDevResult_AbandonedNoPower;
        if (!r.watered) return kDevResult_AbandonedNoWater;
        return kDevResult_AbandonedNoTransport;
      case goBuildingLayer::kAbandoned:
      case goBuildingLayer::kUnderConstruction:
        // All five conditions must hold to bring the building into use. If one fails, a building
        // still under construction is removed just like an abandoned one, provided it is
        // removable.
        if (r.watered && r.powered && r.nearTransport && pier && !r.radioactive)
          changeBuildingState(building, cell, carried | goBuildingLayer::kOccupied);
        else if (removable && mBuildingLayer)
          mBuildingLayer->RemoveBuilding(building);
        return kDevResult_None;
      case goBuildingLayer::kDestroyed:
      case goBuildingLayer::kFireDamaged:
        return kDevResult_None;
      default:
        TW_LOG_ERROR("Seaport Unexpected building state.\f");
        return kDevResult_None;
    }
  }

  // The first failing test names the result, so a cell lacking both power and water is recorded as
  // NoPower.
  if (r.radioactive) return kDevResult_Radiation;
  if (!r.powered) return kDevResult_NoPower;
  if (!r.nearTransport) return kDevResult_NoTransport;
  if (!r.watered) return kDevResult_NoWater;
  if (!mZoneLayer) return kDevResult_NoSeaportSite;
  sIGZRectUint32 rect;
  mZoneLayer->FindBuildableRect(rect, cell.x, cell.z, kMaxDistFromTransport, 0, nullptr, false);
  return checkAreaDevRules(rect) != 0 ? kDevResult_None : kDevResult_NoSeaportSite;
}

}  // namespace Tarnwick
