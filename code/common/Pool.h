// Chunked object pool with stable indices: objects are made a chunk at a time
// from the pool's memory category and recycled through a queue of free slots.
#pragma once

#include <new>

#include "platform/memory/MemoryManager.h"

namespace hxdetail {
// Category of a pool's object array: the element class's own category when
// it names one (HX_MEMORY_CATEGORY), else the pool's.
template <class T, int category>
constexpr int poolArrayCategory() {
  if constexpr (requires { T::s_memCategory; })
    return T::s_memCategory;
  else
    return category;
}
}  // namespace hxdetail

// The part of every pool that does not depend on the element type, so the
// slot and chunk logic is compiled once, not once per pool type.
class PoolBase {
public:
  // One slot per object: in use, the object, the next free slot.
  struct PoolDataNode {
    unsigned char inUse;
    int index;  // the object's pool index
    void* object;
    PoolDataNode* next;
  };
  // One chunk: its object count, base index, slots and objects.
  struct PoolNode {
    int count;
    int base;
    PoolDataNode* slots;
    unsigned char* objects;
    PoolNode* next;
  };

  // Objects currently handed out.
  int getCount() const { return _count; }
  // Objects in all chunks (the number of valid indices).
  int getSize() const { return _currSize; }
  int getInitSize() const { return _initSize; }
  int getGrowSize() const { return _growSize; }

protected:
  // What a pool needs to know of its element type.
  struct Type {
    unsigned elemSize;
    int category;       // chunk records and slots
    int arrayCategory;  // the object array
    void (*construct)(void* objects, int count);
    void (*destroy)(void* objects, int count);
  };

  PoolBase(int initSize, int growSize)
      : _initSize(initSize), _growSize(growSize), _currSize(0), _count(0), _poolListHead(nullptr),
        _poolListTail(nullptr), _freeListHead(nullptr), _freeListTail(nullptr) {}
  ~PoolBase() {}
  PoolBase(const PoolBase&) = delete;
  PoolBase& operator=(const PoolBase&) = delete;

  inline void _clear(const Type& t);
  inline bool _addChunk(const Type& t, int count);
  inline void* _alloc(const Type& t, int* index);
  inline void* _allocAt(const Type& t, int index);
  inline PoolDataNode* _slotOf(const Type& t, const void* object, PoolNode** chunk) const;
  inline PoolDataNode* _slotAt(int index) const;
  inline void _release(PoolDataNode* slot);

  int _initSize;
  int _growSize;
  int _currSize;
  int _count;
  PoolNode* _poolListHead;
  PoolNode* _poolListTail;
  PoolDataNode* _freeListHead;
  PoolDataNode* _freeListTail;
};

// Pool<T, category>: T must be default-constructible. Objects are constructed
// once when their chunk is made and destroyed when the pool is cleared or
// destroyed; handing out and returning an object neither constructs nor
// destroys it (a reused object keeps what its previous user left in it).
// Usable only after initialize(). No lock: the owner guards shared pools.
template <class T, int category = MEM_MAIN>
class Pool : public PoolBase {
  HX_MEMORY_CATEGORY(category)
public:
  // Sizes of the first chunk and of each further one (grow 0: never grows).
  Pool(int initSize, int growSize) : PoolBase(initSize, growSize) {}
  // Destroys every object and releases every chunk.
  virtual ~Pool() { _clear(s_type); }

  // Empties the pool (every object destroyed, every index invalid) and makes
  // the first chunk of initSize objects.
  virtual void initialize() {
    _clear(s_type);
    if (_initSize > 0) _addChunk(s_type, _initSize);
  }

  // Takes the oldest free slot, growing by growSize when none is free; null
  // when the pool may not grow or its category refuses the chunk. The index
  // (stable while the object is out) is stored through index when given.
  T* alloc(int* index = nullptr) { return static_cast<T*>(_alloc(s_type, index)); }
  // Takes the slot of a given index, growing the pool to reach it (even with
  // grow 0); null when that slot is in use, index < 0 or storage is refused.
  T* allocAt(int index) { return static_cast<T*>(_allocAt(s_type, index)); }
  // Returns an object to the tail of the free queue; objects not from this
  // pool and slots already free are ignored.
  void free(T* object) {
    if (PoolDataNode* slot = _slotOf(s_type, object, nullptr)) _release(slot);
  }
  // Returns the object of an index (ignored when out of range or free).
  void freeIndex(int index) {
    if (PoolDataNode* slot = _slotAt(index)) _release(slot);
  }
  // The object of an index when it is handed out, else null.
  T* get(int index) const {
    PoolDataNode* slot = _slotAt(index);
    return slot && slot->inUse ? static_cast<T*>(slot->object) : nullptr;
  }
  // Index of an object of this pool (handed out or not), or -1.
  int getIndex(const T* object) const {
    PoolDataNode* slot = _slotOf(s_type, object, nullptr);
    return slot ? slot->index : -1;
  }
  // True when the object is from this pool and handed out.
  bool isInUse(const T* object) const {
    PoolDataNode* slot = _slotOf(s_type, object, nullptr);
    return slot && slot->inUse;
  }

private:
  static void _construct(void* objects, int count) {
    T* o = static_cast<T*>(objects);
    for (int i = 0; i < count; ++i) ::new (static_cast<void*>(o + i)) T();
  }
  static void _destroy(void* objects, int count) {
    T* o = static_cast<T*>(objects);
    for (int i = 0; i < count; ++i) o[i].~T();
  }
  static constexpr Type s_type = {sizeof(T), category, hxdetail::poolArrayCategory<T, category>(),
                                  &_construct, &_destroy};
};

