// Tutorial and scenario scripts: the step tree's order and jumps, the fixture
// tutorial run to its end and restored from a save, value tests that answer
// once a game day, the scenario verdicts, dates the calendar lacks, and
// mutated scripts that must neither crash nor corrupt the run.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/shell/BundleDataSupport.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/cTW3CityCoord.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/sim/tarnwick_gridsrun.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_headlessscript.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/tools/tarnwick_tutorialconditions.h"
#include "game/tools/tarnwick_tutorialsteps.h"
#include "game/window/tarnwick_citywindow.h"
#include "platform/profile/Profile.h"
#include "support/TestEnv.h"

using namespace Tarnwick;

namespace {

class TutorialTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    Profile::s_saveGameMinTime = 0;
  }
  void TearDown() override {
    if (m_loose) m_loose->destroy();
    sim.Destroy();
    again.Destroy();
    BundleDataTest::TearDown();
  }
  // The text of a fixture script.
  std::string scriptFixture(const char* name) const {
    std::ifstream in(fixture(std::string("game/tutorial/") + name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string path(const std::string& name) const { return (std::filesystem::path(m_dir) / name).string(); }
  // A script from text, loaded as the loader does; owned by the test.
  TutorialScript* loose(const std::string& text) {
    const std::string name = "loose" + std::to_string(++m_files) + ".gvf";
    writeFile(name, text);
    if (m_loose) m_loose->destroy();
    m_loose = hxCast<TutorialScript>(
        objSerial::_load(File::registerFilename(name.c_str(), true), &TutorialScript::s_typeInfo));
    return m_loose;
  }
  // Runs a script file on a city; false with the runner's error. A new
  // game has no active step yet.
  bool start(HeadlessScript& run, const std::string& text, bool newGame = true) {
    Game* game = run.game();
    if (newGame && game) {
      MemoryManager::Free(MEM_MAIN, game->m_activeScriptStep);
      game->m_activeScriptStep = nullptr;
    }
    // Loaded files are kept by name: each script gets its own.
    const std::string name = "script" + std::to_string(++m_files) + ".gvf";
    writeFile(name, text);
    return run.Load(name.c_str(), newGame);
  }
  static std::string started(const TutorialBase* root) {
    std::string out;
    for (const TutorialBase* c = root->nextSubAfter(nullptr); c; c = root->nextSubAfter(c))
      if (c->isStarted()) out += std::string(out.empty() ? "" : " ") + c->getName();
    return out;
  }
  void zone(goCity* city, int x0, int z0, int x1, int z1) {
    uint32_t cost = 0;
    ASSERT_TRUE(city->GetZoneLayer()->PlaceZone(
        1, cTW3CityBounds(cTW3CityCoord::FromCell(x0, z0), cTW3CityCoord::FromCell(x1, z1)), cost));
  }

  HeadlessCity sim, again;
  TutorialScript* m_loose = nullptr;
  int m_files = 0;
};

// The step tree without a city: order, GoTo forwards and backwards, the
// empty script, the active step by name.
TEST_F(TutorialTest, StepsRunInOrderAndJumpByName) {
  const char* const S = "Tarnwick::TutorialScript::Step";
  struct Case {
    std::string steps;
    const char* started;
  } cases[] = {
      {std::string(S) + " A { GoTo = \"C\"; } " + S + " B { } " + S + " C { }", "A C"},
      {std::string(S) + " A { } " + S + " B { GoTo = \"a\"; } " + S + " C { }", "A B C"},
      {std::string(S) + " A { GoTo = \"Nowhere\"; } " + S + " B { }", "A B"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    TutorialScript* script = loose("Tarnwick::TutorialScript T { " + c.steps + " }");
    ASSERT_NE(script, nullptr);
    script->initializeBase(script);
    EXPECT_EQ(script->getActiveStepName(), nullptr);
    for (int frame = 0; frame < 10 && !script->isFinished(); ++frame) script->update(0.03f);
    EXPECT_TRUE(script->isFinished());
    EXPECT_EQ(started(script), c.started);
  }
  TutorialScript* script = loose(std::string("Tarnwick::TutorialScript T { ") + S + " A { } " + S + " B { } }");
  script->setActiveStep("b");
  EXPECT_STREQ(script->getActiveStepName(), "B");
  script->update(0.03f);
  EXPECT_EQ(started(script), "B");
  script->setActiveStep("Missing");
  EXPECT_EQ(script->getActiveStepName(), nullptr);
}

// The fixture tutorial: an advisor, a zone tool applied over its area, a
// wait for funds of 20,000, the end; and the same tutorial saved while the
// zone step is current, with its zone already in place, restored from
// "ActiveScriptStep": the apply step is passed over.
TEST_F(TutorialTest, FixtureTutorialRunsToTheEndAndResumesPastAppliedZones) {
  ASSERT_TRUE(sim.CreateThroughStates(64, kLlama, 7)) << sim.error();
  goCity* city = sim.GetCity();
  HeadlessScript run(sim);
  ASSERT_TRUE(start(run, scriptFixture("tutorial.gvf"))) << run.error();
  const uint32_t before = city->GetZoneLayer()->GetZoneCount(1);
  run.Run(12);
  EXPECT_EQ(run.stepsStarted(), "Grant Intro Zone Funds Wait");
  EXPECT_EQ(run.areasApplied(), 1u);
  EXPECT_EQ(city->GetZoneLayer()->GetZoneCount(1), before + 9);
  EXPECT_STREQ(sim.GetGame()->m_activeScriptStep, "Wait");
  ASSERT_TRUE(run.IsRunning());  // funds stay at 15,000
  sim.GetGame()->SetFunds(20000);
  run.Run(3);
  EXPECT_FALSE(run.IsRunning());
  EXPECT_STREQ(sim.GetGame()->m_activeScriptStep, "End");

  // Again, saved at the zone step with its cells zoned by hand (one game at
  // a time, as the steps reach the city through the running game).
  sim.Destroy();
  ASSERT_TRUE(again.CreateThroughStates(64, kLlama, 7)) << again.error();
  HeadlessScript first(again);
  ASSERT_TRUE(start(first, scriptFixture("tutorial.gvf"))) << first.error();
  first.Run(10, "Zone");
  ASSERT_STREQ(again.GetGame()->m_activeScriptStep, "Zone");
  ASSERT_EQ(first.areasApplied(), 0u);
  zone(again.GetCity(), 32, 30, 34, 32);
  ASSERT_TRUE(again.Save(path("mid.sav").c_str())) << again.error();
  again.Destroy();

  ASSERT_TRUE(sim.Load(path("mid.sav").c_str(), kLlama)) << sim.error();
  HeadlessScript resumed(sim);
  ASSERT_TRUE(start(resumed, scriptFixture("tutorial.gvf"), false)) << resumed.error();
  EXPECT_STREQ(sim.GetGame()->GetTutorialScript()->getActiveStepName(), "Zone");
  resumed.Run(4);
  EXPECT_EQ(resumed.areasApplied(), 0u);
  EXPECT_EQ(resumed.stepsStarted().rfind("Funds", 0), 0u) << resumed.stepsStarted();
  EXPECT_STREQ(sim.GetGame()->m_activeScriptStep, "Wait");
}

// A value test answers true at most once a game day, never while paused;
// date tests hold from the day after; unknown names make a test that never
// holds.
TEST_F(TutorialTest, ValueTestsAnswerOnceADayAndDatesFromTheNextDay) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  Game* game = sim.GetGame();
  TutorialScript* script = loose(
      "Tarnwick::TutorialScript T { Tarnwick::TutorialScript::WaitForStep W {"
      " Tarnwick::TutorialScript::TestValue Rich { Command = \"FUNDS\"; Cond = \"GE\"; Value = 20000; }"
      " Tarnwick::TutorialScript::TestValue Bad { Command = \"WEALTH\"; Cond = \"GE\"; }"
      " Tarnwick::TutorialScript::TestValue Odd { Command = \"FUNDS\"; Cond = \"ABOUT\"; }"
      " Tarnwick::TutorialScript::DateTestCondition Date { Day = 1; Month = 1; Year = 1990; } } }");
  ASSERT_NE(script, nullptr);
  auto* rich = script->find<TutorialScript::TestValue>("...Rich");
  auto* bad = script->find<TutorialScript::TestValue>("...Bad");
  auto* odd = script->find<TutorialScript::TestValue>("...Odd");
  auto* date = script->find<TutorialScript::DateTestCondition>("...Date");
  ASSERT_TRUE(rich && bad && odd && date);
  game->SetFunds(25000);
  EXPECT_TRUE(rich->CheckCondition());
  EXPECT_FALSE(rich->CheckCondition());
  ASSERT_TRUE(sim.RunDays(1));
  game->SetFunds(25000);
  EXPECT_TRUE(rich->CheckCondition());
  sim.GetCity()->setSimSpeed(kPaused);
  for (int frame = 0; frame < 40; ++frame) sim.GetCity()->_updateHost(DeltaTime(0.5f));
  EXPECT_FALSE(rich->CheckCondition());
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(bad->CheckCondition());
    EXPECT_FALSE(odd->CheckCondition());
  }
  EXPECT_FALSE(bad->isValid());
  EXPECT_FALSE(odd->isValid());

  ASSERT_TRUE(game->ChangeDate(1, 1, 1990));
  EXPECT_FALSE(date->CheckCondition());
  ASSERT_TRUE(game->ChangeDate(2, 1, 1990));
  EXPECT_TRUE(date->CheckCondition());
}

// The power produced, the road, highway and rail users and the jail figures
// read the layers' own figures: a test on them can hold.
TEST_F(TutorialTest, PowerTransitAndJailValuesReadTheirLayers) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  GridsRun run(sim);
  ASSERT_TRUE(run.Load("0 place goCoalPowerPlant 8 8 4 4\n0 place goJail 30 30 3 3\n")) << run.error();
  std::string out;
  ASSERT_TRUE(run.Run(35, out)) << run.error();
  goCity* city = sim.GetCity();
  city->m_policeLayer->SetUnjailedInmates(7);
  using T = TutorialScript::TestValue;
  struct Case {
    const char* command;
    const char* type;
    int64_t expected;
  };
  const Case cases[] = {
      {"POWER", "TOTAL_POWER_PRODUCED", city->m_powerLayer->GetTotalPowerProduced()},
      {"TRANSIT", "NUM_ROADS_USERS", city->m_trafficLayer->GetLastMonthRoadUsers()},
      {"TRANSIT", "NUM_HIGHWAY_USERS", city->m_trafficLayer->GetLastMonthHighwayUsers()},
      {"TRANSIT", "NUM_RAIL_USERS", city->m_trafficLayer->GetLastMonthRailUsers()},
      {"POLICE", "JAIL_CAPACITY", 300},
      {"POLICE", "INMATE_POPULATION", city->m_policeLayer->GetJailInmates()},
      {"POLICE", "CRIMINALS_AT_LARGE", 7},
  };
  EXPECT_GT(city->m_powerLayer->GetTotalPowerProduced(), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.type);
    const int command = T::CommandNumber(c.command);
    int64_t v = -1;
    ASSERT_TRUE(T::ReadValue(city, command, T::ItemNumber(command, c.type), v));
    EXPECT_EQ(v, c.expected);
  }
  // A waiting step on the power produced finishes on the next day.
  TutorialScript* script = loose(
      "Tarnwick::TutorialScript T { Tarnwick::TutorialScript::TestValue Lit {"
      " Command = \"POWER\"; Type = \"TOTAL_POWER_PRODUCED\"; Cond = \"GT\"; Value = 0; } }");
  ASSERT_NE(script, nullptr);
  auto* lit = script->find<T>("...Lit");
  ASSERT_NE(lit, nullptr);
  EXPECT_TRUE(lit->CheckCondition());
}

