// The street simulation's occupant manager: the moving vehicles' own cell
// tracking. It starts and stops; the tracking comes with the
// street-simulation issue.
#pragma once

#include "engine/game/GameObject.h"

class SSOccupantManager : public GameObject {
  HX_CLASS(SSOccupantManager)
public:
  SSOccupantManager() : m_initialized(false) {}

  bool Init() { m_initialized = true; return true; }
  bool Shutdown() { m_initialized = false; return true; }
  bool IsInitialized() const { return m_initialized; }

private:
  bool m_initialized;
};
