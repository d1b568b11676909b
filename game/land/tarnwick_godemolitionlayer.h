// The demolition layer: every removal that is more than a plain occupant
// manager call goes through it (the bulldozer and rezoning tools, terrain
// changes, building sites, zone development and disasters). It decides who
// may remove what, prices a removal by the cells it frees, takes network
// pieces out of every level, collects the networks to re-solve and charges
// the city's funds.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/cTW3CityCoord.h"
#include "game/view/tarnwick_cityviewselection.h"

namespace Tarnwick {

class goOccupant;
class goOccupantManager;
class goOccupantTest;

class goDemolitionLayer : public goCityLayer {
  HX_CLASS(goDemolitionLayer)
public:
  // Who removes: the user (tools) or the simulation (anything else).
  typedef int32_t tDemolitionPrivilege;
  static constexpr tDemolitionPrivilege kPrivilegeSimulation = 0;
  static constexpr tDemolitionPrivilege kPrivilegeUser = 1;

  goDemolitionLayer();

  // Sets the city's cell bounds; true.
  bool _Init(bool newCity) override;

  bool CanRemove(tDemolitionPrivilege privilege, goOccupant* occ) const;
  // Removes one occupant from every level it is on; the caller asked CanRemove.
  void DemolitionRemoveOccupant(goOccupant* occ, tDemolitionPrivilege privilege, uint32_t& cost,
                                cTW3CityBounds& changed, uint32_t& mask);
  // The preview of a demolition: false only when exactly one occupant was
  // found and it was refused, or when the funds fall short of the cost of a
  // user's demolition. The selection (when asked for) belongs to the caller.
  bool CanDemolishOccupants(goOccupantManager* manager, const cTW3CityBounds& bounds, goOccupantTest* test,
                            tDemolitionPrivilege privilege, uint32_t& cost, cTW3CityBounds& region,
                            cSLCityViewSelection** selection);
  // Removes what CanRemove allows in the rectangle (clipped to the map);
  // true when something was removed.
  bool DemolishOccupants(goOccupantManager* manager, const cTW3CityBounds& bounds, goOccupantTest* test,
                         tDemolitionPrivilege privilege, bool free, uint32_t& cost, cTW3CityBounds& changed);
  bool CanReZoneOccupants(goOccupantManager* manager, const cTW3CityBounds& bounds, goOccupantTest* test,
                          tDemolitionPrivilege privilege, uint32_t& cost, cTW3CityBounds& region,
                          cSLCityViewSelection** selection);
  bool ReZoneOccupants(goOccupantManager* manager, const cTW3CityBounds& bounds, goOccupantTest* test,
                       tDemolitionPrivilege privilege, bool free, uint32_t& cost, cTW3CityBounds& changed);
  bool CanDemolishFromDirtChange(const cTW3CityBounds& bounds, tDemolitionPrivilege privilege, uint32_t& cost,
                                 cTW3CityBounds& region, cSLCityViewSelection** selection, bool changedOnly);
  bool DemolishFromDirtChange(const cTW3CityBounds& bounds, tDemolitionPrivilege privilege, bool free,
                              uint32_t& cost, cTW3CityBounds& changed, bool changedOnly);

  // The removal cost of one cell, the budget layer's price of the moment
  // (0 with the free-price cheat or without a budget layer).
  uint32_t GetCostPerCell() const;
  // The networks the last demolition asked the transit layer to re-solve.
  uint32_t GetLastRefreshMask() const { return m_lastMask; }
  const cTW3CityBounds& GetCityBounds() const { return m_cityBounds; }

private:
  bool _preview(goOccupantManager* manager, const cTW3CityBounds& bounds, goOccupantTest* test,
                tDemolitionPrivilege privilege, bool rezone, uint32_t& cost, cTW3CityBounds& region,
                cSLCityViewSelection** selection);
  bool _demolish(goOccupantManager* manager, const cTW3CityBounds& bounds, goOccupantTest* test,
                 tDemolitionPrivilege privilege, bool rezone, bool free, uint32_t& cost, cTW3CityBounds& changed);
  // Whether the occupant's anchor zone lets rezoning remove it.
  bool _rezonable(goOccupant* occ) const;

  cTW3CityBounds m_cityBounds;
  uint32_t m_lastMask = 0;
};

}  // namespace Tarnwick
