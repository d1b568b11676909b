// The part of a moving game object through which the city view keeps the
// link to the sprite that shows it: one pointer, null while not shown.
#pragma once

#include "game/core/Tarnwick.h"

namespace Tarnwick {

class DynamicSprite;

class IDynamicSpriteSource {
  HX_INTERFACE(IDynamicSpriteSource)
public:
  IDynamicSpriteSource() : m_sprite(nullptr) {}
  virtual ~IDynamicSpriteSource() {}

  // The view's sprite of the object; written by the view when it shows the
  // object and cleared when it drops the sprite.
  DynamicSprite* m_sprite;
};

}  // namespace Tarnwick
