// Named roots of a context: a hash of weak references by case-insensitive name.
#include "engine/game/enNamedRoots.h"

#include <cstring>
#include <strings.h>

#include "platform/log/logServer.h"

enNamedRoots::enNamedRoots(objNode* owner) : m_owner(owner), m_pool(kPoolInit, kPoolGrow) {
  for (NamedRoot*& b : m_buckets) b = nullptr;
  m_pool.initialize();
}

// Each entry's reference was made with new in add, so it is deleted here by hand; the pool gets
// back only the entry itself.
enNamedRoots::~enNamedRoots() {
  for (NamedRoot*& head : m_buckets) {
    while (NamedRoot* e = head) {
      head = e->next;
      delete e->object;
      e->object = nullptr;
      m_pool.freeIndex(e->poolIndex);
    }
  }
}

// Folding covers ASCII letters only. For "A" or "a" the hash is 5381 * 33 + 97 = 177670, and
// modulo 97 that gives bucket 63. The name must not be null.
unsigned enNamedRoots::bucketOf(const char* name) {
  unsigned h = 5381u;
  for (const char* p = name; *p; ++p) {
    char c = *p;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    h = h * 33u + unsigned(int(static_cast<signed char>(c)));
  }
  return h % kBucketCount;
}

bool enNamedRoots::isValidName(const char* name) {
  // A longer name could never be found again once cut to 511 characters.
  return name && *name && strlen(name) < kNameSize && objNode::ValidateName(name);
}

// On a hit, link receives the address of the pointer that leads to the entry, either the bucket
// head or the previous entry's next. That lets remove unlink with one assignment in both cases. On
// a miss link is left untouched.
enNamedRoots::NamedRoot* enNamedRoots::_findEntry(const char* name, NamedRoot*** link) const {
  NamedRoot* const* l = &m_buckets[bucketOf(name)];
  for (NamedRoot* e = *l; e; l = &e->next, e = e->next) {
    if (strncasecmp(e->name, name, kNameSize) == 0) {
      if (link) *link = const_cast<NamedRoot**>(l);
      return e;
    }
  }
  return nullptr;
}

void enNamedRoots::_notify() {
  if (m_owner) m_owner->_onNamedRootChanged();
}

bool enNamedRoots::add(const char* name, const objNode* object) {
  if (!isValidName(name)) {
    TW_LOG_ERROR("^Y%s^^: Invalid name.\f", name ? name : "");
    return false;
  }
  objNode* target = const_cast<objNode*>(object);
  if (NamedRoot* e = _findEntry(name, nullptr)) {
    objNode* held = e->object->get();
    // The name outlives its object: an entry whose weak reference has gone null is filled again in
    // place, so no second entry for the name is made.
    if (!held) {
      e->object->set(target);
      _notify();
      return true;
    }
    if (held != object) {
      TW_LOG_ERROR("^Y%s^^: A root with that name already exists.\f", name);
      return false;
    }
    return true;
  }
  ClassPtr<objNode>* ref = new ClassPtr<objNode>();
  if (!ref) return false;
  ref->set(target);
  int index = -1;
  NamedRoot* e = m_pool.alloc(&index);
  if (!e) {
    delete ref;
    return false;
  }
  strncpy(e->name, name, kNameSize - 1);
  e->name[kNameSize - 1] = 0;
  e->object = ref;
  e->poolIndex = index;
  NamedRoot*& head = m_buckets[bucketOf(name)];
  e->next = head;
  head = e;
  _notify();
  return true;
}

bool enNamedRoots::remove(const char* name, const objNode* object) {
  if (!isValidName(name)) return false;
  NamedRoot** link = nullptr;
  NamedRoot* e = _findEntry(name, &link);
  // Only the object that holds the name can give it up. A dead entry reads as null here and so
  // does not match a live object.
  if (!e || e->object->get() != object) return false;
  *link = e->next;
  e->next = nullptr;
  delete e->object;
  e->object = nullptr;
  m_pool.freeIndex(e->poolIndex);
  _notify();
  return true;
}

objNode* enNamedRoots::find(const char* name) const {
  if (!isValidName(name)) return nullptr;
  const NamedRoot* e = _findEntry(name, nullptr);
  return e ? e->object->get() : nullptr;
}
