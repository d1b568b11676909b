// An item of a list: a selectable value control whose value is the object it
// stands for.
#pragma once

#include "engine/ui/uiSelectItem.h"

class uiListItem : public uiSelectItem {
  HX_CLASS(uiListItem)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiListItem() {}
};
