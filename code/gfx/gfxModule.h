// The graphics module: owns the drivers, makes the contexts' interfaces and,
// once a frame after the update side has run, synchronises and renders.
#pragma once

#include "platform/module/Module.h"

class gfxDriver;
class gfxInterface;

class gfxModule : public Module {
  HX_CLASS(gfxModule)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  // Named "GraphicsModule"; becomes gfxInterface::s_module.
  gfxModule();
  ~gfxModule() override;

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return true; }
  // Adds one driver of each kind this build has.
  bool _initialize() override;
  // Every module child that executes; false when one fails.
  bool _execute(float seconds) override;
  bool _terminate() override;

  // Between update and render; true.
  bool sync();
  // Renders every driver's interfaces; false when one fails.
  bool render();

  // A new interface adopted by the driver whose class name the text begins
  // with (case ignored), else by "gfxDriver_OGL_ES"; null (logged) when no
  // driver fits.
  gfxInterface* createInterface(const char* driverName);
  // The driver whose class name `name` begins with (case ignored), or null.
  gfxDriver* findDriver(const char* name) const;
  unsigned int getSyncCount() const { return m_syncs; }

private:
  unsigned int m_syncs;
};
