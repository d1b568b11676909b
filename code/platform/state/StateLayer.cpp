// State layers: the navigation chain of pending steps and the return command.
#include "platform/state/StateLayer.h"

#include <cstring>

#include "platform/state/State.h"

HX_CLASS_IMPL(StateLayer, objTree) {}

StateLayer::StateLayer()
    : m_below(nullptr),
      m_above(nullptr),
      m_current(nullptr),
      m_head(nullptr),
      m_tail(nullptr),
      m_returnCommand(nullptr),
      m_returnUser(nullptr) {}

StateLayer::~StateLayer() {
  // The states may be gone already: free the nodes without touching them.
  while (StateNavNode* n = m_head) {
    m_head = n->next;
    delete n;
  }
  m_tail = nullptr;
  m_current = nullptr;
  setReturnCommand(nullptr);
}

// Searches the chain by address instead of reading node->next, so a pointer to a node that has
// already been freed is compared but never followed.
const StateNavNode* StateLayer::getNextNavNode(const StateNavNode* node) const {
  if (!node) return nullptr;
  for (StateNavNode* n = m_head; n; n = n->next)
    if (n == node) return n->next;
  return nullptr;
}

// The chain takes ownership and later deletes the node, so it must come from new and must not be
// in a chain already: resetting its next link would cut off the nodes behind it.
void StateLayer::appendNavNode(StateNavNode* node) {
  if (!node) return;
  node->next = nullptr;
  if (m_tail)
    m_tail->next = node;
  else
    m_head = node;
  m_tail = node;
}

// Also clears the navigation pointer of the current state and its parent states where it refers to
// this node, as they would otherwise keep a pointer to freed memory. A node not in the chain is
// left alone.
void StateLayer::removeNavNode(StateNavNode* node) {
  StateNavNode* prev = nullptr;
  for (StateNavNode* n = m_head; n; prev = n, n = n->next) {
    if (n != node) continue;
    if (prev)
      prev->next = n->next;
    else
      m_head = n->next;
    // Removing the only node sets the tail to null along with the head, which appendNavNode relies
    // on to start a new chain.
    if (m_tail == n) m_tail = prev;
    // A state still pointing at the node (a parent that handed it on) lets go.
    for (objNode* s = m_current; s && hxNodeIsA(s, &State::s_typeInfo); s = s->getParent())
      if (static_cast<State*>(s)->getNav() == n) static_cast<State*>(s)->_setNav(nullptr);
    delete n;
    return;
  }
}

void StateLayer::clearNavNodes() {
  while (m_head) removeNavNode(m_head);
}

int StateLayer::getNavNodeCount() const {
  int n = 0;
  for (StateNavNode* p = m_head; p; p = p->next) ++n;
  return n;
}

// Keeps its own copy of the text. Null or an empty string just clears the command, and a failed
// allocation leaves it cleared too.
void StateLayer::setReturnCommand(const char* command) {
  if (m_returnCommand) MemoryManager::Free(MEM_MAIN, m_returnCommand);
  m_returnCommand = nullptr;
  if (command && *command) {
    size_t n = strlen(command) + 1;
    m_returnCommand = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
    if (m_returnCommand) memcpy(m_returnCommand, command, n);
  }
}
