// The zone layer: the zone grid and its counts, zoning and rezoning with
// their checks and costs, the preview mode, the saved zone blocks, the zone
// cheats and the upkeep of the grid when occupants come and go. The daily
// development pass and the developer services live in
// tarnwick_gozonedevelopment.cpp.
#include "game/land/tarnwick_gozonelayer.h"

#include <algorithm>
#include <cstring>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_landservices.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// name                      member                  flags
HX_CLASS_IMPL_EX(goZoneLayer, "goZoneLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityChangeSender);
  REG_INTERFACE(ICityAgent);
  // The plain counters are recorded as values here. The grid, the result maps and the pass under
  // way are written by _postSaveObject.
  REG_VALUE("mAccumUndevCellCount",  mAccumUndevCellCount);  REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mUndevCellCount",       mUndevCellCount);       REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mZoneCount",            mZoneCount);            REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mAccumNumAbandonCells", mAccumNumAbandonCells); REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mNumAbandonCells",      mNumAbandonCells);      REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mAccumNumUndevCells",   mAccumNumUndevCells);   REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mNumUndevCells",        mNumUndevCells);        REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_CHILD_FILTER("Tarnwick::goZoneDeveloper", CHILD_FILTER_ALLOW);
  // Each child slot fills one developer member; BindDevelopers later files these under their zone
  // numbers.
  REG_CHILD_MAP("ResLow",   m_devResLow);
  REG_CHILD_MAP("ResMed",   m_devResMed);
  REG_CHILD_MAP("ResHigh",  m_devResHigh);
  REG_CHILD_MAP("ComLow",   m_devComLow);
  REG_CHILD_MAP("ComMed",   m_devComMed);
  REG_CHILD_MAP("ComHigh",  m_devComHigh);
  REG_CHILD_MAP("IndLow",   m_devIndLow);
  REG_CHILD_MAP("IndMed",   m_devIndMed);
  REG_CHILD_MAP("IndHigh",  m_devIndHigh);
  REG_CHILD_MAP("Airport",  m_devAirport);
  REG_CHILD_MAP("Seaport",  m_devSeaport);
  REG_CHILD_MAP("Landfill", m_devLandfill);
}

namespace {

// Development cost id of each zone type (-1: no cost).
constexpr int8_t kCostIds[goZoneLayer::kZoneTypeCount] = {
    6, 0, 1, 2, -1, 0, 1, 2, -1, 0, 1, 2, -1, -1, 4, 5, -1, 3, -1, -1, -1, -1, -1};
// The price of removing one occupant that zoning clears away, added on top of the zone's price per
// cell.
constexpr uint32_t kRemovalCostId = 7;

// Zones that rezoning replaces: 1-3, 5-7, 9-11, 14, 15.
constexpr uint32_t kReZoneMask = 0xCEEE;

}  // namespace

// The layer starts without cells, order or filters. _Init sizes the grids and creates the rest.
goZoneLayer::goZoneLayer()
    : cLayerAgent(kExecutionInterval_Day),
      mAccumNumAbandonCells(0),
      mNumAbandonCells(0),
      mAccumNumUndevCells(0),
      mNumUndevCells(0),
      m_cellsX(0),
      m_cellsZ(0),
      m_developers{},
      m_batchSize(0),
      m_itX0(0), m_itZ0(0), m_itX1(0), m_itZ1(0),
      m_itState(1),
      m_itRefill(1),
      m_itSize(0),
      m_itPerm(nullptr),
      m_itIndex(0),
      m_transportFilter(nullptr),
      m_roadFilter(nullptr),
      m_savedSending(true),
      m_temporaryMode(false),
      m_cheat{} {
  memset(mAccumUndevCellCount, 0, sizeof mAccumUndevCellCount);
  memset(mUndevCellCount, 0, sizeof mUndevCellCount);
  memset(mZoneCount, 0, sizeof mZoneCount);
}

goZoneLayer::~goZoneLayer() {
  // The cell order is freed here and not in _Shutdown. The filters may already be gone by then;
  // _Shutdown nulls them, so deleting them again does nothing.
  MemoryManager::Free(MEM_OBJECT, m_itPerm);
  delete m_transportFilter;
  delete m_roadFilter;
}

// ---------------------------------------------------------------------------
// Grid

bool goZoneLayer::GetValue(uint32_t x, uint32_t z, uint8_t& out) const {
  // The grid is gone once the layer has shut down (a view refreshed while
  // the city ends still asks).
  if (x >= m_grid.Width() || z >= m_grid.Height()) {
    // Callers that ignore the result read zone 0.
    out = 0;
    return false;
  }
  out = m_grid.At(x, z);
  return true;
}

bool goZoneLayer::GetValueSint32(uint32_t x, uint32_t z, int32_t& out) const {
  uint8_t v = 0;
  const bool ok = GetValue(x, z, v);
  out = v;
  return ok;
}

// Moves one cell from its old type's count to the new one's. Numbers outside the type table are
// not counted, and a count already at 0 stays there instead of wrapping.
void goZoneLayer::_count(uint8_t old, uint8_t v) {
  if (old < kZoneTypeCount && mZoneCount[old] > 0) --mZoneCount[old];
  if (v < kZoneTypeCount) ++mZoneCount[v];
}

// Keeps the overwritten value during a preview. Prepending puts the newest first, the order in
// which EndTemporaryMode has to undo.
void goZoneLayer::_record(uint8_t old, uint32_t x, uint32_t z) {
  if (m_temporaryMode) m_tempMods.prepend(TempMod{old, x, z});
}

