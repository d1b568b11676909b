// Menus: pop-up lists opened for an opener on their window's menu stack,
// focus movement with wrap-around and Escape; sub-menu items opening the
// window's menu of their name at a point of their rectangle.
#include "engine/ui/uiMenu.h"

#include <cmath>
#include <cstring>

#include "engine/ui/uiWindow.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

namespace {
// Default of "MenuPos", the same as in the constructor: the x0, y1 corner of the item's rectangle.
const float kSubMenuPos[2] = {0.0f, 1.0f};
}  // namespace

// name     member    setter              default
HX_CLASS_IMPL(uiMenu, uiList) {
  REG_VALUE_SET("Popup", m_popup, &uiMenu::setPopup, true);
}

HX_INPUT_CONTEXT_IMPL(uiMenu, inp_control, "uiList::inp_control")

void uiMenu::s_setupContext_inp_control(inpContext* c) {
  c->addItem("Close", &uiMenu::_closeMenu);
  c->addItemBinding("Keyboard.Escape", 1, 2);
}

// name        member       setter                          default
HX_CLASS_IMPL(uiSubMenu, uiListItem) {
  REG_VALUE_SET("Menu",     m_menuName, &uiSubMenu::setMenuName);
  REG_VALUE    ("MoveMenu", m_moveMenu, true);
  REG_VALUE_SET("MenuPos",  m_menuPos,  &uiSubMenu::_setMenuPosValue, kSubMenuPos);
}

HX_INPUT_CONTEXT_IMPL(uiSubMenu, inp_control, "uiSelectItem::inp_control")

void uiSubMenu::s_setupContext_inp_control(inpContext* c) {
  c->addItem("ExpandLeft", &uiSubMenu::_expandLeft);
  c->addItemBinding("Keyboard.Left", 1, 2);
  c->addItem("ExpandRight", &uiSubMenu::_expandRight);
  c->addItemBinding("Keyboard.Right", 1, 2);
  c->addItem("ExpandUp", &uiSubMenu::_expandUp);
  c->addItemBinding("Keyboard.Up", 1, 2);
  c->addItem("ExpandDown", &uiSubMenu::_expandDown);
  c->addItemBinding("Keyboard.Down", 1, 2);
}

// --- menus ------------------------------------------------------------------------------

uiMenu::uiMenu() : m_popup(true) { setRender(false, true); }

bool uiMenu::setPopup(bool popup) {
  m_popup = popup;
  // A pop-up stays hidden until open() shows it; a menu that is no pop-up is shown right here.
  setRender(!popup, true);
  return true;
}

bool uiMenu::open(Object* opener) {
  // Only pop-ups open. uiSubMenu::_onSelected relies on the false to undo its own selection.
  if (!m_popup) return false;
  // Closing first takes the menu off the window's stack and drops the old opener, so it isn't
  // pushed twice.
  if (isOpen()) close();
  m_opener = opener;
  setRender(false, false);
  setRender(true, true);
  if (uiWindow* window = getOwnerWindow()) window->_pushMenu(this);
  _focus();
  return true;
}

void uiMenu::close() {
  for (objNode* n = uiWindow::_nextOfClass(this, nullptr, &uiListItem::s_typeInfo); n;) {
    // The next item is fetched before the focus is removed, so the walk doesn't depend on what
    // that call does to n.
    objNode* next = uiWindow::_nextOfClass(this, n, &uiListItem::s_typeInfo);
    uiListItem* item = static_cast<uiListItem*>(n);
    if (item->hasControlFocus()) item->_removeControlFocus(item);
    n = next;
  }
  if (m_popup) {
    setRender(false, true);
    uiWindow* window = getOwnerWindow();
    if (isOpen() && window) {
      m_opener = nullptr;  // cleared first: popping may close this menu again
      window->_popMenu(this);
    }
  } else if (hasControlFocus()) {
    _removeControlFocus(this);
  }
  // Covers the paths that skip the pop above, such as a menu without an owner window.
  m_opener = nullptr;
}

bool uiMenu::closeWhenSelected(uiControl* control) const {
  // A sub-menu item is a list item too, so it has to be excluded by name: choosing it opens
  // another menu and must not close the one it sits in.
  return hxNodeIsA(control, &uiListItem::s_typeInfo) && !hxNodeIsA(control, &uiSubMenu::s_typeInfo);
}

void uiMenu::_onControlFocusLose() {
  close();
  uiList::_onControlFocusLose();
}

Vec2f uiMenu::_wsPointAt(const uiElement* element, const Vec2f& fraction) {
  const Rectf& r = element->getTotalRect();
  // The fraction runs from 0 at x0, y0 to 1 at x1, y1: with x from 10 to 110, 0.5 gives 60. Values
  // outside 0 to 1 give points outside the rectangle.
  const Vec3f local = {r.x0 + (r.x1 - r.x0) * fraction.x, r.y0 + (r.y1 - r.y0) * fraction.y, 0.0f};
  const Mat4x4f& m = element->getWsXform();
  Vec3f p = m.transformPoint(local);
  // Divides by the matrix's last element as a homogeneous scale; 1 needs no division and 0 would
  // divide by zero.
  if (m[15] != 1.0f && m[15] != 0.0f) p = {p.x / m[15], p.y / m[15], p.z / m[15]};
  return {p.x, p.y};
}

