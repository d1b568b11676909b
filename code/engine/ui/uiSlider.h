// Sliders: a value control whose value is a position inside a rectangle of
// values, moved by dragging its knob, by held scroll buttons, by keys, the
// wheel and a stick. A knob size makes it the scroll bar of a scroll frame.
#pragma once

#include "engine/ui/uiValueControl.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "platform/effect/Effect.h"
#include "platform/input/inpContext.h"
#include "platform/object/ClassRef.h"

class User;
class uiButton;
class uiDragButton;
class ieAnalog;
class ieAnalogAxes;

class uiSlider : public uiValueControl {
  HX_CLASS(uiSlider)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_cursor)
  HX_INPUT_CONTEXT(inp_control)
public:
  uiSlider();
  ~uiSlider() override;

  // Sets "Current" clamped into the range less the knob size; when it moved,
  // lays the knob out and sends ceValueChanged without a user. Non-finite
  // coordinates are refused (logged). True.
  bool setCurrentValue(const Vec2f& value);
  // The "Range" setter: an inverted or non-finite range is refused (logged).
  bool setRange(const Rectf& range);
  // Range and knob size together (scroll frames); lays the knob out on change.
  void setSliderData(const Rectf& range, const Vec2f& knobSize);
  // Adds to the step applied at the next update.
  void scroll(const Vec2f& step, const User* user);

  Vec2f getCurrentValue() const { return {m_current[0], m_current[1]}; }
  Rectf getRange() const { return {m_range[0], m_range[1], m_range[2], m_range[3]}; }
  const Vec2f& getKnobSize() const { return m_knobSize; }
  const Vec2f& getPendingStep() const { return m_pendingStep; }
  const Vec2f& getRate() const { return m_rate; }
  bool isSliding() const { return m_sliding; }
  bool isLayoutPending() const { return m_layoutPending; }
  uiDragButton* getSlideButton() const { return m_slideButton; }

  // Snaps c to the nearest multiple of s counted from lo, kept inside lo..hi
  // (s of 0 or less: c unchanged).
  static float snapCoordinate(float c, float s, float lo, float hi);

  // Lays the knob out; the new sliding state (false while layout stays pending).
  virtual bool _updateSlider();

  // --- overrides -------------------------------------------------------------
  bool _update(float seconds) override;
  bool _keepUpdating() const override;
  void _onRectChanged() override;
  bool _moveLeft(const User* user) override;
  bool _moveRight(const User* user) override;
  bool _moveUp(const User* user) override;
  bool _moveDown(const User* user) override;
  void _onControlFocusLose() override;
  // One float sets both axes, two set x and y; index -1 only.
  bool setValue(const Value* value, unsigned int index) override;
  bool _updateValue() override;
  void _setupDefaultValue() override;

  // --- listeners and input items ------------------------------------------------
  e_evResult _dragSlider(const ceDrag* event);
  e_evResult _dragSliderStop(const ceDragStop* event);
  e_evResult _holdScroll(const ceHeldDown* event);
  e_evResult _cursorScroll(const ieAnalog* event);
  e_evResult _analogScroll(const ieAnalogAxes* event);

  // Child-map set functions (called with null when the child leaves).
  void _addSlideButton(uiDragButton* button);
  void _addScrollButton(uiButton* button);

  // Registered value setters.
  bool _setRangeValue(const float* v);
  bool _setCurrentValue(const float* v);
  bool _setDeltaValue(const float* v);
  bool _setSnapDeltaValue(const float* v);

  float m_range[4];      // left, top, right, bottom
  float m_current[2];
  float m_delta[2];
  float m_snapDelta[2];
  Vec2f m_knobSize;      // value units; set only by setSliderData
  uiDragButton* m_slideButton;
  uiButton* m_scrollLeft;
  uiButton* m_scrollRight;
  uiButton* m_scrollUp;
  uiButton* m_scrollDown;
  Vec2f m_pendingStep;   // in steps; multiplied by delta when applied
  Vec2f m_rate;
  bool m_sliding;
  ClassPtr<Effect::Instance> m_slidingEffect;
  bool m_layoutPending;
  bool m_firstLayout;

private:
  // Moves the knob by a movement in the slider's units and sets the value it shows.
  void _slide(const Vec2f& movement, const User* user, bool force);
  void _setSliding(bool on);
  void _addStep(const Vec2f& step);
  // Refuses (logging) a non-finite or negative pair.
  bool _acceptStepPair(const float* v, const char* function, const char* key) const;
  // The highest value of an axis: its far edge less the knob, not below its start.
  float _axisMax(int axis) const;
};
