// What the tw-render commands share: the headless device around a drawing
// step, and writing the screen. Each further command lives in its own
// cmd_<name>.cpp and is dispatched from main by its first argument.
#pragma once

#include <cstdio>

#include <functional>
#include <vector>

#include "gfx/img/imgData.h"
#include "math/RGBAf.h"
#include "math/Vec3f.h"

class objNode;

class Class;
class gfxInterface;
class gfxModule;
class gvFileFactory;
class objSerial;

// Brings up the registry, the file layer, the headless context, the module
// and the OpenGL ES interface, runs draw and takes it all down again.
// draw's result, or 2 when the registry or file layer fails, 3 without a
// headless context, 1 when the module or interface cannot be made.
int twRenderWithDevice(const std::function<int(gfxModule*, gfxInterface*)>& draw);
// Writes the screen to out by its extension; 0, or 1 when that fails.
int twRenderWrite(img::Data& screen, const char* out);
// Runs draw on the device and writes the screen it read to out. When draw
// fails: "tw-render: WHAT failed" and draw's result, nothing written.
int twRenderToFile(const char* what, const char* out,
                   const std::function<int(gfxModule*, gfxInterface*, img::Data&)>& draw);

// A whole decimal number in [lo, hi] into out; false (out untouched) otherwise.
bool twRenderParseInt(const char* text, int lo, int hi, int& out);
// A number in [lo, hi] into out; false (out untouched) otherwise.
bool twRenderParseFloat(const char* text, float lo, float hi, float& out);
// What the commands that load a data file share: the file, --out FILE and
// --frames N.
struct twRenderArgs {
  const char* file = nullptr;
  const char* out = nullptr;
  int frames = 1;
};
// Reads argv into args: the file (the one argument without a leading '-'),
// --out FILE and --frames N (1 to maxFrames); every other argument goes to
// other, which may take its value (advancing i) and says whether it knew it.
// False on an unknown or bad argument, or without a file or --out.
bool twRenderParseArgs(int argc, char** argv, int maxFrames, twRenderArgs& args,
                       const std::function<bool(int argc, char** argv, int& i)>& other);

// tw-render grid [--rotation 0-3] [--partial] --out FILE (argv after "grid").
// Where the sub-commands print their usage: standard error, or standard
// output when the user asks for it with --help.
FILE* twRenderUsageStream();
void twRenderSetUsageStream(FILE* stream);

int twRenderGrid(int argc, char** argv);
// tw-render text FONT "TEXT" --out FILE (argv after "text").
int twRenderText(int argc, char** argv);
// tw-render sprite FILE.spr --out FILE (argv after "sprite").
int twRenderSprite(int argc, char** argv);
// tw-render nodes FILE.gvf [--frames N] [--dump] --out FILE (argv after "nodes").
int twRenderNodes(int argc, char** argv);
// tw-render physics SCENE.gvf [--frames N] [--dt S] [--workers N] [--events]
// --out FILE (argv after "physics").
int twRenderPhysics(int argc, char** argv);
// tw-render effect FILE.gvf [--target LAYOUT.gvf] [--seed S] [--frames N] [--dt S]
// [--dump] --out FILE (argv after "effect").
int twRenderEffect(int argc, char** argv);
// The data-file layer for a command's run (object loading, file names in
// values, a file factory when there is none), kept until it goes: files that
// loaded objects name are read while they are drawn.
class twRenderDataFiles {
public:
  twRenderDataFiles();
  ~twRenderDataFiles();
  twRenderDataFiles(const twRenderDataFiles&) = delete;
  twRenderDataFiles& operator=(const twRenderDataFiles&) = delete;
  // Loads the object of class cls from the data file at path; null, with a
  // message naming the file (syntax errors, or "holds no WHAT"), otherwise.
  objSerial* load(const char* path, const Class* cls, const char* what);

private:
  gvFileFactory* m_own;
};
// tw-render ui LAYOUT.gvf [--input SCRIPT] [--frames N] [--outline] [--log] --out FILE.
int twRenderUi(int argc, char** argv);
// One outline segment; twRenderOutlines adds each element's rectangle,
// padding and anchor below root (world units), as `nodes --outline` draws them.
struct twOutline {
  Vec3f a, b;
  RGBAf colour;
};
void twRenderOutlines(objNode* root, std::vector<twOutline>& out);
// Decodes the image file at path; false when it cannot be read.
bool twRenderRead(const char* path, img::Data& image);
// tw-render city [SAVE | --new SIZE] [camera, season, view, overlay options]
// --out FILE (argv after "city").
int twRenderCity(int argc, char** argv);
// tw-render compare A.png B.png [--tolerance N] (argv after "compare").
int twRenderCompare(int argc, char** argv);
