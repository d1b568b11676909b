// The city's clock: the order of steps and events from 31 December to
// 1 January, the speeds and what holds the clock, and the seasons at their
// boundaries.
#include "tests/game/city/CityTestSupport.h"

#include <chrono>

#include "game/advisor/tarnwick_ticker.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "platform/strings/StrTable.h"
#include "platform/system/TimeFrame.h"
#include "platform_linux/Thread.h"

namespace citytest {

namespace {
// An occupant agent that outlasts a bound of a microsecond.
struct SlowAgent : CountingAgent {
  bool Simulate(tExecutionInterval k) override {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(20)) {
    }
    return CountingAgent::Simulate(k);
  }
};

// The step and event lines of a trace, one entry per simulator step
// ("OccupantSim 3") or event ("geNewYear"), dates and seasons as "date" and "season".
std::vector<std::string> outline(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  for (const std::string& l : trace) {
    char sim[32] = {0}, event[32] = {0};
    unsigned day = 0, step = 0;
    std::string item;
    if (sscanf(l.c_str(), "day %u %31s step %u", &day, sim, &step) == 3)
      item = std::string(sim) + " " + std::to_string(step);
    else if (sscanf(l.c_str(), "day %u event %31s", &day, event) == 2)
      item = event;
    else if (l.find(" date ") != std::string::npos)
      item = "date";
    else if (l.find(" season ") != std::string::npos)
      item = "season";
    else
      continue;
    if (out.empty() || out.back() != item) out.push_back(item);
  }
  return out;
}

// Collects the calendar events a city sends, one letter each (Y, M, W, D).
struct CalendarListener : Object {
  std::string seen;
  void listen(goCity* city) {
    city->addListener<&CalendarListener::day>(this);
    city->addListener<&CalendarListener::week>(this);
    city->addListener<&CalendarListener::month>(this);
    city->addListener<&CalendarListener::year>(this);
  }
  e_evResult day(const geNewDay*) { return add('D'); }
  e_evResult week(const geNewWeek*) { return add('W'); }
  e_evResult month(const geNewMonth*) { return add('M'); }
  e_evResult year(const geNewYear*) { return add('Y'); }
  e_evResult add(char c) {
    seen += c;
    return EV_RESULT_HANDLED;
  }
};
}  // namespace

