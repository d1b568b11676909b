// The building placement tool: the first touch previews one building of a
// data file over its footprint; the move handle moves it; confirmation asks
// the building layer to build and charge it. The tool then stays for
// another copy or is done (PlaceOnce, a landmark).
#pragma once

#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/tools/tarnwick_citytool_moveable.h"
#include "platform/asset/Asset.h"

namespace Tarnwick {

class OccupantSprite;
class voOccupantManager;

class CityTool_PlaceBuilding : public CityTool_Moveable {
  HX_CLASS(CityTool_PlaceBuilding)
public:
  static const cvtEnum<goBuildingLayer::e_PlacementType> s_cvt_e_PlacementType_;

  CityTool_PlaceBuilding();
  ~CityTool_PlaceBuilding() override;

  // The data file of the building; true.
  bool setBuildingFile(HX_FILE_REF file);

  void down(const Vec2f& screenPoint) override;
  // True until a building preview exists.
  bool needsWindowInput() override { return !mPreviewShown; }
  void _activate() override;
  void _deactivate() override;
  // Builds when the site is clear; true when the tool's placement is done
  // (a landmark, a tutorial that is not a scenario, or PlaceOnce).
  bool _confirmTool() override;
  // Clears the preview for the next touch.
  void _onToolConfirmed() override;
  void _onPreviewAreaChanged() override;
  void _setupConfirmMenu(bool enable) override;

  // The first touch on cell c: a preview over the footprint when it lies in
  // the draw grid.
  void _downAt(const cTW3CityCoord& c);
  // A tap on the city (window coordinates) while a preview stands: the
  // preview moves to the tapped cell, as a drag of its handle there would.
  void tapAt(const Vec2f& screenPoint);
  void _moveTo(const cTW3CityCoord& c);

  const goOccupant::Data* getBuildingData() const;
  bool hasPreview() const { return mPreviewShown; }
  // The preview sprite the surface occupant view shows (null when none).
  OccupantSprite* getPreviewSprite() const { return mPreviewSprite; }
  bool isLandmarkPlaced() const { return mLandmarkPlaced; }
  void setPlaceOnce(bool once) { mPlaceOnce = once; }
  int32_t getPlacementType() const { return mPlacementType; }
  // The success sound of a placed building's data (its own file aside).
  static e_SoundId PlacementSound(const goOccupant::Data* data);
  // The string key of the note for a site the building layer refused (null:
  // no reason the player can act on).
  static const char* RefusalReason(goBuildingLayer::e_SiteRefusal why);

protected:
  // Takes the preview sprite away; the next touch places a new one.
  void _removePreview();
  // The footprint with its low corner at c (a tutorial's marked area when c
  // lies in it and it fits the building); false off the draw grid or
  // without data.
  bool _footprintAt(const cTW3CityCoord& c, cTW3CityBounds& area) const;

  goBuildingLayer* mBuildingLayer;
  HX_FILE_REF mOccupantFile;  // "OccupantFile"
  int32_t mPlacementType;     // "PlacementType"
  bool mPlaceOnce;            // "PlaceOnce"
  bool mLandmarkPlaced;
  AssetRef mBuildingData;
  // A preview stands: the first touch found a site in the draw grid.
  bool mPreviewShown;
  voOccupantManager* mPreviewView;  // the surface occupant view
  OccupantSprite* mPreviewSprite;   // its tool preview, while one stands
};

}  // namespace Tarnwick
