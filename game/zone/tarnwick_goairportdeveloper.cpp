// The airport zone developer: the visit of an airport cell, the switch of a
// standing piece back to occupied, and the rule draw of an empty cell.
#include "game/zone/tarnwick_goairportdeveloper.h"

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/zone/tarnwick_godeveloperrule.h"
#include "game/zone/tarnwick_port.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Each visit of an airport cell either looks after the building standing there or tries to grow
// one. A standing building is switched to occupied when all services are present; otherwise the
// cell's shortages are reported in a fixed order, and a cell without any hands its buildable
// rectangle to the rules. SimulationBegin binds the connection valve, but the visit works from
// constants and does not read it.
HX_CLASS_IMPL_EX(goAirportDeveloper, "goAirportDeveloper", &Tarnwick::s_typeInfo, &goZoneDeveloper::s_typeInfo,
                 HX_ALLOC, 0) {}

bool goAirportDeveloper::SimulationBegin() {
  goValveLayer* valves = mCity ? mCity->m_valveLayer : nullptr;
  if (!valves) return false;
  goValve* valve = nullptr;
  if (!valves->GetValvePointer(kValveComConnection, &valve) || !valve) {
    TW_LOG_ERROR("Couldn't get commercial connection valve\f");
    return false;
  }
  // Assigned only after a successful lookup, so a failed start leaves the earlier value in place.
  mValve = valve;
  return true;
}

int goAirportDeveloper::checkAreaDevRules(const sIGZRectUint32& rect, int demand, int valveMax) {
  return TryRules(rect, &Airport::s_typeInfo, demand, valveMax, kMaxRuleTries);
}

tDevResult goAirportDeveloper::UpdateCell(const sIGZPointXZUint32& cell) {
  tCellReadings r;
  ReadCell(cell, kMaxDistFromTransport, r);
  if (r.occupant && r.occupant->IsGeomFlag(0x100)) {
    if (!r.occupant->getClass()->isA(&goBuilding::s_typeInfo)) return kDevResult_None;
    goBuilding* building = static_cast<goBuilding*>(r.occupant);
    uint32_t ax = 0, az = 0;
    building->GetLocationInCellCoords(ax, az);
    // A building covering several cells is handled only on the visit to its own location cell, so
    // its other cells do nothing.
    if (ax != cell.x || az != cell.z) return kDevResult_None;
    // The new state is passed together with its flags, so the protected flag has to be added again
    // or the switch would drop it.
    const uint32_t carried = building->GetOccupancyStateFlag(kProtectedFlag) ? kProtectedFlag : 0;
    switch (building->GetOccupancyState() & 0xFF) {
      case goBuildingLayer::kOccupied:
      case goBuildingLayer::kDestroyed:
      case goBuildingLayer::kFireDamaged:
        return kDevResult_None;
      case goBuildingLayer::kAbandoned:
      case goBuildingLayer::kUnderConstruction:
        // The switch needs no random draw: the first visit with all services present makes it.
        if (r.watered && r.powered && r.nearTransport && !r.radioactive)
          changeBuildingState(building, cell, carried | goBuildingLayer::kOccupied);
        return kDevResult_None;
      default:
        TW_LOG_ERROR("Unexpected building state.\f");
        return kDevResult_None;
    }
  }
  // The first failing test names the reason, so a cell lacking both power and water reports no
  // power.
  if (r.radioactive) return kDevResult_Radiation;
  if (!r.powered) return kDevResult_NoPower;
  if (!r.nearTransport) return kDevResult_NoTransport;
  if (!r.watered) return kDevResult_NoWater;
  goZoneLayer* zones = GetZoneLayer();
  if (!zones) return kDevResult_NoSite;
  sIGZRectUint32 rect;
  zones->FindBuildableRect(rect, cell.x, cell.z, kMaxDistFromTransport, 0, nullptr, false);
  // Demand equals the valve maximum, so a rule measuring 100 * demand / valveMax sees 100.
  return checkAreaDevRules(rect, kRuleDemand, kRuleValveMax) != 0 ? kDevResult_None : kDevResult_NoSite;
}

}  // namespace Tarnwick
