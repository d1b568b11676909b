// Windows: state bytes, the control-focus stack and its bindings, the menu
// stack, activation, commands, the window input context and trigger inputs,
// and the update lists through which a window updates its elements.
#include "engine/ui/uiWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <type_traits>

#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiMenu.h"
#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiRootFrame.h"
#include "engine/ui/uiTrigger.h"
#include "engine/ui/uiValueText.h"
#include "gfx/gfxWindow.h"
#include "platform/effect/Effect.h"
#include "platform/input/inpDevice.h"
#include "platform/input/inpModule.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/state/StateMachine.h"

// name            member             setter                              default
HX_CLASS_IMPL(uiWindow, uiControl) {
  REG_FILE_SET ("StyleMap",       m_styleMapFile,   &uiWindow::_setStyleMapValue);
  REG_VALUE_SET("ClampToPixels",  m_clampToPixels,  &uiWindow::setClampToPixelsValue, false);
  REG_VALUE_SET("TopMost",        m_topMost,        &uiWindow::setTopMost,            false);
  REG_VALUE_SET("RequireProfile", m_requireProfile, &uiWindow::setRequireProfile,     true);
  REG_VALUE_SET("Fullscreen",     m_fullscreen,     &uiWindow::setFullscreen,         false);
}

HX_INPUT_CONTEXT_IMPL(uiWindow, inp_cursor, "NULL")
HX_INPUT_CONTEXT_IMPL(uiWindow, inp_window, "NULL")

void uiWindow::s_setupContext_inp_cursor(inpContext* c) {
  c->addItem("Select", &uiWindow::_cursorSelect);
  c->addItemBinding("Mouse.ButtonLeft", 1, 0xffff);
}

void uiWindow::s_setupContext_inp_window(inpContext* c) {
  c->addItem("ControlNext", &uiWindow::_controlNext);
  c->addItemBinding("Keyboard.Tab", 3, 0xffff);
  c->addItem("ControlPrev", &uiWindow::_controlPrev);
  c->addItemBinding("Keyboard.Shift+Keyboard.Tab", 3, 0xffff);
  c->addItem("ControlAnalog", &uiWindow::_controlAnalog);
  c->addItemBinding("x360Controller.LeftStick", 1, 0xffff);
  c->addItem("ControlLeft", &uiWindow::_controlLeft);
  c->addItemBinding("Keyboard.Left", 3, 6);
  c->addItemBinding("x360Controller.DPadLeft", 3, 6);
  c->addItem("ControlRight", &uiWindow::_controlRight);
  c->addItemBinding("Keyboard.Right", 3, 6);
  c->addItemBinding("x360Controller.DPadRight", 3, 6);
  c->addItem("ControlUp", &uiWindow::_controlUp);
  c->addItemBinding("Keyboard.Up", 3, 6);
  c->addItemBinding("x360Controller.DPadUp", 3, 6);
  c->addItem("ControlDown", &uiWindow::_controlDown);
  c->addItemBinding("Keyboard.Down", 3, 6);
  c->addItemBinding("x360Controller.DPadDown", 3, 6);
}

unsigned int uiWindow::s_UpdateCount = 0;
unsigned int uiWindow::s_UpdateWsCount = 0;

namespace {
bool isMenu(const objNode* n) { return hxNodeIsA(n, &uiMenu::s_typeInfo); }

// A class whose post-update is the element's own and whose _keepUpdating is
// the synced text's (always true). An override added to the class takes it
// out of the plain classes.
template <class T>
constexpr bool kPlainClass =
    std::is_same_v<decltype(&T::_postUpdate), void (uiElement::*)(float)> &&
    std::is_same_v<decltype(&T::_updateVisual), void (enScene::*)()> &&
    std::is_same_v<decltype(&T::_keepUpdating), bool (uiSyncText::*)() const>;

template <class T>
bool isPlainClass(const Class* cls) {
  return kPlainClass<T> && cls == &T::s_typeInfo;
}
}  // namespace

// Whether the element's own class (not only a base of it) is a plain one.
bool uiWindow::_isPlainElement(const uiElement* element) {
  const Class* cls = element->getClass();
  return isPlainClass<uiValueText>(cls) || isPlainClass<uiMultiValueText>(cls) || isPlainClass<uiSyncText>(cls);
}

uiWindow::uiWindow()
    : m_styleMapFile(-1),
      m_clampToPixels(false),
      m_topMost(false),
      m_requireProfile(true),
      m_fullscreen(false),
      m_spareNodes(nullptr),
      m_nodeBlocks(nullptr),
      m_walk(nullptr),
      m_visiting(nullptr),
      m_walkFrame(0),
      m_workNoted(false),
      m_listsChanged(false),
      m_inputContext(nullptr),
      m_inputContextName(nullptr),
      m_user(nullptr),
      m_windowFlags(WINDOW_COMMANDS_ENABLED),
      m_windowFlags2(0) {
  _addControlFocus(this);
  _setLockControlFocus(true);
  // A window updates through its own lists: a pass outside windows always
  // hands it on.
  m_passFlags |= PASS_ALWAYS;
}

uiWindow::~uiWindow() {
  if (m_inputContext) m_inputContext->destroy();
  m_inputContext = nullptr;
  MemoryManager::Free(MEM_MAIN, m_inputContextName);
  m_inputContextName = nullptr;
  _freeList(m_updateList);
  _freeList(m_postUpdateList);
  _freeList(m_wsUpdateList);
  m_spareNodes = nullptr;
  while (UpdateNode* block = m_nodeBlocks) {
    m_nodeBlocks = block->next;
    delete[] block;
  }
}