// ---------------------------------------------------------------------------

inline void PoolBase::_clear(const Type& t) {
  PoolNode* chunk = _poolListHead;
  while (chunk) {
    PoolNode* next = chunk->next;
    t.destroy(chunk->objects, chunk->count);
    MemoryManager::Free(t.arrayCategory, chunk->objects);
    MemoryManager::Free(t.category, chunk);  // the record and its slots
    chunk = next;
  }
  _poolListHead = _poolListTail = nullptr;
  _freeListHead = _freeListTail = nullptr;
  _currSize = 0;
  _count = 0;
}

inline bool PoolBase::_addChunk(const Type& t, int count) {
  if (count <= 0) return false;
  const unsigned long n = static_cast<unsigned long>(count);
  PoolNode* chunk = static_cast<PoolNode*>(
      MemoryManager::Alloc(t.category, sizeof(PoolNode) + n * sizeof(PoolDataNode)));
  if (!chunk) return false;
  unsigned char* objects =
      static_cast<unsigned char*>(MemoryManager::Alloc(t.arrayCategory, n * t.elemSize));
  if (!objects) {
    MemoryManager::Free(t.category, chunk);
    return false;
  }
  t.construct(objects, count);
  chunk->count = count;
  chunk->base = _currSize;
  chunk->slots = reinterpret_cast<PoolDataNode*>(chunk + 1);
  chunk->objects = objects;
  chunk->next = nullptr;
  // Slots go to the head of the free queue in index order, so a fresh chunk
  // hands out its highest index first.
  for (int i = 0; i < count; ++i) {
    PoolDataNode* slot = &chunk->slots[i];
    slot->inUse = 0;
    slot->index = chunk->base + i;
    slot->object = objects + static_cast<unsigned long>(i) * t.elemSize;
    slot->next = _freeListHead;
    if (!_freeListHead) _freeListTail = slot;
    _freeListHead = slot;
  }
  if (_poolListTail)
    _poolListTail->next = chunk;
  else
    _poolListHead = chunk;
  _poolListTail = chunk;
  _currSize += count;
  return true;
}

inline void* PoolBase::_alloc(const Type& t, int* index) {
  if (!_freeListHead && (_growSize <= 0 || !_addChunk(t, _growSize))) {
    if (index) *index = -1;
    return nullptr;
  }
  PoolDataNode* slot = _freeListHead;
  _freeListHead = slot->next;
  if (!_freeListHead) _freeListTail = nullptr;
  slot->next = nullptr;
  slot->inUse = 1;
  ++_count;
  if (index) *index = slot->index;
  return slot->object;
}

inline void* PoolBase::_allocAt(const Type& t, int index) {
  if (index < 0) return nullptr;
  if (index >= _currSize) {
    const int need = index - _currSize + 1;
    if (!_addChunk(t, need > _growSize ? need : _growSize)) return nullptr;
  }
  PoolDataNode* slot = _slotAt(index);
  if (!slot || slot->inUse) return nullptr;
  // Take the slot out of the free queue wherever it stands.
  PoolDataNode* prev = nullptr;
  for (PoolDataNode* at = _freeListHead; at && at != slot; at = at->next) prev = at;
  if (prev)
    prev->next = slot->next;
  else
    _freeListHead = slot->next;
  if (_freeListTail == slot) _freeListTail = prev;
  slot->next = nullptr;
  slot->inUse = 1;
  ++_count;
  return slot->object;
}

inline PoolBase::PoolDataNode* PoolBase::_slotOf(const Type& t, const void* object,
                                                 PoolNode** owner) const {
  const unsigned char* o = static_cast<const unsigned char*>(object);
  for (PoolNode* chunk = _poolListHead; chunk; chunk = chunk->next) {
    const unsigned char* begin = chunk->objects;
    const unsigned char* end = begin + static_cast<unsigned long>(chunk->count) * t.elemSize;
    if (o >= begin && o < end) {
      const unsigned long offset = static_cast<unsigned long>(o - begin);
      if (offset % t.elemSize != 0) return nullptr;
      if (owner) *owner = chunk;
      return &chunk->slots[offset / t.elemSize];
    }
  }
  return nullptr;
}

inline PoolBase::PoolDataNode* PoolBase::_slotAt(int index) const {
  if (index < 0 || index >= _currSize) return nullptr;
  for (PoolNode* chunk = _poolListHead; chunk; chunk = chunk->next)
    if (index >= chunk->base && index < chunk->base + chunk->count)
      return &chunk->slots[index - chunk->base];
  return nullptr;
}

inline void PoolBase::_release(PoolDataNode* slot) {
  if (!slot->inUse) return;
  slot->inUse = 0;
  slot->next = nullptr;
  --_count;
  if (_freeListTail)
    _freeListTail->next = slot;
  else
    _freeListHead = slot;
  _freeListTail = slot;
}
