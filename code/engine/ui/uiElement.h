// A user-interface element: a transform node that places itself inside the
// rectangle of its reference element from relative and absolute layout values,
// builds its own rectangle from its size or its children, inherits colour and
// input enabling from its parent, and answers hit tests and cursor traces.
#pragma once

#include "engine/scene/enSceneXform.h"
#include "math/RGBAf.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"

class uiElement;
class uiHierarchy;
class uiWindow;
class User;
class inpDevice;

// A filter a trace asks before answering an element (null: every element).
template <class T>
class ObjectFilter {
public:
  virtual ~ObjectFilter() {}
  virtual bool accept(const T* object) const = 0;
};

class uiElement : public enSceneXform {
  HX_CLASS(uiElement)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Bits of the layout flag word ("PosXRel" ... "HeightRelWidth").
  enum : unsigned int {
    LAYOUT_POS_X_REL = 1,
    LAYOUT_POS_Y_REL = 2,
    LAYOUT_WIDTH_REL = 4,
    LAYOUT_HEIGHT_REL = 8,
    LAYOUT_ANCHOR_X_REL = 16,
    LAYOUT_ANCHOR_Y_REL = 32,
    LAYOUT_WIDTH_REL_HEIGHT = 64,
    LAYOUT_HEIGHT_REL_WIDTH = 128,
  };
  // State bits.
  enum : unsigned short {
    STATE_RECT_DIRTY = 1 << 0,
    STATE_CURSOR_INSIDE = 1 << 1,
    STATE_CURSOR_FOCUS = 1 << 2,
    STATE_CURSOR_FOCUS_LOCKED = 1 << 3,
    STATE_CLAMP_TO_PIXELS = 1 << 4,
    STATE_RELATIVE_ROOT = 1 << 5,
    STATE_ENSURE_VISIBILITY = 1 << 6,
    STATE_COLOR_DIRTY = 1 << 7,
    STATE_INPUT_ENABLED = 1 << 8,
    STATE_HAS_SCENE_CHILDREN = 1 << 9,
    STATE_ON_UPDATE_LIST = 1 << 10,
    STATE_ON_WS_UPDATE_LIST = 1 << 11,
    // Every child is an element: walks skip the class test per child.
    STATE_ONLY_ELEMENT_CHILDREN = 1 << 12,
    // Set by the visual element's constructor: traces ask it of every child.
    STATE_VISUAL_ELEMENT = 1 << 13,
    // The world-space marks below are known (taken on the first pass).
    STATE_WS_MARKS_TAKEN = 1 << 14,
    // The element's class keeps uiElement's world-space hooks (WS_PLAIN):
    // the world-space pass calls them directly.
    STATE_PLAIN_WS = 1 << 15,
  };
  // The world-space mark of an element class (hxTypeMarks below).
  enum : unsigned short { WS_PLAIN = 1 };

  // Pass flags of an element outside any window: what a window's update
  // lists hold for its elements, kept as flags and passed up the tree, so
  // the element and world-space passes skip the subtrees with nothing to do.
  enum : unsigned char {
    PASS_UPDATE = 1,           // the element pass visits the element
    PASS_UPDATE_BELOW = 2,     // ... and an element below it
    PASS_WS = 4,               // the world-space pass visits the element
    PASS_WS_BELOW = 8,         // ... and an element below it
    // Always visited (windows, which keep lists): the elements above it
    // keep their way down to it open each pass.
    PASS_ALWAYS = 16,
  };

  // Whether the element's post-update and _keepUpdating are those of a
  // synced text (a plain class: nothing to do while the rectangle and local
  // matrix are clean, always kept updating), found on its first visit.
  enum : unsigned char { WALK_CLASS_UNKNOWN, WALK_CLASS_PLAIN, WALK_CLASS_OTHER };

  static const RGBAf sc_defaultColor;  // opaque white

  uiElement();
  ~uiElement() override;