uiHierarchy* uiWindow::getHierarchy() const { return findAncestor<uiHierarchy>(); }

uiWindow* uiWindow::getEnclosingWindow() const { return findAncestor<uiWindow>(); }

bool uiWindow::setClampToPixelsValue(bool on) {
  m_clampToPixels = on;
  _updateClamp();
  return true;
}

// --- activation, focus stack, menus and commands ------------------------------
// The focus stack is walked through registered iterators, which leave their
// list in their destructors; GCC's dangling-pointer analysis cannot see that.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

bool uiWindow::setActive(bool active) {
  if (active == isActive()) return true;
  uiHierarchy* hierarchy = getHierarchy();
  if (!hierarchy) return false;
  return hierarchy->setActiveWindow(active ? this : nullptr);
}

void uiWindow::_setActive(bool active) {
  if (active == isActive()) return;
  setWindowFlag(WINDOW_ACTIVE, active);
  if (active) _onActivate();
  else _onDeactivate();
}

void uiWindow::_onActivate() {
  removeEffect("Deactivated", "Window");
  // Bottom to top: the stack turned round in a temporary list.
  LinkedList<uiControl*, MEM_TEMP> bottomUp;
  for (uiControl* c : m_focusStack) bottomUp.prepend(c);
  for (uiControl* c : bottomUp) {
    c->_setControlState(CONTROL_FOCUS, true);
    _bindControl(c, true);
  }
  if (isInputEnabled() && m_topMost) _setLockCursorFocus(true);
}

void uiWindow::_onDeactivate() {
  _setLockCursorFocus(false);
  closeMenus();
  addEffect("Deactivated", "Window");
  LinkedList<uiControl*, MEM_MAIN>::Iterator it(m_focusStack);
  while (it.next()) {
    uiControl* c = it.value();
    if (!c->hasControlFocus()) continue;
    c->_setControlState(CONTROL_FOCUS, false);
    _bindControl(c, false);
    c->_onControlFocusLose();
  }
}

void uiWindow::_registerPendingContext() {
  if (!(m_windowFlags & WINDOW_CONTEXT_PENDING) || !m_inputContext) return;
  if (inpModule* module = inpModule::getInstance()) module->addContext(m_inputContext);
  setWindowFlag(WINDOW_CONTEXT_PENDING, false);
}

void uiWindow::_setInputActive(bool active) {
  if (active == isInputActive()) return;
  setWindowFlag(WINDOW_INPUT_ACTIVE, active);
  gfxWindow* gw = getGfxWindow();
  // Nothing can be bound before the hierarchy is under a context: the
  // bindings wait for the graphics window to come in reach.
  setWindowFlag2(WINDOW2_BIND_PENDING, active && !gw);
  if (!gw || !m_inputContext) return;
  _registerPendingContext();
  if (active) {
    gw->bindContext(m_inputContext, this, m_user, 0, m_requireProfile);
    _onActivateInput();
  } else {
    gw->unbindContext(m_inputContext, this, m_user);
    _onDeactivateInput();
  }
}

void uiWindow::_bindPendingInput() {
  if (!(m_windowFlags2 & WINDOW2_BIND_PENDING)) return;
  gfxWindow* gw = getGfxWindow();
  if (!gw) return;
  setWindowFlag2(WINDOW2_BIND_PENDING, false);
  if (!isInputActive()) return;
  if (m_inputContext) {
    _registerPendingContext();
    gw->bindContext(m_inputContext, this, m_user, 0, m_requireProfile);
    _onActivateInput();
  }
  if (!isActive()) return;
  // The focused controls, bottom to top, as activation binds them.
  LinkedList<uiControl*, MEM_TEMP> bottomUp;
  for (uiControl* c : m_focusStack) bottomUp.prepend(c);
  for (uiControl* c : bottomUp)
    if (c->hasControlFocus()) _bindControl(c, true);
}

void uiWindow::destroy() {
  if (isActive())
    if (uiHierarchy* h = getHierarchy())
      if (h->getActiveWindow() == this) h->setActiveWindow(nullptr);
  if (isInputActive()) _setInputActive(false);
  uiControl::destroy();
}

void uiWindow::remove() {
  setWindowFlag(WINDOW_REMOVED, true);
  for (objNode* n = _nextOfClass(this, nullptr, &enSceneLayer::s_typeInfo); n;) {
    objNode* next = _nextOfClass(this, n, &enSceneLayer::s_typeInfo);
    // A layer of this window forgets its owner with its record, so that it
    // does not ask the table for it again when it leaves the tree.
    enSceneLayer* layer = static_cast<enSceneLayer*>(n);
    if (layer->getOwner() == this) layer->unregister();
    else _unregisterSceneLayer(layer);
    n = next;
  }
}

bool uiWindow::_onNewParent() {
  if (!isActive())
    if (uiHierarchy* h = getHierarchy()) h->setActiveWindow(this);
  return uiControl::_onNewParent();
}

bool uiWindow::_onNewAncestor(objNode* ancestor) {
  // Before the windows below, so an enclosing window's bindings go first as
  // activation makes them (outermost first).
  _bindPendingInput();
  return uiControl::_onNewAncestor(ancestor);
}

