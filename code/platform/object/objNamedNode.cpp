// Named node classes and their owned names.
#include "platform/object/objNamedNode.h"

#include <cstring>

// Gives leaf and tree nodes a name of their own, with the constructors and _setName both going
// through objName::set.
HX_CLASS_IMPL(objNamedNode, objNode) {}
HX_CLASS_IMPL(objNamedTree, objTree) {}

void objName::set(const char* text) {
  if (m_text) {
    MemoryManager::Free(MEM_STRINGS, m_text);
    m_text = nullptr;
  }
  if (!text || !*text) return;
  size_t n = strlen(text) + 1;
  m_text = static_cast<char*>(MemoryManager::Alloc(MEM_STRINGS, n));
  // A failed allocation leaves the node with the empty name.
  if (m_text) memcpy(m_text, text, n);
}
