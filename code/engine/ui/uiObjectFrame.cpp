// Object frames.
#include "engine/ui/uiObjectFrame.h"

HX_CLASS_IMPL(uiObjectFrame, uiFrame) {}
