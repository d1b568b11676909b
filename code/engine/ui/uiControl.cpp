// Controls: the enabled state passed down one level of controls per update,
// control focus through the window's stack, focus display, control events and
// the trace that lets a control be hit only through its input visuals.
#include "engine/ui/uiControl.h"

#include "engine/ui/uiRootFrame.h"
#include "engine/ui/uiTooltip.h"
#include "engine/ui/uiWindow.h"
#include "platform/memory/MemoryManager.h"
#include "platform/input/inpDevice.h"

// name                     member                  setter                            default
HX_CLASS_IMPL(uiControl, uiCommandHandler) {
  REG_VALUE    ("CursorStyle",          m_cursorStyle);
  REG_VALUE_SET("TabStop",              m_tabStop,              &uiControl::setTabStop,            true);
  REG_VALUE_SET("Input_IgnoreChildren", m_inputIgnoreChildren,  &uiControl::setInputIgnoreChildren, false);
  // uiContainer denies this class. Controls admit it because showTooltips and hideTooltips look
  // for it among their direct children.
  REG_CHILD_FILTER("uiTooltipData", CHILD_FILTER_ALLOW);
}

// Control events: registered with no values.
HX_CLASS_IMPL(ControlEvent, Event) {}
HX_CLASS_IMPL(ceSelected, ControlEvent) {}
HX_CLASS_IMPL(ceDragStart, ControlEvent) {}
HX_CLASS_IMPL(ceDragStop, ControlEvent) {}
HX_CLASS_IMPL(ceDrag, ControlEvent) {}
HX_CLASS_IMPL(ceHidden, ControlEvent) {}
HX_CLASS_IMPL(ceEnabled, ControlEvent) {}
HX_CLASS_IMPL(ceDisabled, ControlEvent) {}
HX_CLASS_IMPL(ceCursorMoved, ControlEvent) {}

namespace {
bool isControl(const objNode* n) { return hxNodeIsA(n, &uiControl::s_typeInfo); }

// Marks and queues the controls whose parent handler is `parent`, looking
// through non-control nodes in between (depth first).
void queueChildControls(uiControl* parent, objNode* node) {
  for (objNode* n = node->getChildren(); n; n = n->getNext()) {
    // A control that answers to `parent` ends the descent. Its own children are queued later by
    // its own __updateEnabled, and only if its effective state changes.
    if (isControl(n)) {
      uiControl* c = static_cast<uiControl*>(n);
      if (c->getParentHandler() == parent) {
        // The pending flag doubles as a queue mark, so a second change before the next update does
        // not queue the control twice.
        if (!c->hasControlState(uiControl::CONTROL_ENABLED_UPDATE_PENDING)) {
          c->_setControlState(uiControl::CONTROL_ENABLED_UPDATE_PENDING, true);
          c->_addToWindowUpdateList();
        }
        continue;
      }
    }
    queueChildControls(parent, n);
  }
}

// Runs fn on every child of the named class (when that class exists).
template <class Fn>
void forEachChildOf(const objNode* node, const char* className, Fn fn) {
  const Class* cls = Class::getClass(className);
  if (!cls) return;
  // The next sibling is read after fn returns, so fn must not unlink the node it is given.
  for (objNode* n = node->getChildren(); n; n = n->getNext())
    if (hxNodeIsA(n, cls)) fn(n);
}
}  // namespace

// The setting, effective and reported flags all start set and so agree; a control that is never
// disabled sends no ceEnabled. Showing focus starts on, as _setInputDevice also has it for a null
// device.
uiControl::uiControl()
    : m_cursorStyle(nullptr),
      m_tabStop(true),
      m_inputIgnoreChildren(false),
      m_controlState(CONTROL_ENABLED_SETTING | CONTROL_EFFECTIVE_ENABLED | CONTROL_REPORTED_ENABLED |
                     CONTROL_DEVICE_SHOWS_FOCUS) {}

// The control owns this string, so whatever stores one here must allocate it from MEM_MAIN.
uiControl::~uiControl() { MemoryManager::Free(MEM_MAIN, m_cursorStyle); }

bool uiControl::setTabStop(bool on) {
  m_tabStop = on;
  return true;
}

bool uiControl::setInputIgnoreChildren(bool on) {
  m_inputIgnoreChildren = on;
  return true;
}

uiWindow* uiControl::getOwnerWindow() const { return findAncestor<uiWindow>(); }

uiControl* uiControl::getParentControl() const { return findAncestor<uiControl>(); }

// --- enabled state ------------------------------------------------------------

void uiControl::setEnabled(bool enabled) {
  // This stores only the control's own wish. Under a disabled parent control, switching it on
  // leaves the effective state off until the parent's change comes down.
  if (enabled == hasControlState(CONTROL_ENABLED_SETTING)) return;
  _setControlState(CONTROL_ENABLED_SETTING, enabled);
  __updateEnabled();
}

