// What the tw-render commands share: the headless device around a drawing
// step, and writing the screen. Each further command lives in its own
// cmd_<name>.cpp and is dispatched from main by its first argument.
#pragma once

#include <functional>

#include "gfx/img/imgData.h"

class gfxInterface;
class gfxModule;

// Brings up the registry, the file layer, the headless context, the module
// and the OpenGL ES interface, runs draw and takes it all down again.
// draw's result, or 2 when the registry or file layer fails, 3 without a
// headless context, 1 when the module or interface cannot be made.
int twRenderWithDevice(const std::function<int(gfxModule*, gfxInterface*)>& draw);
// Writes the screen to out by its extension; 0, or 1 when that fails.
int twRenderWrite(img::Data& screen, const char* out);

// tw-render grid [--rotation 0-3] [--partial] --out FILE (argv after "grid").
int twRenderGrid(int argc, char** argv);
// tw-render text FONT "TEXT" --out FILE (argv after "text").
int twRenderText(int argc, char** argv);
// tw-render sprite FILE.spr --out FILE (argv after "sprite").
int twRenderSprite(int argc, char** argv);
// tw-render nodes FILE.gvf [--frames N] [--dump] --out FILE (argv after "nodes").
int twRenderNodes(int argc, char** argv);
// Decodes the image file at path; false when it cannot be read.
bool twRenderRead(const char* path, img::Data& image);
// tw-render compare A.png B.png [--tolerance N] (argv after "compare").
int twRenderCompare(int argc, char** argv);
