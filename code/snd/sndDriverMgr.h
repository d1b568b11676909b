// The driver manager: finds every driver class in the type registry, keeps
// one instance of each as its child, and initialises the one the sound
// module asks for, falling back to the sound-library driver.
#pragma once

#include "platform/module/Module.h"

namespace snd {

class Driver;

class DriverMgr : public ::Module {
  HX_CLASS(DriverMgr)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  // The class every other name falls back to.
  static const char* const DEFAULT_DRIVER;  // "snd::Driver_AUDX"

  DriverMgr();

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return true; }
  // Creates one instance of every driver class.
  bool _initialize() override;
  // Runs each initialised driver's frame with the frame's step.
  bool _execute(float seconds) override;
  // Terminates every driver in use, once.
  bool _terminate() override;

  // The initialised driver whose class the name begins with (case ignored);
  // with no name, or when that driver cannot be had, the default driver;
  // null when neither initialises. A named driver that fails logs one
  // warning naming it before the default takes its place.
  Driver* createDriver(const char* name);
  // The driver class a player's choice names (TARNWICK_SOUND_DRIVER): "oal"
  // the 3D-audio driver, "audx" the sound-library driver; null (the
  // default) for none, and with one warning for a word naming neither.
  static const char* s_driverForChoice(const char* choice);
  Driver* _createDriver(const char* name);
  bool _initDriver(Driver* driver);
  bool _discoverDrivers();
};

}  // namespace snd
