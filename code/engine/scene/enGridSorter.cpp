// Grid sorter: the cell array shared with the render side and the grid
// commands forwarded into the record.
#include "engine/scene/enGridSorter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

// (no values)
HX_CLASS_IMPL(enGridSorter, enFrame) {
  REG_CHILD_FILTER("enScene", CHILD_FILTER_ALLOW);
}

enGridSorter::enGridSorter()
    : m_visibleRect{0, 0, 0, 0}, m_shownRect{0.0f, 0.0f, 0.0f, 0.0f}, m_gridWidth(0), m_gridHeight(0), m_grid(nullptr) {}

enGridSorter::~enGridSorter() { _freeGrid(); }

void enGridSorter::_freeGrid() {
  // The record is detached before the rows are freed, as it points at the same array and would
  // otherwise be left with freed memory.
  if (sg::GridSorter::Data* d = _gridData()) {
    d->grid = nullptr;
    d->gridWidth = d->gridHeight = 0;
  }
  if (m_grid) {
    for (int y = 0; y < m_gridHeight; ++y) MemoryManager::Free(MEM_OBJECT, m_grid[y]);
    MemoryManager::Free(MEM_OBJECT, m_grid);
  }
  m_grid = nullptr;
  m_gridWidth = m_gridHeight = 0;
  // The stored indexes were computed with the old width and mean nothing for another grid.
  m_cellsOf.clear();
}

// Keeps the array and the child-to-cells map in step, so cells should be changed through here.
// Indexes run row by row: in a grid 10 wide, cell (3, 2) is 23.
void enGridSorter::_setCell(int x, int y, const Cell& cell) {
  Cell& at = _cell(x, y);
  const int index = y * m_gridWidth + x;
  if (at.child) {
    auto [first, last] = m_cellsOf.equal_range(at.child);
    // A child may stand in several cells, so only the entry for this one is erased. The loop must
    // end there because the erased iterator is no longer valid.
    for (auto it = first; it != last; ++it)
      if (it->second == index) {
        m_cellsOf.erase(it);
        break;
      }
  }
  at = cell;
  if (cell.child) m_cellsOf.emplace(cell.child, index);
}

void enGridSorter::destroy() {
  _freeGrid();
  enFrame::destroy();
}

bool enGridSorter::initGrid(int width, int height) {
  if (width <= 0 || height <= 0) {
    TW_LOG_ERROR("^RGrid of %d x %d cells refused for [ ^Y%s:%s^^ ]^^\f", width,
                          height, getClass()->getScopedName(), getName());
    return false;
  }
  // The record has to exist by the end, where the new grid is handed to it without a test.
  if (!m_sgData && !_createSgData()) return false;
  // The new grid first: a failure keeps the old one.
  auto** rows = static_cast<Cell**>(MemoryManager::Alloc(MEM_OBJECT, sizeof(Cell*) * static_cast<size_t>(height)));
  if (!rows) return false;
  const size_t rowBytes = sizeof(Cell) * static_cast<size_t>(width);
  for (int y = 0; y < height; ++y) {
    rows[y] = static_cast<Cell*>(MemoryManager::Alloc(MEM_OBJECT, rowBytes));
    if (!rows[y]) {
      // Only the rows before y were allocated, so only those are given back.
      for (int i = 0; i < y; ++i) MemoryManager::Free(MEM_OBJECT, rows[i]);
      MemoryManager::Free(MEM_OBJECT, rows);
      return false;
    }
    // All zero bytes make an empty cell, with neither child nor record.
    std::memset(static_cast<void*>(rows[y]), 0, rowBytes);
  }
  // Only the cells go; children placed in the old grid remain children of this node and need
  // placing again.
  _freeGrid();
  m_grid = rows;
  m_gridWidth = width;
  m_gridHeight = height;
  _gridData()->setGrid(m_grid, static_cast<unsigned>(width), static_cast<unsigned>(height));
  return true;
}

bool enGridSorter::_checkCell(const char* function, int x, int y) const {
  if (_inGrid(x, y)) return true;
  TW_LOG_ERROR("enGridSorter::%s(): ^RCell (%d, %d) outside the %d x %d grid of [ ^Y%s:%s^^ ]^^\f", function,
                        x, y, m_gridWidth, m_gridHeight, getClass()->getScopedName(), getName());
  return false;
}

