// Drag buttons: buttons whose press starts a drag at the press point; moving
// reports ceDrag and releasing ends it with ceDragStop.
#pragma once

#include "engine/ui/uiButton.h"
#include "math/Vec2f.h"

class ieAnalogAxes;

class uiDragButton : public uiButton {
  HX_CLASS(uiDragButton)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_cursor)
public:
  enum : unsigned char { DRAG_DRAGGING = 1 << 0 };

  uiDragButton()
      : m_hideCursor(false), m_trackDragStartPos(true), m_lastPos{0.0f, 0.0f}, m_grabPoint{0.0f, 0.0f}, m_dragFlags(0) {}

  bool setHideCursor(bool on) {
    m_hideCursor = on;
    return true;
  }
  bool isDragging() const { return (m_dragFlags & DRAG_DRAGGING) != 0; }
  const Vec2f& getGrabPoint() const { return m_grabPoint; }

  virtual e_evResult _cursorMove(const ieAnalogAxes* event);

  void _onCursorEnter() override;
  void _onCursorLeave() override;
  void _onCursorFocusGain() override;
  void _onReleased(const User* user) override;
  e_evResult _touchScreen(const ieTouchScreen* event) override;

  // Starts, continues or stops the drag at a point in device coordinates.
  void _updateDrag(const Vec2f& point, const User* user);

  bool m_hideCursor;
  bool m_trackDragStartPos;
  Vec2f m_lastPos;    // hierarchy coordinates
  Vec2f m_grabPoint;  // the button's own coordinates
  unsigned char m_dragFlags;

private:
  void _setDragging(bool on) {
    m_dragFlags = on ? (unsigned char)(m_dragFlags | DRAG_DRAGGING) : (unsigned char)(m_dragFlags & ~DRAG_DRAGGING);
  }
  // The grab point carried into the hierarchy's coordinates.
  Vec2f _grabPointInHierarchy() const;
};
