// The demolish tool.
#include "game/tools/tarnwick_citytool_demolish.h"

#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/view/tarnwick_cityviewselection.h"

namespace Tarnwick {

// Tints and prices the occupants inside a drawn rectangle once the finger lifts or a handle is let
// go, and demolishes them on confirmation. _check settles mInvalid, the cost and the funds for
// both steps, so colour and refusal follow the same test.
HX_CLASS_IMPL_EX(CityTool_Demolish, "CityTool_Demolish", &Tarnwick::s_typeInfo, &CityTool_Resizable::s_typeInfo,
                 HX_ALLOC, 0) {}

void CityTool_Demolish::cancel() {
  CityTool_Resizable::cancel();
  _setupConfirmMenu(false);
}

uint16_t CityTool_Demolish::_getCursorColor() const {
  return isPreviewClear() ? kToolColorDemolish : kToolColorInvalid;
}

void CityTool_Demolish::_activate() {
  CityTool_Resizable::_activate();
  mDemolitionLayer = _findLayer<goDemolitionLayer>();
  mOccupantManager = _getActiveOccMan();
}

void CityTool_Demolish::_onPreviewAreaChanged_Start() { _clearTerrainColoring(true); }

// Does not test mDemolitionLayer itself; both callers do so first.
void CityTool_Demolish::_check() {
  cSLCityViewSelection* s = nullptr;
  cTW3CityBounds changed;
  mInvalid = !mDemolitionLayer->CanDemolishOccupants(mOccupantManager, _clampedCellArea(mPreviewArea), nullptr,
                                                     goDemolitionLayer::kPrivilegeUser, mCost, changed, &s);
  // The check can hand back a selection through s, which is this method's to free; delete on null
  // does nothing.
  delete s;
  _checkFunds();
}

void CityTool_Demolish::_onPreviewAreaChanged_Stopped() {
  if (!mDemolitionLayer || !IsValidArea(mPreviewArea)) return;
  _check();
  // Has to follow _check, since the colour depends on isPreviewClear.
  const uint16_t c = _getCursorColor();
  _clearTerrainColoring(true);
  _addTerrainColoring(_clampedCellArea(mPreviewArea), c, true);
  // A refused area keeps its confirm button, which answers with the refusal
  // sound.
  _setupConfirmMenu(true);
}

bool CityTool_Demolish::_confirmTool() {
  // Without a drawn rectangle the tap does nothing, not even the refusal.
  if (!mStarted || !mDemolitionLayer || !IsValidArea(mPreviewArea)) return false;
  _check();
  if (!isPreviewClear()) {
    _refuse();
    return false;
  }
  cTW3CityBounds changed;
  mDemolitionLayer->DemolishOccupants(mOccupantManager, _clampedCellArea(mPreviewArea), nullptr,
                                      goDemolitionLayer::kPrivilegeUser, false, mCost, changed);
  _playSound(kRaroUiBulldoze);
  return true;
}

}  // namespace Tarnwick
