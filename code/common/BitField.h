// Growable set of bits: bit i is bit (i & 31) of 32-bit word (i >> 5).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/memory/MemoryManager.h"

// BitField<category>: words from the category. Bits beyond the size read 0.
template <int category = MEM_MAIN>
class BitField {
  HX_MEMORY_CATEGORY(category)
public:
  BitField() : _words(nullptr), _wordCount(0) {}
  virtual ~BitField() { MemoryManager::Free(category, _words); }
  BitField(const BitField&) = delete;
  BitField& operator=(const BitField&) = delete;

  // Makes room for bits [0, bitCount) (new bits 0, never shrinks); false when
  // the category refuses the storage.
  bool reserve(unsigned bitCount) {
    const unsigned words = (bitCount + 31u) >> 5;
    if (words <= _wordCount) return true;
    uint32_t* w = static_cast<uint32_t*>(MemoryManager::Alloc(category, words * sizeof(uint32_t)));
    if (!w) return false;
    if (_wordCount) std::memcpy(w, _words, _wordCount * sizeof(uint32_t));
    std::memset(w + _wordCount, 0, (words - _wordCount) * sizeof(uint32_t));
    MemoryManager::Free(category, _words);
    _words = w;
    _wordCount = words;
    return true;
  }
  // Sets bit i, growing as needed; false when storage is refused.
  bool set(unsigned i) {
    if (!reserve(i + 1)) return false;
    _words[i >> 5] |= 1u << (i & 31u);
    return true;
  }
  void clear(unsigned i) {
    if ((i >> 5) < _wordCount) _words[i >> 5] &= ~(1u << (i & 31u));
  }
  bool test(unsigned i) const {
    return (i >> 5) < _wordCount && (_words[i >> 5] & (1u << (i & 31u))) != 0;
  }
  // Clears every bit (storage kept).
  void clearAll() {
    if (_wordCount) std::memset(_words, 0, _wordCount * sizeof(uint32_t));
  }
  // Lowest clear bit at or above from (may lie beyond the current size).
  unsigned findFirstClear(unsigned from = 0) const {
    for (unsigned w = from >> 5; w < _wordCount; ++w) {
      if (_words[w] == 0xFFFFFFFFu) continue;
      for (unsigned b = (w == (from >> 5) ? (from & 31u) : 0u); b < 32u; ++b)
        if (!(_words[w] & (1u << b))) return (w << 5) | b;
    }
    const unsigned end = _wordCount << 5;
    return from > end ? from : end;
  }
  // Bits with room (a multiple of 32).
  unsigned getBitCount() const { return _wordCount << 5; }
  const uint32_t* getWords() const { return _words; }

private:
  uint32_t* _words;
  unsigned _wordCount;
};
