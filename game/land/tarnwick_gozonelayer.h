// The zone layer: one zone-type byte per cell, a daily agent of the layer
// simulator. Only its registration, its counters and the preview mode the
// city drives exist yet; zoning and the development pass come with the land
// issue.
#pragma once

#include <cstdint>

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goZoneLayer : public cLayerAgent {
  HX_CLASS(goZoneLayer)
public:
  static constexpr int kZoneTypeCount = 23;

  goZoneLayer();

  bool IsAgentLocking() const override { return true; }
  void BeginTemporaryMode() { m_temporaryMode = true; }
  void EndTemporaryMode() { m_temporaryMode = false; }
  bool IsTemporaryMode() const { return m_temporaryMode; }

  // Registered counters (saved with the city).
  uint32_t mAccumUndevCellCount[kZoneTypeCount];
  uint32_t mUndevCellCount[kZoneTypeCount];
  uint32_t mZoneCount[kZoneTypeCount];
  uint32_t mAccumNumAbandonCells;
  uint32_t mNumAbandonCells;
  uint32_t mAccumNumUndevCells;
  uint32_t mNumUndevCells;

private:
  bool m_temporaryMode;
};

}  // namespace Tarnwick
