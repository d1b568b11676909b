// The windowed host beside bare SDL loops (run under a desktop or xvfb-run):
// - presenting a frame at scale 2 (the engine's off-screen screen drawn into
//   a 960 x 640 window, then swapped) against a bare SDL window with one
//   OpenGL ES 1.1 context clearing 960 x 640 and swapping. Goal: within 1.5x.
// - the frame timer's lateness over 600 frames of 1/30 s (the delegate
//   driving an application whose frames do nothing) against an SDL_Delay
//   loop on the same deadlines; counters p50_ms and p99_ms. Goal: p99 under
//   2 ms.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/memory/MemoryManager.h"
#include "platform/wx/Application.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"
#include "platform_linux/host/sdl/iPhoneAppDelegate.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"

namespace {

constexpr int kPacedFrames = 600;

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void BM_PresentScale2_Ours(benchmark::State& state) {
  iPhoneSDLView::Options options;
  options.scale = 2;
  std::string error;
  if (!iPhoneSDLView::s_open(options, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!iphone_setCurrentContext()) {
    iPhoneSDLView::s_close();
    state.SkipWithError("no drawing context");
    return;
  }
  for (auto _ : state) {
    iphone_setCurrentContext();
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    iphone_swapBuffers();
  }
  glFinish();
  iPhoneSDLView::s_close();
}
BENCHMARK(BM_PresentScale2_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PresentScale2_Anchor(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_Window* window = SDL_CreateWindow("anchor", 0, 0, 960, 640, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.SkipWithError("no OpenGL ES 1.1 context");
    return;
  }
  SDL_GL_SetSwapInterval(0);
  for (auto _ : state) {
    glViewport(0, 0, 960, 640);
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
  }
  glFinish();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_PresentScale2_Anchor)->Unit(benchmark::kMicrosecond)->UseRealTime();

void report(benchmark::State& state, std::vector<double> late) {
  std::sort(late.begin(), late.end());
  if (late.empty()) return;
  state.counters["p50_ms"] = late[late.size() / 2] * 1000.0;
  state.counters["p99_ms"] = late[late.size() * 99 / 100] * 1000.0;
  state.counters["max_ms"] = late.back() * 1000.0;
}

iPhoneAppDelegate* s_delegate = nullptr;
std::vector<double> s_late;

// An application whose frames only note how late they started.
class PacedApp : public wx::Application {
public:
  PacedApp() : wx::Application("PacedApp", 0, MEM_CATEGORY_COUNT) {}
  bool singleFrame(bool& done) override {
    done = false;
    // The delegate moved the deadline on before the frame: the one this
    // frame was due at lies a period back (resynchronised frames excepted).
    const double due = s_delegate->getTimer().deadline() - iPhoneFrameTimer::kPeriod;
    if (s_delegate->getFrames() > 1) s_late.push_back(std::max(0.0, seconds() - due));
    return true;
  }
  bool _terminate() override { return true; }
};

void BM_Pacing_Ours(benchmark::State& state) {
  for (auto _ : state) {
    s_late.clear();
    PacedApp* app = new PacedApp();
    iPhoneAppDelegate::Options options;
    options.frames = kPacedFrames + 1;
    {
      iPhoneAppDelegate delegate(options);
      s_delegate = &delegate;
      delegate.applicationDidFinishLaunching();
      while (delegate.step()) {
      }
      s_delegate = nullptr;
    }
    app->destroy();
  }
  report(state, s_late);
}
BENCHMARK(BM_Pacing_Ours)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pacing_Anchor(benchmark::State& state) {
  std::vector<double> late;
  for (auto _ : state) {
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    double deadline = seconds() + iPhoneFrameTimer::kPeriod;
    for (int i = 0; i < kPacedFrames; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
      const double left = deadline - seconds();
      if (left > 0) SDL_Delay(static_cast<Uint32>(std::ceil(left * 1000.0)));
      late.push_back(std::max(0.0, seconds() - deadline));
      deadline += iPhoneFrameTimer::kPeriod;
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
  report(state, late);
}
BENCHMARK(BM_Pacing_Anchor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
