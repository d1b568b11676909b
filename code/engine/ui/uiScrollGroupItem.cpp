// Scroll group items: joining and leaving a group, and the transitions.
#include "engine/ui/uiScrollGroupItem.h"

#include "engine/ui/uiScrollGroup.h"

// Ties an item to the scroll group above it and runs its show and hide effects, at most one at a
// time through m_transition.
HX_CLASS_IMPL(uiScrollGroupItem, uiValueControl) {}

uiScrollGroupItem::~uiScrollGroupItem() { m_transition = nullptr; }

void uiScrollGroupItem::_transition(const char* effect, bool show, bool effects) {
  // The old effect goes first, so a hide cut short by a new show cannot finish later and stop the
  // drawing.
  if (Effect::Instance* old = m_transition.get()) old->destroy();
  m_transition = nullptr;
  if (!effects) {
    setRender(show, false);
    return;
  }
  Effect::Instance* instance = addEffect(effect, "ScrollGroupItem");
  m_transition = instance;
  if (show) {
    setRender(true, instance == nullptr);
  } else if (instance) {
    instance->addUniqueListener<&uiScrollGroupItem::_onHideFinished>(this);
  } else {
    setRender(false, true);
  }
}

e_evResult uiScrollGroupItem::_onHideFinished(const fxFinished*) {
  setRender(false, false);
  return EV_RESULT_HANDLED;
}

bool uiScrollGroupItem::_onNewAncestor(objNode* ancestor) {
  if (!m_group) {
    m_group = findAncestor<uiScrollGroup>();
    if (m_group && m_group->isShowingSingleItem()) {
      m_group->_addScrollGroupItem(this);
      setRender(false, true);
    }
  }
  return uiValueControl::_onNewAncestor(ancestor);
}

void uiScrollGroupItem::_onLeaveAncestor(objNode* ancestor) {
  if (m_group) {
    bool below = false;
    // The item leaves its group only when the ancestor left is the group or lies below it; if the
    // group moves along with its items, the membership stays.
    for (const objNode* n = ancestor; n && !below; n = n->getParent()) below = n == m_group;
    if (below) {
      m_group->_removeScrollGroupItem(this);
      m_group = nullptr;
      setRender(true, true);
    }
  }
  uiValueControl::_onLeaveAncestor(ancestor);
}
