// Tooltip templates, their copies and the slots that show them.
#include "engine/ui/uiTooltip.h"

#include <string>

#include "engine/ui/uiWindow.h"
#include "platform/memory/MemoryManager.h"

// Shows tooltips by duplicating a template into a named slot of its window and later destroying
// the duplicate. One class fills three roles: the template, which holds m_copy and the hide timer;
// the copy; and default content, a tooltip in a slot that names no slot itself. show and hide are
// run on the template. hide starts the timer, and the template's _update does the hiding, the
// destruction and the return of the default content, so the template must stay on the update list
// while a copy exists.
HX_CLASS_IMPL(uiTooltipSlot, uiFrame) {
  REG_CHILD_FILTER("uiTooltipData", CHILD_FILTER_ALLOW);
}

// name         member        default
HX_CLASS_IMPL(uiTooltipData, uiFrame) {
  REG_VALUE("Slot",      m_slot);
  REG_VALUE("HideDelay", m_hideDelay, 0.0f);
  REG_CHILD_FILTER("uiControl", CHILD_FILTER_DENY);
}

namespace {
bool isTooltip(const objNode* n) { return n && hxNodeIsA(n, &uiTooltipData::s_typeInfo); }
}  // namespace

void uiTooltipSlot::clear(bool destroy) {
  for (objNode* n = getChildren(); n;) {
    // Read before n can be destroyed, because the walk could not go on from a destroyed node.
    objNode* next = n->getNext();
    if (isTooltip(n) && static_cast<uiTooltipData*>(n)->hasSlotName()) {
      if (destroy) n->destroy();
      else static_cast<uiTooltipData*>(n)->setRender(false, true);
    }
    n = next;
  }
}

uiTooltipData::uiTooltipData() : m_slot(nullptr), m_hideDelay(0.0f), m_hiding(false), m_hideTimer(0.0f) {
  setRender(false, false);
}

uiTooltipData::~uiTooltipData() {}

void uiTooltipData::destroy() {
  MemoryManager::Free(MEM_MAIN, m_slot);
  // With the name null, hasSlotName and findSlot no longer touch the freed memory.
  m_slot = nullptr;
  if (uiTooltipData* copy = m_copy.get()) copy->destroy();
  m_copy.set(nullptr);
  uiFrame::destroy();
}

uiTooltipSlot* uiTooltipData::findSlot() const {
  if (!hasSlotName()) return nullptr;
  uiWindow* window = findAncestor<uiWindow>();
  if (!window) return nullptr;
  const std::string path = std::string("...") + m_slot;
  return static_cast<uiTooltipSlot*>(window->_find(path.c_str(), &uiTooltipSlot::s_typeInfo, window, nullptr));
}

void uiTooltipData::show() {
  // Cancels a pending hide, even when no slot is found below.
  m_hiding = false;
  uiTooltipSlot* slot = findSlot();
  if (!slot) return;
  uiTooltipData* copy = m_copy.get();
  bool keptOne = false;
  // At most one other copy is left to fade out: with default content D and copies A and B in child
  // order, D and A are hidden with effects and B is destroyed.
  for (objNode* n = slot->getChildren(); n;) {
    objNode* next = n->getNext();
    if (isTooltip(n) && n != copy) {
      uiTooltipData* other = static_cast<uiTooltipData*>(n);
      if (!other->hasSlotName()) {
        other->setRender(false, true);  // the slot's default content
      } else if (!keptOne) {
        other->setRender(false, true);
        keptOne = true;
      } else {
        other->destroy();
      }
    }
    n = next;
  }
  if (copy) {
    copy->setRender(true, true);
    return;
  }
  objSerial* dup = _duplicate(getClass(), getClass(), COPY_CHILDREN);
  if (!dup) return;
  copy = static_cast<uiTooltipData*>(dup);
  m_copy.set(copy);
  // _keepUpdating answers from m_copy, so the pointer is set before the template joins the list.
  _addToWindowUpdateList();
  if (!slot->_addChild(copy, slot->getLastChild())) {
    m_copy.set(nullptr);
    copy->destroy();
    return;
  }
  copy->update(DeltaTime(0.0f));
}

void uiTooltipData::hide() {
  // A repeated call must not restart the delay.
  if (m_hiding) return;
  m_hiding = true;
  m_hideTimer = 0.0f;
  uiTooltipData* copy = m_copy.get();
  // With rendering off and no hide effect running, the next _update destroys the copy without
  // waiting for m_hideDelay.
  if (copy && copy->isShowEffectPlaying()) copy->setRender(false, false);
  _addToWindowUpdateList();
}

void uiTooltipData::_hide() {
  uiTooltipData* copy = m_copy.get();
  if (!copy) return;
  objNode* slot = copy->getParent();
  if (slot && hxNodeIsA(slot, &uiTooltipSlot::s_typeInfo)) {
    // Other copies already switched off are dropped here, even in mid-fade, leaving this copy as
    // the one that fades.
    for (objNode* n = slot->getChildren(); n;) {
      objNode* next = n->getNext();
      if (n != copy && isTooltip(n) && static_cast<uiTooltipData*>(n)->hasSlotName() &&
          !static_cast<uiTooltipData*>(n)->isRenderOn())
        n->destroy();
      n = next;
    }
  }
  copy->setRender(false, true);
}

bool uiTooltipData::_onNewParent() {
  if (!uiFrame::_onNewParent()) return false;
  // The parent decides visibility: on inside a slot, off anywhere else. This is what makes a fresh
  // copy appear once show has added it.
  setRender(hxNodeIsA(getParent(), &uiTooltipSlot::s_typeInfo), true);
  return true;
}

void uiTooltipData::_getStyle(const Class* cls, const char* name, StylePtr& style) {
  uiFrame::_getStyle(cls, name, style);
  if (style.get() && style.getDistance() == 0) return;  // an exact match, not a fallback
  if (uiTooltipSlot* slot = findSlot()) slot->_findStyle(cls, name, style);
}

bool uiTooltipData::_update(float seconds) {
  if (uiTooltipData* copy = m_copy.get()) {
    if (m_hiding) {
      m_hideTimer += seconds;
      // With a delay of 0.5 and updates of 0.2 seconds, the third update (0.6) hides the copy; a
      // delay of 0 hides it on the first.
      if (m_hideTimer >= m_hideDelay) {
        _hide();
        m_hiding = false;
      }
    }
    if (!copy->isRenderOn() && !copy->isHideEffectPlaying()) {
      objNode* parent = copy->getParent();
      if (parent && hxNodeIsA(parent, &uiTooltipSlot::s_typeInfo)) {
        // Default content stays away while another named tooltip renders here, as when a second
        // template has taken over the slot.
        bool shown = false;
        for (objNode* n = parent->getChildren(); n && !shown; n = n->getNext())
          shown = isTooltip(n) && static_cast<uiTooltipData*>(n)->isRenderOn() &&
                  static_cast<uiTooltipData*>(n)->hasSlotName();
        if (!shown)
          for (objNode* n = parent->getChildren(); n; n = n->getNext())
            if (isTooltip(n) && !static_cast<uiTooltipData*>(n)->isRenderOn() &&
                !static_cast<uiTooltipData*>(n)->hasSlotName()) {
              static_cast<uiTooltipData*>(n)->setRender(true, true);
              break;
            }
      }
      copy->destroy();
      m_copy.set(nullptr);
    }
  }
  return uiFrame::_update(seconds);
}

bool uiTooltipData::_keepUpdating() const { return uiFrame::_keepUpdating() || m_copy.get() != nullptr; }