void uiWindow::_onLeaveAncestor(objNode* ancestor) {
  uiControl::_onLeaveAncestor(ancestor);
  if (isActive())
    if (uiHierarchy* h = getHierarchy())
      if (h->getActiveWindow() == this) h->setActiveWindow(nullptr);
}

// --- focus stack --------------------------------------------------------------

uiControl* uiWindow::getFocusedControl() const {
  auto* head = m_focusStack.getHead();
  return head ? head->value() : nullptr;
}

void uiWindow::_bindControl(uiControl* control, bool bind) {
  gfxWindow* gw = getGfxWindow();
  if (!gw) return;
  const inpContext* context = static_cast<const inpContext*>(Object::_findContext(control, "inp_control"));
  if (!context) return;
  if (bind) gw->bindContext(context, control, control->_getUser(), 0, m_requireProfile);
  else gw->unbindContext(context, control, control->_getUser());
}

void uiWindow::_refreshCommands() {
  if (uiHierarchy* h = getHierarchy()) h->refreshCommands();
}

void uiWindow::_addControlFocus(uiControl* control) {
  // 1. The chain from the outermost control down to `control`.
  LinkedList<uiControl*, MEM_TEMP> chain;
  uiControl* stop = control;
  if (control && !control->hasControlFocus()) {
    for (uiControl* c = control; c; c = c == this ? nullptr : c->getParentControl()) chain.prepend(c);
    stop = nullptr;
    for (uiControl* s : m_focusStack)
      if (chain.contains(s)) {
        stop = s;
        break;
      }
  }
  // 2. Pop down to the meeting point; a locked entry gives up.
  bool changed = false;
  {
    LinkedList<uiControl*, MEM_MAIN>::Iterator it(m_focusStack);
    while (it.next()) {
      uiControl* c = it.value();
      if (c == stop) {
        c->ensureVisibility();
        break;
      }
      if (c->isControlFocusLocked()) {
        if (changed) _refreshCommands();
        return;
      }
      if (c->hasControlFocus()) {
        c->_setControlState(CONTROL_FOCUS, false);
        _bindControl(c, false);
        c->_onControlFocusLose();
        changed = true;
      }
      m_focusStack._removeNodeNoLock(it.node());
    }
  }
  // 3. Push the rest of the chain, outermost first.
  bool push = stop == nullptr;
  for (uiControl* c : chain) {
    if (!push) {
      push = c == stop;
      continue;
    }
    if (c->hasControlFocus()) continue;
    c->_setControlState(CONTROL_FOCUS, true);
    m_focusStack.prepend(c);
    _bindControl(c, true);
    c->_onControlFocusGain();
    changed = true;
  }
  if (changed) _refreshCommands();
}

void uiWindow::_pushControlFocus(uiControl* control) {
  if (!control || control->hasControlFocus()) return;
  control->_setControlState(CONTROL_FOCUS, true);
  m_focusStack.prepend(control);
  _bindControl(control, true);
  control->_onControlFocusGain();
}

// The window is the locked bottom entry: asked to remove itself, the pop
// stops at its own lock and it stays.
void uiWindow::_removeControlFocus(uiControl* control) {
  auto* node = m_focusStack.find(control);
  if (!node) return;
  if (control->hasControlFocus()) {
    auto* below = node->next();
    _addControlFocus(below ? below->value() : nullptr);
  } else {
    m_focusStack._removeNodeNoLock(node);
  }
}

void uiWindow::selectControl(uiControl* control) {
  if (!control) return;
  if (control == this && !isActive())
    if (uiWindow* outer = getEnclosingWindow()) outer->selectControl(outer);
  uiMenu* menu = isMenu(control) ? static_cast<uiMenu*>(control) : control->findAncestor<uiMenu>();
  const bool inMenu = menu || hxNodeIsA(control, &uiSubMenu::s_typeInfo);
  if (!inMenu && !isActive())
    if (uiHierarchy* h = getHierarchy()) h->setActiveWindow(this);
  if (!control->hasControlFocus()) {
    if (control->isSelectable() && control->_focusOnSelected()) control->_focus();
    else if (!inMenu) _addControlFocus(this);
  }
  if (!menu) {
    for (uiWindow* w = this; w; w = w->getEnclosingWindow()) w->closeMenus();
  } else {
    if (menu->isPopup()) _selectMenuControl(menu, control);
    for (uiWindow* w = getEnclosingWindow(); w; w = w->getEnclosingWindow()) w->closeMenus();
  }
}

// --- menus --------------------------------------------------------------------

void uiWindow::closeMenus() {
  for (objNode* n = _nextControlOfClass(this, nullptr, &uiMenu::s_typeInfo); n;) {
    objNode* next = _nextControlOfClass(this, n, &uiMenu::s_typeInfo);
    uiMenu* menu = static_cast<uiMenu*>(n);
    if (menu->getOwnerWindow() == this) menu->close();
    n = next;
  }
}

uiMenu* uiWindow::getMenu(const char* name) const { return static_cast<uiMenu*>(_find(name, &uiMenu::s_typeInfo, this, nullptr)); }

