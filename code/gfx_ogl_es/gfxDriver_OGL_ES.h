// The OpenGL ES 1.1 driver: one adapter (the device screen) with one display
// mode and one fullscreen device combination, the factories of the OpenGL
// ES objects, and the statics for formats and error reports that the
// renderer, render state, targets and resources share.
#pragma once

#include "gfx/gfxDriver.h"
#include "gfx/gfxEnumerator.h"
#include "gfx/gfxTypes.h"

class gfxDisplayMode_OGL_ES : public gfxDisplayMode {
  HX_CLASS(gfxDisplayMode_OGL_ES)
public:
  gfxDisplayMode_OGL_ES() {}
};

class gfxEnumerator_OGL_ES : public gfxEnumerator {
  HX_CLASS(gfxEnumerator_OGL_ES)
public:
  gfxEnumerator_OGL_ES() {}
  // One adapter; true when it initialised.
  bool _initAdapters() override;
  bool _buildTotalWorkArea() override { return true; }
  bool _enumerate() override { return true; }
};

class gfxAdapter_OGL_ES : public gfxAdapter {
  HX_CLASS(gfxAdapter_OGL_ES)
public:
  gfxAdapter_OGL_ES() {}
  bool _initialize() override { return true; }
  // The desktop mode from the screen record (a failure only warns), then
  // one device type with its combination.
  bool _enumerate() override;
  bool _matchDesktopMode();
  bool _initDeviceTypes();
};

class gfxDeviceType_OGL_ES : public gfxDriverChild {
  HX_CLASS(gfxDeviceType_OGL_ES)
public:
  gfxDeviceType_OGL_ES() : m_valid(false) {}
  static bool test() { return true; }
  // One fullscreen combination for the adapter; false when refused.
  bool initDeviceCombos(gfxAdapter* adapter);
  bool m_valid;
};

class gfxDeviceCombo_OGL_ES : public gfxDeviceCombo {
  HX_CLASS(gfxDeviceCombo_OGL_ES)
public:
  gfxDeviceCombo_OGL_ES() {}
  bool matchesDesktopMode(gfxDisplayMode*) override { return true; }
  bool matchKeepOptions(const gfxDriver::DeviceMatchOptions* requested) override;
  // 1000 same adapter, 10 same windowed flag, 1 a mode of the size, 1 a
  // mode of the optimal refresh rate.
  float rankDeviceCombo(const gfxDriver::DeviceMatchOptions* optimal, gfxDisplayMode* desktop) override;
  // Answers true and writes nothing.
  bool findValidResolution(gfxDisplayMode*, gfxDisplayMode*) override { return true; }
  // Marks the options as reset in place; true.
  bool reset(gfxDriver::DeviceMatchOptions* options);
};

class gfxDriver_OGL_ES : public gfxDriver {
  HX_CLASS(gfxDriver_OGL_ES)
public:
  gfxDriver_OGL_ES();
  const char* getModuleName() const override { return "OpenGL ES 1.1"; }

  // The screen size on adapter 0, kept; false (logged) when no device fits.
  bool createDevice(gfxInterface* gfx) override;
  // The first OpenGL ES adapter.
  gfxAdapter* getNearestAdapter(gfxWindow* window) override;
  gfxAdapter* getNearestAdapter(const Vec2f&) override { return nullptr; }
  gfxEnumerator* allocEnumerator() override;
  gfxAdapter* allocAdapter() override;
  gfxDisplayMode* allocDisplayMode() override;
  gfxWindow* allocWindow() override;
  gfxRenderer* allocRenderer() override;
  gfxRenderSettings* allocRenderSettings() override;
  gfxRenderTarget* allocRenderTarget() override;
  gfxRenderState* allocRenderState() override;
  gfxResourceMgr* allocResourceMgr() override;
  gfxSubmitter* allocSubmitter() override;
  bool _buildOptimalDeviceSettings(gfxInterface* gfx, DeviceMatchOptions* requested,
                                   DeviceMatchOptions* optimal) override;
  bool _buildValidDeviceSettings(gfxInterface* gfx, const DeviceMatchOptions* requested, gfxDeviceCombo* combo,
                                 DeviceMatchOptions* result) override;
  // At least one valid adapter.
  bool _innerValidate() override;

  // Bits per texel of a GL format and type (0 when unknown).
  static unsigned s_convertFormatToBpp(unsigned format, unsigned type);
  static unsigned s_getAlphaChannelBits(unsigned format, unsigned type);
  // Logs a pending GL error for the class and function; false when none.
  static bool s_reportError(const char* className, const char* functionName);
  // The GL matrix stack of a matrix mode (GL_INVALID_ENUM when unknown).
  static unsigned s_enumMatrixMode(gfx::e_MatrixMode mode);
  // The GL blend factor of a blend mode (GL_ZERO when unknown).
  static unsigned s_enumBlendMode(gfx::e_BlendMode mode);
};
