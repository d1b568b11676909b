// tw-render: brings up the graphics module, the OpenGL ES driver and its
// device on the headless context (logging the capabilities), draws the test
// pattern for a number of presented frames, or one of the built-in scenes
// through the scene graph, and writes the screen as an image.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"
#include "support/gfx/gfxTestPattern.h"
#include "support/gfx/gfxTestScenes.h"
#include "platform/file/File.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/reflect/Namespace.h"
#include "platform/wx/WindowMgr.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"
#include "twRender.h"
#include "../tool_help.h"

namespace {

// The error path takes the default stream; the help path passes stdout, because an answer that was
// asked for is output and not an error.
void usage(FILE* out = stderr) {
  std::fprintf(out,
               "usage: tw-render --frames N --out FILE\n"
               "       tw-render scene NAME --out FILE\n"
               "       tw-render grid|text|sprite|nodes|ui|physics|effect|city|compare ... (each gives its own usage)\n"
               "       tw-render sprite|city ARGS... --and ARGS... ...: several runs one after another in one start\n"
               "  draws the test pattern for N presented frames (1 to 10000), or the built-in\n"
               "  scene NAME (%s), on the headless OpenGL ES context and writes the\n"
               "  last frame to FILE by its extension (png)\n",
               gfxTestScene::s_names());
}

// A whole decimal number in [1, 10000], else 0.
int parseFrames(const char* text) {
  // Zero can stand for failure because the accepted range starts at 1: "0", "12x" and "10001" all
  // give 0, which main reads as no frame count given.
  int n = 0;
  return twRenderParseInt(text, 1, 10000, n) ? n : 0;
}

}  // namespace

// Reads the whole of text as a decimal number in [lo, hi]. strtol leaves end at the first
// character it cannot use, so "12x" is refused by the *end test and an empty string by the *text
// test. On failure out keeps its old value, so a caller's default survives.
bool twRenderParseInt(const char* text, int lo, int hi, int& out) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (!*text || *end || n < lo || n > hi) return false;
  out = static_cast<int>(n);
  return true;
}

bool twRenderParseFloat(const char* text, float lo, float hi, float& out) {
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  // The range test is written as a negated "inside" because strtof accepts "nan": a NaN compares
  // false both ways, so v < lo || v > hi would let it through.
  if (!*text || *end || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

// Handles the options the sub-commands share and hands every other word to the callback. The
// callback gets i by reference and must advance it past any value it takes, or that value is
// parsed again as a word of its own; returning false ends the parse. args keeps pointers into
// argv, not copies.
bool twRenderParseArgs(int argc, char** argv, int maxFrames, twRenderArgs& args,
                       const std::function<bool(int argc, char** argv, int& i)>& other) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      if (!twRenderParseInt(argv[++i], 1, maxFrames, args.frames)) return false;
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      args.out = argv[++i];
    } else if (argv[i][0] != '-' && !args.file) {
      // The first word without a dash is the file; a second one falls through to the callback, as
      // does a last --frames or --out with no value after it.
      args.file = argv[i];
    } else if (!other(argc, argv, i)) {
      return false;
    }
  }
  return args.file && *args.file && args.out && *args.out;
}

// Runs draw on a fresh device and writes the image it filled, while that device is still up. A
// nonzero result from draw becomes the exit code and no file is written.
int twRenderToFile(const char* what, const char* out,
                   const std::function<int(gfxModule*, gfxInterface*, img::Data&)>& draw) {
  return twRenderWithDevice([&](gfxModule* module, gfxInterface* gfx) {
    img::Data screen;
    const int result = draw(module, gfx, screen);
    if (result != 0) {
      std::fprintf(stderr, "tw-render: %s failed\n", what);
      return result;
    }
    return twRenderWrite(screen, out);
  });
}

