// The hierarchy: its frame (machine, view, layers, cursor, children, windows),
// the window stack and activation, cursor traces and cursor focus, touches,
// the logical rectangle and command routing.
#include "engine/ui/uiHierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/context/enContext.h"
#include "engine/ui/uiWindow.h"
#include "gfx/gfxWindow.h"
#include "platform/input/InputEvent.h"
#include "platform/input/inpContext.h"
#include "platform/input/inpDevice.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/state/StateMachine.h"

// name              member               setter                          default
HX_CLASS_IMPL(uiHierarchy, uiRootFrame) {
  REG_FILE_SET ("StateMachine",  m_stateMachineFile, &uiHierarchy::setStateMachine);
  REG_VALUE_SET("CursorSyle",    m_cursorStyle,      &uiHierarchy::setCursorStyle,   "Arrow");
  REG_VALUE_SET("MinimumAspect", m_minimumAspect,    &uiHierarchy::setMinimumAspect, 0.0f);
  REG_FILE     ("OverlayFile",   m_overlayFile);
  REG_VALUE    ("FPS",           m_fps,              0.0f);                       REG_FLAGS(1);
  REG_CHILD_FILTER("enViewOrthoUI", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("StateMachine",  CHILD_FILTER_ALLOW);
  REG_INTERFACE(IViewOwner);
}

// Defined after the class record, which it registers itself with.
HX_INPUT_CONTEXT_IMPL(uiHierarchy, inp_cursor, "NULL")

void uiHierarchy::s_setupContext_inp_cursor(inpContext* context) {
  // Both items end in m_cursorPos. The mouse handler leaves the trace to the next frame, while the
  // touch handler traces at once.
  context->addItem("CursorMove", &uiHierarchy::_cursorMove);
  context->addItemBinding("Mouse.Axes", 1, 0xffff);
  context->addItem("TouchScreen", &uiHierarchy::_touchScreen);
  context->addItemBinding("iPhone.Screen", 1, 0xffff);
}

namespace {
// The far corner of the float range lies outside any ordinary rectangle, so a trace from here
// finds nothing under the cursor.
const Vec2f kParked = {-FLT_MAX, -FLT_MAX};

bool isWindow(const objNode* n) { return n && hxNodeIsA(n, &uiWindow::s_typeInfo); }
bool nonEmpty(const Rectf& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// The caller owns the copy and frees it from MEM_MAIN. The text must not be null; the result is
// null when the allocation fails.
char* copyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* out = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
  if (out) std::memcpy(out, text, n);
  return out;
}

void setBits(uiElement* e, unsigned short bits, bool on) {
  e->m_state = on ? (unsigned short)(e->m_state | bits) : (unsigned short)(e->m_state & ~bits);
}

// The input frame that element contexts are bound to, or null.
gfxWindow* inputFrame(const enObject* o) { return o->getGfxWindow(); }

// Binds or unbinds an element's class context "inp_cursor".
void bindCursorContext(uiElement* e, bool bind) {
  // Without a graphics window or a class context there is nothing to bind, and the call quietly
  // does nothing.
  gfxWindow* window = inputFrame(e);
  if (!window) return;
  const inpContext* context = static_cast<const inpContext*>(Object::_findContext(e, "inp_cursor"));
  if (!context) return;
  if (bind) {
    // The element's own window decides whether a profile is required; failing that, the nearest
    // window above it does.
    const uiWindow* w = e->getWindow() ? e->getWindow() : e->findAncestor<uiWindow>();
    window->bindContext(context, e, e->_getUser(), 0, w ? w->getRequireProfile() : false);
  } else {
    // Unbinding names the same context, element and user as the binding did, so the user must not
    // change in between.
    window->unbindContext(context, e, e->_getUser());
  }
}
}  // namespace

uiHierarchy::uiHierarchy()
    : m_stateMachineFile(-1),
      m_cursorStyle(copyText("Arrow")),
      m_minimumAspect(0.0f),
      m_overlayFile(-1),
      m_fps(0.0f),
      m_stateMachine(nullptr),
      m_view(nullptr),
      m_cursor(nullptr),
      m_logicalRect(Rectf::empty()),
      m_cursorPos(kParked),
      m_traceTimer(0.0f),
      m_skipLogged(false),
      m_cursorBound(false),
      m_viewAdded(false) {}

uiHierarchy::~uiHierarchy() { MemoryManager::Free(MEM_MAIN, m_cursorStyle); }

void uiHierarchy::destroy() {
  // Deactivation walks up from the window through its parents, so it comes before the tree is
  // taken apart.
  setActiveWindow(nullptr);
  uiRootFrame::destroy();
}

// --- values -------------------------------------------------------------------

bool uiHierarchy::setCursorStyle(const char* style) {
  // The copy is made before the old text is freed. That keeps the old style when memory runs out
  // and lets a caller pass the current style itself.
  char* copy = copyText(style ? style : "");
  if (!copy) return false;
  MemoryManager::Free(MEM_MAIN, m_cursorStyle);
  m_cursorStyle = copy;
  return true;
}

bool uiHierarchy::setMinimumAspect(float aspect) {
  // Zero, negative and non-finite input all become 0, which switches the limit off, as no aspect
  // computed in _buildTotalRect is below 0.
  m_minimumAspect = std::isfinite(aspect) && aspect > 0.0f ? aspect : 0.0f;
  _markRectDirty();
  return true;
}

// --- state machine --------------------------------------------------------------

bool uiHierarchy::setStateMachine(HX_FILE_REF file) {
  // The same file is loaded again if its machine has gone since, which is why the pointer is
  // tested as well.
  if (file == m_stateMachineFile && m_stateMachine) return true;
  if (!File::valid(file)) return false;
  objSerial* loaded = objSerial::_load(file, &StateMachine::s_typeInfo);
  if (!loaded) return false;  // the loader has said why
  StateMachine* machine = static_cast<StateMachine*>(loaded);
  // The machine is initialised before it joins the tree, so one that fails never displaces the
  // machine that is running.
  if (!machine->initialize()) {
    TW_LOG_ERROR("'^Y%s^^' did not initialise\f", File::getFilename(file));
    machine->destroy();
    return false;
  }
  if (!_setStateMachine(machine)) return false;
  // The reference is stored last, so after a failure it still names the file set before.
  m_stateMachineFile = file;
  return true;
}

bool uiHierarchy::_setStateMachine(StateMachine* machine) {
  if (!machine) return false;
  if (m_stateMachine == machine) return true;
  // _addChild is what stores the machine in m_stateMachine. This method takes over the machine:
  // when adding fails it is destroyed, and the caller must not use it again.
  if (!_addChild(machine, nullptr)) {
    machine->destroy();
    return false;
  }
  return m_stateMachine == machine;
}

void uiHierarchy::addStateListener(Object* listener) {
  // With no machine the listener is dropped, not remembered for a machine that comes later.
  if (m_stateMachine) m_stateMachine->addStateListener(listener);
}

void uiHierarchy::removeStateListener(Object* listener) {
  if (m_stateMachine) m_stateMachine->removeStateListener(listener);
}

void uiHierarchy::refreshCommands() {
  evRefreshCommands event;
  _dispatchEvent(&event);
}

e_evResult uiHierarchy::_onRefreshCommands(const evRefreshCommands*) {
  // The machine's request is sent out again from the hierarchy, so listeners here need not know
  // the machine.
  refreshCommands();
  return EV_RESULT_HANDLED;
}

// --- tree -----------------------------------------------------------------------

bool uiHierarchy::_addChild(objNode* child, objNode* after) {
  if (!child) return false;
  if (isWindow(child) && !after) {
    // Windows stay together at the front, bottom to top.
    objNode* last = nullptr;
    // With children window A, window B and a cursor, a new window goes behind B and before the
    // cursor. When there is no other window, the hierarchy itself is passed as the place.
    for (objNode* n = getChildren(); n; n = n->getNext())
      if (isWindow(n) && n != child) last = n;
    after = last ? last : static_cast<objNode*>(this);
  }
  // The fields below are set only once the base has accepted the child, so a refused child leaves
  // no pointer behind.
  if (!uiRootFrame::_addChild(child, after)) return false;
  if (hxNodeIsA(child, &StateMachine::s_typeInfo)) {
    // A second machine replaces the first: two would both run the screens.
    StateMachine* old = m_stateMachine;
    StateMachine* machine = static_cast<StateMachine*>(child);
    m_stateMachine = machine;
    // m_stateMachine already names the new machine here. When the old one is taken out through
    // _removeChild it no longer matches, and the new pointer is not cleared.
    if (old && old != machine) old->destroy();
    machine->addStateListener(this);
    machine->addUniqueListener<&uiHierarchy::_onRefreshCommands>(this);
    m_skipLogged = false;
    // The context above a root hierarchy listens too. If the machine arrives before the parent,
    // _onNewParent does this instead.
    if (isRootHierarchy()) machine->addStateListener(getParent());
  } else if (hxNodeIsA(child, &enViewOrthoUI::s_typeInfo) && !*static_cast<enViewOrthoUI*>(child)->getName()) {
    // The first unnamed view becomes the hierarchy's own; named or later ones are ordinary
    // children.
    if (!m_view) _onNewView(static_cast<enViewOrthoUI*>(child));
  } else if (uiIsElement(child) && !m_cursor && std::strcmp(static_cast<uiElement*>(child)->getName(), "Cursor") == 0) {
    _onNewCursor(static_cast<uiElement*>(child));
  }
  return true;
}

void uiHierarchy::_moveChild(objNode* child, objNode* after) {
  // The rule is the one in _addChild, and setActiveWindow relies on it to raise a window: moving A
  // with no place given turns A, B, C into B, C, A. The child itself is skipped so that it is not
  // placed behind itself.
  if (isWindow(child) && !after) {
    objNode* last = nullptr;
    for (objNode* n = getChildren(); n; n = n->getNext())
      if (isWindow(n) && n != child) last = n;
    after = last ? last : static_cast<objNode*>(this);
  }
  uiRootFrame::_moveChild(child, after);
}

void uiHierarchy::_removeChild(objNode* child) {
  // All pointers to the child are dropped before the base unlinks it. Deactivating the window in
  // particular needs its parents still in place.
  if (child == m_stateMachine) m_stateMachine = nullptr;
  if (child == m_activeWindow.get()) setActiveWindow(nullptr);
  if (child == m_view) {
    // m_viewAdded is true only after a successful addView and setRoot, and only then is the view
    // taken out here.
    if (m_viewAdded) m_view->removeView();
    m_viewAdded = false;
    m_view = nullptr;
  }
  if (child == m_cursor) {
    removeNamedRoot("Cursor", m_cursor);
    m_cursor = nullptr;
  }
  uiRootFrame::_removeChild(child);
}

void uiHierarchy::_onNewCursor(uiElement* cursor) {
  m_cursor = cursor;
  // Without a parent the name is not registered yet; _onNewParent does it when one arrives.
  if (getParent()) addNamedRoot("Cursor", cursor);
}

void uiHierarchy::_onNewView(enViewOrthoUI* view) {
  m_view = view;
  // A view that comes before the hierarchy is realized is just stored, and _onNewParent adds it
  // later. The flag keeps the two paths from adding it twice.
  if (isRootHierarchy() && isRealized() && !m_viewAdded) {
    m_viewAdded = view->addView(static_cast<enView*>(IViewOwner::_getParentView(this))) && view->setRoot(this);
  }
  _markRectDirty();
}

bool uiHierarchy::_onNewParent() {
  // Only a root hierarchy is realized here, as the test stops before realize() for a nested one.
  // The cursor context, the view and the parent's listener follow only if that succeeds.
  if (isRootHierarchy() && realize()) {
    _bindCursorContext(true);
    if (m_view && !m_viewAdded)
      m_viewAdded = m_view->addView(static_cast<enView*>(IViewOwner::_getParentView(this))) && m_view->setRoot(this);
    if (m_stateMachine) m_stateMachine->addStateListener(getParent());
  }
  if (m_cursor) addNamedRoot("Cursor", m_cursor);
  return uiRootFrame::_onNewParent();
}

void uiHierarchy::_onLeaveParent() {
  if (m_cursor) removeNamedRoot("Cursor", m_cursor);
  // Unbinding does nothing without a graphics window, so it runs before the base lets go of the
  // parent.
  _bindCursorContext(false);
  if (isRealized()) forget();
  if (m_view && m_viewAdded) m_view->removeView();
  m_viewAdded = false;
  if (uiWindow* w = getActiveWindow()) w->setActive(false);
  uiRootFrame::_onLeaveParent();
}

void uiHierarchy::_bindCursorContext(bool bind) {
  gfxWindow* window = getGfxWindow();
  // The flag holds what bindContext returned. A failed binding can therefore be tried again, and
  // an unbind without a binding is skipped.
  if (!window || bind == m_cursorBound) return;
  if (bind) m_cursorBound = window->bindContext(&inp_cursor, this, nullptr, 0, false);
  else {
    window->unbindContext(&inp_cursor, this, nullptr);
    m_cursorBound = false;
  }
}

void uiHierarchy::_onRealize() {
  if (uiElement* safe = static_cast<uiElement*>(_find("...TitleSafe", &uiContainer::s_typeInfo, this, nullptr)))
    if (safe->isRenderOn()) safe->setRender(false, true);
  // _updateWindows turns rendering back on when it counts at least one window.
  if (isRootHierarchy()) setRender(false, false);  // until a window shows up
  uiRootFrame::_onRealize();
}

bool uiHierarchy::isRootHierarchy() const {
  objNode* p = getParent();
  // The context must be the direct parent. A hierarchy without a parent is not a root either.
  return p && hxNodeIsA(p, &enContext::s_typeInfo);
}

uiHierarchy* uiHierarchy::_nestedParentHierarchy() const { return isRootHierarchy() ? nullptr : getHierarchy(); }

// --- frame ----------------------------------------------------------------------

bool uiHierarchy::update(const DeltaTime& dt) {
  // A missing or failing machine skips the frame: the interface would run
  // screens that no state drives, and failing the frame would quit the game.
  const bool ok = m_stateMachine && m_stateMachine->update();
  if (!ok) {
    if (!m_skipLogged)
      TW_LOG_WARNING("^Y%s^^ %s: the interface skips its update\f", getName(),
                              m_stateMachine ? "has a state machine whose step failed" : "has no state machine");
    // One warning covers a whole run of skipped frames; a good step or a new machine arms it
    // again.
    m_skipLogged = true;
    return true;
  }
  m_skipLogged = false;
  // The machine has stepped by now, so the elements run in the state it chose for this frame.
  return uiElement::update(dt);
}

bool uiHierarchy::_update(float seconds) {
  _updateView();
  return uiRootFrame::_update(seconds);
}

void uiHierarchy::_updateView() {
  if (!isRootHierarchy() || !m_view) return;
  gfxWindow* window = getGfxWindow();
  if (!window) return;
  Rectf client;
  window->getClientRect(client);
  // Comparing first keeps an unchanged window size from marking the rectangle dirty in every
  // frame.
  if (client != m_view->getViewport()) {
    m_view->setViewport(client);
    _markRectDirty();
  }
}

// One frame of the interface: finished effects go first, then come the hierarchy's own update, the
// cursor trace, the children that are not windows, and the windows last. A false from the own
// update or from a child ends the frame at once, so the windows are not reached. The recurse
// argument is ignored.
bool uiHierarchy::_updateUI(const DeltaTime& dt, bool) {
  _removeFinishedEffects();
  if (hasState(STATE_ENSURE_VISIBILITY) && !m_totalRect.isEmpty()) _ensureVisibility();
  if (!_update(dt.step)) return false;
  _updateEffects(dt);

  if (isRootHierarchy()) {
    const inpDevice* device = getActiveDevice();
    if (device && device->isCursorDevice()) {
      gfxWindow* window = getGfxWindow();
      // While the touch word is zero the cursor is parked and traced in every frame. Otherwise a
      // trace waits for kTracePeriod; a cursor move sets the timer to the full period, so its
      // trace comes in the next frame.
      if (window && !window->getTouchWord()) {
        _parkCursor();
        _traceCursor(m_cursorPos);
      } else if (m_traceTimer >= kTracePeriod) {
        _traceCursor(m_cursorPos);
      }
      m_traceTimer += dt.step;
    } else {
      // Tracing the parked point takes the focus off whatever the cursor was over before.
      _traceCursor(kParked);
    }
  }

  for (objNode* n = getChildren(); n;) {
    // The next sibling is fetched first because the update may remove this child from the list.
    objNode* next = n->getNext();
    if (isWindow(n)) {
    } else if (uiIsElement(n)) {
      if (!static_cast<uiElement*>(n)->_updateUI(dt, true)) return false;
    } else if (hxNodeIsA(n, &enScene::s_typeInfo)) {
      if (!static_cast<enScene*>(n)->update(dt)) return false;
    }
    n = next;
  }
  uiWindow::s_UpdateCount = 0;
  uiWindow::s_UpdateWsCount = 0;
  _updateWindows(dt);
  _postUpdate(dt.step);
  return true;
}

// Works in passes: removed windows are destroyed, the rest are updated, covering is worked out
// from the top down, and a window is activated if none is active.
void uiHierarchy::_updateWindows(const DeltaTime& dt) {
  int windows = 0;
  for (objNode* n = getChildren(); n; n = n->getNext())
    if (isWindow(n)) ++windows;
  std::vector<ClassPtr<uiWindow>> kept;
  for (objNode* n = getChildren(); n;) {
    objNode* next = n->getNext();
    if (isWindow(n)) {
      uiWindow* w = static_cast<uiWindow*>(n);
      // The last window stays even when it is marked removed, so the screen is not left without
      // one. With two removed windows the first is destroyed, the count drops to 1 and the second
      // is kept.
      if (w->isRemoved() && windows > 1) {
        w->setWindowFlag(uiWindow::WINDOW_REMOVED, false);
        w->destroy();
        --windows;
      } else {
        kept.emplace_back(w);
      }
    }
    n = next;
  }
  // Updates may destroy windows: each is held by a weak pointer.
  for (ClassPtr<uiWindow>& p : kept)
    if (uiWindow* w = p.get()) w->update(dt);

  bool covering = false;
  // The list runs bottom to top and is read backwards. With A, a fullscreen B and C on top, C and
  // B stay uncovered and A is covered. A fullscreen window that does not render covers nothing.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    uiWindow* w = it->get();
    if (!w) continue;
    if (covering) {
      if (!w->isCovered()) {
        w->setCovered(true);
        w->_updateRender();
      }
      continue;
    }
    if (w->isCovered()) {
      w->setCovered(false);
      w->_updateRender();
      // The zero step lets the window catch up in this frame without its time running twice.
      w->update(DeltaTime(0.0f));
    }
    if (w->getRender() && w->isFullscreen()) covering = true;
  }

  if (!getActiveWindow()) {
    // The search starts at the end of the list, so the topmost window that is not marked removed
    // is chosen.
    for (objNode* n = getLastChild(); n; n = n->getPrev())
      if (isWindow(n) && !static_cast<uiWindow*>(n)->isRemoved()) {
        static_cast<uiWindow*>(n)->setActive(true);
        break;
      }
  }
  if (windows > 0 && !isRenderOn()) setRender(true, false);
}

