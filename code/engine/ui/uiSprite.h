// A sprite element: shows an image and plays one of its named animations.
#pragma once

#include "engine/ui/uiElement.h"

class uiSprite : public uiElement {
  HX_CLASS(uiSprite)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiSprite() : m_anim(nullptr) {}
  ~uiSprite() override;
  // Plays the named animation (a copy of the name is kept; null stops it).
  void setAnim(const char* name);
  const char* getAnim() const { return m_anim; }

  char* m_anim;  // "Anim"; owned, MEM_MAIN
};
