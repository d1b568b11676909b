// The zone and re-zone tools: a drawn rectangle zoned with one zone type
// (or de-zoned), coloured in the zone's colour while it can be; re-zoning
// also bulldozes what stands there, warns when it would, and charges for it.
#pragma once

#include <vector>

#include "game/land/tarnwick_gozonelayer.h"
#include "game/tools/tarnwick_citytool_moveable.h"

namespace Tarnwick {

class goDemolitionLayer;

class CityTool_PlaceZone : public CityTool_Resizable {
  HX_CLASS(CityTool_PlaceZone)
public:
  static const cvtEnumBase s_cvt_e_ZoneType_;

  CityTool_PlaceZone() : mZoneLayer(nullptr), mZoneType(goZoneLayer::kUndefinedZone) {}

  bool showRCI() const override { return true; }
  // The zone type's colour (36 while a validation flag is set).
  uint16_t _getCursorColor() const override;
  void _activate() override;
  // Zones the area when the preview is clear and plays the zone's sound.
  bool _confirmTool() override;
  void _colorTerrain() override;

  void setZoneType(goZoneLayer::e_ZoneType type) { mZoneType = type; }
  goZoneLayer::e_ZoneType getZoneType() const { return goZoneLayer::e_ZoneType(mZoneType); }
  // The sound of a zone type, or -1 for none.
  static int32_t ZoneSound(int32_t zoneType);
  // The string key of the note for a rectangle the zone layer refused (null:
  // no reason the player can act on).
  static const char* RefusalReason(goZoneLayer::e_ZoneRefusal why);

protected:
  // mCost and the flags for zoning z: the zone layer's check, then, when it
  // passes, z zoned on trial inside the city's temporary mode as confirming
  // would (cells whose ground the zoning cannot level stay unzoned and are
  // not charged, trees it clears are), so that mCost is what confirming
  // charges; the cells that would stay unzoned go to unzoned when given.
  // Everything is undone after; the funds are checked last.
  void _estimate(const cTW3CityBounds& z, std::vector<cTW3CityCoord>* unzoned);

  goZoneLayer* mZoneLayer;
  int32_t mZoneType;  // "ZoneType"
};

class CityTool_ReZone : public CityTool_PlaceZone {
  HX_CLASS(CityTool_ReZone)
public:
  CityTool_ReZone() : mDemolitionLayer(nullptr), mOccupantManager(nullptr), mWarning(nullptr) {}

  uint16_t _getCursorColor() const override;
  void _activate() override;
  void _deactivate() override;
  bool _confirmTool() override;
  void _onToolConfirmed() override;
  void _onMoveStart() override;
  void _colorTerrain() override;

  uiContainer* getWarning() const { return mWarning; }

protected:
  // The re-zone checks on the current area: flags and cost; the number of
  // cells whose occupants would be removed.
  uint32_t _check();

  goDemolitionLayer* mDemolitionLayer;
  goOccupantManager* mOccupantManager;
  uiContainer* mWarning;
};

}  // namespace Tarnwick
