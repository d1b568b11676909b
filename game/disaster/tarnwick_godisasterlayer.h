// The disaster layer: switches disasters on and off and tells its listeners
// (the city) when disasters begin and end. The ten disasters, their manager,
// instances and simulators come with the disasters issue.
#pragma once

#include "engine/game/GameEvent.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/disaster/tarnwick_godisastermanager.h"

namespace Tarnwick {

// Dispatched on the disaster layer when the first disaster begins / the last ends.
class geDisastersStarted : public GameEvent { HX_CLASS(geDisastersStarted) };
class geDisastersStopped : public GameEvent { HX_CLASS(geDisastersStopped) };
// Dispatched by the city when its disaster state changes.
class geDisasterStateChanged : public GameEvent {
  HX_CLASS(geDisasterStateChanged)
public:
  geDisasterStateChanged() : running(false) {}
  bool running;  // disasters are now running
};

class goDisasterLayer : public cLayerAgent {
  HX_CLASS(goDisasterLayer)
public:
  goDisasterLayer() : cLayerAgent(kExecutionInterval_Day), m_enabled(true), m_running(false), m_emergency(false) {}

  // Subscribes EmergencyWarningSystem to the global event manager (once).
  bool _Init(bool newCity) override;

  // The manager of that disaster (the four weather disasters have one), or null.
  goDisasterManager* GetDisasterManager(e_DisasterType type);
  // Asks that disaster's manager to start one; no manager starts disasters
  // yet, so the answer is false.
  bool AttemptDisasterStart(e_DisasterType type);
  // The warning-system button's event: begins emergency mode; answers 1.
  e_evResult EmergencyWarningSystem(const evEmergencyWarningSystem* event);
  void BeginEmergencyMode(int reason);
  void EndEmergencyMode() { m_emergency = false; }
  bool IsEmergencyMode() const { return m_emergency; }

  void EnableDisasters(bool enable) { m_enabled = enable; }
  bool AreDisastersEnabled() const { return m_enabled; }
  // A disaster begins / the last one ends: dispatches geDisastersStarted /
  // geDisastersStopped on this layer when the state changes.
  void DisastersStarted();
  void DisastersStopped();
  bool AreDisastersRunning() const { return m_running; }

private:
  bool m_enabled;
  bool m_running;
  bool m_emergency;
  goBlizzardDisasterManager m_blizzard;
  goHeatWaveDisasterManager m_heatWave;
  goElectricalStormDisasterManager m_electricalStorm;
  goInsectPlagueDisasterManager m_insectPlague;
};

}  // namespace Tarnwick
