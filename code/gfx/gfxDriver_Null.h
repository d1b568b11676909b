// The driver that draws nothing: its windows are plain graphics windows and
// its devices have no renderer, so contexts, input and screens run without
// a display (the headless program and the tests). Found through the
// registry like every driver.
#pragma once

#include "gfx/gfxDriver.h"
#include "gfx/gfxEnumerator.h"
#include "gfx/gfxWindow.h"

class gfxWindow_Null : public gfxWindow {
  WX_CLASS(gfxWindow_Null)
public:
  gfxWindow_Null() {}
};

// No adapters: there is no hardware to choose from.
class gfxEnumerator_Null : public gfxEnumerator {
  HX_CLASS(gfxEnumerator_Null)
public:
  gfxEnumerator_Null() {}
  bool _initAdapters() override { return true; }
  bool _buildTotalWorkArea() override { return true; }
};

class gfxDriver_Null : public gfxDriver {
  HX_CLASS(gfxDriver_Null)
public:
  gfxDriver_Null() {}
  const char* getModuleName() const override { return "Null"; }
  gfxEnumerator* allocEnumerator() override { return new gfxEnumerator_Null(); }
  gfxWindow* allocWindow() override { return new gfxWindow_Null(); }
  // The device of a driver without output: nothing to create; true.
  bool createDevice(gfxInterface*) override { return true; }
  // Frames rendered so far (each render pass counts one).
  unsigned int getFramesRendered() const { return m_frames; }
  bool render() override;

private:
  unsigned int m_frames = 0;
};
