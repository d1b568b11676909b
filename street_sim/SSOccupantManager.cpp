// The street simulation's occupant manager: registration, its four events
// and the freeze byte.
#include "street_sim/SSOccupantManager.h"

#include "street_sim/SSStrtSimLayer.h"

HX_CLASS_IMPL_EX(SSOccupantManager, "SSOccupantManager", nullptr, &GameObject::s_typeInfo, HX_ALLOC, 0) {}

// Game events: class flag 4 as every game event class of the city.
HX_CLASS_IMPL_EX(SSOccupantManager::SSOccupantEvent, "SSOccupantEvent", &SSOccupantManager::s_typeInfo,
                 &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(SSOccupantManager::SSOccupantInserted, "SSOccupantInserted", &SSOccupantManager::s_typeInfo,
                 &SSOccupantManager::SSOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(SSOccupantManager::SSOccupantMoved, "SSOccupantMoved", &SSOccupantManager::s_typeInfo,
                 &SSOccupantManager::SSOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(SSOccupantManager::SSOccupantRemoved, "SSOccupantRemoved", &SSOccupantManager::s_typeInfo,
                 &SSOccupantManager::SSOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(SSOccupantManager::SSOccupantSort, "SSOccupantSort", &SSOccupantManager::s_typeInfo,
                 &SSOccupantManager::SSOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}

void SSOccupantManager::InsertOccupant(SSStrtSimOccupant* occupant, uint16_t sortId) {
  if (!occupant) return;
  SSOccupantInserted ev;
  ev.occupant = occupant;
  ev.sortId = sortId;
  _dispatchGameEvent(&ev);
}

bool SSOccupantManager::MoveOccupant(SSStrtSimOccupant* occupant, const cTW3CityCoord& to) {
  if (!occupant || m_frozen) return false;
  occupant->SetLocation(to);
  SSOccupantMoved ev;
  ev.occupant = occupant;
  ev.location = to;
  _dispatchGameEvent(&ev);
  return true;
}

void SSOccupantManager::RemoveOccupant(SSStrtSimOccupant* occupant) {
  if (!occupant) return;
  SSOccupantRemoved ev;
  ev.occupant = occupant;
  _dispatchGameEvent(&ev);
}

void SSOccupantManager::SortOccupant(SSStrtSimOccupant* occupant, uint16_t sortId) {
  if (!occupant) return;
  SSOccupantSort ev;
  ev.occupant = occupant;
  ev.sortId = sortId;
  _dispatchGameEvent(&ev);
}
