// The network tool.
#include "game/tools/tarnwick_citytool_network.h"

#include "engine/ui/uiDragButton.h"
#include "game/core/tarnwick_runtimestyles.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/view/tarnwick_cityviewselection.h"

namespace Tarnwick {

// name        member      default
HX_CLASS_IMPL_EX(CityTool_PlaceNetwork, "CityTool_PlaceNetwork", &Tarnwick::s_typeInfo,
                 &CityTool_Resizable::s_typeInfo, HX_ALLOC, 0) {
  // The network this tool lays is data: it is read by name through goTransitLayer's table and
  // stays kNone when none is given.
  REG_ENUM("NetType", mNetType, goTransitLayer::s_cvt_e_NetworkType_, goTransitLayer::kNone);
}

// Gives the corner handles the road style and looks up the transit layer. While that lookup yields
// null, _colorTerrain and _confirmTool return without doing anything.
void CityTool_PlaceNetwork::_activate() {
  CityTool_Resizable::_activate();
  for (uiDragButton* h : mResizeHandles)
    if (h) h->setStyle(RuntimeStyle::kToolResizeRoad);
  mTransitLayer = _findLayer<goTransitLayer>();
}

// Narrows a dragged rectangle to a straight run one cell wide through the anchor, along its longer
// side. An anchor in cell (10, 20) dragged to (14, 22) spans 4 by 2, so the run is row 20 from x
// 10 to 14. An area already one cell wide passes through unchanged, and an invalid one is ignored.
void CityTool_PlaceNetwork::_setPreviewArea(const cTW3CityBounds& area) {
  if (!IsValidArea(area)) return;
  const int32_t cx0 = area.min.x >> 8, cx1 = area.max.x >> 8, cz0 = area.min.z >> 8, cz1 = area.max.z >> 8;
  if (cx0 == cx1 || cz0 == cz1) {
    CityTool_Resizable::_setPreviewArea(area);
    return;
  }
  cTW3CityBounds run;
  // Equal spans take the column branch. IsValidArea has ensured min <= max, so neither difference
  // is negative before the cast.
  if (uint32_t(cz1 - cz0) < uint32_t(cx1 - cx0)) {
    // A cell is 256 units wide, so clearing the low eight bits gives the cell's low edge.
    const int32_t r = mAnchor.z & ~0xFF;
    run = cTW3CityBounds(cTW3CityCoord(cx0 * 256, r, 0), cTW3CityCoord(cx1 * 256, r, 0));
    // The moving corner is pulled onto the run as well, so that it agrees with the area handed to
    // the base class.
    mMovingCorner = cTW3CityCoord(mMovingCorner.x & ~0xFF, r, 0);
  } else {
    const int32_t c = mAnchor.x & ~0xFF;
    run = cTW3CityBounds(cTW3CityCoord(c, cz0 * 256, 0), cTW3CityCoord(c, cz1 * 256, 0));
    mMovingCorner = cTW3CityCoord(c, mMovingCorner.z & ~0xFF, 0);
  }
  CityTool_Resizable::_setPreviewArea(run);
}

e_SoundId CityTool_PlaceNetwork::NetSound(int32_t netType) {
  switch (netType) {
    case goTransitLayer::kRoad:
    case goTransitLayer::kHway:
    case goTransitLayer::kRamp: return kRaroUiLayRoad;
    case goTransitLayer::kRail: return kRaroUiLayRail;
    case goTransitLayer::kPowr: return kRaroUiLayPowerLines;
    case goTransitLayer::kPipe: return kRaroUiLayPipe;
    default: return kRaroUiPlopBuilding;
  }
}

// A kHway stroke is two cells wide: this gives the step from a cell to its partner, across the
// run. A column gets x + 1 and a row z + 1; a single cell counts as a column. Other networks get
// (0, 0).
void CityTool_PlaceNetwork::_partnerStep(int32_t& dx, int32_t& dz) const {
  dx = dz = 0;
  if (mNetType != goTransitLayer::kHway) return;
  const cTW3CityBounds& a = mPreviewArea;
  if ((a.min.x >> 8) == (a.max.x >> 8)) dx = 1;
  else dz = 1;
}

// Lists the run's cells, each followed by its partner if there is one. The caller owns the result
// and must delete it.
cSLCityViewSelection* CityTool_PlaceNetwork::_buildSelection() const {
  cSLCityViewSelection* s = new cSLCityViewSelection();
  const cTW3CityBounds& a = mPreviewArea;
  int32_t dx = 0, dz = 0;
  _partnerStep(dx, dz);
  for (int32_t x = a.min.x >> 8; x <= (a.max.x >> 8); ++x)
    for (int32_t z = a.min.z >> 8; z <= (a.max.z >> 8); ++z) {
      s->Append(cTW3CityCoord::FromCell(x, z));
      if (dx || dz) s->Append(cTW3CityCoord::FromCell(x + dx, z + dz));
    }
  return s;
}

// Finds two successive cells holding the same foreign network. Crossing one is allowed: nets 0, 3,
// 0 pass, while 0, 3, 3 are refused. The area is one cell wide, so successive cells in the loops
// are neighbours.
bool CityTool_PlaceNetwork::_runsAlongOtherNetwork(goOccupantManager* mgr) const {
  const cTW3CityBounds& a = mPreviewArea;
  int previous = 0;
  for (uint32_t x = uint32_t(a.min.x >> 8); x <= uint32_t(a.max.x >> 8); ++x) {
    for (uint32_t z = uint32_t(a.min.z >> 8); z <= uint32_t(a.max.z >> 8); ++z) {
      const int net = mTransitLayer->GetNet(mgr, x, z);
      if (previous != 0 && net == previous && net != mNetType) return true;
      previous = net;
    }
  }
  return false;
}

// Tries the stroke in temporary mode, then colours the terrain from the outcome and leaves the
// verdict in mInvalid for _confirmTool.
void CityTool_PlaceNetwork::_colorTerrain() {
  goCity* city = _getCity();
  if (!mTransitLayer || !city || !IsValidArea(mPreviewArea)) return;
  cSLCityViewSelection* s = _buildSelection();
  city->BeginTemporaryMode();
  goOccupantManager* m = mTransitLayer->GetOccMan(mNetType);
  mInvalid = _runsAlongOtherNetwork(m);
  // Cleared even when the trial is skipped, so areas of an earlier stroke are not coloured again.
  mTransitLayer->ClearAreas();
  if (!mInvalid) {
    cTW3CityBounds changed;
    cTW3CityCoord e(kToolUnset, kToolUnset, kToolUnset);
    mInvalid = !mTransitLayer->PlaceNetwork(s, goTransitLayer::e_NetworkType(mNetType), mCost, changed, e);
  }
  _checkFunds();
  _clearTerrainColoring(true);
  for (const cTW3CityBounds& b : mTransitLayer->GoodAreas())
    if (IsValidArea(b)) _addTerrainColoring(b, kToolColorValid, true);
  const uint16_t cursor = _getCursorColor();
  if (!isPreviewClear()) {
    _addTerrainColoring(mPreviewArea, cursor, false);
    for (const cTW3CityBounds& b : mTransitLayer->BadAreas())
      if (IsValidArea(b)) _addTerrainColoring(b, cursor, true);
    // A refused stroke keeps its confirm button, which answers with the
    // refusal sound.
    _setupConfirmMenu(true);
  } else {
    goOccupantManager* active = _getActiveOccMan();
    bool placed = false;
    const cTW3CityBounds& a = mPreviewArea;
    int32_t dx = 0, dz = 0;
    _partnerStep(dx, dz);
    // Must run before EndTemporaryMode, since it looks for the trial's temporary pieces. A partner
    // cell can lie outside the area, so signs and bounds are tested before the lookup.
    auto colourCell = [&](int32_t x, int32_t z) {
      const bool piece = active && x >= 0 && z >= 0 && active->IsInBoundsCell(uint32_t(x), uint32_t(z)) &&
                         active->HasTemoraryOccupant(uint32_t(x), uint32_t(z));
      placed = placed || piece;
      const cTW3CityCoord cell = cTW3CityCoord::FromCell(x, z);
      _addTerrainColoring(cTW3CityBounds(cell, cell), piece ? cursor : uint16_t(kToolColorInvalid), false);
    };
    for (int32_t x = a.min.x >> 8; x <= (a.max.x >> 8); ++x) {
      for (int32_t z = a.min.z >> 8; z <= (a.max.z >> 8); ++z) {
        colourCell(x, z);
        if (dx || dz) colourCell(x + dx, z + dz);
      }
    }
    // A trial that left no piece and costs nothing has nothing to lay, so confirming it is
    // refused.
    if (!placed && mCost == 0) mInvalid = true;
    _setupConfirmMenu(true);
  }
  city->EndTemporaryMode();
  delete s;
}

bool CityTool_PlaceNetwork::_confirmTool() {
  goCity* city = _getCity();
  if (!mTransitLayer || !city || !IsValidArea(mPreviewArea)) return false;
  // The preview's verdict, worked out again for the city as it is now: a
  // stroke it refuses (along another network, or with nothing of it to lay)
  // is refused here too, with the sound of its reason.
  _colorTerrain();
  if (!isPreviewClear()) {
    _refuse();
    return false;
  }
  cSLCityViewSelection* s = _buildSelection();
  cTW3CityBounds changed;
  city->BeginTemporaryMode();
  cTW3CityCoord unset(kToolUnset, kToolUnset, kToolUnset);
  mInvalid = !mTransitLayer->PlaceNetwork(s, goTransitLayer::e_NetworkType(mNetType), mCost, changed, unset);
  city->EndTemporaryMode();
  _checkFunds();
  bool done = false;
  if (isPreviewClear()) {
    s->Reset();
    uint32_t k = 0;
    // The lasting call runs outside temporary mode and takes k in place of mCost, so the amount
    // withdrawn is still the one from the trial above.
    cTW3CityCoord high = mPreviewArea.max;
    done = mTransitLayer->PlaceNetwork(s, goTransitLayer::e_NetworkType(mNetType), k, changed, high);
    if (mBudgetLayer) mBudgetLayer->WithdrawFunds(mCost);
    _playSound(NetSound(mNetType));
  } else {
    _refuse();
  }
  delete s;
  return done;
}

}  // namespace Tarnwick
