// The ticker inside a running tutorial: a post is dropped (its tap event
// destroyed with it) unless forced; a scenario's posts go through.
#include <gtest/gtest.h>

#include "AdvisorTestSupport.h"
#include "game/advisor/tarnwick_advicequeue.h"
#include "game/shell/CityTestSupport.h"
#include "game/shell/tarnwick_game.h"

namespace {

using namespace advtest;
using TickerTutorialTest = shelltest::CityTest;

// Loads three scripts in turn and posts the same advice under each, comparing the uid, the message
// count and the living events; only the unforced post under a script that is no scenario is
// dropped.
TEST_F(TickerTutorialTest, ATutorialDropsUnforcedPostsAndTheirEvents) {
  Ticker::Initialize();
  struct Case {
    const char* script;
    bool force, posted;
  } cases[] = {{"Tarnwick::TutorialScript T { Scenario = false; }", false, false},
               {"Tarnwick::TutorialScript T { Scenario = false; }", true, true},
               {"Tarnwick::TutorialScript S { Scenario = true; }", false, true}};
  int n = 0;
  for (const Case& c : cases) {
    // Each script gets a file name of its own, so no case loads an earlier one's file.
    const std::string name = "script_" + std::to_string(++n) + ".gvf";
    writeFile(name, c.script);
    ASSERT_TRUE(sim.GetGame()->LoadTutorialScriptFile(File::registerFilename(name.c_str(), true), true));
    const int before = Ticker::GetMessageCount();
    const uint32_t uid = Ticker::AddMessage(StringGroup::kAdviceTicker, 280, new CountedEvent, c.force);
    EXPECT_EQ(uid != 0, c.posted) << c.script << " force " << c.force;
    EXPECT_EQ(Ticker::GetMessageCount(), before + (c.posted ? 1 : 0));
    // Each stored message owns one event, so the two counts run together: 0, 1, then 2 after the
    // third case.
    EXPECT_EQ(CountedEvent::s_alive, Ticker::GetMessageCount()) << "a dropped post destroys its event";
  }
  // Two messages are still queued, and Shutdown must destroy their events too.
  Ticker::Shutdown();
  EXPECT_EQ(CountedEvent::s_alive, 0);
}

}  // namespace
