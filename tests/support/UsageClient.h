// The host's view controller with the marketing client over a fresh scratch
// folder, for tests of the game's usage events: the hooks reach it while it
// lives, and the client is cleaned up (without exit events) when it goes.
#pragma once

#include <string>

#include "App/MTX.h"
#include "platform_linux/host/sdl/HalvexViewController.h"
#include "support/TestEnv.h"

namespace twtest {

inline mtx::Platform usagePlatform(const std::string& name) {
  mtx::Platform p = HalvexViewController::hostPlatform();
  const std::string dir = freshDir(name);
  p.documentsDir = dir + "/";
  p.temporaryDir = dir + "/";
  return p;
}

class UsageClient {
public:
  explicit UsageClient(const std::string& name = "usage") : m_controller(usagePlatform(name)) {}
  ~UsageClient() { MTX_CleanUp(); }
  HalvexViewController& controller() { return m_controller; }

private:
  HalvexViewController m_controller;
};

}  // namespace twtest