void uiWindow::_pushMenu(uiMenu* menu) {
  if (!menu) return;
  const objNode* owner = hxNodeIsA(menu->getOpener(), &objNode::s_typeInfo) ? static_cast<objNode*>(menu->getOpener()) : nullptr;
  for (int guard = m_menuStack.getCount(); guard-- > 0 && !m_menuStack.isEmpty();) {
    uiMenu* top = m_menuStack.getFirst()->value;
    bool keeps = false;
    for (const objNode* o = owner; o && !keeps; o = o->getParent()) keeps = o == top;
    if (keeps) break;
    top->close();
    m_menuStack.removeOne(top);  // close pops it; a menu without a window is dropped here
  }
  m_menuStack.prepend(menu);
}

void uiWindow::_popMenu(uiMenu* menu) {
  if (!m_menuStack.contains(menu)) return;
  while (!m_menuStack.isEmpty() && m_menuStack.getFirst()->value != menu) {
    uiMenu* top = m_menuStack.getFirst()->value;
    m_menuStack.removeFirst();
    top->close();
  }
  m_menuStack.removeFirst();
}

void uiWindow::_selectMenuControl(uiMenu* menu, uiControl* control) {
  if (m_menuStack.isEmpty() || !m_menuStack.contains(menu)) {
    closeMenus();
    return;
  }
  while (m_menuStack.getFirst()->value != menu) {
    uiMenu* top = m_menuStack.getFirst()->value;
    m_menuStack.removeFirst();
    top->close();
  }
  if (menu->closeWhenSelected(control)) closeMenus();
}

// --- commands -----------------------------------------------------------------

bool uiWindow::isCommandSupported(const char* name) {
  if (!isRenderOn() || isShowEffectPlaying() || isHideEffectPlaying() || !areCommandsEnabled()) return false;
  return uiControl::isCommandSupported(name);
}

void uiWindow::_setCommandsEnabled(bool enabled) {
  if (enabled == areCommandsEnabled()) return;
  setWindowFlag(WINDOW_COMMANDS_ENABLED, enabled);
  _refreshCommands();
}

bool uiWindow::_controlCommandSupported(const char* name) {
  LinkedList<uiControl*, MEM_MAIN>::Iterator it(m_focusStack);
  while (it.next())
    if (it.value()->_isCommandSupported(name)) return true;
  return false;
}

const uiControl* uiWindow::_controlHandleCommand(const Command* command) {
  LinkedList<uiControl*, MEM_MAIN>::Iterator it(m_focusStack);
  while (it.next()) {
    uiControl* c = it.value();
    if (c->_handleCommand(command) != EV_RESULT_NONE) return c;
  }
  return nullptr;
}

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

// --- input context and triggers ---------------------------------------------

void uiWindow::_setName(const char* name) {
  uiControl::_setName(name);
  _createInputContext();
}

void uiWindow::_createInputContext() {
  const char* name = getName();
  if (!name || !*name) return;
  if (m_inputContext && isInputActive()) return;
  if (m_inputContext) m_inputContext->destroy();
  m_inputContext = nullptr;
  MemoryManager::Free(MEM_MAIN, m_inputContextName);
  m_inputContextName = nullptr;
  char buffer[512];
  const int length = snprintf(buffer, sizeof(buffer), "_inp_%s_", name);
  if (length < 0 || length >= (int)sizeof(buffer)) {
    TW_LOG_ERROR("window name ^Y%.32s...^^ is too long for a context.\f", name);
    return;
  }
  m_inputContextName = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, (size_t)length + 1));
  if (!m_inputContextName) return;
  memcpy(m_inputContextName, buffer, (size_t)length + 1);
  inpContext* parent = static_cast<inpContext*>(Object::_findContext(this, "inp_window"));
  m_inputContext = new inpContext(m_inputContextName, parent);
  if (m_inputContext) setWindowFlag(WINDOW_CONTEXT_PENDING, true);
}

// The trigger's input names the item; each of its bindings with a text binds it.
// A bound context is unbound while its items change and bound again after.
void uiWindow::addTriggerInput(uiTrigger* trigger) {
  if (!m_inputContext || !trigger) return;
  const uiTrigger::Input* input = trigger->getInput();
  if (!input) return;
  _rebindInputContext(false);
  if (m_inputContext->addItem(input->getName(), &uiWindow::_triggerControl)) {
    for (objNode* b = input->getChildren(); b; b = b->getNext()) {
      if (!hxNodeIsA(b, &uiTrigger::Binding::s_typeInfo)) continue;
      const char* text = static_cast<uiTrigger::Binding*>(b)->getBinding();
      if (text && *text) m_inputContext->addItemBinding(text, 1, 0xffff);
    }
    m_inputContext->setItemData(trigger);
  }
  _rebindInputContext(true);
}

void uiWindow::removeTriggerInput(uiTrigger* trigger) {
  if (!m_inputContext || !trigger) return;
  const char* name = m_inputContext->getItemName(trigger);
  if (!name) return;
  _rebindInputContext(false);
  m_inputContext->removeItem(name);
  _rebindInputContext(true);
}

void uiWindow::_rebindInputContext(bool bind) {
  gfxWindow* gw = getGfxWindow();
  if (!gw || !isInputActive()) return;
  if (bind) gw->bindContext(m_inputContext, this, m_user, 0, m_requireProfile);
  else gw->unbindContext(m_inputContext, this, m_user);
}

e_evResult uiWindow::_triggerControl(const ieButton* event) {
  uiTrigger* trigger = event && event->item ? static_cast<uiTrigger*>(event->item->getUserData()) : nullptr;
  if (!trigger || !trigger->isEnabled() || !trigger->isInputEnabled() || !trigger->isRenderOn()) return EV_RESULT_NONE;
  if (event->action != 2) return EV_RESULT_HANDLED;
  return trigger->trigger(event->user) ? EV_RESULT_HANDLED : EV_RESULT_NONE;
}

