// The grid sorter node against the real render side: the visible rectangle
// held to the grid with an exclusive maximum (the last row and column are
// drawn), cells outside the grid refused, moves, children leaving their
// cells however they leave, a second grid replacing the first, and the
// command queue.
#include <string>

#include "SpriteNodeFixture.h"
#include "engine/scene/enGridSorter.h"

namespace {

std::string g_drawn;

// A cell's drawable on the render side: writes its owner's name when drawn.
class CellProbe : public sg::Xform {
public:
  class Data : public sg::Xform::Data {
  public:
    sg::Base* _alloc() override { return node = new CellProbe(this); }
    std::string name;
  };
  explicit CellProbe(Data* d) : sg::Xform(d) {}
  void _submitEnter(gfxRenderer*, gfxSubmitter*) override { g_drawn += static_cast<Data*>(m_data)->name + " "; }
};

// The update-side owner of a probe, named after its cell.
class CellNode : public enSceneXform {
  HX_CLASS(CellNode)
public:
  sg::Base::Data* _allocSgData() override {
    auto* d = new CellProbe::Data();
    d->name = getName();
    return d;
  }
};

}  // namespace

HX_CLASS_IMPL(CellNode, enSceneXform) {}

namespace {

class GridSorterTest : public SpriteNodeFixture {
protected:
  void SetUp() override {
    SpriteNodeFixture::SetUp();
    if (HasFatalFailure()) return;
    sorter = new enGridSorter();
    sorter->_setName("Sorter");
    ASSERT_TRUE(root->addChild(sorter, nullptr));
    ASSERT_TRUE(sorter->isRealized());
    ASSERT_TRUE(sorter->initGrid(8, 8));
  }
  void TearDown() override {
    sg::SetRotationGridSize(0, 0);
    SpriteNodeFixture::TearDown();
  }
  // A probe named "x,y" placed in its cell.
  CellNode* place(int x, int y) {
    auto* n = new CellNode();
    n->_setName((std::to_string(x) + "," + std::to_string(y)).c_str());
    EXPECT_TRUE(sorter->addGridChild(x, y, n));
    return n;
  }
  // One frame, then the names the render side draws, cell by cell.
  std::string drawn() {
    frame();
    g_drawn.clear();
    auto* node = sorter->getSgData() ? hxCast<sg::GridSorter>(sorter->getSgData()->node) : nullptr;
    if (node) node->_traverseChildren(nullptr, nullptr, nullptr);
    return g_drawn;
  }

  enGridSorter* sorter = nullptr;
};

TEST_F(GridSorterTest, VisibleRectIsHeldToTheGridAndItsMaximumIsExclusive) {
  for (auto [x, y] : {std::pair{7, 0}, {3, 4}, {0, 7}, {7, 7}}) place(x, y);
  struct Case {
    Recti in, stored;
    const char* drawn;
  };
  const Case cases[] = {
      {{-5, -5, 18, 18}, {0, 0, 8, 8}, "7,0 3,4 0,7 7,7 "},  // the whole grid, last row and column too
      {{0, 0, 8, 8}, {0, 0, 8, 8}, "7,0 3,4 0,7 7,7 "},
      {{0, 0, 7, 7}, {0, 0, 7, 7}, "3,4 "},                  // the maximum itself is not visible
      {{7, 7, 8, 8}, {7, 7, 8, 8}, "7,7 "},
      {{9, -1, -3, 12}, {8, 0, 0, 8}, ""},                   // inverted: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.x0 << "," << c.in.y0 << "," << c.in.x1 << "," << c.in.y1);
    sorter->setVisibleRect(c.in);
    EXPECT_EQ(sorter->getVisibleRect(), c.stored);
    EXPECT_EQ(drawn(), c.drawn);
  }
}

TEST_F(GridSorterTest, CellsOutsideTheGridAreRefusedWithALogLine) {
  auto* stray = new CellNode();
  stray->_setName("Stray");
  const std::pair<int, int> outside[] = {{8, 0}, {0, 8}, {-1, 3}, {3, -1}, {1 << 30, 1 << 30}};
  for (auto [x, y] : outside) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    clearLog();
    EXPECT_FALSE(sorter->addGridChild(x, y, stray));
    EXPECT_EQ(stray->getParent(), nullptr);  // the tree is not touched
    EXPECT_NE(logText().find("outside the 8 x 8 grid of [ enGridSorter:Sorter ]"), std::string::npos) << logText();
    EXPECT_EQ(sorter->getGridChild(x, y), nullptr);
    EXPECT_FALSE(sorter->moveGridChild(0, 0, x, y));
    EXPECT_FALSE(sorter->moveGridChild(x, y, 0, 0));
    sorter->removeGridChild(x, y);
  }
  EXPECT_FALSE(sorter->addGridChild(0, 0, nullptr));
  // An unsized sorter has no cells at all.
  auto* bare = new enGridSorter();
  EXPECT_FALSE(bare->addGridChild(0, 0, stray));
  bare->destroy();
  stray->destroy();
}

