// Sprite elements: the animation being played.
#include "engine/ui/uiSprite.h"

#include <cstring>

// name    member   default
HX_CLASS_IMPL(uiSprite, uiElement) {
  REG_VALUE("Anim", m_anim);
}

uiSprite::~uiSprite() { MemoryManager::Free(MEM_MAIN, m_anim); }

void uiSprite::setAnim(const char* name) {
  char* copy = nullptr;
  if (name) {
    const size_t n = std::strlen(name);
    copy = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n + 1));
    if (copy) std::memcpy(copy, name, n + 1);
  }
  MemoryManager::Free(MEM_MAIN, m_anim);
  m_anim = copy;
}