  // --- layout values (each answers true; non-finite numbers are refused with
  // a log line and the old value stays) ------------------------------------
  bool setFlag(unsigned int mask, bool on);
  bool setWidth(float width);
  bool setHeight(float height);
  bool setDimensions(const Vec2f& size);
  bool setAnchorPoint(const Vec2f& anchor);
  bool setInputFlag(bool on);
  bool setLayoutFlag(bool on);
  bool setIgnoreFocusLocking(bool on);
  // Stores each component clamped to 0..10 (non-finite components become 0).
  virtual bool setColor(const RGBAf& color);

  float getWidth() const { return m_width; }
  float getHeight() const { return m_height; }
  Vec2f getAnchorPoint() const { return {m_anchor[0], m_anchor[1]}; }
  unsigned int getLayoutFlags() const { return m_layoutFlags; }
  bool hasLayoutFlag(unsigned int mask) const { return (m_layoutFlags & mask) != 0; }
  bool getInputFlag() const { return m_inputFlag; }
  bool getLayoutFlag() const { return m_layoutFlag; }
  bool getIgnoreFocusLocking() const { return m_ignoreFocusLocking; }
  RGBAf getColor() const { return {m_color[0], m_color[1], m_color[2], m_color[3]}; }
  const RGBAf& getCurrentColor() const { return m_currentColor; }
  unsigned short getState() const { return m_state; }
  bool hasState(unsigned short bits) const { return (m_state & bits) != 0; }
  bool isInputEnabled() const { return hasState(STATE_INPUT_ENABLED); }
  bool hasCursorFocus() const { return hasState(STATE_CURSOR_FOCUS); }
  bool isCursorFocusLocked() const { return hasState(STATE_CURSOR_FOCUS_LOCKED); }
  uiWindow* getWindow() const { return m_window; }
  unsigned int getTraverseId() const { return m_traverseId; }
  unsigned char getPassFlags() const { return m_passFlags; }

  // The resolved rectangle in local units (empty: FLT_MAX..-FLT_MAX).
  const Rectf& getTotalRect() const { return m_totalRect; }
  // The rectangle inside the padding; the element's rectangle here.
  virtual void getInnerRect(Rectf& out) const { out = m_totalRect; }
  // False where the element's children are scene nodes and never controls
  // (a view of a whole city's objects): walks for menus do not enter it.
  virtual bool holdsControls() const { return true; }
  // (left, top, right, bottom) as x0, y0, x1, y1; zero here.
  virtual void getPadding(Rectf& out) const { out = {0.0f, 0.0f, 0.0f, 0.0f}; }
  // The bounds of the rectangle's corners through the local transform (or the
  // given matrix); an empty axis uses 0 for both corners.
  void getXformedRect(Rectf& out) const { getXformedRect(out, m_lsXform); }
  void getXformedRect(Rectf& out, const Mat4x4f& m) const;

  // World point or vector to local units through the world-to-local basis.
  void transformWsPoint(Vec2f& out, const Vec2f& p) const {
    transformWsVector(out, {p.x - m_wsXform[12], p.y - m_wsXform[13]});
  }
  void transformWsVector(Vec2f& out, const Vec2f& d) const {
    out = {d.x * m_wsBasis[0] + d.y * m_wsBasis[1], d.x * m_wsBasis[2] + d.y * m_wsBasis[3]};
  }
  // Device point to local units through the root hierarchy; false (and both
  // coordinates the lowest float) without one.
  virtual bool transformDvPoint(Vec2f& out, const Vec2f& p) const;

  // Hit tests with a world point: the border counts; while the element has
  // cursor focus the rectangle grows by 40 % of its size on every side.
  // Inline: every trace runs it on each child it walks.
  bool hitTestWsBasis(const Vec2f& p, Vec2f* localOut) const {
    Vec2f l;
    transformWsPoint(l, p);
    if (localOut) *localOut = l;
    const Rectf& r = m_totalRect;
    if (r.isEmpty() || r.width() == 0.0f || r.height() == 0.0f) return false;
    if (!hasCursorFocus()) return r.contains(l.x, l.y);
    const float gx = r.width() * 0.4f, gy = r.height() * 0.4f;
    return l.x >= r.x0 - gx && l.x <= r.x1 + gx && l.y >= r.y0 - gy && l.y <= r.y1 + gy;
  }
  virtual bool hitTest(const Vec2f& p) const;
  virtual bool canCursorFocus() const { return true; }
  virtual int getCursorStyle() { return 0; }
  // The topmost element under a world point (last hit in drawing order).
  uiElement* trace(const Vec2f& p, ::ObjectFilter<uiElement>* filter = nullptr) const {
    return _trace(p, filter);
  }

