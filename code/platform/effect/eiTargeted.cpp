// Start offsets, the target search by name, and the child walks and random
// choices that the grouping items share.
#include "platform/effect/eiTargeted.h"

#include "math/Math.h"
#include "platform/effect/EffectTarget.h"

// ---------------------------------------------------------------------------
// Registration

static const float kDefStartTime[2] = {0.0f, 0.0f};

HX_CLASS_IMPL(eiDelayed, EffectItem) {
  // name          member              default
  REG_VALUE("StartTime", m_startTimeRange, kDefStartTime);
}
HX_CLASS_IMPL_EX(eiDelayed::Instance, "Instance", &eiDelayed::s_typeInfo, &EffectItem::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}

HX_CLASS_IMPL(eiTargeted, eiDelayed) {
  // name       member     default
  REG_VALUE("Object", m_object);
}
HX_CLASS_IMPL_EX(eiTargeted::Instance, "Instance", &eiTargeted::s_typeInfo, &eiDelayed::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}

// ---------------------------------------------------------------------------
// eiDelayed, eiTargeted

float eiDelayed::_getStartTime(EffectItem::Instance* instance) const {
  // The offset is drawn from the instance's own random state, so instances of one item can start
  // at different offsets.
  return fxDrawRange(m_startTimeRange, instance->getRandomState());
}

eiTargeted::~eiTargeted() { MemoryManager::Free(MEM_MAIN, m_object); }

EffectTarget* eiTargeted::_getTarget(EffectTarget* target) const {
  if (!target) return nullptr;
  // A null or empty name means the given target itself. Otherwise the search result is returned as
  // it is, and it may be null.
  if (!m_object || !*m_object) return target;
  return static_cast<EffectTarget*>(target->_find(m_object, &EffectTarget::s_typeInfo, target, nullptr));
}

const EffectObject* eiTargeted::_firstChild(const objNode* parent) {
  // Children of other classes are skipped, so callers can walk with _firstChild() and _nextChild()
  // without testing types themselves.
  for (const objNode* n = parent->getChildren(); n; n = n->getNext())
    if (n->getClass()->isA(&eiTargeted::s_typeInfo)) return static_cast<const EffectObject*>(n);
  return nullptr;
}

const EffectObject* eiTargeted::_nextChild(const objNode* after) {
  for (const objNode* n = after->getNext(); n; n = n->getNext())
    if (n->getClass()->isA(&eiTargeted::s_typeInfo)) return static_cast<const EffectObject*>(n);
  return nullptr;
}

int eiTargeted::_countChildren(const objNode* parent) {
  int n = 0;
  for (const EffectObject* c = _firstChild(parent); c; c = _nextChild(c)) ++n;
  return n;
}

int eiTargeted::_pickIndex(int n, int previousIndex, RandomState& state, bool* forget) {
  *forget = false;
  // With no candidates the result is -1, which callers must not use as an index.
  if (n <= 0) return -1;
  // A previousIndex outside 0 to n - 1, such as -1, excludes nothing and falls through to the
  // plain draw below.
  if (previousIndex >= 0 && previousIndex < n) {
    const int others = n - 1;
    if (others == 0) {
      *forget = true;
      return 0;
    }
    // Draws among the other candidates only, then shifts past the gap. With n = 4 and
    // previousIndex = 1, k is 0, 1 or 2 and yields 0, 2 or 3. With two candidates the other one is
    // certain, so no random number is used up.
    const int k = others == 1 ? 0 : int(mt_rand(state) % unsigned(others));
    return k >= previousIndex ? k + 1 : k;  // skip the previous choice
  }
  return n == 1 ? 0 : int(mt_rand(state) % unsigned(n));
}
