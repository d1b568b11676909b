// tw-render sprite: a sheet of every frame of every animation of a sprite
// file, each frame in its own cell with its anchor marked.
#include <cstdio>
#include <cstring>

#include "support/gfx/gfxTestSceneText.h"
#include "twRender.h"

int twRenderSprite(int argc, char** argv) {
  const char* sprite = nullptr;
  const char* out = nullptr;
  bool ok = true;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    else if (!sprite) sprite = argv[i];
    else ok = false;
  }
  if (!ok || !sprite || !*sprite || !out || !*out) {
    std::fprintf(twRenderUsageStream(),
                 "usage: tw-render sprite FILE.spr --out FILE [--and FILE.spr --out FILE]...\n"
                 "  draws every frame of every animation of the sprite (at most %d), each in\n"
                 "  its own cell of a grid with its anchor marked by a magenta cross, and\n"
                 "  writes the screen to FILE by its extension (png); --and draws the next\n"
                 "  sheet in the same start\n",
                 gfxTestScene::kSheetMaxFrames);
    return 2;
  }
  return twRenderToFile("the sprite sheet", out, [&](gfxModule* module, gfxInterface* gfx, img::Data& screen) {
    return gfxTestScene::s_drawSpriteSheet(module, gfx, sprite, screen) ? 0 : 1;
  });
}
