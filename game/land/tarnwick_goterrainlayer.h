// The terrain layer: the vertex heights and water of the map. Only the
// preview (temporary) mode the city drives exists yet; heights, water,
// editing and colouring come with the land issue.
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goTerrainLayer : public goCityLayer {
  HX_CLASS(goTerrainLayer)
public:
  goTerrainLayer() : m_temporaryMode(false) {}

  void BeginTemporaryMode() { m_temporaryMode = true; }
  void EndTemporaryMode() { m_temporaryMode = false; }
  bool IsTemporaryMode() const { return m_temporaryMode; }

private:
  bool m_temporaryMode;
};

}  // namespace Tarnwick
