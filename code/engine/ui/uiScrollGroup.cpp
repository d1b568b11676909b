// Scroll groups: registered so that window data can name them.
#include "engine/ui/uiScrollGroup.h"

HX_CLASS_IMPL(uiScrollGroup, uiValueControl) {}
