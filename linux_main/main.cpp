// Program entry of Tarnwick on Linux: reads the program's options, opens the
// window, creates the city game's application with its titles, logging,
// memory categories and command line, and hands it to the application
// delegate, which runs its frames 30 times a second until it stops, the
// window closes or a signal ends it.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL2/SDL.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "audx_output_sdl.h"
#include "linux_main/CityScriptWorld.h"
#include "game/city/tarnwick_citytrace.h"
#include "game/shell/tarnwick_application.h"
#include "game/shell/tarnwick_cityprobe.h"
#include "game/view/tarnwick_vocity.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/module/ThreadModule.h"
#include "platform_linux/Thread.h"
#include "platform_linux/host/sdl/iPhoneAppDelegate.h"
#include "platform_linux/host/sdl/iPhoneInputScript.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"
#include "platform_linux/iPhonePaths.h"
#include "platform_linux/iPhoneRandomSeed.h"

namespace {

// Tells the player in a window, over the game's own when it is open, that
// the game's bundle is missing or damaged, so the game ends. The string
// tables are part of that bundle, so the text is the program's own.
void reportBundleFault(const std::string& text) {
  TW_LOG_ERROR("^R%s^^\f", text.c_str());
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tarnwick cannot start", text.c_str(), nullptr) != 0)
    std::fprintf(stderr, "tarnwick: %s (no window: %s)\n", text.c_str(), SDL_GetError());
}

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tarnwick [--help] [--scale N] [--fullscreen] [--frames N] [--fixed-step] [--seed S]\n"
               "                [--screenshot FRAME:PATH]... [--input SCRIPT] [--autoplay FILE] [--trace FILE]\n"
               "                [--frame-log FILE] [--draw-all] [--multi-threaded]\n"
               "  --scale N               window of N times 480 x 320 (1 to 8; default 2)\n"
               "  --fullscreen            full screen (F11 and Alt+Enter switch)\n"
               "  --frames N              run N frames, then end as when the window closes\n"
               "  --fixed-step            frames back to back, each 1/30 s of game time, each once the\n"
               "                          loads on other threads have ended\n"
               "  --seed S                the seed of clock-seeded randomness (0 to 4294967295)\n"
               "  --screenshot FRAME:PATH the picture of that frame as PNG (480 x 320)\n"
               "  --input SCRIPT          timed input events (see the README)\n"
               "  --autoplay FILE         an autoplay robot (data file) driving the main context\n"
               "  --trace FILE            the city's trace (days, events, sounds, disasters, view moves) into FILE\n"
               "  --frame-log FILE        a line a frame into FILE: its number, the milliseconds its work took,\n"
               "                          the shown city's day (0 without a city), the processor milliseconds\n"
               "                          the program's threads spent meanwhile, the kinds of the city's active\n"
               "                          disasters (\"disasters Fire,Tornado\", absent when none is) and the\n"
               "                          pixels its drawing filled on the screen (\"fill F\", in screens of 480 x 320)\n"
               "  --draw-all              every frame drawn, also those the input script takes no picture of\n"
               "  --multi-threaded        the game updates each frame on a thread of its own while the frame\n"
               "                          before is drawn (a screenshot shows the frame before its number)\n");
}

