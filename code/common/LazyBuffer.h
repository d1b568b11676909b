// Growable byte buffer that always keeps one zero byte after its content, so
// the content can be read as text.
#pragma once

#include <cstring>

#include "platform/memory/MemoryManager.h"

// LazyBuffer<T, category>, used with T = unsigned char: data, growth step,
// used count and capacity, all in bytes. Storage comes from the category;
// the buffer object itself from category 0. No lock.
template <class T = unsigned char, int category = MEM_MAIN>
class LazyBuffer {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // Growth step in bytes (0 is taken as 1). No storage until the first append.
  explicit LazyBuffer(unsigned long step)
      : _data(nullptr), _step(step ? step : 1), _used(0), _capacity(0) {}
  // Releases the storage.
  virtual ~LazyBuffer() { MemoryManager::Free(category, _data); }
  LazyBuffer(const LazyBuffer&) = delete;
  LazyBuffer& operator=(const LazyBuffer&) = delete;

  // Copies n bytes after the content and keeps a zero byte after them. When
  // used + n reaches the capacity, the capacity becomes
  // step * ((used + n + 1) / step + 1). False (buffer unchanged) when the
  // category refuses the storage, or for a null source with n > 0.
  bool append(const void* source, unsigned long n) {
    if (!source) return n == 0;
    if (n > ~0ul - _used - 1) return false;
    const unsigned char* src = static_cast<const unsigned char*>(source);
    if (_used + n >= _capacity) {
      // A source inside the buffer itself is read from the new storage.
      const bool inside = _data && src >= _data && src < _data + _capacity;
      const unsigned long offset = inside ? static_cast<unsigned long>(src - _data) : 0;
      const unsigned long blocks = (_used + n + 1) / _step + 1;
      if (blocks > ~0ul / _step) return false;
      const unsigned long capacity = _step * blocks;
      unsigned char* data = static_cast<unsigned char*>(MemoryManager::Alloc(category, capacity));
      if (!data) return false;
      if (_data) std::memcpy(data, _data, _used + 1);
      MemoryManager::Free(category, _data);
      _data = data;
      _capacity = capacity;
      if (inside) src = _data + offset;
    }
    if (n) std::memmove(_data + _used, src, n);
    _used += n;
    _data[_used] = 0;
    return true;
  }
  // Content empty again; the storage is kept.
  void clear() {
    _used = 0;
    if (_data) _data[0] = 0;
  }
  // Content empty and storage released.
  void release() {
    MemoryManager::Free(category, _data);
    _data = nullptr;
    _used = _capacity = 0;
  }

  // The content (null before the first append), followed by a zero byte.
  unsigned char* getData() const { return _data; }
  // The content as text ("" when there is no storage yet).
  const char* getText() const { return _data ? reinterpret_cast<const char*>(_data) : ""; }
  unsigned long getSize() const { return _used; }
  unsigned long getCapacity() const { return _capacity; }
  unsigned long getStep() const { return _step; }

protected:
  unsigned char* _data;
  unsigned long _step;
  unsigned long _used;
  unsigned long _capacity;
};
