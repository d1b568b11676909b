// The grid sorter without a device: the cell walks, the rotation mappings,
// command rectangles, masks (deep-copied, smaller than the grid), the
// queue hand-over and which cells are drawn and synchronised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/sg/sgFastSprite.h"
#include "gfx/sg/sgGridSorter.h"
#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Namespace.h"

namespace {

std::string g_drawn, g_synced;

// A cell's drawable: writes its name when drawn and when synchronised.
class Probe : public sg::Base {
public:
  class Data : public sg::Base::Data {
  public:
    sg::Base* _alloc() override { return node = new Probe(this); }
    void _sync() override {
      sg::Base::Data::_sync();
      g_synced += name + " ";
    }
    std::string name;
  };
  explicit Probe(Data* d) : sg::Base(d) {}
  void _submitEnter(gfxRenderer*, gfxSubmitter*) override { g_drawn += static_cast<Data*>(m_data)->name + " "; }
};

std::string cellName(int row, int column) { return std::to_string(column) + "," + std::to_string(row); }

// A width x height grid of probes named "column,row", realized, in a
// sorter record with its node; the owner's side of the sorter.
class GridSorterTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    oldLevel = logServer::s_getLogLevel();
    logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  }
  void TearDown() override {
    logServer::s_setLogLevel(oldLevel);
    destroyGrid();
    sg::mCurrentRotation = sg::kRotation0;
    sg::SetRotationGridSize(0, 0);
  }
  void build(int width, int height, bool diagonal = true) {
    destroyGrid();
    w = width;
    h = height;
    rows.assign(static_cast<size_t>(h), nullptr);
    for (int r = 0; r < h; ++r) {
      rows[static_cast<size_t>(r)] = new sg::GridSorter::Cell[static_cast<size_t>(w)]();
      for (int c = 0; c < w; ++c) {
        auto* d = new Probe::Data();
        d->name = cellName(r, c);
        d->renderSrc = &render;
        d->_alloc();
        d->realized = true;
        d->_sync();
        rows[static_cast<size_t>(r)][c].data = d;
      }
    }
    sorter = new sg::GridSorter::Data();
    sorter->renderSrc = &render;
    sorter->visibleSrc = &visible;
    sorter->diagonalOrder = diagonal;
    sorter->setGrid(rows.data(), static_cast<unsigned>(w), static_cast<unsigned>(h));
    sorter->_alloc();
    visible = {0, 0, w, h};
    frame();
  }
  void destroyGrid() {
    if (sorter) {
      sorter->node->destroy();
      delete sorter;
      sorter = nullptr;
    }
    for (sg::GridSorter::Cell* row : rows) {
      for (int c = 0; c < w; ++c) {
        if (row[c].data && row[c].data->node) row[c].data->node->destroy();
        delete row[c].data;
      }
      delete[] row;
    }
    rows.clear();
  }
  sg::Base::Data* cell(int row, int column) { return rows[static_cast<size_t>(row)][column].data; }
  sg::GridSorter* node() const { return static_cast<sg::GridSorter*>(sorter->node); }
  // One frame without a device: sync (the record, then the cells), draw.
  void frame() {
    g_drawn.clear();
    g_synced.clear();
    sorter->_sync();
    node()->_syncChildren();
    node()->_traverseChildren(nullptr, nullptr, nullptr);
  }
  // A mask of n x n with the given (row, column) bits set.
  static void makeMask(sg::GridSorter::OwnerMask& m, unsigned n,
                       std::initializer_list<std::pair<unsigned, unsigned>> bits) {
    ASSERT_TRUE(m.init(n));
    for (auto [r, c] : bits) m.set(r, c);
  }

  int oldLevel = 0;
  bool render = true;
  Recti visible{0, 0, 0, 0};
  int w = 0, h = 0;
  std::vector<sg::GridSorter::Cell*> rows;
  sg::GridSorter::Data* sorter = nullptr;
  logClient_Capture log;
};