// The single-cell write keeps the counts, the preview record, the change counter and the listeners
// in step with the grid. The caller must pass a cell inside the grid.
bool goZoneLayer::SetValue(uint32_t x, uint32_t z, const uint8_t& v) {
  uint8_t& cell = m_grid.At(x, z);
  const uint8_t old = cell;
  // Writing the value a cell already has changes no count and sends no event.
  if (old == v) return true;
  _count(old, v);
  _record(old, x, z);
  cell = v;
  ++m_gridChanges;
  PostCellChanged(x, z);
  return true;
}

bool goZoneLayer::SetValue(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1, const uint8_t& v) {
  if (x1 < x0) std::swap(x0, x1);
  if (z1 < z0) std::swap(z0, z1);
  for (uint32_t x = x0; x <= x1; ++x)
    for (uint32_t z = z0; z <= z1; ++z) {
      uint8_t& cell = m_grid.At(x, z);
      // Each cell leaves its old count even if it already holds v; the whole area is added to v's
      // count after the loop. A 2 by 3 rectangle with 2 cells of v loses those 2 and gains 6, a
      // net 4.
      if (cell < kZoneTypeCount && mZoneCount[cell] > 0) --mZoneCount[cell];
      // Only real changes are recorded, so a preview does not undo cells it left alone.
      if (cell != v) _record(cell, x, z);
      cell = v;
    }
  if (v < kZoneTypeCount) mZoneCount[v] += (x1 - x0 + 1) * (z1 - z0 + 1);
  ++m_gridChanges;
  // One event covers the whole rectangle, not one for each cell.
  PostCellChanged(x0, z0, x1, z1);
  return true;
}

bool goZoneLayer::SetAllCells(const uint8_t& v) {
  // This write bypasses _record, so a preview could not be undone after it.
  if (m_temporaryMode) {
    TW_LOG_ERROR("Attempting to set all cells while in temporary mode!\f");
    return false;
  }
  if (!m_grid.IsValid()) return false;
  // A cell is one byte, so filling the block with v sets each cell to v.
  memset(&m_grid.At(0, 0), v, m_grid.ByteSize());
  ++m_gridChanges;
  PostCellChanged(0, 0, m_cellsX - 1, m_cellsZ - 1);
  memset(mZoneCount, 0, sizeof mZoneCount);
  if (v < kZoneTypeCount) mZoneCount[v] = m_cellsX * m_cellsZ;
  return true;
}

void goZoneLayer::_dispatchCityChangeEvent(const geCityChange* event) {
  _dispatchGameEvent(const_cast<geCityChange*>(event));
}

// ---------------------------------------------------------------------------
// Tables

bool goZoneLayer::GetZoneColor(e_ZoneType type, uint8_t& palette, uint16_t& entry) {
  // Types 16 and 22 share one entry. A type not listed gives 0xFFFF and false; the palette is 0
  // either way.
  static const struct { uint8_t type; uint16_t entry; } kColours[] = {
      {1, 26}, {2, 25}, {3, 24}, {5, 29}, {6, 28}, {7, 27}, {9, 23}, {10, 22},
      {11, 21}, {13, 33}, {14, 30}, {15, 31}, {16, 34}, {17, 32}, {22, 34}};
  palette = 0;
  for (const auto& c : kColours)
    if (c.type == type) {
      entry = c.entry;
      return true;
    }
  entry = 0xFFFF;
  return false;
}

bool goZoneLayer::testOldZoneForReZone(uint8_t zone, bool landfillAllowed) {
  // Bit n of the mask stands for zone n: zone 5 is set, zone 8 is not. The test below 16 comes
  // first to keep the shift within the mask; landfill is above that and has its own switch.
  return (zone < 16 && ((kReZoneMask >> zone) & 1)) || (landfillAllowed && zone == kLandfill);
}

// Gives -1 both for types without a price and for numbers outside the table; the callers then use
// a price of 0.
int32_t goZoneLayer::CostIdOf(uint8_t type) { return type < kZoneTypeCount ? kCostIds[type] : -1; }

// ---------------------------------------------------------------------------
// Zoning

goOccupantManager* goZoneLayer::_manager(int level) const {
  return m_city ? m_city->GetOccupantManager(level) : nullptr;
}

// Returns null for an empty cell, and also when there is no city or its occupant manager is not
// initialised yet.
goOccupant* goZoneLayer::_surfaceAt(uint32_t x, uint32_t z) const {
  goOccupantManager* m = _manager(0);
  goOccupant* occ = nullptr;
  if (m && m->IsInitialized()) m->GetOccupantAtCell(x, z, &occ);
  return occ;
}

bool goZoneLayer::_clipped(const cTW3CityBounds& b, uint32_t& x0, uint32_t& z0, uint32_t& x1, uint32_t& z1) const {
  // On success the outputs are inclusive cell indices, so the loops over them run up to and
  // including x1 and z1.
  return m_grid.IsValid() && land::ClipToCells(b, m_cellsX, m_cellsZ, x0, z0, x1, z1);
}

goZoneLayer::e_ZoneRefusal goZoneLayer::_zoneCellCounts(uint8_t type, uint32_t x, uint32_t z, bool single,
                                                        uint32_t removal, uint32_t& charges) {
  // The first test that applies names the reason, so a water cell already of this type reports
  // kZoneSame.
  if (m_grid.At(x, z) == type) return kZoneSame;
  if (land::IsWater(m_city, x, z)) return kZoneWater;
  // Slope refuses a cell only when it is zoned alone. In a larger rectangle the ground may be
  // smoothed first, and PlaceZone tests each cell again afterwards.
  if (single && !land::IsFlatCell(m_city, x, z)) return kZoneSlope;
  goOccupant* occ = _surfaceAt(x, z);
  if (!occ) return kZoneClear;
  if (!land::IsClearable(occ)) return kZoneOccupied;
  // A power line does not block the cell but adds its removal to the charges.
  if (land::IsPowerLine(occ)) charges += removal;
  return kZoneClear;
}

