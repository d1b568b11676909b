// The game's constant tables and the view's zoom state.
#include "game/core/tarnwick_constants.h"

namespace Tarnwick {

// Defines the fixed tables and the view state that the zoom setter rewrites. The tables are
// indexed directly by enumerator value, so their order must follow the enumerations.
const int32_t Constants::kCellMinPixelW = 8;
const int32_t Constants::kOccMaxSize = 5;
const float Constants::fMinZoomLevel = 1.0f;
const float Constants::fMaxZoomLevel = 16.0f;
const float Constants::fCellHalfWidth = 4.0f;
const float Constants::fCellHalfHeight = 2.0f;
const float Constants::fCellAltStep = 1.0f;
// Exactly these single-precision values (8.5714 is not 60/7).
const float Constants::fSimIntervalDelay[kGameSpeedCount] = {1440.0f, 8.5714f, 2.0f, 0.66667f, 0.16438f};
const int64_t Constants::fStartingFunds[kDifficultyCount] = {50000, 20000, 10000};
// Parallel to fStartingFunds: DIFF_HARD (2) pairs 10000 with true, so that amount is debt.
const bool Constants::fStartingFundsAreDebt[kDifficultyCount] = {false, false, true};
// Sides stay multiples of 32, as the one-bit cell maps need.
const int32_t Constants::fCitySize[kCitySizeCount] = {32, 64, 96, 128, 192, 256};

float Constants::mCurrentZoom = 1.0f;
float Constants::fGridColorOffsetValue = 0.0f;
RGBAf Constants::GridColorOffset = {0.0f, 0.0f, 0.0f, 0.0f};

void Constants::_set_mCurrentZoom(float zoom) {
  if (!(zoom >= fMinZoomLevel)) zoom = fMinZoomLevel;  // also NaN
  else if (zoom > fMaxZoomLevel) zoom = fMaxZoomLevel;
  // Stored after clamping: 20 becomes 16, 0.5 becomes 1.
  mCurrentZoom = zoom;
  const float offset = -16.0f / 255.0f;
  GridColorOffset = {offset, offset, offset, 0.0f};
  fGridColorOffsetValue = offset;
}

}  // namespace Tarnwick
