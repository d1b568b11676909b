// The history series of the demand layers: made as a named child of the
// layer for a new city (through the session when there is one), coloured on
// every start, and pushed once a month (the year ring in January, the decade
// ring in Januaries of years divisible by 10).
#pragma once

#include <cstdint>

namespace Tarnwick {

class goCityLayer;
class goGraphInfo;

struct LayerHistorySpec {
  const char* name;        // the child-map name ("PopHistory")
  const char* failText;    // logged when it cannot be made
  uint32_t maxValue;       // a fixed maximum, or 0 for an automatic one
  uint32_t autoMin;        // the automatic maximum's factors
  float autoScale;
  uint8_t r, g, b;         // the line colour, out of 255
};

// A new history under the layer, initialised to 0; null (logged) on failure.
goGraphInfo* CreateLayerHistory(goCityLayer* layer, const LayerHistorySpec& spec);
void ColourLayerHistory(goGraphInfo* history, const LayerHistorySpec& spec);
// The month's value; the month and year are those of the new date.
void PushLayerHistory(goGraphInfo* history, uint32_t value, unsigned month, unsigned year);

}  // namespace Tarnwick
