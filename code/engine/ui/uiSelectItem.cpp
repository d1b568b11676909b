// Selectable items: the selected mark, settable from data.
#include "engine/ui/uiSelectItem.h"

// name        member      default
HX_CLASS_IMPL(uiSelectItem, uiValueControl) {
  REG_VALUE("Selected", m_selected, false);
}