TEST(TutorialObjectiveText, ValueTextsByDisplayMode) {
  using V = TutorialScript::ValueObjective;
  struct Case {
    int mode;
    int64_t value, goal;
    const char* text;
  } cases[] = {{V::kCountdown, 320, 500, "320/500"}, {V::kCountdown, 720, 500, "500/500"},
               {V::kAura, -80, 20, "0%/70%"},        {V::kPercent, 45, 0, "45%"},
               {V::kTons, 12, 0, "12t"},             {V::kHeaderOnly, 7, 0, ""},
               {V::kJustShowIt, -3, 9, "-3"}};
  for (const Case& c : cases) {
    char out[48];
    V::FormatValue(c.mode, c.value, c.goal, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.mode << " " << c.value;
  }
}

// The scenario fixture: a deadline, funds and zone objectives. Met in time
// it is won; left alone it is lost with both fail texts; either way the game
// pauses and the script ends after Continue.
TEST_F(TutorialTest, ScenarioIsWonOrLostAtItsDeadline) {
  for (bool win : {true, false}) {
    SCOPED_TRACE(win ? "win" : "lose");
    ASSERT_TRUE(sim.CreateThroughStates(64, kAfricanSwallow, 7)) << sim.error();
    goCity* city = sim.GetCity();
    HeadlessScript run(sim);
    ASSERT_TRUE(start(run, scriptFixture("scenario.gvf"))) << run.error();
    run.Run(3);
    ASSERT_EQ(run.verdict(), HeadlessScript::kNone);
    if (win) {
      sim.GetGame()->SetFunds(70000);
      zone(city, 32, 30, 33, 31);
    }
    run.Run(20);
    EXPECT_EQ(city->GetSimSpeed(), kPaused);
    EXPECT_FALSE(run.IsRunning());
    if (win) {
      EXPECT_EQ(run.verdict(), HeadlessScript::kWin);
      EXPECT_EQ(run.failTextCount(), 0);
    } else {
      EXPECT_EQ(run.verdict(), HeadlessScript::kLose);
      ASSERT_EQ(run.failTextCount(), 2);
      EXPECT_EQ(run.failText(0), "Raise the funds");
      EXPECT_EQ(run.failText(1), "Zone more homes");
    }
    sim.Destroy();
  }
}

// More heading lines and fail texts than the heads-up display and the
// dialog hold: the first three lines and six fail texts are kept, the first
// three fail texts shown; an objective with ImmediateFail ends the scenario
// on its first failing day, before the deadline.
TEST_F(TutorialTest, ObjectivesBeyondTheLimitsAreDroppedAndImmediateFailEndsEarly) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  std::string many;
  for (int i = 0; i < 8; ++i)
    many += "Tarnwick::TutorialScript::ValueObjective V" + std::to_string(i) +
            " { Command = \"FUNDS\"; Cond = \"GE\"; Value = 999999999; HeaderShow = true; HeaderText = T(\"H\");"
            " FailText = T(\"fail " + std::to_string(i) + "\"); }";
  HeadlessScript run(sim);
  ASSERT_TRUE(start(run, "Tarnwick::TutorialScript S { Scenario = true; Tarnwick::TutorialScript::SetObjectives G {"
                         " Tarnwick::TutorialScript::DateObjective D { Day = 1; Month = 1; Year = 1900; } " +
                             many + " } }"))
      << run.error();
  run.Run(5);
  EXPECT_EQ(run.verdict(), HeadlessScript::kLose);
  ASSERT_EQ(run.failTextCount(), 3);
  EXPECT_EQ(run.failText(2), "fail 2");

  sim.Destroy();
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  HeadlessScript early(sim);
  ASSERT_TRUE(start(early, "Tarnwick::TutorialScript S { Scenario = true; Tarnwick::TutorialScript::SetObjectives G {"
                           " Tarnwick::TutorialScript::DateObjective D { Day = 1; Month = 1; Year = 2100; }"
                           " Tarnwick::TutorialScript::ValueObjective Pop { Command = \"POPULATION\"; Cond = \"GT\";"
                           " Value = 1000000; ImmediateFail = true; FailText = T(\"Too few people\"); } } }"))
      << early.error();
  const unsigned days = early.Run(30);
  EXPECT_LE(days, 2u);
  EXPECT_EQ(early.verdict(), HeadlessScript::kLose);
  ASSERT_EQ(early.failTextCount(), 1);
  EXPECT_EQ(early.failText(0), "Too few people");
}

