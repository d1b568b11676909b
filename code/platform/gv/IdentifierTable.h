// Interning table of data-file names: one case-insensitive entry per name, one
// reference-counted record per spelling, so a document writes back what it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/gv/Identifier.h"
#include "platform/memory/MemoryManager.h"

// Names are looked up ignoring ASCII case; each distinct spelling keeps its own
// tag (0..254). Nodes live in numbered slots that hand out their highest index
// first, so the indices written into binary files count down from the first
// block's size. The table has no lock: its owner serialises every use.
template <int category>
class IdentifierTable {
public:
  struct Spelling {
    Spelling* next;    // older spelling of the same name
    int32_t refCount;  // interned references
    uint32_t length;   // bytes of text, without the NUL
    uint8_t tag;
    char text[1];      // NUL-ended copy, allocated with the record
  };

  struct Node {
    uint32_t index;      // slot number: the index part of the node's identifiers
    uint8_t nextTag;     // tag for the next new spelling
    uint8_t inUse;
    Spelling* spellings; // newest first
    Node* chainNext;     // next node of the bucket
    Node* freePrev;      // free-queue links while the slot is free
    Node* freeNext;
  };

  // bucketCount buckets; slots come in blocks of firstBlock, then growth.
  IdentifierTable(uint32_t bucketCount, uint32_t firstBlock, uint32_t growth)
      : m_bucketCount(bucketCount ? bucketCount : 1), m_firstBlock(firstBlock), m_growth(growth) {
    m_buckets = static_cast<Node**>(MemoryManager::Alloc(category, sizeof(Node*) * m_bucketCount));
    if (m_buckets) {
      memset(m_buckets, 0, sizeof(Node*) * m_bucketCount);
    }
  }

  ~IdentifierTable() { clear(); }

  IdentifierTable(const IdentifierTable&) = delete;
  IdentifierTable& operator=(const IdentifierTable&) = delete;

  // False when the bucket array could not be allocated (every insert then fails).
  bool valid() const { return m_buckets != nullptr; }

  // Interns text and takes one reference; none for a null or empty text or
  // when no slot can be had.
  Identifier insert(const char* text) { return text ? insert(text, strlen(text)) : kIdentifierNone; }
  Identifier insert(const char* text, size_t length) {
    if (!text || length == 0 || !m_buckets) {
      return kIdentifierNone;
    }
    const uint32_t bucket = hash(text, length) % m_bucketCount;
    Node* node = findNode(bucket, text, length);
    if (node) {
      Spelling* exact = findExact(node, text, length);
      if (exact) {
        ++exact->refCount;
        return identMake(node->index, exact->tag);
      }
      if (node->nextTag == 255) {
        // Later spellings fold onto the newest one.
        ++node->spellings->refCount;
        return identMake(node->index, node->spellings->tag);
      }
      Spelling* s = newSpelling(node->nextTag, text, length);
      if (!s) {
        return kIdentifierNone;
      }
      ++node->nextTag;
      s->next = node->spellings;
      node->spellings = s;
      return identMake(node->index, s->tag);
    }
    node = takeFreeSlot();
    if (!node) {
      return kIdentifierNone;
    }
    Spelling* s = newSpelling(0, text, length);
    if (!s) {
      releaseSlot(node);
      return kIdentifierNone;
    }
    node->nextTag = 1;
    node->spellings = s;
    node->chainNext = m_buckets[bucket];
    m_buckets[bucket] = node;
    return identMake(node->index, 0);
  }

  // Looks text up without interning: the exact spelling's identifier, else the
  // newest spelling's; none for a null, empty or unknown text.
  Identifier get(const char* text) const { return text ? get(text, strlen(text)) : kIdentifierNone; }
  Identifier get(const char* text, size_t length) const {
    if (!text || length == 0 || !m_buckets) {
      return kIdentifierNone;
    }
    Node* node = findNode(hash(text, length) % m_bucketCount, text, length);
    if (!node) {
      return kIdentifierNone;
    }
    Spelling* exact = findExact(node, text, length);
    return identMake(node->index, exact ? exact->tag : node->spellings->tag);
  }

