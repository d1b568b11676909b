// Object pointers indexed by a 16-bit object id; grows to the highest id set.
#pragma once

#include <cstring>

#include "platform/memory/MemoryManager.h"

// ObjectTable<T, category>: the table does not own the objects. No lock.
template <class T, int category = MEM_MAIN>
class ObjectTable {
  HX_MEMORY_CATEGORY(category)
public:
  static constexpr unsigned kMaxIds = 65536;

  ObjectTable() : _objects(nullptr), _size(0), _count(0) {}
  virtual ~ObjectTable() { MemoryManager::Free(category, _objects); }
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  // The object of an id, or null.
  T* get(unsigned short id) const { return id < _size ? _objects[id] : nullptr; }
  // Stores object under id (null clears it); false when storage is refused.
  bool set(unsigned short id, T* object) {
    if (id >= _size) {
      if (!object) return true;
      unsigned size = _size ? _size : 64u;
      while (size <= id) size *= 2;
      if (size > kMaxIds) size = kMaxIds;
      T** o = static_cast<T**>(MemoryManager::Alloc(category, size * sizeof(T*)));
      if (!o) return false;
      if (_size) std::memcpy(o, _objects, _size * sizeof(T*));
      std::memset(o + _size, 0, (size - _size) * sizeof(T*));
      MemoryManager::Free(category, _objects);
      _objects = o;
      _size = size;
    }
    if (_objects[id] && !object) --_count;
    if (!_objects[id] && object) ++_count;
    _objects[id] = object;
    return true;
  }
  void remove(unsigned short id) { set(id, nullptr); }
  // Forgets every object (storage kept).
  void clear() {
    if (_size) std::memset(_objects, 0, _size * sizeof(T*));
    _count = 0;
  }
  // Ids set.
  unsigned getCount() const { return _count; }
  // Ids with room (every id below it can be read).
  unsigned getSize() const { return _size; }

private:
  T** _objects;
  unsigned _size;
  unsigned _count;
};
