// Lists: adding and clearing items.
#include "engine/ui/uiList.h"

#include "engine/ui/uiListItem.h"

HX_CLASS_IMPL(uiList, uiSelect) {}

void uiList::removeAllItems() {
  for (objNode* c = getChildren(); c;) {
    objNode* next = c->getNext();
    if (hxNodeIsA(c, &uiListItem::s_typeInfo)) c->destroy();
    c = next;
  }
}

bool uiList::addItem(uiListItem* item) {
  if (!item) return false;
  return _addChild(item, nullptr);  // null: last
}
