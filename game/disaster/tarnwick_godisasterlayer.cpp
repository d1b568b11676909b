// The disaster layer's switch and its start and stop events.
#include "game/disaster/tarnwick_godisasterlayer.h"

#include "platform/event/GlobalEventManager.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goDisasterLayer, "goDisasterLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}
HX_CLASS_IMPL_EX(geDisastersStarted, "geDisastersStarted", &goDisasterLayer::s_typeInfo, &GameEvent::s_typeInfo,
                 HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(geDisastersStopped, "geDisastersStopped", &goDisasterLayer::s_typeInfo, &GameEvent::s_typeInfo,
                 HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(geDisasterStateChanged, "geDisasterStateChanged", &goDisasterLayer::s_typeInfo,
                 &GameEvent::s_typeInfo, HX_ALLOC, 4) {}

void goDisasterLayer::DisastersStarted() {
  if (m_running) return;
  m_running = true;
  geDisastersStarted ev;
  _dispatchGameEvent(&ev);
}

void goDisasterLayer::DisastersStopped() {
  if (!m_running) return;
  m_running = false;
  geDisastersStopped ev;
  _dispatchGameEvent(&ev);
}

bool goDisasterLayer::_Init(bool newCity) {
  if (!goCityLayer::_Init(newCity)) return false;
  if (GlobalEventManager* mgr = GlobalEventManager::get())
    mgr->addUniqueListener<&goDisasterLayer::EmergencyWarningSystem>(this);
  return true;
}

goDisasterManager* goDisasterLayer::GetDisasterManager(e_DisasterType type) {
  goWeatherDisasterManager* const managers[] = {&m_blizzard, &m_heatWave, &m_electricalStorm, &m_insectPlague};
  for (goWeatherDisasterManager* m : managers)
    if (m->GetDisasterId() == type) return m;
  return nullptr;
}

bool goDisasterLayer::AttemptDisasterStart(e_DisasterType) { return false; }

e_evResult goDisasterLayer::EmergencyWarningSystem(const evEmergencyWarningSystem*) {
  BeginEmergencyMode(0);
  return EV_RESULT_HANDLED;
}

void goDisasterLayer::BeginEmergencyMode(int) { m_emergency = true; }

}  // namespace Tarnwick
