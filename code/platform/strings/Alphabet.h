// A set of UTF-16 characters, gathered from the texts a string table adds at
// run time while its collect switch is set (to learn which glyphs are used).
#pragma once

#include <cstdint>

#include "platform/memory/MemoryManager.h"

// 128 buckets chosen by a character's low 7 bits, each a chain sorted by
// code point. No lock.
class Alphabet {
  HX_MEMORY_CATEGORY(MEM_STRINGS)
public:
  enum { kBucketCount = 128 };

  Alphabet() {}
  ~Alphabet() { clear(); }
  Alphabet(const Alphabet&) = delete;
  Alphabet& operator=(const Alphabet&) = delete;

  // Adds c; false when it was present, is skipped (U+0000, tab, line feed,
  // carriage return, U+00A0) or memory is refused.
  bool add(uint16_t c);
  // Adds every character of a terminated text (null: nothing).
  void addText(const uint16_t* text);
  bool contains(uint16_t c) const;
  int getCount() const { return m_count; }
  // Up to max characters in ascending order into out; answers the number written.
  int getCharacters(uint16_t* out, int max) const;
  // Frees every node.
  void clear();

private:
  struct Node {
    uint16_t ch;
    Node* next;
  };
  Node* m_buckets[kBucketCount] = {};
  int m_count = 0;
};