  // Takes one more reference on the spelling id names; false when it does not exist.
  bool addReference(Identifier id) {
    Spelling* s = findSpelling(id);
    if (!s) {
      return false;
    }
    ++s->refCount;
    return true;
  }

  // Releases one reference of id's spelling and sets id to none. The spelling
  // goes with its last reference, the node with its last spelling.
  void remove(Identifier& id) {
    Node* node = slotNode(identIndex(id));
    if (node) {
      const uint32_t tag = identTag(id);
      Spelling** link = &node->spellings;
      while (*link && (*link)->tag != tag) {
        link = &(*link)->next;
      }
      Spelling* s = *link;
      if (s && --s->refCount <= 0) {
        *link = s->next;
        if (!node->spellings) {
          unlinkNode(node, hash(s->text, s->length) % m_bucketCount);
          releaseSlot(node);
        }
        MemoryManager::Free(category, s);
        --m_spellingCount;
      }
    }
    id = kIdentifierNone;
  }

  // Places a spelling under exactly id's index and tag (used to rebuild the
  // name table of a binary file). False for a null or empty text, a none id,
  // a tag or text the slot already holds, or when the slot cannot be had.
  bool insert(const Identifier& id, const char* text, size_t length) {
    if (!text || length == 0 || identIsNone(id) || !m_buckets) {
      return false;
    }
    const uint32_t index = identIndex(id);
    const uint32_t tag = identTag(id);
    Node* node = slotNode(index);
    if (node) {
      if (node->nextTag < tag + 1) {
        node->nextTag = static_cast<uint8_t>(tag + 1 > 255 ? 255 : tag + 1);
      }
      for (Spelling* s = node->spellings; s; s = s->next) {
        if (s->tag == tag || (s->length == length && memcmp(s->text, text, length) == 0)) {
          return false;
        }
      }
      // Every spelling of a node must name the same case-insensitive text.
      if (!caseEqual(node->spellings->text, node->spellings->length, text, length)) {
        return false;
      }
      Spelling* s = newSpelling(static_cast<uint8_t>(tag), text, length);
      if (!s) {
        return false;
      }
      s->next = node->spellings;
      node->spellings = s;
      return true;
    }
    if (index >= m_slotCount && !addBlock(index - m_slotCount + 1 > m_growth ? index - m_slotCount + 1 : m_growth)) {
      return false;
    }
    node = m_slots[index];
    if (node->inUse) {
      return false;
    }
    // A name may have only one node: another index holding the same text
    // case-insensitively would make lookups ambiguous.
    const uint32_t bucket = hash(text, length) % m_bucketCount;
    if (findNode(bucket, text, length)) {
      return false;
    }
    Spelling* s = newSpelling(static_cast<uint8_t>(tag), text, length);
    if (!s) {
      return false;
    }
    unlinkFree(node);
    node->inUse = 1;
    ++m_usedCount;
    node->nextTag = static_cast<uint8_t>(tag + 1 > 255 ? 255 : tag + 1);
    node->spellings = s;
    node->chainNext = m_buckets[bucket];
    m_buckets[bucket] = node;
    return true;
  }
  bool insert(const Identifier& id, const char* text) { return text ? insert(id, text, strlen(text)) : false; }

  // Spelling text of id, or null when the node or the tag does not exist.
  const char* getText(Identifier id) const {
    const Spelling* s = findSpelling(id);
    return s ? s->text : nullptr;
  }
  const Spelling* findSpelling(Identifier id) const {
    const Node* node = slotNode(identIndex(id));
    if (!node) {
      return nullptr;
    }
    const uint32_t tag = identTag(id);
    for (const Spelling* s = node->spellings; s; s = s->next) {
      if (s->tag == tag) {
        return s;
      }
    }
    return nullptr;
  }
  Spelling* findSpelling(Identifier id) {
    return const_cast<Spelling*>(static_cast<const IdentifierTable*>(this)->findSpelling(id));
  }

