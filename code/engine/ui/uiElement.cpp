// User-interface elements.
#include "engine/ui/uiElement.h"

HX_CLASS_IMPL(uiElement, enScene) {}
