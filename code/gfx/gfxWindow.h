// The window of a graphics interface: a top-level input frame with the
// sizes the context asks for (full screen, normal and wide, and windowed).
// The driver makes the concrete window.
#pragma once

#include "math/Vec2f.h"
#include "platform/wx/InputFrame.h"

class gfxWindow : public wx::InputFrame {
  WX_CLASS(gfxWindow)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  gfxWindow();

  void setFullscreenDimensions(Vec2f normal, Vec2f wide);
  void setWindowedDimensions(Vec2f windowed);
  Vec2f getFullscreenDims() const { return {m_fullscreenDims[0], m_fullscreenDims[1]}; }
  Vec2f getWidescreenDims() const { return {m_widescreenDims[0], m_widescreenDims[1]}; }
  Vec2f getWindowedDims() const { return {m_windowedDims[0], m_windowedDims[1]}; }

  float m_fullscreenDims[2];
  float m_widescreenDims[2];
  float m_windowedDims[2];
};