  uint32_t getSpellingCount() const { return m_spellingCount; }
  uint32_t getSlotCount() const { return m_slotCount; }
  uint32_t getNodeCount() const { return m_usedCount; }

  // Visits every spelling in table order: bucket 0 up, each chain from its
  // head, each node's spellings newest first. f(Identifier, const Spelling&).
  template <class F>
  void forEachSpelling(F&& f) const {
    if (!m_buckets) {
      return;
    }
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
      for (const Node* n = m_buckets[b]; n; n = n->chainNext) {
        for (const Spelling* s = n->spellings; s; s = s->next) {
          f(identMake(n->index, s->tag), *s);
        }
      }
    }
  }

  // Frees every spelling and node without looking at reference counts.
  void clear() {
    if (m_buckets) {
      for (uint32_t b = 0; b < m_bucketCount; ++b) {
        for (Node* n = m_buckets[b]; n;) {
          Node* next = n->chainNext;
          for (Spelling* s = n->spellings; s;) {
            Spelling* sn = s->next;
            MemoryManager::Free(category, s);
            s = sn;
          }
          n = next;
        }
      }
      MemoryManager::Free(category, m_buckets);
      m_buckets = nullptr;
    }
    for (uint32_t i = 0; i < m_chunkCount; ++i) {
      MemoryManager::Free(category, m_chunks[i]);
    }
    MemoryManager::Free(category, m_chunks);
    MemoryManager::Free(category, m_slots);
    m_chunks = nullptr;
    m_slots = nullptr;
    m_chunkCount = m_chunkCapacity = m_slotCount = m_usedCount = m_spellingCount = 0;
    m_freeHead = m_freeTail = nullptr;
  }

  // djb2 over the bytes taken as signed chars, A-Z folded to a-z, 32-bit wrap.
  static uint32_t hash(const char* text, size_t length) {
    uint32_t h = 5381;
    for (size_t i = 0; i < length; ++i) {
      int c = static_cast<signed char>(text[i]);
      if (c >= 'A' && c <= 'Z') {
        c += 32;
      }
      h = h * 33u + static_cast<uint32_t>(c);
    }
    return h;
  }

  static bool caseEqual(const char* a, size_t la, const char* b, size_t lb) {
    if (la != lb) {
      return false;
    }
    for (size_t i = 0; i < la; ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]);
      unsigned char y = static_cast<unsigned char>(b[i]);
      if (x != y) {
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) {
          return false;
        }
      }
    }
    return true;
  }

