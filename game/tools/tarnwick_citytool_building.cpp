// The building placement tool.
#include "game/tools/tarnwick_citytool_building.h"

#include "engine/ui/uiButton.h"
#include "engine/ui/uiDragButton.h"
#include "game/building/tarnwick_gopark.h"
#include "game/building/tarnwick_gorewardbuilding.h"
#include "game/land/tarnwick_landservices.h"
#include "game/shell/tarnwick_game.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "game/view/tarnwick_visualoccupant.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/zone/tarnwick_gocomzonedeveloper.h"
#include "game/zone/tarnwick_goindzonedeveloper.h"
#include "game/zone/tarnwick_golandfilldeveloper.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"
#include "game/zone/tarnwick_port.h"

namespace Tarnwick {

// Places one building from a data file. _activate acquires the data that mOccupantFile names, a
// first touch goes through _downAt to put up a half-transparent preview, and later taps and handle
// drags end in _setPreviewArea, whose change hook asks the building layer whether the site will do
// and then tints the ground. _confirmTool repeats that check, builds, and answers whether the tool
// is done; when it is, _onToolConfirmed takes the preview down. mPreviewSprite comes from the
// surface occupant view and must be forgotten along with it.
const cvtEnum<goBuildingLayer::e_PlacementType> CityTool_PlaceBuilding::s_cvt_e_PlacementType_(
    "e_PlacementType", goBuildingLayer::kSurface,
    {{"kSurface", goBuildingLayer::kSurface},
     {"kMarina", goBuildingLayer::kMarina},
     {"kPlumbing", goBuildingLayer::kPlumbing},
     {"kSubway", goBuildingLayer::kSubway}});

// name            member            default
HX_CLASS_IMPL_EX(CityTool_PlaceBuilding, "CityTool_PlaceBuilding", &Tarnwick::s_typeInfo,
                 &CityTool_Moveable::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE_SET("OccupantFile", mOccupantFile, &CityTool_PlaceBuilding::setBuildingFile);
  REG_ENUM("PlacementType", mPlacementType, s_cvt_e_PlacementType_, goBuildingLayer::kSurface);
  REG_VALUE("PlaceOnce", mPlaceOnce, false);
}

CityTool_PlaceBuilding::CityTool_PlaceBuilding()
    : mBuildingLayer(nullptr), mOccupantFile(-1), mPlacementType(goBuildingLayer::kSurface), mPlaceOnce(false),
      mLandmarkPlaced(false), mPreviewShown(false), mPreviewView(nullptr), mPreviewSprite(nullptr) {}

CityTool_PlaceBuilding::~CityTool_PlaceBuilding() { mBuildingData.release(); }

// Stores the reference and loads nothing: the data is acquired in _activate, so the file has to be
// set before the tool is activated.
bool CityTool_PlaceBuilding::setBuildingFile(HX_FILE_REF file) {
  mOccupantFile = file;
  return true;
}

const goOccupant::Data* CityTool_PlaceBuilding::getBuildingData() const {
  Asset* a = mBuildingData.getAsset();
  IInstanceObject::Data* d = a ? static_cast<IInstanceObject::Data*>(a) : nullptr;
  return hxIsA<goOccupant::Data>(d) ? static_cast<const goOccupant::Data*>(d) : nullptr;
}

void CityTool_PlaceBuilding::_activate() {
  CityTool_Moveable::_activate();
  mPreviewShown = false;
  mPreviewView = nullptr;
  mPreviewSprite = nullptr;
  if (!_getCity()) return;
  mPreviewView = _surfaceOccView();
  mBuildingLayer = _findLayer<goBuildingLayer>();
  mBuildingData.release();
  const goOccupant::Data* data = land::AcquireData(mOccupantFile, &goBuilding::Data::s_typeInfo, mBuildingData);
  // A marina's data overrides the registered PlacementType, so CheckPlaceBuilding is asked about a
  // marina site even when the property was left at kSurface.
  if (data && hxIsA<goMarina::Data>(data)) mPlacementType = goBuildingLayer::kMarina;
}

void CityTool_PlaceBuilding::_deactivate() {
  mBuildingData.release();
  _removePreview();
  CityTool_Moveable::_deactivate();
}

void CityTool_PlaceBuilding::_removePreview() {
  // When the program ends, the city view and its occupant views may go
  // before the window drops this tool: the preview went with them.
  const bool viewAlive = mCityView && g_vocity == mCityView && _surfaceOccView() == mPreviewView;
  // mPreviewView is compared but not dereferenced until viewAlive holds, because the pointer may
  // outlive the view it names.
  if (viewAlive && mPreviewView && mPreviewSprite) mPreviewView->setToolPreview(nullptr);
  mPreviewSprite = nullptr;
  mPreviewShown = false;
}

void CityTool_PlaceBuilding::down(const Vec2f& p) {
  cTW3CityCoord c;
  if (mCityView && getBuildingData() && !mPreviewShown && _traceWs(p, c)) _downAt(c);
}

void CityTool_PlaceBuilding::_downAt(const cTW3CityCoord& c) {
  cTW3CityBounds area;
  if (mPreviewShown || !_footprintAt(c, area)) return;
  // The preview, its sprite and the handle must stand before _setPreviewArea runs: the change hook
  // moves and tints the sprite, and _setupConfirmMenu picks Cancel over Back by whether the handle
  // is shown.
  mPreviewShown = true;
  if (mPreviewView) mPreviewSprite = mPreviewView->setToolPreview(getBuildingData());
  if (mMoveHandle) mMoveHandle->setRender(true, true);
  _setPreviewArea(area);
}

void CityTool_PlaceBuilding::tapAt(const Vec2f& p) {
  cTW3CityCoord c;
  if (mCityView && mPreviewShown && !mMoving && _traceWs(p, c)) _moveTo(c);
}

void CityTool_PlaceBuilding::_moveTo(const cTW3CityCoord& c) {
  cTW3CityBounds area;
  if (mPreviewShown && _footprintAt(c, area)) _setPreviewArea(area);
}

bool CityTool_PlaceBuilding::_footprintAt(const cTW3CityCoord& c, cTW3CityBounds& area) const {
  const goOccupant::Data* data = getBuildingData();
  if (!data) return false;
  cTW3CityCoord low = c;
  // A touch inside the area a tutorial step marks for a building of that
  // size puts the building on the marked cells.
  const cTW3CityBounds& t = mTutSelectArea;
  // The marked cells are counted with both ends in: cells 4 to 6 give 6 - 4 + 1 = 3, which must
  // equal the building's own width, and likewise in depth. Then the footprint starts at the marked
  // low corner, whichever marked cell was touched.
  if (IsValidArea(t) && (c.x >> 8) >= (t.min.x >> 8) && (c.x >> 8) <= (t.max.x >> 8) && (c.z >> 8) >= (t.min.z >> 8) &&
      (c.z >> 8) <= (t.max.z >> 8) && (t.max.x >> 8) - (t.min.x >> 8) + 1 == int32_t(data->m_cellBoundsX) &&
      (t.max.z >> 8) - (t.min.z >> 8) + 1 == int32_t(data->m_cellBoundsZ))
    low = cTW3CityCoord(t.min.x, t.min.z, c.altitude);
  // The high corner names the last cell covered, not the one past it: low cell 10 and a width of 3
  // give cell 12, coordinate 3072.
  const cTW3CityCoord high(((low.x >> 8) + data->m_cellBoundsX - 1) * 256,
                           ((low.z >> 8) + data->m_cellBoundsZ - 1) * 256, 0);
  // A footprint with either corner off the draw grid is refused, and area stays as the caller had
  // it.
  if (!_isInDrawGrid(low) || !_isInDrawGrid(high)) return false;
  area = cTW3CityBounds(low, high);
  return true;
}

void CityTool_PlaceBuilding::_onPreviewAreaChanged() {
  CityTool_Moveable::_onPreviewAreaChanged();
  if (mPreviewView) mPreviewView->moveToolPreview(mPreviewArea.min);
  if (mPreviewSprite) mPreviewSprite->setColor(RGBAf(1.0f, 1.0f, 1.0f, 0.5f));
  cTW3CityBounds bounds;
  mInvalid = !mBuildingLayer ||
             !mBuildingLayer->CheckPlaceBuilding(mPreviewArea.min, mOccupantFile, bounds, mCost, false,
                                                 goBuildingLayer::e_PlacementType(mPlacementType), false);
  if (mBudgetLayer) _checkFunds();
  else mNoFunds = false;
  const uint16_t c = _getCursorColor();
  _clearTerrainColoring(false);
  _addTerrainColoring(mPreviewArea, c, false);
  // A refused site keeps its confirm button: the tap is answered with the
  // refusal sound that names the reason.
  _setupConfirmMenu(true);
  Vec3f verts[4];
  if (mMoveHandle && _getCellVerts(mPreviewArea.max.x >> 8, mPreviewArea.max.z >> 8, verts))
    mMoveHandle->setPosition(verts[3]);
}

void CityTool_PlaceBuilding::_setupConfirmMenu(bool enable) {
  if (mConfirmButton) {
    mConfirmButton->setRender(true, true);
    mConfirmButton->setEnabled(enable);
  }
  // The base menu chooses between Back and Cancel by enable. Here confirm stays enabled on a
  // refused site, so the visible handle decides: a standing preview can be cancelled, otherwise
  // the player goes back.
  const bool handleShown = mMoveHandle && mMoveHandle->getRender();
  if (mBackButton) mBackButton->setRender(!handleShown, true);
  if (mCancelButton) mCancelButton->setRender(handleShown, true);
}

e_SoundId CityTool_PlaceBuilding::PlacementSound(const goOccupant::Data* data) {
  if (hxIsA<Residential::Data>(data)) return kRaroBuildingGenericResidential;
  if (hxIsA<Commercial::Data>(data)) return kRaroBuildingGenericCommercial;
  // IndAgriculture is tested ahead of Industrial so that data passing both tests gets the
  // agricultural sound.
  if (hxIsA<IndAgriculture::Data>(data)) return kRaroBuildingGenericAgricultural;
  if (hxIsA<Industrial::Data>(data)) return kRaroBuildingGenericIndustrial;
  if (hxIsA<Landfill::Data>(data)) return kRaroBuildingGenericLandfill;
  if (hxIsA<Seaport::Data>(data)) return kRaroBuildingGenericSeaport;
  if (hxIsA<Airport::Data>(data)) return kRaroBuildingGenericAirport;
  if (hxIsA<goLandmark::Data>(data)) return kRaroBuildingGenericLandmark;
  return kRaroUiPlopBuilding;
}

const char* CityTool_PlaceBuilding::RefusalReason(goBuildingLayer::e_SiteRefusal why) {
  switch (why) {
    case goBuildingLayer::kSiteWater: return "TOOL_REFUSED_WATER";
    case goBuildingLayer::kSiteSlope: return "TOOL_REFUSED_SLOPE";
    case goBuildingLayer::kSiteOccupied: return "TOOL_REFUSED_OCCUPIED";
    default: return nullptr;
  }
}

bool CityTool_PlaceBuilding::_confirmTool() {
  mLandmarkPlaced = false;
  const goOccupant::Data* data = getBuildingData();
  if (!mBuildingLayer || !data || !IsValidArea(mPreviewArea)) return false;
  const auto type = goBuildingLayer::e_PlacementType(mPlacementType);
  cTW3CityBounds bounds;
  // The flags date from the last change of the area, and funds or land may have changed since, so
  // both checks run again before anything is built.
  mInvalid = !mBuildingLayer->CheckPlaceBuilding(mPreviewArea.min, mOccupantFile, bounds, mCost, false, type, false);
  if (mBudgetLayer) _checkFunds();
  else mNoFunds = false;
  if (!isPreviewClear()) {
    _refuse(RefusalReason(mBuildingLayer->GetLastSiteRefusal()));
    return false;
  }
  // The same call with its last argument true, which is the one that builds. It can still fail,
  // and then no sound is played here and the preview stays.
  const bool placed = mBuildingLayer->CheckPlaceBuilding(mPreviewArea.min, mOccupantFile, bounds, mCost, false, type,
                                                         true);
  mInvalid = !placed;
  if (!placed) return false;
  // Every placement clicks into place; a building with a voice of its own
  // (its data's sound file, or its kind's) is heard with it.
  _playSound(kRaroUiPlopBuilding);
  // The data's own sound file wins over the sound of its kind. When PlacementSound answers the
  // plop sound nothing is added, as that one has just been played.
  if (File::valid(data->m_sound)) _playSoundFile(data->m_sound);
  else if (PlacementSound(data) != kRaroUiPlopBuilding) _playSound(PlacementSound(data));
  if (hxIsA<goLandmark::Data>(data)) {
    // Read by _onToolConfirmed, which ends the tool after a landmark even when mPlaceOnce is
    // false.
    mLandmarkPlaced = true;
    return true;
  }
  const TutorialScript* script = g_game ? g_game->GetTutorialScript() : nullptr;
  // False after a successful build means _onConfirm skips _onToolConfirmed, so the preview stays
  // up for another copy. Without g_game or a script, mPlaceOnce alone decides.
  if (script && !script->IsScenario()) return true;
  return mPlaceOnce;
}

void CityTool_PlaceBuilding::_onToolConfirmed() {
  CityTool_Moveable::_onToolConfirmed();
  if (mMoveHandle) mMoveHandle->setRender(false, true);
  _removePreview();
  // A landmark or a PlaceOnce tool ends here: the window deactivates and
  // destroys it, so nothing of this tool may be touched afterwards.
  if ((mPlaceOnce || mLandmarkPlaced) && mCityWindow && mCityWindow->getActiveTool() == this)
    mCityWindow->setActiveTool(nullptr);
}

}  // namespace Tarnwick
