// A sprite that shows the input binding of its trigger for the current
// input device: the animation named after the device and the sub-animation
// named after the input behind the binding's first "."; hidden when there is
// no such picture.
#pragma once

#include "engine/ui/uiSprite.h"

class inpDevice;
class uiTrigger;

class uiInputSprite : public uiSprite {
  HX_CLASS(uiInputSprite)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Drawing stays off until a picture is found.
  uiInputSprite();
  ~uiInputSprite() override;

  uiTrigger* getTrigger() const { return m_trigger; }
  bool isFound() const { return m_found; }

  // Chooses the picture for the device from the trigger's binding.
  void _setInputDevice(const inpDevice* device);
  // Shows the picture of the binding ("Device.Input") for the device when
  // the sprite has it, else hides the sprite; true when it was found.
  bool _showBinding(const inpDevice* device, const char* binding);
  // The binding of the trigger for the device, or null.
  static const char* s_triggerBinding(const uiTrigger* trigger, const inpDevice* device);

  // --- overrides -----------------------------------------------------------
  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;
  void _onInputDeviceChanged(const inpDevice* device) override;

  uiTrigger* m_trigger;  // nearest trigger above; not owned
  bool m_found;
};