// A date step with a date the calendar lacks is refused and the city's date
// stays; 0 keeps the city's day or month.
TEST_F(TutorialTest, DateStepsRefuseDatesTheCalendarLacks) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  struct Case {
    unsigned day, month, year;
    unsigned wantDay, wantMonth, wantYear;
  } cases[] = {{30, 2, 1960, 5, 3, 1950}, {1, 13, 1960, 5, 3, 1950}, {29, 2, 1961, 5, 3, 1950},
               {0, 0, 1960, 5, 3, 1960},  {29, 2, 1960, 29, 2, 1960}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "/" + std::to_string(c.month) + "/" + std::to_string(c.year));
    ASSERT_TRUE(sim.GetGame()->ChangeDate(5, 3, 1950));
    HeadlessScript run(sim);
    ASSERT_TRUE(start(run, "Tarnwick::TutorialScript T { Tarnwick::TutorialScript::SetDateStep D { Day = " +
                               std::to_string(c.day) + "; Month = " + std::to_string(c.month) +
                               "; Year = " + std::to_string(c.year) + "; } "
                               "Tarnwick::TutorialScript::WaitForStep W { Tarnwick::TutorialScript::TestValue "
                               "Never { Command = \"FUNDS\"; Cond = \"LT\"; Value = -999999999; } } }"))
        << run.error();
    sim.GetGame()->RunTutorialScript(0.03f);
    sim.GetGame()->RunTutorialScript(0.03f);
    const cRZDate d = sim.GetCity()->GetSimDate();
    EXPECT_EQ(d.DayOfMonth(), c.wantDay);
    EXPECT_EQ(d.Month(), c.wantMonth);
    EXPECT_EQ(d.Year(), c.wantYear);
  }
}

