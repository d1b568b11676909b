// Input frames: matching the active device by name, and the fallback test
// against the input sprites of the enclosing trigger.
#include "engine/ui/uiInputFrame.h"

#include <strings.h>

#include "engine/ui/uiInputSprite.h"
#include "engine/ui/uiRootFrame.h"
#include "engine/ui/uiTrigger.h"
#include "platform/input/inpDevice.h"

HX_CLASS_IMPL(uiInputFrame, uiFrame) {
  REG_CHILD_FILTER("uiInputFrame::Device", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(uiInputFrame::Device, "Device", &uiInputFrame::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {}

// A request to show is masked by m_match and not remembered, so the methods below set m_match
// first and then call the base setRender directly.
void uiInputFrame::setRender(bool render, bool withEffects) { uiFrame::setRender(m_match && render, withEffects); }

void uiInputFrame::_setInputDevice(const inpDevice* device) {
  // Clearing first means a null or nameless device hides a frame that lists devices. With "Pad"
  // and "Touch" listed and a device named "touch", the first comparison fails, the second ignores
  // case and matches, and the loop ends.
  m_match = false;
  if (findChild<Device>()) {
    const char* name = device ? device->getName() : nullptr;
    for (Device* d = findChild<Device>(); d && name && !m_match; d = findChild<Device>(d)) {
      const char* listed = d->getName();
      m_match = listed && *listed && strcasecmp(listed, name) == 0;
    }
    uiFrame::setRender(m_match, true);
  } else if (m_trigger) {
    // The sprite test waits for _update; until then m_match is false, and m_pending makes
    // _keepUpdating answer true.
    m_pending = true;
    _addToWindowUpdateList();
  } else {
    // Neither devices nor a trigger: nothing ever matches.
    uiFrame::setRender(false, true);
  }
}

namespace {
// Whether an input sprite of the trigger outside `frame` shows a picture.
bool spriteShows(const objNode* node, const uiTrigger* trigger, const uiInputFrame* frame) {
  for (objNode* n = node->getChildren(); n; n = n->getNext()) {
    // Skips the frame's whole subtree, so its own sprites never count against it.
    if (n == frame) continue;
    if (hxNodeIsA(n, &uiInputSprite::s_typeInfo)) {
      const uiInputSprite* sprite = static_cast<const uiInputSprite*>(n);
      if (sprite->getTrigger() == trigger && sprite->isFound()) return true;
    }
    if (spriteShows(n, trigger, frame)) return true;
  }
  return false;
}
}  // namespace

bool uiInputFrame::_update(float seconds) {
  if (m_pending) {
    m_match = !(m_trigger && spriteShows(m_trigger, m_trigger, this));
    uiFrame::setRender(m_match, true);
    m_pending = false;
  }
  return uiFrame::_update(seconds);
}

bool uiInputFrame::_onNewAncestor(objNode* ancestor) {
  // Must precede _setInputDevice, which takes the fallback branch only when m_trigger is set.
  if (!m_trigger) m_trigger = findAncestor<uiTrigger>();
  if (const uiRootFrame* root = findAncestor<uiRootFrame>()) _setInputDevice(root->getActiveDevice());
  return uiFrame::_onNewAncestor(ancestor);
}

void uiInputFrame::_onLeaveAncestor(objNode* ancestor) {
  // Forgets a trigger at or above the ancestor being left; one between the frame and that ancestor
  // is kept.
  for (const objNode* n = ancestor; n && m_trigger; n = n->getParent())
    if (n == m_trigger) m_trigger = nullptr;
  uiFrame::_onLeaveAncestor(ancestor);
}

void uiInputFrame::_onInputDeviceChanged(const inpDevice* device) {
  _setInputDevice(device);
  uiFrame::_onInputDeviceChanged(device);
}
