// Value-table driven copying and defaults; loading and saving go through the
// operations the data-file layer installs.
#include "platform/object/objSerial.h"

#include <cstring>

#include "platform/log/logServer.h"
#include "platform/object/objNamedNode.h"

// Copies objects by walking a class's value table and, for trees, recursing over the child list.
// _duplicate allocates an object and hands it to the virtual _copy, which comes back to _duplicate
// for children not held in a container member, so one set of flags governs the whole copied
// subtree. Loading and saving are forwarded through the shared s_io table; its pointer and the
// entry are tested first, so setIO must run before any of them can do real work.
HX_CLASS_IMPL(objSerial, Object) {}

// Only the pointer is stored, so the installed table must outlive its use. Constant initialisation
// makes it null before any start-up code can call setIO.
const objSerialIO* objSerial::s_io = nullptr;

// The index is ignored and the whole value is reset. The default is built in a temporary, and a
// value without a default keeps its current contents.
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

// A null value counts as not default, so _copy does not skip it and leaves the null test to
// _copyValue.
bool objSerial::_isDefault(const ClassValue* value, unsigned int index) {
  (void)index;
  return value && value->isDefault(this);
}

int objSerial::_loadObject(gvFileIter* it, bool settings) {
  if (!s_io || !s_io->loadObject) {
    TW_LOG_ERROR("no data-file layer is installed.\f");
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
    TW_LOG_ERROR("no data-file layer is installed.\f");
    return -1;
  }
  return s_io->saveObject(this, it, reference, settings);
}

bool objSerial::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  return s_io && s_io->postSaveObject && s_io->postSaveObject(this, it, reference, settings);
}

// The copy of the tree classes is done here by class, so every class that
// does not override _copy gets it: named nodes hand over their name (unless
// COPY_KEEP_NAME), then the values are copied, then trees copy their children
// (with COPY_CHILDREN) by merging into container members or duplicating.
void objSerial::_copy(objSerial* destination, const Class* cls, unsigned int flags) {
  if (!destination || !cls) return;
  if (!(flags & COPY_KEEP_NAME) && destination != this) {
    // The destination must be of the same named class as the source: the name of an objNamedNode
    // goes only to another objNamedNode.
    const Class* named = hxIsA<objNamedNode>(this) ? &objNamedNode::s_typeInfo
                         : hxIsA<objNamedTree>(this) ? &objNamedTree::s_typeInfo
                                                     : nullptr;
    if (named && destination->getClass()->isA(named)) {
      static_cast<objNode*>(destination)->_setName(static_cast<objNode*>(this)->getName());
    }
  }
  const ValueTableEntry* table = cls->getValueTable();
  if (table) {
    for (int i = 0; i < cls->getValueCount(); ++i) {
      const ValueTableEntry* e = &table[i];
      // The test looks at the source's value, so a skipped entry leaves the destination with
      // whatever it already held.
      if ((flags & COPY_NON_DEFAULT) && _isDefault(e->value, ~0u)) continue;
      _copyValue(e, destination, flags);
    }
  }
  // Copying a tree's children into itself would append to the list being walked, and the loop
  // would never end.
  if (!(flags & COPY_CHILDREN) || destination == this || !hxIsA<objTree>(this) || !hxIsA<objTree>(destination)) {
    return;
  }
  objTree* source = static_cast<objTree*>(static_cast<Object*>(this));
  objTree* target = static_cast<objTree*>(static_cast<Object*>(destination));
  for (objNode* c = source->getChildren(); c; c = c->getNext()) {
    // A child held in a container member copies itself into the object that
    // the destination holds in the same member.
    bool held = false;
    for (const ContainerMap* m = cls->getContainerMaps(); m; m = m->next) {
      if (m->get(source) != static_cast<Base*>(c)) continue;
      // Set even when the destination's member is empty: such a child is then left out, not
      // duplicated.
      held = true;
      Base* into = m->get(target);
      if (into && into != static_cast<Base*>(c) && into->getClass()->isA(&objSerial::s_typeInfo)) {
        c->_copy(static_cast<objSerial*>(static_cast<Object*>(into)), c->getClass(), flags);
      }
      break;
    }
    // Held children were handled above without this test, so the kind rules apply only to children
    // that get duplicated.
    if (held || !_canCopyChild(c, flags)) continue;
    objSerial* dup = c->_duplicate(c->getClass(), c->getClass(), flags);
    if (!dup) continue;
    // New children go last, which keeps the source order. A refused duplicate has no owner, so it
    // is destroyed here.
    if (!hxIsA<objNode>(dup) || !target->_addChild(static_cast<objNode*>(dup), nullptr)) dup->destroy();
  }
}

void objSerial::_copyValue(const ValueTableEntry* entry, objSerial* destination, unsigned int) {
  if (entry && entry->value && destination) entry->value->copy(destination, this);
}