TEST_F(GridSorterTest, WalksVisitCellsByDiagonalsOrRows) {
  struct Case {
    int width, height;
    bool diagonal;
    const char* order;
  };
  static const Case kCases[] = {
      {2, 2, true, "0,0 1,0 0,1 1,1 "},
      {2, 2, false, "0,0 1,0 0,1 1,1 "},
      {3, 2, true, "0,0 1,0 0,1 2,0 1,1 2,1 "},
      {3, 2, false, "0,0 1,0 2,0 0,1 1,1 2,1 "},
      {2, 3, true, "0,0 1,0 0,1 1,1 0,2 1,2 "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.diagonal ? " diagonal" : " rows"));
    build(c.width, c.height, c.diagonal);
    EXPECT_EQ(g_drawn, c.order);
    // Synchronisation always runs in row order.
    EXPECT_EQ(g_synced, c.width == 2 && c.height == 3 ? "0,0 1,0 0,1 1,1 0,2 1,2 "
                        : c.width == 2                ? "0,0 1,0 0,1 1,1 "
                                                      : "0,0 1,0 2,0 0,1 1,1 2,1 ");
  }
  // A sub-rectangle of a larger grid walks only its own cells.
  build(4, 4);
  visible = {1, 1, 3, 3};
  frame();
  EXPECT_EQ(g_drawn, "1,1 2,1 1,2 2,2 ");
  EXPECT_EQ(g_synced, "1,1 2,1 1,2 2,2 ");
}

TEST_F(GridSorterTest, RotationsMapRenderCellsToGridCells) {
  sg::SetRotationGridSize(10, 10);
  int row = -1, column = -1;
  sg::RenderTileToGridCell(sg::kRotation2, 0, 0, row, column);
  EXPECT_EQ(row, 9);
  EXPECT_EQ(column, 9);
  // Turning: four right turns are none; left then right is none.
  for (int start = 0; start < 4; ++start) {
    sg::mCurrentRotation = static_cast<sg::e_rotation>(start);
    for (int i = 0; i < 4; ++i) sg::RotateRight();
    EXPECT_EQ(sg::mCurrentRotation, start);
    sg::RotateLeft();
    EXPECT_EQ(sg::mCurrentRotation, (start + 3) % 4);
    sg::RotateRight();
    EXPECT_EQ(sg::mCurrentRotation, start);
  }
  // On a square grid the two tile mappings undo each other, and the grid
  // cell a render cell shows is the simulation cell it maps back to.
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    sg::mCurrentRotation = static_cast<sg::e_rotation>(r);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        int rx, ry, sx, sy;
        sg::SimTileToRenderTile(x, y, rx, ry);
        sg::RenderTileToSimTile(rx, ry, sx, sy);
        ASSERT_EQ(sx, x);
        ASSERT_EQ(sy, y);
        ASSERT_TRUE(rx >= 0 && rx < 10 && ry >= 0 && ry < 10);
      }
  }
  // Drawn: under rotation 2 the render cell (0, 0) of a 10 x 10 grid is
  // the grid's last cell, and the walk runs on in render order.
  build(10, 10);
  sg::mCurrentRotation = sg::kRotation2;
  visible = {0, 0, 2, 1};
  frame();
  EXPECT_EQ(g_drawn, "9,9 8,9 ");
  sg::mCurrentRotation = sg::kRotation1;
  frame();
  EXPECT_EQ(g_drawn, "9,0 9,1 ");  // row = x, column = H - y - 1
}