// Three flags work together: the setting is the control's own wish, the effective state also needs
// the parent control's effective state, and the reported state is what _onEnable or _onDisable
// last announced. If a parent goes off and on again before a child's queued update, the child
// finds its effective state still true, computes true and announces nothing.
void uiControl::__updateEnabled() {
  const bool old = hasControlState(CONTROL_EFFECTIVE_ENABLED);
  bool now = _getEnabled();
  uiCommandHandler* parent = getParentHandler();
  if (parent && isControl(parent)) now = now && static_cast<uiControl*>(parent)->hasControlState(CONTROL_EFFECTIVE_ENABLED);
  _setControlState(CONTROL_EFFECTIVE_ENABLED, now);
  if (hasControlState(CONTROL_REPORTED_ENABLED) != isEnabled()) {
    if (isEnabled()) _onEnable();
    else _onDisable();
    _setControlState(CONTROL_REPORTED_ENABLED, isEnabled());
  }
  // The effective flag is already written at this point, because the children read it when their
  // own update comes. An unchanged state stops the wave: a control already off by its own setting
  // leaves the controls below it alone.
  if (old != now) queueChildControls(this, this);
  _setControlState(CONTROL_ENABLED_UPDATE_PENDING, false);
}

void uiControl::_onEnable() {
  removeEffect("Disabled", "Control");
  addEffect("Enabled", "Control");
  ceEnabled event;
  _dispatchControlEvent(&event, nullptr);
}

void uiControl::_onDisable() {
  // Both kinds of focus are given up before ceDisabled goes out.
  if (hasCursorFocus()) _removeCursorFocus(this);
  if (hasControlFocus()) _removeControlFocus(this);
  removeEffect("Enabled", "Control");
  addEffect("Disabled", "Control");
  ceDisabled event;
  _dispatchControlEvent(&event, nullptr);
}

bool uiControl::_update(float seconds) {
  if (hasControlState(CONTROL_ENABLED_UPDATE_PENDING)) __updateEnabled();
  return uiCommandHandler::_update(seconds);
}

bool uiControl::_keepUpdating() const {
  // Without the pending test a queued control could leave the update list before its new state is
  // applied.
  return uiCommandHandler::_keepUpdating() || hasControlState(CONTROL_ENABLED_UPDATE_PENDING);
}

void uiControl::_onRealize() {
  uiCommandHandler::_onRealize();
  // A control that starts enabled does not pass through _onEnable, because the constructor marks
  // that state as reported, so its effect is started here. Removing first covers an effect that an
  // earlier _onEnable started.
  if (isEnabled()) {
    removeEffect("Enabled", "Control");
    addEffect("Enabled", "Control");
  }
}

// --- selection and focus ------------------------------------------------------

bool uiControl::canFocus() const { return Object::_findContext(this, "inp_control") != nullptr; }

bool uiControl::isSelectable() const {
  return isEnabled() && isRenderOn() && m_tabStop && isInputEnabled() && canFocus();
}

// True means that a window was found and asked, not that the control received the focus.
bool uiControl::select() {
  uiWindow* window = getOwnerWindow();
  if (!window) return false;
  window->selectControl(this);
  return true;
}

void uiControl::deselect() {
  uiWindow* window = getOwnerWindow();
  if (!window) return;
  // The control gives up its focus first; then the window itself becomes the selected control.
  _removeControlFocus(this);
  window->selectControl(window);
}

void uiControl::_addControlFocus(uiControl* control) {
  // This version only relays the request upwards. If no class on the way overrides it, the request
  // ends at the topmost control.
  if (uiControl* p = getParentControl()) p->_addControlFocus(control);
}

void uiControl::_removeControlFocus(uiControl* control) {
  // Only the control that loses the focus drops its lock; the ancestors the call climbs through
  // keep theirs.
  if (control == this) _setControlState(CONTROL_FOCUS_LOCKED, false);
  if (uiControl* p = getParentControl()) p->_removeControlFocus(control);
}

void uiControl::_pushControlFocus(uiControl* control) {
  if (uiControl* p = getParentControl()) p->_pushControlFocus(control);
}

void uiControl::showTooltips() {
  for (objNode* n = getChildren(); n; n = n->getNext())
    if (hxNodeIsA(n, &uiTooltipData::s_typeInfo)) static_cast<uiTooltipData*>(n)->show();
}

void uiControl::hideTooltips() {
  for (objNode* n = getChildren(); n; n = n->getNext())
    if (hxNodeIsA(n, &uiTooltipData::s_typeInfo)) static_cast<uiTooltipData*>(n)->hide();
}

void uiControl::_onControlFocusGain() {
  // Only the effect depends on the device; the tooltips and ensureVisibility follow in either
  // case.
  if (hasControlState(CONTROL_DEVICE_SHOWS_FOCUS)) addEffect("Focus", "Control");
  showTooltips();
  ensureVisibility();
}

void uiControl::_onControlFocusLose() {
  hideTooltips();
  removeEffect("Focus", "Control");
}

void uiControl::_setInputDevice(const inpDevice* device) {
  // No device counts as one that shows focus. The answer is stored even without focus, so that
  // _onControlFocusGain can use it later.
  const bool shows = !device || device->isFocusDevice();
  _setControlState(CONTROL_DEVICE_SHOWS_FOCUS, shows);
  if (!hasControlFocus()) return;
  if (shows) addEffect("Focus", "Control");
  else removeEffect("Focus", "Control");
}