void uiMenu::setWsPosition(const Vec2f& point) {
  uiElement* parent = getParentElement();
  if (!parent || !std::isfinite(point.x) || !std::isfinite(point.y)) return;
  Vec2f local;
  // Rounding happens before the transform, so the point lies on a whole pixel in window space even
  // when the parent is scaled or shifted.
  parent->transformWsPoint(local, {roundToPixel(point.x), roundToPixel(point.y)});
  setPosition({local.x, local.y, 0.0f});
}

e_evResult uiMenu::_closeMenu(const ieButton* event) {
  (void)event;
  if (m_popup) {
    // close() clears m_opener, so the opener is held here first; the focus then goes back to it if
    // it is a sub-menu item.
    ClassRef opener(m_opener.get());
    close();
    if (hxNodeIsA(opener.get(), &uiSubMenu::s_typeInfo)) static_cast<uiSubMenu*>(opener.get())->_focus();
  } else {
    // A menu that is no pop-up has nothing to hide, so Escape only drops its selection and focus.
    _clearSelection();
    _removeControlFocus(this);
  }
  return EV_RESULT_HANDLED;
}

// --- focus movement -----------------------------------------------------------------------
// A menu moves the control focus, and the selection only once something was
// selected; past either end it wraps.

void uiMenu::_moveTo(uiSelectItem* item, bool hadSelection, const User* user) {
  // The selection goes first, which is why callers must read hadSelection beforehand; read
  // afterwards, it would no longer tell a selecting move from a focus move.
  _clearSelection();
  if (!item) return;
  if (hadSelection) _selectItem(item, user);
  else _focusItem(item);
}

void uiMenu::_moveFirst(const User* user) {
  const bool hadSelection = getSelectionCount() != 0;
  // When no item qualifies, nothing is touched and the present selection stays.
  if (uiSelectItem* item = _firstQualifying(&uiListItem::s_typeInfo)) _moveTo(item, hadSelection, user);
}

void uiMenu::_moveLast(const User* user) {
  const bool hadSelection = getSelectionCount() != 0;
  if (uiSelectItem* item = _lastQualifying(&uiListItem::s_typeInfo)) _moveTo(item, hadSelection, user);
}

// The focused item wins over the newest selected one, since the focus can move without a
// selection. Null means no starting point: _moveNext then goes to the first item and _movePrev to
// the last.
uiSelectItem* uiMenu::_anchor() const {
  for (objNode* n = uiWindow::_nextOfClass(this, nullptr, &uiListItem::s_typeInfo); n;
       n = uiWindow::_nextOfClass(this, n, &uiListItem::s_typeInfo))
    if (static_cast<uiListItem*>(n)->hasControlFocus()) return static_cast<uiSelectItem*>(n);
  uiSelectItem* newest = getNewestSelected();
  return hxNodeIsA(newest, &uiListItem::s_typeInfo) ? newest : nullptr;
}

void uiMenu::_moveNext(const User* user) {
  const bool hadSelection = getSelectionCount() != 0;
  uiSelectItem* anchor = _anchor();
  if (anchor)
    for (objNode* n = uiWindow::_nextOfClass(this, anchor, &uiListItem::s_typeInfo); n;
         n = uiWindow::_nextOfClass(this, n, &uiListItem::s_typeInfo))
      if (_qualifies(static_cast<uiControl*>(n))) {
        _moveTo(static_cast<uiSelectItem*>(n), hadSelection, user);
        return;
      }
  // Reached without an anchor or past the end. With A, B and C and the focus on C, the step goes
  // to A, and no ceListPageDown is sent as in a plain list.
  _moveFirst(user);
}

void uiMenu::_movePrev(const User* user) {
  const bool hadSelection = getSelectionCount() != 0;
  uiSelectItem* anchor = _anchor();
  if (uiSelectItem* item = anchor ? _prevQualifyingSibling(anchor, &uiListItem::s_typeInfo) : nullptr) {
    _moveTo(item, hadSelection, user);
    return;
  }
  _moveLast(user);
}

// --- sub-menus ------------------------------------------------------------------------------

uiSubMenu::uiSubMenu() : m_menuName(nullptr), m_menuPos{0.0f, 1.0f}, m_moveMenu(true), m_open(false) {
  // Not available until setMenuName stores a name, as there is no menu to open before that.
  _setItemFlag(ITEM_AVAILABLE, false);
}

uiSubMenu::~uiSubMenu() { MemoryManager::Free(MEM_MAIN, m_menuName); }

bool uiSubMenu::setMenuName(const char* name) {
  // The old name is freed before the new one is read, so name must not point into m_menuName.
  MemoryManager::Free(MEM_MAIN, m_menuName);
  m_menuName = nullptr;
  if (name && *name) {
    const size_t n = std::strlen(name) + 1;
    m_menuName = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
    if (m_menuName) std::memcpy(m_menuName, name, n);
  }
  // A null or empty name, or a failed allocation, makes the item unavailable, though the setter
  // still returns true.
  _setAvailable(m_menuName != nullptr);
  return true;
}

