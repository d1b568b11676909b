// Small ordered associations kept as sorted singly linked lists, for tables
// of tens of entries: Map (unique keys) and MultiMap (duplicates in order).
#pragma once

#include <new>

#include "platform/memory/MemoryManager.h"

// Default order: the less-than operator (pointers and enumerators by value).
template <class K>
struct Less {
  bool operator()(const K& a, const K& b) const { return a < b; }
};

// A node of a Map or MultiMap: the value, the key and the next node.
template <class K, class V>
struct MapNode {
  V value;
  K key;
  MapNode* next;
};

// Map<K, V, Cmp, category>: first node and count, ascending keys. Keys and
// values are copied in; nodes come from the category. No lock.
template <class K, class V, class Cmp = Less<K>, int category = MEM_MAIN>
class Map {
  HX_MEMORY_CATEGORY(category)
public:
  typedef MapNode<K, V> Node;

  Map() : _first(nullptr), _count(0) {}
  // Releases every node.
  virtual ~Map() { clear(); }
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;

  // The value of key, adding a node with a default V (before the first
  // greater key) when absent. When the category refuses the node the result
  // is a scratch value that is not kept in the map (see insert to detect it).
  V& operator[](const K& key) {
    if (V* v = insert(key)) return *v;
    static V scratch;
    scratch = V();
    return scratch;
  }
  // The value of key, adding a default one when absent; null when the
  // category refuses the node.
  V* insert(const K& key) {
    Cmp less;
    Node* prev = nullptr;
    Node* at = _first;
    while (at && less(at->key, key)) {
      prev = at;
      at = at->next;
    }
    if (at && !less(key, at->key)) return &at->value;
    Node* n = _newNode(key, V());
    if (!n) return nullptr;
    n->next = at;
    if (prev)
      prev->next = n;
    else
      _first = n;
    ++_count;
    return &n->value;
  }
  // The value of key, or null.
  V* find(const K& key) const {
    Cmp less;
    for (Node* at = _first; at && !less(key, at->key); at = at->next)
      if (!less(at->key, key)) return &at->value;
    return nullptr;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }
  // Removes the node of key; false when absent.
  bool remove(const K& key) {
    Cmp less;
    Node* prev = nullptr;
    for (Node* at = _first; at && !less(key, at->key); prev = at, at = at->next) {
      if (!less(at->key, key)) {
        (prev ? prev->next : _first) = at->next;
        _deleteNode(at);
        --_count;
        return true;
      }
    }
    return false;
  }
  // Releases every node.
  void clear() {
    for (Node* n = _first; n;) {
      Node* next = n->next;
      _deleteNode(n);
      n = next;
    }
    _first = nullptr;
    _count = 0;
  }
  int getCount() const { return _count; }
  bool isEmpty() const { return _first == nullptr; }
  // Nodes in ascending key order: for (Node* n = map.getFirst(); n; n = n->next).
  Node* getFirst() const { return _first; }

  static Node* _newNode(const K& key, const V& value) {
    void* mem = MemoryManager::Alloc(category, sizeof(Node));
    if (!mem) return nullptr;
    Node* n = static_cast<Node*>(mem);
    ::new (static_cast<void*>(&n->value)) V(value);
    ::new (static_cast<void*>(&n->key)) K(key);
    n->next = nullptr;
    return n;
  }
  static void _deleteNode(Node* n) {
    n->key.~K();
    n->value.~V();
    MemoryManager::Free(category, n);
  }

private:
  Node* _first;
  int _count;
};

// MultiMap<K, V, Cmp, category>: first node only; equal keys keep their
// insertion order.
template <class K, class V, class Cmp = Less<K>, int category = MEM_MAIN>
class MultiMap {
  HX_MEMORY_CATEGORY(category)
public:
  typedef MapNode<K, V> Node;
  typedef Map<K, V, Cmp, category> Nodes;

  MultiMap() : _first(nullptr) {}
  // Releases every node.
  virtual ~MultiMap() { clear(); }
  MultiMap(const MultiMap&) = delete;
  MultiMap& operator=(const MultiMap&) = delete;

  // Adds a node after every node whose key is not greater; false when the
  // category refuses the node.
  bool insert(const K& key, const V& value) {
    Cmp less;
    Node* prev = nullptr;
    Node* at = _first;
    while (at && !less(key, at->key)) {
      prev = at;
      at = at->next;
    }
    Node* n = Nodes::_newNode(key, value);
    if (!n) return false;
    n->next = at;
    if (prev)
      prev->next = n;
    else
      _first = n;
    return true;
  }
  // The first node of key (its equals follow it), or null.
  Node* find(const K& key) const {
    Cmp less;
    for (Node* at = _first; at && !less(key, at->key); at = at->next)
      if (!less(at->key, key)) return at;
    return nullptr;
  }
  // Removes every node of key; returns how many went.
  int remove(const K& key) {
    Cmp less;
    int removed = 0;
    Node* prev = nullptr;
    for (Node* at = _first; at && !less(key, at->key);) {
      Node* next = at->next;
      if (!less(at->key, key)) {
        (prev ? prev->next : _first) = next;
        Nodes::_deleteNode(at);
        ++removed;
      } else {
        prev = at;
      }
      at = next;
    }
    return removed;
  }
  // Releases every node.
  void clear() {
    for (Node* n = _first; n;) {
      Node* next = n->next;
      Nodes::_deleteNode(n);
      n = next;
    }
    _first = nullptr;
  }
  bool isEmpty() const { return _first == nullptr; }
  Node* getFirst() const { return _first; }

private:
  Node* _first;
};
