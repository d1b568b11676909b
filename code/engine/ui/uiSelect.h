// A control whose items (its uiSelectItem children) can be selected.
#pragma once

#include "common/LinkedList.h"
#include "engine/ui/uiControl.h"

class uiSelectItem;

class uiSelect : public uiControl {
  HX_CLASS(uiSelect)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiSelect() {}
  // Appends the selected items, in child order; false when none is selected
  // or there is no list.
  bool getSelection(LinkedList<uiSelectItem*, 0>* out) const;
};