e_evResult uiWindow::_cursorSelect(const ieButton* event) {
  if (event && (event->action == 2 || event->action == 4)) {
    uiHierarchy* h = getHierarchy();
    uiWindow* active = h ? h->getActiveWindow() : nullptr;
    bool nested = false;
    if (active && active != this && active->hasCursorFocus())
      for (const objNode* n = active->getParent(); n && !nested; n = n->getParent()) nested = n == this;
    if (!nested) selectControl(this);
  }
  const bool pass = isActive() && hasControlFocus() && !isCursorFocusLocked();
  return pass ? EV_RESULT_NONE : EV_RESULT_HANDLED;
}

// --- styles, layers and show/hide --------------------------------------------

bool uiWindow::setStyleMap(HX_FILE_REF file) {
  if (file == getStyleMapFile()) return true;
  _removeStyle();
  if (!__setStyleMapFile(file)) return false;
  m_styleMapFile = file;
  _applyStyle();
  return true;
}

void uiWindow::_getStyle(const Class* cls, const char* name, StylePtr& style) {
  uiControl::_getStyle(cls, name, style);
  _findInStyleMap(cls, name, style);
}

enScene* uiWindow::_registerSceneLayer(enSceneLayer* layer) { return _rootRegisterSceneLayer(this, layer); }

bool uiWindow::_unregisterSceneLayer(enSceneLayer* layer) { return _rootUnregisterSceneLayer(this, layer); }

enSceneLayer* uiWindow::_getSceneLayer(const char* name) { return _rootGetSceneLayer(this, name); }

objNode* uiWindow::findNamedRoot(const char* name) const {
  if (name && strcasecmp(name, "Window") == 0) return const_cast<uiWindow*>(this);
  return uiControl::findNamedRoot(name);
}

void uiWindow::_onShow() {
  setWindowFlag(WINDOW_HIDDEN, false);
  uiControl::_onShow();
}

void uiWindow::_onHidden() {
  if (isActive())
    if (uiHierarchy* h = getHierarchy())
      if (h->getActiveWindow() == this) h->setActiveWindow(nullptr);
  if ((m_windowFlags & WINDOW_HELD) && !_hasHideEffect()) m_sceneFlags |= SCENE_HIDING;
  setWindowFlag(WINDOW_HIDDEN, true);
  uiControl::_onHidden();
}

e_evResult uiWindow::_hideFinished(const fxFinished* event) {
  if (!(m_windowFlags & WINDOW_HELD)) return uiControl::_hideFinished(event);
  if (event && event->getSource()) event->getSource()->pause();
  _onHidden();
  return EV_RESULT_NONE;
}

void uiWindow::_updateRender() {
  uiControl::_updateRender();
  if (isCovered()) m_render = false;
}

void uiWindow::_updateClamp() {
  _setState(STATE_CLAMP_TO_PIXELS, m_clampToPixels);
}

// --- update lists ---------------------------------------------------------------

objNode* uiWindow::_nextOfClass(const objNode* root, const objNode* n, const Class* cls) {
  if (!n) return root->_find(cls, root, nullptr);
  if (objNode* below = n->_find(cls, n, nullptr)) return below;
  return n != root && n->getParent() ? n->getParent()->_find(cls, root, n) : nullptr;
}

objNode* uiWindow::_nextControlOfClass(const objNode* root, const objNode* n, const Class* cls) {
  const auto enters = [root](const objNode* x) {
    return x == root || !hxNodeIsA(x, &uiElement::s_typeInfo) || static_cast<const uiElement*>(x)->holdsControls();
  };
  const objNode* x = n ? n : root;
  for (;;) {
    if (enters(x) && x->getChildren()) {
      x = x->getChildren();
    } else {
      while (x != root && !x->getNext()) x = x->getParent();
      if (!x || x == root) return nullptr;
      x = x->getNext();
    }
    if (hxNodeIsA(x, cls)) return const_cast<objNode*>(x);
  }
}

int uiWindow::_SortByTraverseId(const uiElement* a, const uiElement* b) {
  const unsigned x = a->getTraverseId(), y = b->getTraverseId();
  return x < y ? -1 : x > y ? 1 : 0;
}

int uiWindow::_ReverseSortByTraverseId(const uiElement* a, const uiElement* b) { return -_SortByTraverseId(a, b); }

// An element is on a list at most once; it is looked for from both ends at
// once, since elements leave near either end (the post-update walk drops them
// from the tail of the ascending list).
uiWindow::UpdateNode* uiWindow::UpdateList::find(const uiElement* e) const {
  for (UpdateNode *a = head, *b = tail; a; a = a->next, b = b->prev) {
    if (a->element == e) return a;
    if (b->element == e) return b;
    if (a == b || a->next == b) break;
  }
  return nullptr;
}

