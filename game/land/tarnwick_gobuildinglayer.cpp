// The building layer: creation, insertion and removal of buildings, site
// checks and placement, restoring after a load, occupant counts by class,
// the building centre and the default looks of buildings in special states.
#include "game/land/tarnwick_gobuildinglayer.h"

#include <algorithm>

#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gozonebuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/log/logServer.h"
#include "platform/object/objSerial.h"

namespace Tarnwick {

// name                  member                default
HX_CLASS_IMPL_EX(goBuildingLayer, "goBuildingLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("DefaultBuildingMap", m_defaultBuildingMap);
  REG_CHILD_FILTER("Tarnwick::goBuilding", CHILD_FILTER_ALLOW);
}

// Root of the tree that _Init loads from the map file. A loaded object that does not cast to this
// type is destroyed, and the layer runs on without default looks.
HX_CLASS_IMPL_IN(DefaultBuildingMap, &Tarnwick::s_typeInfo, objTree) {
  REG_CHILD_FILTER("Tarnwick::goBuildingLayer::DefaultData", CHILD_FILTER_ALLOW);
}

// name                 member           mask / converter                    default
HX_CLASS_IMPL_EX(goBuildingLayer::DefaultData, "DefaultData", &goBuildingLayer::s_typeInfo,
                 &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  // The five masks share m_state, and GetDefaultData compares that whole value with the low byte
  // of a building's occupancy state. A record therefore fits one exact combination: one marked
  // Abandoned and FireDamaged does not fit a building that is only abandoned.
  REG_MASK  ("Occupied",          m_state,         goBuildingLayer::kOccupied,          false);
  REG_MASK  ("Abandoned",         m_state,         goBuildingLayer::kAbandoned,         false);
  REG_MASK  ("UnderConstruction", m_state,         goBuildingLayer::kUnderConstruction, false);
  REG_MASK  ("Destroyed",         m_state,         goBuildingLayer::kDestroyed,         false);
  REG_MASK  ("FireDamaged",       m_state,         goBuildingLayer::kFireDamaged,       false);
  REG_VALUE ("Littered",          m_littered,      false);
  // A record left without a class is skipped by GetDefaultData.
  REG_CUSTOM("BuildingClass",     m_buildingClass, cvt_Class,                           nullptr);
  // Compared with the building's size in X only. The default of 0 fits no building that is at
  // least one cell wide.
  REG_VALUE ("LotSize",           m_lotSize,       (signed char)0);
  REG_VALUE ("Filler",            m_filler,        false);
  REG_CHILD_FILTER("Tarnwick::goBuildingLayer::BuildingData", CHILD_FILTER_ALLOW);
}

// name    member   default
HX_CLASS_IMPL_EX(goBuildingLayer::BuildingData, "BuildingData", &goBuildingLayer::s_typeInfo, &objNode::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_FILE("File", m_file);
}

// On failure this returns before touching m_data, so whatever was held before stays. The old
// reference is given up only once the new one has been acquired.
bool goBuildingLayer::BuildingData::load() {
  AssetRef ref;
  if (!land::AcquireData(m_file, &goOccupant::Data::s_typeInfo, ref)) return false;
  m_data.release();
  m_data = ref;
  return true;
}

// The asset's real type is checked before the narrowing cast, so the result is null both when
// nothing was loaded and when the asset is some other kind of data.
const goOccupant::Data* goBuildingLayer::BuildingData::getData() const {
  Asset* a = m_data.getAsset();
  IInstanceObject::Data* d = a ? static_cast<IInstanceObject::Data*>(a) : nullptr;
  return hxIsA<goOccupant::Data>(d) ? static_cast<const goOccupant::Data*>(d) : nullptr;
}

// A map file of -1 stands for none. The bounds stay empty until _Init knows the size of the city.
goBuildingLayer::goBuildingLayer()
    : m_defaultBuildingMap(-1),
      m_mapBounds(land::EmptyBounds()),
      m_defaultMap(nullptr),
      m_meanX(0), m_meanZ(0), m_sumX(0), m_sumZ(0), m_count(0), m_lastRefusal(kSiteClear) {}

// The layer owns the loaded map. _Init and _Shutdown also destroy it but set the pointer to null,
// which keeps it from being destroyed twice here.
goBuildingLayer::~goBuildingLayer() {
  if (m_defaultMap) m_defaultMap->destroy();
}

bool goBuildingLayer::_hasGame() const { return findAncestor<Game>() != nullptr; }

// ---------------------------------------------------------------------------
// Creation and insertion

bool goBuildingLayer::CreateBuilding(const goOccupant::Data* data, goOccupant** out) {
  // Cleared first, so that the caller holds null after each failure below.
  if (out) *out = nullptr;
  const Class* cls = data ? data->getInstanceClass() : nullptr;
  if (!cls || !cls->isA(&goBuilding::s_typeInfo)) {
    TW_LOG_ERROR("Could NOT acquire the buildings GZCLSID\f");
    return false;
  }
  goBuilding* b = hxCast<goBuilding>(data->_createInstance());
  if (!b) return false;
  // In temporary mode the building is not made a child of the layer. Otherwise, or when there is
  // no city, it is attached before Init runs, and a failed Init destroys it again.
  if (!m_city || !m_city->IsTemporaryMode()) _addChild(b, getLastChild());
  if (!b->Init(m_city)) {
    TW_LOG_ERROR("Failed to initialize the building\f");
    b->destroy();
    return false;
  }
  if (out) *out = b;
  // Only buildings that keep a birthdate get one, taken from the simulation's date rather than the
  // real clock.
  if (b->HasBirthdate() && m_city) b->SetBirthdate(m_city->GetSimDate());
  return true;
}

// The reference is held until the building has been created from the data, and only then released.
bool goBuildingLayer::CreateBuilding(const HX_FILE_REF& file, goOccupant** out) {
  if (out) *out = nullptr;
  if (!_hasGame()) return false;
  AssetRef ref;
  const goOccupant::Data* data = land::AcquireData(file, &goOccupant::Data::s_typeInfo, ref);
  if (!data) {
    TW_LOG_ERROR("could not acquire attrib from occ attrib cache! %s\f",
                          File::getFilename(file));
    return false;
  }
  const bool ok = CreateBuilding(data, out);
  ref.release();
  return ok;
}

// Puts the building into one occupant manager per layer bit: a flag of 5 (1 + 4) means managers 0
// and 2. A false result can come after some managers have already accepted it, so the caller must
// take the building out again, as PlaceBuilding does through RemoveBuilding.
bool goBuildingLayer::InsertBuilding(goBuilding* b) {
  if (!b || !m_city) return false;
  sIGZRectUint32 r;
  b->GetBoundingRectInCellCoords(r);
  // A building off the map (a damaged record) has no land to stand on.
  if (r.x0 > r.x1 || r.z0 > r.z1 || r.x1 >= m_city->CellCountX() || r.z1 >= m_city->CellCountZ()) return false;
  // The building stands at the lowest of its four outer vertices. Cells x0..x1 are bounded by
  // vertices x0..x1 + 1, hence the added ones; corners at 10, 10, 12 and 11 give 10.
  const uint8_t alt = std::min({land::VertexAltitude(m_city, r.x0, r.z0), land::VertexAltitude(m_city, r.x0, r.z1 + 1),
                                land::VertexAltitude(m_city, r.x1 + 1, r.z0),
                                land::VertexAltitude(m_city, r.x1 + 1, r.z1 + 1)});
  b->SetAlt(alt);
  const uint32_t layers = b->GetOccLayerFlag();
  // The surface bit is required: a building without it is refused before it enters any manager.
  if (!(layers & 1)) return false;
  goOccupantManager* surface = m_city->GetOccupantManager(0);
  if (!surface || !surface->InsertOccupant(b)) return false;
  if (layers & 2) {
    goOccupantManager* m = m_city->GetOccupantManager(1);
    if (!m || !m->InsertOccupant(b)) return false;
  }
  if (layers & 4) {
    goOccupantManager* m = m_city->GetOccupantManager(2);
    return m && m->InsertOccupant(b);
  }
  return true;
}

// Tests each of the three managers separately, because InsertBuilding may have put the building
// into several. Null counts as removed.
bool goBuildingLayer::RemoveBuilding(goBuilding* b) {
  if (!b) return true;
  bool queued = false;
  for (int level = 0; level < 3; ++level) {
    goOccupantManager* m = m_city ? m_city->GetOccupantManager(level) : nullptr;
    if (m && b->TestIsInCityFlag(m->GetMask())) {
      m->RemoveOccupant(b);
      queued = true;
    }
  }
  // A building that left its last manager is on the destroy list; one that
  // never stood on the map is destroyed here.
  if (!queued && !goOccupant::IsOnDestroyList(b)) b->destroy();
  return true;
}

// ---------------------------------------------------------------------------
// Placement

bool goBuildingLayer::PlaceBuilding(const cTW3CityCoord& at, const HX_FILE_REF& file, cTW3CityBounds& changed,
                                    uint32_t& cost, bool free) {
  // The same path as a bare site check, with the last argument asking for the building to be
  // placed as well.
  return CheckPlaceBuilding(at, file, changed, cost, free, kSurface, true);
}
bool goBuildingLayer::PlacePlumbingBuilding(const cTW3CityCoord& at, const HX_FILE_REF& file,
                                            cTW3CityBounds& changed, uint32_t& cost, bool free) {
  return CheckPlaceBuilding(at, file, changed, cost, free, kPlumbing, true);
}

// With place false this only checks and prices the site. With place true it goes on to check the
// funds, create the building and hand it to the other PlaceBuilding, which takes the level and
// cost worked out here.
bool goBuildingLayer::CheckPlaceBuilding(const cTW3CityCoord& at, const HX_FILE_REF& file, cTW3CityBounds& changed,
                                         uint32_t& cost, bool free, e_PlacementType type, bool place) {
  cost = 0;
  // Preset so that the early returns below report it. CheckBuildingSite replaces it once the plot
  // is known to lie on the map.
  m_lastRefusal = kSiteOffMap;
  if (!_hasGame() || !m_city) return false;
  AssetRef ref;
  const goOccupant::Data* data = land::AcquireData(file, &goOccupant::Data::s_typeInfo, ref);
  if (!data) {
    TW_LOG_ERROR("could not acquire attrib from occ attrib cache! %s\f",
                          File::getFilename(file));
    return false;
  }
  const int32_t w = int32_t(data->CellsX()), h = int32_t(data->CellsZ());
  // A cell is 256 units wide, and the bounds name the origins of the first and last cells, both
  // included. Three cells from x = 512 run to 512 + 2 * 256 = 1024, that is cells 2 to 4.
  const cTW3CityBounds plot(at, cTW3CityCoord(at.x + (w - 1) * 256, at.z + (h - 1) * 256, at.altitude));
  // m_mapBounds also ends at the origin of the last cell, so origins are compared with origins and
  // a plot touching the far edge still passes.
  if (plot.min.x < m_mapBounds.min.x || plot.min.z < m_mapBounds.min.z || plot.max.x > m_mapBounds.max.x ||
      plot.max.z > m_mapBounds.max.z) {
    ref.release();
    return false;
  }
  uint8_t level = 0;
  const bool site = CheckBuildingSite(plot, data, changed, cost, level, free, type);
  ref.release();
  if (!site) return false;
  if (!place) return true;
  goBudgetLayer* budget = m_city->GetBudgetLayer();
  // Checked before anything is created or any land is changed. A city without a budget layer
  // cannot pay, so it refuses every placement that has a cost and is not free.
  if (!free && cost && (!budget || budget->GetTotalFunds() < int64_t(cost))) return false;
  goOccupant* created = nullptr;
  if (!CreateBuilding(file, &created) || !created) return false;
  goBuilding* b = static_cast<goBuilding*>(created);
  // InsertBuilding asks the building for its cell rectangle, so the position has to be set before
  // placement.
  b->SetLocation(at);
  return PlaceBuilding(plot, &b, 1, changed, cost, level, free, type);
}

namespace {

// The plot grown by one vertex in x and z (the vertices around its cells).
cTW3CityBounds vertexRect(const cTW3CityBounds& plot) {
  // Cells 2 to 4 span 512 to 1024 as a plot; their vertices are 2 to 5, so the rectangle runs from
  // 512 to 1280.
  return cTW3CityBounds(cTW3CityCoord(plot.min.x, plot.min.z, 0), cTW3CityCoord(plot.max.x + 256, plot.max.z + 256, 0));
}

}  // namespace

// Judges a plot without changing the land or its occupants, and leaves the first reason for
// refusal in m_lastRefusal. The changed area, cost and level are filled for the caller to show or
// pass on to PlaceBuilding. It needs a city, which CheckPlaceBuilding has tested for.
bool goBuildingLayer::CheckBuildingSite(const cTW3CityBounds& plot, const goOccupant::Data* data,
                                        cTW3CityBounds& changed, uint32_t& cost, uint8_t& level, bool free,
                                        e_PlacementType type) {
  cost = 0;
  level = 0;
  changed = land::EmptyBounds();
  m_lastRefusal = kSiteClear;
  goBudgetLayer* budget = m_city->GetBudgetLayer();
  // Charged once for each clearable occupant found on the plot; zero without a budget layer.
  const uint32_t removal = budget ? budget->GetCost(7) : 0;
  // The shift divides by 256 to turn positions into cell indices: 1024 becomes cell 4.
  const int32_t x0 = plot.min.x >> 8, z0 = plot.min.z >> 8, x1 = plot.max.x >> 8, z1 = plot.max.z >> 8;
  bool ok = true;
  uint32_t levelCost = 0;
  if (type != kMarina) {
    // Both loop conditions test ok, so the scan ends at the first water cell.
    for (int32_t x = x0; x <= x1 && ok; ++x)
      for (int32_t z = z0; z <= z1 && ok; ++z)
        if (land::IsWater(m_city, uint32_t(x), uint32_t(z))) ok = false;
    if (!ok) m_lastRefusal = kSiteWater;
    // Only a dry plot is levelled in theory. The level found here is the one PlaceBuilding later
    // applies to the same vertices.
    if (ok) ok = land::GetOptimalLevel(m_city, vertexRect(plot), level, changed, levelCost);
    // A water refusal has already changed the reason, so one that is still kSiteClear means that
    // no level was found.
    if (!ok && m_lastRefusal == kSiteClear) m_lastRefusal = kSiteSlope;
    goDemolitionLayer* demolition = m_city->GetDemolitionLayer();
    if (ok && demolition) {
      uint32_t dirtCost = 0;
      cTW3CityBounds region;
      // Asks about the whole area that levelling would change, not just the plot, since occupants
      // on altered ground must be removable too.
      ok = demolition->CanDemolishFromDirtChange(changed, goDemolitionLayer::kPrivilegeUser, dirtCost, region,
                                                 nullptr, true);
      if (!ok) m_lastRefusal = kSiteOccupied;
    }
  } else {
    // Visits the corners through the bits of c: (0,0), (1,0), (0,1), (1,1). The dirt must lie
    // strictly below the vertex altitude at all four, so a corner with both at 20 makes the cell
    // count as not under water.
    auto underWater = [&](int32_t x, int32_t z) {
      for (int c = 0; c < 4; ++c) {
        const uint32_t vx = uint32_t(x + (c & 1)), vz = uint32_t(z + (c >> 1));
        if (land::DirtAltitude(m_city, vx, vz) >= land::VertexAltitude(m_city, vx, vz)) return false;
      }
      return true;
    };
    for (int32_t x = x0; x <= x1 && ok; ++x)
      for (int32_t z = z0; z <= z1 && ok; ++z)
        if (!underWater(x, z)) ok = false;
    // A marina must also have land close by: at least one cell within two cells of the plot,
    // diagonals included, that is not wholly under water.
    bool shore = false;
    const int32_t mx = int32_t(m_city->CellCountX()) - 1, mz = int32_t(m_city->CellCountZ()) - 1;
    // For a plot over x 10 to 12 the search covers 8 to 14, clamped to the map. The plot's own
    // cells are left out, having just been tested.
    for (int32_t x = std::max(x0 - 2, 0); x <= std::min(x1 + 2, mx) && ok && !shore; ++x)
      for (int32_t z = std::max(z0 - 2, 0); z <= std::min(z1 + 2, mz) && !shore; ++z)
        if ((x < x0 || x > x1 || z < z0 || z > z1) && !underWater(x, z)) shore = true;
    ok = ok && shore;
    // Dry cells inside the plot and a missing shore are reported alike.
    if (!ok) m_lastRefusal = kSiteShore;
  }
  goOccupantManager* surface = m_city->GetOccupantManager(0);
  uint32_t removals = 0;
  // Runs even when the site is already refused, so that the cost still includes the removals.
  if (surface && surface->IsInitialized()) {
    goOccupantIterator it;
    if (surface->GetOccupants(it, &plot, nullptr)) {
      for (goOccupant* o = it.Reset(); o; o = it.Next()) {
        if (land::IsClearable(o)) {
          removals += removal;
        } else {
          // Keeps an earlier reason such as water or slope; occupants are blamed only if the
          // ground itself was fine.
          if (ok) m_lastRefusal = kSiteOccupied;
          ok = false;
        }
      }
      it.Shutdown();
    }
  }
  // Three clearable occupants at 5, levelling at 40 and a building at 200 give 15 + 40 + 200 =
  // 255. With free set the building's price drops out and 55 remains.
  cost = removals + levelCost + ((!free && budget) ? budget->GetCost(data) : 0);
  return ok;
}

// Expects a plot that has passed CheckBuildingSite, with its level and cost. It takes charge of
// the buildings: on failure all of them are removed, and the caller must not use them again.
// Levelling comes first, then clearing, insertion, network and zone updates, and finally payment.
bool goBuildingLayer::PlaceBuilding(const cTW3CityBounds& plot, goBuilding** buildings, uint32_t count,
                                    cTW3CityBounds& changed, uint32_t& cost, uint8_t level, bool free,
                                    e_PlacementType type) {
  auto dropAll = [&]() {
    // Also covers buildings not yet inserted, since RemoveBuilding destroys one that is in no
    // manager.
    for (uint32_t i = 0; i < count; ++i) RemoveBuilding(buildings[i]);
  };
  if (type != kMarina) {
    uint32_t levelCost = 0, dirtCost = 0;
    cTW3CityBounds cleared;
    if (!land::LevelTerrain(m_city, vertexRect(plot), level, changed, levelCost, true)) {
      dropAll();
      return false;
    }
    // Follows the levelling, because it works on the area that LevelTerrain reports as changed.
    if (goDemolitionLayer* demolition = m_city->GetDemolitionLayer())
      demolition->DemolishFromDirtChange(changed, goDemolitionLayer::kPrivilegeUser, free, dirtCost, cleared, true);
  }
  // Clear the plot: flora and power lines the user may remove.
  goOccupantManager* surface = m_city->GetOccupantManager(0);
  cTW3CityBounds lines = land::EmptyBounds();
  // With geomNeeded zero it takes whatever IsClearable accepts; otherwise an occupant must be
  // removable by the user and carry all the bits asked for.
  auto clear = [&](goOccupantManager* m, uint32_t geomNeeded) {
    if (!m || !m->IsInitialized()) return;
    // Occupants are gathered first and removed afterwards, so that the manager does not change
    // while the iterator walks it.
    List<goOccupant*, MEM_TEMP> found;
    goOccupantIterator it;
    if (m->GetOccupants(it, &plot, nullptr)) {
      for (goOccupant* o = it.Reset(); o; o = it.Next()) found.append(o);
      it.Shutdown();
    }
    for (goOccupant* o : found) {
      const bool take = geomNeeded ? (o->CanUserRemove() && (o->GetGeomFlag() & geomNeeded) == geomNeeded)
                                   : land::IsClearable(o);
      if (!take) continue;
      // The place of a power line is noted before its removal, and the places are joined so that
      // one refresh serves them all.
      if (!geomNeeded && land::IsPowerLine(o)) {
        cTW3CityCoord at;
        o->GetLocation(at);
        land::UniteBounds(lines, cTW3CityBounds(at, at));
      }
      m->RemoveOccupant(o);
    }
  };
  clear(surface, 0);
  if (!land::IsEmptyBounds(lines)) land::RefreshNetwork(m_city, lines, 0x20);
  // Plumbing also clears manager 1 under the plot, but only of occupants that are both network and
  // water pieces.
  if (type == kPlumbing) clear(m_city->GetOccupantManager(1), land::kGeomNetwork | land::kGeomWater);

  for (uint32_t i = 0; i < count; ++i) {
    // Set before insertion, because onOccupantInserted counts a building only if it is occupied by
    // then.
    buildings[i]->SetOccupancyState(kOccupied);
    if (!InsertBuilding(buildings[i])) {
      dropAll();
      return false;
    }
  }
  const int32_t x0 = plot.min.x >> 8, z0 = plot.min.z >> 8, x1 = plot.max.x >> 8, z1 = plot.max.z >> 8;
  // The networks are refreshed once the buildings stand in the managers, so the refresh can take
  // them into account.
  if (type == kPlumbing) land::RefreshNetwork(m_city, plot, 8);
  if (type == kSubway) land::RefreshNetwork(m_city, plot, 0x10);
  if (type == kMarina)
    for (int32_t x = x0; x <= x1; ++x)
      for (int32_t z = z0; z <= z1; ++z) land::BlockCell(m_city, uint32_t(x), uint32_t(z), true);
  // Both corners are included, so the whole plot is marked as holding a placed building.
  if (goZoneLayer* zones = m_city->GetZoneLayer(); zones && zones->HasGrid())
    zones->SetValue(uint32_t(x0), uint32_t(z0), uint32_t(x1), uint32_t(z1), uint8_t(goZoneLayer::kPloppedBuilding));
  // Payment comes last, after each step that can fail, so a failed placement costs nothing.
  if (!free)
    if (goBudgetLayer* budget = m_city->GetBudgetLayer()) budget->WithdrawFunds(cost);
  return true;
}

// ---------------------------------------------------------------------------
// Default looks

const goOccupant::Data* goBuildingLayer::GetDefaultData(const goBuilding* b) const {
  // Picks the record whose state, lot size and litter fit and whose class is nearest above the
  // building's own. For a class at depth 5, records for depths 3 and 4 score 2 and 1, so the
  // second wins. On a tie the earlier record stays.
  if (!b || !m_defaultMap) return nullptr;
  const goZoneBuilding::Data* zd = hxCast<goZoneBuilding::Data>(b->getData());
  const Class* cls = b->getClass();
  const DefaultData* best = nullptr;
  int bestDepth = 0x7FFF;
  for (DefaultData* d = m_defaultMap->findChild<DefaultData>(); d; d = m_defaultMap->findChild<DefaultData>(d)) {
    if (!d->m_buildingClass || !cls->isA(d->m_buildingClass)) continue;
    if (int32_t(b->SizeInCellsX()) != d->m_lotSize) continue;
    if ((b->GetOccupancyState() & 0xFF) != d->m_state) continue;
    if (b->GetOccupancyStateFlag(kLittered) != d->m_littered) continue;
    // The filler mark matters only for zone buildings; for others zd is null and the record's
    // value is ignored.
    if (zd && ((zd->m_placementInfo & goZoneBuilding::kFiller) != 0) != d->m_filler) continue;
    // A record without looks is passed over, so that it cannot hide a usable one for a more
    // distant class.
    if (!d->findChild<BuildingData>()) continue;
    const int depth = int(cls->getDepth()) - int(d->m_buildingClass->getDepth());
    if (depth < bestDepth) {
      best = d;
      bestDepth = depth;
      // Zero means the very same class, which no later record can beat.
      if (depth == 0) break;
    }
  }
  // Only the first look of the winning record is used, and the result is null if that look failed
  // to load.
  const BuildingData* data = best ? best->findChild<BuildingData>() : nullptr;
  return data ? data->getData() : nullptr;
}

// Gives -1, the value for no file, when no record fits or its data is missing.
HX_FILE_REF goBuildingLayer::GetDefaultVisual(const goBuilding* b) const {
  const goOccupant::Data* d = GetDefaultData(b);
  return d ? d->m_visual : HX_FILE_REF(-1);
}

// ---------------------------------------------------------------------------
// Tracking, centre and agents

int32_t goBuildingLayer::CheckOccupantTracking(const Class* cls) const {
  // A class that was never counted has no entry and reads as zero.
  const int32_t* v = m_tracking.find(cls);
  return v ? *v : 0;
}

// The stored count is signed and can fall below zero, as _Init resets the values but later
// removals still subtract. Clamping keeps -1 from turning into a huge unsigned number.
uint32_t CountOf(const goBuildingLayer* layer, const Class* cls) {
  const int32_t n = layer && cls ? layer->CheckOccupantTracking(cls) : 0;
  return n > 0 ? uint32_t(n) : 0u;
}

uint32_t CountOf(const goBuildingLayer* layer, const char* className) {
  return CountOf(layer, className ? Class::getClass(className) : nullptr);
}

// Changes the count of the occupant's class and of each ancestor below goOccupant, so a count for
// a class includes its subclasses. Subtracting touches only entries that already exist.
void goBuildingLayer::_track(const goOccupant* occ, int32_t delta) {
  const goBuilding::Data* kind = goBuilding::Data::Of(occ);
  // Acres are kept per exact class, the latest positive figure replacing the one before.
  if (kind && kind->HasAcres() && kind->m_acres > 0) m_acres[occ->getClass()] = uint32_t(kind->m_acres);
  for (const Class* c = occ->getClass(); c && c != &goOccupant::s_typeInfo; c = c->getParent()) {
    if (delta > 0) m_tracking[c] += delta;
    else if (int32_t* v = m_tracking.find(c)) *v += delta;
  }
}

// Counts an occupant without the occupied test that onOccupantInserted applies, so the caller
// decides when a building is due.
void goBuildingLayer::OccupantTrackingAdd(const goOccupant* occ) { _track(occ, 1); }

// Works from the current counts: a class with 4 acres and a count of 3 adds 12.
uint32_t goBuildingLayer::TrackedAcres() const {
  uint32_t acres = 0;
  for (auto* n = m_acres.getFirst(); n; n = n->next) acres += n->value * CountOf(this, n->key);
  return acres;
}

// Keeps running sums so that the mean follows each insertion and removal without a walk over the
// city. Adding and removing use the same terms, so they cancel as long as the building's rectangle
// has not changed in between.
void goBuildingLayer::_centre(const goOccupant* occ, bool add) {
  sIGZRectUint32 r;
  occ->GetBoundingRectInCellCoords(r);
  const uint32_t w = r.x1 - r.x0 + 1, h = r.z1 - r.z0 + 1, area = w * h;
  uint32_t sx = area * (r.x0 + (w - 1) / 2), sz = area * (r.z0 + (h - 1) / 2);
  if (w & 1) sx += h * ((w - 1) / 2);
  if (h & 1) sz += w * ((h - 1) / 2);
  if (add) {
    m_sumX += sx;
    m_sumZ += sz;
    m_count += area;
  } else {
    // The sums are unsigned, so subtraction stops at zero instead of wrapping.
    m_sumX -= std::min(sx, m_sumX);
    m_sumZ -= std::min(sz, m_sumZ);
    m_count -= std::min(area, m_count);
  }
  // With no buildings left the centre falls back to the middle of the map, which also avoids
  // dividing by zero.
  if (m_count == 0) {
    m_meanX = m_city ? m_city->CellCountX() / 2 : 0;
    m_meanZ = m_city ? m_city->CellCountZ() / 2 : 0;
  } else {
    // Integer division truncates: a sum of 25 over 4 cells gives 6.
    m_meanX = m_sumX / m_count;
    m_meanZ = m_sumZ / m_count;
  }
}

// Occupants other than buildings are always counted, buildings only when occupied. Each building
// shifts the centre, but one marked destroyed or fire damaged joins neither the occupant simulator
// nor the valve layer.
e_evResult goBuildingLayer::onOccupantInserted(const goOccupantManager::geInserted* ev) {
  goOccupant* occ = ev->occupant;
  if (!occ) return EV_RESULT_NONE;
  goBuilding* b = hxCast<goBuilding>(occ);
  if (!b || b->IsOccupied()) _track(occ, 1);
  if (b) {
    _centre(b, true);
    if (!b->GetOccupancyStateFlag(kDestroyed | kFireDamaged)) {
      if (goCitySimulator* sim = GetSimulator("OccupantSim")) sim->AddAgent(b);
      if (m_city && m_city->m_valveLayer) m_city->m_valveLayer->BuildingJoined(b);
    }
  }
  return EV_RESULT_NONE;
}

// Mirrors the insertion, judging by the building's state at removal. A building emptied while
// standing is therefore not subtracted here.
e_evResult goBuildingLayer::onOccupantRemoved(const goOccupantManager::geRemoved* ev) {
  goOccupant* occ = ev->occupant;
  if (!occ) return EV_RESULT_NONE;
  goBuilding* b = hxCast<goBuilding>(occ);
  if (!b || b->IsOccupied()) _track(occ, -1);
  if (b) {
    // The centre follows removals only while the layer is initialized; insertion has no such
    // condition.
    if (m_initialized) _centre(b, false);
    if (!b->GetOccupancyStateFlag(kDestroyed | kFireDamaged))
      if (goCitySimulator* sim = GetSimulator("OccupantSim")) sim->RemoveAgent(b);
    // Whatever its state: a building burnt in place adds nothing once gone.
    if (m_city && m_city->m_valveLayer) m_city->m_valveLayer->BuildingLeft(b);
  }
  return EV_RESULT_NONE;
}

// ---------------------------------------------------------------------------
// Life cycle

bool goBuildingLayer::RestoreOccupants() {
  for (goBuilding* b = findChild<goBuilding>(); b;) {
    // Fetched now, because a building that fails is dropped below and could not lead to the next
    // one.
    goBuilding* const next = findChild<goBuilding>(b);
    if (!b->Init(b->getDataFile(), m_city) || !InsertBuilding(b)) {
      // Only this record is lost: the buildings after it still come back.
      uint32_t x = 0, z = 0;
      // Place and file are read for the warning before the building is dropped.
      b->GetLocationInCellCoords(x, z);
      const HX_FILE_REF file = b->getDataFile();
      TW_LOG_WARNING("^YThe building '%s' at cell %u, %u cannot be "
                              "restored; it is left out.^^\f",
                              File::valid(file) ? File::getFilename(file) : "(no data file)", x, z);
      m_city->DropUnrestoredOccupant(b);
    }
    b = next;
  }
  // Succeeds even if some buildings were left out, so one bad record does not fail the whole load.
  return true;
}

bool goBuildingLayer::_Init(bool) {
  if (!m_city) return false;
  // A repeated _Init starts from a fresh map instead of leaking the old one.
  if (m_defaultMap) {
    m_defaultMap->destroy();
    m_defaultMap = nullptr;
  }
  if (File::valid(m_defaultBuildingMap)) {
    // Loaded as a general object and then cast. An object of another type is destroyed, and the
    // failure is logged without stopping the layer.
    objSerial* loaded = objSerial::_load(m_defaultBuildingMap, &DefaultBuildingMap::s_typeInfo);
    m_defaultMap = hxCast<DefaultBuildingMap>(loaded);
    if (!m_defaultMap && loaded) loaded->destroy();
    if (!m_defaultMap)
      TW_LOG_ERROR("'%s' holds no DefaultBuildingMap\f",
                            File::getFilename(m_defaultBuildingMap));
    // Loads the looks in advance so that GetDefaultData need not read files. One that fails is
    // logged and stays in its record without data.
    for (DefaultData* d = m_defaultMap ? m_defaultMap->findChild<DefaultData>() : nullptr; d;
         d = m_defaultMap->findChild<DefaultData>(d))
      for (BuildingData* bd = d->findChild<BuildingData>(); bd; bd = d->findChild<BuildingData>(bd))
        if (!bd->load())
          TW_LOG_ERROR("cannot load '%s'\f", File::getFilename(bd->m_file));
  }
  const uint32_t cx = m_city->CellCountX(), cz = m_city->CellCountZ();
  m_meanX = cx / 2;
  m_meanZ = cz / 2;
  m_sumX = m_sumZ = m_count = 0;
  // The upper corner is the origin of the last cell, as CheckPlaceBuilding expects: 64 cells end
  // at 63 * 256 = 16128.
  m_mapBounds = cTW3CityBounds(cTW3CityCoord(0, 0, 0), cTW3CityCoord(int32_t(cx - 1) * 256, int32_t(cz - 1) * 256, 0));
  // The classes stay in the table and only their counts return to zero.
  for (auto* n = m_tracking.getFirst(); n; n = n->next) n->value = 0;
  if (goOccupantManager* surface = m_city->GetOccupantManager(0)) {
    // Registered as unique, so running _Init again does not have each occupant handled twice.
    surface->addUniqueListener<&goBuildingLayer::onOccupantInserted>(this);
    surface->addUniqueListener<&goBuildingLayer::onOccupantRemoved>(this);
  }
  return true;
}

bool goBuildingLayer::_Shutdown() {
  goOccupantManager* surface = m_city ? m_city->GetOccupantManager(0) : nullptr;
  // Buildings are taken off the map while the listeners are still attached, so that each removal
  // also passes through onOccupantRemoved and leaves the counts and the simulator. Detaching first
  // would skip that.
  if (surface && surface->IsInitialized()) {
    for (uint32_t x = 0; x < surface->GetCellsInX(); ++x)
      for (uint32_t z = 0; z < surface->GetCellsInZ(); ++z) {
        goOccupant* occ = nullptr;
        if (surface->GetOccupantAtCell(x, z, &occ) && hxCast<goBuilding>(occ)) surface->RemoveOccupant(occ);
      }
  }
  if (surface) surface->removeListeners(this);
  // Set to null after destruction, so that the destructor or a later _Init does not destroy the
  // map again.
  if (m_defaultMap) {
    m_defaultMap->destroy();
    m_defaultMap = nullptr;
  }
  return true;
}

}  // namespace Tarnwick