bool goZoneLayer::_priceResult(uint8_t type, uint32_t cells, uint32_t charges, uint32_t& cost) const {
  goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  const int32_t id = CostIdOf(type);
  const uint32_t perCell = (budget && id >= 0) ? budget->GetCost(id) : 0;
  // The cost is set even when the answer is no. At 20 a cell, 6 cells and a removal of 5 give 125.
  cost = perCell * cells + charges;
  if (cells == 0) return false;
  // A free change needs no funds and is allowed even without a budget layer.
  if (cost == 0) return true;
  return budget && budget->GetTotalFunds() >= int64_t(cost);
}

// Counts the cells that would take the zone and prices them. m_lastRefusal keeps the reason for
// the answer, and stays kZoneOffMap when the rectangle misses the map.
bool goZoneLayer::CanZone(uint8_t type, const cTW3CityBounds& bounds, uint32_t& cost) {
  cost = 0;
  m_lastRefusal = kZoneOffMap;
  uint32_t x0, z0, x1, z1;
  if (!_clipped(bounds, x0, z0, x1, z1)) return false;
  goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  const uint32_t removal = budget ? budget->GetCost(kRemovalCostId) : 0;
  const bool single = x0 == x1 && z0 == z1;
  uint32_t cells = 0, charges = 0, kept[kZoneRefusalCount] = {};
  for (uint32_t x = x0; x <= x1; ++x)
    for (uint32_t z = z0; z <= z1; ++z) {
      const e_ZoneRefusal why = _zoneCellCounts(type, x, z, single, removal, charges);
      if (why == kZoneClear) ++cells;
      else ++kept[why];
    }
  const bool ok = _priceResult(type, cells, charges, cost);
  // With at least one usable cell, lack of funds is the only ground left for refusal.
  m_lastRefusal = ok ? kZoneClear : kZoneFunds;
  if (cells == 0) {
    m_lastRefusal = kZoneSame;
    // With no usable cell the commonest reason is reported. The comparison is strict, so a tie
    // goes to the reason with the lower number.
    for (int32_t why = kZoneSame; why < kZoneRefusalCount; ++why)
      if (kept[why] > kept[m_lastRefusal]) m_lastRefusal = e_ZoneRefusal(why);
  }
  return ok;
}

// Zones the rectangle in stages: the check with its price, the ground, then each cell, and last
// the network refresh and the payment. Cells that cannot take the zone are skipped and do not stop
// the others.
bool goZoneLayer::PlaceZone(uint8_t type, const cTW3CityBounds& bounds, uint32_t& cost, bool) {
  cost = 0;
  // CanZone also covers the funds. Its cost is an estimate, replaced at the end by the price of
  // what was really done.
  if (!CanZone(type, bounds, cost)) return false;
  uint32_t x0, z0, x1, z1;
  _clipped(bounds, x0, z0, x1, z1);
  goBudgetLayer* budget = m_city->GetBudgetLayer();
  const uint32_t removal = budget ? budget->GetCost(kRemovalCostId) : 0;
  goOccupantManager* surface = _manager(0);
  goOccupantManager* below[2] = {_manager(1), _manager(2)};

  // Whether everything on the rectangle may go.
  bool clear = true;
  // Anything that may not be cleared, or any occupant on levels 1 and 2, turns this off. It is
  // handed to the ground preparation below.
  for (uint32_t x = x0; x <= x1 && clear; ++x)
    for (uint32_t z = z0; z <= z1 && clear; ++z) {
      goOccupant* occ = _surfaceAt(x, z);
      if (occ && !land::IsClearable(occ)) clear = false;
      for (goOccupantManager* m : below)
        if (m && m->IsInitialized() && m->DoesOccupantExistAtLocation(x, z)) clear = false;
    }

  const cTW3CityBounds cells = cTW3CityBounds::FromCells(int32_t(x0), int32_t(z0), 0, int32_t(x1 - x0 + 1),
                                                        int32_t(z1 - z0 + 1));
  // The terrain's sending flag is put back as it was, not forced on.
  const bool terrainSending = land::IsTerrainSending(m_city);
  // Dezoning leaves the ground as it is, so it needs neither preparation nor a change to the
  // terrain's sending flag.
  if (type != kUndefinedZone) {
    uint32_t ignored = 0;
    // The ground work is asked not to charge, and its price goes to a variable that is not used,
    // so the player pays for cells and removals only.
    land::SetupZone(m_city, cells, ignored, true, clear);
    land::SetTerrainSending(m_city, false);
  }

  uint32_t zoned = 0, charges = 0;
  cTW3CityBounds refresh = land::EmptyBounds();
  for (uint32_t x = x0; x <= x1; ++x)
    for (uint32_t z = z0; z <= z1; ++z) {
      if (type != kUndefinedZone) {
        // Ground still uneven after preparation cannot hold a zone: the cell is dezoned and left
        // out of the price.
        if (!land::IsFlatCell(m_city, x, z)) {
          SetValue(x, z, kUndefinedZone);
          continue;
        }
        goOccupant* occ = _surfaceAt(x, z);
        // Flora and power lines standing on ground that was just reshaped are removed, each at the
        // removal price.
        if (land::ChangedByLastOperation(m_city, x, z) && (land::IsFlora(occ) || land::IsPowerLine(occ))) {
          surface->RemoveOccupantAtCell(x, z);
          charges += removal;
        }
      }
      // Cells already of this type are passed over here, after the removal above, so they may add
      // a removal charge but no zone price.
      if (m_grid.At(x, z) == type || land::IsWater(m_city, x, z)) continue;
      if (goOccupant* occ = _surfaceAt(x, z)) {
        if (!land::IsClearable(occ)) continue;
        // Only a power line that shares its cell with neither road nor rail is taken away; one
        // that crosses them stays.
        if (land::IsPowerLine(occ) && !(occ->GetGeomFlag() & (land::kGeomRoad | land::kGeomRail))) {
          cTW3CityCoord at;
          // Place, rotation and tile are read before the removal, because the collapse afterwards
          // needs them when the occupant has left the map.
          occ->GetLocation(at);
          uint32_t rotation = 0;
          occ->GetRotationFlag(rotation);
          const HX_FILE_REF tile = occ->getDataFile();
          surface->RemoveOccupantAtCell(x, z);
          cTW3CityBounds collapsed;
          land::CollapseSupport(m_city, surface, at, tile, rotation, collapsed, false);
          // The cells are gathered into one rectangle, so the network is refreshed once after the
          // loop.
          land::UniteBounds(refresh, cTW3CityBounds::FromCells(int32_t(x), int32_t(z), 0, 1, 1));
          charges += removal;
        }
      }
      SetValue(x, z, type);
      ++zoned;
    }

  // Pairs with the switch-off above under the same condition; without it the terrain would stay
  // silent after zoning.
  if (type != kUndefinedZone) land::SetTerrainSending(m_city, terrainSending);
  if (!land::IsEmptyBounds(refresh)) land::RefreshNetwork(m_city, refresh, 0x20);

  const int32_t id = CostIdOf(type);
  // Priced by the cells really changed: at 20 a cell, 4 zoned cells and one removal of 5 cost 85.
  cost = ((budget && id >= 0) ? budget->GetCost(id) : 0) * zoned + charges;
  if (budget) budget->WithdrawFunds(cost);
  return true;
}