  uiHierarchy* getHierarchy() const;
  uiHierarchy* getRootHierarchy() const;
  // The element whose rectangle relative values are measured against.
  uiElement* getRelativeRoot() const;
  // The parent when it is an element, else null (inline: every pass asks
  // it of every element; the class test runs once per new parent).
  uiElement* getParentElement() const {
    objNode* p = getParent();
    if (p != m_parentSeen) _seeParent(p);
    return m_parentIsElement ? static_cast<uiElement*>(p) : nullptr;
  }

  // Whether a child is an element, without a class test when every child
  // is one or the one child that is not is known.
  bool _childIsElement(const objNode* n) const {
    if (m_state & STATE_ONLY_ELEMENT_CHILDREN) return true;
    return m_soleOtherChild ? n != m_soleOtherChild : hxNodeIsA(n, &s_typeInfo);
  }
  // The child that is not an element when there is exactly one, else null.
  const objNode* _soleOtherChild() const { return m_soleOtherChild; }
  // Rebuilds the rectangle now and tells whoever depends on it.
  void updateTotalRect();
  // Rebuilds the local matrix: anchor offset, scale, rotation, resolved position.
  void updateLsXform();
  // updateLsXform for an element a layout of its parent frame places: the
  // frame's inner rectangle and padding given; the frame is told of the move
  // only when notify is set.
  void _updateLsXformInLayout(const uiElement* frame, const Rectf& inner, const Rectf& pad, bool notify);
  // A layout's move: setPosition, the local matrix being rebuilt right after.
  // Inside a window the element is queued as for any move; outside, that
  // rebuild is its whole update, so no pass is asked for.
  void _moveInLayout(const Vec3f& p) {
    if (m_window || !__builtin_isfinite(p.x) || !__builtin_isfinite(p.y) || !__builtin_isfinite(p.z)) {
      setPosition(p);
    } else if (m_position.x != p.x || m_position.y != p.y || m_position.z != p.z) {
      m_position = p;
      m_xformFlags |= XFORM_LS_DIRTY;
    }
  }
  // A frame's padding changed: readings of inner rectangles taken before
  // are not used again.
  static void _paddingChanged();
  // Marks the local transform of every child element dirty.
  void updateChildLsXforms();
  void ensureVisibility();
  void _ensureVisibility();
  void _setLockCursorFocus(bool lock);
  void _addToWindowUpdateList();
  void _addToWindowUpdateWsList();

  // Rounds to a whole number, halves away from zero (2.5 -> 3, -2.5 -> -3).
  static float roundToPixel(float v) { return (float)(long long)(v > 0.0f ? v + 0.5f : v - 0.5f); }

  // --- scene node ----------------------------------------------------------
  bool update(const DeltaTime& dt) override;
  const RGBAf* _getColor() const override { return &m_currentColor; }
  // Final: the layout and relative passes call it without a virtual call.
  void _setUpdateLsXform(bool on) final;
  void _setUpdateWsXform(bool on) override;
  // Elements build their local matrix with updateLsXform.
  void _updateLsXform() override;
  void _updateWsXform() override;
  bool _update(float seconds) override { return enScene::_update(seconds); }
  void _postUpdate(float seconds) override;
  // Whether the element's own post-update has work (a dirty rectangle or
  // local matrix).
  bool _postWorkPending() const { return hasState(STATE_RECT_DIRTY) || (getXformFlags() & XFORM_LS_DIRTY); }
  void destroy() override;

