// tw-render text: a line of bitmap text in a font, with a shadow layer, and
// the same text in the system font below it.
#include <cstdio>
#include <cstring>

#include "support/gfx/gfxTestSceneText.h"
#include "twRender.h"

int twRenderText(int argc, char** argv) {
  const char* font = nullptr;
  const char* text = nullptr;
  const char* out = nullptr;
  bool ok = true;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    else if (!font) font = argv[i];
    else if (!text) text = argv[i];
    else ok = false;
  }
  if (!ok || !font || !*font || !text || !out || !*out) {
    std::fprintf(twRenderUsageStream(),
                 "usage: tw-render text FONT \"TEXT\" --out FILE\n"
                 "  draws TEXT in the bitmap font FONT with a shadow layer, and the same text\n"
                 "  in the system font below it, and writes the screen to FILE by its\n"
                 "  extension (png)\n");
    return 2;
  }
  return twRenderToFile("the text", out, [&](gfxModule* module, gfxInterface* gfx, img::Data& screen) {
    return gfxTestScene::s_drawText(module, gfx, font, text, screen) ? 0 : 1;
  });
}
