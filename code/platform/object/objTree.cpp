// Child list maintenance of tree nodes.
#include "platform/object/objTree.h"

#include <strings.h>

#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"

// Keeps a doubly linked child list whose ends are m_first and m_last. _link and _unlink only
// rewire pointers; _addChild and _removeChild wrap them with checks, notifications to the child
// and updates of the child maps, while _moveChild rewires alone because the parent stays the same.
HX_CLASS_IMPL(objTree, objNode) {
  REG_CHILD_FILTER("objContainer", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("objVariable", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("META", CHILD_FILTER_ALLOW);
}

// The child must not be in any list. A null prev puts it first; otherwise prev must be a child of
// this tree.
void objTree::_link(objNode* child, objNode* prev) {
  child->m_parent = this;
  child->m_prev = prev;
  child->m_next = prev ? prev->m_next : m_first;
  if (child->m_next)
    child->m_next->m_prev = child;
  else
    m_last = child;
  if (prev)
    prev->m_next = child;
  else
    m_first = child;
}

void objTree::_unlink(objNode* child) {
  if (child->m_prev)
    child->m_prev->m_next = child->m_next;
  else
    m_first = child->m_next;
  if (child->m_next)
    child->m_next->m_prev = child->m_prev;
  else
    m_last = child->m_prev;
  child->m_parent = nullptr;
  child->m_next = nullptr;
  child->m_prev = nullptr;
}

bool objTree::_mapMatches(const ChildMap* map, const objNode* child) {
  if (map->name && *map->name) {
    // A map with a name never takes a nameless child; the comparison ignores case.
    const char* name = child->getName();
    if (!*name || strcasecmp(name, map->name) != 0) return false;
  }
  return child->getClass()->isA(map->childClass);
}

bool objTree::_addChild(objNode* child, objNode* after) {
  if (!child || child == this) return false;
  // Refuse cycles: a node cannot become a child of its own descendant.
  for (const objNode* a = m_parent; a; a = a->m_parent)
    if (a == child) return false;
  // Tested before the child leaves its old parent, so a child of a wrong type stays where it was.
  if (!getClass()->isValidChild(child->getClass())) {
    TW_LOG_ERROR("Type ^Y%s^^ is not allowed as a child of type ^Y%s^^.\f",
                          child->getClass()->getScopedName(), getClass()->getScopedName());
    return false;
  }
  if (child->m_parent) child->m_parent->_removeChild(child);
  if (child->m_parent) return false;  // the old parent kept it

  if (after == this) {
    objNode* prev = nullptr;
    // Stops at the last node of the leading style run: with kinds 2, 3, 0 the new child becomes
    // the third.
    for (objNode* c = m_first; c && c->m_kind >= NODE_KIND_STYLE; c = c->m_next) prev = c;
    _link(child, prev);
  } else if (after && after->m_parent == this) {
    _link(child, after);
  } else {
    _link(child, m_last);
  }

  // The child is linked already, so its handler can see the parent. A refusal goes through
  // _removeChild, so _onLeaveParent runs too, and no map has been set yet.
  if (!child->_onNewParent()) {
    _removeChild(child);
    return false;
  }
  for (const ChildMap* map = getClass()->getChildMaps(); map; map = map->next)
    if (_mapMatches(map, child)) map->set(this, child);
  return true;
}

bool objTree::_addChildBefore(objNode* child, objNode* before) {
  if (!before || before->m_parent != this) return _addChild(child, nullptr);
  if (before == child) return _addChild(child, child->m_prev ? child->m_prev : this);
  if (before->m_prev) return _addChild(child, before->m_prev);
  return _addChild(child, this);
}

void objTree::_removeChild(objNode* child) {
  if (!child || child->m_parent != this) return;
  child->_onLeaveParent();
  if (child->m_parent != this) return;  // already moved by its own handler
  _unlink(child);
  for (const ChildMap* map = getClass()->getChildMaps(); map; map = map->next) {
    if (map->get(this) != static_cast<Base*>(child)) continue;
    // Notified while the member still points at the child; the pointer is cleared afterwards.
    if (map->notify) map->notify(this, nullptr);
    map->store(this, nullptr);
  }
}

void objTree::_moveChild(objNode* child, objNode* after) {
  if (!child || child->m_parent != this || after == child) return;
  // Unlinking first keeps m_last right when the child was itself the last one.
  _unlink(child);
  if (after == this)
    _link(child, nullptr);
  else if (after && after->m_parent == this)
    _link(child, after);
  else
    _link(child, m_last);
}

bool objTree::addVariable(objVariable* variable) { return _addChild(variable, nullptr); }

bool objTree::_isMappedChild(const objNode* child) const {
  if (!child) return false;
  for (const ChildMap* map = getClass()->getChildMaps(); map; map = map->next)
    if (_mapMatches(map, child)) return true;
  return false;
}
