// Moving sprites: their state and the dynamic events that show, move, animate
// and hide them in the city view.
#include "game/occupant/tarnwick_godynamicoccupant.h"

#include "game/city/tarnwick_gocity.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "platform/file/File.h"

namespace Tarnwick {

// (no values)
HX_CLASS_IMPL_IN(goDynamicOccupant, &Tarnwick::s_typeInfo, Object) {
  REG_INTERFACE(IDynamicSpriteSource);
}

// The starting animation values are -1, so SetAnimInfo(-1, -1, -1) on a new object counts as no
// change.
goDynamicOccupant::goDynamicOccupant()
    : m_location(kUnset, kUnset, kUnset), m_anim{-1, -1, -1}, m_alpha(1.0f), m_file(-1) {}

// The removal event carries this object's pointer, so it has to go out while the object still
// exists.
goDynamicOccupant::~goDynamicOccupant() { RemoveVisual(); }

// Events are built on the caller's stack and go to level 0 of the running city; without a city
// they are dropped, though the setters have already stored their values.
void goDynamicOccupant::_dispatch(GameEvent* ev) {
  goOccupantManager* surface = g_city ? g_city->GetOccupantManager(0) : nullptr;
  if (surface) surface->_dispatchGameEvent(ev);
}

// Unlike the animation and alpha setters, this one dispatches even when the position is unchanged.
void goDynamicOccupant::SetLocation(const cTW3CityCoord& c) {
  m_location = c;
  if (!IsShown()) return;
  goOccupantManager::geMoveDynamic ev;
  ev.spriteSource = this;
  ev.x = c.x;
  ev.z = c.z;
  ev.altitude = c.altitude;
  _dispatch(&ev);
}

void goDynamicOccupant::SetAnimInfo(int32_t a, int32_t b, int32_t c) {
  if (m_anim[0] == a && m_anim[1] == b && m_anim[2] == c) return;
  m_anim[0] = a;
  m_anim[1] = b;
  m_anim[2] = c;
  if (!IsShown()) return;
  goOccupantManager::geUpdateDynamicAnim ev;
  ev.spriteSource = this;
  ev.anim[0] = a;
  ev.anim[1] = b;
  ev.anim[2] = c;
  _dispatch(&ev);
}

void goDynamicOccupant::SetAlpha(float alpha) {
  if (alpha == m_alpha) return;
  m_alpha = alpha;
  if (!IsShown()) return;
  goOccupantManager::geUpdateDynamicAlpha ev;
  ev.spriteSource = this;
  ev.alpha = alpha;
  _dispatch(&ev);
}

// Sends the whole stored state, because changes made while hidden raised no event. This class does
// not set m_sprite itself, so IsShown depends on what the event's receiver does.
void goDynamicOccupant::AddVisual() {
  if (!File::valid(m_file)) return;
  goOccupantManager::geInsertDynamic ev;
  ev.spriteSource = this;
  ev.file = m_file;
  ev.x = m_location.x;
  ev.z = m_location.z;
  ev.altitude = m_location.altitude;
  for (int i = 0; i < 3; ++i) ev.anim[i] = m_anim[i];
  ev.alpha = m_alpha;
  _dispatch(&ev);
}

void goDynamicOccupant::RemoveVisual() {
  if (!IsShown()) return;
  goOccupantManager::geRemoveDynamic ev;
  ev.spriteSource = this;
  _dispatch(&ev);
}

}  // namespace Tarnwick
