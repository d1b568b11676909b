// Value frames: a bound bool shows or hides the frame, a bound file loads its
// layout into the frame in place of the one loaded before.
#include "engine/ui/uiValueFrame.h"

#include <cstring>

#include "engine/ui/uiValueText.h"
#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objSerial.h"

// name      member     setter                    default
HX_CLASS_IMPL(uiValueFrame, uiFrame) {
  REG_INTERFACE(IValueElement);
  REG_VALUE_SET("Source", m_source, &uiValueFrame::setSource);
  REG_VALUE_SET("Value",  m_value,  &uiValueFrame::setValue);
  REG_VALUE    ("Index",  m_index,  -1);
}

uiValueFrame::~uiValueFrame() {
  MemoryManager::Free(MEM_MAIN, m_source);
  MemoryManager::Free(MEM_MAIN, m_value);
}

bool uiValueFrame::setSource(const char* path) {
  uiValueFormat::replaceOwned(m_source, path);
  _setSource(m_source);
  return true;
}

bool uiValueFrame::setValue(const char* name) {
  uiValueFormat::replaceOwned(m_value, name);
  _setValue(m_value);
  return true;
}

bool uiValueFrame::_update(float seconds) {
  _updateValue(this);
  return uiFrame::_update(seconds);
}

void uiValueFrame::_onNamedRootChanged() {
  // A path through a named root may lead elsewhere now.
  if (m_source && *m_source && std::strchr(m_source, '>')) _setSource(m_source);
  uiFrame::_onNamedRootChanged();
}

void uiValueFrame::_showBool(const Value* value) {
  if (!value->type.isArray()) {
    setRender(value->data.data.b, true);
    return;
  }
  const unsigned count = value->getCount();
  if (m_index >= 0 && (unsigned)m_index < count && value->data.data.bytes)
    setRender(value->data.data.bytes[m_index] != 0, true);
}

void uiValueFrame::_refresh(const Value* value) {
  if (uiElement* loaded = m_loaded.get()) loaded->destroy();
  m_loaded = nullptr;
  if (!value) return;
  switch (value->getType()) {
    case VAL_FILE:
      if (!value->type.isArray() && value->data.data.file && File::valid(*value->data.data.file)) {
        objSerial* object = objSerial::_load(*value->data.data.file, &uiElement::s_typeInfo);
        if (object) m_loaded = static_cast<uiElement*>(object);
      }
      break;
    case VAL_VALUE:
      // The inner value is shown in place of this one.
      if (!value->type.isArray() && value->data.data.value) _refresh(value->data.data.value);
      return;
    case VAL_BOOL:
      _showBool(value);
      break;
    default:
      break;
  }
  if (uiElement* loaded = m_loaded.get())
    if (!_addChild(loaded, nullptr)) {
      loaded->destroy();
      m_loaded = nullptr;
    }
}

void uiValueFrame::_reset() {
  if (uiElement* loaded = m_loaded.get()) loaded->destroy();
  m_loaded = nullptr;
}
