// Singly linked list whose iterators survive the removal of the node they
// stand on: the list's own iterator and any number of registered ones.
#pragma once

#include <new>

#include "platform/memory/MemoryManager.h"

class LinkedListBase;

// Untyped part of a node; the typed node destroys its value.
class ListNodeBase {
public:
  ListNodeBase() : _next(nullptr) {}
  virtual ~ListNodeBase() {}
  ListNodeBase* _next;
};

// Untyped part of an iterator: the node it stands on (null before the first
// step), its list (null once detached) and the next registered iterator.
class IteratorBase {
public:
  ListNodeBase* _pos = nullptr;
  LinkedListBase* _list = nullptr;
  IteratorBase* _next = nullptr;
};

// Untyped list logic, compiled once for every element type.
class LinkedListBase {
public:
  unsigned getCount() const { return _count; }
  bool isEmpty() const { return _count == 0; }

protected:
  LinkedListBase() : _head(nullptr), _tail(nullptr), _count(0) { _pos._list = this; }
  ~LinkedListBase() {}
  LinkedListBase(const LinkedListBase&) = delete;
  LinkedListBase& operator=(const LinkedListBase&) = delete;

  inline void _linkTail(ListNodeBase* n);
  inline void _linkHead(ListNodeBase* n);
  // Unlinks the first node (null when empty); iterators on it go back to null.
  inline ListNodeBase* _unlinkHead();
  // Unlinks a node (null when it is not in the list); iterators on it go back
  // to its predecessor.
  inline ListNodeBase* _unlinkNode(ListNodeBase* n);
  // Destroys every node and detaches every registered iterator.
  inline void _destroyAll();
  inline void _moveIterators(ListNodeBase* from, ListNodeBase* to);
  inline void _register(IteratorBase* it);
  inline void _unregister(IteratorBase* it);

  template <class, int>
  friend class Iterator;

  ListNodeBase* _head;
  ListNodeBase* _tail;
  IteratorBase _pos;  // the list's own iterator; _pos._next heads the chain
  unsigned _count;
};

// A node: the value and the next node; allocated from the category.
template <class T, int category = MEM_MAIN>
class ListNode : public ListNodeBase {
  HX_MEMORY_CATEGORY(category)
public:
  explicit ListNode(const T& value) : _value(value) {}
  ~ListNode() override {}
  T& value() { return _value; }
  const T& value() const { return _value; }
  ListNode* next() const { return static_cast<ListNode*>(_next); }
  T _value;
};

template <class T, int category>
class LinkedList;

// An external iterator: registered with its list from construction to
// destruction, so removals move it off a node before the node goes. Lives on
// the walking function's stack; not to be shared between threads.
template <class T, int category = MEM_MAIN>
class Iterator : public IteratorBase {
public:
  typedef ListNode<T, category> Node;

  // Stands before the first node of list.
  explicit Iterator(LinkedList<T, category>& list) { list._register(this); }
  // Unregisters (nothing when the list already let it go).
  ~Iterator() {
    if (_list) _list->_unregister(this);
  }
  Iterator(const Iterator&) = delete;
  Iterator& operator=(const Iterator&) = delete;

  // Steps to the first node (from before it) or to the next; false when the
  // walk has ended (the iterator then stands before the first node again).
  bool next() {
    if (!_list) return false;
    _pos = _pos ? _pos->_next : _list->_head;
    return _pos != nullptr;
  }
  // Back before the first node.
  void rewind() { _pos = nullptr; }
  // The node it stands on, or null.
  Node* node() const { return static_cast<Node*>(_pos); }
  // The value of the node it stands on (only while node() is not null).
  T& value() const { return static_cast<Node*>(_pos)->_value; }
  // False once its list was reset or destroyed.
  bool isAttached() const { return _list != nullptr; }
};

// LinkedList<T, category>: head, tail, the list's own iterator, count. Values
// are copied in; nodes come from the category. No lock: the names of the
// removal calls say the caller holds whatever lock guards the list.
template <class T, int category = MEM_MAIN>
class LinkedList : public LinkedListBase {
  HX_MEMORY_CATEGORY(category)
public:
  typedef ListNode<T, category> Node;
  typedef ::Iterator<T, category> Iterator;

  LinkedList() {}
  // As reset().
  virtual ~LinkedList() { _destroyAll(); }

  // Destroys every node, detaches every registered iterator (they stay valid
  // objects that step nowhere) and zeroes the count.
  virtual void reset() { _destroyAll(); }

  // Adds a value at the end / at the front; false when the category refuses
  // the node. No iterator moves (a node prepended during a walk is not visited).
  bool append(const T& value) {
    Node* n = new Node(value);
    if (!n) return false;
    _linkTail(n);
    return true;
  }
  bool prepend(const T& value) {
    Node* n = new Node(value);
    if (!n) return false;
    _linkHead(n);
    return true;
  }