int twRenderWrite(img::Data& screen, const char* out) {
  img::Processor* proc = img::Processor::s_instance();
  img::Encoder* encoder = proc ? proc->_guessEncoder(out) : nullptr;
  const bool written = encoder && encoder->encode(&screen, out);
  if (!encoder) std::fprintf(stderr, "tw-render: no encoder for %s\n", out);
  // The encoder was obtained from the processor, so the processor goes after the encode and not
  // before.
  if (proc) proc->destroy();
  if (!written) return 1;
  std::printf("tw-render: wrote %s (%u x %u)\n", out, screen.width, screen.height);
  return 0;
}

namespace {

// Draws and writes; the module and interface are the caller's.
int run(gfxModule* module, gfxInterface* gfx, int frames, const char* out) {
  gfxTestPatternView* view = new gfxTestPatternView();
  if (!gfx->addView(view, nullptr)) {
    // The interface did not take the view, so it is still ours to destroy; once added, it is not
    // destroyed here.
    view->destroy();
    std::fprintf(stderr, "tw-render: cannot add the pattern view\n");
    return 1;
  }
  // The count is taken before the loop so that the difference covers these frames alone: 3 before
  // and 13 after means 10 presented.
  const unsigned before = iphone_getPresentedFrames();
  for (int i = 0; i < frames; ++i) {
    if (!module->sync() || !module->render()) {
      std::fprintf(stderr, "tw-render: frame %d failed\n", i + 1);
      return 1;
    }
  }
  const unsigned presented = iphone_getPresentedFrames() - before;
  std::printf("tw-render: presented %u frames\n", presented);
  // Successful sync and render calls do not prove that a frame reached the screen, so the host's
  // own count has to agree before an image is written.
  if (presented != static_cast<unsigned>(frames)) {
    std::fprintf(stderr, "tw-render: %d frames drawn but %u presented\n", frames, presented);
    return 1;
  }
  img::Data screen;
  if (!gfxReadPrimaryTarget(gfx->getRenderer(), screen)) return 1;
  return twRenderWrite(screen, out);
}

// Null means stderr; main switches it to stdout when help is asked for.
FILE* s_usageStream = nullptr;

// The sub-commands, by their first argument.
// `joins` marks the commands whose runs may follow each other in one start
// (they leave nothing behind that the next run would see).
struct SubCommand {
  const char* name;
  int (*run)(int argc, char** argv);
  bool joins;
};
const SubCommand kSubCommands[] = {
    {"grid", &twRenderGrid, false},       {"text", &twRenderText, false},     {"sprite", &twRenderSprite, true},
    {"nodes", &twRenderNodes, false},     {"ui", &twRenderUi, false},         {"compare", &twRenderCompare, false},
    {"physics", &twRenderPhysics, false}, {"effect", &twRenderEffect, false}, {"city", &twRenderCity, true},
};

}  // namespace

FILE* twRenderUsageStream() { return s_usageStream ? s_usageStream : stderr; }
void twRenderSetUsageStream(FILE* stream) { s_usageStream = stream; }