// Nodes of kind 1 are never copied, style copies (kind 2 and above) only
// with COPY_STYLE_CHILDREN.
bool objSerial::_canCopyChild(objSerial* child, unsigned int flags) {
  const objNode* node = hxCast<objNode>(child);
  if (!node) return true;
  if (node->getKind() == NODE_KIND_TRANSIENT) return false;
  // With flags 1 a child of kind 5 is refused; with flags 3 (1 + 2) it is copied. Kind 1 was
  // already refused under both.
  if (node->getKind() >= NODE_KIND_STYLE && !(flags & COPY_STYLE_CHILDREN)) return false;
  return true;
}

// A new object of the class when it is an objSerial; otherwise destroyed.
static objSerial* allocateSerial(const Class* cls) {
  Base* b = cls ? cls->allocate() : nullptr;
  if (!b) return nullptr;
  if (!b->getClass()->isA(&objSerial::s_typeInfo)) {
    b->destroy();
    return nullptr;
  }
  return static_cast<objSerial*>(static_cast<Object*>(b));
}

// The caller owns the result, which is not linked into a tree here. The service test of
// allocateFromData is not made.
objSerial* objSerial::_duplicate(const Class* classToCreate, const Class* valueClass, unsigned int flags) {
  objSerial* copy = allocateSerial(classToCreate);
  if (copy) _copy(copy, valueClass, flags);
  return copy;
}

objSerial* objSerial::allocateFromData(const Class* cls, const char* source) {
  if (!cls) return nullptr;
  if (cls->isService()) {
    TW_LOG_ERROR("^Y%s^^: ^RClass ^Y%s^^ is a service and is not made from data.^^\f",
                          source && *source ? source : "<memory>", cls->getScopedName());
    return nullptr;
  }
  return allocateSerial(cls);
}

template <>
int objSerial::getValue<int>(const ClassValue* value) const {
  if (!value) return 0;
  const void* mem = value->getMemberAddress(this);
  const ValueType& t = value->getType();
  // Comes before the count test, so a custom value gives its first word whatever its count. The
  // member must hold at least sizeof(int) bytes.
  if (t.type == VAL_CUSTOM) {
    int word = 0;
    memcpy(&word, mem, sizeof(word));
    return word;
  }
  if (t.count > 1) return 0;
  switch (t.type) {
    case VAL_INT8: return *static_cast<const signed char*>(mem);
    case VAL_UINT8: return *static_cast<const unsigned char*>(mem);
    case VAL_UINT16: return *static_cast<const unsigned short*>(mem);
    case VAL_INT32: return *static_cast<const int*>(mem);
    // Large values wrap: 4294967295 comes back as -1.
    case VAL_UINT32: return static_cast<int>(*static_cast<const unsigned int*>(mem));
    default: return 0;
  }
}

template <>
bool objSerial::getValue<bool>(const ClassValue* value) const {
  if (!value || value->getValueType() != VAL_BOOL || value->getCount() > 1) return false;
  if (value->getMask()) {
    // Starts at zero because the member may be narrower than the word, and must not be wider. With
    // mask 4, a stored 6 gives true (6 & 4 = 4) and a stored 3 gives false.
    unsigned word = 0;
    memcpy(&word, value->getMemberAddress(this), value->getMemberWidth());
    return (word & value->getMask()) != 0;
  }
  return *static_cast<const unsigned char*>(value->getMemberAddress(this)) != 0;
}

static void logNoLayer(const char* what) {
  TW_LOG_ERROR("objSerial::%s(): no data-file layer is installed.\f", what);
}

Class* objSerial::getRootClass(HX_FILE_REF file) {
  if (!s_io || !s_io->getRootClass) {
    logNoLayer("getRootClass");
    return nullptr;
  }
  return s_io->getRootClass(file);
}

bool objSerial::load(HX_FILE_REF file) {
  if (!s_io || !s_io->loadFile) {
    logNoLayer("load");
    return false;
  }
  return s_io->loadFile(this, file);
}

objSerial* objSerial::_load(HX_FILE_REF file, const Class* cls) {
  if (!s_io || !s_io->loadClass) {
    logNoLayer("_load");
    return nullptr;
  }
  return s_io->loadClass(file, cls);
}

bool objSerial::load(LinkedList<objSerial*, 0>* out, unsigned char* data, unsigned long size) {
  if (!s_io || !s_io->loadList) {
    logNoLayer("load");
    return false;
  }
  return s_io->loadList(out, data, size);
}

// Without a layer, out and outSize are not written, so check the result before reading them.
bool objSerial::save(LinkedList<objSerial*, 0>* objects, bool binary, unsigned char** out, unsigned long* outSize,
                     int category) {
  if (!s_io || !s_io->saveList) {
    logNoLayer("save");
    return false;
  }
  return s_io->saveList(objects, binary, out, outSize, category);
}
