// The grid sorter: draws the children that stand on the cells of a grid in
// back-to-front order without sorting, by walking the cells along the
// screen's diagonals; the view's quarter turn maps each screen (render) cell
// to the grid (simulation) cell shown there. Partial redraws of a cell
// rectangle, scissored and masked, replace the full pass while queued.
#pragma once

#include <cstdint>

#include "common/BitMatrix.h"
#include "common/Pool.h"
#include "gfx/sg/sgQuadBatcher.h"
#include "gfx/sg/sgXform.h"
#include "math/Rectf.h"

class enScene;

namespace sg {

// The view's quarter turn.
enum e_rotation : int32_t { kRotation0 = 0, kRotation1 = 1, kRotation2 = 2, kRotation3 = 3 };

// The current quarter turn (read by the city view, its tools and the street
// simulation), initially 0.
extern e_rotation mCurrentRotation;

// The grid size the mappings below use (W = width, H = height); set by the
// owner when it builds its grid.
void SetRotationGridSize(unsigned int width, unsigned int height);
unsigned int GetRotationGridWidth();
unsigned int GetRotationGridHeight();
// 0 -> 1 -> 2 -> 3 -> 0, and back.
void RotateRight();
void RotateLeft();

// A simulation cell to the render cell it is shown at under the current
// rotation, and back (mutual inverses on a square grid only: some turns
// use W where others use H).
void SimTileToRenderTile(int x, int y, int& rx, int& ry);
void RenderTileToSimTile(int rx, int ry, int& x, int& y);
// The grid cell (row, column) that the render cell (x, y) shows under
// rotation r.
void RenderTileToGridCell(e_rotation r, int x, int y, int& row, int& column);
// The corner cells of an inclusive cell rectangle seen under rotation r.
void GetRect2CornerCells(e_rotation r, const Recti& rect, int& a, int& b, int& c, int& d);
// Turns a cell rectangle with exclusive ends into render cells under
// rotation r, in place (what the sorter does to command rectangles).
void GetRect2ExtentCells(e_rotation r, Recti& rect);

// The cell order of a walk over a render rectangle (ends exclusive): rows
// top to bottom, or diagonals of increasing x + y, each from its largest x
// to its smallest. visit(x, y) is called once a cell.
template <class Visit>
void WalkCells(const Recti& r, bool diagonal, Visit&& visit) {
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
  if (!diagonal) {
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) visit(x, y);
    return;
  }
  auto diagonalFrom = [&](int x, int y) {
    for (; x >= r.x0 && y < r.y1; --x, ++y) visit(x, y);
  };
  for (int s = r.x0; s < r.x1; ++s) diagonalFrom(s, r.y0);
  for (int s = r.y0 + 1; s < r.y1; ++s) diagonalFrom(r.x1 - 1, s);
}

// No behaviour of its own: the base of sorting groups.
class Sorter : public PushXform {
  HX_CLASS(Sorter)
public:
  class Data : public PushXform::Data {
  public:
    Data() {}
    Base* _alloc() override;
  };
  explicit Sorter(Base::Data* data = nullptr) : PushXform(data) {}
};

class GridSorter : public Sorter {
  HX_CLASS(GridSorter)
public:
  // A grid cell: the owner's child (not read here) and its render record
  // (null for an empty cell). Rows are indexed by the simulation z, cells
  // within a row by x.
  struct Cell {
    enScene* child;
    Base::Data* data;
  };
  // The owner's mask type and the commands' own copies of it.
  using OwnerMask = BitMatrix<0u, MEM_OBJECT>;
  using Mask = BitMatrix<0u, MEM_GFX_SGR>;

  // A partial redraw: the cells of a rectangle (simulation cells, ends
  // exclusive) whose mask bit (row, column) is set, drawn after clearing
  // the screen rectangle, inside it.
  struct GridCmd {
    Recti cells{0, 0, 0, 0};
    Rectf screen{0, 0, 0, 0};
    Mask mask;
    GridCmd* next = nullptr;
  };
  using CmdPool = Pool<GridCmd, MEM_GFX_SGR>;
  enum : int { kPoolGrowth = 78 };

