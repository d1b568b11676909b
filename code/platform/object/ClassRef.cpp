// Linking and unlinking of weak references in their object's list.
#include "platform/object/ClassRef.h"

#include "platform/object/Object.h"

void ClassRef::_unlink() {
  if (_ptr) {
    if (_next) _next->_prev = _prev;
    if (_prev)
      _prev->_next = _next;
    else
      _ptr->_refs = _next;
  }
  _prev = nullptr;
  _next = nullptr;
  _ptr = nullptr;
}

void ClassRef::set(Object* o) {
  _unlink();
  _ptr = o;
  if (o) {
    ClassRef* head = o->_refs;
    if (head) head->_prev = this;
    _next = head;
    o->_refs = this;
  }
}