// Prices a change of zone without making it. Only cells whose old zone may be replaced count, and
// a building counts by the zone under its location cell.
bool goZoneLayer::CanReZone(uint8_t type, const cTW3CityBounds& bounds, uint32_t& cost) {
  cost = 0;
  uint32_t x0, z0, x1, z1;
  if (!_clipped(bounds, x0, z0, x1, z1)) return false;
  const bool single = x0 == x1 && z0 == z1;
  uint32_t cells = 0;
  for (uint32_t x = x0; x <= x1; ++x)
    for (uint32_t z = z0; z <= z1; ++z) {
      const uint8_t zone = m_grid.At(x, z);
      if (zone == type || land::IsWater(m_city, x, z)) continue;
      // A lone cell has to be flat but may have any old zone; in a larger rectangle the old zone
      // decides and slopes are not tested.
      if (single ? !land::IsFlatCell(m_city, x, z) : !testOldZoneForReZone(zone, true)) continue;
      if (goOccupant* occ = _surfaceAt(x, z)) {
        if (!occ->CanUserRemove()) continue;
        uint32_t ax = 0, az = 0;
        // The location cell speaks for the whole building, so each cell it covers gets the same
        // answer. Landfill is not accepted here, though it is for the ground itself.
        occ->GetLocationInCellCoords(ax, az);
        if (!InBounds(ax, az) || !testOldZoneForReZone(m_grid.At(ax, az), false)) continue;
      }
      ++cells;
    }
  // Nothing is removed when rezoning, so there are no extra charges.
  return _priceResult(type, cells, 0, cost);
}

// ---------------------------------------------------------------------------
// Preview

void goZoneLayer::BeginTemporaryMode() {
  // A second call is ignored; it would otherwise save the sending flag after the preview had
  // switched it off.
  if (m_temporaryMode) return;
  m_savedSending = IsSendingCityChanges();
  SetSendingCityChanges(false);
  m_temporaryMode = true;
}

void goZoneLayer::EndTemporaryMode() {
  if (!m_temporaryMode) return;
  // The mode must end before the undo. SetValue would otherwise record each restored cell as a new
  // change, and the list would refill while it is being emptied.
  m_temporaryMode = false;
  // Newest first: a cell written twice ends at the value it had before the first write.
  TempMod mod;
  while (m_tempMods.removeFirst(&mod))
    if (InBounds(mod.x, mod.z)) SetValue(mod.x, mod.z, mod.old);
  // Sending resumes only after the cells are back, so the undo stays as quiet as the preview, and
  // only if it was on before.
  if (m_savedSending) SetSendingCityChanges(true);
}

// ---------------------------------------------------------------------------
// Occupants

e_evResult goZoneLayer::onOccupantInserted(const goOccupantManager::geInserted* ev) {
  occupantChanged(0, ev->occupant);
  return EV_RESULT_NONE;
}

e_evResult goZoneLayer::onOccupantRemoved(const goOccupantManager::geRemoved* ev) {
  occupantChanged(1, ev->occupant);
  return EV_RESULT_NONE;
}

// Keeps the zone grid and the filled demand in step with the surface; changeType is 0 for an
// insertion and 1 for a removal.
void goZoneLayer::occupantChanged(int changeType, goOccupant* occ) {
  if (!occ) return;
  // When an occupant leaves, the cells marked as a plopped building under it become unzoned. Cells
  // with any other zone keep it.
  if (changeType == 1 && m_grid.IsValid()) {
    sIGZRectUint32 r;
    occ->GetBoundingRectInCellCoords(r);
    for (uint32_t x = r.x0; x <= r.x1 && x < m_cellsX; ++x)
      for (uint32_t z = r.z0; z <= r.z1 && z < m_cellsZ; ++z)
        if (m_grid.At(x, z) == kPloppedBuilding) SetValue(x, z, kUndefinedZone);
  }
  int32_t weight = 1;
  if (goBuilding* b = hxCast<goBuilding>(occ)) {
    weight = int32_t(int8_t(b->SizeInCellsX() * b->SizeInCellsZ()));
    const uint32_t low = b->GetOccupancyState() & 0xFF;
    // A building counts towards demand only while its low state byte is 1 or 4. The grid was
    // updated above regardless.
    if (low != 1 && low != 4) return;
  }
  // Only entries already in the map are updated. An effect of 3 from a 2 by 2 building adds 12
  // when it arrives and takes 12 off when it leaves; occupants that are not buildings weigh 1.
  for (DemandMap::Node* n = m_filledDemand.getFirst(); n; n = n->next) {
    const int32_t d = land::SupplyEffect(m_city, n->key, occ->getClass());
    if (d) n->value += changeType == 0 ? d * weight : -d * weight;
  }
}

