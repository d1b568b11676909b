// What the tools ask of the city view and the city window: picking, the
// draw grid, the active occupant manager, tile colours, the view plane and
// the handles and lines the view hosts.
#include "engine/scene/enLineList.h"
#include "engine/ui/uiDragButton.h"
#include "engine/ui/uiSprite.h"
#include "game/tools/tarnwick_citytool_moveable.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/view/tarnwick_voterrainlayer.h"
#include "game/window/tarnwick_citywindow.h"

namespace Tarnwick {

// Answers the tools' questions about the city view and the city window, and falls back to null,
// false, a neutral value or no action when the tool is not bound to them. Picking and draw grid
// calls go through _getCity first, so they need a view that also has a city behind it. Colouring a
// cell sets its terrain tile and, on request, the occupant standing there. The remaining methods
// create the handles and line lists that the view hosts as its children, and attach the tool to
// the view's events.
goCity* CityTool::_getCity() const { return mCityView ? mCityView->getCity() : nullptr; }

objNode* CityTool::_getWindowNode() const { return mCityWindow; }

uiContainer* CityTool::_getToolBar() const { return mCityWindow ? mCityWindow->getToolBar() : nullptr; }

void CityTool::setCurrentToolAnim(const char* anim) {
  if (uiSprite* sprite = mCityWindow ? mCityWindow->getCurrentToolIcon() : nullptr) sprite->setAnim(anim);
}

bool CityTool::_traceWs(const Vec2f& p, cTW3CityCoord& out) const {
  return _getCity() && mCityView->traceWs(p, out);
}

bool CityTool::_traceLs(const Vec2f& p, cTW3CityCoord& out) const {
  return _getCity() && mCityView->traceLs(p, out, true);
}

bool CityTool::_toViewPlane(const Vec2f& p, Vec2f& out) const {
  if (!mCityView) return false;
  mCityView->transformWsPoint(out, p);
  return true;
}

bool CityTool::_isCellInDrawGrid(int32_t x, int32_t z) const {
  return _getCity() && mCityView->isCellInDrawGrid(x, z);
}

void CityTool::_clampCellToDrawGrid(int32_t& x, int32_t& z) const {
  if (_getCity()) mCityView->clampCellToDrawGrid(x, z);
}

goOccupantManager* CityTool::_getActiveOccMan() const { return _getCity() ? mCityView->getActiveOccMan() : nullptr; }

// Matches by manager pointer, since the view can hold several occupant views. Passing the last hit
// back to findChild continues the search after it, and the loop ends on null when no view shows
// manager 0.
voOccupantManager* CityTool::_surfaceOccView() const {
  goCity* city = _getCity();
  goOccupantManager* surface = city ? city->GetOccupantManager(0) : nullptr;
  if (!surface) return nullptr;
  for (voOccupantManager* v = mCityView->findChild<voOccupantManager>(); v; v = mCityView->findChild<voOccupantManager>(v))
    if (v->getOccupantManager() == surface) return v;
  return nullptr;
}

void CityTool::_colorCell(int32_t x, int32_t z, uint16_t colour, bool withOccupants) {
  // Cells outside the grid are skipped silently, so callers may pass rectangles that reach over
  // its edge. A true result also proves that mCityView is set, which the lines below rely on.
  if (!_isCellInDrawGrid(x, z)) return;
  if (voTerrainLayer* terrain = mCityView->getTerrainLayer()) terrain->setTileCursorColor(x, z, colour);
  if (!withOccupants) return;
  goOccupantManager* manager = _getActiveOccMan();
  voOccupantManager* occView = mCityView->getActiveOccupantView();
  goOccupant* occupant = nullptr;
  if (manager && occView && manager->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occupant) && occupant)
    occView->setOccupantCursorColor(occupant, colour);
}

bool CityTool::_getCellVerts(int32_t x, int32_t z, Vec3f out[4]) const {
  voTerrainLayer* terrain = mCityView ? mCityView->getTerrainLayer() : nullptr;
  if (!terrain) return false;
  terrain->getCellVerts(x, z, out[0], out[1], out[2], out[3]);
  return true;
}

int CityTool::_viewRotation() const { return int(sg::mCurrentRotation); }

void CityTool::_panView(const Vec2f& step) {
  if (mCityView) mCityView->panView(step);
}

// The factor that cancels the view's zoom: a scale of 2 gives 0.5. A zero scale gives 1 instead of
// a division by zero.
Vec3f CityTool::_inverseZoom() const {
  if (!mCityView) return Vec3f(1.0f, 1.0f, 1.0f);
  const Vec3f& s = mCityView->getScale();
  return Vec3f(s.x != 0.0f ? 1.0f / s.x : 1.0f, s.y != 0.0f ? 1.0f / s.y : 1.0f, 1.0f);
}

// Only moveable tools have the handler, so for other tools the cast gives null and nothing is
// registered.
void CityTool::_listenToView() {
  if (CityTool_Moveable* moveable = hxCast<CityTool_Moveable>(this))
    if (mCityView) mCityView->getEventHandler().addUniqueListener<&CityTool_Moveable::_onCityUpdated>(moveable);
}

// Has to run while mCityView is still bound, so from _deactivate at the latest:
// CityTool::deactivate clears the pointer right after that.
void CityTool::_stopListeningToView() {
  if (mCityView) mCityView->getEventHandler().removeListeners(this);
}

uiDragButton* CityTool::_createHandle(const char* name, const char* style) {
  if (!mCityView) return nullptr;
  uiDragButton* h = new uiDragButton();
  h->_setName(name);
  h->setStyle(style);
  h->setLayerName("Tool_Interface");
  h->setFlag(uiElement::LAYOUT_ANCHOR_X_REL | uiElement::LAYOUT_ANCHOR_Y_REL, true);
  // Starts hidden, so the tool has to show the handle itself once it is in place.
  h->setRender(false, false);
  mCityView->_addChild(h, nullptr);
  return h;
}

enLineList* CityTool::_createViewLineList(const char* name, const char* layer) {
  if (!mCityView) return nullptr;
  enLineList* l = new enLineList();
  l->_setName(name);
  l->setLayerName(layer);
  l->setRender(true, false);
  mCityView->_addChild(l, nullptr);
  return l;
}

}  // namespace Tarnwick
