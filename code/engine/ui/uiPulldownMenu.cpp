// Pull-down menus: the source menu, opening it placed inside the window and
// closing it, the chosen value and the copy of the chosen item in "Current".
#include "engine/ui/uiPulldownMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiMenu.h"
#include "engine/ui/uiWindow.h"
#include "platform/effect/DeltaTime.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objSerial.h"

namespace {
// Opens a menu for a value control, follows it while it is shown and disposes of it afterwards.
// Selecting the expand button or the shown copy switches between _openMenu and _closeActive; a
// choice in the open menu refreshes the copy in "Current" and signals the change. _update does
// what has to wait: sizing and filling "Current" from the source menu, noticing a menu that closed
// by itself, and disposing of a closed copy. A menu found by name stays with the window, while the
// template is duplicated for each opening, so several methods first ask which kind they hold.
const float kPulldownMenuPos[2] = {0.0f, 1.0f};

// Builds the local transforms and rectangles of an element's subtree,
// innermost first, as its window's post-update would: a new copy has its
// size before it is placed.
void settleRects(uiElement* e) {
  for (objNode* c = e->getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &uiElement::s_typeInfo)) settleRects(static_cast<uiElement*>(c));
  e->updateLsXform();
  if (e->hasState(uiElement::STATE_RECT_DIRTY)) e->updateTotalRect();
}
}  // namespace

// name           member          setter                               default
HX_CLASS_IMPL(uiPulldownMenu, uiValueControl) {
  REG_VALUE_SET("Menu",        m_menuName,    &uiPulldownMenu::_setMenuName);
  REG_VALUE    ("MoveMenu",    m_moveMenu,    true);
  REG_VALUE    ("SizeCurrent", m_sizeCurrent, true);
  REG_VALUE_SET("MenuPos",     m_menuPos,     &uiPulldownMenu::_setMenuPosValue, kPulldownMenuPos);
  REG_CHILD_MAP(nullptr, m_menuTemplate);
  REG_CHILD_MAP("Current", m_current);
  REG_CHILD_MAP_SET("Expand", m_expandButton, &uiPulldownMenu::_addExpand);
}

uiPulldownMenu::uiPulldownMenu()
    : m_menuName(nullptr),
      m_moveMenu(true),
      m_sizeCurrent(true),
      m_menuPos{0.0f, 1.0f},
      m_menuTemplate(nullptr),
      m_current(nullptr),
      m_expandButton(nullptr),
      m_currentCopy(nullptr),
      m_pulldownFlags(0) {}

uiPulldownMenu::~uiPulldownMenu() { MemoryManager::Free(MEM_MAIN, m_menuName); }

void uiPulldownMenu::destroy() {
  // An open copy of the template goes with the pull-down (before its
  // children, the template among them); a window's own menu stays.
  if (uiMenu* closing = m_closingMenu.get()) closing->destroy();
  if (uiMenu* active = m_activeMenu.get())
    if (m_menuTemplate && !(m_menuName && *m_menuName) && active != m_menuTemplate) active->destroy();
  uiValueControl::destroy();
}

bool uiPulldownMenu::_setMenuName(const char* name) {
  MemoryManager::Free(MEM_MAIN, m_menuName);
  m_menuName = nullptr;
  if (name) {
    const size_t n = std::strlen(name) + 1;
    m_menuName = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
    // If the allocation fails the name stays null, and getSourceMenu then answers the template as
    // if no name had been set.
    if (m_menuName) std::memcpy(m_menuName, name, n);
  }
  return true;
}

bool uiPulldownMenu::_setMenuPosValue(const float* v) {
  if (!v) return false;
  // Both numbers are checked before either is stored, so a refused pair leaves the former position
  // whole.
  if (!std::isfinite(v[0]) || !std::isfinite(v[1])) {
    TW_LOG_ERROR("^R[ ^Y%s^^ ] refused a non-finite MenuPos^^\f",
                          getName());
    return false;
  }
  m_menuPos[0] = v[0];
  m_menuPos[1] = v[1];
  return true;
}

