// Tools that hold one preview area of the city: the moveable tool moves it
// with a handle and applies it with the window's confirm button; the
// resizable tool lets the finger draw it first and resize it by its corners.
// Both keep the area valid against the draw grid and a tutorial's required
// area, pan near the screen edges while a handle is held there, outline the
// area and drive the window's tool menu.
#pragma once

#include "game/tools/tarnwick_citytools.h"
#include "math/RGBAf.h"
#include "math/Vec3f.h"

namespace Tarnwick {

class CityTool_Moveable : public CityTool {
  HX_CLASS(CityTool_Moveable)
public:
  CityTool_Moveable();

  // Destroys the perimeter lists.
  void cancel() override;
  void _activate() override;
  void _deactivate() override;
  // The automatic pan while a handle is held near an edge.
  void _updateActive(float dt) override;

  virtual void _updateButtonScales(const Vec3f& scale);
  virtual void _updateButtonPositions();
  // Takes a new area unless it covers the same cells, or a corner leaves
  // the draw grid; then _onPreviewAreaChanged().
  virtual void _setPreviewArea(const cTW3CityBounds& area);
  // The tool's edit on confirmation; true when the action is complete.
  virtual bool _confirmTool() { return true; }
  // Menu disabled, cost 0, perimeters dropped, evToolConfirmed dispatched.
  virtual void _onToolConfirmed();
  virtual void _onMoveStart();
  virtual void _onMoveStop();
  // Updates the tutorial flag.
  virtual void _onPreviewAreaChanged();
  virtual void _onPreviewAreaChanged_Start() {}
  virtual void _onPreviewAreaChanged_Stopped() {}
  // Confirm shown and enabled by `enable`; back shown while disabled,
  // cancel while enabled.
  virtual void _setupConfirmMenu(bool enable);

  // The cell rectangle a tutorial step requires (x0 left, y0 top meaning z;
  // right and bottom exclusive).
  void setTutSelectArea(const Recti& cells);

  // Handle and button events (each answers 1).
  e_evResult _onCityUpdated(const Event_voCity_Updated* e);
  e_evResult _onMoveStart(const ceDragStart* e);
  e_evResult _onMove(const ceDrag* e);
  e_evResult _onMoveStop(const ceDragStop* e);
  e_evResult _onConfirm(const ceSelected* e);

  // The last handle drag again, each frame the view pans.
  virtual void _replayDrag(const ceDrag* e);
  // A move handle drag that resolved to cell c at screen position pos: the
  // area follows c keeping its size; the edge rule sets the pan step.
  void _moveAreaTo(const cTW3CityCoord& c, const Vec2f& pos);
  // The pan step of a handle held at screen position pos (window coordinates):
  // toward the edge the finger is near, so the city scrolls to show what lies
  // beyond it.
  static Vec2f _edgePanStep(const Vec2f& pos);
  // The edge rule's step at pos, and pos as the drag the panning replays; a
  // new step starts the hold before the view pans afresh.
  void _setPanStep(const Vec2f& pos);
  // The time the handle has been held with the current pan step.
  float getPanHeld() const { return mPanHeld; }

  const cTW3CityBounds& getPreviewArea() const { return mPreviewArea; }
  const Vec2f& getPanStep() const { return mPanStep; }
  bool isMoving() const { return mMoving; }
  bool isHandleHeld() const override { return mMoving; }
  uiDragButton* getMoveHandle() const { return mMoveHandle; }

  // Whether an area has x0 <= x1, z0 <= z1 and altitude0 <= altitude1.
  static bool IsValidArea(const cTW3CityBounds& a);
  // (2^31 - 1, ...) to (-2^31, ...).
  static cTW3CityBounds EmptyArea();

protected:
  // The centre in the view plane of a cell's four corner points.
  bool _cellCenter(int32_t x, int32_t z, Vec2f& out) const;
  // The corner points of a cell keyed by world corner (low-low, low-high,
  // high-low, high-high) under the view's rotation; false without a view.
  bool _cellCorners(int32_t x, int32_t z, Vec3f out[4]) const;
  // Draws the four lists of an area's outline (created on demand).
  void _setupPerimeters(enLineList* lists[4], const cTW3CityBounds& area, const RGBAf& colour, const char* name,
                        const char* layer);
  void _destroyPerimeters(enLineList* lists[4]);
  void _showMenu(bool show);

  uiContainer* mToolActive;
  uiButton* mConfirmButton;
  uiButton* mCancelButton;
  uiButton* mBackButton;
  uiButton* mOptionsButton;
  cTW3CityBounds mPreviewArea;
  Vec2f mPreviewCenter;
  enLineList* mPerimeter[4];
  RGBAf mPerimeterColor;
  cTW3CityBounds mTutSelectArea;
  enLineList* mTutPerimeter[4];
  RGBAf mTutPerimeterColor;
  bool mMoving;
  uiDragButton* mMoveHandle;
  Vec2f mGrabOffset;
  Vec2f mPanStep;
  Vec2f mLastDragPos;
  float mPanHeld;
};

class CityTool_Resizable : public CityTool_Moveable {
  HX_CLASS(CityTool_Resizable)
public:
  CityTool_Resizable();

  void down(const Vec2f& screenPoint) override;
  void drag(const Vec2f& screenPoint) override;
  void up(const Vec2f& screenPoint) override;
  void cancel() override;
  // True while no preview area exists.
  bool needsWindowInput() override { return !IsValidArea(mPreviewArea); }
  void _activate() override;
  void _deactivate() override;
  void _replayDrag(const ceDrag* e) override;
  void _updateButtonScales(const Vec3f& scale) override;
  void _updateButtonPositions() override;
  void _onToolConfirmed() override;
  void _onMoveStart() override;
  void _onMoveStop() override;
  void _onPreviewAreaChanged() override;
  // The tool's preview of the current area.
  virtual void _colorTerrain() {}

  // The stroke on cells: a traced down, drag and up (null: the up missed).
  void _downAt(const cTW3CityCoord& c);
  void _dragAt(const cTW3CityCoord& c);
  void _upAt(const cTW3CityCoord* c);
  // A corner drag that resolved to cell c at screen position pos.
  void _resizeTo(const cTW3CityCoord& c, const Vec2f& pos);
  // Starts dragging corner i (0 low-low, 1 low x high z, 2 high x low z,
  // 3 high-high) from the view-plane point where the finger took it.
  void _beginResize(int32_t corner, const Vec2f& grabPoint);

  e_evResult _onResizeStart(const ceDragStart* e);
  e_evResult _onResize(const ceDrag* e);
  e_evResult _onResizeStop(const ceDragStop* e);

  bool isStarted() const { return mStarted; }
  bool isDragging() const { return mDragging; }
  int32_t getActiveCorner() const { return mActiveCorner; }
  bool isHandleHeld() const override { return mMoving || mActiveCorner >= 0; }
  bool isHandleShown(int i) const { return i >= 0 && i < 4 && mHandleShown[i]; }
  uiDragButton* getResizeHandle(int i) const { return i >= 0 && i < 4 ? mResizeHandles[i] : nullptr; }

protected:
  // Ends a corner drag: handles and menu back, the area's preview.
  void _endResize();
  // The reset after a confirmation, without the moveable steps.
  void _resetArea();

  bool mStarted;
  bool mDragging;
  cTW3CityCoord mAnchor;
  cTW3CityCoord mMovingCorner;
  uiDragButton* mResizeHandles[4];
  bool mHandleShown[4];
  int32_t mActiveCorner;
  Vec2f mResizeGrabOffset;
};

}  // namespace Tarnwick
