// Value-table driven copying and defaults; loading and saving go through the
// operations the data-file layer installs.
#include "platform/object/objSerial.h"

#include "platform/log/logServer.h"

HX_CLASS_IMPL(objSerial, Object) {}

const objSerialIO* objSerial::s_io = nullptr;

void objSerial::_resetValue(const ClassValue* value, unsigned int index) {
  if (!value) return;
  (void)index;
  ValueData tmp;
  tmp.setup(&value->getType(), MEM_TEMP);
  if (_getDefault(value, &tmp, ~0u, MEM_TEMP)) value->set(this, tmp.data);
  tmp.reset(&value->getType(), MEM_TEMP);
}

bool objSerial::_getDefault(const ClassValue* value, ValueData* out, unsigned int index, int category) {
  return value && value->getDefault(out, index, category);
}

bool objSerial::_isDefault(const ClassValue* value, unsigned int index) {
  (void)index;
  return value && value->isDefault(this);
}

int objSerial::_loadObject(gvFileIter* it, bool settings) {
  if (!s_io || !s_io->loadObject) {
    logServer::s_logError("objSerial::_loadObject(): no data-file layer is installed.\f");
    return -1;
  }
  return s_io->loadObject(this, it, settings);
}

bool objSerial::_postLoadObject(gvFileIter* it, bool settings) {
  return s_io && s_io->postLoadObject ? s_io->postLoadObject(this, it, settings) : true;
}

bool objSerial::_preSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  return s_io && s_io->preSaveObject && s_io->preSaveObject(this, it, reference, settings);
}

int objSerial::_saveObject(gvFileIter* it, objSerial* reference, bool settings) {
  if (!s_io || !s_io->saveObject) {
    logServer::s_logError("objSerial::_saveObject(): no data-file layer is installed.\f");
    return -1;
  }
  return s_io->saveObject(this, it, reference, settings);
}

bool objSerial::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  return s_io && s_io->postSaveObject && s_io->postSaveObject(this, it, reference, settings);
}

void objSerial::_copy(objSerial* destination, const Class* cls, unsigned int flags) {
  if (!destination || !cls) return;
  const ValueTableEntry* table = cls->getValueTable();
  if (!table) return;
  for (int i = 0; i < cls->getValueCount(); ++i) {
    const ValueTableEntry* e = &table[i];
    if ((flags & COPY_NON_DEFAULT) && _isDefault(e->value, ~0u)) continue;
    _copyValue(e, destination, flags);
  }
}

void objSerial::_copyValue(const ValueTableEntry* entry, objSerial* destination, unsigned int) {
  if (entry && entry->value && destination) entry->value->copy(destination, this);
}

bool objSerial::_canCopyChild(objSerial*, unsigned int) { return true; }

objSerial* objSerial::_duplicate(const Class* classToCreate, const Class* valueClass, unsigned int flags) {
  if (!classToCreate) return nullptr;
  Base* b = classToCreate->allocate();
  if (!b) return nullptr;
  if (!b->getClass()->isA(&objSerial::s_typeInfo)) {
    b->destroy();
    return nullptr;
  }
  objSerial* copy = static_cast<objSerial*>(static_cast<Object*>(b));
  _copy(copy, valueClass, flags);
  return copy;
}