void uiControl::_onInputDeviceChanged(const inpDevice* device) {
  uiCommandHandler::_onInputDeviceChanged(device);
  _setInputDevice(device);
}

void uiControl::_onCursorFocusGain() { showTooltips(); }

void uiControl::_onCursorFocusLose() {
  hideTooltips();
  uiCommandHandler::_onCursorFocusLose();
}

// --- moves --------------------------------------------------------------------

uiControl* uiControl::_moveTarget() const {
  uiControl* p = getParentControl();
  // A window ends the climb, so a move that no control inside it takes answers false.
  return p && !hxNodeIsA(p, &uiWindow::s_typeInfo) ? p : nullptr;
}

// The default asks the next control up, so a class that handles the direction overrides this and
// answers true. The other three directions work the same way.
bool uiControl::_moveLeft(const User* user) {
  uiControl* p = _moveTarget();
  return p && p->_moveLeft(user);
}

bool uiControl::_moveRight(const User* user) {
  uiControl* p = _moveTarget();
  return p && p->_moveRight(user);
}

bool uiControl::_moveUp(const User* user) {
  uiControl* p = _moveTarget();
  return p && p->_moveUp(user);
}

bool uiControl::_moveDown(const User* user) {
  uiControl* p = _moveTarget();
  return p && p->_moveDown(user);
}

// --- events -------------------------------------------------------------------

e_evResult uiControl::_dispatchControlEvent(ControlEvent* event, const User* user) {
  if (!event) return EV_RESULT_NONE;
  // Callers pass a bare local event and rely on this method for its source and user.
  event->source = this;
  event->user = user;
  // The window is asked to select the control before the dispatch, so ceSelected listeners run
  // after the selection request. Classes derived from ceSelected are treated the same.
  if (hxNodeIsA(event, &ceSelected::s_typeInfo))
    if (uiWindow* window = getOwnerWindow()) window->selectControl(this);
  return _dispatchEvent(event);
}

// --- attachment ---------------------------------------------------------------

bool uiControl::_onNewAncestor(objNode* ancestor) {
  if (!uiCommandHandler::_onNewAncestor(ancestor)) return false;
  // A control attached after a device change has missed it, so it takes over the root's current
  // device here.
  if (uiRootFrame* root = findAncestor<uiRootFrame>()) _setInputDevice(root->getActiveDevice());
  return true;
}

void uiControl::_onLeaveAncestor(objNode* ancestor) {
  uiCommandHandler::_onLeaveAncestor(ancestor);
  _removeControlFocus(this);
  // When the call above did not clear the focus flag, for example because no window could be
  // reached, the control ends its focus itself. Otherwise the "Focus" effect and the tooltips
  // would stay on a detached control.
  if (hasControlFocus()) {
    _onControlFocusLose();
    _setControlState(CONTROL_FOCUS, false);
  }
}

void uiControl::_onHide() {
  // Focus is given up before the base class handles the hide; _onInputDisabled keeps the same
  // order.
  if (hasControlFocus()) _removeControlFocus(this);
  uiCommandHandler::_onHide();
}

void uiControl::_onInputDisabled() {
  if (hasControlFocus()) _removeControlFocus(this);
  uiCommandHandler::_onInputDisabled();
}

void uiControl::_onHidden() {
  ceHidden event;
  _dispatchControlEvent(&event, nullptr);
  uiCommandHandler::_onHidden();
}

// --- trace --------------------------------------------------------------------

uiElement* uiControl::_trace(const Vec2f& p, ObjectFilter<uiElement>* filter) const {
  uiElement* hit = uiCommandHandler::_trace(p, filter);
  // A locked cursor keeps its hit on the whole control, so a drag across gaps between the visuals
  // does not lose it. Input_IgnoreChildren makes the full rectangle count in the same way.
  if (hit == this && !isCursorFocusLocked() && !m_inputIgnoreChildren) {
    auto visual = [&](objNode* n) {
      const uiElement* v = static_cast<const uiElement*>(n);
      // A visual that the filter rejects does not cancel the hit. The test of hit ends the work
      // after the first cancel, as forEachChildOf cannot stop early.
      if (hit != this || (filter && !filter->accept(v))) return;
      const char* layer = v->getLayerName();
      // One visual that takes input and has no layer name is enough to cancel. With only
      // input-disabled visuals, or visuals on a named layer, the control's own rectangle stays
      // hittable.
      if (v->isInputEnabled() && (!layer || !*layer)) hit = nullptr;
    };
    if (hasState(STATE_ONLY_ELEMENT_CHILDREN)) {
      // Every child is an element: its own flag answers the class test.
      for (objNode* n = getChildren(); n && hit == this; n = n->getNext())
        if (static_cast<const uiElement*>(n)->hasState(STATE_VISUAL_ELEMENT)) visual(n);
    } else {
      forEachChildOf(this, "uiVisualElement", visual);
    }
  }
  // A hit on another element passes through even when this control is disabled; only a hit on the
  // control itself needs isEnabled.
  if (hit != this) return hit;
  return isEnabled() ? hit : nullptr;
}
