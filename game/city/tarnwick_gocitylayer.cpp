// City children and the layer base: the city pointer, the layer life cycle
// and the default agent layer that joins the layer simulator.
#include "game/city/tarnwick_gocitylayer.h"

#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"

namespace Tarnwick {

// Ties layers to their city and guards their life cycle: Init and Shutdown wrap the virtual _Init
// and _Shutdown, with m_initialized deciding whether a shutdown has work to do. An agent layer
// joins LayerSim in SimulationBegin, and its _Shutdown also takes it out again.
HX_CLASS_IMPL_EX(goCityChild, "goCityChild", &Tarnwick::s_typeInfo, &GameObject::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goCityLayer, "goCityLayer", &Tarnwick::s_typeInfo, &goCityChild::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("Tarnwick::goGraphInfo", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(goCityLayer::geAreaUpdated, "geAreaUpdated", &goCityLayer::s_typeInfo, &GameEvent::s_typeInfo,
                 HX_ALLOC, 0) {}

bool goCityChild::_onNewAncestor(objNode* ancestor) {
  // Set before the base call, so whatever that triggers already sees the new city.
  m_city = findAncestor<goCity>();
  return GameObject::_onNewAncestor(ancestor);
}

// ---------------------------------------------------------------------------
// goCityLayer

bool goCityLayer::Init(bool newCity) {
  if (m_initialized && _Shutdown()) m_initialized = false;
  // When a first _Init fails the flag stays false, so a later Shutdown skips _Shutdown.
  if (!_Init(newCity)) return false;
  m_initialized = true;
  return true;
}

bool goCityLayer::Shutdown() {
  if (!m_initialized) return true;
  if (!_Shutdown()) return false;
  m_initialized = false;
  return true;
}

bool goCityLayer::GetManipulator(const Class*, Manipulator**, tExecutionInterval&) { return false; }

bool goCityLayer::_Init(bool) { return true; }

void goCityLayer::destroy() {
  // The result is ignored: destruction goes on even if _Shutdown refuses.
  Shutdown();
  GameObject::destroy();
}

goCitySimulator* goCityLayer::GetSimulator(const char* name) const {
  return m_city ? m_city->GetSimulator(name) : nullptr;
}

// ---------------------------------------------------------------------------
// cLayerAgent

bool cLayerAgent::SimulationBegin() {
  goCitySimulator* sim = GetSimulator("LayerSim");
  if (!sim) return true;  // no layer simulator: nothing to join
  // Leaving first keeps a repeated begin from adding the agent twice.
  if (m_registered) sim->RemoveAgent(this);
  _InitAgent(this, m_city);
  m_registered = sim->AddAgent(this);
  return m_registered;
}

bool cLayerAgent::SimulationEnd() {
  if (m_registered)
    if (goCitySimulator* sim = GetSimulator("LayerSim")) sim->RemoveAgent(this);
  // Cleared even without a simulator, so a second call, as from _Shutdown, does nothing.
  m_registered = false;
  return true;
}

bool cLayerAgent::_Shutdown() {
  SimulationEnd();
  return true;
}

}  // namespace Tarnwick
