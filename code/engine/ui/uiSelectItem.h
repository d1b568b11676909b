// An item that a selection control can select: a value control with a
// selected mark.
#pragma once

#include "engine/ui/uiValueControl.h"

class uiSelectItem : public uiValueControl {
  HX_CLASS(uiSelectItem)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiSelectItem() : m_selected(false) {}
  bool isSelected() const { return m_selected; }
  void setSelected(bool selected) { m_selected = selected; }

  bool m_selected;
};
