// The driver's interface list: adoption, execution and rendering.
#include "gfx/gfxDriver.h"

#include "gfx/gfxInterface.h"

HX_CLASS_IMPL_EX(gfxDriverChild, "gfxDriverChild", nullptr, &objTree::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

HX_CLASS_IMPL_EX(gfxDriver, "gfxDriver", nullptr, &Module::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("gfxDriverChild", CHILD_FILTER_ALLOW);
}

bool gfxDriverChild::_onNewAncestor(objNode* ancestor) {
  if (gfxDriver* driver = hxCast<gfxDriver>(ancestor)) m_driver = driver;
  return objTree::_onNewAncestor(ancestor);
}

bool gfxDriver::manageInterface(gfxInterface* gfx) { return gfx && _addChild(gfx, nullptr); }

bool gfxDriver::_execute(float seconds) {
  for (gfxInterface* gfx = findChild<gfxInterface>(); gfx;) {
    gfxInterface* next = findChild<gfxInterface>(gfx);
    if (!gfx->_execute(seconds)) return false;
    gfx = next;
  }
  return true;
}

bool gfxDriver::render() {
  for (gfxInterface* gfx = findChild<gfxInterface>(); gfx; gfx = findChild<gfxInterface>(gfx))
    if (!gfx->render()) return false;
  return true;
}
