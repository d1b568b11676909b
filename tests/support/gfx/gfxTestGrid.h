// The grid test scene: a 16 x 16 grid of numbered tiles drawn through the
// grid sorter in one of the four rotations, optionally followed by a partial
// redraw of some cells. What `tw-render grid` writes and the grid goldens
// compare. Test content only: the game's owner of the grid is the city view.
#pragma once

#include "gfx/img/imgData.h"
#include "gfx/sg/sgGridSorter.h"
#include "math/Rectf.h"

class gfxInterface;
class gfxModule;

namespace gfxTestGrid {

enum : int {
  kCells = 16,    // cells a side
  kPitch = 18,    // pixels a cell
  kOriginX = 96,  // top left of the grid on the 480 x 320 screen
  kOriginY = 16
};

// The partial redraw: the cells it names (simulation cells, ends exclusive)
// and the mask bit it sets for a cell (row, column).
Recti partialCells();
bool partialMask(int row, int column);
// The screen rectangle of render cells (ends exclusive), in pixels.
Rectf screenOf(const Recti& renderCells);

// Draws the grid under rotation (0 to 3; the global rotation is restored
// afterwards): one full frame, then, with partial, one frame of the partial
// redraw with the redrawn tiles recoloured. Reads the screen into `screen`
// and takes the scene down. False, with a log line, when a step fails.
bool s_draw(gfxModule* module, gfxInterface* gfx, int rotation, bool partial, img::Data& screen);

}  // namespace gfxTestGrid
