// Program entry of Tarnwick on Linux: creates the city game's application, gives
// it its titles, logging, memory categories and command line, and drives its
// frames 30 times a second until it stops (or for `--frames N` frames, then
// closes its windows and lets it wind down), then shuts it down.
#include <cstdlib>

#include "game/shell/tarnwick_application.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/system/TimeFrame.h"
#include "platform/wx/WindowMgr.h"
#include "platform_linux/Platform.h"
#include "platform_linux/SystemClock.h"
#include "platform_linux/Thread.h"

namespace {

// Frames at 30 a second; without `--frames` the program runs three seconds
// (until the game drives the loop).
constexpr unsigned long long kFrameMicroseconds = 33333;
constexpr int kDefaultFrames = 90;
// Frames allowed for the windows to close before termination is forced.
constexpr int kWindDownFrames = 300;

// Runs one frame and waits for the next frame's turn; false once done.
bool tick(Application* app, unsigned long long& next, unsigned int& frames) {
  bool done = false;
  app->singleFrame(done);
  if (done) return false;
  ++frames;
  next += kFrameMicroseconds;
  const unsigned long long now = SystemClock::Current();
  if (next > now) Platform::usSleep(next - now);
  else next = now;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Thread::setName("MainThread");

  Tarnwick::Application* app = new Tarnwick::Application();
  if (!app) return 1;
  app->setFullTitle("Tarnwick");
  app->setTitle("Tarnwick");
  app->setTitlePrefix("Tarnwick");
  app->setVersion("09.02.24.0033");
  app->setVantoVersion("1.0.0");
  app->initLogger(false, false);
  if (!app->initMemory(s_MemoryBlocks, MEM_CATEGORY_COUNT)) {
    logServer::s_logError("main(): the memory categories could not be set up\f");
    app->destroy();
    return 1;
  }
  Application::s_cmdLine.addOption("--frames", 1, 0);
  app->initCmdLine(argc, const_cast<const char**>(argv));

  int frames = kDefaultFrames;
  if (const char* text = Application::s_cmdLine.getArg("--frames", 0)) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (!end || *end || n < 0 || n > 100000000L) {
      logServer::s_logError("main(): --frames needs a frame count, not '%s'\f", text);
      app->shutdownMemory();
      app->destroy();
      return 2;
    }
    frames = static_cast<int>(n);
  }

  // The first frame initialises; later frames run until the count is reached.
  unsigned long long next = SystemClock::Current();
  bool running = true;
  unsigned int ran = 0;
  for (int i = 0; running && i <= frames; ++i) running = tick(app, next, ran);

  // Close the windows and let the application wind down by itself.
  if (running) {
    if (wx::WindowMgr* windows = app->getWindowMgr()) windows->closeAllWindows();
    for (int i = 0; running && i < kWindDownFrames; ++i) running = tick(app, next, ran);
    if (running) {
      logServer::s_logWarning("main(): the windows did not close; terminating\f");
      app->setFrameState(sysModule::FRAME_TERMINATE);
      while (running) running = tick(app, next, ran);
    }
  }
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "Ran %u frames, average %.4f s\f", ran,
                          static_cast<double>(g_systemFrame.averageTime));

  app->_terminate();
  const bool clean = app->shutdownMemory();
  app->destroy();
  logServer::s_unregThread();
  return clean ? 0 : 1;
}
