// Plain singly linked list of values, nodes from the list's memory category.
#pragma once

#include <new>

#include "platform/memory/MemoryManager.h"

// Walks nodes that hold a value and a next node, from a given node on.
template <class N>
struct ListNodeIterator {
  N* n;
  auto& operator*() const { return n->value; }
  ListNodeIterator& operator++() {
    n = n->next;
    return *this;
  }
  bool operator!=(const ListNodeIterator& o) const { return n != o.n; }
};

// List<T, category>: first node, last node, count. T is copied in. No lock.
template <class T, int category = MEM_MAIN>
class List {
  HX_MEMORY_CATEGORY(category)
public:
  // A node: the value and the next node (no virtual table).
  struct Node {
    T value;
    Node* next;
  };

  List() : _first(nullptr), _last(nullptr), _count(0) {}
  // Destroys every value and releases every node.
  virtual ~List() { clear(); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // Adds a node at the end; false when the category refuses the node.
  bool append(const T& value) {
    Node* n = _newNode(value);
    if (!n) return false;
    if (_last)
      _last->next = n;
    else
      _first = n;
    _last = n;
    ++_count;
    return true;
  }
  // Adds a node at the front; false when the category refuses the node.
  bool prepend(const T& value) {
    Node* n = _newNode(value);
    if (!n) return false;
    n->next = _first;
    _first = n;
    if (!_last) _last = n;
    ++_count;
    return true;
  }
  // Removes every node whose value equals value; returns how many went.
  int remove(const T& value) {
    int removed = 0;
    Node* prev = nullptr;
    for (Node* n = _first; n;) {
      Node* next = n->next;
      if (n->value == value) {
        _unlink(prev, n);
        ++removed;
      } else {
        prev = n;
      }
      n = next;
    }
    return removed;
  }
  // Removes the first node whose value equals value; false when none does.
  bool removeOne(const T& value) {
    Node* prev = nullptr;
    for (Node* n = _first; n; prev = n, n = n->next) {
      if (n->value == value) {
        _unlink(prev, n);
        return true;
      }
    }
    return false;
  }
  // Removes the first node, copying its value to out when given; false when empty.
  bool removeFirst(T* out = nullptr) {
    if (!_first) return false;
    if (out) *out = _first->value;
    _unlink(nullptr, _first);
    return true;
  }
  // True when a node holds value.
  bool contains(const T& value) const {
    for (Node* n = _first; n; n = n->next)
      if (n->value == value) return true;
    return false;
  }
  // Destroys every value and releases every node.
  void clear() {
    for (Node* n = _first; n;) {
      Node* next = n->next;
      _deleteNode(n);
      n = next;
    }
    _first = _last = nullptr;
    _count = 0;
  }

  int getCount() const { return _count; }
  bool isEmpty() const { return _count == 0; }
  Node* getFirst() const { return _first; }
  Node* getLast() const { return _last; }

  // Walks the values from the first: for (T& v : list). Removing during such
  // a walk is not allowed.
  using iterator = ListNodeIterator<Node>;
  iterator begin() const { return iterator{_first}; }
  iterator end() const { return iterator{nullptr}; }

private:
  static Node* _newNode(const T& value) {
    void* mem = MemoryManager::Alloc(category, sizeof(Node));
    if (!mem) return nullptr;
    Node* n = static_cast<Node*>(mem);
    ::new (static_cast<void*>(&n->value)) T(value);
    n->next = nullptr;
    return n;
  }
  static void _deleteNode(Node* n) {
    n->value.~T();
    MemoryManager::Free(category, n);
  }
  void _unlink(Node* prev, Node* n) {
    if (prev)
      prev->next = n->next;
    else
      _first = n->next;
    if (_last == n) _last = prev;
    --_count;
    _deleteNode(n);
  }

  Node* _first;
  Node* _last;
  int _count;
};
