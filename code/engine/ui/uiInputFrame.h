// Input frames: frames shown only for the input devices they list, following
// the root frame's active device; one that lists none stands in, inside a
// trigger, for the trigger's input sprites when none of them shows a picture.
#pragma once

#include "engine/ui/uiContainer.h"
#include "platform/object/objNamedNode.h"

class inpDevice;
class uiTrigger;

class uiInputFrame : public uiFrame {
  HX_CLASS(uiInputFrame)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // One device the frame belongs to, by its name.
  class Device : public objNamedNode {
    HX_CLASS(Device)
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    Device() {}
  };

  uiInputFrame() : m_trigger(nullptr), m_match(false), m_pending(false) {}

  uiTrigger* getTrigger() const { return m_trigger; }
  bool isMatch() const { return m_match; }

  // Matches the device against the listed ones, or queues the fallback test.
  void _setInputDevice(const inpDevice* device);

  // Renders only while the frame matches.
  void setRender(bool render, bool withEffects) override;
  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;
  bool _update(float seconds) override;
  bool _keepUpdating() const override { return uiFrame::_keepUpdating() || m_pending; }
  void _onInputDeviceChanged(const inpDevice* device) override;

  uiTrigger* m_trigger;  // nearest trigger above; not owned
  bool m_match;
  bool m_pending;
};
