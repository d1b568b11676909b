// Engine objects: the effect target and style target joined, with the style
// taken on joining a tree and style-aware defaults.
#include "engine/object/enObject.h"

#include "engine/context/enContext.h"
#include "engine/game/enSession.h"

// name       member        default  (set function applies the style)
HX_CLASS_IMPL(enObject, EffectTarget) {
  // Going through setStyle makes a written name take effect as well as being stored.
  REG_VALUE_SET("Style", m_styleName, &enObject::setStyle);
}

enObject::~enObject() { MemoryManager::Free(MEM_MAIN, m_styleName); }

enContext* enObject::getContext() const {
  return static_cast<enContext*>(_findAncestor(nullptr, &enContext::s_typeInfo));
}

gfxWindow* enObject::getGfxWindow() const {
  const enContext* ctx = getContext();
  return ctx ? ctx->getGfxWindow() : nullptr;
}

enSession* enObject::getSession() const {
  const enContext* ctx = getContext();
  return ctx ? ctx->findChild<enSession>() : nullptr;
}

bool enObject::setStyle(const char* name) {
  // Null and "" both store a null member, so "no style" has one saved form. The name stays stored
  // even when StyleTarget::setStyle returns false.
  char* copy = (name && *name) ? ValueData::dupString(name, MEM_MAIN) : nullptr;
  MemoryManager::Free(MEM_MAIN, m_styleName);
  m_styleName = copy;
  return StyleTarget::setStyle(this, name);
}

void enObject::_applyStyle() {
  StyleTarget::_applyStyle(this);
  EffectTarget::_applyStyle();
}

void enObject::_removeStyle() {
  StyleTarget::_removeStyle(this);
  EffectTarget::_removeStyle();
}

bool enObject::_onNewParent() {
  // The style is looked up through the ancestors, so the join has to succeed first; a refused join
  // applies nothing.
  if (!EffectTarget::_onNewParent()) return false;
  _applyStyle();
  return true;
}

bool enObject::_getDefault(const ClassValue* value, ValueData* out, unsigned int index, int category) {
  if (getStyleDefault(this, value, out, index, category)) return true;
  return EffectTarget::_getDefault(value, out, index, category);
}

bool enObject::_isDefault(const ClassValue* value, unsigned int index) {
  // The answer has three values: negative means the style does not set this value, 1 means it
  // equals the style's, 0 means it differs. A value equal to its registered default still counts
  // as changed when the style sets another one.
  const int styled = isStyleDefault(this, value, index);
  if (styled >= 0) return styled == 1;
  return EffectTarget::_isDefault(value, index);
}
