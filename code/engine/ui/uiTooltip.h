// Tooltips: a template (uiTooltipData) under a control, never shown where it
// stands, whose copy is shown in the slot (uiTooltipSlot) of its window that
// its "Slot" names while the control shows its tooltips; after a hide and
// "HideDelay" seconds the copy goes and the slot's default content returns.
#pragma once

#include "engine/ui/uiContainer.h"
#include "platform/object/ClassRef.h"

class uiTooltipData;

// A place in a window where tooltip copies are shown. Its children are the
// copies and, optionally, default content: tooltips without a "Slot".
class uiTooltipSlot : public uiFrame {
  HX_CLASS(uiTooltipSlot)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiTooltipSlot() {}
  // Destroys the copies shown here (destroy) or hides them with effects.
  void clear(bool destroy);
};

class uiTooltipData : public uiFrame {
  HX_CLASS(uiTooltipData)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiTooltipData();
  ~uiTooltipData() override;

  // Shows a copy in the slot (the same copy again when it still exists),
  // putting away the slot's other content. Nothing without a "Slot", a
  // window or a slot of that name.
  void show();
  // Starts hiding: the copy goes after "HideDelay"; a copy still in its show
  // transition is cut off at once.
  void hide();
  void _hide();

  bool isHiding() const { return m_hiding; }
  uiTooltipData* getCopy() const { return m_copy.get(); }
  const char* getSlotName() const { return m_slot ? m_slot : ""; }
  bool hasSlotName() const { return m_slot && *m_slot; }
  // The slot of "Slot" in the tooltip's window, or null.
  uiTooltipSlot* findSlot() const;

  void destroy() override;
  bool _onNewParent() override;
  // The tooltip's own style, else the style the slot of its "Slot" finds.
  void _getStyle(const Class* cls, const char* name, StylePtr& style) override;
  bool _update(float seconds) override;
  bool _keepUpdating() const override;

  ClassPtr<uiTooltipData> m_copy;
  char* m_slot;  // owned by the value system
  float m_hideDelay;
  bool m_hiding;
  float m_hideTimer;
};