// The city an input script addresses: the one the city view shows.
bool parseNumber(const char* text, unsigned long long hi, unsigned long long& out) {
  if (!text || !*text || *text == '-' || *text == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (*end || errno || n > hi) return false;
  out = n;
  return true;
}

struct Options {
  iPhoneSDLView::Options view;
  iPhoneAppDelegate::Options delegate;
  const char* script = nullptr;
  const char* trace = nullptr;
  const char* frameLog = nullptr;
  bool help = false;
  bool drawAll = false;
  bool multiThreaded = false;
  bool seeded = false;
  uint32_t seed = 0;
};

// False (with a message) on an unknown option or a bad number; --help sets
// help and the rest is still read.
bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long n = 0;
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      o.help = true;
    } else if (std::strcmp(a, "--fullscreen") == 0) {
      o.view.fullscreen = true;
    } else if (std::strcmp(a, "--fixed-step") == 0) {
      o.delegate.fixedStep = true;
    } else if (std::strcmp(a, "--draw-all") == 0) {
      o.drawAll = true;
    } else if (std::strcmp(a, "--multi-threaded") == 0) {
      o.multiThreaded = true;
    } else if (std::strcmp(a, "--scale") == 0) {
      if (!parseNumber(value, 8, n) || n < 1) return std::fprintf(stderr, "tarnwick: --scale needs 1 to 8\n"), false;
      o.view.scale = static_cast<int>(n);
      ++i;
    } else if (std::strcmp(a, "--frames") == 0) {
      if (!parseNumber(value, 100000000ull, n)) return std::fprintf(stderr, "tarnwick: --frames needs a frame count\n"), false;
      o.delegate.frames = static_cast<int>(n);
      ++i;
    } else if (std::strcmp(a, "--seed") == 0) {
      if (!parseNumber(value, 0xFFFFFFFFull, n)) return std::fprintf(stderr, "tarnwick: --seed needs 0 to 4294967295\n"), false;
      o.seeded = true;
      o.seed = static_cast<uint32_t>(n);
      ++i;
    } else if (std::strcmp(a, "--screenshot") == 0) {
      const char* colon = value ? std::strchr(value, ':') : nullptr;
      const std::string frame = colon ? std::string(value, colon) : std::string();
      if (!colon || !colon[1] || !parseNumber(frame.c_str(), 100000000ull, n) || n < 1)
        return std::fprintf(stderr, "tarnwick: --screenshot needs FRAME:PATH (frames from 1)\n"), false;
      o.delegate.screenshots.push_back({static_cast<unsigned>(n), iphone_absolutePath(colon + 1)});
      ++i;
    } else if (std::strcmp(a, "--autoplay") == 0) {
      if (!value || access(value, R_OK) != 0)
        return std::fprintf(stderr, "tarnwick: --autoplay needs a readable data file\n"), false;
      o.delegate.autoplay = value;
      ++i;
    } else if (std::strcmp(a, "--trace") == 0) {
      if (!value) return std::fprintf(stderr, "tarnwick: --trace needs a file\n"), false;
      o.trace = value;
      ++i;
    } else if (std::strcmp(a, "--frame-log") == 0) {
      if (!value) return std::fprintf(stderr, "tarnwick: --frame-log needs a file\n"), false;
      o.frameLog = value;
      ++i;
    } else if (std::strcmp(a, "--input") == 0) {
      if (!value) return std::fprintf(stderr, "tarnwick: --input needs a script\n"), false;
      o.script = value;
      ++i;
    } else {
      std::fprintf(stderr, "tarnwick: unknown option '%s'\n", a);
      return false;
    }
  }
  // Screenshots in frame order.
  auto& shots = o.delegate.screenshots;
  for (size_t i = 1; i < shots.size(); ++i)
    for (size_t j = i; j > 0 && shots[j - 1].frame > shots[j].frame; --j) std::swap(shots[j - 1], shots[j]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const pid_t parent = getppid();
  Options options;
  if (!parseOptions(argc, argv, options)) {
    usage(stderr);
    return 2;
  }
  if (options.help) {
    usage(stdout);
    return 0;
  }
  iPhoneInputScript script;
  CityScriptWorld world;
  script.setWorld(&world);
  script.setDrawAll(options.drawAll);
  if (options.script) {
    std::string error;
    if (!script.load(options.script, error)) {
      std::fprintf(stderr, "tarnwick: %s\n", error.c_str());
      return 2;
    }
    options.delegate.script = &script;
  }
  if (options.seeded) iphone_setRandomSeed(options.seed);
  FILE* trace = nullptr;
  if (options.trace) {
    trace = std::fopen(options.trace, "w");
    if (!trace) {
      std::fprintf(stderr, "tarnwick: --trace: %s cannot be written: %s\n", options.trace, std::strerror(errno));
      return 2;
    }
    // Each line as it comes, so a run that dies keeps what led there.
    Tarnwick::SetProgramCityTrace(
        [](void* file, const char* line) {
          std::fprintf(static_cast<FILE*>(file), "%s\n", line);
          std::fflush(static_cast<FILE*>(file));
        },
        trace);
  }
  if (trace && options.script) {
    // Each script line as it is pushed, with the frame that pushed it, the
    // time since the start, the frames the sound device has played by then
    // its underruns so far and the frames its mixer keeps queued (more for a
    // while after it ran dry or nearly), so that what was heard can be
    // matched to what was done.
    const auto start = std::chrono::steady_clock::now();
    script.setPushed([trace, start](const iPhoneInputScript::Line& line, unsigned frame) {
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::fprintf(trace, "input line %u %s %s frame %u at %.1f ms played %llu at %d Hz underruns %u queued %u\n",
                   line.number, line.kind.c_str(), line.detail.c_str(), frame, ms, AUDX::OutputSDL::playedFrames(),
                   AUDX::OutputSDL::playedRate(), AUDX::OutputSDL::underruns(), AUDX::OutputSDL::ringFrames());
      std::fflush(trace);
    });
  }
  FILE* frameLog = nullptr;
  if (options.frameLog) {
    frameLog = std::fopen(options.frameLog, "w");
    if (!frameLog) {
      std::fprintf(stderr, "tarnwick: --frame-log: %s cannot be written: %s\n", options.frameLog, std::strerror(errno));
      if (trace) std::fclose(trace);
      return 2;
    }
    options.delegate.frameTimed = [frameLog, &world](unsigned frame, double ms, double cpuMs) {
      const std::string disasters =
          Tarnwick::CityActiveDisasters(Tarnwick::g_vocity ? Tarnwick::g_vocity->getCity() : nullptr);
      std::fprintf(frameLog, "frame %u %.2f ms day %ld cpu %.2f ms%s%s fill %.3f\n", frame, ms, world.day(), cpuMs,
                   disasters.empty() ? "" : " disasters ", disasters.c_str(), Tarnwick::ScreenFill());
    };
  }
  // From here on the signals only set flags, read once the frames run.
  iPhoneAppDelegate::s_installSignals();
  // A scripted run ends with the process that started it (a wrapper such as
  // xvfb-run stopped by a timeout), as SIGTERM ends it: cleanly, not left
  // running on its own.
  if (options.script) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) iPhoneAppDelegate::s_terminateSignal = 1;
  }

  std::string error;
  if (!iPhoneSDLView::s_open(options.view, error)) {
    std::fprintf(stderr, "tarnwick: %s\n", error.c_str());
    return 1;
  }

  Thread::setName("MainThread");
  Tarnwick::Application* app = new Tarnwick::Application();
  app->setFullTitle("Tarnwick iPhone");
  app->setTitle("Tarnwick iPhone");
  app->setTitlePath("Tarnwick iPhone");
  app->setTitlePrefix("tarnwick_iphone");
  app->setVersion("09.02.24.0033");
  app->initLogger(false, false);
  if (!app->initMemory(s_MemoryBlocks, MEM_CATEGORY_COUNT)) {
    TW_LOG_ERROR("the memory categories could not be set up\f");
    app->destroy();
    iPhoneSDLView::s_close();
    return 1;
  }
  app->setVantoVersion("1.0.0");
  if (options.multiThreaded) {
    // Before start-up: the core module starts its thread, and the scene
    // graph keeps copies for the drawing, only when the switch is on then.
    app->setDisableMultipleThreads(false);
    g_mtEnabled = true;
  }
  app->initCmdLine(argc, const_cast<const char**>(argv));
  if (!iphone_fixWorkingDir()) {
    reportBundleFault("The game's data folder is missing,\nso Tarnwick cannot start.\nReinstall the game to restore it.");
    app->destroy();
    iPhoneSDLView::s_close();
    return 1;
  }

  int code = 0;
  {
    iPhoneAppDelegate delegate(options.delegate);
    code = delegate.run();
    logServer::s_logSpecial(logServer::LOG_INFORMATION, "Ran %u frames\f", delegate.getFrames());
  }
  // An archive of the bundle that cannot be read stops the start.
  if (File::getArchiveFailure()[0]) {
    code = 1;
    reportBundleFault(std::string("The game's data is damaged, so Tarnwick cannot start:\nits archive \"") +
                      File::getArchiveFailure() + "\" cannot be read.\nReinstall the game to restore it.");
  }
  iPhoneSDLView::s_close();
  SDL_Quit();
  logServer::s_unregThread();
  if (frameLog && std::fclose(frameLog) != 0) {
    std::fprintf(stderr, "tarnwick: --frame-log: %s could not be completed\n", options.frameLog);
    if (code == 0) code = 1;
  }
  if (trace) {
    Tarnwick::SetProgramCityTrace(nullptr, nullptr);
    if (std::fclose(trace) != 0) {
      std::fprintf(stderr, "tarnwick: --trace: %s could not be completed\n", options.trace);
      if (code == 0) code = 1;
    }
  }
  return code;
}
