// Style targets: taking a style (values at their defaults, tagged child
// objects) and giving it back (values still unchanged, the tagged objects).
#include "platform/style/StyleTarget.h"

#include <strings.h>

#include <cstring>

namespace {
// The copy is owned by the caller and has to go back through freeText, which uses the same memory
// category. Null comes back for null text and for a failed allocation.
char* copyText(const char* text) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char* c = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
  if (c) memcpy(c, text, n);
  return c;
}
void freeText(char*& text) {
  if (text) MemoryManager::Free(MEM_MAIN, text);
  text = nullptr;
}
// Null equals nothing, not even null, so setting a null name over a null name still goes through
// the whole change.
bool sameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// Destroys the direct children of node tagged with id.
void destroyTagged(objNode* node, unsigned int id) {
  objNode* c = node->getChildren();
  while (c) {
    // Read before the destroy call, because c can't be followed afterwards.
    objNode* next = c->getNext();
    if (c->getKind() == id) c->destroy();
    c = next;
  }
}
}  // namespace

StyleTarget::~StyleTarget() {
  freeText(m_name);
  freeText(m_config);
  m_style.clear();
}

bool StyleTarget::setStyle(objNode* object, const char* name) {
  if (sameName(m_name, name)) return true;
  freeText(m_name);
  // The old style is taken off before the new name is stored, and the name has to be in place
  // before _applyStyle, which searches with it. Without an object only the name changes.
  if (object) object->_removeStyle();
  m_name = copyText(name);
  if (object) object->_applyStyle();
  return true;
}

bool StyleTarget::setStyleConfig(objNode* object, const char* name) {
  if (sameName(m_config, name)) return true;
  freeText(m_config);
  m_config = copyText(name);
  Style* applied = m_style.get();
  if (!applied || !object) return true;
  // A plain style without a configuration for the new name stays as it is. An applied StyleConfig
  // is always taken again, since the new name may lead to another configuration or back to the
  // plain style.
  if (!hxNodeIsA(applied, &StyleConfig::s_typeInfo) && !applied->findConfig(m_config)) return true;
  object->_removeStyle();
  object->_applyStyle();
  return true;
}

bool StyleTarget::_getStyle(const Class* cls, const char* name, StylePtr& out) {
  Style* applied = m_style.get();
  return applied ? Style::findStyle(applied, cls, name, out) : false;
}

void StyleTarget::_applyStyle(objNode* object) {
  if (!object || !object->_canApplyStyle()) return;
  // Keeps the old style for comparison while m_style is emptied. The search replaces a match only
  // by a closer one, so an old distance of 0 left in m_style would block every result.
  StylePtr previous(m_style);
  Style* prev = previous.get();
  m_style.clear();
  object->_findStyle(object->getClass(), m_name, m_style);
  Style* found = m_style.get();
  if (found) {
    if (Style* config = found->findConfig(m_config)) m_style.assign(config, m_style.getDistance());
    found = m_style.get();
  }
  // Finding the same style again changes nothing: no reference is counted twice and no child
  // objects are copied twice.
  if (found && found != prev) {
    if (prev) prev->removeReference();
    found->addReference();
    if (objSerial* source = found->getValueObject()) {
      const Class* sc = found->getStyleClass();
      const ValueTableEntry* table = sc->getValueTable();
      for (int i = 0; i < sc->getValueCount(); ++i) {
        if (!found->setsValue(i)) continue;
        const ClassValue* v = table[i].value;
        // Only values still at their default are overwritten, so a value set on the object itself
        // wins over the style.
        if (v && v->isDefault(object)) v->copy(object, source);
      }
      if (hxNodeIsA(source, &objNode::s_typeInfo))
        objNode::_copyStyleObjects(object, static_cast<objNode*>(source), found->getId());
    }
  } else if (!found && prev) {
    // The style is lost: give back what it put in (values still unchanged,
    // tagged objects) before the children drop theirs.
    m_style = previous;
    // _resetStyle reads the style and its id from m_style, hence the temporary restore. The
    // reference is dropped after it, and with m_style empty again a _removeStyle call arriving
    // back here finds no style and drops no second reference.
    _resetStyle(object);
    m_style.clear();
    prev->removeReference();
    object->_removeStyle();
  }
}

void StyleTarget::_removeStyle(objNode* object) {
  Style* applied = m_style.get();
  if (applied && object) {
    _resetStyle(object);
    applied->removeReference();
  }
  m_style.clear();
}

// Takes back a value only while the object still holds the style's one: if the style sets 5, an
// object with 5 returns to the class default and one changed to 7 keeps 7. Without a value object
// there is nothing to compare, so each value the style reports as set is reset. The index must
// mean the same value in the object's table and the style's.
void StyleTarget::_resetStyle(objNode* object) {
  Style* style = m_style.get();
  if (!style || !object) return;
  const Class* oc = object->getClass();
  const ValueTableEntry* table = oc->getValueTable();
  const int n = oc->getValueCount();
  objSerial* source = style->getValueObject();
  // Always the class default: a styled object's own _getDefault answers the
  // style's value, which is what is being taken back.
  auto resetToClassDefault = [object](const ClassValue* v) { object->Base::_resetValue(v, ~0u); };
  for (int i = 0; i < n; ++i) {
    if (!style->setsValue(i)) continue;
    const ClassValue* v = table[i].value;
    if (!v) continue;
    if (source) {
      if (v->compare(object, source, ~0u) == 0) resetToClassDefault(v);
    } else {
      resetToClassDefault(v);
    }
  }
  _destroyStyleObjects(object);
}

void StyleTarget::_destroyStyleObjects(objNode* object) {
  const unsigned int id = m_style.getId();
  // Id 0 means no style; going on with it would destroy children whose kind is 0.
  if (id == 0 || !object) return;
  destroyTagged(object, id);
  for (const ChildMap* m = object->getClass()->getChildMaps(); m; m = m->next) {
    Base* held = m->get(object);
    if (held && hxNodeIsA(held, &objNode::s_typeInfo)) destroyTagged(static_cast<objNode*>(static_cast<Object*>(held)), id);
  }
  for (const ContainerMap* m = object->getClass()->getContainerMaps(); m; m = m->next) {
    Base* held = m->get(object);
    // A container may be the object itself, whose children were already handled above.
    if (held && held != static_cast<Base*>(object) && hxNodeIsA(held, &objNode::s_typeInfo))
      destroyTagged(static_cast<objNode*>(static_cast<Object*>(held)), id);
  }
}

bool StyleTarget::getStyleDefault(const objNode* object, const ClassValue* value, ValueData* out, unsigned int index,
                                  int category) const {
  (void)object;
  Style* style = m_style.get();
  if (!style || !value || !out || !style->getValueObject() || !style->setsValue(value->getIndex())) return false;
  value->get(style->getValueObject(), out, index, category);
  return true;
}

int StyleTarget::isStyleDefault(const objNode* object, const ClassValue* value, unsigned int index) const {
  // The value object is needed as well as the set flag, because the comparison reads the style's
  // value from it.
  Style* style = m_style.get();
  if (!style || !value || !object || !style->getValueObject() || !style->setsValue(value->getIndex())) return -1;
  return value->compare(object, style->getValueObject(), index) == 0 ? 1 : 0;
}
