// Tree items: a selectable part, an optional "Expand" toggle and a frame of
// child tree items shown while the item is expanded; linked with their
// parent item and siblings so that trees can walk them in visible order.
#pragma once

#include "engine/ui/uiContainer.h"
#include "engine/ui/uiSelectItem.h"

class ceSelected;
class uiToggle;
class User;

class uiTreeItem : public uiFrame {
  HX_CLASS(uiTreeItem)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Whether a node is a tree item (null is not).
  static bool isItem(const objNode* n) { return hxNodeIsA(n, &s_typeInfo); }
  // The selectable part: a select item whose double click flips the
  // expansion of its tree item.
  class Item : public uiSelectItem {
  public:
    void _onDoubleClicked() override;
  };

  // Creates the item part and the child frame (with a vertical flow layout).
  uiTreeItem();

  // The toggle's state; true without a toggle.
  bool isExpanded() const;
  // Sets the toggle and shows or hides the children; nothing without a toggle.
  void setExpanded(bool expanded, const User* user);
  bool hasChildren() const { return m_firstChild != nullptr; }
  Item* getItem() const { return m_item; }
  uiFrame* getChildFrame() const { return m_childFrame; }
  uiToggle* getExpand() const { return m_expand; }
  // The last child item (the end of the child chain), or null.
  uiTreeItem* getLastChild() const override;

  // The child map's notification for "Expand".
  void _addExpand(uiToggle* toggle);
  e_evResult _expandSelected(const ceSelected* event);

  void destroy() override;
  bool _addChild(objNode* child, objNode* after) override;
  void _onLeaveParent() override;
  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;
  void _buildTotalRect() override;

  uiTreeItem* m_parentItem;
  uiTreeItem* m_firstChild;
  uiTreeItem* m_prevSibling;
  uiTreeItem* m_nextSibling;
  uiToggle* m_expand;  // child, not owned
  Item* m_item;        // child
  uiFrame* m_childFrame;

private:
  // Shows the children to match the toggle and scrolls the item into view.
  void _followToggle(bool withEffects);
  // Takes the item out of its sibling chain (and its parent's first link).
  void _unlink();
};
