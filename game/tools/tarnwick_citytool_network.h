// The network tool: one straight, one-cell-wide run of a network type,
// previewed by building it for real inside the city's temporary mode and
// undoing it, then built and paid for at the estimate on confirmation.
#pragma once

#include "game/net/tarnwick_gotransitlayer.h"
#include "game/tools/tarnwick_citytool_moveable.h"

namespace Tarnwick {

class cSLCityViewSelection;

class CityTool_PlaceNetwork : public CityTool_Resizable {
  HX_CLASS(CityTool_PlaceNetwork)
public:
  CityTool_PlaceNetwork() : mNetType(goTransitLayer::kNone), mTransitLayer(nullptr) {}

  void _activate() override;
  // Keeps only the longer direction of the area (ties go to z), on the
  // anchor's row or column.
  void _setPreviewArea(const cTW3CityBounds& area) override;
  bool _confirmTool() override;
  void _colorTerrain() override;

  void setNetType(goTransitLayer::e_NetworkType type) { mNetType = type; }
  // The sound of a network type.
  static e_SoundId NetSound(int32_t netType);

protected:
  // A selection of every cell of the preview area, x-major, altitude 0.
  cSLCityViewSelection* _buildSelection() const;
  // The step from a cell of the run to the cell beside it across the run: a
  // highway is laid two cells wide, each cell of the run with its partner
  // (x + 1 beside a run along z, z + 1 beside a run along x); (0, 0) for every
  // other network.
  void _partnerStep(int32_t& dx, int32_t& dz) const;
  // Whether two neighbouring cells of the area carry the same network of
  // another type than the tool's.
  bool _runsAlongOtherNetwork(goOccupantManager* mgr) const;

  int32_t mNetType;  // "NetType"
  goTransitLayer* mTransitLayer;
};

}  // namespace Tarnwick
