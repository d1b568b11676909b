// A scroll group: a row of entries of which one is chosen; its value is the
// chosen entry's value.
#pragma once

#include "engine/ui/uiValueControl.h"

class uiScrollGroup : public uiValueControl {
  HX_CLASS(uiScrollGroup)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiScrollGroup() {}
};
