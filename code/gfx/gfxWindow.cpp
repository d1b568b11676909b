// The graphics window's stored sizes.
#include "gfx/gfxWindow.h"

HX_CLASS_IMPL_EX(gfxWindow, "gfxWindow", nullptr, &wx::InputFrame::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  // name                   member              default
  REG_VALUE("FullscreenDimensions", m_fullscreenDims);
  REG_VALUE("WidescreenDimensions", m_widescreenDims);
  REG_VALUE("WindowedDimensions",   m_windowedDims);
}

gfxWindow::gfxWindow() : m_fullscreenDims{-1.0f, -1.0f}, m_widescreenDims{-1.0f, -1.0f}, m_windowedDims{-1.0f, -1.0f} {}

void gfxWindow::setFullscreenDimensions(Vec2f normal, Vec2f wide) {
  m_fullscreenDims[0] = normal.x;
  m_fullscreenDims[1] = normal.y;
  m_widescreenDims[0] = wide.x;
  m_widescreenDims[1] = wide.y;
}

void gfxWindow::setWindowedDimensions(Vec2f windowed) {
  m_windowedDims[0] = windowed.x;
  m_windowedDims[1] = windowed.y;
}
