// Root object class: registration, weak-reference clean-up, context lookup.
#include "platform/object/Object.h"

#include <cstring>

#include <strings.h>

#include "platform/object/objNode.h"

HX_CLASS_IMPL_ROOT(Object) {}

void Base::destroy() { delete this; }

void Base::_resetValue(const ClassValue* value, unsigned int index) {
  if (!value) return;
  if (value->hasDefault()) {
    value->set(this, value->getDefaultData());
    return;
  }
  if (value->getValueType() == VAL_FILE) {
    // No default: the reference (or every reference of the array) becomes none.
    HX_FILE_REF* refs = static_cast<HX_FILE_REF*>(value->getMemberAddress(this));
    unsigned n = value->getCount() ? value->getCount() : 1;
    if (index != ~0u && index < n) {
      refs[index] = kNoFile;
    } else {
      for (unsigned i = 0; i < n; ++i) refs[i] = kNoFile;
    }
  }
}

Object::~Object() {
  while (_refs) _refs->set(nullptr);
}

objNode* Object::_findContext(const Object* object, const char* name) {
  if (!object || !name) return nullptr;
  static const Class* s_contextClass = nullptr;
  if (!s_contextClass) s_contextClass = Class::getClass("inpContext");
  if (!s_contextClass) return nullptr;
  for (const Class* c = object->getClass(); c; c = c->getParent()) {
    for (const Class::ManagedNode* n = c->getManagedObjects(); n; n = n->next) {
      Base* b = n->object;
      if (!b || !b->getClass()->isA(s_contextClass)) continue;
      // Every input context is a named tree node.
      objNode* node = static_cast<objNode*>(static_cast<Object*>(b));
      const char* full = node->getName();
      if (!full) continue;
      if (strcasecmp(full, name) == 0) return node;
      // A declared context is named "Owner::name" once set up; callers may
      // name it by its own part.
      const char* own = full;
      for (const char* p = full; (p = strstr(p, "::")) != nullptr; p += 2) own = p + 2;
      if (own != full && strcasecmp(own, name) == 0) return node;
    }
  }
  return nullptr;
}
