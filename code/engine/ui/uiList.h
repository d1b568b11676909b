// A list of items (uiListItem children) from which one can be selected.
#pragma once

#include "engine/ui/uiSelect.h"

class uiListItem;

class uiList : public uiSelect {
  HX_CLASS(uiList)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiList() {}
  // Destroys every item.
  void removeAllItems();
  // Adds the item as the last one (the list owns it); false for null or a
  // refused item (which the caller still owns).
  bool addItem(uiListItem* item);
};
