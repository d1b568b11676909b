// Grid sorter: the cell array of scene nodes drawn in grid order.
#include "engine/scene/enGridSorter.h"

#include <cstring>

#include "platform/memory/MemoryManager.h"

// (no values)
HX_CLASS_IMPL(enGridSorter, enScene) {
  REG_CHILD_FILTER("enScene", CHILD_FILTER_ALLOW);
}

enGridSorter::~enGridSorter() { MemoryManager::Free(MEM_OBJECT, m_cells); }

bool enGridSorter::initGrid(int width, int height) {
  MemoryManager::Free(MEM_OBJECT, m_cells);
  m_cells = nullptr;
  m_width = m_height = 0;
  if (width <= 0 || height <= 0) return false;
  const unsigned long bytes = (unsigned long)width * (unsigned long)height * sizeof(enScene*);
  m_cells = static_cast<enScene**>(MemoryManager::Alloc(MEM_OBJECT, bytes));
  if (!m_cells) return false;
  std::memset(static_cast<void*>(m_cells), 0, bytes);
  m_width = width;
  m_height = height;
  return true;
}

bool enGridSorter::addGridChild(int x, int z, enScene* child) {
  if (!_inGrid(x, z)) return false;
  m_cells[z * m_width + x] = child;
  return true;
}

void enGridSorter::removeGridChild(int x, int z) {
  if (_inGrid(x, z)) m_cells[z * m_width + x] = nullptr;
}

enScene* enGridSorter::getGridChild(int x, int z) const { return _inGrid(x, z) ? m_cells[z * m_width + x] : nullptr; }

bool enGridSorter::moveGridChild(int x0, int z0, int x1, int z1) {
  if (!_inGrid(x0, z0) || !_inGrid(x1, z1)) return false;
  enScene* child = m_cells[z0 * m_width + x0];
  m_cells[z0 * m_width + x0] = nullptr;
  m_cells[z1 * m_width + x1] = child;
  return true;
}