TEST_F(GridSorterTest, RectanglesTurnWithTheirRotation) {
  sg::SetRotationGridSize(20, 10);
  struct Case {
    sg::e_rotation r;
    Recti in, extent;
    int corners[4];  // of the same rectangle read as inclusive
  };
  static const Case kCases[] = {
      {sg::kRotation0, {2, 3, 5, 7}, {2, 3, 5, 7}, {2, 3, 5, 7}},
      {sg::kRotation1, {2, 3, 5, 7}, {3, 15, 7, 18}, {3, 14, 7, 17}},
      {sg::kRotation2, {2, 3, 5, 7}, {15, 3, 18, 7}, {14, 2, 17, 6}},
      {sg::kRotation3, {2, 3, 5, 7}, {3, 2, 7, 5}, {2, 2, 6, 5}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.r);
    Recti r = c.in;
    sg::GetRect2ExtentCells(c.r, r);
    EXPECT_EQ(r, c.extent);
    int a, b, cc, d;
    sg::GetRect2CornerCells(c.r, c.in, a, b, cc, d);
    EXPECT_EQ(a, c.corners[0]);
    EXPECT_EQ(b, c.corners[1]);
    EXPECT_EQ(cc, c.corners[2]);
    EXPECT_EQ(d, c.corners[3]);
  }
}

TEST_F(GridSorterTest, CommandsReplaceTheVisiblePassUntilReset) {
  build(4, 4);
  sg::GridSorter::OwnerMask mask;
  makeMask(mask, 4, {{1, 1}, {1, 2}, {2, 2}, {3, 3}});
  // Cells 1..3 x 1..3 in simulation coordinates: only the masked ones.
  ASSERT_TRUE(sorter->submitGridCmd({1, 1, 3, 3}, {0, 0, 10, 10}, &mask));
  EXPECT_TRUE(sorter->recache);
  mask.clearAll();  // the command owns its own copy
  frame();
  EXPECT_FALSE(sorter->recache);
  EXPECT_EQ(g_drawn, "1,1 2,1 2,2 ");
  EXPECT_EQ(g_synced, "1,1 2,1 2,2 ");
  // A forgotten cell stays in the grid but is not drawn (still synchronised).
  cell(1, 2)->realized = false;
  frame();
  EXPECT_EQ(g_drawn, "1,1 2,2 ");
  EXPECT_EQ(g_synced, "1,1 2,1 2,2 ");
  cell(1, 2)->realized = true;
  // Under rotation 2 the same command names the same grid cells.
  sg::mCurrentRotation = sg::kRotation2;
  frame();
  EXPECT_EQ(g_drawn, "2,2 2,1 1,1 ");
  sg::mCurrentRotation = sg::kRotation0;

  // The node keeps drawing its copy until the queue changes.
  sorter->queue.reset();
  frame();
  EXPECT_EQ(g_drawn, "1,1 2,1 2,2 ");
  // A reset: the visible rectangle again, cleared first.
  sorter->resetCmdQueue();
  EXPECT_TRUE(sorter->clearFirst);
  visible = {0, 0, 2, 1};
  frame();
  EXPECT_EQ(g_drawn, "0,0 1,0 ");
  EXPECT_EQ(node()->firstCachedCmd(), nullptr);
}

TEST_F(GridSorterTest, MasksSmallerThanTheGridAndWildRectanglesAreBounded) {
  build(4, 4);
  // A 2 x 2 mask over the whole grid: cells outside it are clear.
  sg::GridSorter::OwnerMask small, empty;
  makeMask(small, 2, {{0, 0}, {1, 1}});
  ASSERT_TRUE(sorter->submitGridCmd({0, 0, 4, 4}, {0, 0, 1, 1}, &small));
  // A rectangle far beyond the grid and an empty mask: nothing drawn.
  ASSERT_TRUE(sorter->submitGridCmd({-1000000, -5, 1000000, 900000}, {0, 0, 1, 1}, &empty));
  frame();
  EXPECT_EQ(g_drawn, "0,0 1,1 ");
  // No mask: refused with a log line, the queue as it was.
  EXPECT_FALSE(sorter->submitGridCmd({0, 0, 1, 1}, {0, 0, 1, 1}, nullptr));
  EXPECT_NE(log.text().find("needs a cell mask"), std::string::npos);
  int n = 0;
  for (const sg::GridSorter::GridCmd* c = sorter->firstCmd(); c; c = c->next) ++n;
  EXPECT_EQ(n, 2);
  // A visible rectangle beyond the grid draws the grid's cells only, and
  // an empty row pointer holds nothing.
  sorter->resetCmdQueue();
  visible = {-3, -3, 50, 1};
  sg::GridSorter::Cell* row0 = rows[0];
  rows[0] = nullptr;
  frame();
  EXPECT_EQ(g_drawn, "");
  rows[0] = row0;
  visible = {2, 2, 9, 3};
  frame();
  EXPECT_EQ(g_drawn, "2,2 3,2 ");
}

