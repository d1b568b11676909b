// Root of every reflected object: the class record's root and the target of
// weak references, which its destructor clears.
#pragma once

#include "platform/object/Base.h"
#include "platform/object/ClassRef.h"
#include "platform/reflect/Register.h"

class objNode;

class Object : public Base {
  HX_CLASS(Object)
public:
  Object() : _refs(nullptr) {}
  // Clears every weak reference to this object, most recently set first,
  // through each reference's virtual set (so listeners learn of the end).
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The first weak reference pointing at this object (null when none).
  ClassRef* getFirstRef() const { return _refs; }

  // The input context of that name (case-insensitive) among the objects
  // registered on the object's class, then on its ancestors; null when none.
  // The result is an inpContext.
  static objNode* _findContext(const Object* object, const char* name);

private:
  friend class ClassRef;
  ClassRef* _refs;
};
