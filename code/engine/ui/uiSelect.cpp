// Selection controls: the selected items.
#include "engine/ui/uiSelect.h"

#include "engine/ui/uiSelectItem.h"

HX_CLASS_IMPL(uiSelect, uiControl) {}

bool uiSelect::getSelection(LinkedList<uiSelectItem*, 0>* out) const {
  if (!out) return false;
  bool any = false;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &uiSelectItem::s_typeInfo) || !static_cast<uiSelectItem*>(c)->isSelected()) continue;
    out->append(static_cast<uiSelectItem*>(c));
    any = true;
  }
  return any;
}