bool uiSubMenu::_setMenuPosValue(const float* v) {
  if (!v) return false;
  // Both numbers are checked before either is stored, so a refused value leaves the old point
  // whole.
  if (!std::isfinite(v[0]) || !std::isfinite(v[1])) {
    TW_LOG_ERROR("^R[ ^Y%s^^ ] refused a non-finite MenuPos^^\f", getName());
    return false;
  }
  m_menuPos[0] = v[0];
  m_menuPos[1] = v[1];
  return true;
}

void uiSubMenu::_closeMenu() {
  if (uiMenu* menu = m_menu.get()) menu->close();
  // Cleared before ceDeselected goes out, so that an _onDeselected caused by it fails its m_open
  // test and doesn't close a second time.
  m_open = false;
  ceDeselected event;
  _dispatchControlEvent(&event, nullptr);
  m_menu = nullptr;
}

void uiSubMenu::_onSelected() {
  // Read first, because opening the menu moves the focus to it.
  const bool hadFocus = hasControlFocus();
  uiListItem::_onSelected();
  uiWindow* window = getOwnerWindow();
  if (!window) return;
  // Selecting the item while its menu is held acts as a toggle and closes it.
  if (m_menu) {
    _closeMenu();
    return;
  }
  uiMenu* menu = m_menuName ? window->getMenu(m_menuName) : nullptr;
  m_menu = menu;
  if (!menu || !menu->open(this)) {
    m_menu = nullptr;
    // Nothing opened, so the item is deselected again instead of staying selected without a menu.
    ceDeselected event;
    _dispatchControlEvent(&event, nullptr);
    return;
  }
  if (m_moveMenu) menu->setWsPosition(uiMenu::_wsPointAt(this, {m_menuPos[0], m_menuPos[1]}));
  // Must come before _moveNext: with the selection empty, that step only focuses an item and
  // selects none. A menu with a minimum keeps its selection.
  if (menu->getMinSelection() == 0) menu->clearSelection();
  if (hadFocus) menu->_moveNext(nullptr);
  m_open = true;
  // From now on _update watches the menu; _keepUpdating holds the item on the list while m_open is
  // set.
  _addToWindowUpdateList();
}

void uiSubMenu::_onDeselected() {
  uiListItem::_onDeselected();
  if (getOwnerWindow() && m_menu && m_open) _closeMenu();
}

bool uiSubMenu::_update(float seconds) {
  if (m_open) {
    uiMenu* menu = m_menu.get();
    // The menu can close without this item being told, for instance when Escape calls
    // uiMenu::close() directly, so its state is polled here.
    if (!menu || !menu->isRendered()) {
      // Closed first: a select that keeps the item (its minimum) leaves it
      // closed all the same, and its deselection has nothing more to close.
      m_open = false;
      m_menu = nullptr;
      ClassPtr<uiSubMenu> alive(this);
      ceDeselected event;
      _dispatchControlEvent(&event, nullptr);
      // Handling the event may destroy this item, so no member may be touched before this test.
      if (!alive) return false;
    }
  }
  return uiListItem::_update(seconds);
}

bool uiSubMenu::_keepUpdating() const { return uiListItem::_keepUpdating() || m_open; }

e_evResult uiSubMenu::_cursorSelect(const ieButton* event) {
  if (!event) return EV_RESULT_NONE;
  if (event->action == INP_ACTION_PRESS) {
    _selectItem(event->user);
  } else if (event->action == INP_ACTION_ALT_PRESS) {
    // Selecting may destroy the item; the double click is sent only if it is still there.
    ClassPtr<uiSubMenu> alive(this);
    _selectItem(event->user);
    if (alive) _onDoubleClicked();
  }
  return EV_RESULT_HANDLED;
}

// The vertical keys act when the menu opens mostly along y, the horizontal
// ones when it opens mostly along x; a key toward the opening side opens a
// closed menu, the opposite key closes an open one.
e_evResult uiSubMenu::_expand(const ieButton* event, int axis, float direction) {
  const float mx = m_menuPos[0], my = m_menuPos[1];
  // On a tie y wins: {1, 1} answers to the vertical keys.
  const bool vertical = std::fabs(my) >= std::fabs(mx);
  if ((axis == 1) != vertical) return EV_RESULT_NONE;
  const float along = axis == 1 ? my : mx;
  // With the default {0, 1}, direction 1 on axis 1 gives 1 and opens a closed menu, while -1
  // closes an open one. With {0, 0} both tests fail and no key acts.
  const bool toward = along * direction > 0.0f;
  const bool away = along * direction < 0.0f;
  if (!((toward && !m_open) || (away && m_open))) return EV_RESULT_NONE;
  // One call serves both cases, since _onSelected opens or closes depending on whether a menu is
  // held.
  _selectItem(event ? static_cast<const User*>(event->user) : nullptr);
  return EV_RESULT_HANDLED;
}