// --- windows ----------------------------------------------------------------------

uiWindow* uiHierarchy::getActiveWindow() const { return static_cast<uiWindow*>(m_activeWindow.get()); }

bool uiHierarchy::setActiveWindow(uiWindow* w) {
  if (w == getActiveWindow()) return true;
  if (w) {
    // A window inside another needs the outer one active first. The search starts at the parent so
    // that it cannot find the window itself, and an outer window of another hierarchy is left
    // alone.
    uiWindow* outer = w->getParentElement() ? w->getParentElement()->findAncestor<uiWindow>() : nullptr;
    if (outer && outer != w && !outer->isActive() && outer->getHierarchy() == this) {
      if (!setActiveWindow(outer)) return false;
    }
  }
  if (uiWindow* old = getActiveWindow()) {
    // Input is switched off for the old window and every window around it, up to the hierarchy.
    for (objNode* n = old; n && n != this && uiIsElement(n); n = n->getParent())
      if (isWindow(n)) static_cast<uiWindow*>(n)->_setInputActive(false);
    // The pointer is cleared before the window is told, so code run by _setActive already finds no
    // active window.
    m_activeWindow.set(nullptr);
    old->_setActive(false);
  }
  if (!w) return true;
  if (uiElement* parent = w->getParentElement()) {
    // With no place given, a window directly below the hierarchy moves to the top of the stack.
    parent->_moveChild(w, nullptr);
    if (parent->isRealized()) w->realize();
  }
  std::vector<uiWindow*> chain;
  for (objNode* n = w; n && n != this && uiIsElement(n); n = n->getParent())
    if (isWindow(n)) chain.push_back(static_cast<uiWindow*>(n));
  // The chain was gathered from the inside out and is read backwards, so an outer window takes
  // input before the one inside it.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->_setInputActive(true);
  m_activeWindow.set(w);
  w->_setActive(true);
  w->selectControl(w);
  return true;
}

