// The grid test scene: tile drawables, their grid and the sorter's owner.
#include "support/gfx/gfxTestGrid.h"

#include <vector>

#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "support/gfx/gfxTestScenes.h"

namespace gfxTestGrid {

namespace {

// A numbered tile standing on simulation cell (x, y): drawn at the render
// cell the current rotation shows it at, one pixel larger than a cell on
// the right and bottom so that a tile drawn later covers the edge of the
// one behind it.
class TileNode : public sg::Base {
public:
  class Data : public sg::Base::Data {
  public:
    sg::Base* _alloc() override { return node = new TileNode(this); }
    int x = 0, y = 0;
    RGBAf colour{1, 1, 1, 1};
  };
  explicit TileNode(Data* d) : sg::Base(d) {}
  void _submitEnter(gfxRenderer*, gfxSubmitter* submitter) override;
};

// Seven segments of a 3 x 5 digit: a top, b upper right, c lower right,
// d bottom, e lower left, f upper left, g middle (x0, y0, x1, y1).
const int kSegments[7][4] = {{0, 0, 3, 1}, {2, 0, 3, 3}, {2, 2, 3, 5}, {0, 4, 3, 5},
                             {0, 2, 1, 5}, {0, 0, 1, 3}, {0, 2, 3, 3}};
// Segments lit a digit, bit 0 = a.
const unsigned char kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void TileNode::_submitEnter(gfxRenderer*, gfxSubmitter* submitter) {
  auto* s = hxCast<gfxSubmitter_OGL_ES>(submitter);
  const auto* d = static_cast<const Data*>(m_data);
  if (!s || !d) return;
  int rx = 0, ry = 0;
  sg::SimTileToRenderTile(d->x, d->y, rx, ry);
  const float px = static_cast<float>(kOriginX + rx * kPitch), py = static_cast<float>(kOriginY + ry * kPitch);
  const float pitch = static_cast<float>(kPitch);
  std::vector<gfxSubmitter_OGL_ES::Quad> quads;
  quads.push_back(gfxTestScene::quad(px, py, px + pitch + 1, py + pitch + 1, {0.1f, 0.1f, 0.1f, 1}));
  quads.push_back(gfxTestScene::quad(px + 1, py + 1, px + pitch, py + pitch, d->colour));
  // The cell's number (row * 16 + column) in up to three digits.
  const int number = d->y * kCells + d->x;
  const int digits[3] = {number / 100, number / 10 % 10, number % 10};
  const int shown = number >= 100 ? 3 : number >= 10 ? 2 : 1;
  for (int k = 3 - shown; k < 3; ++k) {
    const float dx = px + 3.0f + static_cast<float>(4 * k), dy = py + 7.0f;
    for (int seg = 0; seg < 7; ++seg)
      if (kDigits[digits[k]] >> seg & 1)
        quads.push_back(gfxTestScene::quad(dx + kSegments[seg][0], dy + kSegments[seg][1], dx + kSegments[seg][2],
                                           dy + kSegments[seg][3], {0, 0, 0, 1}));
  }
  s->submitQuads(gfx::CMD_DRAW_UNTEXTURED, this, quads.data(), quads.size());
}

RGBAf tileColour(int x, int y, bool redrawn) {
  if (redrawn) return {1.0f, 0.85f, 0.2f, 1.0f};
  return {0.3f + 0.7f * static_cast<float>(x) / (kCells - 1), 0.3f + 0.7f * static_cast<float>(y) / (kCells - 1),
          0.6f, 1.0f};
}

}  // namespace

Recti partialCells() { return {4, 3, 11, 9}; }

bool partialMask(int row, int column) { return (row + column) % 3 != 0; }

Rectf screenOf(const Recti& r) {
  return {static_cast<float>(kOriginX + r.x0 * kPitch), static_cast<float>(kOriginY + r.y0 * kPitch),
          static_cast<float>(kOriginX + r.x1 * kPitch + 1), static_cast<float>(kOriginY + r.y1 * kPitch + 1)};
}

bool s_draw(gfxModule* module, gfxInterface* gfx, int rotation, bool partial, img::Data& screen) {
  if (!module || !gfx || rotation < 0 || rotation > 3) return gfxTestScene::Frames::fail("the grid's arguments");
  static const bool kRender = true;
  const sg::e_rotation before = sg::mCurrentRotation;
  sg::mCurrentRotation = static_cast<sg::e_rotation>(rotation);

  // The owner's grid: rows of cells, each with a tile record.
  std::vector<sg::GridSorter::Cell> cells(kCells * kCells, sg::GridSorter::Cell{nullptr, nullptr});
  std::vector<sg::GridSorter::Cell*> rows(kCells);
  for (int r = 0; r < kCells; ++r) rows[r] = &cells[static_cast<size_t>(r * kCells)];
  const Recti visible{0, 0, kCells, kCells};
  auto* sorter = new sg::GridSorter::Data();
  sorter->renderSrc = &kRender;
  sorter->visibleSrc = &visible;
  sorter->diagonalOrder = true;
  sorter->setGrid(rows.data(), kCells, kCells);
  sorter->resetCmdQueue();  // the first full pass clears

  // The view keeps what it drew: the sorter clears what it redraws.
  gfxTestScene::ViewOwner view({0, 0, 480, 320}, RGBAf{0, 0, 0, 1});
  view.clearColour = false;
  view.root = sorter;
  bool ok = true;
  {
    gfxTestScene::Frames f(module, gfx);
    ok = f.realize(sorter, nullptr);
    for (int y = 0; ok && y < kCells; ++y)
      for (int x = 0; ok && x < kCells; ++x) {
        auto* tile = new TileNode::Data();
        tile->renderSrc = &kRender;
        tile->x = x;
        tile->y = y;
        tile->colour = tileColour(x, y, false);
        rows[y][x].data = tile;
        ok = f.realize(tile, sorter);
      }
    ok = ok && f.addView(view, nullptr) && f.frame();
    sg::GridSorter::OwnerMask mask;
    if (ok && partial) {
      // Recolour the redrawn tiles, then redraw them (and only them).
      const Recti c = partialCells();
      ok = mask.init(kCells);
      for (int y = c.y0; ok && y < c.y1; ++y)
        for (int x = c.x0; x < c.x1; ++x)
          if (partialMask(y, x)) {
            mask.set(static_cast<unsigned>(y), static_cast<unsigned>(x));
            static_cast<TileNode::Data*>(rows[y][x].data)->colour = tileColour(x, y, true);
          }
      Recti render = c;
      sg::GetRect2ExtentCells(sg::mCurrentRotation, render);
      ok = ok && sorter->submitGridCmd(c, screenOf(render), &mask) && f.frame();
    }
    ok = ok && f.read(screen);
  }
  sg::mCurrentRotation = before;
  return ok;
}

}  // namespace gfxTestGrid
