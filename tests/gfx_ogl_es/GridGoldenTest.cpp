// The grid sorter on the headless renderer: what it records (blend, the
// clear of a first pass, scissored clears of partial redraws, an empty mask
// clearing only) and the tw-render grid in four rotations and with one
// partial redraw against their goldens.
#include <string>
#include <vector>

#include "GLFixture.h"
#include "GoldenImage.h"
#include "gfx/sg/sgGridSorter.h"
#include "gfx/submit/gfxSubmitter.h"
#include "support/gfx/gfxTestGrid.h"
#include "support/gfx/gfxTestScenes.h"

namespace {

class GridGL : public GLFixture {};

// The kinds one traversal of the node records, as text ("B C 9 9").
std::string recorded(gfxSubmitter* submitter) {
  std::string s;
  for (const gfxSubmitter::Cmd* c = submitter->getFirstCmd(); c; c = c->next) {
    if (!s.empty()) s += ' ';
    switch (c->type) {
      case gfx::CMD_BLEND: s += 'B'; break;
      case gfx::CMD_CLEAR: s += 'C'; break;
      case gfx::CMD_SCISSOR_PUSH: s += '['; break;
      case gfx::CMD_SCISSOR_POP: s += ']'; break;
      default: s += std::to_string(c->type); break;
    }
  }
  return s;
}

TEST_F(GridGL, PassesRecordTheirClearsAndAnEmptyMaskOnlyClears) {
  static const bool kRender = true;
  // A 2 x 2 grid of one-quad tiles.
  std::vector<sg::GridSorter::Cell> cells(4, sg::GridSorter::Cell{nullptr, nullptr});
  sg::GridSorter::Cell* rows[2] = {&cells[0], &cells[2]};
  const Recti visible{0, 0, 2, 2};
  auto* sorter = new sg::GridSorter::Data();
  sorter->renderSrc = &kRender;
  sorter->visibleSrc = &visible;
  sorter->diagonalOrder = true;
  sorter->setGrid(rows, 2, 2);
  gfxTestScene::Frames f(module, gfx);
  ASSERT_TRUE(f.realize(sorter, nullptr));
  for (int i = 0; i < 4; ++i) {
    auto* tile = new gfxTestScene::QuadNode::Data();
    tile->renderSrc = &kRender;
    tile->quads.push_back(gfxTestScene::quad(0, 0, 1, 1, {1, 1, 1, 1}));
    cells[static_cast<size_t>(i)].data = tile;
    ASSERT_TRUE(f.realize(tile, sorter));
  }
  ASSERT_TRUE(module->sync());
  gfxSubmitter* submitter = gfx->getRenderer()->getSubmitter();
  auto pass = [&] {
    EXPECT_TRUE(module->sync());
    sorter->node->traverse(gfx->getRenderer(), submitter, nullptr);
    const std::string text = recorded(submitter);
    beginPrimary();
    submitter->flush();
    return text;
  };
  // No clear before the first reset; four tiles drawn untextured (9).
  EXPECT_EQ(pass(), "B 9 9 9 9");
  sorter->resetCmdQueue();
  EXPECT_EQ(pass(), "B C 9 9 9 9");
  // One command with an empty mask and one with a single cell.
  sg::GridSorter::OwnerMask empty, one;
  ASSERT_TRUE(one.init(2));
  one.set(1, 0);
  ASSERT_TRUE(sorter->submitGridCmd({0, 0, 2, 2}, {0, 0, 10, 10}, &empty));
  ASSERT_TRUE(sorter->submitGridCmd({0, 0, 2, 2}, {0, 0, 10, 10}, &one));
  EXPECT_EQ(pass(), "B [ C ] [ C 9 ]");
}

TEST_F(GridGL, GridMatchesItsGoldensInEachRotationAndWithAPartialRedraw) {
  struct Case {
    int rotation;
    bool partial;
    const char* golden;
  };
  static const Case kCases[] = {
      {0, false, "grid_r0.png"}, {1, false, "grid_r1.png"}, {2, false, "grid_r2.png"},
      {3, false, "grid_r3.png"}, {1, true, "grid_r1_partial.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.golden);
    img::Data screen;
    ASSERT_TRUE(gfxTestGrid::s_draw(module, gfx, c.rotation, c.partial, screen)) << log.text();
    EXPECT_EQ(sg::mCurrentRotation, sg::kRotation0);  // restored
    // Whole-pixel quads: every channel within a few levels.
    twgolden::expectGolden(screen, c.golden, 8);
  }
}

}  // namespace