TEST_F(CityTest, NewYearRunsYearMonthWeekAndDayStepsInOrder) {
  start();
  // The calendar events reach the city's listeners in the order of the trace.
  CalendarListener listener;
  listener.listen(city);
  CountingAgent daily, monthly(kExecutionInterval_Month);
  ASSERT_TRUE(city->GetOccupantSim()->AddAgent(&daily));
  ASSERT_TRUE(city->GetOccupantSim()->AddAgent(&monthly));
  city->SetSimDate(cRZDate(12u, 31u, 1905u).DayNumber());  // a Sunday; 1 January 1906 is a Monday
  ASSERT_EQ(city->GetSimDate().WeekDay(), 7u);
  day();
  EXPECT_EQ(city->GetSimDate().DayNumber(), cRZDate(1u, 1u, 1906u).DayNumber());
  const std::vector<std::string> expected = {
      "OccupantSim 3", "LayerSim 3", "geNewYear",   "OccupantSim 2", "LayerSim 2", "geNewMonth",
      "OccupantSim 1", "LayerSim 1", "geNewWeek",   "OccupantSim 0", "LayerSim 0", "date",
      "season",        "geNewDay"};
  EXPECT_EQ(outline(trace), expected);
  EXPECT_EQ(listener.seen, "YMWD");
  city->removeListeners(&listener);
  // A daily agent runs once per step, told the step; the monthly one in the year and month steps.
  EXPECT_EQ(daily.steps, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(monthly.steps, (std::vector<int>{3, 2}));
  // Within the year step the lists run from the year list down to the day list.
  const std::vector<std::string> occLines = grep("OccupantSim step 3 list");
  ASSERT_EQ(occLines.size(), 2u);
  EXPECT_NE(occLines[0].find("list 2"), std::string::npos);
  EXPECT_NE(occLines[1].find("list 0"), std::string::npos);
  city->GetOccupantSim()->RemoveAgent(&daily);
  city->GetOccupantSim()->RemoveAgent(&monthly);
}

// A day spread over frames by a bound of one microsecond (every agent here
// outlasts it, so each frame runs one batch: 32 occupant agents or one layer
// agent): the date moves in the first frame, the steps and events follow in
// the order of a day passed whole, and until the day ends the rest of the
// city's frame waits. A touch or cheat code ends it at once; frames that
// wait for the loads pass it whole.
TEST_F(CityTest, ADaySpreadOverFramesRunsItsStepsInOrderAndHoldsTheCityMeanwhile) {
  start();
  CalendarListener listener;
  listener.listen(city);
  std::vector<SlowAgent> daily(70);
  for (SlowAgent& a : daily) ASSERT_TRUE(city->GetOccupantSim()->AddAgent(&a));
  CountingAgent weekly(kExecutionInterval_Week);  // its ticker is the city's frame work
  ASSERT_TRUE(city->GetLayerSim()->AddAgent(&weekly));
  city->SetDaySlice(1);
  city->SetSimDate(cRZDate(12u, 31u, 1905u).DayNumber());
  const float delay = Constants::fSimIntervalDelay[kAfricanSwallow];

  day();
  EXPECT_EQ(city->GetSimDate().DayNumber(), cRZDate(1u, 1u, 1906u).DayNumber());
  EXPECT_TRUE(city->IsDayPending());
  EXPECT_TRUE(city->IsPassPending());
  EXPECT_EQ(daily[31].steps.size(), 1u);
  EXPECT_TRUE(daily[32].steps.empty()) << "one batch of 32 a frame";
  EXPECT_EQ(listener.seen, "");
  EXPECT_EQ(weekly.ticks, 0);
  int frames = 1;
  for (; city->IsDayPending() && frames < 1000; ++frames) {
    EXPECT_EQ(weekly.ticks, 0) << "the city's frame work waits";
    const unsigned date = city->GetSimDate().DayNumber();
    frame(delay);
    EXPECT_EQ(city->GetSimDate().DayNumber(), date) << "no second day begins";
  }
  EXPECT_FALSE(city->IsDayPending());
  EXPECT_GT(frames, 12) << "three batches in each of four steps, and the layers";
  EXPECT_EQ(weekly.ticks, 1) << "the last frame goes on as the day's";
  EXPECT_EQ(city->GetDayAccumulator(), 0.0f);
  const std::vector<std::string> expected = {
      "OccupantSim 3", "LayerSim 3", "geNewYear",   "OccupantSim 2", "LayerSim 2", "geNewMonth",
      "OccupantSim 1", "LayerSim 1", "geNewWeek",   "OccupantSim 0", "LayerSim 0", "date",
      "season",        "geNewDay"};
  EXPECT_EQ(outline(trace), expected);
  EXPECT_EQ(listener.seen, "YMWD");
  for (const SlowAgent& a : daily) EXPECT_EQ(a.steps, (std::vector<int>{3, 2, 1, 0}));

  // A touch or a cheat code ends a pending day at once.
  city->SetSimDate(cRZDate(1u, 31u, 1906u).DayNumber());
  listener.seen.clear();
  day();
  ASSERT_TRUE(city->IsDayPending());
  goCity::FinishPendingPasses();
  EXPECT_FALSE(city->IsDayPending());
  EXPECT_EQ(listener.seen, "MD");

  // Frames that wait for the loads pass the day whole.
  Thread::setFramesWaitForLoads(true);
  city->SetSimDate(cRZDate(2u, 28u, 1906u).DayNumber());
  listener.seen.clear();
  day();
  Thread::setFramesWaitForLoads(false);
  EXPECT_FALSE(city->IsDayPending());
  EXPECT_EQ(listener.seen, "MD");

  city->removeListeners(&listener);
  for (SlowAgent& a : daily) city->GetOccupantSim()->RemoveAgent(&a);
  city->GetLayerSim()->RemoveAgent(&weekly);
}

// The view's bound is the drawn frame's: the game steps of one frame of the
// frame clock share it (the first outlasts it, the next begin and continue
// no day), and the next drawn frame has it afresh.
TEST_F(CityTest, TheGameStepsOfADrawnFrameShareItsDayBound) {
  start();
  std::vector<SlowAgent> daily(70);
  for (SlowAgent& a : daily) ASSERT_TRUE(city->GetOccupantSim()->AddAgent(&a));
  city->SetDaySlice(1, true);
  city->SetSimDate(cRZDate(3u, 31u, 1906u).DayNumber());  // to 1 April, a month start
  const float delay = Constants::fSimIntervalDelay[kAfricanSwallow];
  ++g_systemFrame.frameCount;
  day();
  ASSERT_TRUE(city->IsDayPending());
  EXPECT_EQ(daily[31].steps.size(), 1u);
  EXPECT_TRUE(daily[32].steps.empty());
  for (int step = 0; step < 3; ++step) frame(delay);
  EXPECT_TRUE(daily[32].steps.empty()) << "the frame's later game steps wait for the next frame";
  ++g_systemFrame.frameCount;
  frame(delay);
  EXPECT_EQ(daily[32].steps.size(), 1u) << "a new frame goes on with the day";
  EXPECT_TRUE(daily[64].steps.empty());
  int frames = 2;
  for (; city->IsDayPending() && frames < 1000; ++frames) {
    ++g_systemFrame.frameCount;
    const unsigned date = city->GetSimDate().DayNumber();
    frame(delay);
    frame(delay);
    EXPECT_EQ(city->GetSimDate().DayNumber(), date) << "no second day begins";
  }
  EXPECT_FALSE(city->IsDayPending());
  for (const SlowAgent& a : daily) EXPECT_EQ(a.steps, (std::vector<int>{2, 0}));
  // A day that is due waits for a frame with time left.
  const unsigned date = city->GetSimDate().DayNumber();
  frame(delay);
  EXPECT_EQ(city->GetSimDate().DayNumber(), date) << "the frame that ended the day spent its bound";
  ++g_systemFrame.frameCount;
  frame(0.0f);
  EXPECT_EQ(city->GetSimDate().DayNumber(), date + 1);
  city->SetDaySlice(0);
  for (SlowAgent& a : daily) city->GetOccupantSim()->RemoveAgent(&a);
}

TEST_F(CityTest, OrdinaryDayRunsOnlyTheDayStep) {
  start();
  city->SetSimDate(cRZDate(3u, 4u, 1903u).DayNumber());  // to Thursday 5 March
  day();
  EXPECT_EQ(outline(trace), (std::vector<std::string>{"OccupantSim 0", "LayerSim 0", "date", "season", "geNewDay"}));
}

TEST_F(CityTest, SpeedsAndHoldsOfTheClock) {
  start(kSnail);
  const unsigned first = city->GetSimDate().DayNumber();
  for (int i = 0; i < 100; ++i) frame(100.0f);  // far beyond the turtle's delay
  EXPECT_EQ(city->GetSimDate().DayNumber(), first) << "no day passes at kSnail";
  EXPECT_GT(city->GetDayAccumulator(), 1000.0f);

  city->m_simSpeed = kAfricanSwallow;
  frame(1000.0f);
  EXPECT_EQ(city->GetSimDate().DayNumber(), first + 1) << "at most one day a frame, surplus dropped";
  EXPECT_EQ(city->GetDayAccumulator(), 0.0f);
  frame(0.16f);
  EXPECT_EQ(city->GetSimDate().DayNumber(), first + 1);
  frame(0.00438f);
  EXPECT_EQ(city->GetSimDate().DayNumber(), first + 2) << "a day once 0.16438 s have accumulated";

  struct Hold {
    const char* what;
    void (*set)(goCity*, bool);
  };
  const Hold holds[] = {
      {"tool hold", [](goCity* c, bool on) { c->SetToolHold(on); }},
      {"internal pause", [](goCity* c, bool on) { on ? c->InternalPause() : c->InternalUnpause(); }},
      {"simulation not started", [](goCity* c, bool on) { c->m_simulatorStarted = !on; }},
  };
  for (const Hold& h : holds) {
    SCOPED_TRACE(h.what);
    const unsigned before = city->GetSimDate().DayNumber();
    h.set(city, true);
    frame(1.0f);
    EXPECT_EQ(city->GetSimDate().DayNumber(), before);
    EXPECT_EQ(city->GetDayAccumulator(), 0.0f) << "nothing accumulates while held";
    h.set(city, false);
    frame(1.0f);
    EXPECT_EQ(city->GetSimDate().DayNumber(), before + 1);
  }
}

TEST_F(CityTest, DisastersSlowTheClockToTheLongestDelay) {
  start(kAfricanSwallow);
  bool running = false;
  struct Listener : Object {
    bool* out;
    e_evResult on(const geDisasterStateChanged* e) {
      *out = e->running;
      return EV_RESULT_HANDLED;
    }
  } listener;
  listener.out = &running;
  city->addListener<&Listener::on>(&listener);
  city->GetDisasterLayer()->DisastersStarted();
  EXPECT_TRUE(running);
  EXPECT_TRUE(city->AreDisastersRunning());
  const unsigned before = city->GetSimDate().DayNumber();
  frame(1.0f);
  EXPECT_EQ(city->GetSimDate().DayNumber(), before);
  frame(1439.0f);
  EXPECT_EQ(city->GetSimDate().DayNumber(), before + 1);
  city->GetDisasterLayer()->DisastersStopped();
  EXPECT_FALSE(running);
  city->removeListeners(&listener);
}

TEST_F(CityTest, SpeedSoundsAndThePausedMessage) {
  start(kPaused);
  struct Case {
    tGameSpeed from, to;
    const char* sound;  // null: none
  };
  const Case cases[] = {{kPaused, kSnail, "kRaroUiPlaySim"},   {kTurtle, kSnail, nullptr},
                        {kTurtle, kPaused, "kRaroUiPauseSim"}, {kSnail, kTurtle, "kRaroUiSimSpeed1"},
                        {kLlama, kAfricanSwallow, "kRaroUiSimSpeed4"}};
  for (const Case& c : cases) {
    city->m_simSpeed = c.from;
    trace.clear();
    city->setSimSpeed(c.to);
    EXPECT_EQ(city->GetSimSpeed(), c.to);
    const std::vector<std::string> sounds = grep(" sound ");
    if (!c.sound) {
      EXPECT_TRUE(sounds.empty()) << c.from << " -> " << c.to;
    } else {
      ASSERT_EQ(sounds.size(), 1u);
      EXPECT_NE(sounds[0].find(c.sound), std::string::npos) << sounds[0];
    }
  }
}

TEST_F(CityTest, PausedMessageFollowsOnlyTheSpeed) {
  writeFile("data/tw3strings/tw3stringssim.gvf", "String_42C1ED2D_000002F9 = T(\"Paused\");\n");
  StrTable table;
  g_strTable = &table;
  start(kPaused);
  frame(0.01f);
  EXPECT_TRUE(Ticker::IsShown(0x42C1ED2D, 0x2F9));
  EXPECT_EQ(Ticker::GetMessageCount(), 1);
  frame(0.01f);
  EXPECT_EQ(Ticker::GetMessageCount(), 1) << "shown once";
  city->m_simSpeed = kSnail;
  city->InternalPause();  // the pause count does not bring the message back
  frame(0.01f);
  EXPECT_FALSE(Ticker::IsShown(0x42C1ED2D, 0x2F9));
  city->InternalUnpause();
  city->m_simSpeed = kPaused;
  city->SetToolHold(true);
  frame(0.01f);
  EXPECT_TRUE(Ticker::IsShown(0x42C1ED2D, 0x2F9));
  city->Shutdown();
  EXPECT_EQ(Ticker::GetMessageCount(), 0);
  g_strTable = nullptr;
}

// Season, next season and transition at the boundaries, with the default order
// {winter, spring, summer, autumn} over the slots.
TEST_F(CityTest, SeasonsAtTheirBoundaries) {
  start();
  struct Case {
    unsigned month, day, year;
    int season, next;
    float transition;
  };
  const Case cases[] = {
      {2, 14, 1901, kSeason_Winter, kSeason_Spring, 1.0f - 29.0f / 30.0f},
      {3, 14, 1901, kSeason_Winter, kSeason_Spring, 1.0f - 1.0f / 30.0f},
      {3, 15, 1901, kSeason_Spring, kSeason_Summer, 0.0f},
      {6, 14, 1901, kSeason_Spring, kSeason_Summer, 1.0f - 1.0f / 30.0f},
      {6, 15, 1901, kSeason_Summer, kSeason_Autumn, 0.0f},
      {9, 14, 1901, kSeason_Summer, kSeason_Autumn, 1.0f - 1.0f / 30.0f},
      {9, 15, 1901, kSeason_Autumn, kSeason_Winter, 0.0f},
      {12, 14, 1901, kSeason_Autumn, kSeason_Winter, 1.0f - 1.0f / 30.0f},
      {12, 15, 1901, kSeason_Winter, kSeason_Spring, 0.0f},
      {1, 1, 1902, kSeason_Winter, kSeason_Spring, 0.0f},
      {2, 15, 1904, kSeason_Winter, kSeason_Spring, 1.0f - 29.0f / 30.0f},  // leap year: 29 days to 15 March
      {2, 13, 1904, kSeason_Winter, kSeason_Spring, 0.0f},                  // 31 days to go
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "/" + std::to_string(c.month) + "/" + std::to_string(c.year));
    city->SetSimDate(cRZDate(c.month, c.day, c.year).DayNumber());
    city->_updateSeason(false);
    EXPECT_EQ(city->GetSeason(), c.season);
    EXPECT_EQ(city->GetNextSeason(), c.next);
    EXPECT_FLOAT_EQ(city->GetSeasonTransition(), c.transition);
  }
}

TEST_F(CityTest, NewSeasonEventOnTheBoundaryDay) {
  start();
  city->SetSimDate(cRZDate(6u, 13u, 1901u).DayNumber());
  city->_updateSeason(false);
  trace.clear();
  day();  // 14 June
  EXPECT_TRUE(grep("geNewSeason").empty());
  day();  // 15 June
  const std::vector<std::string> o = outline(trace);
  ASSERT_GE(o.size(), 2u);
  EXPECT_EQ(o[o.size() - 2], "geNewSeason");
  EXPECT_EQ(o.back(), "geNewDay");
}

}  // namespace citytest