// ---------------------------------------------------------------------------
// Cheat codes

e_evResult goZoneLayer::_processCheatCode(const evCheatCode* ev) {
  Game* game = findAncestor<Game>();
  auto changeYear = [&](unsigned year) {
    // Without a game above this layer the date codes do nothing, though they still count as
    // handled.
    if (game) game->ChangeDate(0, 0, year);
  };
  // Entering a switch code again turns its cheat off. The date codes act once and leave no state
  // here.
  if (s_matches(ev, "owls glide")) m_cheat[0] = !m_cheat[0];
  else if (s_matches(ev, "walnut")) changeYear(1900);
  else if (s_matches(ev, "pebble")) changeYear(1965);
  else if (s_matches(ev, "otter")) changeYear(1985);
  else if (s_matches(ev, "otter cousin")) changeYear(2015);
  else if (s_matches(ev, "hop onward")) { if (game) game->SkipYears(20); }
  else if (s_matches(ev, "hop rewind")) { if (game) game->SkipYears(-20); }
  else if (s_matches(ev, "giant stride")) { if (game) game->SkipYears(50); }
  else if (s_matches(ev, "demolish town")) m_cheat[1] = !m_cheat[1];
  else return EV_RESULT_NONE;
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// Life cycle

void goZoneLayer::BindDevelopers(bool newCity) {
  // Zone numbers not set below keep a null entry, which later loops over the table have to test
  // for.
  for (goZoneDeveloper*& d : m_developers) d = nullptr;
  m_developers[1] = m_devResLow;
  m_developers[2] = m_devResMed;
  m_developers[3] = m_devResHigh;
  m_developers[5] = m_devComLow;
  m_developers[6] = m_devComMed;
  m_developers[7] = m_devComHigh;
  m_developers[9] = m_devIndLow;
  m_developers[10] = m_devIndMed;
  m_developers[11] = m_devIndHigh;
  m_developers[14] = m_devAirport;
  m_developers[15] = m_devSeaport;
  m_developers[17] = m_devLandfill;
  // Init runs after the whole table is filled, so a developer that looks up another one finds it
  // in place.
  for (goZoneDeveloper* d : m_developers)
    if (d) d->Init(m_city, newCity);
}

// Sizes the layer to the city, builds or accepts the grid, sets up the development pass and binds
// the developers. On a false return the later steps have not run.
bool goZoneLayer::_Init(bool newCity) {
  if (!m_city) return false;
  m_cellsX = m_city->CellCountX();
  m_cellsZ = m_city->CellCountZ();
  if (!m_transportFilter) m_transportFilter = new cTW3SimTransportFilter;
  if (!m_roadFilter) m_roadFilter = new cTW3SimRoadFilter;
  // A loaded grid must match the city (a corrupt save otherwise); a missing
  // one is rebuilt empty.
  if (!newCity && m_grid.IsValid() && (m_grid.Width() != m_cellsX || m_grid.Height() != m_cellsZ)) {
    TW_LOG_ERROR("the saved zone grid is %ux%u, the city %ux%u\f", m_grid.Width(),
                          m_grid.Height(), m_cellsX, m_cellsZ);
    return false;
  }
  // For a loaded city without a grid, the saved counts describe cells that are gone, so all cells
  // are counted as zone 0. A new city gets the same further down.
  if (newCity || !m_grid.IsValid()) {
    ++m_gridChanges;
    if (!m_grid.Create(m_cellsX, m_cellsZ)) return false;
    if (!newCity) {
      memset(mZoneCount, 0, sizeof mZoneCount);
      mZoneCount[0] = m_cellsX * m_cellsZ;
    }
  }
  if (!m_devResultGrid.Create(m_cellsX, m_cellsZ)) return false;
  // A day handles a thirtieth of the map, up to the cap. A map of 64 by 64 has 4096 cells and a
  // batch of 136, so a pass ends on the 31st day.
  m_batchSize = std::min<uint32_t>(m_cellsX * m_cellsZ / 30, kMaxDailyBatch);
  m_itX0 = m_itZ0 = 0;
  m_itX1 = std::max<int32_t>(int32_t(m_cellsX) - 1, 0);
  m_itZ1 = std::max<int32_t>(int32_t(m_cellsZ) - 1, 0);
  // The fresh order must exist before a saved pass is put over it, because _resumePass copies into
  // this array and compares its size.
  _restartIterator();
  _nextCell();
  // Moving the saved pass out means it can be used only once, and for a new city it is simply
  // dropped.
  const std::unique_ptr<SavedPass> saved = std::move(m_savedPass);
  if (!newCity && saved && !_resumePass(*saved)) {
    TW_LOG_ERROR("^Rthe saved development pass does not fit the city: the save is corrupt.^^\f");
    return false;
  }
  // Clears whatever the counters and maps held before. All cells of a new city start as zone 0.
  if (newCity) {
    m_filledDemand.clear();
    m_devResults.clear();
    m_accumDevResults.clear();
    memset(mAccumUndevCellCount, 0, sizeof mAccumUndevCellCount);
    memset(mUndevCellCount, 0, sizeof mUndevCellCount);
    memset(mZoneCount, 0, sizeof mZoneCount);
    mZoneCount[0] = m_cellsX * m_cellsZ;
    mAccumNumAbandonCells = mNumAbandonCells = mAccumNumUndevCells = mNumUndevCells = 0;
  }
  BindDevelopers(newCity);
  if (Game* game = findAncestor<Game>()) game->addUniqueListener<&goZoneLayer::_processCheatCode>(this);
  // The cheats are off each time a city starts.
  for (bool& c : m_cheat) c = false;
  return true;
}

bool goZoneLayer::SavedPass::Fits(uint32_t w, uint32_t h) const {
  const uint32_t n = std::min<uint32_t>(w * h, 65536);
  // next is the number of cells already handed out, so it runs from 1 to n. State 2 must go with
  // the last one: on a 64 by 64 map, next = 4096 needs state 2 and 4095 needs state 1.
  if (n == 0 || order.size() != n || results.size() != size_t(w) * h || next == 0 || next > n ||
      (state != 1 && state != 2) || (state == 2) != (next == n) || x >= w || z >= h)
    return false;
  // The order has n entries, so with none out of range and none repeated it holds each cell number
  // exactly once.
  std::vector<bool> seen(n, false);
  for (uint16_t c : order) {
    if (c >= n || seen[c]) return false;
    seen[c] = true;
  }
  // 0 is a cell without a result; 1 to 18 are the results doDailySim stores.
  for (uint8_t r : results)
    if (r > 18) return false;
  return true;
}

bool goZoneLayer::_resumePass(const SavedPass& saved) {
  // All tests come before the first copy, so a refused pass leaves the fresh one intact. The size
  // test also keeps the copy within m_itPerm.
  if (!m_itPerm || !m_devResultGrid.IsValid() || !saved.Fits(m_devResultGrid.Width(), m_devResultGrid.Height()) ||
      saved.order.size() != size_t(m_itSize))
    return false;
  std::copy(saved.order.begin(), saved.order.end(), m_itPerm);
  std::copy(saved.results.begin(), saved.results.end(), &m_devResultGrid.At(0, 0));
  m_itIndex = int32_t(saved.next);
  m_itState = uint8_t(saved.state);
  // The saved cell had been handed out but not yet developed, so the next day begins with it.
  m_current = sIGZPointXZUint32{saved.x, saved.z};
  m_passCount = saved.passes;
  return true;
}

bool goZoneLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  // The developers are shut down first, while the filters and the grid still exist.
  for (goZoneDeveloper* d : m_developers)
    if (d) d->Shutdown();
  if (Game* game = findAncestor<Game>()) game->removeListener<&goZoneLayer::_processCheatCode>(this);
  delete m_transportFilter;
  delete m_roadFilter;
  m_transportFilter = nullptr;
  m_roadFilter = nullptr;
  m_devResultGrid.Destroy();
  // With the grid gone GetValue answers false and doDailySim returns at once.
  m_grid.Destroy();
  ++m_gridChanges;
  return true;
}

