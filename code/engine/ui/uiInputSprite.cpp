// Input sprite: the picture of the trigger's binding for the input device.
#include "engine/ui/uiInputSprite.h"

#include <cstring>

#include "engine/ui/uiRootFrame.h"
#include "engine/ui/uiTrigger.h"
#include "platform/input/inpDevice.h"

// Turns a trigger's binding for an input device into a picture and hides the sprite when there is
// none. Joining a tree caches the trigger and takes the active device from the root frame; a later
// device change goes through the same _setInputDevice. Both end in _showBinding, which sets
// m_found and the drawing flag together, so the two agree.
HX_CLASS_IMPL(uiInputSprite, uiSprite) {}

uiInputSprite::uiInputSprite() : m_trigger(nullptr), m_found(false) { setRender(false, false); }

uiInputSprite::~uiInputSprite() {}

const char* uiInputSprite::s_triggerBinding(const uiTrigger* trigger, const inpDevice* device) {
  return trigger ? trigger->getBinding(device, false) : nullptr;
}

bool uiInputSprite::_showBinding(const inpDevice* device, const char* binding) {
  bool found = false;
  gfxSprite* sprite = m_sprite.get();
  const char* dot = binding ? std::strchr(binding, '.') : nullptr;
  const char* deviceName = device ? device->getName() : nullptr;
  // Only the text behind the first dot is used: "Pad.A" looks for sub-animation "A" in the
  // animation named after the device, and "Pad" itself is not compared with that name.
  if (sprite && dot && deviceName) {
    const char* input = dot + 1;
    const int anim = sprite->getAnimId(deviceName);
    if (anim != -1 && sprite->getSubAnimId(anim, input) != -1) {
      setAnim(deviceName);
      setSubAnim(input);
      found = true;
    }
  }
  m_found = found;
  setRender(found, true);
  return found;
}

void uiInputSprite::_setInputDevice(const inpDevice* device) {
  _showBinding(device, m_trigger ? s_triggerBinding(m_trigger, device) : nullptr);
}

bool uiInputSprite::_onNewAncestor(objNode* ancestor) {
  if (!m_trigger) m_trigger = findAncestor<uiTrigger>();
  if (const uiRootFrame* root = findAncestor<uiRootFrame>()) _setInputDevice(root->getActiveDevice());
  return uiSprite::_onNewAncestor(ancestor);
}

void uiInputSprite::_onLeaveAncestor(objNode* ancestor) {
  // Leaving an ancestor also cuts off everything above it, so the walk goes upward from there; a
  // trigger below it stays cached.
  for (const objNode* n = ancestor; n && m_trigger; n = n->getParent())
    if (n == m_trigger) m_trigger = nullptr;
  uiSprite::_onLeaveAncestor(ancestor);
}

void uiInputSprite::_onInputDeviceChanged(const inpDevice* device) {
  _setInputDevice(device);
  uiSprite::_onInputDeviceChanged(device);
}
