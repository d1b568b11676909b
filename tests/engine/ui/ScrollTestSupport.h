// A widget layout on the headless harness with input replayed one line per
// frame, for the slider, scroll-frame and scroll-group scenarios.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gfx/gfxModule.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"

namespace twtest {

// The graphics module for the length of a scene: with it the hierarchy is
// realized and binds its cursor context, so scripted touches reach it.
struct SceneGraphics {
  SceneGraphics() : module(new gfxModule()) { ok = module->_initialize(); }
  ~SceneGraphics() {
    module->_terminate();
    module->destroy();
  }
  SceneGraphics(const SceneGraphics&) = delete;
  SceneGraphics& operator=(const SceneGraphics&) = delete;
  gfxModule* module;
  bool ok;
};

class WidgetScene : public ::testing::Test {
protected:
  // Loads tests/fixtures/ui/widgets/NAME and lets the rectangles settle.
  void load(const char* name) {
    ASSERT_TRUE(graphics.ok);
    std::string error;
    ASSERT_TRUE(h.load(twtest::fixturesDir() + "/ui/widgets/" + name, error)) << error;
    ASSERT_TRUE(h.frames(5));
  }
  // Replays one input line ("touch moved 200 110", "wheel 1", ...) and runs a frame.
  void input(const std::string& line, int frames = 1) {
    std::vector<twui::ScriptLine> script;
    std::string error;
    ASSERT_TRUE(twui::parseScript("1 " + line, script, error)) << error;
    ASSERT_TRUE(h.replay(script[0])) << line;
    ASSERT_TRUE(h.frames(frames));
  }
  SceneGraphics graphics;  // before the harness, gone after it
  twui::Harness h;
};

}  // namespace twtest
