// A moving sprite on the city (a dispatched crew, a fire, a tornado, an
// explosion): no cells in any grid; it tells the city view about itself only
// through the dynamic events of the city's Surface occupant manager.
#pragma once

#include <cstdint>

#include "game/core/Tarnwick.h"
#include "game/core/cTW3CityCoord.h"
#include "engine/game/GameEvent.h"
#include "game/view/tarnwick_idynamicspritesource.h"
#include "platform/object/Object.h"
#include "platform/reflect/Value.h"

namespace Tarnwick {

class goOccupantManager;

class goDynamicOccupant : public Object, public IDynamicSpriteSource {
  HX_CLASS(goDynamicOccupant)
public:
  static constexpr int32_t kUnset = 0x7FFFFFFF;

  goDynamicOccupant();
  // Dispatches geRemoveDynamic first when shown.
  ~goDynamicOccupant() override;

  // Stores the sprite file; no event.
  void SetSprite(const HX_FILE_REF& file) { m_file = file; }
  // Stores the position; when shown, dispatches geMoveDynamic.
  void SetLocation(const cTW3CityCoord& c);
  // Stores changed animation values; when shown, dispatches geUpdateDynamicAnim.
  void SetAnimInfo(int32_t a, int32_t b, int32_t c);
  // Stores a changed alpha; when shown, dispatches geUpdateDynamicAlpha.
  void SetAlpha(float alpha);
  // With a valid sprite file, dispatches geInsertDynamic with everything stored.
  void AddVisual();
  // When shown, dispatches geRemoveDynamic.
  void RemoveVisual();

  bool IsShown() const { return m_sprite != nullptr; }
  const cTW3CityCoord& GetLocation() const { return m_location; }
  HX_FILE_REF GetSprite() const { return m_file; }
  float GetAlpha() const { return m_alpha; }
  const int32_t* GetAnimInfo() const { return m_anim; }

private:
  // Dispatches on the running city's Surface manager (nothing without one).
  static void _dispatch(GameEvent* ev);

  cTW3CityCoord m_location;
  int32_t m_anim[3];
  float m_alpha;
  HX_FILE_REF m_file;
};

}  // namespace Tarnwick
