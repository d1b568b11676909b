// The flammability layer: how readily each cell catches fire (0 to 255),
// from the "Flammability" of the occupant on the cell, lowered by two
// ordinances and raised on cells without water. A scan renews a thirtieth of
// the map a day, occupant changes renew their cells at once, and a reader of
// a cell the scan has not reached yet gets it computed on the spot.
#pragma once

#include <cstdint>

#include "game/occupant/CellMap.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gridlayer.h"

namespace Tarnwick {

class goOrdinanceLayer;
class goPlumbingLayer;

class goFlammabilityLayer : public cGridLayer {
  HX_CLASS(goFlammabilityLayer)
public:
  static constexpr uint8_t kLeafBurningBanOrdEffect = 10;
  static constexpr uint8_t kSmokeDetectorsOrdEffect = 25;
  static constexpr uint8_t kNoWaterEffect = 25;

  goFlammabilityLayer();

  bool SimulationBegin() override;
  bool SimulationEnd() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool Simulate(tExecutionInterval k) override;
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;
  bool _postLoadObject(gvFileIter* it, bool settings) override;

  // The fire risk of a cell; a 0 that the scan has not passed yet is computed
  // now. False (0) off the map or before the grid exists.
  bool GetValue(uint32_t x, uint32_t z, uint8_t& value) const;
  uint8_t calculateValue(uint32_t x, uint32_t z) const;
  uint32_t GetCellsPerDay() const { return m_cellsPerDay; }

  e_evResult OccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult OccupantRemoved(const goOccupantManager::geRemoved* ev);

  // Registered values.
  uint32_t mNextCellX;
  uint32_t mNextCellZ;
  uint32_t mTotalFlam;
  uint32_t mCellCount;
  unsigned short mAverageFlam;

private:
  void _recompute(goOccupant* occ);

  goOrdinanceLayer* m_ordinances;
  goPlumbingLayer* m_plumbing;
  // The lazy read fills cells in, so the grid and the area change under const.
  mutable CellMap<9, uint8_t> m_grid;  // "CellMap"
  mutable cChangedArea m_lazyArea;
  uint32_t m_cellsPerDay;
};

}  // namespace Tarnwick
