// The building layer: creates buildings from their data, checks and prepares
// a site (water, levelling, what stands there, cost), places buildings for
// the building tool, inserts buildings into the occupant managers and takes
// them out, restores them after a load, counts the occupants of each class,
// keeps the centre of the city's buildings, and answers which default data
// (and visual) a building shows in a special state.
#pragma once

#include <cstdint>

#include "common/Map.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/cTW3CityCoord.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "platform/object/objNamedNode.h"
#include "platform/object/objTree.h"

namespace Tarnwick {

class goBuilding;
class DefaultBuildingMap;

class goBuildingLayer : public goCityLayer {
  HX_CLASS(goBuildingLayer)
public:
  class DefaultData;
  class BuildingData;

  enum e_PlacementType : int32_t { kSurface = 0, kMarina = 1, kPlumbing = 2, kSubway = 3 };
  // Why the last placement check refused its plot (kSiteClear when it did not).
  enum e_SiteRefusal : int32_t {
    kSiteClear = 0,
    kSiteOffMap,    // the plot leaves the map, or its data does not load
    kSiteWater,     // a cell of the plot is water
    kSiteSlope,     // the ground cannot be levelled for it
    kSiteOccupied,  // something that may not be removed stands on it or on the ground levelling moves
    kSiteShore,     // a marina off the water or away from the shore
  };
  // Bits of a building's occupancy-state word.
  enum tOccupancyStateFlag : uint32_t {
    kOccupied = 1,
    kAbandoned = 2,
    kUnderConstruction = 4,
    kDestroyed = 8,
    kFireDamaged = 16,
    kLittered = 0x100,
  };

  goBuildingLayer();
  ~goBuildingLayer() override;

  // --- counting ------------------------------------------------------------
  // Occupants of the class and its subclasses on the map (occupied buildings only).
  int32_t CheckOccupantTracking(const Class* cls) const;
  void OccupantTrackingAdd(const goOccupant* occ);
  // The city's park area: for each class whose data gave "Acres", those
  // acres times its count above (none below 0).
  uint32_t TrackedAcres() const;

  // --- creation and insertion ------------------------------------------------
  bool CreateBuilding(const HX_FILE_REF& file, goOccupant** out);
  bool CreateBuilding(const goOccupant::Data* data, goOccupant** out);
  bool CreateOccupant(const HX_FILE_REF& file, goOccupant** out) { return CreateBuilding(file, out); }
  bool CreateOccupant(goOccupant::Data* data, goOccupant** out) { return CreateBuilding(data, out); }
  bool InsertBuilding(goBuilding* b);
  // Removes it from every manager it is in and destroys it; true.
  bool RemoveBuilding(goBuilding* b);

  // --- placement ----------------------------------------------------------------
  bool PlaceBuilding(const cTW3CityCoord& at, const HX_FILE_REF& file, cTW3CityBounds& changed, uint32_t& cost,
                     bool free);
  bool PlacePlumbingBuilding(const cTW3CityCoord& at, const HX_FILE_REF& file, cTW3CityBounds& changed,
                             uint32_t& cost, bool free);
  bool CheckPlaceBuilding(const cTW3CityCoord& at, const HX_FILE_REF& file, cTW3CityBounds& changed, uint32_t& cost,
                          bool free, e_PlacementType type, bool place);
  bool CheckBuildingSite(const cTW3CityBounds& plot, const goOccupant::Data* data, cTW3CityBounds& changed,
                         uint32_t& cost, uint8_t& level, bool free, e_PlacementType type);
  // Levels and clears the plot, then inserts the buildings (all destroyed
  // when one cannot be inserted) and charges the cost unless free.
  bool PlaceBuilding(const cTW3CityBounds& plot, goBuilding** buildings, uint32_t count, cTW3CityBounds& changed,
                     uint32_t& cost, uint8_t level, bool free, e_PlacementType type);
  e_SiteRefusal GetLastSiteRefusal() const { return m_lastRefusal; }
  bool DoPlaceBuildingTool(const HX_FILE_REF&, bool, bool) { return false; }
  bool DoPlaceBuildingTool(goOccupant::Data*, bool, bool) { return false; }
  bool CreatePlacementTool(const HX_FILE_REF&, bool, bool, void**) { return false; }

  // --- default looks ----------------------------------------------------------
  // The default data and visual of a building in its state; none without a
  // matching entry in the default building map.
  const goOccupant::Data* GetDefaultData(const goBuilding* building) const;
  HX_FILE_REF GetDefaultVisual(const goBuilding* building) const;
  const DefaultBuildingMap* GetDefaultBuildingMap() const { return m_defaultMap; }

  // --- building centre ----------------------------------------------------------
  uint32_t GetCentreX() const { return m_meanX; }
  uint32_t GetCentreZ() const { return m_meanZ; }
  // Cells covered by all placed buildings (running total).
  uint32_t GetFootprint() const { return m_count; }

  // --- city layer ---------------------------------------------------------------
  bool RestoreOccupants() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;

  e_evResult onOccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult onOccupantRemoved(const goOccupantManager::geRemoved* ev);

  HX_FILE_REF m_defaultBuildingMap;  // "DefaultBuildingMap"

private:
  void _track(const goOccupant* occ, int32_t delta);
  void _centre(const goOccupant* occ, bool add);
  bool _hasGame() const;

  Map<const Class*, int32_t, Less<const Class*>, MEM_OBJECT> m_tracking;
  // The "Acres" of each class tracked with acres, from its data.
  Map<const Class*, uint32_t, Less<const Class*>, MEM_OBJECT> m_acres;
  cTW3CityBounds m_mapBounds;
  DefaultBuildingMap* m_defaultMap;
  uint32_t m_meanX, m_meanZ, m_sumX, m_sumZ, m_count;
  e_SiteRefusal m_lastRefusal;
};

// The default data of buildings in special states, by class, lot size and state.
class DefaultBuildingMap : public objTree {
  HX_CLASS(DefaultBuildingMap)
public:
  DefaultBuildingMap() {}
};

// Occupants of the class (or of the class registered under that scoped name)
// and its subclasses on the layer's map; 0 for a null layer or an unknown class.
uint32_t CountOf(const goBuildingLayer* layer, const Class* cls);
uint32_t CountOf(const goBuildingLayer* layer, const char* className);

class goBuildingLayer::DefaultData : public objNamedTree {
  HX_CLASS(DefaultData)
public:
  DefaultData() {}

  unsigned int m_state = 0;          // "Occupied" .. "FireDamaged"
  bool m_littered = false;           // "Littered"
  const Class* m_buildingClass = nullptr;  // "BuildingClass"
  signed char m_lotSize = 0;         // "LotSize"
  bool m_filler = false;             // "Filler"
};

class goBuildingLayer::BuildingData : public objNode {
  HX_CLASS(BuildingData)
public:
  BuildingData() {}
  ~BuildingData() override { m_data.release(); }

  // Loads (or shares) the occupant data of "File"; false when it cannot be had.
  bool load();
  void release() { m_data.release(); }
  const goOccupant::Data* getData() const;

  HX_FILE_REF m_file = -1;  // "File"

private:
  AssetRef m_data;
};

}  // namespace Tarnwick
