// Program entry of Tarnwick on Linux: names the main thread, sets up logging,
// the folders and the memory categories, starts the platform and runs frames
// until the engine's application takes over the loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/system/CmdLine.h"
#include "platform/system/TimeFrame.h"
#include "platform/system/Timer.h"
#include "platform_linux/Platform.h"
#include "platform_linux/Thread.h"
#include "platform_linux/iPhonePaths.h"

namespace {

// Frames run by a start-up check (`--frames N`); the game loop replaces this.
int frameCount(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--frames") == 0) return std::atoi(argv[i + 1]);
  return 30;
}

}  // namespace

int main(int argc, char** argv) {
  Thread::setName("MainThread");
  static logClient_stderr s_stderrLog;

  if (!iphone_fixWorkingDir())
    logServer::s_logWarning("^Ymain(): no data folder found; set TARNWICK_DATA^^\f");
  if (!iphone_setupUserDirectories()) {
    logServer::s_logError("main(): cannot set up the documents and cache folders\f");
    return 1;
  }
  std::string htmlPath = std::string(g_iPhone_Paths[0]) + "Tarnwick.html";
  static logClient_HTML s_htmlLog(htmlPath.c_str());

  Timer startup{};
  startup.m_label = "Engine Startup Time";
  startup.begin();

  static MemoryManager s_memory(MEM_CATEGORY_COUNT);
  if (!MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT)) return 1;
  if (!Platform::Initialize()) return 1;

  startup.end();
  startup.log();
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "^WTarnwick^^ documents in %s\f",
                          g_iPhone_Paths[0]);

  // Frames at 30 a second until the engine application drives the loop.
  const int frames = frameCount(argc, argv);
  for (int i = 0; i < frames; ++i) {
    g_systemFrame.mark(33333, true);
    MemoryManager::update();
  }
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "Ran %d frames, average %.4f s\f",
                          frames, static_cast<double>(g_systemFrame.averageTime));

  Platform::Shutdown();
  bool clean = MemoryManager::shutdown();
  logServer::s_unregThread();
  return clean ? 0 : 1;
}
