// Toggle list items: list items carrying a toggle as a passive part that code
// sets and reads; the item takes the input and the focus.
#pragma once

#include "engine/ui/uiListItem.h"

class uiToggle;

class uiToggleListItem : public uiListItem {
  HX_CLASS(uiToggleListItem)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiToggleListItem() : m_toggle(nullptr) {}
  uiToggle* getToggle() const { return m_toggle; }
  // The child map's notification for "Toggle": the toggle takes no input and
  // no focus of its own.
  void _addToggle(uiToggle* toggle);

  uiToggle* m_toggle;  // child, not owned
};
