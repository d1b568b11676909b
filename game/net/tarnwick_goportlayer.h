// The port layer: which blocks of the map an airport runway, a control tower
// and seaport piers serve. The airport and seaport developers ask it about
// overlaps and register what they build; when a runway or pier piece leaves
// the map the layer removes the rest of that runway or pier and its area.
#pragma once

#include <cstdint>

#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_cellmapsized.h"
#include "game/zone/tarnwick_gozonedeveloper.h"

namespace Tarnwick {

class goPortLayer : public goCityLayer {
  HX_CLASS(goPortLayer)
public:
  // Bits of a block of the service map (4 by 4 cells).
  enum : uint8_t { kRunway = 0x01, kControlTower = 0x02, kPierMask = 0x3C, kPierShift = 2, kMaxPiers = 15 };
  enum tChangeType { kInserted = 0, kRemoved = 1 };

  goPortLayer() : mManager(nullptr), mIgnoreEvents(false) {}

  // Whether a block of the area already has that service.
  virtual bool OverlapsRunway(const sIGZPointXZUint32& p1, const sIGZPointXZUint32& p2) const;
  virtual bool OverlapsControlTower(uint32_t x, uint32_t z) const;
  // Service of the cell's block; false off the map or without a map.
  virtual bool HasRunwayService(uint32_t x, uint32_t z) const;
  virtual bool HasControlTowerService(uint32_t x, uint32_t z) const;
  virtual bool HasPierService(uint32_t x, uint32_t z) const;
  // Register an area; false (nothing changed) when it would overlap, when a
  // block already counts 15 piers, or without a map.
  virtual bool AddRunway(const sIGZPointXZUint32& p1, const sIGZPointXZUint32& p2);
  virtual bool AddControlTower(uint32_t x, uint32_t z);
  virtual bool AddPier(uint32_t x, uint32_t z);
  // Release an area (a pier count already 0 stays 0).
  virtual void RemoveRunway(const sIGZPointXZUint32& p1, const sIGZPointXZUint32& p2);
  virtual void RemoveControlTower(uint32_t x, uint32_t z);
  virtual void RemovePier(uint32_t x, uint32_t z);

  bool SimulationBegin() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  // "CellMap_Shift" and "CellMap" after the values.
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;
  // A "CellMap" is taken only at the city's size with shift 2; otherwise the
  // layer starts with a zeroed map (logged).
  bool _postLoadObject(gvFileIter* it, bool settings) override;

  e_evResult OccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult OccupantRemoved(const goOccupantManager::geRemoved* ev);

  // The "PortType" of a building's data; 0 for anything else.
  static int getPortType(const goOccupant* occ);
  const CellMapSized<unsigned char>& GetServiceMap() const { return mServiceMap; }

private:
  e_evResult occupantChanged(tChangeType type, goOccupant* occ);
  void destroyRunway(goOccupant* occ);
  void destroyPier(goOccupant* occ);
  // Calls fn(block) for each block of the area stepping by 4 cells; blocks
  // off the map are skipped. fn answers false to stop the walk.
  template <class Map, class Fn>
  static bool _eachBlock(Map& map, int64_t x0, int64_t x1, int64_t z0, int64_t z1, Fn&& fn);
  static void _runwayArea(const sIGZPointXZUint32& p1, const sIGZPointXZUint32& p2, int64_t (&a)[4]);
  bool _hasBit(uint32_t x, uint32_t z, uint8_t mask) const;

  CellMapSized<unsigned char> mServiceMap;
  goOccupantManager* mManager;
  goOccupantManager* m_listening = nullptr;
  bool mIgnoreEvents;
};

}  // namespace Tarnwick
