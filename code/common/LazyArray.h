// Counted array whose storage comes from a memory category; its destructor
// releases the storage and zeroes the count.
#pragma once

#include <new>

#include "platform/memory/MemoryManager.h"

// LazyArray<T, category>: a count and a data pointer. No lock.
template <class T, int category = MEM_MAIN>
class LazyArray {
  HX_MEMORY_CATEGORY(category)
public:
  LazyArray() : _count(0), _data(nullptr) {}
  virtual ~LazyArray() { clear(); }
  LazyArray(const LazyArray&) = delete;
  LazyArray& operator=(const LazyArray&) = delete;

  // Makes the array count elements long: existing elements are kept (up to
  // count), new ones default-constructed. False (array unchanged) when the
  // category refuses the storage. count 0 releases the storage.
  bool resize(int count) {
    if (count <= 0) {
      clear();
      return true;
    }
    if (count == _count) return true;
    T* data = static_cast<T*>(MemoryManager::Alloc(category, sizeof(T) * static_cast<unsigned long>(count)));
    if (!data) return false;
    const int keep = count < _count ? count : _count;
    for (int i = 0; i < keep; ++i) ::new (static_cast<void*>(data + i)) T(static_cast<T&&>(_data[i]));
    for (int i = keep; i < count; ++i) ::new (static_cast<void*>(data + i)) T();
    clear();
    _data = data;
    _count = count;
    return true;
  }
  // Destroys the elements, releases the storage, count 0.
  void clear() {
    for (int i = 0; i < _count; ++i) _data[i].~T();
    MemoryManager::Free(category, _data);
    _data = nullptr;
    _count = 0;
  }

  int getCount() const { return _count; }
  T* getData() const { return _data; }
  // Element i (0 <= i < getCount()).
  T& operator[](int i) const { return _data[i]; }
  T* begin() const { return _data; }
  T* end() const { return _data + _count; }

private:
  int _count;
  T* _data;
};
