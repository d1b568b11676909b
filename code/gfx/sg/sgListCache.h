// The base of the untextured lists (lines, points): the record points at
// an array of plain records (its own, from setCount, or the owner's), and
// the node keeps a copy of it, rebuilt whole on every change, that it
// submits as one untextured draw.
#pragma once

#include <cstdint>
#include <cstring>

#include "gfx/sg/sgGeometry.h"
#include "gfx/submit/gfxSubmitter.h"
#include "math/RGBAf.h"
#include "math/Vec3f.h"
#include "platform/memory/MemoryManager.h"

namespace sg {

// A line of a line list and a point of a point list.
struct Line {
  Vec3f from;
  Vec3f to;
  RGBAf colour;
};
struct Point {
  Vec3f position;
  RGBAf colour;
};

// The render side's copy of an owner's array.
template <class T>
class ListCache {
public:
  ListCache() = default;
  ~ListCache() { free(); }
  ListCache(const ListCache&) = delete;
  ListCache& operator=(const ListCache&) = delete;

  // Frees the copy, then copies count records (none for a null array or a
  // count below 1). False, with an empty cache, when memory is refused.
  bool copy(const T* items, int32_t count) {
    free();
    if (!items || count <= 0) return true;
    const unsigned long bytes = static_cast<unsigned long>(count) * sizeof(T);
    m_items = static_cast<T*>(MemoryManager::Alloc(MEM_GFX_SGR, bytes));
    if (!m_items) return false;
    std::memcpy(static_cast<void*>(m_items), items, bytes);
    m_count = count;
    return true;
  }
  void free() {
    MemoryManager::Free(MEM_GFX_SGR, m_items);
    m_items = nullptr;
    m_count = 0;
  }
  const T* items() const { return m_items; }
  int32_t count() const { return m_count; }

private:
  T* m_items = nullptr;
  int32_t m_count = 0;
};

// The node of a list of Items; Self is the registered class.
template <class Self, class Item>
class ItemList : public Geometry {
public:
  class ItemData : public Geometry::Data {
  public:
    ItemData() = default;
    // Frees the array the record owns (setCount's).
    ~ItemData() override { MemoryManager::Free(MEM_GFX_SGR, m_owned); }
    ItemData(const ItemData&) = delete;
    ItemData& operator=(const ItemData&) = delete;

    // Replaces the items by n zeroed items that the record owns (category
    // 6) and sets changed; 0 leaves an empty list. False, the old items
    // kept, when n exceeds the count's range or memory is refused.
    bool setCount(unsigned long n) {
      if (n > static_cast<unsigned long>(INT32_MAX)) return false;
      Item* fresh = nullptr;
      if (n > 0) {
        fresh = static_cast<Item*>(MemoryManager::Alloc(MEM_GFX_SGR, n * sizeof(Item)));
        if (!fresh) return false;
        std::memset(static_cast<void*>(fresh), 0, n * sizeof(Item));
      }
      MemoryManager::Free(MEM_GFX_SGR, m_owned);
      m_owned = fresh;
      items = fresh;
      count = static_cast<int32_t>(n);
      changed = true;
      return true;
    }
    // Writes item i of the owned array and sets changed; false (nothing
    // written) without an owned array or when i is not below the count.
    bool setItem(unsigned long i, const Item& item) {
      if (!m_owned || items != m_owned || i >= static_cast<unsigned long>(count)) return false;
      m_owned[i] = item;
      changed = true;
      return true;
    }

    // The pairs; the node's copy on a change, or as soon as the owner's
    // array is there while the node has none.
    void _sync() override {
      Geometry::Data::_sync();
      auto* list = hxCast<Self>(node);
      if (!list || (!changed && !(items && !list->m_cache.items()))) return;
      list->cacheItems();
      changed = false;
    }
    // Plain values: the owner's array and count, and its change flag.
    const Item* items = nullptr;
    int32_t count = 0;
    bool changed = false;

  private:
    Item* m_owned = nullptr;
  };

  explicit ItemList(Base::Data* data) : Geometry(data) {}

  // A new copy of the record's items (none for a count below 1).
  void cacheItems() {
    const auto* d = static_cast<const ItemData*>(m_data);
    m_cache.copy(d ? d->items : nullptr, d ? d->count : 0);
  }
  // The world matrix, then one untextured draw when there are items.
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override {
    Geometry::_submitEnter(renderer, submitter);
    if (submitter && m_cache.count() > 0) submitter->submit(gfx::CMD_DRAW_UNTEXTURED, static_cast<Self*>(this));
  }
  const Item* getItems() const { return m_cache.items(); }
  int32_t getCount() const { return m_cache.count(); }

private:
  ListCache<Item> m_cache;
};

}  // namespace sg
