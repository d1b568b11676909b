// The sound library's intrusive list: a circular doubly linked list of nodes
// holding next, previous and owner, headed by a node of the same shape. An
// unlinked node points to itself and has no owner.
#pragma once

namespace AUDX {

struct LinkedListNode {
  LinkedListNode* next = this;
  LinkedListNode* prev = this;
  void* data = nullptr;

  LinkedListNode() = default;
  LinkedListNode(const LinkedListNode&) = delete;
  LinkedListNode& operator=(const LinkedListNode&) = delete;

  // Back to the unlinked state (self-linked, no owner).
  void initNode() {
    next = prev = this;
    data = nullptr;
  }
  bool isEmpty() const { return next == this; }
  // Links this node right after `head` (at the front of head's list).
  void addAfter(LinkedListNode* head) {
    next = head->next;
    prev = head;
    head->next->prev = this;
    head->next = this;
  }
  // Links this node right before `head` (at the end of head's list).
  void addBefore(LinkedListNode* head) {
    next = head;
    prev = head->prev;
    head->prev->next = this;
    head->prev = this;
  }
  // Unlinks the node (self-linked afterwards); its owner is kept.
  void removeNode() {
    prev->next = next;
    next->prev = prev;
    next = prev = this;
  }
  // Number of nodes in the list this node heads.
  int count() const {
    int n = 0;
    for (const LinkedListNode* n2 = next; n2 != this; n2 = n2->next) ++n;
    return n;
  }
};

}  // namespace AUDX
