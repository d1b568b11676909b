// Doubly linked list of values in insertion order, each value under a key
// (one value a key), with an index from key to node: append, find and remove
// take constant time, so a list of thousands of entries gives one up
// without a walk. Nodes read like List's (value, next); the caller's
// cursors into the list are moved on with removeAt.
#pragma once

#include <unordered_map>

#include "common/List.h"

template <class K, class T>
class KeyedList {
public:
  struct Node {
    T value;
    Node* next;
    Node* prev;
    K key;
  };

  KeyedList() = default;
  ~KeyedList() { clear(); }
  KeyedList(const KeyedList&) = delete;
  KeyedList& operator=(const KeyedList&) = delete;

  // Adds value at the end under key; false (nothing changed) when the key
  // already has a value.
  bool append(const K& key, const T& value) {
    if (m_index.count(key)) return false;
    Node* n = new Node{value, nullptr, m_last, key};
    if (m_last)
      m_last->next = n;
    else
      m_first = n;
    m_last = n;
    m_index.emplace(key, n);
    return true;
  }
  // The node under key, or null.
  Node* find(const K& key) const {
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : it->second;
  }
  bool contains(const K& key) const { return m_index.count(key) != 0; }
  // Removes the value under key, first moving the cursor on when it stands
  // on that node; false when the key has no value.
  bool removeAt(const K& key, Node*& cursor) {
    Node* n = find(key);
    if (!n) return false;
    if (cursor == n) cursor = n->next;
    _unlink(n);
    return true;
  }
  bool remove(const K& key) {
    Node* none = nullptr;
    return removeAt(key, none);
  }
  void clear() {
    for (Node* n = m_first; n;) {
      Node* next = n->next;
      delete n;
      n = next;
    }
    m_first = m_last = nullptr;
    m_index.clear();
  }

  int getCount() const { return int(m_index.size()); }
  bool isEmpty() const { return m_index.empty(); }
  Node* getFirst() const { return m_first; }

  using iterator = ListNodeIterator<Node>;
  // Removing during such a walk is not allowed.
  iterator begin() const { return iterator{m_first}; }
  iterator end() const { return iterator{nullptr}; }

private:
  void _unlink(Node* n) {
    (n->prev ? n->prev->next : m_first) = n->next;
    (n->next ? n->next->prev : m_last) = n->prev;
    m_index.erase(n->key);
    delete n;
  }

  Node* m_first = nullptr;
  Node* m_last = nullptr;
  std::unordered_map<K, Node*> m_index;
};