TEST_F(GridSorterTest, MovesOverwriteAndDepartedChildrenLeaveTheirCells) {
  sorter->setVisibleRect({0, 0, 8, 8});
  CellNode* a = place(1, 1);
  CellNode* b = place(2, 1);
  EXPECT_EQ(sorter->getGridData(1, 1), a->getSgData());
  EXPECT_EQ(drawn(), "1,1 2,1 ");
  // Onto an occupied cell: b's cell is overwritten, b stays a child.
  ASSERT_TRUE(sorter->moveGridChild(1, 1, 2, 1));
  EXPECT_EQ(sorter->getGridChild(1, 1), nullptr);
  EXPECT_EQ(sorter->getGridChild(2, 1), a);
  EXPECT_EQ(b->getParent(), sorter);
  EXPECT_EQ(drawn(), "1,1 ");  // a's probe, drawn at (2, 1)
  // Removal detaches the child; it leaves the render side.
  sorter->removeGridChild(2, 1);
  EXPECT_EQ(a->getParent(), nullptr);
  EXPECT_FALSE(a->isRealized());
  EXPECT_EQ(drawn(), "");
  a->destroy();
  // A child destroyed while it stands in a cell empties the cell at once,
  // before its record is destroyed at the next sync.
  ASSERT_TRUE(sorter->moveGridChild(5, 5, 0, 0));  // an empty cell moves nothing
  CellNode* c = place(6, 7);
  EXPECT_EQ(drawn(), "6,7 ");
  c->destroy();
  EXPECT_EQ(sorter->getGridChild(6, 7), nullptr);
  EXPECT_EQ(drawn(), "");
  // Re-adding a child puts it in one cell only.
  ASSERT_TRUE(sorter->addGridChild(3, 3, b));
  ASSERT_TRUE(sorter->addGridChild(4, 3, b));
  EXPECT_EQ(sorter->getGridChild(3, 3), nullptr);
  EXPECT_EQ(drawn(), "2,1 ");
}

TEST_F(GridSorterTest, ASecondGridReplacesTheFirst) {
  CellNode* a = place(7, 7);
  auto* d = static_cast<sg::GridSorter::Data*>(sorter->getSgData());
  EXPECT_EQ(d->gridWidth, 8u);
  EXPECT_EQ(sg::GetRotationGridWidth(), 8u);
  clearLog();
  EXPECT_FALSE(sorter->initGrid(0, 4));  // refused: the old grid stays
  EXPECT_NE(logText().find("Grid of 0 x 4 cells refused"), std::string::npos) << logText();
  EXPECT_EQ(sorter->getGridChild(7, 7), a);
  ASSERT_TRUE(sorter->initGrid(4, 2));
  EXPECT_EQ(sorter->getGridWidth(), 4);
  EXPECT_EQ(sorter->getGridHeight(), 2);
  EXPECT_EQ(d->gridWidth, 4u);
  EXPECT_EQ(d->gridHeight, 2u);
  EXPECT_EQ(sg::GetRotationGridHeight(), 2u);
  EXPECT_EQ(sorter->getGridChild(3, 1), nullptr);
  EXPECT_EQ(a->getParent(), sorter);  // the tree keeps the child
  sorter->setVisibleRect({0, 0, 100, 100});
  EXPECT_EQ(sorter->getVisibleRect(), (Recti{0, 0, 4, 2}));
  EXPECT_EQ(drawn(), "");
}

TEST_F(GridSorterTest, CommandQueueAndAnUnrealizedSorter) {
  enGridSorter::Mask mask;
  ASSERT_TRUE(mask.init(2));
  mask.set(0, 0);
  ASSERT_TRUE(sorter->submitCommand({0, 0, 2, 2}, {0, 0, 64, 64}, &mask));
  clearLog();
  EXPECT_FALSE(sorter->submitCommand({0, 0, 2, 2}, {0, 0, 64, 64}, nullptr));
  EXPECT_FALSE(sorter->submitCommand({0, 0, 2, 2}, {0, 0, std::numeric_limits<float>::quiet_NaN(), 64}, &mask));
  EXPECT_NE(logText().find("A non-finite screen rectangle refused for [ enGridSorter:Sorter ]"), std::string::npos)
      << logText();
  frame();
  auto* node = hxCast<sg::GridSorter>(sorter->getSgData()->node);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->firstCachedCmd(), nullptr);
  EXPECT_EQ(node->firstCachedCmd()->next, nullptr);
  auto* d = static_cast<sg::GridSorter::Data*>(sorter->getSgData());
  ASSERT_TRUE(sorter->clearCommandQueue());
  EXPECT_TRUE(d->clearFirst);
  ASSERT_TRUE(sorter->setClearBufferCmd(false));
  EXPECT_FALSE(d->clearFirst);
  frame();
  EXPECT_EQ(node->firstCachedCmd(), nullptr);

  // Cells of a sorter that is not realized hold no record; its commands
  // need a record.
  auto* loose = new enGridSorter();
  EXPECT_FALSE(loose->clearCommandQueue());
  EXPECT_FALSE(loose->submitCommand({0, 0, 1, 1}, {0, 0, 1, 1}, &mask));
  ASSERT_TRUE(loose->initGrid(2, 2));
  auto* child = new CellNode();
  ASSERT_TRUE(loose->addGridChild(1, 0, child));
  EXPECT_EQ(loose->getGridChild(1, 0), child);
  EXPECT_EQ(loose->getGridData(1, 0), nullptr);
  loose->destroy();
}

}  // namespace
