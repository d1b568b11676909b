// The OpenGL ES window: the device screen, never fullscreen in the window
// layer's sense, so device creation always takes the windowed branches.
#pragma once

#include "gfx/gfxWindow.h"

class gfxWindow_OGL_ES : public gfxWindow {
  WX_CLASS(gfxWindow_OGL_ES)
public:
  gfxWindow_OGL_ES() {}
  bool isFullscreen() const override { return false; }
};
