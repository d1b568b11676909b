// Block pool of small fixed-size records: records are taken one at a time
// from blocks with a free-bit mask each and all given back at once by a reset.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/memory/MemoryManager.h"

// ObjectArena<T, category, blockSize, alignment>: each block holds
// blockSize / sizeof(T) records, taken from the category together with the
// block's header and mask. A record is zero-filled when taken and never
// destroyed: T must be a plain record. Records are never given back one by
// one; reset() frees them all and keeps the blocks. No lock.
template <class T, int category, unsigned blockSize, unsigned alignment = 16>
class ObjectArena {
  HX_MEMORY_CATEGORY(category)
public:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "arena records are zero-filled and never destroyed");
  static_assert(alignment >= alignof(T) && alignment <= 16 && (alignment & (alignment - 1)) == 0,
                "records are aligned to a power of two the memory categories can give (16 at most)");
  static_assert(blockSize >= sizeof(T), "a block must hold at least one record");

  // Records per block, and the length of a block's free mask in 32-bit words
  // (one word more than the whole words the records fill).
  static constexpr unsigned kPerBlock = blockSize / sizeof(T);
  static constexpr unsigned kMaskWords = kPerBlock / 32u + 1u;

  // Makes room for initialBlocks blocks at once; blocks the category refuses
  // are simply not there (alloc makes them later).
  explicit ObjectArena(unsigned initialBlocks = 0)
      : _first(nullptr), _last(nullptr), _current(nullptr), _freeCount(0), _blockCount(0) {
    for (unsigned i = 0; i < initialBlocks && _newBlock(); ++i) {
    }
    _current = _first;
  }
  virtual ~ObjectArena() {
    for (Block* b = _first; b;) {
      Block* next = b->next;
      MemoryManager::Free(category, b);
      b = next;
    }
  }
  ObjectArena(const ObjectArena&) = delete;
  ObjectArena& operator=(const ObjectArena&) = delete;

  // A zero-filled record, or null when every block is taken and the
  // category refuses a new one (the arena is unchanged then).
  T* alloc() {
    if (_freeCount == 0) {
      Block* b = _newBlock();
      if (!b) return nullptr;
      _current = b;
    }
    if (_current->freeCount == 0) {
      // The next block with a free record, in list order, wrapping round.
      Block* b = _current;
      do {
        b = b->next ? b->next : _first;
      } while (b->freeCount == 0 && b != _current);
      _current = b;
    }
    Block* b = _current;
    // Records only become free again by a reset, so the first word that
    // still has a free bit never moves back.
    unsigned w = b->firstWord;
    while (b->mask[w] == 0) ++w;
    b->firstWord = w;
    const unsigned bit = static_cast<unsigned>(__builtin_ctz(b->mask[w]));
    b->mask[w] &= ~(1u << bit);
    --b->freeCount;
    --_freeCount;
    T* record = b->records() + (w * 32u + bit);
    std::memset(static_cast<void*>(record), 0, sizeof(T));
    return record;
  }

  // Frees every record; the blocks stay for reuse, the first becomes current.
  // Records are taken block after block from the first, so the blocks past
  // the current one are still whole and only those up to it are refilled.
  void reset() {
    for (Block* b = _first; b; b = b->next) {
      _fill(b);
      if (b == _current) break;
    }
    _freeCount = _blockCount * kPerBlock;
    _current = _first;
  }

  // Records that can be taken without a new block.
  unsigned getFreeCount() const { return _freeCount; }
  unsigned getBlockCount() const { return _blockCount; }
  // Records taken since the last reset.
  unsigned getUsedCount() const { return _blockCount * kPerBlock - _freeCount; }

private:
  // A block: the header, its free mask (bit k of word j set = record 32j + k
  // free), then the records, all in one allocation.
  struct Block {
    Block* next;
    unsigned freeCount;
    unsigned firstWord;  // no free bit below this mask word
    uint32_t mask[kMaskWords];
    T* records() {
      return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(this) + kRecordsAt);
    }
  };
  static constexpr unsigned long kRecordsAt = (sizeof(Block) + alignment - 1) / alignment * alignment;

  static void _fill(Block* b) {
    for (unsigned w = 0; w < kMaskWords; ++w) {
      const unsigned first = w * 32u;
      const unsigned n = first >= kPerBlock ? 0u : (kPerBlock - first >= 32u ? 32u : kPerBlock - first);
      b->mask[w] = n == 32u ? 0xFFFFFFFFu : ((1u << n) - 1u);
    }
    b->freeCount = kPerBlock;
    b->firstWord = 0;
  }

  // Appends a fresh block with every record free; null when refused.
  Block* _newBlock() {
    void* p = MemoryManager::Alloc(category, kRecordsAt + static_cast<unsigned long>(kPerBlock) * sizeof(T));
    if (!p) return nullptr;
    Block* b = ::new (p) Block;
    b->next = nullptr;
    _fill(b);
    if (_last) _last->next = b;
    else _first = b;
    _last = b;
    ++_blockCount;
    _freeCount += kPerBlock;
    return b;
  }

  Block* _first;
  Block* _last;
  Block* _current;
  unsigned _freeCount;
  unsigned _blockCount;
};
