// The grid sorter: a frame whose children stand in the cells of a
// two-dimensional grid (one child per cell) instead of in child order, so the
// render side (sg::GridSorter) draws them cell by cell in view order. This is
// the update-side half: it owns the cell array, which the render side reads
// directly, and queues the grid draw commands in its record. Cells are given
// column x first, then row y; operations on cells outside the grid are
// refused (logged).
#pragma once

#include <unordered_map>

#include "common/BitMatrix.h"
#include "engine/scene/enSceneFrame.h"
#include "gfx/sg/sgGridSorter.h"
#include "math/Rectf.h"

class enGridSorter : public enFrame {
  HX_CLASS(enGridSorter)
public:
  using Cell = sg::GridSorter::Cell;
  using Mask = BitMatrix<0u, MEM_OBJECT>;

  enGridSorter();
  // Frees the cell array (the children stay the tree's).
  ~enGridSorter() override;

  // Creates the record when missing, then a width by height grid of empty
  // cells (category 9) that the record reads directly; sets the grid size
  // the render side's rotation uses. An earlier grid is freed. False, the
  // earlier grid kept, for an empty size or without memory.
  bool initGrid(int width, int height);
  // Appends the child to the sorter's children (realized at once when the
  // sorter is) and puts it with its current record in cell (x, y),
  // replacing what was there. False, nothing changed, outside the grid, for
  // a null child, or when the tree refuses it.
  bool addGridChild(int x, int y, enScene* child);
  // Empties the cell and detaches its child from the sorter (it leaves the
  // render side and becomes the caller's). Nothing outside the grid.
  void removeGridChild(int x, int y);
  // Copies cell (x0, y0) over cell (x1, y1) and empties (x0, y0); the tree
  // is unchanged (an overwritten child stays a child). False outside the grid.
  bool moveGridChild(int x0, int y0, int x1, int y1);
  // The cell's child, or null (empty, or outside the grid: queries do not log).
  enScene* getGridChild(int x, int y) const;
  // The record the cell holds for its child, or null.
  sg::Base::Data* getGridData(int x, int y) const;
  // Stores the visible cells, each corner held to 0 .. width (x) and
  // 0 .. height (y): the maximum is exclusive.
  void setVisibleRect(const Recti& r);
  // The area the sorter's picture shows, in its own space: childless fast
  // sprites wholly outside it are not drawn. Empty (the start) draws every
  // visible cell.
  void setShownRect(const Rectf& r) { m_shownRect = r; }
  // Queues a grid draw command (cells, the screen rectangle they cover, the
  // n x n cell mask, copied). False (logged) without a record or a mask, or
  // for a non-finite screen rectangle.
  bool submitCommand(const Recti& cells, const Rectf& screen, const Mask* mask);
  // The record's clear-buffer flag; false without a record.
  bool setClearBufferCmd(bool clear);
  // Drops every queued command (which sets the clear-buffer flag); false
  // without a record.
  bool clearCommandQueue();

  int getGridWidth() const { return m_gridWidth; }
  int getGridHeight() const { return m_gridHeight; }
  const Recti& getVisibleRect() const { return m_visibleRect; }
  const Rectf& getShownRect() const { return m_shownRect; }

  // --- Overrides. ---
  // Frees the grid, then the scene node's destroy.
  void destroy() override;
  // A child leaving the sorter, however it leaves, empties its cells first.
  void _removeChild(objNode* child) override;
  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;
  // World updates do not walk into the children (they place themselves).
  void _updateChildWsXform() override {}

protected:
  bool _inGrid(int x, int y) const {
    return m_grid && x >= 0 && y >= 0 && x < m_gridWidth && y < m_gridHeight;
  }
  // _inGrid; logs the refusal otherwise.
  bool _checkCell(const char* function, int x, int y) const;
  Cell& _cell(int x, int y) const { return m_grid[y][x]; }
  // Writes cell (x, y), keeping the index of the cells each child stands in.
  void _setCell(int x, int y, const Cell& cell);
  sg::GridSorter::Data* _gridData() const { return static_cast<sg::GridSorter::Data*>(m_sgData); }
  void _freeGrid();

  Recti m_visibleRect;
  Rectf m_shownRect;
  int m_gridWidth;
  int m_gridHeight;
  Cell** m_grid;  // m_gridHeight rows of m_gridWidth cells, category 9
  // The cells (y * width + x) each child stands in: a departing child empties
  // its own cells without a search of the grid.
  std::unordered_multimap<const objNode*, int> m_cellsOf;
};