uiWindow::UpdateNode* uiWindow::_takeNode(uiElement* element, UpdateNode* prev, UpdateNode* next) {
  if (!m_spareNodes) {
    constexpr int kBlockNodes = 64;
    UpdateNode* block = new UpdateNode[kBlockNodes];
    if (!block) return nullptr;
    block[0] = UpdateNode{nullptr, nullptr, m_nodeBlocks};
    m_nodeBlocks = block;
    for (int i = 1; i < kBlockNodes; ++i)
      block[i] = UpdateNode{nullptr, nullptr, i + 1 < kBlockNodes ? &block[i + 1] : nullptr};
    m_spareNodes = &block[1];
  }
  UpdateNode* n = m_spareNodes;
  m_spareNodes = n->next;
  // Spare nodes are chained: the next one is fetched while this one is used,
  // so a run of inserts does not wait on each link in turn.
  if (m_spareNodes) __builtin_prefetch(m_spareNodes);
  *n = UpdateNode{element, prev, next};
  return n;
}

void uiWindow::_unlink(UpdateList& list, UpdateNode* node) {
  if (node->prev) node->prev->next = node->next;
  else list.head = node->next;
  if (node->next) node->next->prev = node->prev;
  else list.tail = node->prev;
  --list.count;
  node->element = nullptr;
  node->prev = nullptr;
  node->next = m_spareNodes;
  m_spareNodes = node;
}

void uiWindow::_pushHead(UpdateList& list, uiElement* element) {
  UpdateNode* n = _takeNode(element, nullptr, list.head);
  if (!n) return;
  if (list.head) list.head->prev = n;
  else list.tail = n;
  list.head = n;
  ++list.count;
}

void uiWindow::_freeList(UpdateList& list) {
  // The nodes belong to the window's blocks.
  list = UpdateList();
}

void uiWindow::_insertSorted(UpdateList& list, uiElement* element, bool descending) {
  // After the last element whose id is not past this one's; searched from
  // the tail, where new work usually lands. The list is in order while the
  // ids are fresh, so an element before the head goes first at once (a
  // parent that moves again while its children wait behind it).
  const unsigned id = element->getTraverseId();
  UpdateNode* after = list.tail;
  if (descending) {
    if (list.head && list.head->element->getTraverseId() < id) after = nullptr;
    while (after && after->element->getTraverseId() < id) after = after->prev;
  } else {
    if (list.head && list.head->element->getTraverseId() > id) after = nullptr;
    while (after && after->element->getTraverseId() > id) after = after->prev;
  }
  if (!after) _pushHead(list, element);
  else _insertAfter(list, after, element);
}

uiWindow::UpdateNode* uiWindow::_insertAfter(UpdateList& list, UpdateNode* after, uiElement* element) {
  UpdateNode* n = _takeNode(element, after, after->next);
  if (!n) return nullptr;
  if (after->next) after->next->prev = n;
  else list.tail = n;
  after->next = n;
  ++list.count;
  return n;
}

namespace {
typedef uiWindow::UpdateNode Node;
typedef int (*Compare)(const uiElement*, const uiElement*);

// Merges two sorted chains (linked through next); on equal ids the node of
// `a`, which came first, goes first.
Node* mergeRuns(Node* a, Node* b, Compare cmp) {
  Node head{nullptr, nullptr, nullptr};
  Node* tail = &head;
  while (a && b) {
    if (cmp(a->element, b->element) <= 0) tail->next = a, a = a->next;
    else tail->next = b, b = b->next;
    tail = tail->next;
  }
  tail->next = a ? a : b;
  return head.next;
}

// Cuts the next natural run off the chain at *rest: an ordered run as it
// stands, or a strictly reversed one turned round (no equal ids in it, so
// turning it keeps the sort stable).
Node* takeRun(Node** rest, Compare cmp) {
  Node* first = *rest;
  Node* last = first;
  if (last->next && cmp(last->element, last->next->element) > 0) {
    Node* reversed = nullptr;
    Node* n = first;
    do {
      Node* next = n->next;
      const bool more = next && cmp(n->element, next->element) > 0;
      n->next = reversed;
      reversed = n;
      n = next;
      if (!more) break;
    } while (n);
    *rest = n;
    return reversed;
  }
  while (last->next && cmp(last->element, last->next->element) <= 0) last = last->next;
  *rest = last->next;
  last->next = nullptr;
  return first;
}
}  // namespace

// A stable natural merge sort: runs already in order (or wholly reversed, as
// a freshly opened window's lists are) cost one pass, anything else n log n.
void uiWindow::_sortList(UpdateList& list, int (*cmp)(const uiElement*, const uiElement*)) {
  if (list.count < 2) return;
  Node* pending[40] = {};  // pending[i]: a sorted chain of about 2^i runs, earlier than lower slots
  Node* rest = list.head;
  while (rest) {
    Node* run = takeRun(&rest, cmp);
    int i = 0;
    for (; i < 39 && pending[i]; ++i) {
      run = mergeRuns(pending[i], run, cmp);
      pending[i] = nullptr;
    }
    pending[i] = pending[i] ? mergeRuns(pending[i], run, cmp) : run;
  }
  Node* sorted = nullptr;
  for (Node* p : pending)
    if (p) sorted = sorted ? mergeRuns(p, sorted, cmp) : p;
  list.head = sorted;
  Node* prev = nullptr;
  for (Node* n = sorted; n; n = n->next) {
    n->prev = prev;
    prev = n;
  }
  list.tail = prev;
}

void uiWindow::addElement(uiElement* element) {
  if (!element || element->getWindow() != this) return;
  setWindowFlag2(WINDOW2_STALE_IDS, true);
  if (!element->hasState(STATE_ON_UPDATE_LIST)) updateElement(element);
  if (!element->hasState(STATE_ON_WS_UPDATE_LIST)) updateElementWs(element);
}