bool goZoneLayer::SimulationBegin() {
  // The first developer that refuses stops the start, before the grid is swept and the listeners
  // are added.
  for (goZoneDeveloper* d : m_developers)
    if (d && !d->SimulationBegin()) return false;
  goOccupantManager* surface = _manager(0);
  if (m_grid.IsValid()) {
    for (uint32_t x = 0; x < m_cellsX; ++x)
      for (uint32_t z = 0; z < m_cellsZ; ++z) {
        // Only zoned cells on ground that is not level are corrected; the rest stay untouched.
        if (m_grid.At(x, z) == kUndefinedZone || land::IsLevelCell(m_city, x, z)) continue;
        SetValue(x, z, kUndefinedZone);
        // A crooked building leaves every level it stands on, as demolition takes it.
        if (goOccupant* occ = _surfaceAt(x, z); occ && !land::IsNetwork(occ)) {
          for (int level = 0; level < 3; ++level)
            if (goOccupantManager* m = _manager(level); m && occ->TestIsInCityFlag(m->GetMask()))
              m->RemoveOccupant(occ);
        }
        TW_LOG_WARNING(
            "Found a crooked zoned cell at (%d, %d); it has been dezoned and any building on it has been removed.\f",
            int(x), int(z));
      }
  }
  if (surface) {
    // Listening begins after the sweep, so the removals made there are not counted by
    // occupantChanged.
    surface->addUniqueListener<&goZoneLayer::onOccupantInserted>(this);
    surface->addUniqueListener<&goZoneLayer::onOccupantRemoved>(this);
  }
  return cLayerAgent::SimulationBegin();
}

bool goZoneLayer::SimulationEnd() {
  // The base class stops first, the reverse of SimulationBegin, where it starts last.
  cLayerAgent::SimulationEnd();
  if (goOccupantManager* surface = _manager(0)) surface->removeListeners(this);
  return true;
}

// ---------------------------------------------------------------------------
// Saved state: the grid, the filled demand and the two result maps, each map
// as a count and two little-endian buffers.

