// List items: select items that join the list they are a child of.
#pragma once

#include "engine/ui/uiSelectItem.h"

class uiListItem : public uiSelectItem {
  HX_CLASS(uiListItem)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiListItem() {}
  bool _onNewParent() override;
  void _onLeaveParent() override;
};