bool enGridSorter::addGridChild(int x, int y, enScene* child) {
  if (!child || !_checkCell("addGridChild", x, y)) return false;
  // The join comes first, so a refused child leaves the cell as it was. A previous occupant loses
  // this cell but stays a child of the node.
  if (!_addChild(child, nullptr)) return false;
  _setCell(x, y, Cell{child, child->getSgData()});
  return true;
}

void enGridSorter::removeGridChild(int x, int y) {
  if (!_checkCell("removeGridChild", x, y)) return;
  enScene* child = _cell(x, y).child;
  _setCell(x, y, Cell{nullptr, nullptr});
  // This takes the child out of the tree and thereby empties any other cells it stands in. The
  // parent test skips a child that is no longer under this node.
  if (child && child->getParent() == this) _removeChild(child);
}

bool enGridSorter::moveGridChild(int x0, int y0, int x1, int y1) {
  if (!_checkCell("moveGridChild", x0, y0) || !_checkCell("moveGridChild", x1, y1)) return false;
  // Copying the cell before clearing it lets a move onto the same cell end unchanged. A different
  // child at the target loses that cell but stays in the tree.
  const Cell moved = _cell(x0, y0);
  _setCell(x0, y0, Cell{nullptr, nullptr});
  _setCell(x1, y1, moved);
  return true;
}

enScene* enGridSorter::getGridChild(int x, int y) const { return _inGrid(x, y) ? _cell(x, y).child : nullptr; }

sg::Base::Data* enGridSorter::getGridData(int x, int y) const { return _inGrid(x, y) ? _cell(x, y).data : nullptr; }

void enGridSorter::_removeChild(objNode* child) {
  // The render side must never reach a record through a departed child.
  if (m_grid && m_gridWidth > 0) {
    // Covers every way a child leaves, not just removeGridChild. Each index is split by the width:
    // 23 in a grid 10 wide is row 2, column 3. The cells are written directly because _setCell
    // would erase map entries during this walk.
    auto [first, last] = m_cellsOf.equal_range(child);
    for (auto it = first; it != last; ++it) m_grid[it->second / m_gridWidth][it->second % m_gridWidth] = Cell{};
    m_cellsOf.erase(child);
  }
  enFrame::_removeChild(child);
}

void enGridSorter::setVisibleRect(const Recti& r) {
  // In a 20 x 15 grid, (-3, 2) to (25, 18) becomes (0, 2) to (20, 15). Before initGrid both sizes
  // are 0 and so is every edge. A new grid does not clamp the rectangle again.
  m_visibleRect = {std::clamp(r.x0, 0, m_gridWidth), std::clamp(r.y0, 0, m_gridHeight),
                   std::clamp(r.x1, 0, m_gridWidth), std::clamp(r.y1, 0, m_gridHeight)};
}

bool enGridSorter::submitCommand(const Recti& cells, const Rectf& screen, const Mask* mask) {
  sg::GridSorter::Data* d = _gridData();
  // The first reason that applies is the one logged, and nothing reaches the record in that case.
  const char* refused = !d      ? "No record"
                        : !mask ? "A command without a cell mask"
                        : !(std::isfinite(screen.x0) && std::isfinite(screen.y0) && std::isfinite(screen.x1) &&
                            std::isfinite(screen.y1))
                            ? "A non-finite screen rectangle"
                            : nullptr;
  if (refused) {
    TW_LOG_ERROR("^R%s refused for [ ^Y%s:%s^^ ]^^\f", refused,
                          getClass()->getScopedName(), getName());
    return false;
  }
  return d->submitGridCmd(cells, screen, mask);
}

bool enGridSorter::setClearBufferCmd(bool clear) {
  sg::GridSorter::Data* d = _gridData();
  if (!d) return false;
  d->clearFirst = clear;
  return true;
}

bool enGridSorter::clearCommandQueue() {
  sg::GridSorter::Data* d = _gridData();
  if (!d) return false;
  d->resetCmdQueue();
  return true;
}

sg::Base::Data* enGridSorter::_allocSgData() { return new sg::GridSorter::Data(); }

void enGridSorter::_mapSgData() {
  enFrame::_mapSgData();
  sg::GridSorter::Data* d = _gridData();
  if (!d) return;
  // The record reads both rectangles through these addresses, so setVisibleRect takes effect
  // without another mapping.
  d->visibleSrc = &m_visibleRect;
  d->shownSrc = &m_shownRect;
  // A grid built earlier is handed over again here; on the first initGrid there is none yet, and
  // initGrid passes it on itself.
  if (m_grid) d->setGrid(m_grid, static_cast<unsigned>(m_gridWidth), static_cast<unsigned>(m_gridHeight));
}
