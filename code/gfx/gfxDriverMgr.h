// The driver manager: at start-up it makes one instance of every driver
// class in the type registry; an interface's driver name selects one (with
// "gfxDriver_OGL_ES" as the fallback), which is initialised on first use.
#pragma once

#include "platform/module/Module.h"

class gfxDriver;

class gfxDriverMgr : public Module {
  HX_CLASS(gfxDriverMgr)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  static constexpr const char* kFallbackDriver = "gfxDriver_OGL_ES";

  // Named "GraphicsDriverManager".
  gfxDriverMgr();

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return true; }
  // Discovers the drivers; false when one cannot be made or added.
  bool _initialize() override;
  // Each executing driver with a step of 1.0; false when one fails.
  bool _execute(float seconds) override;
  // Terminates every driver that was selected, logged and timed; true.
  bool _terminate() override;
  // Renders every driver; false when one fails.
  bool render();

  // The named driver, initialised; the fallback when the name is null or
  // empty or gives none. Null when neither can be initialised.
  gfxDriver* createDriver(const char* name);
  // The first driver whose class name begins the name (case-blind),
  // initialised; null when none fits or its initialisation fails.
  gfxDriver* _createDriver(const char* name);
  bool _initDriver(gfxDriver* driver);
  bool _discoverDrivers();
};
