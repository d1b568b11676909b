// The sound module's test driver.
#include "SoundDriverDouble.h"

#include <cstdio>

#include "snd/sndDriverMgr.h"
#include "snd/sndModule.h"

HX_CLASS_IMPL_EX(snd::Driver_Test, "Driver_Test", &snd::s_typeInfo, &snd::Driver::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(snd::Sound_Test, "Sound_Test", &snd::s_typeInfo, &snd::Sound::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(snd::Handle_Test, "Handle_Test", &snd::s_typeInfo, &snd::Handle::s_typeInfo, HX_NO_ALLOC, 0) {}

namespace snd {

bool Driver_Test::s_initSucceeds = true;
std::vector<float> Driver_Test::s_steps;
int Driver_Test::s_terminations = 0;

Sound* Driver_Test::allocSound() { return new Sound_Test; }

Handle* Driver_Test::allocHandle(const AssetPtr<Sound>& sound, int group) { return new Handle_Test(sound, group, this); }

Driver_Test* Driver_Test::startModule(snd::Module& module) {
  g_snd = &module;
  Driver_Test* driver = nullptr;
  // createDriver may fall back to another driver, for instance when s_initSucceeds is false. The
  // cast then gives null and the start fails instead of running on a driver that keeps no records.
  if (module._addDisposableChild(new DriverMgr, nullptr) && module.m_driverMgr)
    driver = dynamic_cast<Driver_Test*>(module.m_driverMgr->createDriver("snd::Driver_Test"));
  if (!driver || !module._addDisposableChild(new SoundFactory, nullptr) || !module.m_soundFactory) {
    g_snd = nullptr;
    return nullptr;
  }
  module.m_driver = driver;
  module.m_soundFactory->m_driver = driver;
  // ALL comes first because its id is the parent passed for the other three. Ids are indices into
  // m_groups, so a new driver gives 0, 1, 2 and 3.
  snd::Module::ALL = driver->createHandleGroup(snd::Module::ALL_NAME, -1);
  snd::Module::MUSIC = driver->createHandleGroup(snd::Module::MUSIC_NAME, snd::Module::ALL);
  snd::Module::EFFECTS = driver->createHandleGroup(snd::Module::EFFECTS_NAME, snd::Module::ALL);
  snd::Module::AMBIENT = driver->createHandleGroup(snd::Module::AMBIENT_NAME, snd::Module::ALL);
  return driver;
}

// m_record takes the table's size before the body appends, so with two records there it is 2, the
// new one's index. An index stays good when the vector grows and moves its records; a pointer
// would not.
Handle_Test::Handle_Test(const AssetPtr<Sound>& sound, int group, Driver_Test* driver)
    : Handle(sound, group, driver), m_test(driver), m_record(driver->m_handles.size()) {
  const Sound* s = sound.get();
  driver->m_handles.push_back({s ? s->m_file : kNoFile, group, {}});
}

bool Handle_Test::setRepeatDelay(float seconds) {
  char call[32];
  // %g keeps six significant digits, so 0.1f is recorded as "repeat 0.1" and not with its float
  // error.
  std::snprintf(call, sizeof call, "repeat %g", double(seconds));
  _record(call);
  return Handle::setRepeatDelay(seconds);
}

}  // namespace snd
