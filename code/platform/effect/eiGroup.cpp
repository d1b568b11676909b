// Groups: all children at once, drawn copies of them, or one at random; a
// looping group starts its next set when its longest child ends.
#include "platform/effect/eiGroup.h"

#include "math/Math.h"
#include "platform/effect/EffectTarget.h"

// ---------------------------------------------------------------------------
// Registration

static const unsigned int kDefCloneCount[2] = {1u, 1u};

HX_CLASS_IMPL(eiGroup, eiTargeted) {
  // name     member   default
  REG_VALUE("Loop", m_loop,  false);
  // _addSub casts what the children create to EffectItem::Instance, so the filter admits
  // eiTargeted children.
  REG_CHILD_FILTER("eiTargeted", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(eiGroup::Instance, "Instance", &eiGroup::s_typeInfo, &eiTargeted::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}

HX_CLASS_IMPL(eiCloneGroup, eiGroup) {
  // name           member         default
  REG_VALUE("CloneCount", m_cloneCount,  kDefCloneCount);
}
HX_CLASS_IMPL_EX(eiCloneGroup::Instance, "Instance", &eiCloneGroup::s_typeInfo, &eiGroup::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}

HX_CLASS_IMPL(eiRandomGroup, eiGroup) {
  // name         member       default
  REG_VALUE("NoRepeat", m_noRepeat,  false);
}
HX_CLASS_IMPL_EX(eiRandomGroup::Instance, "Instance", &eiRandomGroup::s_typeInfo, &eiGroup::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(eiRandomGroup::Data, "Data", &eiRandomGroup::s_typeInfo, &EffectItem::Data::s_typeInfo, HX_ALLOC,
                 0) {}

// ---------------------------------------------------------------------------
// eiGroup

bool eiGroup::Instance::_setup() {
  m_last = nullptr;
  return true;
}

// Restarts a looping group: when the sub-instance remembered in m_last ends, the item creates the
// next set, starting at the group's current time. _addSub sets m_last only with Loop, so a plain
// group does not restart here.
void eiGroup::Instance::_onSubInstanceFinished(EffectObject::Instance* sub) {
  if (sub == m_last.get() && !isDone() && m_item) m_item->_createSubInstances(this, m_time);
}

// A group that still has sub-instances stays alive past its duration and is finished by
// _onSubInstancesFinished. One that has none, such as a clone group whose drawn count was 0,
// finishes here.
void eiGroup::Instance::_onDurationOver(const DeltaTime&) {
  if (!getChildren()) finish(0.0f);
}

void eiGroup::_addSub(Instance* group, const EffectObject* child, float time) const {
  EffectObject::Instance* created =
      const_cast<EffectObject*>(child)->createInstance(group, group->_getSubTarget(), time);
  if (!created) return;
  EffectItem::Instance* sub = static_cast<EffectItem::Instance*>(created);
  const float d = sub->getDuration();
  // -1 stands for no known end. It makes the whole group unbounded, and the test further down
  // keeps later children from replacing the mark with a number.
  if (d == -1.0f) {
    group->m_duration = -1.0f;
    group->m_last = nullptr;
    return;
  }
  // The length counts from the start of the set, not of the child: with time 2, a child that
  // starts at 2.5 and lasts 3 ends at 5.5 and contributes 3.5.
  const float end = sub->getStartTime() + d;
  if (group->m_duration != -1.0f && end - time > group->m_duration) group->m_duration = end - time;
  if (m_loop) {
    EffectItem::Instance* last = group->m_last.get();
    // The comparison is strict, so of children that end at the same time the first one created
    // stays in m_last.
    if (!last || last->getStartTime() + last->getDuration() < end) group->m_last = sub;
  }
}

bool eiGroup::_createSubInstances(EffectObject::Instance* instance, float time) const {
  Instance* group = static_cast<Instance*>(instance);
  // A plain group begins at 0 so that _addSub can raise it to the longest child. A looping one is
  // marked -1, which _addSub leaves alone.
  if (!m_loop) {
    group->m_duration = 0.0f;
  } else {
    // A stopped loop gets no further set, so it can end once its present sub-instances have
    // finished.
    if (group->isStopped()) return true;
    group->m_duration = -1.0f;
  }
  group->m_last = nullptr;
  for (const EffectObject* c = _firstChild(this); c; c = _nextChild(c)) _addSub(group, c, time);
  return true;
}

// ---------------------------------------------------------------------------
// eiCloneGroup

bool eiCloneGroup::_createSubInstances(EffectObject::Instance* instance, float time) const {
  Instance* group = static_cast<Instance*>(instance);
  const unsigned count = Math::random(m_cloneCount[0], m_cloneCount[1], group->getRandomState());
  if (count == 0) {
    group->m_duration = 0.0f;
    return true;
  }
  // Each call below resets m_duration, so the maximum is kept here: copies lasting 2, 5 and 3 give
  // 5, and one unbounded copy gives -1.
  bool unbounded = false;
  float longest = 0.0f;
  for (unsigned k = 0; k < count; ++k) {
    eiGroup::_createSubInstances(group, time);
    if (group->m_duration == -1.0f) unbounded = true;
    else if (group->m_duration > longest) longest = group->m_duration;
  }
  group->m_duration = unbounded ? -1.0f : longest;
  return true;
}

// ---------------------------------------------------------------------------
// eiRandomGroup

EffectObject::Data* eiRandomGroup::_allocateData() const { return m_noRepeat ? new Data : nullptr; }

bool eiRandomGroup::_createSubInstances(EffectObject::Instance* instance, float time) const {
  Instance* group = static_cast<Instance*>(instance);
  // The data belongs to the effect instance, not to the group instance, so the last choice carries
  // over from one set of a loop to the next.
  Data* data = static_cast<Data*>(group->getEffect()->getItemData(this));
  if (!m_loop) {
    group->m_duration = 0.0f;
  } else {
    if (group->isStopped()) return true;
    group->m_duration = -1.0f;
  }
  group->m_last = nullptr;
  const int n = _countChildren(this);
  if (n == 0) return true;
  auto nth = [this](int i) {
    const EffectObject* c = _firstChild(this);
    while (c && i-- > 0) c = _nextChild(c);
    return c;
  };
  // The remembered child is turned back into an index by comparing pointers. -1 means there is
  // nothing to avoid, as on the first draw or without NoRepeat.
  int previous = -1;
  if (m_noRepeat && data && data->m_previous)
    for (int i = 0; i < n; ++i)
      if (nth(i) == data->m_previous) previous = i;
  bool forget = false;
  const EffectObject* chosen = nth(_pickIndex(n, previous, group->getRandomState(), &forget));
  // Just one child is created, so in a looping group a child of bounded length becomes m_last and
  // its end leads to the next draw.
  if (chosen) _addSub(group, chosen, time);
  if (m_noRepeat && data) data->m_previous = chosen;
  return true;
}

