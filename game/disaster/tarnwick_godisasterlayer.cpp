// The disaster layer's switch and its start and stop events.
#include "game/disaster/tarnwick_godisasterlayer.h"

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

}  // namespace Tarnwick
