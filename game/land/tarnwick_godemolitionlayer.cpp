// The demolition layer: removal rights, removal of one occupant from every
// level, the bulldozer's and rezoning's previews and acts, and the clearing
// of a terrain change.
#include "game/land/tarnwick_godemolitionlayer.h"

#include <climits>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gobudgetlayer.h"

namespace Tarnwick {

// (no values)
HX_CLASS_IMPL_EX(goDemolitionLayer, "goDemolitionLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
}

// ---------------------------------------------------------------------------
// Layer

goDemolitionLayer::goDemolitionLayer() : m_cityBounds(land::EmptyBounds()) {}

// Without a city there is nothing to measure, so initialisation fails. The upper corner is the
// last cell's own coordinate at 256 units per cell: a map 64 cells wide gives 63 * 256 = 16128.
bool goDemolitionLayer::_Init(bool) {
  if (!m_city) return false;
  m_cityBounds = cTW3CityBounds(cTW3CityCoord(0, 0, 0), cTW3CityCoord(int32_t(m_city->CellCountX() - 1) * 256,
                                                                      int32_t(m_city->CellCountZ() - 1) * 256, 0));
  return true;
}

// Falls back to 0 when the city or its budget layer is absent, which makes the computed removal
// costs 0 as well.
uint32_t goDemolitionLayer::GetCostPerCell() const {
  const goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  return budget ? budget->GetCost(7) : 0;
}

// The order of the tests matters. Cheat flag 1 overrides the occupant's own refusal and the
// building state test below it, but not the null check. After that the occupant itself answers,
// through a different question for the user than for the simulation.
bool goDemolitionLayer::CanRemove(tDemolitionPrivilege privilege, goOccupant* occ) const {
  if (!occ) return false;
  const goZoneLayer* zones = m_city ? m_city->GetZoneLayer() : nullptr;
  if (zones && zones->GetCheatFlag(1)) return true;
  if (privilege == kPrivilegeUser ? !occ->CanUserRemove() : !occ->CanSimRemove()) return false;
  // Only buildings carry the state bit tested below; one with bit 0x200 set is refused even though
  // the occupant itself agreed to go.
  if (!(occ->GetGeomFlag() & land::kGeomBuilding)) return true;
  const goBuilding* b = hxCast<goBuilding>(occ);
  return !b || !b->GetOccupancyStateFlag(0x200);
}

// Carries out one removal without asking CanRemove and without charging, so both are left to the
// caller. The cost is overwritten on each call, while mask only gains bits; a caller can therefore
// pass the same mask through a whole loop and must add up the costs itself.
void goDemolitionLayer::DemolitionRemoveOccupant(goOccupant* occ, tDemolitionPrivilege privilege, uint32_t& cost,
                                                 cTW3CityBounds& changed, uint32_t& mask) {
  // The whole footprint is priced: a 2 by 3 occupant at 5 per cell costs 30.
  cost = occ->SizeInCellsX() * occ->SizeInCellsZ() * GetCostPerCell();
  const uint32_t geom = occ->GetGeomFlag();
  if (geom & land::kGeomNetwork) {
    mask |= land::RefreshMaskOf(geom);
    // Rotation, tile and location are read before the loop, because CollapseSupport needs them
    // after the occupant has left the manager. The value 5 is what it receives if GetRotationFlag
    // writes nothing.
    uint32_t rotation = 5;
    occ->GetRotationFlag(rotation);
    const HX_FILE_REF tile = occ->getDataFile();
    cTW3CityCoord at;
    occ->GetLocation(at);
    for (int level = 0; level < 3; ++level) {
      goOccupantManager* m = m_city->GetOccupantManager(level);
      // An occupant may be registered on more than one level, so each manager's mask is tested and
      // the loop does not stop at the first match.
      if (!m || !occ->TestIsInCityFlag(m->GetMask())) continue;
      m->RemoveOccupant(occ);
      cTW3CityBounds collapsed;
      land::CollapseSupport(m_city, m, at, tile, rotation, collapsed, privilege == kPrivilegeUser);
      land::UniteBounds(changed, collapsed);
    }
    return;
  }
  for (int level = 0; level < 3; ++level) {
    goOccupantManager* m = m_city->GetOccupantManager(level);
    if (!m || !occ->TestIsInCityFlag(m->GetMask())) continue;
    // Only level 1 sets a mask bit and reports bounds here. On the other levels a non-network
    // occupant leaves both as they were, so the caller gets no refresh request for it.
    if (level == 1) {
      mask |= 8;
      occ->GetBounds(changed);
    }
    m->RemoveOccupant(occ);
  }
}

// Judges the occupant by the zone of its location cell alone, whatever its size. The zone stays 0
// when there is no grid or the cell lies outside it. The city must exist, which both callers check
// first.
bool goDemolitionLayer::_rezonable(goOccupant* occ) const {
  const goZoneLayer* zones = m_city->GetZoneLayer();
  uint32_t x = 0, z = 0;
  occ->GetLocationInCellCoords(x, z);
  uint8_t zone = 0;
  if (zones && zones->HasGrid() && zones->InBounds(x, z)) zones->GetValue(x, z, zone);
  return goZoneLayer::testOldZoneForReZone(zone, false);
}

namespace {

// The occupants the manager reports in the rectangle that pass the test, collected first.
uint32_t collect(goOccupantManager* m, const cTW3CityBounds& b, goOccupantTest* test, List<goOccupant*, MEM_TEMP>& out) {
  // Gathering into a list keeps the iterator away from the removals that _demolish makes in the
  // same manager. If the manager refuses the query, the list is left untouched and the count is 0.
  goOccupantIterator it;
  if (!m->GetOccupants(it, &b, test)) return 0;
  uint32_t n = 0;
  for (goOccupant* o = it.Reset(); o; o = it.Next(), ++n) out.append(o);
  it.Shutdown();
  return n;
}

}  // namespace

// Shared by the demolition and rezoning previews; it removes nothing. When selection is given, the
// caller receives the new object even if the result is false.
bool goDemolitionLayer::_preview(goOccupantManager* manager, const cTW3CityBounds& bounds, goOccupantTest* test,
                                 tDemolitionPrivilege privilege, bool rezone, uint32_t& cost, cTW3CityBounds& region,
                                 cSLCityViewSelection** selection) {
  cost = 0;
  region = land::EmptyBounds();
  const uint32_t perCell = GetCostPerCell();
  cSLCityViewSelection* sel = new cSLCityViewSelection;
  uint32_t found = 0, refused = 0;
  uint32_t x0, z0, x1, z1;
  if (manager && m_city && land::ClipToCells(bounds, m_city->CellCountX(), m_city->CellCountZ(), x0, z0, x1, z1)) {
    List<goOccupant*, MEM_TEMP> occs;
    // The clipped cell limits are inclusive, hence the + 1: x0 = 3 and x1 = 5 make a width of 3.
    found = collect(manager, cTW3CityBounds::FromCells(int32_t(x0), int32_t(z0), 0, int32_t(x1 - x0 + 1),
                                                       int32_t(z1 - z0 + 1)),
                    test, occs);
    for (goOccupant* o : occs) {
      if (!CanRemove(privilege, o) || (rezone && !_rezonable(o))) {
        ++refused;
        continue;
      }
      // Price and marked cells follow the occupant's full footprint, not just the part inside the
      // rectangle.
      cost += o->SizeInCellsX() * o->SizeInCellsZ() * perCell;
      uint32_t ax = 0, az = 0;
      o->GetLocationInCellCoords(ax, az);
      for (uint32_t dx = 0; dx < o->SizeInCellsX(); ++dx)
        for (uint32_t dz = 0; dz < o->SizeInCellsZ(); ++dz)
          sel->Append(cTW3CityCoord(int32_t(ax + dx) * 256, int32_t(az + dz) * 256, 0));
    }
  }
  // The region has to be read first, since sel may be deleted just below.
  sel->Region(region);
  if (selection) *selection = sel;
  else delete sel;
  // Refusal fails the preview only for a lone occupant. With three found and three refused the
  // result is still true at cost 0, and so it is for an empty rectangle.
  if (found == 1 && refused == 1) return false;
  // A user who cannot pay is refused here, as zoning refuses; the act
  // itself does not fail part-way.
  goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  if (privilege == kPrivilegeUser && cost > 0 && (!budget || budget->GetTotalFunds() < int64_t(cost))) return false;
  return true;
}

// Uses the same filter and price formula as _preview but does not check funds first. It returns
// true only if at least one occupant was removed.
bool goDemolitionLayer::_demolish(goOccupantManager* manager, const cTW3CityBounds& bounds, goOccupantTest* test,
                                  tDemolitionPrivilege privilege, bool rezone, bool free, uint32_t& cost,
                                  cTW3CityBounds& changed) {
  changed = land::EmptyBounds();
  cost = 0;
  uint32_t mask = 0, removed = 0;
  uint32_t x0, z0, x1, z1;
  if (!manager || !m_city ||
      !land::ClipToCells(bounds, m_city->CellCountX(), m_city->CellCountZ(), x0, z0, x1, z1))
    return false;
  List<goOccupant*, MEM_TEMP> occs;
  collect(manager,
          cTW3CityBounds::FromCells(int32_t(x0), int32_t(z0), 0, int32_t(x1 - x0 + 1), int32_t(z1 - z0 + 1)), test,
          occs);
  for (goOccupant* o : occs) {
    if (!CanRemove(privilege, o) || (rezone && !_rezonable(o))) continue;
    uint32_t one = 0;
    cTW3CityBounds rect = land::EmptyBounds();
    DemolitionRemoveOccupant(o, privilege, one, rect, mask);
    // DemolitionRemoveOccupant may leave rect empty, for example for a building on level 0, so the
    // occupant's own bounds are added here.
    cTW3CityBounds own;
    o->GetBounds(own);
    land::UniteBounds(rect, own);
    land::UniteBounds(changed, rect);
    cost += one;
    ++removed;
  }
  m_lastMask = mask;
  // One refresh over the united bounds, after the last removal, replaces a refresh per occupant.
  if (mask) land::RefreshNetwork(m_city, changed, mask);
  // A free demolition still reports its cost. The outcome of the withdrawal does not affect the
  // return value.
  if (!free)
    if (goBudgetLayer* budget = m_city->GetBudgetLayer()) budget->WithdrawFunds(cost);
  return removed > 0;
}

bool goDemolitionLayer::CanDemolishOccupants(goOccupantManager* manager, const cTW3CityBounds& bounds,
                                             goOccupantTest* test, tDemolitionPrivilege privilege, uint32_t& cost,
                                             cTW3CityBounds& region, cSLCityViewSelection** selection) {
  return _preview(manager, bounds, test, privilege, false, cost, region, selection);
}

// A caller that wants refusal for lack of money must ask CanDemolishOccupants first.
bool goDemolitionLayer::DemolishOccupants(goOccupantManager* manager, const cTW3CityBounds& bounds,
                                          goOccupantTest* test, tDemolitionPrivilege privilege, bool free,
                                          uint32_t& cost, cTW3CityBounds& changed) {
  return _demolish(manager, bounds, test, privilege, false, free, cost, changed);
}

// Differs from CanDemolishOccupants only in that occupants failing _rezonable also count as
// refused.
bool goDemolitionLayer::CanReZoneOccupants(goOccupantManager* manager, const cTW3CityBounds& bounds,
                                           goOccupantTest* test, tDemolitionPrivilege privilege, uint32_t& cost,
                                           cTW3CityBounds& region, cSLCityViewSelection** selection) {
  return _preview(manager, bounds, test, privilege, true, cost, region, selection);
}

bool goDemolitionLayer::ReZoneOccupants(goOccupantManager* manager, const cTW3CityBounds& bounds,
                                        goOccupantTest* test, tDemolitionPrivilege privilege, bool free,
                                        uint32_t& cost, cTW3CityBounds& changed) {
  return _demolish(manager, bounds, test, privilege, true, free, cost, changed);
}

// Tells whether the ground can be cleared for a terrain change. The scan does not stop at the
// first obstacle, so cost still sums the removable flora when the answer is false. Funds are not
// checked.
bool goDemolitionLayer::CanDemolishFromDirtChange(const cTW3CityBounds& bounds, tDemolitionPrivilege privilege,
                                                  uint32_t& cost, cTW3CityBounds& region,
                                                  cSLCityViewSelection** selection, bool changedOnly) {
  cost = 0;
  const uint32_t perCell = GetCostPerCell();
  cSLCityViewSelection* sel = new cSLCityViewSelection;
  bool ok = true;
  uint32_t x0, z0, x1, z1;
  // The old setting is saved and put back at the end, so a caller that had already turned sending
  // off finds it still off.
  const bool sending = land::IsTerrainSending(m_city);
  land::SetTerrainSending(m_city, false);
  if (m_city && land::ClipToCells(bounds, m_city->CellCountX(), m_city->CellCountZ(), x0, z0, x1, z1)) {
    for (uint32_t x = x0; x <= x1; ++x)
      for (uint32_t z = z0; z <= z1; ++z) {
        if (changedOnly && !land::ChangedByLastOperation(m_city, x, z)) continue;
        goOccupant* occ = nullptr;
        goOccupantManager* surface = m_city->GetOccupantManager(0);
        if (surface && surface->IsInitialized() && surface->GetOccupantAtCell(x, z, &occ) && occ) {
          // Removable flora is the only surface occupant that does not block the change.
          if (land::IsFlora(occ) && CanRemove(privilege, occ)) cost += perCell;
          else ok = false;
        }
        // Anything on level 1 or 2 blocks the change; removal rights are not consulted there.
        for (int level = 1; level < 3; ++level) {
          goOccupantManager* m = m_city->GetOccupantManager(level);
          if (m && m->IsInitialized() && m->DoesOccupantExistAtLocation(x, z)) ok = false;
        }
      }
  }
  land::SetTerrainSending(m_city, sending);
  sel->Region(region);
  if (selection) *selection = sel;
  else delete sel;
  return ok;
}

// Clears zones and occupants without asking CanRemove, buildings included; privilege is merely
// passed on to DemolitionRemoveOccupant. Callers that must respect removal rights have to ask
// CanDemolishFromDirtChange beforehand.
bool goDemolitionLayer::DemolishFromDirtChange(const cTW3CityBounds& bounds, tDemolitionPrivilege privilege,
                                               bool free, uint32_t& cost, cTW3CityBounds& changed,
                                               bool changedOnly) {
  changed = land::EmptyBounds();
  cost = 0;
  if (!m_city) return false;
  const bool sending = land::IsTerrainSending(m_city);
  land::SetTerrainSending(m_city, false);
  uint32_t mask = 0;
  uint32_t x0, z0, x1, z1;
  goZoneLayer* zones = m_city->GetZoneLayer();
  if (land::ClipToCells(bounds, m_city->CellCountX(), m_city->CellCountZ(), x0, z0, x1, z1)) {
    for (uint32_t x = x0; x <= x1; ++x)
      for (uint32_t z = z0; z <= z1; ++z) {
        if (changedOnly && !land::ChangedByLastOperation(m_city, x, z)) continue;
        uint8_t zone = 0;
        // Cells already at zone 0 are skipped, which avoids a needless write.
        if (zones && zones->HasGrid() && zones->GetValue(x, z, zone) && zone) zones->SetValue(x, z, uint8_t(0));
        for (int level = 0; level < 3; ++level) {
          goOccupantManager* m = m_city->GetOccupantManager(level);
          goOccupant* occ = nullptr;
          if (!m || !m->IsInitialized() || !m->GetOccupantAtCell(x, z, &occ) || !occ) continue;
          uint32_t one = 0;
          cTW3CityBounds rect = land::EmptyBounds();
          // This takes the occupant off each level it is on, so its remaining cells find nothing
          // and it is charged once: a 2 by 2 building at 5 per cell adds 20, not 80.
          DemolitionRemoveOccupant(occ, privilege, one, rect, mask);
          land::UniteBounds(changed, rect);
          cost += one;
        }
      }
  }
  m_lastMask = mask;
  if (mask) land::RefreshNetwork(m_city, changed, mask);
  bool ok = true;
  // The withdrawal comes after the removals, so false here means the payment failed, not that the
  // ground is uncleared. A free call, or a city without a budget layer, returns true.
  if (!free)
    if (goBudgetLayer* budget = m_city->GetBudgetLayer()) ok = budget->WithdrawFunds(cost);
  land::SetTerrainSending(m_city, sending);
  return ok;
}

}  // namespace Tarnwick
