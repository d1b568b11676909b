// The benchmarks' device with the game runtime on it (types, files, the
// instance-object factory), taken down as tw-render takes its device down:
// the runtime, the graphics interface, the module, then the files.
#pragma once

#include "BenchDevice.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/file/File.h"

struct BenchRuntimeDevice : BenchDevice {
  bool runtime = false;
  ~BenchRuntimeDevice() {
    if (runtime) Tarnwick::HeadlessCity::ShutdownRuntime();
    if (gfx) gfx->destroy();
    if (module) {
      module->_terminate();
      module->destroy();
    }
    File::shutdown();
  }
};
