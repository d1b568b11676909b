// A target with one value of each kind that effects animate or hold.
#pragma once

#include "platform/effect/EffectTarget.h"

class fxTestTarget : public EffectTarget {
  HX_CLASS(fxTestTarget)
public:
  fxTestTarget() {}
  ~fxTestTarget() override { MemoryManager::Free(MEM_MAIN, m_label); }

  float m_alpha = 0.0f;
  float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int m_count = 0;
  char* m_label = nullptr;
};
