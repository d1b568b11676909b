// The bulldozer: a drawn rectangle whose removable occupants are tinted
// and priced when the finger lifts, and removed on confirmation.
#pragma once

#include "game/tools/tarnwick_citytool_moveable.h"

namespace Tarnwick {

class goDemolitionLayer;

class CityTool_Demolish : public CityTool_Resizable {
  HX_CLASS(CityTool_Demolish)
public:
  CityTool_Demolish() : mDemolitionLayer(nullptr), mOccupantManager(nullptr) {}

  // The resizable cancel, and the confirm button disabled again.
  void cancel() override;
  uint16_t _getCursorColor() const override;
  void _activate() override;
  // Removes what the player may remove in the area; refused without an area.
  bool _confirmTool() override;
  void _onPreviewAreaChanged_Start() override;
  void _onPreviewAreaChanged_Stopped() override;

protected:
  // The demolition check and the funds check on the current area.
  void _check();

  goDemolitionLayer* mDemolitionLayer;
  goOccupantManager* mOccupantManager;
};

}  // namespace Tarnwick
