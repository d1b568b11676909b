// Square matrix of bits, one per (row, column) pair of n things: grid cells
// to redraw, pairs of actors already seen.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/memory/MemoryManager.h"

namespace hxdetail {
// Room of a matrix whose size is fixed by its type; none for a sized-at-run
// time one (its words come from the category).
template <unsigned n>
struct BitMatrixStore {
  uint32_t words[n * ((n + 31u) / 32u)];
};
template <>
struct BitMatrixStore<0u> {};
}  // namespace hxdetail

// BitMatrix<size, category>: n rows of n bits, each row ceil(n / 32) 32-bit
// words; the bit of row r, column c is bit c & 31 of word
// r * wordsPerRow + (c >> 5). With size 0 the matrix is sized by init() and
// its words come from the category; any other size is fixed and held in the
// object. Bits outside the matrix read 0 and cannot be set. No lock.
template <unsigned size = 0u, int category = MEM_MAIN>
class BitMatrix {
  HX_MEMORY_CATEGORY(category)
public:
  BitMatrix() : _size(size), _wordsPerRow((size + 31u) / 32u), _words(nullptr) {
    if constexpr (size != 0u) {
      _words = _store.words;
      clearAll();
    }
  }
  virtual ~BitMatrix() {
    if constexpr (size == 0u) MemoryManager::Free(category, _words);
  }
  BitMatrix(const BitMatrix&) = delete;
  BitMatrix& operator=(const BitMatrix&) = delete;

  // Makes the matrix n by n with every bit clear (n 0: an empty matrix that
  // holds no storage). False, matrix unchanged, when the category refuses
  // the storage or, for a fixed size, n is not that size.
  bool init(unsigned n) {
    if constexpr (size != 0u) {
      if (n != size) return false;
      clearAll();
      return true;
    } else {
      const unsigned perRow = (n + 31u) / 32u;
      uint32_t* words = nullptr;
      if (n) {
        words = static_cast<uint32_t*>(MemoryManager::Alloc(category, _bytes(n, perRow)));
        if (!words) return false;
        std::memset(words, 0, _bytes(n, perRow));
      }
      MemoryManager::Free(category, _words);
      _words = words;
      _size = n;
      _wordsPerRow = perRow;
      return true;
    }
  }

  // Makes this matrix a copy of other (size and every word), whatever their
  // categories; this matrix owns its own words. False, matrix unchanged,
  // when the storage is refused or a fixed size differs from other's.
  template <unsigned otherSize, int otherCategory>
  bool copyFrom(const BitMatrix<otherSize, otherCategory>& other) {
    if (static_cast<const void*>(&other) == static_cast<const void*>(this)) return true;
    if (!init(other.getSize())) return false;
    if (_size) std::memcpy(_words, other.getWords(), _bytes(_size, _wordsPerRow));
    return true;
  }

  // Sets or clears one bit; false (nothing changed) outside the matrix.
  bool set(unsigned row, unsigned column) {
    if (row >= _size || column >= _size) return false;
    _words[_at(row, column)] |= 1u << (column & 31u);
    return true;
  }
  bool clear(unsigned row, unsigned column) {
    if (row >= _size || column >= _size) return false;
    _words[_at(row, column)] &= ~(1u << (column & 31u));
    return true;
  }
  bool test(unsigned row, unsigned column) const {
    return row < _size && column < _size &&
           (_words[_at(row, column)] & (1u << (column & 31u))) != 0;
  }
  // Clears every bit (the size stays).
  void clearAll() {
    if (_size) std::memset(_words, 0, _bytes(_size, _wordsPerRow));
  }
  // Whether any bit is set.
  bool any() const {
    const unsigned long count = static_cast<unsigned long>(_size) * _wordsPerRow;
    for (unsigned long i = 0; i < count; ++i)
      if (_words[i]) return true;
    return false;
  }

  unsigned getSize() const { return _size; }
  unsigned getWordsPerRow() const { return _wordsPerRow; }
  // The size * wordsPerRow words, row after row; null for an empty matrix.
  const uint32_t* getWords() const { return _size ? _words : nullptr; }
  // The words of one row, or null outside the matrix.
  const uint32_t* getRow(unsigned row) const { return row < _size ? _words + _at(row, 0) : nullptr; }

private:
  unsigned long _at(unsigned row, unsigned column) const {
    return static_cast<unsigned long>(row) * _wordsPerRow + (column >> 5);
  }
  static unsigned long _bytes(unsigned n, unsigned perRow) {
    return static_cast<unsigned long>(n) * perRow * sizeof(uint32_t);
  }

  unsigned _size;
  unsigned _wordsPerRow;
  uint32_t* _words;
  [[no_unique_address]] hxdetail::BitMatrixStore<size> _store;
};
