// The item bases of timing and targets: eiDelayed starts an item at a drawn
// offset, eiTargeted acts on an object found by name below the given target.
// The scene, text, particle, sound, value and rumble items derive from them.
#pragma once

#include "platform/effect/Effect.h"

// An item with a drawn start offset.
class eiDelayed : public EffectItem {
  HX_CLASS(eiDelayed)
public:
  class Instance : public EffectItem::Instance {
    HX_CLASS(Instance)
  public:
    Instance() {}
  };

  eiDelayed() : m_startTimeRange{0.0f, 0.0f} {}
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  float _getStartTime(EffectItem::Instance* instance) const override;

  float m_startTimeRange[2];
};

// An item that acts on an object found by name below the target it is given.
class eiTargeted : public eiDelayed {
  HX_CLASS(eiTargeted)
public:
  class Instance : public eiDelayed::Instance {
    HX_CLASS(Instance)
  public:
    Instance() {}
  };

  eiTargeted() : m_object(nullptr) {}
  ~eiTargeted() override;
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  // The target given when Object is empty, else the named EffectTarget below
  // it, or null (the item is then not instantiated).
  EffectTarget* _getTarget(EffectTarget* target) const override;

  // Children of class eiTargeted, in order (null at the end).
  static const EffectObject* _firstChild(const objNode* parent);
  static const EffectObject* _nextChild(const objNode* after);
  static int _countChildren(const objNode* parent);
  // A random index among n candidates that avoids previousIndex (-1: none),
  // as the random groups and sequences choose: no draw for a single choice;
  // *forget is set when the previous choice is the only candidate.
  static int _pickIndex(int n, int previousIndex, RandomState& state, bool* forget);

  char* m_object;
};
