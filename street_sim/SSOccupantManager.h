// The street simulation's occupant manager: the moving vehicles it shows
// announce themselves through its four events, and the city view freezes it
// (its frame update then advances no vehicle) while the city is paused or
// the view is locked.
#pragma once

#include <cstdint>

#include "engine/game/GameEvent.h"
#include "engine/game/GameObject.h"
#include "game/core/cTW3CityCoord.h"

class SSStrtSimOccupant;

class SSOccupantManager : public GameObject {
  HX_CLASS(SSOccupantManager)
public:
  // The events, dispatched on the manager.
  class SSOccupantEvent;
  class SSOccupantInserted;
  class SSOccupantMoved;
  class SSOccupantRemoved;
  class SSOccupantSort;

  SSOccupantManager() : m_frozen(0), m_initialized(false) {}

  bool Init() { m_initialized = true; return true; }
  bool Shutdown() { m_initialized = false; return true; }
  bool IsInitialized() const { return m_initialized; }

  // The vehicle appears with its sort id (order among the vehicles of one cell).
  void InsertOccupant(SSStrtSimOccupant* occupant, uint16_t sortId);
  // Stores the vehicle's new location, then announces it. Refused (false)
  // while frozen: a frozen manager moves nothing.
  bool MoveOccupant(SSStrtSimOccupant* occupant, const cTW3CityCoord& to);
  void RemoveOccupant(SSStrtSimOccupant* occupant);
  void SortOccupant(SSStrtSimOccupant* occupant, uint16_t sortId);

  // The freeze byte the city view writes.
  void SetFrozen(bool frozen) { m_frozen = frozen ? 1 : 0; }
  bool IsFrozen() const { return m_frozen != 0; }

private:
  uint8_t m_frozen;
  bool m_initialized;
};

class SSOccupantManager::SSOccupantEvent : public GameEvent {
  HX_CLASS(SSOccupantEvent)
public:
  SSOccupantEvent() : occupant(nullptr) {}
  SSStrtSimOccupant* occupant;
};

class SSOccupantManager::SSOccupantInserted : public SSOccupantEvent {
  HX_CLASS(SSOccupantInserted)
public:
  SSOccupantInserted() : sortId(0) {}
  uint16_t sortId;
};

class SSOccupantManager::SSOccupantMoved : public SSOccupantEvent {
  HX_CLASS(SSOccupantMoved)
public:
  SSOccupantMoved() : location{0, 0, 0} {}
  cTW3CityCoord location;
};

class SSOccupantManager::SSOccupantRemoved : public SSOccupantEvent {
  HX_CLASS(SSOccupantRemoved)
public:
  SSOccupantRemoved() {}
};

class SSOccupantManager::SSOccupantSort : public SSOccupantEvent {
  HX_CLASS(SSOccupantSort)
public:
  SSOccupantSort() : sortId(0) {}
  uint16_t sortId;
};
