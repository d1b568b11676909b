// The sound module's test driver.
#include "SoundDriverDouble.h"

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

}  // namespace snd