uiMenu* uiPulldownMenu::getSourceMenu() const {
  // A non-empty name takes precedence over the template: without an owner window the answer is
  // null and the template is not tried.
  if (m_menuName && *m_menuName) {
    uiWindow* window = getOwnerWindow();
    return window ? window->getMenu(m_menuName) : nullptr;
  }
  return m_menuTemplate;
}

void uiPulldownMenu::_addExpand(uiButton* button) {
  if (button) button->addUniqueListener<&uiPulldownMenu::_onExpandSelected>(this);
}

bool uiPulldownMenu::_onNewAncestor(objNode* ancestor) {
  if (!uiValueControl::_onNewAncestor(ancestor)) return false;
  // The menu may not be there or laid out yet at this point, so both jobs are only flagged here
  // and _update repeats them until they succeed.
  _setPulldownFlag(PULLDOWN_SIZE_PENDING | PULLDOWN_CURRENT_PENDING, true);
  _addToWindowUpdateList();
  return true;
}

// --- the value -------------------------------------------------------------------------

bool uiPulldownMenu::setValue(const Value* value, unsigned int index) {
  uiMenu* source = getSourceMenu();
  if (!source) return uiValueControl::setValue(value, index);
  // The source menu decides whether the value is acceptable. When it has no matching item, its
  // selection and the shown copy are cleared and the base control is not given the value.
  if (!source->setSelection(value)) {
    source->clearSelection();
    _updateCurrent(source);
    return false;
  }
  _updateCurrent(source);
  return uiValueControl::setValue(value, index);
}

bool uiPulldownMenu::_updateValue() {
  uiMenu* menu = m_activeMenu.get();
  uiSelectItem* first = menu ? menu->getOldestSelected() : nullptr;
  // With no open menu, or nothing selected in it, m_value is left as it was and the caller is told
  // so.
  if (!first) return false;
  m_value.copy(&first->getValue(), MEM_OBJECT);
  return true;
}

void uiPulldownMenu::_setupDefaultValue() {
  ValueType type(VAL_INT32, 1);
  m_value.setup(&type, MEM_OBJECT);
}

e_evResult uiPulldownMenu::_onMenuSelectionChanged(const ceSelectionChanged* event) {
  if (!event) return EV_RESULT_NONE;
  if (hxNodeIsA(event->source, &uiMenu::s_typeInfo)) _updateCurrent(static_cast<uiMenu*>(event->source));
  _onValueChanged(event->user);
  return EV_RESULT_HANDLED;
}

void uiPulldownMenu::_destroyCurrentCopy() {
  if (uiSelectItem* copy = m_currentCopy) {
    // Cleared before the destruction, so that code run by destroy() cannot reach the dying copy
    // through this member.
    m_currentCopy = nullptr;
    copy->destroy();
  }
}

void uiPulldownMenu::_updateCurrent(uiMenu* menu) {
  _destroyCurrentCopy();
  // The old copy is already gone here, so a menu with no selection or with several selected items
  // leaves "Current" without a copy.
  if (!m_current || !menu || menu->getSelectionCount() != 1) return;
  uiSelectItem* chosen = menu->getOldestSelected();
  // Only the values of the select item are copied: a subclass's own values
  // have no place in the copy.
  objSerial* dup = chosen->_duplicate(&uiSelectItem::s_typeInfo, &uiSelectItem::s_typeInfo,
                                      COPY_CHILDREN | COPY_STYLE_CHILDREN);
  if (!dup) return;
  uiSelectItem* copy = static_cast<uiSelectItem*>(static_cast<Object*>(dup));
  // The copy inherits the item's place in the menu and its command. It has to sit at the frame's
  // origin, and selecting it should toggle the menu instead of running the command again.
  copy->setPosition({0.0f, 0.0f, 0.0f});
  copy->setCommand(nullptr);
  copy->addUniqueListener<&uiPulldownMenu::_onExpandSelected>(this);
  if (!m_current->_addChild(copy, nullptr)) {
    copy->destroy();
    return;
  }
  m_currentCopy = copy;
}