  bool _addChild(objNode* child, objNode* after) override;
  void _removeChild(objNode* child) override;
  bool _onNewParent() override;
  void _onLeaveParent() override;
  // Joins the nearest window's update lists; leaves them when that window
  // (or an ancestor of it) is the one being left.
  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;
  void _onHasEffects() override {
    enSceneXform::_onHasEffects();
    _addToWindowUpdateList();
  }
  void _onRealizePending() override { _addToWindowUpdateList(); }
  void _onHasEffectItems() override { _addToWindowUpdateList(); }

  // --- element hooks -------------------------------------------------------
  virtual bool _updateUI(const DeltaTime& dt, bool recurse);
  virtual void _buildTotalRect();
  virtual bool _ensureVisibility(const uiElement* element, const Rectf& worldRect);
  virtual bool _clampToPixels() { return false; }
  virtual bool _keepUpdating() const;
  virtual bool _keepUpdatingWs() const { return hasState(STATE_HAS_SCENE_CHILDREN); }
  virtual void _onLayoutFlagsChanged() {}
  virtual void _onRectChanged();
  virtual void _onRectUpdated() {}
  virtual void _onCursorEnter();
  virtual void _onCursorLeave();
  virtual void _onCursorFocusGain() {}
  virtual void _onCursorFocusLose();
  virtual void _onInputEnabled() {}
  virtual void _onInputDisabled();
  virtual void _onColorChanged() {}
  virtual void _onChildRectChanged(const uiElement* child);
  virtual void _onChildXformChanged(const uiElement* child);
  virtual void _onInputDeviceChanged(const inpDevice*) {}
  virtual void _updateWs();
  // The world-space visit of a plain element (_isPlainWs) inside a window:
  // _updateWs without virtual calls.
  void _updateWsPlain();
  virtual void _updateClamp();
  virtual void _updateColor();
  // Every override answers null unless the element takes input and
  // hitTestWsBasis holds for the point (overrides of hitTest narrow it):
  // parents skip children failing _mayTrace without calling them.
  virtual uiElement* _trace(const Vec2f& p, ::ObjectFilter<uiElement>* filter) const;
  bool _mayTrace(const Vec2f& p) const { return isInputEnabled() && hitTestWsBasis(p, nullptr); }
  // Whether the element's class leaves every world-space hook as uiElement
  // has it (_updateWs, _updateWsXform, _setUpdateWsXform, _updateClamp,
  // _clampToPixels, _keepUpdatingWs).
  bool _isPlainWs() {
    if (!(m_state & STATE_WS_MARKS_TAKEN)) _takeWsMarks();
    return (m_state & STATE_PLAIN_WS) != 0;
  }
  virtual void _addCursorFocus(uiElement* element);
  virtual void _removeCursorFocus(uiElement* element);
  virtual const User* _getUser() const;

  void _onShow() override;
  void _onHide() override;
  void _onRealize() override;

protected:
  // The element rectangle from size values, content and the reference element.
  void _buildElementRect();
  // The resolved position (x, y) in the parent's units; z is always 0.
  Vec2f _getPosition() const;
  // The same against a given reference (its rectangle as the element reads
  // it) and parent padding.
  Vec2f _positionIn(const uiElement* ref, const Rectf& refRect, const uiElement* parent, const Rectf& pad) const;
  // The local matrix at a resolved position; the parent hears of it when notify.
  void _buildLsXform(Vec2f pos, bool notify);
  void _updateRelativeChildren();
  // Marks the local matrix dirty for a rebuild that follows at once:
  // outside windows no pass is asked for it.
  void _setUpdateLsXformNow() {
    if (m_window) _setUpdateLsXform(true);
    else m_xformFlags |= XFORM_LS_DIRTY;
  }
  // updateTotalRect for a caller that rebuilds the local matrix right after.
  void _updateTotalRect(bool lsNow);
  void _updateInputFlag();
  void _updateWsBasis();
  void _setState(unsigned short bits, bool on) {
    m_state = on ? (unsigned short)(m_state | bits) : (unsigned short)(m_state & ~bits);
  }
  void _markRectDirty() {
    m_state |= STATE_RECT_DIRTY;
    _addToWindowUpdateList();
  }
  // Outside windows: flags the element for a pass (self) and its ancestors
  // as having work below (below).
  void _requestPass(unsigned char self, unsigned char below) {
    m_passFlags |= self;
    for (uiElement* p = getParentElement(); p && !(p->m_passFlags & below); p = p->getParentElement())
      p->m_passFlags |= below;
  }
  // Whether a pass outside windows visits the element as its parent walks
  // its children; a visit no longer needed (_keepUpdating false) is dropped.
  bool _visitInPass() {
    if (m_window || (m_passFlags & (PASS_UPDATE_BELOW | PASS_ALWAYS))) return true;
    if (!(m_passFlags & PASS_UPDATE)) return false;
    if (_keepUpdating()) return true;
    m_passFlags &= (unsigned char)~PASS_UPDATE;
    return false;
  }
  // Logs a refused non-finite layout value; always false.
  bool _refuseValue(const char* function, const char* key) const;
  // Stores a finite Width or Height and marks the rectangle dirty on change.
  bool _setSize(float& member, float value, const char* function, const char* key);

