// The driver that draws nothing: its windows are plain graphics windows
// without a device, so contexts, input and screens run without a display
// (the headless program and the tests).
#pragma once

#include "gfx/gfxDriver.h"
#include "gfx/gfxWindow.h"

class gfxWindow_Null : public gfxWindow {
  WX_CLASS(gfxWindow_Null)
public:
  gfxWindow_Null() {}
};

class gfxDriver_Null : public gfxDriver {
  HX_CLASS(gfxDriver_Null)
public:
  gfxDriver_Null() {}
  const char* getModuleName() const override { return "Null"; }
  gfxWindow* allocWindow() override { return new gfxWindow_Null(); }
  // Frames drawn so far (each interface's render counts one).
  unsigned int getFramesRendered() const { return m_frames; }
  bool render() override;

private:
  unsigned int m_frames = 0;
};