TEST_F(GridSorterTest, NoGridDrawsAndSynchronisesNothing) {
  build(2, 2);
  sorter->grid = nullptr;
  frame();
  EXPECT_EQ(g_drawn, "");
  EXPECT_EQ(g_synced, "");
}

// A fast sprite that writes its name when drawn.
class ProbeSprite : public sg::FastSprite {
public:
  class Data : public sg::FastSprite::Data {
  public:
    sg::Base* _alloc() override { return node = new ProbeSprite(this); }
    std::string name;
    Rectf rect{0.0f, 0.0f, 0.0f, 0.0f};
  };
  explicit ProbeSprite(Data* d) : sg::FastSprite(d) {}
  void _submitEnter(gfxRenderer*, gfxSubmitter*) override { g_drawn += static_cast<Data*>(m_data)->name + " "; }
};

// The shown area passes over the childless fast sprites wholly outside it
// and nothing else: a sprite touching it, a sprite carrying a child, any
// other node; an empty area passes nothing over. Partial redraws keep to it
// as well.
TEST_F(GridSorterTest, SpritesWhollyOutsideTheShownAreaAreNotDrawn) {
  build(6, 1, false);
  // Replaces the probes of row 0 by sprites, except the last cell (a probe).
  const Rectf rects[5] = {
      {10.0f, 10.0f, 20.0f, 20.0f},    // inside
      {-30.0f, 10.0f, -5.0f, 20.0f},   // wholly left
      {95.0f, 40.0f, 130.0f, 60.0f},   // across the right edge
      {40.0f, 101.0f, 50.0f, 120.0f},  // wholly below
      {200.0f, 200.0f, 210.0f, 210.0f},  // wholly outside, with a child
  };
  std::vector<ProbeSprite::Data*> sprites;
  for (int c = 0; c < 5; ++c) {
    sg::Base::Data*& slot = rows[0][c].data;
    slot->node->destroy();
    delete slot;
    auto* d = new ProbeSprite::Data();
    d->name = "s" + std::to_string(c);
    d->rect = rects[c];
    d->rectSrc = &d->rect;
    d->renderSrc = &render;
    d->_alloc();
    d->realized = true;
    slot = d;
    sprites.push_back(d);
  }
  auto* childData = new ProbeSprite::Data();
  childData->name = "child";
  childData->rectSrc = &childData->rect;
  childData->renderSrc = &render;
  childData->_alloc();
  childData->realized = true;
  ASSERT_TRUE(sprites[4]->node->_addChild(childData->node, nullptr));
  Rectf shown{0.0f, 0.0f, 100.0f, 100.0f};
  sorter->shownSrc = &shown;
  frame();
  EXPECT_EQ(g_drawn, "s0 s2 s4 child 5,0 ");
  shown = Rectf{0.0f, 0.0f, 0.0f, 0.0f};
  frame();
  EXPECT_EQ(g_drawn, "s0 s1 s2 s3 s4 child 5,0 ");
  // A partial redraw of every cell within the area.
  shown = Rectf{0.0f, 0.0f, 100.0f, 100.0f};
  sg::GridSorter::OwnerMask mask;
  makeMask(mask, 6, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}});
  ASSERT_TRUE(sorter->submitGridCmd({0, 0, 6, 1}, {0.0f, 0.0f, 100.0f, 100.0f}, &mask));
  frame();
  EXPECT_EQ(g_drawn, "s0 s2 s4 child 5,0 ");
  childData->node->_detatchFromParent();
  childData->node->destroy();
  delete childData;
}

}  // namespace
