// Character set of a string table.
#include "platform/strings/Alphabet.h"

// Keeps a set of UTF-16 units in 128 chains sorted by value. Adding and looking up walk one chain
// and stop at the first larger unit, while listing merges the chains into one ascending run. Nodes
// are taken from and returned to MEM_STRINGS.
bool Alphabet::add(uint16_t c) {
  if (c == 0 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0xA0) return false;
  // link addresses the pointer to patch, so an insert at the head and one in mid-chain are the
  // same case. 0x41, 0xC1 and 0x141 share bucket 0x41, in that order.
  Node** link = &m_buckets[c & (kBucketCount - 1)];
  while (*link && (*link)->ch < c) link = &(*link)->next;
  if (*link && (*link)->ch == c) return false;
  Node* n = static_cast<Node*>(MemoryManager::Alloc(MEM_STRINGS, sizeof(Node)));
  if (!n) return false;
  n->ch = c;
  n->next = *link;
  *link = n;
  ++m_count;
  return true;
}

void Alphabet::addText(const uint16_t* text) {
  if (!text) return;
  for (; *text; ++text) add(*text);
}

bool Alphabet::contains(uint16_t c) const {
  for (const Node* n = m_buckets[c & (kBucketCount - 1)]; n && n->ch <= c; n = n->next)
    if (n->ch == c) return true;
  return false;
}

int Alphabet::getCharacters(uint16_t* out, int max) const {
  if (!out || max <= 0) return 0;
  // Merge the sorted chains: repeatedly take the smallest head.
  const Node* heads[kBucketCount];
  for (int b = 0; b < kBucketCount; ++b) heads[b] = m_buckets[b];
  int written = 0;
  while (written < max) {
    int best = -1;
    for (int b = 0; b < kBucketCount; ++b)
      if (heads[b] && (best < 0 || heads[b]->ch < heads[best]->ch)) best = b;
    if (best < 0) break;
    out[written++] = heads[best]->ch;
    heads[best] = heads[best]->next;
  }
  return written;
}

void Alphabet::clear() {
  for (Node*& head : m_buckets) {
    while (head) {
      Node* next = head->next;
      MemoryManager::Free(MEM_STRINGS, head);
      head = next;
    }
  }
  m_count = 0;
}
