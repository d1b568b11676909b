// The occupant view: registration and the calls the city view makes.
#include "game/view/tarnwick_vooccupantmanager.h"

#include "game/occupant/tarnwick_gooccupantmanager.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(voOccupantManager, "voOccupantManager", &Tarnwick::s_typeInfo, &uiContainer::s_typeInfo, HX_ALLOC,
                 0) {}

voOccupantManager::voOccupantManager() : m_zoom(0.0f), m_ghosting(false), m_dirty(false) {}

voOccupantManager::~voOccupantManager() {}

goOccupantManager* voOccupantManager::getOccupantManager() const {
  return hxCast<goOccupantManager>(getGameObject());
}

void voOccupantManager::_addGameObject(GameObject*) {}

void voOccupantManager::_removeGameObject(GameObject*) {}

bool voOccupantManager::refresh(const Rectf&, const Recti&, bool&, bool) { return true; }

bool voOccupantManager::refreshColor() { return true; }

void voOccupantManager::setZoomLevel(float zoom) {
  if (zoom == m_zoom) return;
  m_zoom = zoom;
  m_dirty = true;
}

bool voOccupantManager::setRotation(sg::e_rotation, sg::e_rotation) { return true; }

bool voOccupantManager::setGhosting(bool on) {
  if (on == m_ghosting) return false;
  m_ghosting = on;
  return true;
}

bool voOccupantManager::hitTestOccupant(const goOccupant*, const Vec2f&, OccupantSprite**) const { return false; }

}  // namespace Tarnwick