void uiWindow::updateElement(uiElement* element) {
  if (!element || element->getWindow() != this || element->hasState(STATE_ON_UPDATE_LIST)) return;
  if (m_windowFlags2 & WINDOW2_STALE_IDS) {
    _pushHead(m_updateList, element);
    _pushHead(m_postUpdateList, element);
  } else {
    _insertSorted(m_updateList, element, false);
    _insertSorted(m_postUpdateList, element, true);
  }
  element->m_state |= STATE_ON_UPDATE_LIST;
  m_listsChanged = true;
  // A window inside another is visited through its owner's list: work for
  // one of its elements brings it back there.
  if (m_window && m_window != this) _addToWindowUpdateList();
}

void uiWindow::updateElementWs(uiElement* element) {
  if (!element || element->getWindow() != this || element->hasState(STATE_ON_WS_UPDATE_LIST)) return;
  if (m_windowFlags2 & WINDOW2_STALE_IDS) _pushHead(m_wsUpdateList, element);
  else _insertSorted(m_wsUpdateList, element, false);
  element->m_state |= STATE_ON_WS_UPDATE_LIST;
  if (m_window && m_window != this) _addToWindowUpdateWsList();
}

struct uiWindow::Walk {
  UpdateList* list;
  UpdateNode* next;
  UpdateNode* visited;  // null when not watched
  bool left;
  ClassPtr<uiElement> leaver;
  Walk* outer;
};

void uiWindow::_queueWs(uiElement* element, UpdateNode*& queued) {
  // While the ids are fresh the list is in order, so the place found forward
  // from a node before the element's is the one the sorted insert finds.
  UpdateNode* after = queued;
  if (!after && m_walk && m_walk->list == &m_wsUpdateList) after = m_walk->visited;
  const unsigned id = element->getTraverseId();
  if (!after || (m_windowFlags2 & WINDOW2_STALE_IDS) || element->getWindow() != this ||
      element->hasState(STATE_ON_WS_UPDATE_LIST) || after->element->getTraverseId() >= id) {
    updateElementWs(element);
    return;
  }
  while (after->next && after->next->element->getTraverseId() < id) after = after->next;
  if (UpdateNode* n = _insertAfter(m_wsUpdateList, after, element)) queued = n;
  element->m_state |= STATE_ON_WS_UPDATE_LIST;
}

void uiWindow::_dropFromList(UpdateList& list, const uiElement* element) {
  // A walk usually drops the element it is visiting: the node before its cursor.
  UpdateNode* n = nullptr;
  if (m_walk && m_walk->list == &list) {
    UpdateNode* visited = m_walk->next ? m_walk->next->prev : list.tail;
    if (visited && visited->element == element) n = visited;
  }
  if (!n) n = list.find(element);
  if (n) _dropNode(list, n);
}

void uiWindow::_dropNode(UpdateList& list, UpdateNode* n) {
  uiElement* element = n->element;
  for (Walk* w = m_walk; w; w = w->outer) {
    if (w->list != &list) continue;
    if (w->next == n) w->next = n->next;
    if (w->visited == n) {
      // The element may be on its way out: from here on a weak reference
      // tells whether it outlives the visit.
      w->visited = nullptr;
      w->left = true;
      w->leaver = element;
    }
  }
  _unlink(list, n);
}

void uiWindow::_leaveUpdateLists(uiElement* element) {
  _dropFromList(m_updateList, element);
  _dropFromList(m_postUpdateList, element);
  element->m_state &= (unsigned short)~STATE_ON_UPDATE_LIST;
  m_listsChanged = true;
}

void uiWindow::_leaveWsList(uiElement* element) {
  _dropFromList(m_wsUpdateList, element);
  element->m_state &= (unsigned short)~STATE_ON_WS_UPDATE_LIST;
}

void uiWindow::removeElement(uiElement* element) {
  if (!element || element->getWindow() != this) return;
  if (element->hasState(STATE_ON_UPDATE_LIST)) _leaveUpdateLists(element);
  if (element->hasState(STATE_ON_WS_UPDATE_LIST)) _leaveWsList(element);
}

void uiWindow::_updateTraverseIds() {
  unsigned id = 0;
  for (objNode* n = _nextOfClass(this, nullptr, &uiElement::s_typeInfo); n;
       n = _nextOfClass(this, n, &uiElement::s_typeInfo)) {
    uiElement* e = static_cast<uiElement*>(n);
    if (e->getWindow() == this) e->m_traverseId = ++id;
  }
  _sortList(m_updateList, _SortByTraverseId);
  _sortList(m_postUpdateList, _ReverseSortByTraverseId);
  _sortList(m_wsUpdateList, _SortByTraverseId);
  setWindowFlag2(WINDOW2_STALE_IDS, false);
}

// Every walk goes through the window's cursor: removeElement moves it past a
// node that leaves during the walk, in this walk and in the walks it runs in.
// An element stays alive while its node is on the list (an element leaves its
// window's lists before it goes), so a weak reference is taken only for an
// element whose node leaves while it is being visited.
template <class Fn>
bool uiWindow::_walk(UpdateList& list, Fn fn) {
  Walk walk{&list, nullptr, nullptr, false, {}, m_walk};
  m_walk = &walk;
  bool ok = true;
  for (UpdateNode* n = list.head; n && ok;) {
    walk.next = n->next;
    walk.visited = n;
    walk.left = false;
    ok = fn(n->element);
    if (walk.left) walk.leaver = nullptr;
    n = walk.next;
  }
  m_walk = walk.outer;
  return ok;
}