// --- view and coordinates -----------------------------------------------------------

void uiHierarchy::getLogicalRect(Rectf& out) const {
  // Without a view the result is an inverted rectangle, its left edge right of its right edge,
  // which tests as empty.
  out = m_view ? m_view->getLogicalRect() : Rectf{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
}

bool uiHierarchy::_mapping(Rectf& viewport, Rectf& logical) const {
  if (!m_view) return false;
  viewport = m_view->getViewport();
  logical = m_view->getLogicalRect();
  // A zero-sized window would divide by 0.
  return nonEmpty(viewport) && nonEmpty(logical);
}

// Maps from the viewport to the logical rectangle; transformWsPoint goes the other way with the
// two rectangles swapped. When there is no mapping, out is left untouched, so callers must look at
// the result.
bool uiHierarchy::transformDvPoint(Vec2f& out, const Vec2f& p) const {
  Rectf v, l;
  if (!_mapping(v, l)) return false;
  out = uiMapRectPoint(p, v, l);
  return true;
}

bool uiHierarchy::transformWsPoint(Vec2f& out, const Vec2f& p) const {
  Rectf v, l;
  if (!_mapping(v, l)) return false;
  out = uiMapRectPoint(p, l, v);
  return true;
}

void uiHierarchy::_buildTotalRect() {
  uiRootFrame::_buildTotalRect();
  if (!isRootHierarchy() || !m_view) return;
  const Rectf viewport = m_view->getViewport();
  const float vw = viewport.x1 - viewport.x0, vh = viewport.y1 - viewport.y0;
  // A relative size is a share of the viewport, and -1 means that none is set: a width of 0.5 in a
  // viewport 1280 wide gives 0 to 640.
  if (hasLayoutFlag(LAYOUT_WIDTH_REL) && m_width != -1.0f) m_totalRect.x0 = 0.0f, m_totalRect.x1 = vw * m_width;
  if (hasLayoutFlag(LAYOUT_HEIGHT_REL) && m_height != -1.0f) m_totalRect.y0 = 0.0f, m_totalRect.y1 = vh * m_height;
  updateLsXform();
  Rectf box;
  getXformedRect(box);
  const float w = box.isEmpty() ? 0.0f : box.x1 - box.x0, h = box.isEmpty() ? 0.0f : box.y1 - box.y0;
  Rectf logical = {0.0f, 0.0f, w, h};
  float aspect = vh > 0.0f ? vw / vh : 0.0f;
  gfxWindow* window = getGfxWindow();
  if (window && window->isFullscreen() && getContext() && getContext()->getGfxInterface()) aspect = 1.0f;
  if (aspect < m_minimumAspect) aspect = m_minimumAspect;
  // A viewport narrower than the layout gets a centred slice of it. For a box of 1600 by 900 and
  // an aspect of 4:3, the slice is 1200 wide and runs from 200 to 1400. A zero height is kept out
  // of the division.
  if (h > 0.0f && aspect < w / h) {
    logical.x0 = (w - aspect * h) * 0.5f;
    logical.x1 = logical.x0 + aspect * h;
  }
  m_logicalRect = logical;
  // The view needs its own copy, as the point transforms and getLogicalRect read the rectangle
  // from there.
  m_view->setLogicalRect(logical);
}

// --- cursor -------------------------------------------------------------------------

void uiHierarchy::_moveCursorElement() {
  if (!m_cursor) return;
  m_cursor->setPosition({m_cursorPos.x, m_cursorPos.y, 0.0f});
  m_cursor->updateLsXform();
}

void uiHierarchy::_parkCursor() {
  m_cursorPos = kParked;
  _moveCursorElement();
}

// The point is in viewport coordinates. The window's cursor is moved even when the point cannot be
// mapped; the logical position then stays as it was.
void uiHierarchy::setCursorPosition(const Vec2f& p) {
  Vec2f logical;
  if (getGfxWindow() && transformDvPoint(logical, p)) {
    m_cursorPos = logical;
    _moveCursorElement();
    m_traceTimer = kTracePeriod;
  }
  if (gfxWindow* window = getGfxWindow()) window->setCursorPosition(p);
}

void uiHierarchy::setActiveDevice(const inpDevice* device) {
  uiRootFrame::setActiveDevice(device);
  if (!device || !device->isCursorDevice()) {
    _parkCursor();
    m_traceTimer = kTracePeriod;
    // The trace is made at once, so the old focus is released with the change of device and not a
    // frame later.
    _traceCursor(m_cursorPos);
    if (gfxWindow* window = getGfxWindow()) window->setShowCursor(false);
  }
}

e_evResult uiHierarchy::_cursorMove(const ieAnalogAxes* axes) {
  Vec2f logical;
  if (!axes || !transformDvPoint(logical, axes->value)) return EV_RESULT_NONE;
  m_cursorPos = logical;
  _moveCursorElement();
  // Only the timer is set here, so several moves within one frame cost a single trace.
  m_traceTimer = kTracePeriod;
  return EV_RESULT_HANDLED;
}

e_evResult uiHierarchy::_touchScreen(const ieTouchScreen* event) {
  if (!event || event->handled || !event->touches) return EV_RESULT_NONE;
  inpTouch* touch = nullptr;
  for (inpTouch* t : *event->touches) {
    // A null entry ends the list, and the first primary touch before it is used.
    if (!t) break;
    if (t->m_primary) {
      touch = t;
      break;
    }
  }
  if (!touch) return EV_RESULT_NONE;
  switch (touch->m_phase) {
    case INP_TOUCH_BEGAN:
    case INP_TOUCH_MOVED: {
      Vec2f logical;
      // No view, or an empty viewport or logical rectangle: nothing to map onto.
      if (!transformDvPoint(logical, touch->m_location)) return EV_RESULT_NONE;
      m_cursorPos = logical;
      _moveCursorElement();
      m_traceTimer = kTracePeriod;
      // A touch is traced right away, so the focus is already on the touched element when this
      // handler returns.
      _traceCursor(m_cursorPos);
      return EV_RESULT_HANDLED;
    }
    case INP_TOUCH_ENDED:
      _parkCursor();
      // The focus is not released here but by the next frame, which traces the parked point.
      m_traceTimer = kTracePeriod;
      return EV_RESULT_HANDLED;
    default:
      return EV_RESULT_NONE;
  }
}

void uiHierarchy::_traceCursor(const Vec2f& p) {
  if (isRootHierarchy()) {
    _updateCursor(_trace(p, nullptr));
  } else {
    // A nested hierarchy looks for elements only while it holds the focus itself, but it places
    // its own cursor in either case.
    if (hasCursorFocus()) _updateCursor(_trace(p, nullptr));
    Vec2f local;
    if (hitTestWsBasis(p, &local)) {
      // The scale is divided out of the local point, so 50 at a scale of 2 becomes 25. A scale of
      // 0 counts as 1 to avoid dividing by it.
      const float sx = m_scale.x != 0.0f ? m_scale.x : 1.0f, sy = m_scale.y != 0.0f ? m_scale.y : 1.0f;
      m_cursorPos = {local.x / sx, local.y / sy};
      _moveCursorElement();
    } else {
      _parkCursor();
    }
  }
  m_traceTimer = 0.0f;
}

// Moves the focus from the old element to the new one through their closest common ancestor. With
// the focus on C in A > B > C and the cursor now over D in A > D, the two meet at A: C and then B
// leave, D enters, and A sees no event. A null element makes the whole old chain leave.
void uiHierarchy::_updateCursorFocus(uiElement* element) {
  const bool root = isRootHierarchy();
  std::vector<uiElement*> chain;  // outermost first
  uiElement* meet = nullptr;
  if (element && element->hasCursorFocus()) {
    meet = element;  // already in the chain: only what lies below it leaves
  } else if (element) {
    for (uiElement* e = element; e; e = e->getParentElement()) {
      if (e == this) {
        // A nested hierarchy leaves itself out of its chain, because its own focus is handled by
        // the hierarchy around it.
        if (root) chain.push_back(e);
        break;
      }
      chain.push_back(e);
    }
    std::reverse(chain.begin(), chain.end());
    for (objNode* n = getCursorFocus(); n && uiIsElement(n); n = n->getParent()) {
      if (std::find(chain.begin(), chain.end(), n) != chain.end()) {
        meet = static_cast<uiElement*>(n);
        break;
      }
      if (n == this) break;
    }
  }

  // Leave, innermost first, up to the meeting point.
  for (uiElement* e = getCursorFocus(); e && e != meet;) {
    if (!root && e == this) {
      m_cursorFocus.set(nullptr);
      break;
    }
    // The focus follows the element being left, so its callbacks still find it as the current
    // focus.
    m_cursorFocus.set(e);
    if (e->hasState(STATE_CURSOR_INSIDE)) {
      setBits(e, STATE_CURSOR_INSIDE, false);
      e->_onCursorLeave();
    }
    // A locked element has been told that the cursor left but keeps its focus, and returning here
    // also keeps the new element from entering.
    if (e->isCursorFocusLocked() && !e->getIgnoreFocusLocking()) return;  // locked: the focus stays
    if (e->hasCursorFocus()) {
      setBits(e, STATE_CURSOR_FOCUS, false);
      if (e != this) bindCursorContext(e, false);
      e->_onCursorFocusLose();
    }
    objNode* up = e->getParent();
    if (e == this || !uiIsElement(up)) {
      m_cursorFocus.set(nullptr);
      break;
    }
    e = static_cast<uiElement*>(up);
    if (e == meet) m_cursorFocus.set(e);
  }

  // The cursor back over the element that kept a locked focus: it is inside again.
  if (element && element == meet && element->hasCursorFocus() && !element->hasState(STATE_CURSOR_INSIDE)) {
    setBits(element, STATE_CURSOR_INSIDE, true);
    element->_onCursorEnter();
  }
  // Enter, outermost first, from the meeting point down to the element.
  auto from = meet ? std::find(chain.begin(), chain.end(), meet) : chain.begin();
  for (auto it = from; it != chain.end(); ++it) {
    uiElement* e = *it;
    // An element that refuses the focus ends the way down; the last ancestor that accepted keeps
    // it, and nothing below is entered.
    if (!e->canCursorFocus()) break;
    if (!e->hasCursorFocus()) {
      setBits(e, STATE_CURSOR_FOCUS, true);
      if (e != this) bindCursorContext(e, true);
      e->_onCursorFocusGain();
    }
    m_cursorFocus.set(e);
    if (!e->hasState(STATE_CURSOR_INSIDE)) {
      setBits(e, STATE_CURSOR_INSIDE, true);
      e->_onCursorEnter();
    }
  }
}

// The closest element with a non-empty style wins, and this hierarchy's own style is the last
// resort. The text returned still belongs to the element it came from.
const char* uiHierarchy::_findCursorStyle(const uiElement* element) const {
  for (const uiElement* e = element; e; e = e->getParentElement()) {
    const char* style = nullptr;
    if (e == this) style = m_cursorStyle;
    else if (hxNodeIsA(e, &uiHierarchy::s_typeInfo)) style = static_cast<const uiHierarchy*>(e)->m_cursorStyle;
    else if (hxNodeIsA(e, &uiControl::s_typeInfo)) style = static_cast<const uiControl*>(e)->getCursorStyleName();
    if (style && *style) return style;
    if (e == this) break;
  }
  return nullptr;
}

void uiHierarchy::_updateCursor(uiElement* element) {
  _updateCursorFocus(element);
  uiElement* focus = getCursorFocus();
  const char* style = _findCursorStyle(focus ? focus : this);
  if (!style) return;
  // A nested hierarchy under the cursor looks after the cursor itself, so the outer one leaves it
  // alone.
  if (focus && focus != this && hxNodeIsA(focus, &uiHierarchy::s_typeInfo)) return;
  if (m_cursor) {
    m_cursor->StyleTarget::setStyle(m_cursor, style);
    // The cursor element stands in for the window's cursor, and showing both would draw two.
    if (gfxWindow* window = getGfxWindow()) window->setShowCursor(false);
  } else if (gfxWindow* window = getGfxWindow()) {
    window->setShowCursor(true);
    window->setCursor(!element && isRootHierarchy() ? nullptr : style);
  }
}

void uiHierarchy::_addCursorFocus(uiElement* element) {
  // A nested hierarchy cannot focus itself, as its chain stops below it, so the request goes to
  // its parent.
  if (!isRootHierarchy() && element == this) {
    if (uiElement* p = getParentElement()) p->_addCursorFocus(element);
    return;
  }
  _updateCursor(element);
}

void uiHierarchy::_removeCursorFocus(uiElement* element) {
  if (!isRootHierarchy() && element == this) {
    // The lock is cleared before the focus is recomputed; otherwise the leaving pass would stop at
    // this element again.
    setBits(this, STATE_CURSOR_FOCUS_LOCKED, false);
    if (uiElement* p = getParentElement()) p->_removeCursorFocus(element);
    return;
  }
  if (element) setBits(element, STATE_CURSOR_FOCUS_LOCKED, false);
  uiElement* parent = element ? element->getParentElement() : nullptr;
  // Inside a nested hierarchy, arriving at the hierarchy itself means that no element is left to
  // take the focus.
  if (!isRootHierarchy() && parent == this) parent = nullptr;
  _updateCursor(parent);
}

void uiHierarchy::_onCursorEnter() {
  uiRootFrame::_onCursorEnter();
  if (gfxWindow* window = getGfxWindow()) {
    uiHierarchy* outer = _nestedParentHierarchy();
    // The outer cursor is hidden while this hierarchy has the cursor, and _onCursorLeave brings it
    // back.
    if (outer && outer->m_cursor) outer->m_cursor->setRender(false, true);
    if (m_cursor) window->setShowCursor(false);
  }
  if (m_cursor) m_cursor->setRender(true, true);
}

void uiHierarchy::_onCursorLeave() {
  gfxWindow* window = getGfxWindow();
  if (window) {
    if (uiHierarchy* outer = _nestedParentHierarchy()) {
      // An outer hierarchy without a cursor element relies on the window's cursor, so that one is
      // shown again instead.
      if (!outer->m_cursor) window->setShowCursor(true);
      else outer->m_cursor->setRender(true, true);
    } else if (m_cursor) {
      window->setShowCursor(true);
    }
  }
  if (m_cursor) m_cursor->setRender(false, true);
  else if (window) window->setCursor(nullptr);
  uiRootFrame::_onCursorLeave();
}

// --- commands -------------------------------------------------------------------------

bool uiHierarchy::_isCommandSupported(const char* name) {
  // The active window is asked first, then the machine, then the base. _handleCommand goes through
  // them in the same order, and the two must stay in step so that a command reported as supported
  // reaches the part that supports it.
  if (uiWindow* w = getActiveWindow())
    if (w->_controlCommandSupported(name)) return true;
  if (m_stateMachine && m_stateMachine->isCommandSupported(name)) return true;
  return uiRootFrame::_isCommandSupported(name);
}

e_evResult uiHierarchy::_handleCommand(const Command* command) {
  if (uiWindow* w = getActiveWindow())
    if (w->_controlHandleCommand(command)) return EV_RESULT_HANDLED;
  if (m_stateMachine && m_stateMachine->processCommand(command)) return EV_RESULT_HANDLED;
  return uiRootFrame::_handleCommand(command);
}
