// Text keys to record pointers: fixed prime bucket counts, keys compared
// without ASCII case, entries drawn from a pool. Nothing rehashes.
#pragma once

#include "common/Pool.h"

// Hash of a key: h = h * 33 + byte from 5381, each byte signed, with only
// 'A'..'Z' folded to lower case; 32-bit wrap-around. At most maxLen bytes
// are taken (a table hashes the part of a key it keeps).
inline unsigned int hxHashKey(const char* key, unsigned maxLen = ~0u) {
  unsigned int h = 5381u;
  for (const char* c = key; *c && maxLen; ++c, --maxLen) {
    int b = static_cast<signed char>(*c);
    if (b >= 'A' && b <= 'Z') b += 32;
    h = h * 33u + static_cast<unsigned int>(b);
  }
  return h;
}

// True when two keys are equal ignoring the case of ASCII letters, compared
// over at most n characters.
inline bool hxKeyEquals(const char* a, const char* b, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x == y) {
      if (x == 0) return true;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// One entry: the key (at most kMaxKey characters kept, always terminated),
// the caller's record, the next entry of the bucket and the pool index.
// Entries live in category 0 whatever the table's category.
template <class T, int category = MEM_MAIN>
class HashData {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  static constexpr unsigned kKeySize = 512;
  static constexpr unsigned kMaxKey = kKeySize - 1;

  HashData() : record(nullptr), next(nullptr), index(-1) { key[0] = 0; }
  virtual ~HashData() {}

  char key[kKeySize];
  T* record;
  HashData* next;
  int index;
};

// HashTable<T, category>: maps text keys to T*. Records and the keys passed
// in stay the caller's (the table keeps its own copy of each key). The table
// object and its bucket array live in category 0, its entry pool in the
// table's category. No lock: the owner guards shared tables.
template <class T, int category = MEM_MAIN>
class HashTable {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  typedef HashData<T, category> Entry;

  // bucketCount: a prime chosen by the owner; the entry pool starts with
  // poolInit entries and grows by poolGrow. When storage is refused the table
  // stays empty and every insert fails (isValid() false).
  HashTable(unsigned bucketCount, int poolInit, int poolGrow)
      : _bucketCount(bucketCount ? bucketCount : 1), _buckets(nullptr), _pool(nullptr) {
    _buckets = static_cast<Entry**>(MemoryManager::Alloc(MEM_MAIN, _bucketCount * sizeof(Entry*)));
    if (_buckets)
      for (unsigned i = 0; i < _bucketCount; ++i) _buckets[i] = nullptr;
    _pool = new Pool<Entry, category>(poolInit, poolGrow);
    if (_pool) _pool->initialize();
  }
  // Returns every entry to the pool and releases the buckets and the pool;
  // records are not released.
  virtual ~HashTable() {
    clear();
    MemoryManager::Free(MEM_MAIN, _buckets);
    delete _pool;
  }
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  bool isValid() const { return _buckets && _pool; }
  unsigned getBucketCount() const { return _bucketCount; }
  // Entries in the table.
  int getCount() const { return _pool ? _pool->getCount() : 0; }

  // Pushes a new entry at the head of the key's bucket (an existing equal key
  // is not looked for: find then returns the newer one). Keys longer than
  // kMaxKey are cut. Returns the entry's pool index, or -1 when no entry can
  // be had (nothing stored).
  int insert(const char* key, T* record) {
    if (!key || !isValid()) return -1;
    int index = -1;
    Entry* e = _pool->alloc(&index);
    if (!e) return -1;
    unsigned n = 0;
    for (; n < Entry::kMaxKey && key[n]; ++n) e->key[n] = key[n];
    e->key[n] = 0;
    e->record = record;
    e->index = index;
    Entry*& head = _buckets[bucketOf(key)];
    e->next = head;
    head = e;
    return index;
  }
  // Record of the newest entry whose key equals key ignoring ASCII case
  // (over at most kKeySize characters), or null.
  T* find(const char* key) const {
    const Entry* e = findEntry(key);
    return e ? e->record : nullptr;
  }
  // The newest entry with that key, or null.
  Entry* findEntry(const char* key) const {
    if (!key || !isValid()) return nullptr;
    for (Entry* e = _buckets[bucketOf(key)]; e; e = e->next)
      if (hxKeyEquals(e->key, key, Entry::kKeySize)) return e;
    return nullptr;
  }
  // Unlinks the newest entry with that key and returns it to the pool; its
  // record is not released. Returns that record (null when absent).
  T* remove(const char* key) {
    if (!key || !isValid()) return nullptr;
    Entry** link = &_buckets[bucketOf(key)];
    for (Entry* e = *link; e; link = &e->next, e = e->next) {
      if (hxKeyEquals(e->key, key, Entry::kKeySize)) {
        *link = e->next;
        e->next = nullptr;
        T* record = e->record;
        _pool->freeIndex(e->index);
        return record;
      }
    }
    return nullptr;
  }
  // Returns every entry to the pool (records are not released).
  void clear() {
    if (!isValid()) return;
    for (unsigned i = 0; i < _bucketCount; ++i) {
      for (Entry* e = _buckets[i]; e;) {
        Entry* next = e->next;
        e->next = nullptr;
        _pool->freeIndex(e->index);
        e = next;
      }
      _buckets[i] = nullptr;
    }
  }
  // The entry of a pool index (as insert returned it), or null.
  Entry* getEntry(int index) const { return _pool ? _pool->get(index) : nullptr; }
  // Calls fn(entry) for every entry, bucket by bucket, newest first in each.
  template <class Fn>
  void forEach(Fn&& fn) const {
    if (!isValid()) return;
    for (unsigned i = 0; i < _bucketCount; ++i)
      for (Entry* e = _buckets[i]; e; e = e->next) fn(*e);
  }
  unsigned bucketOf(const char* key) const {
    return hxHashKey(key, Entry::kMaxKey) % _bucketCount;
  }

private:
  unsigned _bucketCount;
  Entry** _buckets;
  Pool<Entry, category>* _pool;
};