namespace {

// Writing byte by byte makes the saved form the same on any machine: 0x01020304 is stored as 4, 3,
// 2, 1.
void putU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
// Each byte is widened before its shift; otherwise a high byte of 128 or more would be shifted
// into the sign bit of an int.
uint32_t getU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Writes "<name>_Count" and, when there are entries, "<name>_Keys" (keyBytes
// each) and "<name>_Data" (4 bytes each).
template <class M, class KeyFn, class DataFn>
bool saveMap(gvFileIter* it, const char* name, const M& map, uint32_t keyBytes, KeyFn key, DataFn data) {
  char buf[64];
  uint32_t n = uint32_t(map.getCount());
  snprintf(buf, sizeof buf, "%s_Count", name);
  // The count is written even when it is 0; the buffers follow only for a map with entries.
  if (!it->updateValue(buf, &n, 0u)) return false;
  if (n == 0) return true;
  uint8_t* keys = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, n * keyBytes));
  uint8_t* values = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, n * 4));
  bool ok = keys && values;
  if (ok) {
    // A key writer may fill less than keyBytes: putRzp sets 5 of its 8 bytes. Clearing first gives
    // the others a fixed value in the save.
    memset(keys, 0, n * keyBytes);
    uint32_t i = 0;
    // Both buffers are filled in one walk, so place i holds the key and the value of the same
    // entry.
    for (auto* node = map.getFirst(); node; node = node->next, ++i) {
      key(keys + i * keyBytes, node->key);
      putU32(values + i * 4, data(node->value));
    }
    snprintf(buf, sizeof buf, "%s_Keys", name);
    ok = it->updateValue(buf, static_cast<void*>(keys), n * keyBytes) != GV_FAILED;
    snprintf(buf, sizeof buf, "%s_Data", name);
    ok = ok && it->updateValue(buf, static_cast<void*>(values), n * 4) != GV_FAILED;
  }
  MemoryManager::Free(MEM_TEMP, keys);
  MemoryManager::Free(MEM_TEMP, values);
  return ok;
}

// Reads the count and buffers of a map; false when a value is missing or its
// buffer length does not match the count. `add` takes each key buffer and value.
template <class AddFn>
bool loadMap(gvFileIter* it, const char* name, uint32_t keyBytes, AddFn add) {
  char buf[64];
  snprintf(buf, sizeof buf, "%s_Count", name);
  // A group without the count (a new city's data) holds no entries.
  if (it->getValueType(buf).type == VAL_UNKNOWN) return true;
  uint32_t n = 0;
  if (it->updateValue(buf, &n, 0u) != GV_READ) return false;
  if (n == 0) return true;
  // A limit for damaged counts. With 8-byte keys it keeps the buffer to 8 MiB and the products
  // below far from overflowing 32 bits.
  if (n > 0x100000) return false;
  char keyName[64], dataName[64];
  snprintf(keyName, sizeof keyName, "%s_Keys", name);
  snprintf(dataName, sizeof dataName, "%s_Data", name);
  const ValueType kt = it->getValueType(keyName), dt = it->getValueType(dataName);
  // Type and length must match the count before anything is read, so the reads fit the buffers
  // allocated next.
  if (kt.type != VAL_BUFFER || kt.count != n * keyBytes || dt.type != VAL_BUFFER || dt.count != n * 4) return false;
  uint8_t* keys = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, n * keyBytes));
  uint8_t* values = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, n * 4));
  bool ok = keys && values && it->updateValue(keyName, static_cast<void*>(keys), n * keyBytes) == GV_READ &&
            it->updateValue(dataName, static_cast<void*>(values), n * 4) == GV_READ;
  // Entries are handed over only when both buffers have been read in full.
  for (uint32_t i = 0; ok && i < n; ++i) add(keys + i * keyBytes, getU32(values + i * 4));
  MemoryManager::Free(MEM_TEMP, keys);
  MemoryManager::Free(MEM_TEMP, values);
  return ok;
}

// Layout of a result key: the result in bytes 0 to 3 and the zone in byte 4. The loader reads the
// same places.
void putRzp(uint8_t* p, const goZoneLayer::_rzp& k) {
  putU32(p, uint32_t(k.result));
  p[4] = k.zone;
}

}  // namespace

bool goZoneLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  // Without a grid the block is left out, and loading accepts a save that has none.
  if (m_grid.IsValid() &&
      it->updateValue("CellMap", static_cast<void*>(const_cast<uint8_t*>(m_grid.Data())), uint32_t(m_grid.ByteSize())) == GV_FAILED)
    return false;
  auto demandKey = [](uint8_t* p, int32_t k) { putU32(p, uint32_t(k)); };
  // Demand can be negative; it passes through the unsigned form and is cast back on loading, so -5
  // returns as -5.
  auto demandData = [](int32_t v) { return uint32_t(v); };
  auto resultData = [](uint32_t v) { return v; };
  if (!saveMap(it, "FilledDemand", m_filledDemand, 4, demandKey, demandData)) return false;
  if (!saveMap(it, "DevResultMap", m_devResults, 8, putRzp, resultData)) return false;
  if (!saveMap(it, "AccumDevResultMap", m_accumDevResults, 8, putRzp, resultData)) return false;
  // The pass where it stands: its order (16-bit little-endian cell numbers),
  // the next place in it, its state, the cell it is on and the results grid.
  if (m_itPerm && m_itSize > 0 && m_devResultGrid.IsValid()) {
    std::vector<uint8_t> order(size_t(m_itSize) * 2);
    for (int32_t i = 0; i < m_itSize; ++i) {
      // Low byte first: cell number 300 is stored as 44 and 1.
      order[size_t(i) * 2] = uint8_t(m_itPerm[i]);
      order[size_t(i) * 2 + 1] = uint8_t(m_itPerm[i] >> 8);
    }
    // next is the place after the current cell, so that cell's coordinates are stored as well; the
    // order alone would resume one cell too late.
    uint32_t next = uint32_t(m_itIndex), state = m_itState, x = m_current.x, z = m_current.z, passes = m_passCount;
    // One value that cannot be written fails the whole save, because loading needs all of them
    // once DevOrder is present.
    if (it->updateValue("DevOrder", static_cast<void*>(order.data()), uint32_t(order.size())) == GV_FAILED ||
        !it->updateValue("DevOrderNext", &next, 0u) || !it->updateValue("DevOrderState", &state, 0u) ||
        !it->updateValue("DevCellX", &x, 0u) || !it->updateValue("DevCellZ", &z, 0u) ||
        !it->updateValue("PassCount", &passes, 0u) ||
        it->updateValue("DevResultGrid", static_cast<void*>(const_cast<uint8_t*>(m_devResultGrid.Data())),
                        uint32_t(m_devResultGrid.ByteSize())) == GV_FAILED)
      return false;
  }
  return cLayerAgent::_postSaveObject(it, reference, settings);
}

