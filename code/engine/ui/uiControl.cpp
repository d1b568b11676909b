// Controls.
#include "engine/ui/uiControl.h"

HX_CLASS_IMPL(uiControl, uiCommandHandler) {}
