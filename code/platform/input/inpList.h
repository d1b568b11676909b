// The engine's linked list with insertion after a given node, for the input
// system's ordered lists (the event queue and the bound-item lists), which
// insert in the middle while registered iterators may be walking them.
#pragma once

#include "common/LinkedList.h"

template <class T, int category>
class inpList : public LinkedList<T, category> {
public:
  typedef typename LinkedList<T, category>::Node Node;

  // Inserts value right after prev (at the head when prev is null); false
  // when the category refuses the node. Iterators keep their nodes, so a
  // walk standing on prev or earlier visits the new node.
  bool insertAfter(Node* prev, const T& value) {
    if (!prev) return this->prepend(value);
    Node* n = new Node(value);
    if (!n) return false;
    n->_next = prev->_next;
    prev->_next = n;
    if (this->_tail == prev) this->_tail = n;
    ++this->_count;
    return true;
  }
};
