// The preview area of the moveable and resizable tools: validity, moving,
// drawing, resizing, edge panning, perimeter lines, handles and tool menu.
#include "game/tools/tarnwick_citytool_moveable.h"

#include <algorithm>

#include "engine/scene/enLineList.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiDragButton.h"
#include "game/core/tarnwick_runtimestyles.h"
#include "math/Rectf.h"

namespace Tarnwick {

// Keeps the rectangle of cells that a tool previews and lets the player draw, move and resize it.
// Finger and handle input is traced to a cell, turned into a new area and passed to
// _setPreviewArea, which drops unchanged or off-grid areas and otherwise calls
// _onPreviewAreaChanged, where derived tools recheck and redraw. Coordinates hold 256 units per
// cell, hence the shifts by 8. mMoving and mDragging say which gesture is running; the handle
// layout and the replay of a held drag depend on them, so they are cleared before the layout is
// redone at the end of a gesture.
HX_CLASS_IMPL_EX(CityTool_Moveable, "CityTool_Moveable", &Tarnwick::s_typeInfo, &CityTool::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(CityTool_Resizable, "CityTool_Resizable", &Tarnwick::s_typeInfo, &CityTool_Moveable::s_typeInfo,
                 HX_ALLOC, 0) {}

namespace {

// Edge bands of the landscape window (480 by 320 logical) in which a held
// handle pans the map: 80 at the left and right ends, 70 at top and bottom.
constexpr float kScreenWidth = 480.0f;
constexpr float kScreenHeight = 320.0f;
constexpr float kPanBandEnds = 80.0f;
constexpr float kPanBandSides = 70.0f;
// How long a handle is held in an edge band before the view pans: a drag
// that passes through a band, or starts in one because the preview lies
// near an edge, moves the preview alone.
constexpr float kPanHoldSeconds = 0.4f;

// The handlers of the move handle, told from the hooks of the same names.
constexpr e_evResult (CityTool_Moveable::*kOnMoveStart)(const ceDragStart*) = &CityTool_Moveable::_onMoveStart;
constexpr e_evResult (CityTool_Moveable::*kOnMoveStop)(const ceDragStop*) = &CityTool_Moveable::_onMoveStop;

const cTW3CityBounds kUnsetArea(cTW3CityCoord(kToolUnset, kToolUnset, kToolUnset),
                                cTW3CityCoord(kToolUnset, kToolUnset, kToolUnset));

Vec3f toVec3(const Vec2f& v) { return Vec3f(v.x, v.y, 0.0f); }
Vec2f mid(const Vec3f& a, const Vec3f& b) { return Vec2f{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

}  // namespace

bool CityTool_Moveable::IsValidArea(const cTW3CityBounds& a) {
  return a.min.x <= a.max.x && a.min.z <= a.max.z && a.min.altitude <= a.max.altitude;
}

// The mark for no area: with the high corner at INT32_MIN the order test of IsValidArea fails, and
// _setupPerimeters and the tutorial comparison skip it.
cTW3CityBounds CityTool_Moveable::EmptyArea() {
  return cTW3CityBounds(cTW3CityCoord(kToolUnset, kToolUnset, kToolUnset),
                        cTW3CityCoord(INT32_MIN, INT32_MIN, INT32_MIN));
}

// At x 60, y 300 the point is within 80 of the left edge and past y 250, so the step is (1, -1)
// and the view pans diagonally.
Vec2f CityTool_Moveable::_edgePanStep(const Vec2f& pos) {
  // The view moves by the step: near the left edge the city moves right to
  // show what lies beyond that edge, and so on round the screen.
  Vec2f step{0.0f, 0.0f};
  if (pos.x <= kPanBandEnds) step.x = 1.0f;
  else if (pos.x >= kScreenWidth - kPanBandEnds) step.x = -1.0f;
  if (pos.y <= kPanBandSides) step.y = 1.0f;
  else if (pos.y >= kScreenHeight - kPanBandSides) step.y = -1.0f;
  return step;
}

CityTool_Moveable::CityTool_Moveable()
    : mToolActive(nullptr), mConfirmButton(nullptr), mCancelButton(nullptr), mBackButton(nullptr),
      mOptionsButton(nullptr), mPreviewArea(kUnsetArea), mPreviewCenter{0.0f, 0.0f}, mPerimeter{},
      mPerimeterColor(RGBAf::White), mTutSelectArea(EmptyArea()), mTutPerimeter{}, mTutPerimeterColor(RGBAf::Yellow),
      mMoving(false), mMoveHandle(nullptr), mGrabOffset{0.0f, 0.0f}, mPanStep{0.0f, 0.0f},
      mLastDragPos{0.0f, 0.0f}, mPanHeld(0.0f) {}

void CityTool_Moveable::cancel() { _destroyPerimeters(mPerimeter); }

void CityTool_Moveable::_activate() {
  // Emptied before _updateButtonPositions below, so no border is drawn for an area left from an
  // earlier use.
  mPreviewArea = EmptyArea();
  mMoving = false;
  mMoveHandle = _createHandle("Move", RuntimeStyle::kToolMove);
  if (mMoveHandle) {
    mMoveHandle->setAnchorPoint(Vec2f{0.5f, 0.0f});
    mMoveHandle->addUniqueListener<kOnMoveStart>(this);
    mMoveHandle->addUniqueListener<&CityTool_Moveable::_onMove>(this);
    mMoveHandle->addUniqueListener<kOnMoveStop>(this);
  }
  _listenToView();
  _updateButtonScales(_inverseZoom());
  _updateButtonPositions();
  mToolActive = nullptr;
  mConfirmButton = mBackButton = mCancelButton = mOptionsButton = nullptr;
  mToolActive = _getToolBar();
  if (mToolActive) {
    mConfirmButton = mToolActive->find<uiButton>("...Confirm_Tool");
    if (mConfirmButton) {
      mConfirmButton->setRender(false, false);
      mConfirmButton->addUniqueListener<&CityTool_Moveable::_onConfirm>(this);
    }
    mBackButton = mToolActive->find<uiButton>("...Back_Tool");
    mCancelButton = mToolActive->find<uiButton>("...Cancel_Tool");
    mOptionsButton = mToolActive->find<uiButton>("...Options_Tool");
    for (uiButton* b : {mBackButton, mCancelButton, mOptionsButton})
      if (b) b->setRender(false, false);
    _setupConfirmMenu(false);
  }
  for (enLineList* l : mPerimeter)
    if (l) l->setCount(0);
  mPerimeterColor = RGBAf::White;
}

void CityTool_Moveable::_deactivate() {
  if (mMoveHandle) {
    mMoveHandle->destroy();
    mMoveHandle = nullptr;
  }
  _stopListeningToView();
  _destroyPerimeters(mPerimeter);
  mPerimeterColor = RGBAf::White;
  _destroyPerimeters(mTutPerimeter);
  mTutPerimeterColor = RGBAf::Yellow;
}

// Pans while a handle is held in an edge band. With updates of 0.25 s the first only adds to
// mPanHeld, the second reaches 0.5 and pans, and so do later ones until the step changes or the
// drag ends. After the pan the unmoved finger lies over another part of the city, so the last drag
// is replayed to let the area follow.
void CityTool_Moveable::_updateActive(float dt) {
  if (mPanStep.x == 0.0f && mPanStep.y == 0.0f) {
    mPanHeld = 0.0f;
    return;
  }
  mPanHeld += dt;
  if (mPanHeld < kPanHoldSeconds) return;
  _panView(mPanStep);
  ceDrag e;
  e.delta = mPanStep;
  e.point = mLastDragPos;
  _replayDrag(&e);
}

void CityTool_Moveable::_replayDrag(const ceDrag* e) { _onMove(e); }

void CityTool_Moveable::_updateButtonScales(const Vec3f& scale) {
  if (!mMoveHandle) return;
  mMoveHandle->setScale(scale);
  mMoveHandle->updateLsXform();
}

void CityTool_Moveable::_updateButtonPositions() {
  if (CityTool_Resizable* r = dynamic_cast<CityTool_Resizable*>(this))
    _setupPerimeters(mPerimeter, r->getPreviewArea(), mPerimeterColor, "Perimeter", "Tool_Perimeter");
}

void CityTool_Moveable::_setPreviewArea(const cTW3CityBounds& a) {
  if (a.min.x == mPreviewArea.min.x && a.min.z == mPreviewArea.min.z && a.max.x == mPreviewArea.max.x &&
      a.max.z == mPreviewArea.max.z)
    return;
  // An area with a corner off the draw grid is dropped and the previous one stays, so a drag past
  // the grid leaves the preview at its last accepted place.
  if (!_isInDrawGrid(a.min) || !_isInDrawGrid(a.max)) return;
  mPreviewArea = a;
  // The centre of the low corner's cell is what _onMoveStart measures the grab from, so it is
  // brought up to date before the hook.
  if (IsValidArea(a)) _cellCenter(a.min.x >> 8, a.min.z >> 8, mPreviewCenter);
  _onPreviewAreaChanged();
}

void CityTool_Moveable::_onToolConfirmed() {
  _setupConfirmMenu(false);
  mCost = 0;
  _destroyPerimeters(mPerimeter);
  _destroyPerimeters(mTutPerimeter);
  // Goes out last: the menu, cost and lines are already reset when listeners run, while
  // mPreviewArea still holds the confirmed area.
  evToolConfirmed e;
  _dispatchEvent(&e);
}

void CityTool_Moveable::_showMenu(bool show) {
  if (mToolActive) mToolActive->setRender(show, true);
}

void CityTool_Moveable::_onMoveStart() { _showMenu(false); }
void CityTool_Moveable::_onMoveStop() { _showMenu(true); }

void CityTool_Moveable::_onPreviewAreaChanged() {
  const cTW3CityBounds& t = mTutSelectArea;
  const cTW3CityBounds& a = mPreviewArea;
  // Compares whole cells, so the preview must cover exactly the marked cells; one cell too many on
  // a side sets the flag. Without a marked area the flag is false.
  mOffTutorialArea = IsValidArea(t) && ((a.min.x >> 8) != (t.min.x >> 8) || (a.min.z >> 8) != (t.min.z >> 8) ||
                                        (a.max.x >> 8) != (t.max.x >> 8) || (a.max.z >> 8) != (t.max.z >> 8));
}

void CityTool_Moveable::_setupConfirmMenu(bool enable) {
  if (mConfirmButton) {
    mConfirmButton->setRender(true, true);
    mConfirmButton->setEnabled(enable);
  }
  if (mBackButton) mBackButton->setRender(!enable, true);
  if (mCancelButton) mCancelButton->setRender(enable, true);
}

void CityTool_Moveable::setTutSelectArea(const Recti& cells) {
  // cells.x1 and y1 lie one past the end, while the bounds include their last cell: x0 4 and x1 7
  // become 1024 and 1536, that is cells 4 to 6.
  mTutSelectArea = cTW3CityBounds(cTW3CityCoord(cells.x0 * 256, cells.y0 * 256, 0),
                                  cTW3CityCoord((cells.x1 - 1) * 256, (cells.y1 - 1) * 256, 0));
  _setupPerimeters(mTutPerimeter, mTutSelectArea, mTutPerimeterColor, "TutPerimeter", "Tool_TutPerimeter");
}

e_evResult CityTool_Moveable::_onCityUpdated(const Event_voCity_Updated* e) {
  (void)e;
  _updateButtonScales(_inverseZoom());
  _updateButtonPositions();
  return EV_RESULT_HANDLED;
}

e_evResult CityTool_Moveable::_onMoveStart(const ceDragStart* e) {
  _onMoveStart();
  Vec2f w{0.0f, 0.0f};
  _toViewPlane(e->point, w);
  mMoving = true;
  mPanStep = mLastDragPos = Vec2f{0.0f, 0.0f};
  mPanHeld = 0.0f;
  // The offset from the finger to the centre of the low corner's cell keeps the preview from
  // jumping to the finger. With the centre at (100, 60) and a grab at (130, 90) it is (-30, -30),
  // so a drag to (150, 90) traces (120, 60).
  mGrabOffset = mPreviewCenter - w;
  return EV_RESULT_HANDLED;
}

e_evResult CityTool_Moveable::_onMove(const ceDrag* e) {
  Vec2f q{0.0f, 0.0f};
  if (!_toViewPlane(e->point, q)) return EV_RESULT_HANDLED;
  q += mGrabOffset;
  cTW3CityCoord c;
  if (mMoving && _traceLs(q, c)) _moveAreaTo(c, e->point);
  return EV_RESULT_HANDLED;
}

void CityTool_Moveable::_moveAreaTo(const cTW3CityCoord& c, const Vec2f& pos) {
  const int32_t x0 = mPreviewArea.min.x >> 8, z0 = mPreviewArea.min.z >> 8;
  if ((c.x >> 8) == x0 && (c.z >> 8) == z0) return;
  if (IsValidArea(mPreviewArea)) {
    // The traced cell becomes the low corner and the high corner shifts by the same amount: cells
    // 3 to 5 moved to 6 end at 5 + 6 - 3 = 8.
    const int32_t x1 = (mPreviewArea.max.x >> 8) + (c.x >> 8) - x0;
    const int32_t z1 = (mPreviewArea.max.z >> 8) + (c.z >> 8) - z0;
    _setPreviewArea(cTW3CityBounds(c, cTW3CityCoord(x1 * 256, z1 * 256, 0)));
  }
  _setPanStep(pos);
}

void CityTool_Moveable::_setPanStep(const Vec2f& pos) {
  const Vec2f step = _edgePanStep(pos);
  if (step.x != mPanStep.x || step.y != mPanStep.y) mPanHeld = 0.0f;
  mLastDragPos = pos;
  mPanStep = step;
}

e_evResult CityTool_Moveable::_onMoveStop(const ceDragStop* e) {
  (void)e;
  // Cleared before the hook: Resizable's _onMoveStop lays the handles out again, and the layout
  // shows them only when mMoving is false.
  mMoving = false;
  mPanStep = mLastDragPos = Vec2f{0.0f, 0.0f};
  mPanHeld = 0.0f;
  _onMoveStop();
  return EV_RESULT_HANDLED;
}

e_evResult CityTool_Moveable::_onConfirm(const ceSelected* e) {
  (void)e;
  // False keeps the tool as it is, be it after a refusal or after a build that leaves the preview
  // up for the next copy.
  if (_confirmTool()) _onToolConfirmed();
  return EV_RESULT_HANDLED;
}

bool CityTool_Moveable::_cellCenter(int32_t x, int32_t z, Vec2f& out) const {
  Vec3f p[4];
  if (!_getCellVerts(x, z, p)) return false;
  out = Vec2f{(p[0].x + p[1].x + p[2].x + p[3].x) * 0.25f, (p[0].y + p[1].y + p[2].y + p[3].y) * 0.25f};
  return true;
}

bool CityTool_Moveable::_cellCorners(int32_t x, int32_t z, Vec3f out[4]) const {
  // Which of the terrain view's four points is each world corner (low-low,
  // low x high z, high x low z, high-high), by rotation.
  static const int kCornerOfPoint[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}, {2, 0, 3, 1}};
  Vec3f p[4];
  if (!_getCellVerts(x, z, p)) return false;
  const int r = _viewRotation() & 3;
  // Sorts the view's points into world order. At rotation 1 the low corner is point 1 and the
  // corner at high x, low z is point 0, so out[0] = p[1] and out[2] = p[0]. Callers can then name
  // corners without minding how the view is turned.
  for (int i = 0; i < 4; ++i) out[i] = p[kCornerOfPoint[r][i]];
  return true;
}

void CityTool_Moveable::_setupPerimeters(enLineList* lists[4], const cTW3CityBounds& a, const RGBAf& colour,
                                         const char* name, const char* layer) {
  for (int i = 0; i < 4; ++i) {
    if (lists[i]) continue;
    lists[i] = _createViewLineList(name, layer);
  }
  if (!IsValidArea(a)) return;
  const int32_t x0 = a.min.x >> 8, z0 = a.min.z >> 8, x1 = a.max.x >> 8, z1 = a.max.z >> 8;
  struct Side {
    bool alongX;   // one line per cell x (else per cell z)
    int32_t fixed;  // the row or column
    int from, to;  // world corners of each cell joined by its line
  };
  // Corners 0 to 3 are low-low, low x with high z, high x with low z, and high-high, as
  // _cellCorners orders them; the side at z0 thus joins 0 and 2.
  const Side sides[4] = {{true, z0, 0, 2}, {false, x0, 0, 1}, {true, z1, 1, 3}, {false, x1, 2, 3}};
  for (int i = 0; i < 4; ++i) {
    enLineList* l = lists[i];
    if (!l) continue;
    const Side& s = sides[i];
    const int32_t lo = s.alongX ? x0 : z0, hi = s.alongX ? x1 : z1;
    // One line per cell lets the border follow each cell's own corners. For x 3 to 5 in a single
    // row the two sides along x get 3 lines, the other two get 1.
    const unsigned long n = (unsigned long)(hi - lo + 1);
    if (l->getCount() != n) l->setCount(n);
    for (int32_t k = lo; k <= hi; ++k) {
      Vec3f q[4];
      if (!_cellCorners(s.alongX ? k : s.fixed, s.alongX ? s.fixed : k, q)) continue;
      l->setLine((unsigned long)(k - lo), q[s.from], q[s.to], colour);
    }
  }
}

void CityTool_Moveable::_destroyPerimeters(enLineList* lists[4]) {
  for (int i = 0; i < 4; ++i) {
    if (lists[i]) lists[i]->destroy();
    lists[i] = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Resizable tools

CityTool_Resizable::CityTool_Resizable()
    : mStarted(false), mDragging(false), mAnchor(), mMovingCorner(), mResizeHandles{}, mHandleShown{},
      mActiveCorner(-1), mResizeGrabOffset{0.0f, 0.0f} {}

void CityTool_Resizable::_activate() {
  // The base runs first and its virtual calls already reach this class, before the resize handles
  // exist; the layout code therefore tests each handle for null.
  CityTool_Moveable::_activate();
  mStarted = false;
  for (uiDragButton*& h : mResizeHandles) {
    h = _createHandle("Resize", RuntimeStyle::kToolResize);
    if (!h) continue;
    h->addUniqueListener<&CityTool_Resizable::_onResizeStart>(this);
    h->addUniqueListener<&CityTool_Resizable::_onResize>(this);
    h->addUniqueListener<&CityTool_Resizable::_onResizeStop>(this);
  }
}

void CityTool_Resizable::_deactivate() {
  for (uiDragButton*& h : mResizeHandles) {
    if (h) h->destroy();
    h = nullptr;
  }
  CityTool_Moveable::_deactivate();
}

void CityTool_Resizable::_replayDrag(const ceDrag* e) {
  if (mDragging) _onResize(e);
  else if (mMoving) _onMove(e);
}

void CityTool_Resizable::down(const Vec2f& p) {
  cTW3CityCoord c;
  if (_traceWs(p, c)) _downAt(c);
}

void CityTool_Resizable::drag(const Vec2f& p) {
  cTW3CityCoord c;
  if (_traceWs(p, c)) _dragAt(c);
}

void CityTool_Resizable::up(const Vec2f& p) {
  cTW3CityCoord c;
  const bool hit = _traceWs(p, c);
  _upAt(hit ? &c : nullptr);
}

void CityTool_Resizable::_downAt(const cTW3CityCoord& c) {
  // Once a rectangle stands, further touches do not start another; it changes through its handles
  // until cancel or confirmation resets mStarted.
  if (mStarted) return;
  if (c.x >= mCityBounds.min.x && c.x <= mCityBounds.max.x && c.z >= mCityBounds.min.z && c.z <= mCityBounds.max.z) {
    mStarted = true;
    // Set before _setPreviewArea, whose hook lays out the handles: with mDragging true and no
    // active corner the layout leaves the resize handles alone.
    mDragging = true;
    _setPreviewArea(cTW3CityBounds(c, c));
    mAnchor = c;
  } else {
    mStarted = false;
  }
}

void CityTool_Resizable::_dragAt(const cTW3CityCoord& c) {
  if (!mStarted || !mDragging) return;
  // The anchor stays put, so the finger may cross it: anchor x 1280 and finger x 768 give 768 to
  // 1280. Equal altitudes keep the area valid.
  _setPreviewArea(cTW3CityBounds(cTW3CityCoord(std::min(mAnchor.x, c.x), std::min(mAnchor.z, c.z), kToolUnset),
                                 cTW3CityCoord(std::max(mAnchor.x, c.x), std::max(mAnchor.z, c.z), kToolUnset)));
}

void CityTool_Resizable::_upAt(const cTW3CityCoord* c) {
  if (mStarted && mMoveHandle) mMoveHandle->setRender(true, true);
  // The last cell is taken while mDragging is still true, since _dragAt ignores it afterwards.
  if (c && mStarted) _dragAt(*c);
  mDragging = false;
  _updateButtonScales(_inverseZoom());
  _updateButtonPositions();
  _onPreviewAreaChanged_Stopped();
}

void CityTool_Resizable::cancel() {
  _destroyPerimeters(mPerimeter);
  mStarted = false;
  mPreviewArea = EmptyArea();
  mDragging = false;
  _clearTerrainColoring(true);
}

void CityTool_Resizable::_resetArea() {
  _clearTerrainColoring(true);
  mPreviewArea = EmptyArea();
  mStarted = mDragging = false;
  if (mMoveHandle) mMoveHandle->setRender(false, true);
  for (uiDragButton* h : mResizeHandles)
    if (h) h->setRender(false, false);
}

void CityTool_Resizable::_onToolConfirmed() {
  CityTool_Moveable::_onToolConfirmed();
  _resetArea();
}

void CityTool_Resizable::_onMoveStart() {
  _showMenu(false);
  _onPreviewAreaChanged_Start();
  for (uiDragButton* h : mResizeHandles)
    if (h) h->setRender(false, true);
}

void CityTool_Resizable::_onMoveStop() {
  _showMenu(true);
  _updateButtonPositions();
  _onPreviewAreaChanged_Stopped();
}

void CityTool_Resizable::_onPreviewAreaChanged() {
  CityTool_Moveable::_onPreviewAreaChanged();
  _colorTerrain();
  _updateButtonScales(_inverseZoom());
  _updateButtonPositions();
}

void CityTool_Resizable::_updateButtonScales(const Vec3f& scale) {
  CityTool_Moveable::_updateButtonScales(scale);
  for (uiDragButton* h : mResizeHandles) {
    if (!h) continue;
    h->setScale(scale);
    h->updateLsXform();
  }
}

void CityTool_Resizable::_beginResize(int32_t corner, const Vec2f& grabPoint) {
  if (mMoveHandle) mMoveHandle->setRender(false, true);
  _showMenu(false);
  if (corner >= 0 && corner < 4) mActiveCorner = corner;
  const cTW3CityBounds& a = mPreviewArea;
  // The corner opposite the grabbed one becomes the anchor. With cells x 3 to 6 and z 2 to 5,
  // corner 1 moves (3, 5) against an anchor at (6, 2).
  switch (mActiveCorner) {
    case 0:
      mMovingCorner = a.min;
      mAnchor = a.max;
      break;
    case 1:
      mMovingCorner = cTW3CityCoord(a.min.x, a.max.z, mMovingCorner.altitude);
      mAnchor = cTW3CityCoord(a.max.x, a.min.z, mAnchor.altitude);
      break;
    case 2:
      mMovingCorner = cTW3CityCoord(a.max.x, a.min.z, mMovingCorner.altitude);
      mAnchor = cTW3CityCoord(a.min.x, a.max.z, mAnchor.altitude);
      break;
    case 3:
      mMovingCorner = a.max;
      mAnchor = a.min;
      break;
    default:
      break;
  }
  Vec2f centre{0.0f, 0.0f};
  _cellCenter(mMovingCorner.x >> 8, mMovingCorner.z >> 8, centre);
  mResizeGrabOffset = centre - grabPoint;
  mDragging = true;
  for (int i = 0; i < 4; ++i)
    if (mResizeHandles[i]) mResizeHandles[i]->setRender(i == mActiveCorner, true);
  _onPreviewAreaChanged_Start();
}

e_evResult CityTool_Resizable::_onResizeStart(const ceDragStart* e) {
  int32_t corner = -1;
  for (int i = 0; i < 4; ++i)
    if (mResizeHandles[i] && static_cast<uiControl*>(mResizeHandles[i]) == e->source) corner = i;
  Vec2f w{0.0f, 0.0f};
  _toViewPlane(e->point, w);
  _beginResize(corner, w);
  return EV_RESULT_HANDLED;
}

void CityTool_Resizable::_resizeTo(const cTW3CityCoord& c, const Vec2f& pos) {
  if (!mDragging) return;
  // Stored before the area changes, as the hook places the held handle by this cell.
  mMovingCorner = c;
  _setPreviewArea(cTW3CityBounds(cTW3CityCoord(std::min(c.x, mAnchor.x), std::min(c.z, mAnchor.z), kToolUnset),
                                 cTW3CityCoord(std::max(c.x, mAnchor.x), std::max(c.z, mAnchor.z), kToolUnset)));
  _setPanStep(pos);
}

e_evResult CityTool_Resizable::_onResize(const ceDrag* e) {
  Vec2f q{0.0f, 0.0f};
  if (!_toViewPlane(e->point, q)) return EV_RESULT_HANDLED;
  q += mResizeGrabOffset;
  cTW3CityCoord c;
  if (mDragging && _traceLs(q, c)) _resizeTo(c, e->point);
  return EV_RESULT_HANDLED;
}

void CityTool_Resizable::_endResize() {
  if (mMoveHandle) mMoveHandle->setRender(true, true);
  _showMenu(true);
  mPanStep = mLastDragPos = Vec2f{0.0f, 0.0f};
  mPanHeld = 0.0f;
  mActiveCorner = -1;
  // With mDragging false the layout below takes its resting branch, which places and shows the
  // handles again.
  mDragging = false;
  _updateButtonScales(_inverseZoom());
  _updateButtonPositions();
  _onPreviewAreaChanged_Stopped();
}

e_evResult CityTool_Resizable::_onResizeStop(const ceDragStop* e) {
  (void)e;
  _endResize();
  return EV_RESULT_HANDLED;
}

void CityTool_Resizable::_updateButtonPositions() {
  _setupPerimeters(mPerimeter, mPreviewArea, mPerimeterColor, "Perimeter", "Tool_Perimeter");
  const cTW3CityBounds& a = mPreviewArea;
  if (!IsValidArea(a)) return;
  const int32_t x0 = a.min.x >> 8, z0 = a.min.z >> 8, x1 = a.max.x >> 8, z1 = a.max.z >> 8;
  // The outer corner points: corner i of the area's corner cell i.
  Vec3f c0[4], c1[4], c2[4], c3[4];
  if (!_cellCorners(x0, z0, c0) || !_cellCorners(x0, z1, c1) || !_cellCorners(x1, z0, c2) ||
      !_cellCorners(x1, z1, c3))
    return;
  const Vec3f P[4] = {c0[0], c1[1], c2[2], c3[3]};
  float minX = P[0].x, maxX = P[0].x, minY = P[0].y, maxY = P[0].y;
  for (const Vec3f& p : P) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  float handleArea = 0.0f;
  if (mMoveHandle) {
    Rectf r;
    mMoveHandle->getXformedRect(r);
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    handleArea = (w < 0.0f || h < 0.0f) ? 0.0f : 4.0f * w * h;
  }
  const float boxW = maxX - minX, boxH = maxY - minY;
  const float boxArea = (boxW < 0.0f || boxH < 0.0f) ? 0.0f : boxW * boxH;
  // At or below four times the move handle's own rectangle the area counts as small: a 40 by 40
  // handle gives 6400, so an 80 by 80 box is still small. The handle then hangs at the box's
  // largest y instead of covering its middle.
  const bool small = boxArea <= handleArea;
  if (mMoveHandle) {
    if (small) {
      mMoveHandle->setPosition(Vec3f((minX + maxX) * 0.5f, maxY, 0.0f));
      mMoveHandle->setAnchorPoint(Vec2f{0.5f, -0.05f});
    } else {
      mMoveHandle->setPosition(Vec3f((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0.0f));
      mMoveHandle->setAnchorPoint(Vec2f{0.5f, 0.5f});
    }
  }
  const int r = _viewRotation() & 3;
  // Cells beyond the first, so 0 means one cell across. At rotations 1 and 3 the z extent runs
  // where x does otherwise, hence the swap.
  int32_t w = x1 - x0, h = z1 - z0;
  if (r == 1 || r == 3) std::swap(w, h);
  static const int kCornerUnderHandle[4] = {3, 1, 0, 2};
  for (int i = 0; i < 4; ++i) {
    // A rectangle shows four handles, less the one at the corner where a small area has its move
    // handle. A single row or column shows 0 and 3, its two ends, and a single cell shows 0.
    if (w > 0 && h > 0) mHandleShown[i] = !(small && i == kCornerUnderHandle[r]);
    else if (w > 0 || h > 0) mHandleShown[i] = (i == 0 || i == 3);
    else mHandleShown[i] = (i == 0);
  }
  // Anchors belong to the view's points, reordered by rotation as in _cellCorners: point 0 has
  // (0.5, 1), which rotation 1 gives to corner 2. A change to one table has to be carried into the
  // other.
  static const Vec2f kAnchors[4][4] = {{{0.5f, 1.0f}, {0.0f, 0.5f}, {1.0f, 0.5f}, {0.5f, 0.0f}},
                                       {{0.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}},
                                       {{0.5f, 0.0f}, {1.0f, 0.5f}, {0.0f, 0.5f}, {0.5f, 1.0f}},
                                       {{1.0f, 0.5f}, {0.5f, 1.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}}};
  // Line ends by rotation: for w > 0 and for h > 0, the corner pairs of E1
  // and E2 and the corner k that counts as the first end.
  struct Ends {
    int a1, b1, a2, b2, k;
  };
  // At rotation 0 with w > 0, E1 is the middle of the low x side (corners 0 and 1), E2 that of the
  // high x side, and handle 0 sits at E1. Where k is 3, handle 3 takes E1 and handle 0 takes E2.
  static const Ends kEnds[4][2] = {{{0, 1, 2, 3, 0}, {0, 2, 1, 3, 0}},
                                   {{0, 2, 1, 3, 0}, {2, 3, 0, 1, 3}},
                                   {{2, 3, 0, 1, 3}, {1, 3, 0, 2, 3}},
                                   {{1, 3, 0, 2, 3}, {0, 1, 2, 3, 0}}};
  const bool line = (w > 0) != (h > 0);
  const Ends& ends = kEnds[r][w > 0 ? 0 : 1];
  const Vec2f E1 = mid(P[ends.a1], P[ends.b1]), E2 = mid(P[ends.a2], P[ends.b2]);
  // Puts handle i at the first or second end of a line.
  const auto placeOnLine = [&](uiDragButton* handle, bool first) {
    if (w > 0) {
      handle->removeEffect("Flipped");
      handle->setPosition(toVec3(first ? E1 : E2));
      handle->setAnchorPoint(first ? Vec2f{0.0f, 0.9f} : Vec2f{1.0f, 0.0f});
    } else {
      // The test keeps a second Flipped from being added, as the layout runs again on each change
      // of area.
      if (!handle->countEffects("Flipped", nullptr, 2)) handle->addEffect("Flipped");
      handle->setPosition(toVec3(first ? E1 : E2));
      handle->setAnchorPoint(first ? Vec2f{1.0f, 0.9f} : Vec2f{0.0f, 0.0f});
    }
  };
  if (mDragging) {
    if (mActiveCorner < 0 || mActiveCorner > 3 || !mResizeHandles[mActiveCorner]) return;
    uiDragButton* handle = mResizeHandles[mActiveCorner];
    Vec3f Q[4];
    if (!_cellCorners(mMovingCorner.x >> 8, mMovingCorner.z >> 8, Q)) return;
    const auto same = [](const Vec3f& p, const Vec3f& q) { return p.x == q.x && p.y == q.y; };
    if (w > 0 && h > 0) {
      for (int i = 0; i < 4; ++i) {
        // The moving cell is matched against the area's corners because it may have crossed the
        // anchor: the held handle then sits at another corner than the one it began at.
        if (!same(P[i], Q[i])) continue;
        handle->setPosition(Vec3f(Q[i].x, Q[i].y, 0.0f));
        handle->setAnchorPoint(kAnchors[r][i]);
        break;
      }
    } else if (line) {
      // In a line the moving cell is one of the two ends; matching corner k tells which.
      placeOnLine(handle, same(P[ends.k], Q[ends.k]));
    }
    return;
  }
  for (int i = 0; i < 4; ++i) {
    uiDragButton* handle = mResizeHandles[i];
    if (!handle) continue;
    if (line) {
      placeOnLine(handle, i == ends.k);
    } else {
      handle->setPosition(Vec3f(P[i].x, P[i].y, 0.0f));
      handle->setAnchorPoint(kAnchors[r][i]);
    }
  }
  // During a move the handles were hidden by _onMoveStart and must stay so.
  if (!mMoving)
    for (int i = 0; i < 4; ++i)
      if (mResizeHandles[i]) mResizeHandles[i]->setRender(mHandleShown[i], false);
}

}  // namespace Tarnwick