bool uiWindow::_visitedAlive() const { return !m_walk->left || m_walk->leaver.get(); }

void uiWindow::_endVisit() { m_walk->visited = nullptr; }

bool uiWindow::_updateUI(const DeltaTime& dt, bool) {
  if (isCovered() || !isRendered()) return true;
  _removeFinishedEffects();
  if (hasState(STATE_ENSURE_VISIBILITY) && !m_totalRect.isEmpty()) _ensureVisibility();
  if (!_update(dt.step)) return false;
  _updateEffects(dt);
  if (m_windowFlags2 & WINDOW2_STALE_IDS) _updateTraverseIds();
  // The post-update walk is not run when every element on the lists is of
  // a plain class and ended its update visit with nothing for it, unless
  // work was noted on an element after its visit, an element joined or left
  // the lists, or the window updated again meanwhile.
  if (++m_walkFrame == 0) m_walkFrame = 1;
  const unsigned frame = m_walkFrame;
  m_workNoted = false;
  m_listsChanged = false;
  unsigned quiet = 0;
  if (!_walk(m_updateList, [&](uiElement* e) {
        ++s_UpdateCount;
        const uiElement* outer = m_visiting;
        m_visiting = e;
        const bool ok = e->_updateUI(dt, false);
        m_visiting = outer;
        if (!ok) return !_visitedAlive();
        if (m_walk->left) return true;
        if (e->m_walkClass == WALK_CLASS_UNKNOWN) e->m_walkClass = _isPlainElement(e) ? WALK_CLASS_PLAIN : WALK_CLASS_OTHER;
        if (e->m_walkClass == WALK_CLASS_PLAIN && !e->_postWorkPending()) ++quiet;
        return true;
      }))
    return false;
  const bool allQuiet = quiet == m_postUpdateList.count && m_walkFrame == frame && !m_workNoted && !m_listsChanged;
  if (!allQuiet) _walk(m_postUpdateList, [&](uiElement* e) {
    if (e->getTraverseId() == 0) return true;
    e->_postUpdate(dt.step);
    if (!_visitedAlive()) return true;
    _endVisit();
    if (e->hasState(STATE_ON_UPDATE_LIST) && !e->_keepUpdating()) _leaveUpdateLists(e);
    return true;
  });
  // Scenes that are not elements update here (none when every child is one,
  // or when no child is such a scene).
  const bool otherScenes = !hasState(STATE_ONLY_ELEMENT_CHILDREN) && hasState(STATE_HAS_SCENE_CHILDREN);
  for (objNode* n = otherScenes ? getChildren() : nullptr; n;) {
    objNode* next = n->getNext();
    if (hxNodeIsA(n, &enScene::s_typeInfo) && !hxNodeIsA(n, &uiElement::s_typeInfo))
      if (!static_cast<enScene*>(n)->update(dt)) return false;
    n = next;
  }
  if (!getOwnerWindow()) _postUpdate(dt.step);
  return true;
}

void uiWindow::_updateWs() {
  // The window's own pass; its elements are reached through the list below,
  // never by the element pass's recursion (which runs for elements outside
  // any window), so the window counts as its own for that pass.
  uiWindow* owner = m_window;
  if (!owner) m_window = this;
  uiControl::_updateWs();
  m_window = owner;
  _walk(m_wsUpdateList, [&](uiElement* e) {
    ++s_UpdateWsCount;
    // A plain element's hooks are uiElement's: called directly.
    const bool plain = e->_isPlainWs();
    if (plain) e->_updateWsPlain();
    else e->_updateWs();
    if (!_visitedAlive()) return true;
    UpdateNode* node = m_walk->visited;  // the element's node while it stays listed
    _endVisit();
    if (e->hasState(STATE_ON_WS_UPDATE_LIST) && !(plain ? e->uiElement::_keepUpdatingWs() : e->_keepUpdatingWs())) {
      if (node) {
        _dropNode(m_wsUpdateList, node);
        e->m_state &= (unsigned short)~STATE_ON_WS_UPDATE_LIST;
      } else {
        _leaveWsList(e);
      }
    }
    return true;
  });
}

bool uiWindow::_keepUpdating() const { return uiControl::_keepUpdating() || !m_updateList.isEmpty(); }

bool uiWindow::_keepUpdatingWs() const { return uiControl::_keepUpdatingWs() || !m_wsUpdateList.isEmpty(); }

bool uiWindow::_update(float seconds) {
  _registerPendingContext();
  _updateStyleMap();
  _updateLayers(this);
  if (isActive() && getFocusedControl() == this && !isShowEffectPlaying() && !isHideEffectPlaying()) {
    uiRootFrame* root = findAncestor<uiRootFrame>();
    const inpDevice* device = root ? root->getActiveDevice() : nullptr;
    if (device && device->isFocusDevice()) {
      for (objNode* n = _nextOfClass(this, nullptr, &uiControl::s_typeInfo); n;
           n = _nextOfClass(this, n, &uiControl::s_typeInfo)) {
        uiControl* c = static_cast<uiControl*>(n);
        if (c->getOwnerWindow() == this && c->isSelectable()) {
          selectControl(c);
          break;
        }
      }
    }
  }
  return uiControl::_update(seconds);
}
