// The root frame: the layer table of a user interface and the active input
// device, handed down to the elements when it changes.
#include "engine/ui/uiRootFrame.h"

#include "gfx/gfxWindow.h"
#include "platform/input/inpEventMgr.h"

HX_CLASS_IMPL_EX(uiRootFrame, "uiRootFrame", nullptr, &uiCommandHandler::s_typeInfo, HX_ALLOC, 0) {}

// The point is not clamped: one outside `from` lands outside `to` in proportion. An x of 5 in
// 0..10 mapped onto 100..300 gives 200. A `from` without width or height would divide by zero.
Vec2f uiMapRectPoint(const Vec2f& p, const Rectf& from, const Rectf& to) {
  return {to.x0 + (p.x - from.x0) / (from.x1 - from.x0) * (to.x1 - to.x0),
          to.y0 + (p.y - from.y0) / (from.y1 - from.y0) * (to.y1 - to.y0)};
}

void uiNotifyInputDevice(objNode* root, const inpDevice* device) {
  // Nodes that are not elements are skipped but still descended into, so elements beneath them are
  // told too. The root itself is not told here.
  for (objNode* n = root->getChildren(); n; n = n->getNext()) {
    if (hxNodeIsA(n, &uiElement::s_typeInfo)) static_cast<uiElement*>(n)->_onInputDeviceChanged(device);
    uiNotifyInputDevice(n, device);
  }
}

void uiRootFrame::setActiveDevice(const inpDevice* device) {
  if (device == m_activeDevice) return;
  // Stored before the notices go out, so an element that asks the frame while being told gets the
  // new device.
  m_activeDevice = device;
  _onInputDeviceChanged(device);
  uiNotifyInputDevice(this, device);
}

bool uiRootFrame::_onNewAncestor(objNode* ancestor) {
  if (!uiCommandHandler::_onNewAncestor(ancestor)) return false;
  if (gfxWindow* window = getGfxWindow()) {
    setActiveDevice(window->getActiveDevice());
    if (inpEventMgr* manager = window->getEventManager())
      manager->addUniqueListener<&uiRootFrame::_activateDevice>(this);
  }
  return true;
}

void uiRootFrame::_onLeaveAncestor(objNode* ancestor) {
  // The listener comes off before the base class handles the leave. The stored device is not
  // cleared here.
  if (gfxWindow* window = getGfxWindow())
    if (inpEventMgr* manager = window->getEventManager()) manager->removeListener<&uiRootFrame::_activateDevice>(this);
  uiCommandHandler::_onLeaveAncestor(ancestor);
}

e_evResult uiRootFrame::_activateDevice(const ieActiveDevice* event) {
  setActiveDevice(event ? event->device : nullptr);
  return EV_RESULT_HANDLED;
}
