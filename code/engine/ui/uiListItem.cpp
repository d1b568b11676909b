// List items: membership of the parent list.
#include "engine/ui/uiListItem.h"

#include "engine/ui/uiList.h"

// Enters an item into the selection of a uiList when it becomes that list's direct child, and
// takes it out when it leaves.
HX_CLASS_IMPL(uiListItem, uiSelectItem) {}

bool uiListItem::_onNewParent() {
  if (!uiSelectItem::_onNewParent()) return false;
  if (hxNodeIsA(getParent(), &uiList::s_typeInfo)) _addToSelect(static_cast<uiList*>(getParent()));
  return true;
}

void uiListItem::_onLeaveParent() {
  // Done before the base handler, while getParent() still gives the list.
  if (hxNodeIsA(getParent(), &uiList::s_typeInfo)) _removeFromSelect(static_cast<uiList*>(getParent()));
  uiSelectItem::_onLeaveParent();
}
