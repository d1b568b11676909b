// Weak references to objects: a ClassRef reads null once its object is gone,
// so holders of listeners, queued events and handles never see a dangling pointer.
#pragma once

#include "platform/memory/MemoryManager.h"

class Object;

// A reference to an Object that the object's destructor clears. Every object
// keeps the references pointing at it in a list, most recently set first.
// Not thread-safe: setting references to one object and destroying it must not
// race (owners that cross threads lock, as the event queue does).
class ClassRef {
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  ClassRef() : _ptr(nullptr), _prev(nullptr), _next(nullptr) {}
  explicit ClassRef(Object* o) : _ptr(nullptr), _prev(nullptr), _next(nullptr) { ClassRef::set(o); }
  ClassRef(const ClassRef& other) : _ptr(nullptr), _prev(nullptr), _next(nullptr) { ClassRef::set(other._ptr); }
  ClassRef& operator=(const ClassRef& other) {
    if (this != &other) set(other._ptr);
    return *this;
  }
  ClassRef& operator=(Object* o) {
    set(o);
    return *this;
  }
  virtual ~ClassRef() { _unlink(); }

  // Leaves the current object's list, then refers to o (joining the head of
  // its list when o is not null). Setting the object already held moves this
  // reference to the head. Overrides learn here that their object is gone:
  // the object's destructor calls set(nullptr) on every reference.
  virtual void set(Object* o);

  Object* get() const { return _ptr; }
  Object* operator->() const { return _ptr; }
  explicit operator bool() const { return _ptr != nullptr; }
  bool operator==(const Object* o) const { return _ptr == o; }
  bool operator!=(const Object* o) const { return _ptr != o; }

  ClassRef* nextRef() const { return _next; }
  ClassRef* prevRef() const { return _prev; }

protected:
  // Takes this reference out of its object's list and clears the pointer,
  // without going through the virtual set.
  void _unlink();

private:
  friend class Object;
  Object* _ptr;
  ClassRef* _prev;
  ClassRef* _next;
};

// A ClassRef typed for a class T derived from Object.
template <class T>
class ClassPtr : public ClassRef {
public:
  ClassPtr() = default;
  ClassPtr(T* o) : ClassRef(static_cast<Object*>(o)) {}
  ClassPtr(const ClassPtr& other) : ClassRef(other) {}
  ClassPtr& operator=(const ClassPtr& other) {
    ClassRef::operator=(other);
    return *this;
  }
  ClassPtr& operator=(T* o) {
    set(static_cast<Object*>(o));
    return *this;
  }

  T* get() const { return static_cast<T*>(ClassRef::get()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  operator T*() const { return get(); }
};
