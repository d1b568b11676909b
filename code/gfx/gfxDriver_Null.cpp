// The null driver, its enumerator and its window.
#include "gfx/gfxDriver_Null.h"

HX_CLASS_IMPL_EX(gfxWindow_Null, "gfxWindow_Null", nullptr, &gfxWindow::s_typeInfo, HX_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL(gfxEnumerator_Null, gfxEnumerator) {}
HX_CLASS_IMPL(gfxDriver_Null, gfxDriver) {}

bool gfxDriver_Null::render() {
  ++m_frames;
  return gfxDriver::render();
}