private:
  Node* slotNode(uint32_t index) const {
    if (index >= m_slotCount) {
      return nullptr;
    }
    Node* n = m_slots[index];
    return n->inUse ? n : nullptr;
  }

  Node* findNode(uint32_t bucket, const char* text, size_t length) const {
    for (Node* n = m_buckets[bucket]; n; n = n->chainNext) {
      const Spelling* s = n->spellings;
      if (caseEqual(s->text, s->length, text, length)) {
        return n;
      }
    }
    return nullptr;
  }

  static Spelling* findExact(Node* node, const char* text, size_t length) {
    for (Spelling* s = node->spellings; s; s = s->next) {
      if (s->length == length && memcmp(s->text, text, length) == 0) {
        return s;
      }
    }
    return nullptr;
  }

  Spelling* newSpelling(uint8_t tag, const char* text, size_t length) {
    if (length > 0xFFFFFFF0u) {
      return nullptr;
    }
    Spelling* s = static_cast<Spelling*>(MemoryManager::Alloc(category, offsetof(Spelling, text) + length + 1));
    if (!s) {
      return nullptr;
    }
    s->next = nullptr;
    s->refCount = 1;
    s->length = static_cast<uint32_t>(length);
    s->tag = tag;
    memcpy(s->text, text, length);
    s->text[length] = 0;
    ++m_spellingCount;
    return s;
  }

  void unlinkNode(Node* node, uint32_t bucket) {
    Node** link = &m_buckets[bucket];
    while (*link && *link != node) {
      link = &(*link)->chainNext;
    }
    if (*link) {
      *link = node->chainNext;
    }
    node->chainNext = nullptr;
  }

  // Appends count new slots; their nodes are pushed at the head of the free
  // queue in index order, so the highest index is handed out first.
  bool addBlock(uint32_t count) {
    if (count == 0) {
      return false;
    }
    if (static_cast<uint64_t>(m_slotCount) + count > kIdentifierNone) {
      return false;
    }
    if (m_chunkCount == m_chunkCapacity) {
      const uint32_t cap = m_chunkCapacity ? m_chunkCapacity * 2 : 8;
      Node** chunks = static_cast<Node**>(MemoryManager::Alloc(category, sizeof(Node*) * cap));
      if (!chunks) {
        return false;
      }
      if (m_chunkCount) {
        memcpy(chunks, m_chunks, sizeof(Node*) * m_chunkCount);
      }
      MemoryManager::Free(category, m_chunks);
      m_chunks = chunks;
      m_chunkCapacity = cap;
    }
    Node** slots = static_cast<Node**>(MemoryManager::Alloc(category, sizeof(Node*) * (m_slotCount + count)));
    Node* nodes = static_cast<Node*>(MemoryManager::Alloc(category, sizeof(Node) * count));
    if (!slots || !nodes) {
      MemoryManager::Free(category, slots);
      MemoryManager::Free(category, nodes);
      return false;
    }
    if (m_slotCount) {
      memcpy(slots, m_slots, sizeof(Node*) * m_slotCount);
    }
    MemoryManager::Free(category, m_slots);
    m_slots = slots;
    m_chunks[m_chunkCount++] = nodes;
    for (uint32_t i = 0; i < count; ++i) {
      Node* n = &nodes[i];
      n->index = m_slotCount + i;
      n->nextTag = 0;
      n->inUse = 0;
      n->spellings = nullptr;
      n->chainNext = nullptr;
      m_slots[m_slotCount + i] = n;
      n->freePrev = nullptr;
      n->freeNext = m_freeHead;
      if (m_freeHead) {
        m_freeHead->freePrev = n;
      } else {
        m_freeTail = n;
      }
      m_freeHead = n;
    }
    m_slotCount += count;
    return true;
  }

  void unlinkFree(Node* n) {
    if (n->freePrev) n->freePrev->freeNext = n->freeNext; else m_freeHead = n->freeNext;
    if (n->freeNext) n->freeNext->freePrev = n->freePrev; else m_freeTail = n->freePrev;
    n->freePrev = n->freeNext = nullptr;
  }

  Node* takeFreeSlot() {
    if (!m_freeHead) {
      const uint32_t count = m_slotCount == 0 ? m_firstBlock : m_growth;
      if (count == 0 || !addBlock(count)) {
        return nullptr;
      }
    }
    Node* n = m_freeHead;
    if (n->index > 0xFFFFFEu) {
      return nullptr;
    }
    unlinkFree(n);
    n->inUse = 1;
    ++m_usedCount;
    return n;
  }

  // Returns a node to the tail of the free queue.
  void releaseSlot(Node* n) {
    n->inUse = 0;
    n->spellings = nullptr;
    n->chainNext = nullptr;
    n->freeNext = nullptr;
    n->freePrev = m_freeTail;
    if (m_freeTail) m_freeTail->freeNext = n; else m_freeHead = n;
    m_freeTail = n;
    --m_usedCount;
  }

  uint32_t m_bucketCount;
  uint32_t m_firstBlock;
  uint32_t m_growth;
  Node** m_buckets = nullptr;
  Node** m_chunks = nullptr;   // node arrays in creation order
  uint32_t m_chunkCount = 0;
  uint32_t m_chunkCapacity = 0;
  Node** m_slots = nullptr;    // slot number -> node
  uint32_t m_slotCount = 0;
  uint32_t m_usedCount = 0;
  uint32_t m_spellingCount = 0;
  Node* m_freeHead = nullptr;
  Node* m_freeTail = nullptr;
};
