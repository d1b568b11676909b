// A tree node with an ordered child list: insertion, removal, moves and the
// child maps that keep members pointing at particular children.
#pragma once

#include "platform/object/objNode.h"

class objTree : public objNode {
  HX_CLASS(objTree)
public:
  objTree() : m_first(nullptr), m_last(nullptr) {}

  objNode* getChildren() const override { return m_first; }
  objNode* getLastChild() const override { return m_last; }

  // Inserts child after `after`: null or a foreign node: last; one of the
  // children: right after it; the tree itself: first, behind the leading run
  // of children of kind 2 and above. A child with a parent leaves it first.
  // Refused (false) for null, the tree itself or one of its ancestors, and
  // when the child's _onNewParent fails (the child is then removed again).
  // On success the class's child maps take the child.
  bool _addChild(objNode* child, objNode* after) override;
  // Inserts child in front of `before` (null or foreign: last).
  bool _addChildBefore(objNode* child, objNode* before) override;
  // Notifies the child (_onLeaveParent), unlinks it and clears the child maps
  // holding it. The child is not destroyed.
  void _removeChild(objNode* child) override;
  // Re-links one of the children without notifications: after `after` (the
  // tree itself: first of all; null or foreign: last).
  void _moveChild(objNode* child, objNode* after) override;

  // Appends the variable as the last child.
  virtual bool addVariable(objVariable* variable);

  // Whether some child map of the class would take this child.
  bool _isMappedChild(const objNode* child) const;

private:
  static bool _mapMatches(const ChildMap* map, const objNode* child);
  void _link(objNode* child, objNode* prev);
  void _unlink(objNode* child);

  objNode* m_first;
  objNode* m_last;
};
