// One graphics module with a headless OpenGL ES interface, shared by the
// graphics benchmarks: made once for a whole run.
#pragma once

#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/BenchStats.h"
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

// One whole frame a benchmark iteration (module sync and render, then
// glFinish), each frame's time in milliseconds appended to ms.
inline void benchFrames(benchmark::State& state, BenchDevice& d, std::vector<double>& ms) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    d.module->sync();
    d.module->render();
    glFinish();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
}
