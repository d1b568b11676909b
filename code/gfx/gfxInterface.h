// Binds one context to the graphics system: made by the module for a named
// driver, adopted by that driver, it owns the context's window. The statics
// are the update side's road to the render side.
#pragma once

#include "gfx/gfxDriver.h"
#include "gfx/gfxWindow.h"
#include "math/Vec2f.h"
#include "platform/object/ClassRef.h"

class gfxModule;
class hxWebInterface;

class gfxInterface : public gfxDriverChild {
  HX_CLASS(gfxInterface)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  // What a context asks of its window.
  struct CreateParams {
    const char* name = nullptr;          // the window's object name (the context's name)
    const char* caption = nullptr;       // the window caption
    hxWebInterface* host = nullptr;      // an embedding web host, or null
    bool fullscreenCapable = true;
    float fullscreenNormal[2] = {0.0f, 0.0f};
    float fullscreenWide[2] = {0.0f, 0.0f};
    float windowed[2] = {0.0f, 0.0f};
  };

  gfxInterface() : m_skipFrames(0), m_recreatePending(false), m_recreateTimer(0.0f) {}
  // The window goes with the interface.
  void destroy() override;

  // An interface of the named driver with its window; null (logged) without
  // a module, without a driver, or when the window cannot be made.
  static gfxInterface* s_createInterface(const char* driverName, CreateParams* params);
  // The one graphics module (null before it exists and after it is gone).
  static gfxModule* s_module;

  gfxWindow* getWindow() const { return m_window.get(); }
  void setSkipFrameCounter(int frames) { m_skipFrames = frames; }
  int getSkipFrameCounter() const { return m_skipFrames; }

  // Once a frame from the driver; true.
  virtual bool _execute(float seconds);
  // Draws a frame (a skipped frame counts down); true.
  virtual bool render();
  // Makes the driver's window, names, sizes and shows it under the window
  // manager (or, without one, keeps it as a child); false on failure.
  bool _createWindow(const CreateParams* params);

protected:
  ClassPtr<gfxWindow> m_window;
  int m_skipFrames;
  bool m_recreatePending;
  float m_recreateTimer;
};
