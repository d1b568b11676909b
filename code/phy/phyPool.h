// Record pools of the physics step: fixed-size records in blocks of a fixed
// count, each block with a bit map of free records (bit set: free). They grow
// by whole blocks from memory category 7 and are reset wholesale each frame.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/memory/MemoryManager.h"

namespace phy {

template <class T, int kBlockCount>
class BlockPool {
  static_assert(std::is_trivially_copyable_v<T>, "pool records are plain data");

public:
  static constexpr int kWords = (kBlockCount + 31) / 32;

  BlockPool() : m_first(nullptr), m_current(nullptr) {}
  ~BlockPool() { release(); }
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // A zeroed record; null when category 7 refuses a new block.
  T* alloc() {
    for (Block* b = m_current ? m_current : m_first; b; b = b->next) {
      if (T* r = b->take()) {
        m_current = b;
        return r;
      }
    }
    Block* b = static_cast<Block*>(MemoryManager::Alloc(MEM_PHY_SYS, sizeof(Block)));
    if (!b) return nullptr;
    b->clear();
    b->next = nullptr;
    if (!m_first) {
      m_first = b;
    } else {
      Block* last = m_first;
      while (last->next) last = last->next;
      last->next = b;
    }
    m_current = b;
    return b->take();
  }

  // Gives one record back (records of other pools are ignored).
  void free(T* record) {
    for (Block* b = m_first; b; b = b->next) {
      if (record >= b->records && record < b->records + kBlockCount) {
        const int i = static_cast<int>(record - b->records);
        b->freeBits[i >> 5] |= 1u << (i & 31);
        if (!m_current || b < m_current) m_current = m_first;
        return;
      }
    }
  }

  // Marks every record of every block free.
  void reset() {
    for (Block* b = m_first; b; b = b->next) b->clear();
    m_current = m_first;
  }

  // Returns every block to category 7.
  void release() {
    while (m_first) {
      Block* next = m_first->next;
      MemoryManager::Free(MEM_PHY_SYS, m_first);
      m_first = next;
    }
    m_current = nullptr;
  }

  int getBlockCount() const {
    int n = 0;
    for (Block* b = m_first; b; b = b->next) ++n;
    return n;
  }

private:
  struct Block {
    T records[kBlockCount];
    uint32_t freeBits[kWords];
    Block* next;

    void clear() {
      std::memset(freeBits, 0, sizeof(freeBits));
      for (int i = 0; i < kBlockCount; ++i) freeBits[i >> 5] |= 1u << (i & 31);
    }
    T* take() {
      for (int w = 0; w < kWords; ++w) {
        if (!freeBits[w]) continue;
        const int bit = __builtin_ctz(freeBits[w]);
        freeBits[w] &= ~(1u << bit);
        T* r = &records[(w << 5) + bit];
        std::memset(static_cast<void*>(r), 0, sizeof(T));
        return r;
      }
      return nullptr;
    }
  };

  Block* m_first;
  Block* m_current;
};

}  // namespace phy
