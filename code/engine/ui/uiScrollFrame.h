// Scroll frames: a frame whose children scroll inside a clip frame, by touch
// drag with inertia and spring-back at the ends, by the mouse wheel, through
// optional slider scroll bars, and to bring a focused element into view.
#pragma once

#include "engine/ui/uiContainer.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/input/inpContext.h"

class uiClipFrame;
class uiSlider;
class ceValueChanged;
class ieAnalog;
class ieTouchScreen;

class uiScrollFrame : public uiFrame {
  HX_CLASS(uiScrollFrame)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_cursor)
public:
  // A drag starts once the finger has moved this far (device pixels) along a
  // scrollable direction.
  static constexpr float kDragStart = 5.0f;
  // The longest time step of the scroll physics; longer frames take several.
  static constexpr float kMaxPhysicsStep = 0.1f;

  // Creates the clip frame as a child (null if the tree refuses it).
  uiScrollFrame();
  ~uiScrollFrame() override;

  uiClipFrame* getClipFrame() const { return m_clipFrame; }
  uiSlider* getHScroll() const { return m_hScroll; }
  uiSlider* getVScroll() const { return m_vScroll; }
  bool isScrolling() const { return m_scrolling; }
  bool isTouched() const { return m_touchState != 0; }
  const Vec2f& getVelocity() const { return m_velocity; }
  void setVelocity(const Vec2f& velocity) { m_velocity = velocity; }

  // The clip frame's setContentPosition.
  void setContentPosition(const Vec3f& position);
  // The clip frame's content position ((0, 0, 0) without a clip frame).
  Vec3f getContentPosition() const;
  // Gives the padding to the clip frame, then keeps it itself.
  bool setPadding(const Rectf& padding) override;

  // Resizes the clip frame and the sliders to the frame and the content.
  void _updateLayout();
  // Inertia, damping and spring-back for a time step (split into steps of
  // at most kMaxPhysicsStep).
  void _updateScrollingPhysics(float seconds);

  // --- overrides -------------------------------------------------------------
  void destroy() override;
  bool _addChild(objNode* child, objNode* after) override;
  void _removeChild(objNode* child) override;
  bool _update(float seconds) override;
  void _buildTotalRect() override;
  bool _ensureVisibility(const uiElement* element, const Rectf& worldRect) override;
  bool _keepUpdating() const override;
  void _onCursorFocusLose() override;
  void _onChildRectChanged(const uiElement* child) override;
  uiElement* _trace(const Vec2f& p, ::ObjectFilter<uiElement>* filter) const override;

  // --- listeners and input items -----------------------------------------------------
  e_evResult _sliderChanged(const ceValueChanged* event);
  e_evResult _cursorScroll(const ieAnalog* event);
  e_evResult _cursorAltScroll(const ieAnalog* event);
  e_evResult _touchScreen(const ieTouchScreen* event);

  // Child-map set functions (called with null when the slider leaves).
  void _addHScroll(uiSlider* slider);
  void _addVScroll(uiSlider* slider);

  uiClipFrame* m_clipFrame;  // owned child
  uiSlider* m_hScroll;       // mapped child "Horizontal"
  uiSlider* m_vScroll;       // mapped child "Vertical"
  bool m_layoutDirty;
  bool m_scrolling;
  unsigned char m_touchState;  // 0 no touch, 1 a touch went down on the frame
  Vec2f m_touchPoint;          // device: the touch-down point, then the drag start
  Vec3f m_dragStartContent;
  Vec2f m_velocity;            // content units per second

private:
  // One physics step of at most kMaxPhysicsStep seconds.
  void _physicsStep(float dt);
  // The content rectangle, or false when it is empty along either axis.
  bool _contentRect(Rectf& out) const;
  // Moves one content axis by an amount and keeps it inside its scroll range.
  void _scrollContentAxis(int axis, float amount);
  // Hangs a slider along the bottom (axis 0) or right edge (1) and listens to it.
  void _attachScrollBar(uiSlider* slider, int axis);
  // The difference of two device points in the frame's local axes.
  bool _localMove(const Vec2f& from, const Vec2f& to, Vec2f& out) const;
};
