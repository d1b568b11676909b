// The high-score table's registration.
#include "engine/state/HighscoreTable.h"

// Registers a table that admits its entry class as children, and frees each entry's name along
// with the entry.
HX_CLASS_IMPL(HighscoreTable, objTree) {
  REG_CHILD_FILTER("HighscoreTable::Entry", CHILD_FILTER_ALLOW);
}

// name       member    default
HX_CLASS_IMPL_EX(HighscoreTable::Entry, "Entry", &HighscoreTable::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("Rank", m_rank, 0);
  REG_VALUE("Name", m_name);
  REG_VALUE("Score", m_score, 0LL);
}

void HighscoreTable::Entry::destroy() {
  if (m_name) MemoryManager::Free(MEM_MAIN, m_name);
  m_name = nullptr;
  objTree::destroy();
}

HighscoreTable::Entry::~Entry() {
  // After destroy() the name is already null, so the two paths do not free it twice.
  if (m_name) MemoryManager::Free(MEM_MAIN, m_name);
  m_name = nullptr;
}
