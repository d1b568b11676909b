// One graphics module with a headless OpenGL ES interface, shared by the
// graphics benchmarks: made once for a whole run.
#pragma once

#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "platform/reflect/Namespace.h"
#include "platform/wx/WindowMgr.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

struct BenchDevice {
  gfxModule* module = nullptr;
  gfxInterface* gfx = nullptr;
  BenchDevice() {
    if (!Namespace::initialize() || !iphone_setCurrentContext()) return;
    module = new gfxModule();
    if (!module->_initialize() || !module->_addDisposableChild(new wx::WindowMgr(), module->getLastChild())) return;
    gfxInterface::CreateParams params;
    params.name = "bench";
    params.windowed[0] = 480.0f;
    params.windowed[1] = 320.0f;
    gfx = gfxInterface::s_createInterface("gfxDriver_OGL_ES", &params);
  }
};