  // The commands of a queue and the pool they come from.
  class CmdQueue {
  public:
    CmdQueue();
    ~CmdQueue();
    CmdQueue(const CmdQueue&) = delete;
    CmdQueue& operator=(const CmdQueue&) = delete;
    // A copy of the command (deep copy of its mask) at the queue's end;
    // false, queue unchanged, when the pool or the mask storage is refused.
    template <int category>
    bool append(const Recti& cells, const Rectf& screen, const BitMatrix<0u, category>& mask) {
      GridCmd* cmd = m_pool.alloc();
      if (!cmd) return false;
      if (!cmd->mask.copyFrom(mask)) {
        m_pool.free(cmd);
        return false;
      }
      cmd->cells = cells;
      cmd->screen = screen;
      _link(cmd);
      return true;
    }
    // Every command (and its mask copy) back to the pool.
    void reset();
    const GridCmd* first() const { return m_head; }

  private:
    void _link(GridCmd* cmd);
    GridCmd* m_head;
    GridCmd* m_tail;
    CmdPool m_pool;
  };

  class Data : public Sorter::Data {
  public:
    // Visible rectangle copy with g_mtEnabled; no grid, row order, no
    // clear, recache set, no command.
    Data();
    ~Data() override;
    Base* _alloc() override;
    // The pairs; then, when the queue changed, the node's copy of it.
    void _sync() override;

    // Stores the owner's row array and its size (what the walk is bounded
    // by; 0 reads the rotation grid size) and sets the rotation grid size.
    void setGrid(Cell** rows, unsigned width, unsigned height);
    // Queues one partial redraw (cells in simulation coordinates); the mask
    // is copied. A missing mask is refused with a log line. Sets recache.
    bool submitGridCmd(const Recti& cells, const Rectf& screen, const OwnerMask* mask);
    // Drops every queued command; sets recache and clear first.
    void resetCmdQueue();
    // The grid's size as the walk bounds it.
    unsigned getWidth() const;
    unsigned getHeight() const;
    const GridCmd* firstCmd() const { return queue.first(); }

    // Cells to draw without commands, render coordinates, ends exclusive.
    const Recti* visibleSrc = nullptr;
    Recti* visibleDst = nullptr;
    // The area shown, in the sorter's own space: a childless fast sprite
    // whose rectangle lies wholly outside it draws nothing there and is
    // passed over. An empty rectangle passes nothing over.
    const Rectf* shownSrc = nullptr;
    Rectf* shownDst = nullptr;
    // Plain values, written by the owner.
    Cell** grid = nullptr;
    unsigned gridWidth = 0;
    unsigned gridHeight = 0;
    bool diagonalOrder = false;
    bool clearFirst = false;
    bool recache = true;
    CmdQueue queue;
  };

  explicit GridSorter(Base::Data* data = nullptr) : Sorter(data) {}

  // Replaces the node's copies by copies of the record's queue.
  bool cacheCommands();
  // The cells of the visible rectangle, or of each cached command, in the
  // record's walk order, childless fast sprites gathered into runs of one
  // texture where the picture allows; see the .cpp.
  void _traverseChildren(gfxRenderer* renderer, gfxSubmitter* submitter, View* view) override;
  // Only the cells that would be drawn are synchronised.
  void _syncChildren() override;

  Data* getGridData() const { return static_cast<Data*>(m_data); }
  const GridCmd* firstCachedCmd() const { return m_cached.first(); }

private:
  // The record of the grid cell shown at render cell (x, y), or null
  // (outside the grid, empty, no node, or masked out).
  Base::Data* _cellAt(const Data* d, int x, int y, const Mask* mask) const;
  // Whether the record's node is a childless fast sprite wholly outside
  // the shown area.
  static bool s_outsideShown(const Data* d, const Base::Data* cell);
  // Queues the record's node in the batcher when it is a childless fast
  // sprite with a texture; false for any other node, which is drawn where
  // it stands, after the queued sprites.
  bool _batch(Base::Data* cell);
  void _drainBatch(gfxRenderer* renderer, gfxSubmitter* submitter, View* view);
  // The render rectangle of a command under the current rotation.
  static Recti s_renderRect(const GridCmd& cmd);
  // A visible rectangle held to the render cells a grid can show.
  static Recti s_boundVisible(const Data* d);

  CmdQueue m_cached;
  QuadBatcher m_batcher;
};

}  // namespace sg