// Mutated fixture scripts (bytes changed, cut or doubled) load or are
// refused and run a few days without a fault the sanitizers see.
TEST_F(TutorialTest, MutatedScriptsLoadOrAreRefusedAndRunSafely) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return n ? (seed >> 8) % n : 0u;
  };
  const char kBytes[] = "{}[];=\"0123456789-. TGkVxz\n";
  int loaded = 0;
  for (const char* name : {"tutorial.gvf", "scenario.gvf"}) {
    const std::string base = scriptFixture(name);
    ASSERT_FALSE(base.empty());
    for (int i = 0; i < 60; ++i) {
      std::string text = base;
      for (uint32_t edits = 1 + next(4); edits; --edits) {
        const uint32_t at = next(uint32_t(text.size()));
        switch (next(3)) {
          case 0: text[at] = kBytes[next(sizeof kBytes - 1)]; break;
          case 1: text.erase(at, 1 + next(12)); break;
          default: text.insert(at, text.substr(at, 1 + next(40))); break;
        }
      }
      ASSERT_TRUE(sim.GetGame()->ChangeDate(1, 1, 1950));
      sim.GetCity()->setSimSpeed(kAfricanSwallow);
      HeadlessScript run(sim);
      if (!start(run, text)) continue;
      ++loaded;
      run.Run(3);
    }
  }
  EXPECT_GT(loaded, 0);
}

// A dialog layout that does not load: the attachment is logged and answers
// false, yet every step has learnt its root and runs without the dialog.
TEST_F(TutorialTest, AMissingDialogStillInitialisesTheSteps) {
  TutorialScript* script = loose(
      "Tarnwick::TutorialScript T { OverlayUI = ~no_such_dialog.gvf;"
      " Tarnwick::TutorialScript::AdvisorStep A { Tarnwick::TutorialScript::Step S { } } }");
  ASSERT_NE(script, nullptr);
  CityWindow* window = new CityWindow;
  twtest::LogCapture log;
  EXPECT_FALSE(script->setCityWindow(window));
  EXPECT_TRUE(log.contains("no_such_dialog"));
  EXPECT_EQ(script->getDialog(), nullptr);
  EXPECT_EQ(script->find<TutorialScript::Step>("...S")->getScript(), script);
  EXPECT_TRUE(script->setCityWindow(window));  // attached once
  script->update(0.0f);
  EXPECT_TRUE(script->find<TutorialScript::AdvisorStep>("...A")->isStarted());
  m_loose->destroy();
  m_loose = nullptr;
  window->destroy();
}

}  // namespace