// --- opening and closing -------------------------------------------------------------------

void uiPulldownMenu::_closeActive() {
  uiMenu* menu = m_activeMenu.get();
  if (!menu) return;
  menu->close();
  menu->removeListener<&uiPulldownMenu::_onMenuSelectionChanged>(this);
  if (m_menuTemplate && !(m_menuName && *m_menuName)) {
    // One closing copy can be tracked at a time. An earlier one that is still waiting is destroyed
    // at once, since overwriting the pointer would lose it; the new one waits for _update until it
    // is no longer rendered.
    if (uiMenu* old = m_closingMenu.get(); old && old != menu) old->destroy();
    m_closingMenu = menu;
    _addToWindowUpdateList();
  }
  _setPulldownFlag(PULLDOWN_MENU_OPEN, false);
  m_activeMenu = nullptr;
}

void uiPulldownMenu::_placeMenu(uiMenu* menu, uiWindow* window) {
  Rectf r, m;
  window->getXformedRect(r, window->getWsXform());
  menu->getXformedRect(m, menu->getWsXform());
  const Vec2f p = uiMenu::_wsPointAt(this, {m_menuPos[0], m_menuPos[1]});
  // Along one axis: the anchor, shifted to stay inside [lo, hi].
  auto place = [](float lo, float hi, float at, float size) {
    // Worked on a window from 0 to 800: a menu 200 wide anchored at 700 would end at 900, so it
    // moves to 600; anchored at -20 it moves to 0. A menu 900 wide cannot fit and starts at 0,
    // running over the far edge. The size test comes first, as hi - size would otherwise lie
    // before lo.
    if (size > hi - lo || at < lo) return lo;
    if (at + size > hi) return hi - size;
    return at;
  };
  menu->setWsPosition({place(r.x0, r.x1, p.x, m.x1 - m.x0), place(r.y0, r.y1, p.y, m.y1 - m.y0)});
}

void uiPulldownMenu::_openMenu() {
  uiWindow* window = getOwnerWindow();
  const bool named = m_menuName && *m_menuName;
  uiMenu* menu = nullptr;
  if (named) {
    // The window is not checked here: _onExpandSelected calls this after making sure that there is
    // an owner window.
    menu = window->getMenu(m_menuName);
  } else if (m_menuTemplate) {
    objSerial* dup = m_menuTemplate->_duplicate(m_menuTemplate->getClass(), m_menuTemplate->getClass(),
                                                COPY_CHILDREN);
    menu = dup ? static_cast<uiMenu*>(static_cast<Object*>(dup)) : nullptr;
    if (menu && !window->_addChild(menu, nullptr)) {
      menu->destroy();
      menu = nullptr;
    }
    if (menu) {
      // The fresh copy has not been through a window update yet. Without these two calls
      // _placeMenu would read rectangles that are not built and could not keep the menu inside the
      // window.
      menu->update(DeltaTime(0.0f));
      settleRects(menu);
    }
  }
  if (!menu) return;
  // Set before open() and taken back if opening fails. A failed template copy is destroyed as
  // well, while a named menu is left to its window.
  m_activeMenu = menu;
  if (m_moveMenu) _placeMenu(menu, window);
  menu->setSelection(&m_value);
  if (!menu->open(this)) {
    m_activeMenu = nullptr;
    if (!named) menu->destroy();
    return;
  }
  _setPulldownFlag(PULLDOWN_MENU_OPEN, true);
  _addToWindowUpdateList();
  // Listening starts after setSelection above, so preselecting the present value is not taken for
  // a choice by the user.
  menu->addUniqueListener<&uiPulldownMenu::_onMenuSelectionChanged>(this);
}