int main(int argc, char** argv) {
  const bool help = twToolAsksForHelp(argc, argv);
  for (const SubCommand& sub : kSubCommands) {
    if (argc < 2 || std::strcmp(argv[1], sub.name) != 0) continue;
    if (!help && !sub.joins) return sub.run(argc - 2, argv + 2);
    if (!help) {
      // Several runs in one start: argument groups separated by --and, each
      // run as if it were started alone, in order; the first failure ends it.
      int from = 2;
      // The loop runs one step past the last argument so that the final group, which has no --and
      // after it, is run too; the i < argc test keeps strcmp off the null at argv[argc]. For
      // "sprite a --out x --and b --out y" argc is 9: i = 5 runs the 3 words from index 2, i = 9
      // the 3 words from index 6.
      for (int i = 2; i <= argc; ++i) {
        if (i < argc && std::strcmp(argv[i], "--and") != 0) continue;
        if (const int result = sub.run(i - from, argv + from)) return result;
        from = i + 1;
      }
      return 0;
    }
    // Without arguments every sub-command answers with its usage; asked
    // for, it goes to standard output and the answer is a success.
    twRenderSetUsageStream(stdout);
    // argv + argc with a count of 0 is an empty argument list. The sub-command's own result (2
    // from sprite, for instance) is dropped, so help exits with 0.
    sub.run(0, argv + argc);
    return 0;
  }
  if (help) {
    usage(stdout);
    return 0;
  }
  int frames = 0;
  const char* out = nullptr;
  bool ok = true;
  // SCENE_COUNT doubles as "no such scene".
  gfxTestScene::e_Scene scene = gfxTestScene::SCENE_COUNT;
  // Index of the first option: 1 for the test pattern, 3 after "scene NAME".
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "scene") == 0) {
    scene = argc > 2 ? gfxTestScene::s_byName(argv[2]) : gfxTestScene::SCENE_COUNT;
    ok = scene != gfxTestScene::SCENE_COUNT;
    first = 3;
  }
  const bool sceneMode = first == 3;
  for (int i = first; i < argc; ++i) {
    if (sceneMode && std::strcmp(argv[i], "--frames") == 0) ok = false;
    else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = parseFrames(argv[++i]);
    else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    else ok = false;
  }
  // Each mode needs the opposite of the other: the pattern must have a frame count and a scene
  // must not. Without --frames the pattern gives true != false and ends in the usage.
  if (!ok || (frames == 0) != sceneMode || !out || !*out) {
    usage();
    return 2;
  }

  if (sceneMode)
    return twRenderToFile("the scene", out, [&](gfxModule* module, gfxInterface* gfx, img::Data& screen) {
      return gfxTestScene::s_draw(scene, module, gfx, screen) ? 0 : 1;
    });
  return twRenderWithDevice([&](gfxModule* module, gfxInterface* gfx) { return run(module, gfx, frames, out); });
}

// Starts the memory categories, registry, file layer, context, module and interface in that order,
// calls draw, then takes the graphics and files down again. Returns 2 if the base layers fail, 3
// without a context, 1 if the module or interface fails, else draw's result. Joined runs come
// through here once per group.
int twRenderWithDevice(const std::function<int(gfxModule*, gfxInterface*)>& draw) {
  // Static, so that joined runs share one log client.
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  // The game's memory categories, so the submitter records into the
  // command hunk as in the game (released when the manager goes).
  MemoryManager memory(MEM_CATEGORY_COUNT);
  if (!MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT) || !Namespace::initialize() ||
      !File::initialize(false)) {
    std::fprintf(stderr, "tw-render: cannot start the memory categories, the registry or the file layer\n");
    return 2;
  }
  if (!iphone_setCurrentContext()) {
    std::fprintf(stderr, "tw-render: no headless OpenGL ES context on this machine (no display)\n");
    File::shutdown();
    return 3;
  }
  int result = 1;
  gfxModule* module = new gfxModule();
  if (module->_initialize() && module->_addDisposableChild(new wx::WindowMgr(), module->getLastChild())) {
    gfxInterface::CreateParams params;
    params.name = "tw-render";
    // The screen has the test pattern's size whatever is drawn.
    params.windowed[0] = gfxTestPatternView::kWidth;
    params.windowed[1] = gfxTestPatternView::kHeight;
    if (gfxInterface* gfx = gfxInterface::s_createInterface("gfxDriver_OGL_ES", &params)) {
      result = draw(module, gfx);
      // The interface goes before the module it was used with, so draw must have read back its
      // image by the time it returns.
      gfx->destroy();
    } else {
      std::fprintf(stderr, "tw-render: cannot create the OpenGL ES interface\n");
    }
  } else {
    std::fprintf(stderr, "tw-render: cannot start the graphics module\n");
  }
  module->_terminate();
  module->destroy();
  File::shutdown();
  return result;
}
