// Keyframes: set-up (draws, chaining, mode and target checks), the in, hold and
// out phases with their windows, and the exact and drawn targets.
#include "platform/effect/eiKeyframe.h"

#include "math/Math.h"
#include "platform/effect/EffectTarget.h"
#include "platform/log/logServer.h"

// ---------------------------------------------------------------------------
// Registration

const cvtEnum<eiKeyframe::e_Mode> eiKeyframe::cvt_Mode(nullptr, eiKeyframe::NORMAL,
                                                      {{"NORMAL", eiKeyframe::NORMAL},
                                                       {"ADD", eiKeyframe::ADD},
                                                       {"MULTIPLY", eiKeyframe::MULTIPLY}});

// With all three lengths at 0 a keyframe still shows its target: the update with step 0 writes it,
// and the next real step finishes the instance.
static const float kDefZeroRange[2] = {0.0f, 0.0f};

HX_CLASS_IMPL(eiKeyframe, EffectItem) {
  // name            member          default
  REG_ENUM ("Mode",        m_mode,         eiKeyframe::cvt_Mode, eiKeyframe::NORMAL);
  REG_VALUE("Loop",        m_loop,         false);
  REG_VALUE("DurationIn",  m_durationIn,   kDefZeroRange);
  REG_VALUE("Duration",    m_duration,     kDefZeroRange);
  REG_VALUE("DurationOut", m_durationOut,  kDefZeroRange);
  REG_CHILD_MAP("In",  m_inControl);
  REG_CHILD_MAP("Out", m_outControl);
}
HX_CLASS_IMPL_EX(eiKeyframe::Instance, "Instance", &eiKeyframe::s_typeInfo, &EffectItem::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(eiKeyframe::Target, "Target", &eiKeyframe::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(eiKeyframe::TargetValue, "TargetValue", &eiKeyframe::s_typeInfo, &eiKeyframe::Target::s_typeInfo,
                 HX_ALLOC, 0) {
  // name      member    default
  REG_VALUE("Value", m_value);
}
HX_CLASS_IMPL_EX(eiKeyframe::TargetRange, "TargetRange", &eiKeyframe::s_typeInfo, &eiKeyframe::Target::s_typeInfo,
                 HX_ALLOC, 0) {
  // name    member   default
  REG_VALUE("Min", m_min);
  REG_VALUE("Max", m_max);
}

namespace {

// Nested values are kept in the object category.
constexpr int kNestedCategory = MEM_OBJECT;

// A count of 0 and a count of 1 both describe a single value; mapping them together lets the loops
// run once and the count checks treat them as equal.
unsigned single(unsigned count) { return count ? count : 1u; }

// Element i of value data of a type (arrays by pointer, single values in place).
void* element(const ValueData& d, const ValueType* type, unsigned i) {
  // The index matters for arrays alone, and an array without storage gives null, which callers
  // must test. The const_cast lets one helper serve both reading and writing.
  if (type->isArray()) {
    unsigned char* p = static_cast<unsigned char*>(d.data.p);
    return p ? p + (size_t)i * ValueType::elementSize(type->type) : nullptr;
  }
  return const_cast<u_ValueData*>(&d.data);
}

// Types for which a fixed target must have as many elements as the animated value; the others are
// accepted whatever their count.
bool countChecked(e_ValueType t) {
  switch (t) {
    case VAL_BOOL:
    case VAL_INT8:
    case VAL_UINT16:
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_FLOAT32:
    case VAL_FILE:
    case VAL_UINT8: return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Targets

eiKeyframe::TargetValue::~TargetValue() { m_value.reset(kNestedCategory); }

// A fixed target draws nothing, so the random state is unused. The copy is made in MEM_MAIN, the
// category with which _release later resets it.
bool eiKeyframe::TargetValue::getValue(const ValueType* type, ValueData& out, RandomState&) const {
  if (m_value.type.type != type->type) return false;
  if (countChecked(type->type) && single(m_value.getCount()) != single(type->getCount())) return false;
  if (type->type == VAL_CUSTOM && m_value.type.converter != type->converter) return false;
  out.copy(type, &m_value.data, MEM_MAIN);
  return true;
}

eiKeyframe::TargetRange::~TargetRange() {
  m_min.reset(kNestedCategory);
  m_max.reset(kNestedCategory);
}

// Draws each element separately, so an array of three floats takes three draws. The type and both
// counts must match exactly; bools, files and other non-numeric types are refused. Array storage
// in out must exist beforehand, which _setup ensures.
bool eiKeyframe::TargetRange::getValue(const ValueType* type, ValueData& out, RandomState& state) const {
  const unsigned n = single(type->getCount());
  if (m_min.type.type != type->type || m_max.type.type != type->type) return false;
  if (single(m_min.getCount()) != n || single(m_max.getCount()) != n) return false;
  switch (type->type) {
    case VAL_INT8:
    case VAL_UINT16:
    case VAL_INT32:
    case VAL_UINT32:
    case VAL_UINT8:
    case VAL_FLOAT32: break;
    default: return false;
  }
  for (unsigned i = 0; i < n; ++i) {
    const void* lo = element(m_min.data, &m_min.type, i);
    const void* hi = element(m_max.data, &m_max.type, i);
    void* dst = element(out, type, i);
    if (!lo || !hi || !dst) return false;
    switch (type->type) {
      // Narrow integers are widened for the draw and cast back to their own size afterwards.
      case VAL_INT8:
        *static_cast<signed char*>(dst) = (signed char)Math::random(
            int(*static_cast<const signed char*>(lo)), int(*static_cast<const signed char*>(hi)), state);
        break;
      case VAL_INT32:
        *static_cast<int*>(dst) =
            Math::random(*static_cast<const int*>(lo), *static_cast<const int*>(hi), state);
        break;
      case VAL_UINT8:
        *static_cast<unsigned char*>(dst) = (unsigned char)Math::random(
            unsigned(*static_cast<const unsigned char*>(lo)), unsigned(*static_cast<const unsigned char*>(hi)), state);
        break;
      case VAL_UINT16:
        *static_cast<unsigned short*>(dst) = (unsigned short)Math::random(
            unsigned(*static_cast<const unsigned short*>(lo)), unsigned(*static_cast<const unsigned short*>(hi)),
            state);
        break;
      case VAL_UINT32:
        *static_cast<unsigned*>(dst) =
            Math::random(*static_cast<const unsigned*>(lo), *static_cast<const unsigned*>(hi), state);
        break;
      // Only VAL_FLOAT32 gets here, because the first switch has already turned away the types not
      // listed.
      default: {
        const float range[2] = {*static_cast<const float*>(lo), *static_cast<const float*>(hi)};
        *static_cast<float*>(dst) = fxDrawRange(range, state);
        break;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// eiKeyframe

eiKeyframe::eiKeyframe()
    : m_mode(NORMAL),
      m_loop(false),
      m_durationIn{0.0f, 0.0f},
      m_duration{0.0f, 0.0f},
      m_durationOut{0.0f, 0.0f},
      m_inControl(nullptr),
      m_outControl(nullptr) {}

// The first Target child wins; further ones are ignored. Null makes _setup log an error and fail.
const eiKeyframe::Target* eiKeyframe::getTarget() const {
  for (const objNode* c = getChildren(); c; c = c->getNext())
    if (c->getClass()->isA(&Target::s_typeInfo)) return static_cast<const Target*>(c);
  return nullptr;
}

// ---------------------------------------------------------------------------
// eiKeyframe::Instance

eiKeyframe::Instance::Instance()
    : m_value(nullptr),
      m_phase(PHASE_IN),
      m_in(0.0f),
      m_hold(0.0f),
      m_out(0.0f),
      m_local(0.0f),
      m_effective(nullptr),
      m_targetSet(false) {}

eiKeyframe::Instance::~Instance() { _release(); }

// Clearing m_effective is what takes the keyframe out of play: _update returns early on null, and
// a previous keyframe treats this one as absent. m_targetSet keeps target data that was not set
// up, or was already reset, from being reset here.
void eiKeyframe::Instance::_release() {
  if (m_value) {
    m_owned.reset(&m_value->getType(), MEM_MAIN);
    if (m_targetSet) m_targetValue.reset(&m_value->getType(), MEM_MAIN);
  }
  m_effective = nullptr;
  m_targetSet = false;
}

// Closes the gap in the chain before going away: with A, B and C linked, destroying B links A to
// C. A neighbour is changed only if it still points at this instance.
void eiKeyframe::Instance::destroy() {
  Instance* prev = m_prev.get();
  Instance* next = m_next.get();
  if (prev && prev->m_next.get() == this) prev->m_next = next;
  if (next && next->m_prev.get() == this) next->m_prev = prev;
  EffectItem::Instance::destroy();
}

// A looping keyframe has no fixed end, hence -1. Otherwise this is the sum of the drawn lengths,
// which _setup relies on to find the keyframe that ends where another begins.
float eiKeyframe::Instance::getDuration() const {
  const eiKeyframe* k = getKeyframe();
  if (k && k->m_loop) return -1.0f;
  return m_in + m_hold + m_out;
}

void eiKeyframe::Instance::finish(float step) {
  _release();
  EffectItem::Instance::finish(step);
}

void eiKeyframe::Instance::stop() {
  _release();
  EffectItem::Instance::stop();
}

// Runs in a fixed order: parent check, draws, chaining, mode checks, then target data. It fails
// unless the parent is an eiValueAnim instance that has a value.
bool eiKeyframe::Instance::_setup() {
  objNode* parent = getParent();
  if (!parent || !parent->getClass()->isA(&eiValueAnim::Instance::s_typeInfo)) return false;
  eiValueAnim::Instance* anim = static_cast<eiValueAnim::Instance*>(parent);
  m_anim = anim;
  const eiKeyframe* k = getKeyframe();
  RandomState& rs = getRandomState();
  // Negative lengths have no meaning for a window: they count as 0.
  m_in = fxDrawRange(k->m_durationIn, rs);
  m_hold = fxDrawRange(k->m_duration, rs);
  m_out = fxDrawRange(k->m_durationOut, rs);
  // Written as a negated comparison so that NaN also becomes 0.
  if (!(m_in > 0.0f)) m_in = 0.0f;
  if (!(m_hold > 0.0f)) m_hold = 0.0f;
  if (!(m_out > 0.0f)) m_out = 0.0f;
  m_phase = PHASE_IN;
  m_local = 0.0f;
  m_value = anim->m_value;
  if (!m_value) return false;

  // Looks back through earlier siblings for a keyframe on the same value and target that has no
  // follower and ends exactly when this one starts. With lengths 1, 2 and 1 from time 0, a
  // keyframe ends at 4 and links to one starting at 4. The out phase of the first and the in phase
  // of the second then become one blend.
  if (!m_prev) {
    for (objNode* s = getPrev(); s; s = s->getPrev()) {
      if (!s->getClass()->isA(&Instance::s_typeInfo)) continue;
      Instance* other = static_cast<Instance*>(s);
      if (other->m_value == m_value && other->EffectObject::Instance::m_target == EffectObject::Instance::m_target && !other->m_next &&
          other->getStartTime() + other->getDuration() == getStartTime()) {
        other->m_next = this;
        m_prev = other;
        break;
      }
    }
  }

  const e_ValueType t = m_value->getValueType();
  if (k->m_mode == MULTIPLY && t != VAL_FLOAT32) {
    TW_LOG_ERROR(
        "^Y%s^^: Unsupported type used with mode MULTIPLY.\f", k->getName());
    return false;
  }
  if (k->m_mode == ADD && !(isIntegralValueType(t) || t == VAL_FLOAT32)) {
    TW_LOG_ERROR("^Y%s^^: Unsupported type used with mode ADD.\f",
                          k->getName());
    return false;
  }
  const ValueType& type = m_value->getType();
  // NORMAL shows the target data itself. The other modes need a separate buffer, because the
  // result depends on the value underneath and the target must stay unchanged as the operand.
  if (k->m_mode == NORMAL) {
    m_effective = &m_targetValue;
  } else {
    m_owned.setup(&type, MEM_MAIN);
    m_effective = &m_owned;
  }
  const Target* target = k->getTarget();
  if (!target) {
    TW_LOG_ERROR("^Y%s^^: Target value is missing.\f", k->getName());
    return false;
  }
  m_targetValue.setup(&type, MEM_MAIN);
  // Set before getValue is tried, so that _release also resets the data when the target refuses
  // the type.
  m_targetSet = true;
  if (!target->getValue(&type, m_targetValue, rs)) {
    TW_LOG_ERROR(
        "^Y%s^^: Target value is incompatible with that of the object's.\f",
        k->getName());
    return false;
  }
  return true;
}

// Recomputes the result from the current top value, so ADD and MULTIPLY follow changes underneath.
// With 10 underneath and a target of 2, ADD gives 12 and MULTIPLY gives 20. NORMAL needs no work.
void eiKeyframe::Instance::_updateEffective() {
  const eiKeyframe* k = getKeyframe();
  eiValueAnim::Instance* anim = m_anim.get();
  if (!k || k->m_mode == NORMAL || !anim || !m_effective || !m_targetSet) return;
  if (m_value->getValueType() != VAL_FLOAT32) return;
  const ValueData* under = anim->_getTopValue();
  if (!under) return;
  const ValueType& type = m_value->getType();
  const unsigned n = single(type.getCount());
  const bool add = k->m_mode == ADD;
  for (unsigned i = 0; i < n; ++i) {
    float* dst = static_cast<float*>(element(*m_effective, &type, i));
    const float* u = static_cast<const float*>(element(*under, &type, i));
    const float* g = static_cast<const float*>(element(m_targetValue, &type, i));
    if (!dst || !u || !g) return;
    *dst = add ? *u + *g : *u * *g;
  }
}

// The phases are tested one after another, so a long step can pass through several in one update.
// With lengths 1, 2 and 1, local time 0.5 is halfway in, 2 is in the hold, and 3.5 is halfway out,
// even when reached straight from 0.5.
void eiKeyframe::Instance::_update(const DeltaTime& dt) {
  eiValueAnim::Instance* anim = m_anim.get();
  if (!anim || !m_effective) return;
  const eiKeyframe* k = getKeyframe();
  _updateEffective();
  m_local += dt.step;
  const ValueData* under = anim->_getTopValue();

  // The window the step ends in, in local time.
  float ws = 0.0f, we = 0.0f;
  bool fromHold = false;

  if (m_phase == PHASE_IN) {
    // The test for 0 also protects the division by m_in below.
    if (m_in == 0.0f || m_local > m_in) {
      m_phase = PHASE_HOLD;
    } else {
      // With a previous keyframe, that one is still leading the value in.
      if (!m_prev) anim->interpolate(m_local / m_in, under, m_effective, nullptr, k->m_inControl);
      ws = 0.0f;
      we = m_in;
    }
  }
  if (m_phase == PHASE_HOLD) {
    const float holdEnd = m_in + m_hold;
    if (m_hold != 0.0f && !(m_local > holdEnd)) {
      // Both ends are the same value at fraction 1, so the hold shows the target steadily.
      anim->interpolate(1.0f, m_effective, m_effective, k->m_outControl, k->m_inControl);
      ws = m_in;
      we = holdEnd;
    } else if (k->m_loop && !isStopped()) {
      // Goes back by one hold length: with 1 in and 2 hold, local time 3.2 becomes 1.2. Without a
      // hold, time is pinned to the end of the in phase. The phase stays PHASE_HOLD, so the end
      // test below cannot finish a loop.
      m_local = m_hold != 0.0f ? m_local - m_hold : m_in;
      anim->interpolate(1.0f, m_effective, m_effective, k->m_outControl, k->m_inControl);
      ws = m_in;
      we = holdEnd;
    } else {
      m_phase = PHASE_OUT;
      fromHold = true;
    }
  }
  if (m_phase == PHASE_OUT) {
    const float outStart = m_in + m_hold;
    // Passes the time left in this keyframe's own out phase, which is negative once a step has
    // gone beyond it.
    anim->keyframeOut(this, outStart + m_out - m_local);
    if (!m_effective) return;  // released meanwhile
    Instance* next = m_next.get();
    // A follower that was finished or stopped has no value to blend towards, so the blend returns
    // to the value underneath instead.
    if (next && !next->m_effective) next = nullptr;
    // The blend spans this out phase and the follower's in phase: an out of 1 and an in of 1 make
    // a window of 2, which runs past this keyframe's own getDuration().
    const float length = m_out + (next ? next->m_in : 0.0f);
    if (length == 0.0f) {
      // Nothing to fade, but the target is written once more on leaving the hold, so it shows even
      // when a step jumped over the whole hold. The hold's window is kept for the end test.
      if (fromHold) {
        anim->interpolate(1.0f, m_effective, m_effective, k->m_outControl, k->m_inControl);
        ws = m_in;
        we = outStart;
      } else {
        ws = we = outStart;
      }
    } else {
      ws = outStart;
      we = outStart + length;
      float f = (m_local - ws) / length;
      // A step may overshoot the window; the end test below uses the unclamped ratio.
      if (f > 1.0f) f = 1.0f;
      if (next) {
        // The follower's result may depend on the value underneath, so it is refreshed before
        // being used as the end of the blend.
        next->_updateEffective();
        anim->interpolate(f, m_effective, next->m_effective, k->m_outControl, next->getKeyframe()->m_inControl);
      } else {
        anim->interpolate(f, m_effective, under, k->m_outControl, nullptr);
      }
    }
  }

  // An empty window is over on any step other than 0, which lets the first step of 0 show the
  // value. Otherwise the ratio must exceed 1, so landing exactly on the end leaves the finish to a
  // later step.
  const bool over = (we - ws == 0.0f) ? dt.step != 0.0f : (m_local - ws) / (we - ws) > 1.0f;
  if (over && m_phase == PHASE_OUT) {
    // The previous keyframe may still be blending towards this one's value, which finish would
    // release, so this one waits until that one is done.
    Instance* prev = m_prev.get();
    if (!prev || prev->isDone()) finish(dt.step);
  }
}
