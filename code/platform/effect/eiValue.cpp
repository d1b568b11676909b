// Value items: claiming a target's value through the effect's record stack,
// keyframe batches, blending by value type and the Bezier interpolator.
#include "platform/effect/eiValue.h"

#include "platform/effect/EffectTarget.h"
#include "platform/effect/eiKeyframe.h"

// ---------------------------------------------------------------------------
// Registration

HX_CLASS_IMPL(eiValue, eiTargeted) {
  // name      member        default
  REG_VALUE("Value", m_valueName);
}
HX_CLASS_IMPL_EX(eiValue::Instance, "Instance", &eiValue::s_typeInfo, &eiTargeted::Instance::s_typeInfo, HX_ALLOC,
                 0) {}

HX_CLASS_IMPL(eiValueAnim, eiValue) {
  // name     member   default
  REG_VALUE("Loop", m_loop,  false);
  REG_CHILD_MAP(nullptr, m_interpolator);
  REG_CHILD_FILTER("eiKeyframe", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("eiValueAnim::ValueIndex", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("eiValueAnim::Interpolator", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(eiValueAnim::Instance, "Instance", &eiValueAnim::s_typeInfo, &eiValue::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(eiValueAnim::ValueIndex, "ValueIndex", &eiValueAnim::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC,
                 0) {
  // name      member    default
  REG_VALUE("Index", m_index,  0u);
}
HX_CLASS_IMPL_EX(eiValueAnim::Interpolator, "Interpolator", &eiValueAnim::s_typeInfo, &objTree::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(eiValueAnim::Interpolator::Control, "Control", &eiValueAnim::Interpolator::s_typeInfo,
                 &objNamedTree::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(eiValueAnim::Bezier, "Bezier", &eiValueAnim::s_typeInfo, &eiValueAnim::Interpolator::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(eiValueAnim::Bezier::Control, "Control", &eiValueAnim::Bezier::s_typeInfo,
                 &eiValueAnim::Interpolator::Control::s_typeInfo, HX_ALLOC, 0) {
  // name      member    default
  REG_VALUE("Value", m_value,  0.0f);
}

// ---------------------------------------------------------------------------
// eiValue

eiValue::~eiValue() { MemoryManager::Free(MEM_MAIN, m_valueName); }

// Looks the value up by name in the target's class and claims a record for that value on this
// target. The hold taken here is paired with the one removed in stop(). On each failing path
// m_record stays null, which the other methods test for.
bool eiValue::Instance::_setup() {
  m_record = nullptr;
  const eiValue* item = static_cast<const eiValue*>(m_item);
  if (!item || !item->m_valueName || !*item->m_valueName || !m_target) return false;
  const ClassValue* value = m_target->getClass()->getValue(item->m_valueName);
  if (!value) return false;
  EffectValue* record = getEffect()->_addValue(value, m_target);
  if (!record) return false;
  record->addHold();
  m_value = value;
  m_record = record;
  return true;
}

const ValueData* eiValue::Instance::_getTopValue() const {
  if (!m_record) return nullptr;
  // Starts below this instance's own record and passes over records that are not active, so the
  // result is what would show without this instance. The base record ends the search. The pointer
  // refers to the record's own data, not to a copy.
  for (const EffectValue* r = m_record->below; r; r = r->below)
    if (r->isBase() || r->isActive()) return &r->data;
  return nullptr;
}

void eiValue::Instance::start() {
  m_flags |= FLAG_STARTED;
  // The value underneath is copied before the record becomes active, so taking over causes no
  // visible jump. A record that is already active keeps its data.
  if (m_record && !m_record->isActive()) {
    if (const ValueData* under = _getTopValue()) m_record->data.copy(&m_value->getType(), under, MEM_MAIN);
    m_record->setActive(true);
  }
}

void eiValue::Instance::stop() {
  if (m_record) {
    m_record->removeHold();
    // Clearing the pointer keeps a second stop() from removing the hold twice.
    m_record = nullptr;
  }
  eiTargeted::Instance::stop();
}

// ---------------------------------------------------------------------------
// eiValueAnim

bool eiValueAnim::Instance::_setup() {
  // The claim comes first: without a record there is nothing to animate, and the setup fails.
  if (!eiValue::Instance::_setup()) return false;
  m_current = nullptr;
  return true;
}

void eiValueAnim::Instance::keyframeOut(EffectItem::Instance* keyframe, float left) {
  // Only the current keyframe continues the chain; calls from others are ignored. At m_time 4.0
  // with 0.5 seconds left, the next batch starts at 4.5. It is created ahead of time so that the
  // leaving keyframe already has a neighbour to lead to.
  if (keyframe && keyframe == m_current.get() && !isDone() && m_item) m_item->_createSubInstances(this, m_time + left);
}

void eiValueAnim::Instance::interpolate(float f, const ValueData* from, const ValueData* to,
                                        const Interpolator::Control* leaving, const Interpolator::Control* entering) {
  // Without a record or either end value nothing is written, and the record's active state is left
  // alone.
  if (!m_record || !from || !to) return;
  const ValueType& type = m_value->getType();
  const eiValueAnim* item = static_cast<const eiValueAnim*>(m_item);
  const Interpolator* interp = item->m_interpolator;
  switch (type.type) {
    case VAL_STRING:
    case VAL_FILE:
      // Text and file names cannot be mixed, so the from value is used whatever f is.
      m_record->data.copy(&type, from, MEM_MAIN);
      break;
    case VAL_FLOAT32: {
      const unsigned n = type.getCount();
      // A single float sits directly in the data, while an array is reached through a pointer;
      // hence the two branches. Without an interpolator the blend is linear: f = 0.25 between 2
      // and 10 gives 0.75 * 2 + 0.25 * 10 = 4.
      if (n <= 1) {
        const float a = from->data.f32, b = to->data.f32;
        m_record->data.data.f32 = interp ? interp->interpolate(f, a, b, leaving, entering) : (1.0f - f) * a + f * b;
        break;
      }
      float* dst = static_cast<float*>(m_record->data.data.p);
      const float* a = static_cast<const float*>(from->data.p);
      const float* b = static_cast<const float*>(to->data.p);
      if (!dst || !a || !b) return;
      // Without ValueIndex children the whole array is animated. With them only the listed
      // elements are written, and the others keep what the record already holds, such as the
      // values copied in start().
      if (item->m_indexCount == 0) {
        if (interp) {
          for (unsigned i = 0; i < n; ++i) dst[i] = interp->interpolate(f, a[i], b[i], leaving, entering);
        } else {
          for (unsigned i = 0; i < n; ++i) dst[i] = (1.0f - f) * a[i] + f * b[i];
        }
      } else {
        for (const objNode* c = item->getChildren(); c; c = c->getNext()) {
          if (!c->getClass()->isA(&ValueIndex::s_typeInfo)) continue;
          const unsigned i = static_cast<const ValueIndex*>(c)->m_index;
          // The index comes from data and may exceed this value's length; for three elements,
          // index 3 is skipped rather than written past the end.
          if (i >= n) continue;
          dst[i] = interp ? interp->interpolate(f, a[i], b[i], leaving, entering) : (1.0f - f) * a[i] + f * b[i];
        }
      }
      break;
    }
    default:
      return;  // other types are held, not blended
  }
  m_record->setActive(true);
}

// Creates keyframes from the one after m_current to the last, or up to the first unbounded one,
// and links them as neighbours. The first batch resets the duration. A later batch that finds no
// keyframe left wraps to the first when looping, and otherwise adds nothing.
bool eiValueAnim::_createSubInstances(EffectObject::Instance* instance, float time) const {
  Instance* anim = static_cast<Instance*>(instance);
  auto isKeyframe = [](const objNode* n) { return n->getClass()->isA(&eiKeyframe::s_typeInfo); };
  auto nextKeyframe = [&](const objNode* n) {
    for (n = n ? n->getNext() : getChildren(); n; n = n->getNext())
      if (isKeyframe(n)) return static_cast<const eiKeyframe*>(n);
    return static_cast<const eiKeyframe*>(nullptr);
  };
  const eiKeyframe* first = nextKeyframe(nullptr);

  eiKeyframe::Instance* current = static_cast<eiKeyframe::Instance*>(anim->m_current.get());
  const eiKeyframe* from;
  if (!current) {
    anim->m_duration = 0.0f;
    from = first;
  } else {
    from = nextKeyframe(current->m_item);
    if (!from) {
      if (!m_loop || anim->isStopped()) return true;
      from = first;
    }
  }
  if (m_loop) anim->m_duration = -1.0f;

  // Starting with the current keyframe links the new batch to the previous one, so the chain has
  // no gap between batches.
  eiKeyframe::Instance* prev = current;
  float t = time;
  for (const eiKeyframe* k = from; k; k = nextKeyframe(k)) {
    EffectObject::Instance* made = const_cast<eiKeyframe*>(k)->createInstance(anim, anim->getTarget(), t);
    if (!made) continue;
    eiKeyframe::Instance* sub = static_cast<eiKeyframe::Instance*>(made);
    if (prev) prev->m_next = sub;
    sub->m_prev = prev;
    sub->m_anim = anim;
    const float d = sub->getDuration();
    // No start time can be given to anything after a keyframe without a known end, so the batch
    // stops and resumes from this one.
    if (d == -1.0f) {
      anim->m_duration = -1.0f;
      anim->m_current = sub;
      return true;
    }
    // Keyframes follow each other without gaps: durations 1, 2 and 3 from time 0 start at 0, 1 and
    // 3, and a plain animation ends up with duration 6.
    t += d;
    prev = sub;
    if (!m_loop && anim->m_duration != -1.0f) anim->m_duration += d;
  }
  // The last keyframe made triggers the next batch. If none was made, prev is still the old
  // current one and nothing changes.
  if (m_loop && first && !anim->isStopped()) anim->m_current = prev;
  return true;
}

bool eiValueAnim::_addChild(objNode* child, objNode* after) {
  if (!eiValue::_addChild(child, after)) return false;
  // Counted only after the base class has accepted the child, so a refused one does not switch
  // interpolate() to single elements.
  if (child->getClass()->isA(&ValueIndex::s_typeInfo)) ++m_indexCount;
  return true;
}

void eiValueAnim::_removeChild(objNode* child) {
  // The check runs before the base call, while the child is still linked to this parent. Testing
  // m_indexCount keeps the unsigned count from wrapping below zero.
  if (child && child->getParent() == this && child->getClass()->isA(&ValueIndex::s_typeInfo) && m_indexCount)
    --m_indexCount;
  eiValue::_removeChild(child);
}

// ---------------------------------------------------------------------------
// eiValueAnim::Bezier

float eiValueAnim::Bezier::interpolate(float t, float a, float b, const Interpolator::Control* leaving,
                                       const Interpolator::Control* entering) const {
  // A control of another class falls back to a fixed fraction. The two defaults lie close to one
  // and two thirds of the way, where the curve is practically a straight line.
  const float k1 = hxIsA<Bezier::Control>(leaving) ? static_cast<const Bezier::Control*>(leaving)->m_value : 0.3333f;
  const float k2 =
      hxIsA<Bezier::Control>(entering) ? static_cast<const Bezier::Control*>(entering)->m_value : 0.6666f;
  const float p1 = a + k1 * (b - a);
  const float p2 = a + k2 * (b - a);
  // Turns the four curve points into polynomial coefficients. At t = 0 the result is a, and at t =
  // 1 the terms add up to b. With a = 0, b = 1 and fractions 0 and 1, they are c = 0, d = 3, e =
  // -2, so t = 0.25 gives 0.15625, a slow start.
  const float c = 3.0f * (p1 - a);
  const float d = 3.0f * (p2 - p1) - c;
  const float e = (b - a) - c - d;
  return a + c * t + d * t * t + e * t * t * t;
}
