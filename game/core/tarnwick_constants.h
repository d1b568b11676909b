// Tarnwick::Constants: the game's fixed tables (seconds per game day by
// speed, starting money by difficulty, city side by size, zoom limits, cell
// geometry) and the view's current zoom and grid colour offset.
#pragma once

#include <cstdint>

#include "game/core/tarnwick_citytypes.h"
#include "math/RGBAf.h"

namespace Tarnwick {

class Constants {
public:
  static const int32_t kCellMinPixelW;     // 8
  static const int32_t kOccMaxSize;        // 5
  static const float fMinZoomLevel;        // 1.0
  static const float fMaxZoomLevel;        // 16.0
  static const float fCellHalfWidth;       // 4.0
  static const float fCellHalfHeight;      // 2.0
  static const float fCellAltStep;         // 1.0
  // Seconds of frame time per game day by tGameSpeed kSnail..kAfricanSwallow;
  // entry 0 also serves while disasters run.
  static const float fSimIntervalDelay[kGameSpeedCount];
  static const int64_t fStartingFunds[kDifficultyCount];
  static const bool fStartingFundsAreDebt[kDifficultyCount];
  static const int32_t fCitySize[kCitySizeCount];

  static float mCurrentZoom;            // 1.0 at start
  static float fGridColorOffsetValue;   // 0.0 at start
  static RGBAf GridColorOffset;         // all 0 at start

  // Stores zoom clamped to [fMinZoomLevel, fMaxZoomLevel] and sets the grid
  // colour offset to -16/255 (RGB, alpha 0), whatever the zoom.
  static void _set_mCurrentZoom(float zoom);
};

}  // namespace Tarnwick