  // Value setters as the value system calls them (arrays by pointer).
  bool _setAnchorValue(const float* v);
  // The loaded "Width" and "Height" (clamped to enScene::kMaxLoadedValue).
  bool _setWidthValue(float width);
  bool _setHeightValue(float height);
  bool _setColorValue(const float* v);

public:
  float m_width;
  float m_height;
  float m_anchor[2];
  // The rectangle, state and world-to-local basis sit together: traces and
  // hit tests read these three of every child they walk.
  Rectf m_totalRect;
  unsigned short m_state;
  // The element's class as its window's update walk knows it (WALK_CLASS_...).
  unsigned char m_walkClass = WALK_CLASS_UNKNOWN;
  float m_wsBasis[4];
  unsigned int m_layoutFlags;
  bool m_inputFlag;
  bool m_layoutFlag;
  bool m_ignoreFocusLocking;
  uiWindow* m_window;
  unsigned int m_traverseId;
  float m_color[4];
  RGBAf m_currentColor;

private:
  // The parent getParentElement last saw and whether it is an element: the
  // passes ask for it on every element, the class test runs once per parent.
  mutable const objNode* m_parentSeen = nullptr;
  mutable bool m_parentIsElement = false;

protected:
  unsigned char m_passFlags = PASS_UPDATE | PASS_WS;

private:
  // With STATE_ONLY_ELEMENT_CHILDREN clear: the one child that is not an
  // element, or null when there are several.
  const objNode* m_soleOtherChild = nullptr;

private:
  void _seeParent(const objNode* parent) const;
  void _takeWsMarks();
  void _forgetParentSeen() {
    m_parentSeen = nullptr;
    m_parentIsElement = false;
  }
};

// The world-space mark of an element class: WS_PLAIN when each world-space
// hook is still the one uiElement declares (taking its address names
// uiElement's member); an override anywhere below leaves the mark off.
template <class X>
  requires std::is_base_of_v<uiElement, X>
struct hxTypeMarks<X> {
  static constexpr unsigned short value =
      requires {
        requires std::is_same_v<decltype(&X::_updateWs), void (uiElement::*)()>;
        requires std::is_same_v<decltype(&X::_updateWsXform), void (uiElement::*)()>;
        requires std::is_same_v<decltype(&X::_setUpdateWsXform), void (uiElement::*)(bool)>;
        requires std::is_same_v<decltype(&X::_updateClamp), void (uiElement::*)()>;
        requires std::is_same_v<decltype(&X::_clampToPixels), bool (uiElement::*)()>;
        requires std::is_same_v<decltype(&X::_keepUpdatingWs), bool (uiElement::*)() const>;
      } ? uiElement::WS_PLAIN : 0;
};

// Whether a node is a UI element (a null node is not).
inline bool uiIsElement(const objNode* n) { return n && hxNodeIsA(n, &uiElement::s_typeInfo); }
// Whether a rectangle's edges are in order across (down); an empty one's are.
inline bool uiValidX(const Rectf& r) { return r.x1 >= r.x0; }
inline bool uiValidY(const Rectf& r) { return r.y1 >= r.y0; }
