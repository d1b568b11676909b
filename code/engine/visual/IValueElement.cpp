// Value elements: lazy resolution of the source object and value, and the
// cached copy that decides when the element refreshes.
#include "engine/visual/IValueElement.h"

#include "engine/ui/uiElement.h"
#include "platform/reflect/ClassValue.h"
#include "platform/reflect/ValueElement.h"

// Keeps an element in step with one reflected value of another object. The setters only drop
// pointers and raise flags; the work waits for _updateValue, which finds the source, then looks
// the value up on its class, then lets _syncValue compare it with m_cached. VALUE_CHANGED carries
// the answer back, and _updateValue clears it and calls _refresh. Without a source or a value the
// element is reset and the cache emptied.
HX_INTERFACE_IMPL(IValueElement) {}

static const unsigned int kAllElements = (unsigned int)-1;

IValueElement::~IValueElement() {
  MemoryManager::Free(MEM_MAIN, m_sourcePath);
  MemoryManager::Free(MEM_MAIN, m_valueName);
  m_cached.reset(MEM_MAIN);
  m_source = nullptr;
}

void IValueElement::_emptyCache() { m_cached.reset(MEM_MAIN); }

void IValueElement::_setSource(const char* path) {
  MemoryManager::Free(MEM_MAIN, m_sourcePath);
  m_sourcePath = nullptr;
  m_source = nullptr;
  // m_value was looked up on the old source's class, so it must go with the source; finding the
  // new one raises RESOLVE_VALUE again.
  m_value = nullptr;
  m_valueFlags &= (unsigned char)~RESOLVE_SOURCE;
  if (path && *path) {
    m_sourcePath = ValueData::dupString(path, MEM_MAIN);
    if (m_sourcePath) m_valueFlags |= RESOLVE_SOURCE;
  }
}

void IValueElement::_setValue(const char* name) {
  MemoryManager::Free(MEM_MAIN, m_valueName);
  m_valueName = nullptr;
  m_value = nullptr;
  m_valueFlags &= (unsigned char)~RESOLVE_VALUE;
  if (name && *name) {
    m_valueName = ValueData::dupString(name, MEM_MAIN);
    if (m_valueName) m_valueFlags |= RESOLVE_VALUE;
  }
}

bool IValueElement::_needsRefresh(const Value* value) {
  if (value && value->getType() == VAL_VALUE && value->getCount() == 1 && value->data.data.value)
    return _needsRefresh(value->data.data.value);
  return false;
}

void IValueElement::_syncValue() {
  objNode* source = m_source.get();
  if (!source || !m_value) return;
  const ValueType& type = m_value->getType();
  if (m_cached.type.sameAs(type) && type.getCount() <= 1 && isIntegralValueType(type.type)) {
    // One inline integer of the type cached: read once, and equal words are
    // equal numbers (both are read into a cleared word).
    ValueData now;
    m_value->get(source, &now, kAllElements, MEM_MAIN);
    if (now.data.word != m_cached.data.data.word) {
      m_cached.data.data.word = now.data.word;
      m_valueFlags |= VALUE_CHANGED;
    } else if (_needsRefresh(&m_cached)) {
      m_valueFlags |= VALUE_CHANGED;
    }
    return;
  }
  // Type and count are tested first, so compare runs only on data of matching shape: 3 cached
  // elements against a member of 4 differ without compare being called.
  const bool differs = !ValueType::compatableTypes(&m_cached.type, &type) ||
                       m_cached.getCount() != type.getCount() ||
                       m_value->compare(m_cached.data.data, source, kAllElements) != 0;
  if (differs) {
    if (m_cached.type.sameAs(type) && type.getCount() <= 1 && hxValueElement::isPlainScalar(type.type)) {
      // One inline scalar of the same type: no storage to renew, only the
      // data word to clear, as a fresh setup leaves it.
      m_cached.data.data.word = 0;
    } else {
      m_cached.reset(MEM_MAIN);
      m_cached.setup(&type, MEM_MAIN);
    }
    m_value->get(source, &m_cached.data, kAllElements, MEM_MAIN);
    m_valueFlags |= VALUE_CHANGED;
  } else if (_needsRefresh(&m_cached)) {
    m_valueFlags |= VALUE_CHANGED;
  }
}

void IValueElement::_updateValue(uiElement* element) {
  if (!m_source.get() && m_sourcePath) m_valueFlags |= RESOLVE_SOURCE;
  // The flag stays raised until the path is found, so a source that appears later is picked up by
  // a later update.
  if ((m_valueFlags & RESOLVE_SOURCE) && element && m_sourcePath) {
    objNode* found = element->_find(m_sourcePath, &objNode::s_typeInfo, element, nullptr);
    if (found) {
      m_source = found;
      m_valueFlags = (unsigned char)((m_valueFlags & ~RESOLVE_SOURCE) | RESOLVE_VALUE);
    }
  }
  // A name that the source's class did not give last time is looked up again on the next update.
  if (!m_value && m_valueName) m_valueFlags |= RESOLVE_VALUE;
  objNode* source = m_source.get();
  if (m_valueFlags & RESOLVE_VALUE) {
    // RESOLVE_VALUE stays set here, so the lookup happens in the update that finds the source.
    if (!source) {
      _reset();
      _emptyCache();
      return;
    }
    m_value = m_valueName ? source->getClass()->getValue(m_valueName) : nullptr;
    m_valueFlags &= (unsigned char)~RESOLVE_VALUE;
  }
  if (source && m_value) {
    _syncValue();
    if (m_valueFlags & VALUE_CHANGED) {
      // Cleared before _refresh, so one detected change gives one call.
      m_valueFlags &= (unsigned char)~VALUE_CHANGED;
      _refresh(&m_cached);
    }
  } else {
    _reset();
    _emptyCache();
  }
}
