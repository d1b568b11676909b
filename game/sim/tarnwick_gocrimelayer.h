// The crime layer: one crime value (0 to 255) per square of 2 by 2 cells,
// from the class effects of the buildings in reach, the ordinances and the
// police coverage, recomputed in a shuffled order over about 40 days; the
// average crime of the squares with a positive modifier and its history.
#pragma once

#include <cstdint>

#include "game/sim/tarnwick_gridlayer.h"

namespace Tarnwick {

class goGraphInfo;
class goOrdinanceLayer;
class goPoliceLayer;

class goCrimeLayer : public cModifierGridLayer<uint8_t> {
  HX_CLASS(goCrimeLayer)
public:
  static constexpr uint16_t mUpdatePeriod = 40;
  static constexpr uint8_t mPoliceFactor = 1;
  static constexpr int16_t kNeighborhoodWatchOrdEffect = -16;
  static constexpr int16_t kYouthCurfewOrdEffect = -8;
  static constexpr int16_t kGamblingOrdEffect = 80;
  static constexpr int16_t kJrSportsOrdEffect = -8;
  static constexpr int16_t kConservationCorpsOrdEffect = -8;

  goCrimeLayer();
  ~goCrimeLayer() override;

  void StaticInit() override;
  void StaticShutdown() override;
  bool SimulationBegin() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  uint32_t GetSquaresPerDay() const { return m_squaresPerDay; }

  bool doDailySim() override;
  void EndOfMonth() override;
  // The grids and the pass's square order ("SquareOrder").
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;
  bool _postLoadObject(gvFileIter* it, bool settings) override;

  static cClassEffectTable mAgentToModMap;

  // Registered values.
  uint32_t mTotalCrime;
  uint32_t mCellCount;
  unsigned short mAverageCrime;

private:
  // Rebuilds the modifier grid and the record from the occupants present.
  void _rebuildModifiers();
  void _refillOrder();
  void _nextSquare();
  // A loaded city resumes the saved order where it stood; anything else (a
  // new city, a save without it) starts a pass anew.
  void _startOrder(bool newCity);

  goOrdinanceLayer* m_ordinances;
  goPoliceLayer* m_police;
  uint32_t m_squaresPerDay;
  uint32_t m_x, m_z;
  // The shuffled order of the squares.
  int8_t m_orderState;  // 1 running, 2 exhausted
  int32_t m_minX, m_minZ, m_maxX, m_maxZ;
  uint32_t m_orderCount;
  uint32_t* m_order;
  uint32_t m_next;
  bool m_orderLoaded = false;  // the save's order is waiting for _Init
};

}  // namespace Tarnwick