e_evResult uiPulldownMenu::_onExpandSelected(const ceSelected* event) {
  (void)event;
  if (!getOwnerWindow()) return EV_RESULT_HANDLED;
  if (m_activeMenu) _closeActive();
  else _openMenu();
  return EV_RESULT_HANDLED;
}

// --- updates ----------------------------------------------------------------------------------

bool uiPulldownMenu::_keepUpdating() const {
  // The open flag counts too: a menu that closes by itself is noticed by polling in _update, which
  // therefore has to keep running while the menu is open.
  return uiValueControl::_keepUpdating() || m_pulldownFlags != 0 || m_closingMenu.get() != nullptr;
}

bool uiPulldownMenu::_update(float seconds) {
  uiMenu* source =
      hasPulldownFlag(PULLDOWN_SIZE_PENDING | PULLDOWN_CURRENT_PENDING) ? getSourceMenu() : nullptr;
  if (hasPulldownFlag(PULLDOWN_SIZE_PENDING) && m_current && source) {
    if (!m_sizeCurrent) {
      _setPulldownFlag(PULLDOWN_SIZE_PENDING, false);
    } else {
      Rectf box = Rectf::empty();
      for (objNode* n = uiWindow::_nextOfClass(source, nullptr, &uiSelectItem::s_typeInfo); n;
           n = uiWindow::_nextOfClass(source, n, &uiSelectItem::s_typeInfo)) {
        const Rectf& r = static_cast<uiElement*>(n)->getTotalRect();
        // Inverted rectangles belong to items without an extent and would distort the union. Items
        // at (0,0)-(100,20) and (0,20)-(140,40) make the frame 140 by 40.
        if (r.x1 < r.x0 || r.y1 < r.y0) continue;
        box = {std::min(box.x0, r.x0), std::min(box.y0, r.y0), std::max(box.x1, r.x1), std::max(box.y1, r.y1)};
      }
      // While no item has a usable rectangle the flag stays set, and the measuring is repeated in
      // the next update.
      if (!box.isEmpty()) {
        m_current->setWidth(box.x1 - box.x0);
        m_current->setHeight(box.y1 - box.y0);
        _setPulldownFlag(PULLDOWN_SIZE_PENDING, false);
      }
    }
  }
  if (hasPulldownFlag(PULLDOWN_CURRENT_PENDING) && source) {
    // A value taken before the menu was there (read with the layout) picks
    // its item now, so that it is shown.
    if (m_value.getType() != VAL_UNKNOWN && source->getSelectionCount() == 0) source->setSelection(&m_value);
    _updateCurrent(source);
    // The opposite direction: a control that has no value yet adopts the value of the item already
    // selected in the menu.
    if (m_value.getType() == VAL_UNKNOWN)
      if (uiSelectItem* first = source->getOldestSelected()) m_value.copy(&first->getValue(), MEM_OBJECT);
    if (m_currentCopy) _setPulldownFlag(PULLDOWN_CURRENT_PENDING, false);
  }
  if (hasPulldownFlag(PULLDOWN_MENU_OPEN)) {
    uiMenu* menu = m_activeMenu.get();
    const bool held = m_expandButton && m_expandButton->isPressed();
    // A held expand button delays this cleanup. Were m_activeMenu cleared during the press, the
    // selection that follows would find no active menu and open a new one instead of closing.
    if ((!menu || !menu->isRendered()) && !held) {
      // A copy that closed by itself (an item was chosen) is removed as one
      // closed from here is, not left in the window.
      if (menu) _closeActive();
      m_activeMenu = nullptr;
      _setPulldownFlag(PULLDOWN_MENU_OPEN, false);
    }
  }
  // Removal takes two updates: a copy that is no longer rendered is first detached from its
  // parent, and a later pass that finds it without a parent destroys it. _keepUpdating stays true
  // as long as m_closingMenu is set.
  if (uiMenu* closing = m_closingMenu.get(); closing && !closing->isRendered()) {
    if (closing->getParent()) closing->_detatchFromParent();
    else closing->destroy();
  }
  return uiValueControl::_update(seconds);
}