bool goZoneLayer::_postLoadObject(gvFileIter* it, bool settings) {
  // A settings load carries no city state, so the grid and the maps are not touched.
  if (settings) return cLayerAgent::_postLoadObject(it, settings);
  // The grid must be the city's size when the city is known, and square
  // otherwise; anything else is a corrupt save.
  const ValueType t = it->getValueType("CellMap");
  if (t.type != VAL_UNKNOWN) {
    // Finds the smallest side whose square reaches the count: 4096 gives 64. For 5000 it gives 71,
    // whose square is 5041, so the block is refused when the city's size is unknown. The limit of
    // 256 ends the search for huge counts.
    uint32_t side = 0;
    while (side * side < t.count && side <= 256) ++side;
    const goCity* city = findAncestor<goCity>();
    const bool sized = city && city->CellCountX() && city->CellCountZ();
    const bool fits = t.type == VAL_BUFFER && t.count > 0 &&
                      (sized ? t.count == city->CellCountX() * city->CellCountZ() : side * side == t.count);
    if (!fits) {
      TW_LOG_ERROR("\"CellMap\" of %u bytes does not fit the city\f", t.count);
      return false;
    }
    const uint32_t w = sized ? city->CellCountX() : side, h = sized ? city->CellCountZ() : side;
    // Read into a separate grid first, so a short read or a bad zone number leaves m_grid as it
    // was.
    CellMap<MEM_OBJECT, uint8_t> grid;
    if (!grid.Create(w, h) || it->updateValue("CellMap", static_cast<void*>(&grid.At(0, 0)), t.count) != GV_READ) return false;
    // Zone numbers index the tables of counts and costs, so a value outside them must not get in.
    for (uint32_t i = 0; i < t.count; ++i)
      if (grid.Data()[i] >= kZoneTypeCount) {
        TW_LOG_ERROR("\"CellMap\" holds zone %u at cell %u, %u\f",
                              unsigned(grid.Data()[i]), i / h, i % h);
        return false;
      }
    m_grid.Create(w, h);
    memcpy(&m_grid.At(0, 0), grid.Data(), grid.ByteSize());
    ++m_gridChanges;
    // The cell counts are set with the grid, before _Init compares the grid with the city.
    m_cellsX = w;
    m_cellsZ = h;
  }
  // The three maps are filled here and moved over only when all have loaded, so a damaged block
  // does not leave them half replaced.
  DemandMap demand;
  ResultMap results, accum;
  auto addDemand = [&](const uint8_t* k, uint32_t v) { demand[int32_t(getU32(k))] = int32_t(v); };
  // Builds the adder for one result map. The key is taken apart as putRzp wrote it, with the zone
  // in byte 4.
  auto addTo = [](ResultMap& m) {
    return [&m](const uint8_t* k, uint32_t v) { m[_rzp{int32_t(getU32(k)), k[4]}] = v; };
  };
  if (!loadMap(it, "FilledDemand", 4, addDemand) || !loadMap(it, "DevResultMap", 8, addTo(results)) ||
      !loadMap(it, "AccumDevResultMap", 8, addTo(accum))) {
    TW_LOG_ERROR("damaged zone result blocks\f");
    return false;
  }
  auto move = [](auto& from, auto& to) {
    // Old entries are cleared first; otherwise keys that the save does not have would survive the
    // load.
    to.clear();
    for (auto* n = from.getFirst(); n; n = n->next) to[n->key] = n->value;
  };
  move(demand, m_filledDemand);
  move(results, m_devResults);
  move(accum, m_accumDevResults);
  // The pass where it stood; a save without it starts a new pass.
  m_savedPass.reset();
  const ValueType order = it->getValueType("DevOrder"), grid = it->getValueType("DevResultGrid");
  if (order.type != VAL_UNKNOWN) {
    auto saved = std::make_unique<SavedPass>();
    // The order takes two bytes a cell, so an odd length cannot be right. The results must be
    // present along with it.
    bool ok = order.type == VAL_BUFFER && order.count % 2 == 0 && grid.type == VAL_BUFFER && grid.count > 0;
    if (ok) {
      std::vector<uint8_t> bytes(order.count);
      saved->results.resize(grid.count);
      ok = it->updateValue("DevOrder", static_cast<void*>(bytes.data()), order.count) == GV_READ &&
           it->updateValue("DevResultGrid", static_cast<void*>(saved->results.data()), grid.count) == GV_READ &&
           it->updateValue("DevOrderNext", &saved->next, 0u) == GV_READ &&
           it->updateValue("DevOrderState", &saved->state, 0u) == GV_READ &&
           it->updateValue("DevCellX", &saved->x, 0u) == GV_READ &&
           it->updateValue("DevCellZ", &saved->z, 0u) == GV_READ &&
           it->updateValue("PassCount", &saved->passes, 0u) == GV_READ;
      saved->order.resize(order.count / 2);
      // Joins the two bytes again, low byte first: 44 and 1 give 300.
      for (size_t i = 0; i < saved->order.size(); ++i)
        saved->order[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    // It must fit the grid read above (the city's side).
    const uint32_t w = m_grid.IsValid() ? m_grid.Width() : 0, h = m_grid.IsValid() ? m_grid.Height() : 0;
    if (!ok || !saved->Fits(w, h)) {
      TW_LOG_ERROR("^Rthe development pass does not fit the city: the save is corrupt.^^\f");
      return false;
    }
    // Kept until _Init, since the order it replaces is allocated only there.
    m_savedPass = std::move(saved);
  }
  return cLayerAgent::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
