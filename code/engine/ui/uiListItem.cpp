// List items.
#include "engine/ui/uiListItem.h"

HX_CLASS_IMPL(uiListItem, uiSelectItem) {}
