// Toggle list items: the passive "Toggle" part.
#include "engine/ui/uiToggleListItem.h"

#include "engine/ui/uiToggle.h"

HX_CLASS_IMPL(uiToggleListItem, uiListItem) {
  REG_CHILD_MAP_SET("Toggle", m_toggle, &uiToggleListItem::_addToggle);
}

void uiToggleListItem::_addToggle(uiToggle* toggle) {
  if (!toggle) return;
  toggle->setInputFlag(false);
  toggle->setTabStop(false);
}
