// Meters: the bound integer's place between Min and Max, capped as asked,
// shown by seeking the paused effect "Value" on "Meter".
#include "engine/ui/uiMeter.h"

#include "engine/ui/uiValueText.h"
#include "platform/effect/DeltaTime.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/reflect/ValueElement.h"

// name            member           setter               default
HX_CLASS_IMPL(uiMeter, uiFrame) {
  REG_INTERFACE(IValueElement);
  REG_VALUE_SET("Source",       m_source,       &uiMeter::setSource);
  REG_VALUE_SET("Value",        m_value,        &uiMeter::setValue);
  REG_VALUE    ("Index",        m_index,        -1);
  REG_VALUE    ("Min",          m_min);
  REG_VALUE    ("Max",          m_max);
  REG_VALUE    ("CappedTop",    m_cappedTop,    false);
  REG_VALUE    ("CappedBottom", m_cappedBottom, false);
}

uiMeter::~uiMeter() {
  MemoryManager::Free(MEM_MAIN, m_source);
  MemoryManager::Free(MEM_MAIN, m_value);
  // Both bounds keep their data in MEM_OBJECT, unlike the two strings, so each is released with
  // the category it was allocated in.
  m_min.reset(MEM_OBJECT);
  m_max.reset(MEM_OBJECT);
}

bool uiMeter::setSource(const char* path) {
  uiValueFormat::replaceOwned(m_source, path);
  _setSource(m_source);
  return true;
}

bool uiMeter::setValue(const char* name) {
  uiValueFormat::replaceOwned(m_value, name);
  _setValue(m_value);
  return true;
}

bool uiMeter::_update(float seconds) {
  _updateValue(this);
  return uiFrame::_update(seconds);
}

namespace {
// One integral element, read as a 64-bit number; false for anything else.
bool integral(const Value& v, long long& out) {
  // An array is refused even when its elements are integers, since only one element is read below.
  if (!isIntegralValueType(v.getType()) || v.type.isArray()) return false;
  out = hxValueElement::readIntegral(v.getType(), &v.data.data);
  return true;
}
}  // namespace

// Gives a fraction only for an unindexed VAL_INT32 value; the bounds may be of any integral type.
// On false, out is left untouched.
bool uiMeter::_fraction(const Value* value, float& out) const {
  long long v = 0, lo = 0, hi = 0;
  if (!value || m_index != -1 || value->getType() != VAL_INT32 || !integral(*value, v)) return false;
  if (!integral(m_min, lo) || !integral(m_max, hi)) {
    TW_LOG_WARNING("meter ^Y%s^^ needs integer Min and Max\f", getName() ? getName() : "");
    return false;
  }
  // Differences in 64 bits cannot overflow; equal bounds give no range: 0.
  const long long range = hi - lo;
  // With Min 0 and Max 200, a value of 50 gives 0.25, and 250 gives 1.25 unless a cap applies.
  float f = range != 0 ? (float)(v - lo) / (float)range : 0.0f;
  if (m_cappedBottom && f < 0.0f) f = 0.0f;
  // CappedTop clamps and also reverses the fraction: 0.25 becomes 0.75, 1.25 becomes 0 and -0.5
  // becomes 1. CappedBottom alone leaves fractions above 1 as they are.
  if (m_cappedTop) f = f > 1.0f ? 0.0f : f < 0.0f ? 1.0f : 1.0f - f;
  out = f;
  return true;
}

void uiMeter::_refresh(const Value* value) {
  // The effect is added once and paused, so only the seek below sets its position. While there is
  // none, each refresh tries again.
  if (!m_effect.get()) {
    m_effect = addEffect("Value", "Meter");
    if (Effect::Instance* effect = m_effect.get()) effect->pause();
  }
  float f = 0.0f;
  // Without a fraction the effect keeps the offset of the last good value.
  if (!_fraction(value, f)) return;
  if (Effect::Instance* effect = m_effect.get()) {
    DeltaTime offset(f, 1.0f);
    effect->setCurrentOffset(offset);
  }
}