  Node* getHead() const { return static_cast<Node*>(_head); }
  Node* getTail() const { return static_cast<Node*>(_tail); }
  // First node holding value, or null.
  Node* find(const T& value) const {
    for (Node* n = getHead(); n; n = n->next())
      if (n->_value == value) return n;
    return nullptr;
  }
  bool contains(const T& value) const { return find(value) != nullptr; }

  // The list's own iterator (one walk at a time): rewind(), then next() until
  // false, reading current().
  void rewind() { _pos._pos = nullptr; }
  bool next() {
    _pos._pos = _pos._pos ? _pos._pos->_next : _head;
    return _pos._pos != nullptr;
  }
  Node* currentNode() const { return static_cast<Node*>(_pos._pos); }
  T& current() const { return static_cast<Node*>(_pos._pos)->_value; }

  // Removes the first node and returns its value (a default T when empty).
  T _removeHeadNoLock() {
    ListNodeBase* n = _unlinkHead();
    return _take(n);
  }
  // Removes a node and returns its value; a node not in the list gives a
  // default T and changes nothing.
  T _removeNodeNoLock(Node* node) {
    ListNodeBase* n = node ? _unlinkNode(node) : nullptr;
    return _take(n);
  }
  // Removes the first node holding value; false when none does.
  bool remove(const T& value) {
    Node* n = find(value);
    if (!n) return false;
    _removeNodeNoLock(n);
    return true;
  }
  // Removes the first node, copying its value to out; false when empty.
  bool removeHead(T* out = nullptr) {
    if (!_head) return false;
    T v = _removeHeadNoLock();
    if (out) *out = v;
    return true;
  }

  // Walks the values from the head: for (T& v : list). Removing during such
  // a walk is not allowed; use an Iterator for that.
  struct iterator {
    ListNodeBase* n;
    T& operator*() const { return static_cast<Node*>(n)->_value; }
    iterator& operator++() {
      n = n->_next;
      return *this;
    }
    bool operator!=(const iterator& o) const { return n != o.n; }
  };
  iterator begin() const { return iterator{_head}; }
  iterator end() const { return iterator{nullptr}; }

private:
  static T _take(ListNodeBase* n) {
    if (!n) return T();
    T v = static_cast<Node*>(n)->_value;
    delete n;
    return v;
  }
};

// ---------------------------------------------------------------------------

inline void LinkedListBase::_linkTail(ListNodeBase* n) {
  n->_next = nullptr;
  if (_tail)
    _tail->_next = n;
  else
    _head = n;
  _tail = n;
  ++_count;
}

inline void LinkedListBase::_linkHead(ListNodeBase* n) {
  n->_next = _head;
  _head = n;
  if (!_tail) _tail = n;
  ++_count;
}

inline void LinkedListBase::_moveIterators(ListNodeBase* from, ListNodeBase* to) {
  for (IteratorBase* it = &_pos; it; it = it->_next)
    if (it->_pos == from) it->_pos = to;
}

inline ListNodeBase* LinkedListBase::_unlinkHead() {
  ListNodeBase* n = _head;
  if (!n) return nullptr;
  _moveIterators(n, nullptr);
  _head = n->_next;
  if (_tail == n) _tail = nullptr;
  n->_next = nullptr;
  --_count;
  return n;
}

inline ListNodeBase* LinkedListBase::_unlinkNode(ListNodeBase* n) {
  if (n == _head) return _unlinkHead();
  ListNodeBase* prev = _head;
  while (prev && prev->_next != n) prev = prev->_next;
  if (!prev) return nullptr;
  _moveIterators(n, prev);
  prev->_next = n->_next;
  if (_tail == n) _tail = prev;
  n->_next = nullptr;
  --_count;
  return n;
}

inline void LinkedListBase::_destroyAll() {
  for (ListNodeBase* n = _head; n;) {
    ListNodeBase* next = n->_next;
    delete n;
    n = next;
  }
  _head = _tail = nullptr;
  _count = 0;
  _pos._pos = nullptr;
  // Registered iterators live on their walkers' stacks: let them go.
  for (IteratorBase* it = _pos._next; it;) {
    IteratorBase* next = it->_next;
    it->_pos = nullptr;
    it->_list = nullptr;
    it->_next = nullptr;
    it = next;
  }
  _pos._next = nullptr;
}

// Iterators are usually locals: the list keeps their address only until the
// iterator's destructor unregisters it, which the compiler cannot see.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
inline void LinkedListBase::_register(IteratorBase* it) {
  it->_pos = nullptr;
  it->_list = this;
  it->_next = _pos._next;
  _pos._next = it;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

inline void LinkedListBase::_unregister(IteratorBase* it) {
  for (IteratorBase* at = &_pos; at->_next; at = at->_next) {
    if (at->_next == it) {
      at->_next = it->_next;
      break;
    }
  }
  it->_list = nullptr;
  it->_next = nullptr;
}
