// The grid sorter: rotation state and cell mapping, the command queues of
// record and node, the diagonal walk, drawing and synchronisation.
#include "gfx/sg/sgGridSorter.h"

#include <algorithm>

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/sg/sgFastSprite.h"
#include "gfx/submit/gfxSubmitter.h"
#include "platform/log/logServer.h"

namespace sg {

// Draws a grid of cell records in the current rotation. The owner queues commands on the record;
// _sync has cacheCommands copy them into the node, and both _syncChildren and _traverseChildren
// walk that copy, or the visible rectangle when it is empty. _cellAt turns each walked position
// into a grid row and column. Childless textured fast sprites are gathered by _batch and drawn by
// _drainBatch, which runs before any other node is drawn and at the end of a walk. Rotation and
// grid size are shared by all sorters.
HX_CLASS_IMPL_EX(Sorter, "Sorter", &sg::s_typeInfo, &PushXform::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(GridSorter, "GridSorter", &sg::s_typeInfo, &Sorter::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

// --- Rotation ----------------------------------------------------------------------

e_rotation mCurrentRotation = kRotation0;

namespace {
int s_gridWidth = 0;
int s_gridHeight = 0;
}  // namespace

void SetRotationGridSize(unsigned int width, unsigned int height) {
  // Held as signed values because mirrored forms such as H - y - 1 may fall below 0 for positions
  // outside the grid, which _cellAt then tests for.
  s_gridWidth = static_cast<int>(width);
  s_gridHeight = static_cast<int>(height);
}
unsigned int GetRotationGridWidth() { return static_cast<unsigned>(s_gridWidth); }
unsigned int GetRotationGridHeight() { return static_cast<unsigned>(s_gridHeight); }

void RotateRight() { mCurrentRotation = static_cast<e_rotation>((mCurrentRotation + 1) & 3); }
void RotateLeft() { mCurrentRotation = static_cast<e_rotation>((mCurrentRotation + 3) & 3); }

// Example on a 4 by 4 grid at rotation 1: tile (1, 0) becomes render tile (0, 4 - 1 - 1 = 2), and
// RenderTileToGridCell takes that to row 0, column 4 - 2 - 1 = 1.
void SimTileToRenderTile(int x, int y, int& rx, int& ry) {
  const int W = s_gridWidth, H = s_gridHeight;
  switch (mCurrentRotation & 3) {
    case 0: rx = x, ry = y; break;
    case 1: rx = y, ry = H - x - 1; break;
    case 2: rx = H - x - 1, ry = W - y - 1; break;
    default: rx = W - y - 1, ry = x; break;
  }
}

void RenderTileToSimTile(int rx, int ry, int& x, int& y) {
  const int W = s_gridWidth, H = s_gridHeight;
  switch (mCurrentRotation & 3) {
    case 0: x = rx, y = ry; break;
    case 1: x = W - ry - 1, y = rx; break;
    case 2: x = H - rx - 1, y = W - ry - 1; break;
    default: x = ry, y = H - rx - 1; break;
  }
}

void RenderTileToGridCell(e_rotation r, int x, int y, int& row, int& column) {
  const int W = s_gridWidth, H = s_gridHeight;
  switch (r & 3) {
    case 0: row = y, column = x; break;
    case 1: row = x, column = H - y - 1; break;
    case 2: row = H - y - 1, column = W - x - 1; break;
    default: row = W - x - 1, column = y; break;
  }
}

// Treats both corners as cells that belong to the rectangle, hence the - 1 on mirrored sides, and
// swaps low and high so the result stays ordered. On a 10 by 10 grid at rotation 1, the rectangle
// 2, 3, 5, 6 gives 3, 4, 6, 7.
void GetRect2CornerCells(e_rotation r, const Recti& rect, int& a, int& b, int& c, int& d) {
  const int W = s_gridWidth, H = s_gridHeight;
  switch (r & 3) {
    case 0: a = rect.x0, b = rect.y0, c = rect.x1, d = rect.y1; break;
    case 1: a = rect.y0, b = W - rect.x1 - 1, c = rect.y1, d = W - rect.x0 - 1; break;
    case 2: a = W - rect.x1 - 1, b = H - rect.y1 - 1, c = W - rect.x0 - 1, d = H - rect.y0 - 1; break;
    default: a = H - rect.y1 - 1, b = rect.x0, c = H - rect.y0 - 1, d = rect.x1; break;
  }
}

// Takes the far edges as one past the last cell, so mirroring needs no - 1. On a 10 by 10 grid at
// rotation 1, the rectangle 2, 3, 5, 6 gives 3, 5, 6, 8: x of 2 to 4 becomes y of 7 down to 5.
void GetRect2ExtentCells(e_rotation r, Recti& rect) {
  const int W = s_gridWidth, H = s_gridHeight;
  const Recti in = rect;
  switch (r & 3) {
    case 0: break;
    case 1: rect = {in.y0, W - in.x1, in.y1, W - in.x0}; break;
    case 2: rect = {W - in.x1, H - in.y1, W - in.x0, H - in.y0}; break;
    default: rect = {H - in.y1, in.x0, H - in.y0, in.x1}; break;
  }
}

// --- Command queues ----------------------------------------------------------------

GridSorter::CmdQueue::CmdQueue() : m_head(nullptr), m_tail(nullptr), m_pool(0, kPoolGrowth) { m_pool.initialize(); }

GridSorter::CmdQueue::~CmdQueue() { reset(); }

void GridSorter::CmdQueue::_link(GridCmd* cmd) {
  cmd->next = nullptr;
  if (m_tail) m_tail->next = cmd;
  else m_head = cmd;
  m_tail = cmd;
}

void GridSorter::CmdQueue::reset() {
  for (GridCmd* cmd = m_head; cmd;) {
    GridCmd* next = cmd->next;
    cmd->mask.init(0);  // the copy's words go back to the category at once
    cmd->next = nullptr;
    m_pool.free(cmd);
    cmd = next;
  }
  m_head = m_tail = nullptr;
}

// --- Record ------------------------------------------------------------------------

Base* Sorter::Data::_alloc() { return node = new Sorter(this); }

GridSorter::Data::Data() {
  s_allocCopy(visibleDst);
  s_allocCopy(shownDst);
}

GridSorter::Data::~Data() {
  queue.reset();
  s_freeCopy(visibleDst);
  s_freeCopy(shownDst);
}

Base* GridSorter::Data::_alloc() { return node = new GridSorter(this); }

void GridSorter::Data::_sync() {
  PushXform::Data::_sync();
  s_syncPair(visibleSrc, visibleDst);
  s_syncPair(shownSrc, shownDst);
  auto* sorter = hxCast<GridSorter>(node);
  // The flag stays set while there is no node, so commands queued early are copied at the first
  // _sync after one exists.
  if (recache && sorter) {
    sorter->cacheCommands();
    recache = false;
  }
}

void GridSorter::Data::setGrid(Cell** rows, unsigned width, unsigned height) {
  grid = rows;
  gridWidth = width;
  gridHeight = height;
  SetRotationGridSize(width, height);
}

unsigned GridSorter::Data::getWidth() const { return gridWidth ? gridWidth : GetRotationGridWidth(); }
unsigned GridSorter::Data::getHeight() const { return gridHeight ? gridHeight : GetRotationGridHeight(); }

bool GridSorter::Data::submitGridCmd(const Recti& cells, const Rectf& screen, const OwnerMask* mask) {
  if (!mask) {
    TW_LOG_WARNING("^Ra command needs a cell mask^^\f");
    return false;
  }
  if (!queue.append(cells, screen, *mask)) {
    TW_LOG_WARNING("^Rout of memory for a grid command^^\f");
    return false;
  }
  recache = true;
  return true;
}

void GridSorter::Data::resetCmdQueue() {
  queue.reset();
  // An emptied queue has to be copied too: until the next _sync the node keeps drawing its old
  // commands, and after it the visible rectangle.
  recache = true;
  clearFirst = true;
}

// --- Node --------------------------------------------------------------------------

bool GridSorter::cacheCommands() {
  m_cached.reset();
  const Data* d = getGridData();
  if (!d) return false;
  bool all = true;
  // The append stands before && all, so a refused command does not stop the later ones from being
  // tried.
  for (const GridCmd* cmd = d->queue.first(); cmd; cmd = cmd->next)
    all = m_cached.append(cmd->cells, cmd->screen, cmd->mask) && all;
  return all;
}

Base::Data* GridSorter::_cellAt(const Data* d, int x, int y, const Mask* mask) const {
  int row = 0, column = 0;
  RenderTileToGridCell(mCurrentRotation, x, y, row, column);
  // Owner data is bounded: cells outside the grid hold nothing, cells
  // outside a smaller mask count as clear.
  if (row < 0 || column < 0 || static_cast<unsigned>(row) >= d->getHeight() ||
      static_cast<unsigned>(column) >= d->getWidth())
    return nullptr;
  const Cell* cells = d->grid[row];
  Base::Data* data = cells ? cells[column].data : nullptr;
  if (!data || !data->node) return nullptr;
  // The mask is tested in grid coordinates, after the rotation is undone, so it stays valid when
  // the view turns.
  if (mask && !mask->test(static_cast<unsigned>(row), static_cast<unsigned>(column))) return nullptr;
  return data;
}

bool GridSorter::s_outsideShown(const Data* d, const Base::Data* cell) {
  const Rectf* shown = d->shownDst;
  // An empty or unset rectangle switches this test off instead of hiding everything.
  if (!shown || !(shown->x1 > shown->x0 && shown->y1 > shown->y0)) return false;
  auto* sprite = hxCast<FastSprite>(cell->node);
  // A sprite with children is kept, because they may lie inside even when its own rectangle does
  // not.
  if (!sprite || sprite->getChildren()) return false;
  const FastSprite::Data* f = sprite->getFastData();
  if (!f || !f->rectDst) return false;
  const Rectf& r = *f->rectDst;
  // Either order of the corners: a mirrored sprite keeps its area.
  return std::max(r.x0, r.x1) < shown->x0 || std::min(r.x0, r.x1) > shown->x1 || std::max(r.y0, r.y1) < shown->y0 ||
         std::min(r.y0, r.y1) > shown->y1;
}

Recti GridSorter::s_renderRect(const GridCmd& cmd) {
  // Held to the grid first, so a wild rectangle walks no more than the grid.
  const int W = s_gridWidth, H = s_gridHeight;
  Recti r{std::clamp(cmd.cells.x0, 0, W), std::clamp(cmd.cells.y0, 0, H), std::clamp(cmd.cells.x1, 0, W),
          std::clamp(cmd.cells.y1, 0, H)};
  // Example at rotation 2 on a 10 by 10 grid: -5, 2, 4, 30 is held to 0, 2, 4, 10 and turns into
  // 6, 0, 10, 8.
  GetRect2ExtentCells(mCurrentRotation, r);
  return r;
}

Recti GridSorter::s_boundVisible(const Data* d) {
  if (!d->visibleDst) return {0, 0, 0, 0};
  // The longer side bounds both axes because a quarter turn swaps them; _cellAt drops the
  // positions this lets in beyond the shorter side.
  const int n = static_cast<int>(std::max(d->getWidth(), d->getHeight()));
  const Recti& v = *d->visibleDst;
  return {std::clamp(v.x0, 0, n), std::clamp(v.y0, 0, n), std::clamp(v.x1, 0, n), std::clamp(v.y1, 0, n)};
}

void GridSorter::_traverseChildren(gfxRenderer* renderer, gfxSubmitter* submitter, View* view) {
  const Data* d = getGridData();
  if (!d || !d->grid) return;
  if (submitter) submitter->submit(gfx::CMD_BLEND, this, true, gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE_MINUS_SRC_ALPHA);
  auto drawCell = [&](int x, int y, const Mask* mask) {
    Base::Data* data = _cellAt(d, x, y, mask);
    // _batch stands last because it queues the sprite; the earlier tests have to reject a cell
    // before that happens.
    if (!data || !data->realized || s_outsideShown(d, data) || _batch(data)) return;
    _drainBatch(renderer, submitter, view);
    data->node->traverse(renderer, submitter, view);
  };
  const RGBAf transparent{0.0f, 0.0f, 0.0f, 0.0f};
  if (!m_cached.first()) {
    if (d->clearFirst && submitter) submitter->submit(gfx::CMD_CLEAR, this, 1u, transparent, 0.0f, 0u);
    WalkCells(s_boundVisible(d), d->diagonalOrder, [&](int x, int y) { drawCell(x, y, nullptr); });
    _drainBatch(renderer, submitter, view);
    return;
  }
  for (const GridCmd* cmd = m_cached.first(); cmd; cmd = cmd->next) {
    if (submitter) {
      submitter->submit(gfx::CMD_SCISSOR_PUSH, this, cmd->screen);
      submitter->submit(gfx::CMD_CLEAR, this, 1u, transparent, 0.0f, 0u);
    }
    WalkCells(s_renderRect(*cmd), d->diagonalOrder, [&](int x, int y) { drawCell(x, y, &cmd->mask); });
    // Has to come before the scissor is popped, or the waiting sprites would escape this command's
    // screen rectangle.
    _drainBatch(renderer, submitter, view);
    if (submitter) submitter->_submit_general(gfx::CMD_SCISSOR_POP, this);
  }
}

bool GridSorter::_batch(Base::Data* cell) {
  auto* sprite = hxCast<FastSprite>(cell->node);
  if (!sprite || sprite->getChildren() || !sprite->m_texture) return false;
  const FastSprite::Data* f = sprite->getFastData();
  if (!f || !f->rectDst) return false;
  // A sprite that is not rendered draws nothing: neither queued nor in the way.
  if (!f->isRendered()) return true;
  // What the submitter compares before it joins two sprites into one draw.
  const QuadBatcher::Key key{sprite->m_texture.get(), (sprite->m_filter ? 1u : 0u) | (sprite->m_wrapU ? 2u : 0u) |
                                                          (sprite->m_wrapV ? 4u : 0u)};
  // With m_filter and m_wrapV set and m_wrapU clear the flags are 1 | 4 = 5. The batcher is handed
  // bare pointers, and each walk in _traverseChildren ends with a drain.
  m_batcher.add(key, *f->rectDst, sprite);
  return true;
}

void GridSorter::_drainBatch(gfxRenderer* renderer, gfxSubmitter* submitter, View* view) {
  if (m_batcher.empty()) return;
  // The cast has to name the same type that was handed to add: FastSprite has two bases, so a
  // pointer to one of them could be a different address.
  m_batcher.drain([&](void* item) { static_cast<FastSprite*>(item)->traverse(renderer, submitter, view); });
}

// Walks the same rectangles and masks as the drawing, so the cells it draws are the ones brought
// up to date. The order does not matter here, hence no diagonal walk.
void GridSorter::_syncChildren() {
  const Data* d = getGridData();
  if (!d || !d->grid) return;
  auto syncCell = [&](int x, int y, const Mask* mask) {
    if (Base::Data* data = _cellAt(d, x, y, mask)) {
      data->_sync();
      if (data->node) data->node->_syncChildren();
    }
  };
  if (!m_cached.first()) {
    WalkCells(s_boundVisible(d), false, [&](int x, int y) { syncCell(x, y, nullptr); });
    return;
  }
  for (const GridCmd* cmd = m_cached.first(); cmd; cmd = cmd->next)
    WalkCells(s_renderRect(*cmd), false, [&](int x, int y) { syncCell(x, y, &cmd->mask); });
}

}  // namespace sg
