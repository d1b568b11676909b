// tw-render grid: the 16 x 16 grid of numbered tiles through the grid
// sorter, in one rotation, with or without a partial redraw.
#include <cstdio>
#include <cstring>

#include "support/gfx/gfxTestGrid.h"
#include "twRender.h"

// Draws the numbered tile grid in a chosen rotation and saves the screen as an image. The
// arguments are checked in full first, and bad ones print the usage and return 2 before any
// graphics work starts. Otherwise twRenderToFile runs the drawing callback, which turns the
// success of s_draw into 0 or 1.
int twRenderGrid(int argc, char** argv) {
  int rotation = 0;
  bool partial = false;
  const char* out = nullptr;
  bool ok = true;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rotation") == 0 && i + 1 < argc) {
      const char* r = argv[++i];
      // Exactly one digit passes: "2" gives 2, while "12" and an empty value fail. Keeping the old
      // ok means a later good value cannot undo an earlier error.
      ok = ok && r[0] >= '0' && r[0] <= '3' && r[1] == 0;
      rotation = r[0] - '0';
    } else if (std::strcmp(argv[i], "--partial") == 0) {
      partial = true;
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      ok = false;
    }
  }
  if (!ok || !out || !*out) {
    std::fprintf(twRenderUsageStream(),
                 "usage: tw-render grid [--rotation 0-3] [--partial] --out FILE\n"
                 "  draws a 16 x 16 grid of numbered tiles through the grid sorter under the\n"
                 "  rotation (0 by default), with --partial followed by a partial redraw of\n"
                 "  some cells, and writes the screen to FILE by its extension (png)\n");
    return 2;
  }
  return twRenderToFile("the grid", out, [&](gfxModule* module, gfxInterface* gfx, img::Data& screen) {
    return gfxTestGrid::s_draw(module, gfx, rotation, partial, screen) ? 0 : 1;
  });
}
