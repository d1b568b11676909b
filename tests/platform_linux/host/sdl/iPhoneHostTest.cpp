// The windowed host's pieces that need no window: the picture's placement
// and point mapping, the frame timer and the delegate on a fake clock (first
// frame, resynchronisation, foreground changes, the sound module's state),
// the termination bound, input scripts, and the text field's editing rules.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/ui/uiTextEntry_iPhone.h"
#include "platform/input/device/iPhoneInput.h"
#include "platform/memory/MemoryManager.h"
#include "platform/profile/Profile.h"
#include "platform/user/User.h"
#include "platform/wx/Application.h"
#include "platform_linux/Thread.h"
#include "platform_linux/host/sdl/iPhoneAppDelegate.h"
#include "platform_linux/host/sdl/iPhoneInputScript.h"
#include "platform_linux/host/sdl/iPhoneSDLTextField.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"
#include "platform_linux/host/textfield/iPhoneTextField.h"
#include "platform_linux/iPhonePaths.h"
#include "snd_audx/sndHeadless.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"

namespace {

constexpr double kPeriod = iPhoneFrameTimer::kPeriod;

// Gives the signals s_installSignals sets up their default actions back.
void defaultSignals() {
  for (int number : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGXFSZ}) signal(number, SIG_DFL);
}

// --- Placement and point mapping ------------------------------------------------

TEST(iPhoneSDLView, PictureFitsWithBarsAndWholeScalesOnly) {
  struct Case {
    int w, h;
    int x, y, width, height;
    bool whole;
  };
  static const Case kCases[] = {
      {480, 320, 0, 0, 480, 320, true},      {960, 640, 0, 0, 960, 640, true},
      {1440, 960, 0, 0, 1440, 960, true},    {1280, 1024, 0, 85, 1280, 853, false},  // bars above and below
      {1000, 320, 260, 0, 480, 320, true},   // bars left and right
      {240, 160, 0, 0, 240, 160, false},     // half size: linear
      {0, 320, 0, 0, 0, 0, false},           {480, 0, 0, 0, 0, 0, false},  // minimised: empty
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const iPhonePicture p = iphone_fitPicture(c.w, c.h);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.whole, c.whole);
  }
}

TEST(iPhoneSDLView, PointsMapBackThroughTheSameTransformAtANonWholeScale) {
  const iPhonePicture p = iphone_fitPicture(1280, 1024);  // 2.667 with bars of 85 and 86 pixels
  struct Case {
    float ratio, wx, wy;
    bool inside;
    float px, py;
  };
  static const Case kCases[] = {
      {1.0f, 0.0f, 85.0f, true, 0.0f, 0.0f},
      {1.0f, 640.0f, 511.5f, true, 240.0f, 160.0f},
      {1.0f, 1279.0f, 937.0f, true, 479.625f, 319.625f},
      {1.0f, 640.0f, 40.0f, false, 240.0f, 0.0f},        // in the top bar: clamped, not inside
      {1.0f, 640.0f, 1000.0f, false, 240.0f, 319.99997f}, // in the bottom bar
      {2.0f, 320.0f, 255.75f, true, 240.0f, 160.0f},     // high density: two pixels per coordinate
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.wx) + "," + std::to_string(c.wy));
    float x = -1.0f, y = -1.0f;
    EXPECT_EQ(iphone_windowToPoint(p, c.ratio, c.wx, c.wy, x, y), c.inside);
    EXPECT_NEAR(x, c.px, 0.01f);
    EXPECT_NEAR(y, c.py, 0.01f);
  }
  float x = 1.0f, y = 1.0f;
  EXPECT_FALSE(iphone_windowToPoint(iphone_fitPicture(0, 0), 1.0f, 10.0f, 10.0f, x, y));  // nothing to divide by
  EXPECT_EQ(x, 0.0f);
}

// --- The frame timer --------------------------------------------------------------

TEST(iPhoneFrameTimer, DeadlinesEveryPeriodAndALateFrameResynchronises) {
  iPhoneFrameTimer t;
  EXPECT_FALSE(t.due(100.0));
  t.start(1.0);
  EXPECT_FALSE(t.due(1.0));
  EXPECT_TRUE(t.due(1.0 + kPeriod));
  t.ran(1.0 + kPeriod + 0.004);  // a little late: the next deadline keeps the beat
  EXPECT_DOUBLE_EQ(t.deadline(), 1.0 + 2 * kPeriod);
  t.ran(2.0);  // a stall of nearly a second: one frame now, the next a period later
  EXPECT_DOUBLE_EQ(t.deadline(), 2.0 + kPeriod);
  t.stop();
  EXPECT_FALSE(t.due(5.0));
  t.start(5.0);  // regaining the foreground starts afresh
  EXPECT_DOUBLE_EQ(t.deadline(), 5.0 + kPeriod);
}

// --- The delegate on a fake clock ------------------------------------------------

// A clock whose waits jump to their deadline unless SDL's queue holds an event.
class FakeClock : public iPhoneClock {
public:
  double t = 10.0;
  double now() override { return t; }
  bool waitEvent(double until, SDL_Event& event) override {
    if (SDL_PollEvent(&event)) return true;
    if (until > t) t = until;
    return false;
  }
};

iPhoneAppDelegate* s_delegate = nullptr;
FakeClock* s_clock = nullptr;
int s_terminateFrames = 0, s_terminateSteps = 0;

// The application's frames, as the delegate runs them: each frame's time and
// whether the text field existed; frame `stallAt` takes `stall` seconds.
class FrameApp : public wx::Application {
public:
  FrameApp() : wx::Application("FrameApp", 0, MEM_CATEGORY_COUNT) {}
  bool singleFrame(bool& done) override {
    done = false;
    if (endAfterTerminate && terminating) {
      ++s_terminateFrames;
      done = terminateAnswer;
      return true;
    }
    times.push_back(s_clock->t);
    fieldAtFrame.push_back(s_delegate && s_delegate->hasTextField());
    if (static_cast<int>(times.size()) == stallAt) s_clock->t += stall;
    return true;
  }
  bool _terminate() override {
    ++s_terminateSteps;
    return true;
  }
  void closeAll() { terminating = true; }

  std::vector<double> times;
  std::vector<bool> fieldAtFrame;
  int stallAt = -1;
  double stall = 0.0;
  bool terminating = false, endAfterTerminate = false, terminateAnswer = true;
};

class iPhoneAppDelegateTest : public ::testing::Test {
protected:
  void SetUp() override {
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    s_clock = &m_clock;
    m_app = new FrameApp();
    m_sound = new snd::HeadlessSound;
  }
  void TearDown() override {
    delete m_delegate;
    s_delegate = nullptr;
    if (m_app) m_app->destroy();
    delete m_sound;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
  void make(const iPhoneAppDelegate::Options& options = {}) {
    m_delegate = new iPhoneAppDelegate(options, &m_clock);
    s_delegate = m_delegate;
  }
  static void pushWindow(Uint8 what) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  }
  // Steps until the fake clock passes `until`.
  void runUntil(double until) {
    while (m_clock.t < until && m_delegate->step()) {
    }
  }

  FakeClock m_clock;
  FrameApp* m_app = nullptr;
  snd::HeadlessSound* m_sound = nullptr;
  iPhoneAppDelegate* m_delegate = nullptr;
};

TEST_F(iPhoneAppDelegateTest, FirstFrameRunsInsideLaunchBeforeTheFieldThenEveryPeriod) {
  make();
  m_delegate->applicationDidFinishLaunching();
  ASSERT_EQ(m_app->times.size(), 1u);
  EXPECT_FALSE(m_app->fieldAtFrame[0]);
  EXPECT_TRUE(m_delegate->hasTextField());
  runUntil(10.0 + 4 * kPeriod);
  ASSERT_EQ(m_app->times.size(), 5u);
  for (size_t i = 1; i < m_app->times.size(); ++i) {
    EXPECT_NEAR(m_app->times[i] - m_app->times[i - 1], kPeriod, 1e-9);
    EXPECT_TRUE(m_app->fieldAtFrame[i]);
  }
}

TEST_F(iPhoneAppDelegateTest, AStallAndAResumeResynchroniseWithoutABurst) {
  make();
  m_app->stallAt = 3;
  m_app->stall = 0.5;
  m_delegate->applicationDidFinishLaunching();
  runUntil(11.0);
  // Frame 3 took half a second: frame 4 runs at once, then the beat resumes.
  const std::vector<double>& t = m_app->times;
  ASSERT_GT(t.size(), 6u);
  EXPECT_NEAR(t[3] - t[2], 0.5, 1e-9);
  for (size_t i = 4; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], kPeriod, 1e-9);

  // Minimised: no frames, every sound paused; shown again: the first frame a
  // period later, the sound playing again.
  pushWindow(SDL_WINDOWEVENT_MINIMIZED);
  m_delegate->step();
  EXPECT_FALSE(m_delegate->isActive());
  EXPECT_TRUE(g_snd->getHandleGroupPaused(snd::Module::ALL));
  const size_t before = t.size();
  runUntil(m_clock.t + 2.0);
  EXPECT_EQ(t.size(), before);
  pushWindow(SDL_WINDOWEVENT_FOCUS_LOST);  // losing the keyboard stops nothing, starts nothing
  pushWindow(SDL_WINDOWEVENT_RESTORED);
  const double shown = m_clock.t;
  while (t.size() == before && m_delegate->step()) {
  }
  EXPECT_FALSE(g_snd->getHandleGroupPaused(snd::Module::ALL));
  ASSERT_GT(t.size(), before);
  EXPECT_NEAR(t[before] - shown, kPeriod, 1e-9);
}

TEST_F(iPhoneAppDelegateTest, FramesOptionAndWindowCloseEndTheLoop) {
  iPhoneAppDelegate::Options options;
  options.frames = 4;
  make(options);
  m_delegate->applicationDidFinishLaunching();
  runUntil(20.0);
  EXPECT_EQ(m_app->times.size(), 4u);
  EXPECT_TRUE(m_delegate->isTerminating());
  EXPECT_FALSE(m_delegate->isForcedTermination());

  delete m_delegate;
  make();
  pushWindow(SDL_WINDOWEVENT_CLOSE);
  m_delegate->applicationDidFinishLaunching();
  EXPECT_FALSE(m_delegate->step());
}

TEST_F(iPhoneAppDelegateTest, SignalsOnlySetFlagsReadBetweenFrames) {
  make();
  m_delegate->applicationDidFinishLaunching();
  g_terminatingDueToMemory = false;
  iPhoneAppDelegate::s_installSignals();
  raise(SIGUSR2);
  EXPECT_FALSE(g_terminatingDueToMemory);  // the handler only set a flag
  raise(SIGTERM);
  EXPECT_FALSE(m_delegate->isTerminating());
  EXPECT_FALSE(m_delegate->step());
  EXPECT_TRUE(g_terminatingDueToMemory);
  EXPECT_TRUE(m_delegate->isTerminating());
  defaultSignals();
  g_terminatingDueToMemory = false;
}

// Under a file-size limit (ulimit -f) a write past it fails with EFBIG, as on
// a full disk, instead of ending the program; the child process shows it.
TEST(iPhoneAppDelegateSignals, AWritePastAFileSizeLimitFailsInsteadOfEndingTheProgram) {
  const std::string path = twtest::tempDir() + "/file-size-limit.bin";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    iPhoneAppDelegate::s_installSignals();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char bytes[64] = {};
    const bool partial = fd >= 0 && write(fd, bytes, sizeof bytes) == 16;
    const bool refused = partial && write(fd, bytes, sizeof bytes) == -1 && errno == EFBIG;
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// iphone_term: frames until the application is done, then the terminate step
// a second time; a terminate that keeps failing ends at the bound.
TEST_F(iPhoneAppDelegateTest, TerminationRunsFramesUntilDoneOrTheBound) {
  struct Case {
    bool answer;
    bool result;
    int frames;
  };
  for (const Case& c : {Case{true, true, 1}, Case{false, false, iPhoneAppDelegate::kTermFrames}}) {
    if (!m_app) m_app = new FrameApp();
    m_app->endAfterTerminate = true;
    m_app->terminateAnswer = c.answer;
    m_app->closeAll();
    s_terminateFrames = s_terminateSteps = 0;
    m_app = nullptr;  // iphone_term destroys it
    EXPECT_EQ(iphone_term(false, false), c.result);
    EXPECT_EQ(s_terminateFrames, c.frames);
    EXPECT_EQ(s_terminateSteps, 1);
  }
  // Forced (the application ended itself): no frames, the terminate step once.
  m_app = new FrameApp();
  m_app->endAfterTerminate = true;
  m_app->closeAll();
  s_terminateFrames = s_terminateSteps = 0;
  m_app = nullptr;
  EXPECT_TRUE(iphone_term(true, false));
  EXPECT_EQ(s_terminateFrames, 0);
  EXPECT_EQ(s_terminateSteps, 1);
}

// A profile that records its writes and the low-memory flag at each.
int s_profileWrites = 0;
bool s_lowAtWrite = false;
class RecordingProfile : public Profile {
public:
  bool isCheating() const override { return false; }
  bool getProfileName(unsigned short**) const override { return false; }
  const char* _getSaveProfileName() const override { return "Test"; }
  void writeProfileData(bool now) override {
    EXPECT_TRUE(now);
    ++s_profileWrites;
    s_lowAtWrite = getData() && getData()->m_lastShutdownLowMemory;
  }
};

// The profile is written at every termination; after an urgent memory
// warning "LastShutdownLowMemory" is set first.
TEST_F(iPhoneAppDelegateTest, TerminationWritesTheProfileWithTheLowMemoryFlag) {
  for (bool lowMemory : {false, true}) {
    SCOPED_TRACE(lowMemory);
    if (!m_app) m_app = new FrameApp();
    User* user = new User(0);
    ASSERT_TRUE(m_app->addUser(user));
    RecordingProfile* profile = new RecordingProfile();
    ASSERT_TRUE(profile->_addChild(new Profile::Data(), nullptr));
    ASSERT_NE(profile->getData(), nullptr);
    user->setProfile(profile);
    s_profileWrites = 0;
    s_lowAtWrite = !lowMemory;
    m_app = nullptr;
    EXPECT_TRUE(iphone_term(true, lowMemory));
    EXPECT_EQ(s_profileWrites, 1);
    EXPECT_EQ(s_lowAtWrite, lowMemory);
    profile->destroy();  // the user does not own its profile
  }
}

// --- Input scripts ------------------------------------------------------------------

TEST(iPhoneInputScript, ParsesLinesAndNamesTheFaultyOne) {
  iPhoneInputScript script;
  std::string error;
  ASSERT_TRUE(script.parse("# a comment\n"
                           "5 touch began 10 20 taps 2\n"
                           "2 wheel -3\n"
                           "3 key Left Ctrl press\n"
                           "4 type \"a # b \\\"q\\\"\"\n"
                           "6 paste \"x\"\n"
                           "7 screenshot out.png\n"
                           "8 quit\n",
                           error))
      << error;
  const auto& lines = script.lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].kind, "wheel");  // in frame order
  EXPECT_EQ(lines[0].value, -3);
  EXPECT_EQ(lines[1].detail, "Left Ctrl");
  EXPECT_EQ(lines[2].detail, "a # b \\\"q\\\"");
  EXPECT_EQ(lines[3].taps, 2);
  EXPECT_FLOAT_EQ(lines[3].y, 20.0f);
  // A relative picture path is taken from where the script is read, not
  // from the bundle the program enters later.
  EXPECT_EQ(lines[5].detail, iphone_absolutePath("out.png"));
  EXPECT_EQ(lines[5].detail.front(), '/');

  struct Bad {
    const char* text;
    const char* fault;
  };
  static const Bad kBad[] = {
      {"1 touch sideways 1 2\n", "line 1: touch phase"},
      {"\n\nx touch began 1 2\n", "line 3: the frame"},
      {"0 quit\n", "line 1: the frame"},
      {"1 touch began 1\n", "line 1: touch needs"},
      {"1 touch began 1 2 taps 0\n", "line 1: taps"},
      {"1 wheel 0\n", "line 1: wheel"},
      {"1 key NoSuchKey press\n", "line 1: unknown key"},
      {"1 type unquoted\n", "line 1: the text"},
      {"1 quit now\n", "line 1: this event"},
      {"1 fly\n", "line 1: unknown event"},
      {"1 touch began cell 3\n", "line 1: cell needs"},
      {"1 touch began cell\n", "line 1: touch needs"},
      {"1 touch began cell 3;4\n", "line 1: cell needs"},
      {"1 touch began cell 3,1024\n", "line 1: cell needs"},
      {"1 touch began cell -1,2\n", "line 1: cell needs"},
      {"1 wait\n", "line 1: wait needs"},
      {"1 wait day 0\n", "line 1: wait needs"},
      {"1 wait day 4 drawn\n", "line 1: wait needs"},
      {"1 wait idle undrawn\n", "line 1: wait needs"},
      {"1 wait idle now\n", "line 1: wait needs"},
      {"1 wait screen\n", "line 1: wait needs"},
      {"1 report city\n", "line 1: this event"},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.text);
    EXPECT_FALSE(script.parse(b.text, error));
    EXPECT_EQ(error.rfind(b.fault, 0), 0u) << error;
    EXPECT_TRUE(script.lines().empty());
  }
}

// Scripts saved by the fuzz harness: CR LF line ends and a comment after the
// quoted text keep the typed text as it stands.
TEST(iPhoneInputScript, CrLfLinesAndACommentAfterTheTextRead) {
  const struct {
    const char* file;
    const char* text;
  } cases[] = {{"inputscript-crlf-line-endings-refuse-typed-text.txt", "abc"},
               {"inputscript-comment-after-quoted-text-refused.txt", "hello"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    iPhoneInputScript script;
    std::string error;
    ASSERT_TRUE(script.load((twtest::fixturesDir() + "/fuzz/" + c.file).c_str(), error)) << error;
    ASSERT_EQ(script.lines().size(), 2u);
    EXPECT_EQ(script.lines()[0].kind, "type");
    EXPECT_EQ(script.lines()[0].detail, c.text);
    EXPECT_EQ(script.lines()[1].kind, "quit");
  }
  iPhoneInputScript script;
  std::string error;
  ASSERT_TRUE(script.parse("1 paste \"a \\\" # b\" # the rest\r\n2 key Left press # \"\r\n", error)) << error;
  ASSERT_EQ(script.lines().size(), 2u);
  EXPECT_EQ(script.lines()[0].detail, "a \\\" # b");
  EXPECT_EQ(script.lines()[1].detail, "Left");
}

// A city whose day and idleness the test sets.
class FakeWorld : public iPhoneScriptWorld {
public:
  bool cellPoint(int x, int z, float& px, float& py) override {
    if (x > 63 || z > 63) return false;
    px = static_cast<float>(x * 2);
    py = static_cast<float>(z * 3);
    return true;
  }
  bool idle() override { return isIdle; }
  bool screen(const std::string& name) override { return name == shown; }
  long day() override { return today; }
  bool report() override { return ++reports, hasCity; }
  std::string tutorialStep() override { return step; }
  // Seen: a vehicle of that kind and state (empty: any) inside the area.
  bool vehicle(const std::string& kind, const std::string& state, const float* area) override {
    asked = kind + "|" + state + (area ? "|" + std::to_string(int(area[0])) + "," + std::to_string(int(area[1])) +
                                             "," + std::to_string(int(area[2])) + "," + std::to_string(int(area[3]))
                                       : "");
    return asked == seen;
  }
  void skipDrawing() override { ++skipped; }
  double soundSeconds() override { return sound; }
  // A fire with no crew at firePoint while burning, found when inside the area.
  bool fire(const float* area, float& px, float& py) override {
    if (!burning ||
        (area && !(firePoint[0] >= area[0] && firePoint[1] >= area[1] && firePoint[0] < area[2] && firePoint[1] < area[3])))
      return false;
    px = firePoint[0];
    py = firePoint[1];
    return true;
  }
  bool burning = false;
  float firePoint[2] = {0.0f, 0.0f};
  bool isIdle = false;
  double sound = 0.0;
  std::string asked, seen;
  std::string shown;
  std::string step;
  long today = 1;
  int reports = 0;
  int skipped = 0;  // frames asked to skip their drawing
  bool hasCity = true;
};

// A wait holds the script's clock: the lines after it keep their distance
// to it; a run that ends inside a wait has not finished.
TEST(iPhoneInputScript, WaitsHoldTheLinesAfterThemAndReportsAskTheWorld) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  iPhoneInputScript script;
  FakeWorld world;
  script.setWorld(&world);
  std::string error;
  ASSERT_TRUE(script.parse("1 touch began cell 5,6\n"
                           "2 wait idle\n"
                           "3 wait day 4\n"
                           "4 wait screen Load\n"
                           "5 report\n",
                           error))
      << error;
  EXPECT_TRUE(script.lines()[0].cell);
  EXPECT_EQ(script.lines()[2].value, 4);
  EXPECT_EQ(script.lines()[4].number, 5u);
  unsigned frame = 1;
  script.pushFrame(frame++);  // the cell's touch
  for (int i = 0; i < 3; ++i) script.pushFrame(frame++);
  EXPECT_EQ(script.pendingLine(), 2u);
  EXPECT_EQ(script.heldFrames(), 3u);
  world.isIdle = true;
  script.pushFrame(frame++);  // frame 5 is script frame 2: the idle wait holds, the day wait not yet
  EXPECT_EQ(script.pendingLine(), 3u);
  world.today = 4;
  script.pushFrame(frame++);
  EXPECT_EQ(script.pendingLine(), 4u);
  script.pushFrame(frame++);
  EXPECT_EQ(script.pendingLine(), 4u) << "the screen wait holds while another screen is up";
  world.shown = "Load";
  script.pushFrame(frame++);
  EXPECT_EQ(world.reports, 0);  // one script frame after the screen wait
  script.pushFrame(frame++);
  EXPECT_EQ(world.reports, 1);
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(script.ok());

  // A frame is drawn when it runs a line, two frames after it and two
  // before the next line is due, while a sound wait holds, with a
  // screenshot asked; of the other frames one in ten, none while an
  // undrawn day wait holds, after the last line too.
  iPhoneInputScript year;
  FakeWorld calendar;
  year.setWorld(&calendar);
  ASSERT_TRUE(year.parse("1 report\n2 wait day 6 undrawn\n3 wait day 30\n4 report\n20 report\n"
                         "22 wait sound 1\n23 report\n",
                         error))
      << error;
  EXPECT_TRUE(year.lines()[1].undrawn);
  EXPECT_FALSE(year.lines()[2].undrawn);
  unsigned next = 1;
  // The frames' drawing, 'd' drawn and 's' skipped.
  auto frames = [&](int n) {
    std::string drawn;
    for (int i = 0; i < n; ++i) {
      const int before = calendar.skipped;
      year.pushFrame(next++);
      drawn += calendar.skipped == before ? 'd' : 's';
    }
    return drawn;
  };
  EXPECT_EQ(frames(15), "ddd" "ssssssssssss");  // the report; the undrawn wait
  iPhoneSDLView::s_requestScreenshot("shot.png");
  EXPECT_EQ(frames(1), "d");
  iPhoneSDLView::s_requestScreenshot(nullptr);
  calendar.today = 6;  // the undrawn wait ends; the next holds
  EXPECT_EQ(frames(23), "ddd" "sssssssssd" "sssssssssd");
  calendar.today = 30;  // the day wait ends, its report one frame after
  EXPECT_EQ(frames(18), "dddd" "sssssssssdsddd");  // ... up to the next report
  EXPECT_EQ(year.pendingLine(), 6u);
  EXPECT_EQ(frames(6), "dddddd");  // the sound wait holding
  calendar.sound = 1.0;
  EXPECT_EQ(frames(4), "dddd");  // the last report and the frames after it
  EXPECT_TRUE(year.finished());
  EXPECT_EQ(frames(10), "sssssssssd");
  year.setDrawAll(true);  // a run that times its frames
  EXPECT_EQ(frames(10), "dddddddddd");

  // A step wait holds until the tutorial's innermost step has that name.
  iPhoneInputScript lesson;
  lesson.setWorld(&world);
  ASSERT_TRUE(lesson.parse("1 wait step Power\n2 report\n", error)) << error;
  world.step = "Roads";
  lesson.pushFrame(1);
  lesson.pushFrame(2);
  EXPECT_EQ(lesson.pendingLine(), 1u);
  world.step = "Power";
  lesson.pushFrame(3);
  lesson.pushFrame(4);
  EXPECT_TRUE(lesson.finished());
  EXPECT_EQ(world.reports, 2);
  EXPECT_FALSE(lesson.parse("1 wait step\n", error));

  // A sound wait holds until the device has played that much more than
  // when the script reached it; a second one counts from its own start.
  iPhoneInputScript listen;
  listen.setWorld(&world);
  ASSERT_TRUE(listen.parse("1 wait sound 2.5\n2 wait sound 1\n3 report\n", error)) << error;
  world.sound = 10.0;
  listen.pushFrame(1);
  world.sound = 12.4;
  listen.pushFrame(2);
  EXPECT_EQ(listen.pendingLine(), 1u);
  world.sound = 12.5;
  listen.pushFrame(3);
  EXPECT_EQ(listen.pendingLine(), 2u) << "2.5 s after 10.0";
  listen.pushFrame(4);
  world.sound = 13.4;
  listen.pushFrame(5);
  EXPECT_EQ(listen.pendingLine(), 2u) << "the second wait began at 12.5";
  world.sound = 13.5;
  for (unsigned frame = 6; frame < 9; ++frame) listen.pushFrame(frame);
  EXPECT_TRUE(listen.finished());
  EXPECT_EQ(world.reports, 3);
  for (const char* bad : {"1 wait sound\n", "1 wait sound 0\n", "1 wait sound -1\n", "1 wait sound x\n",
                          "1 wait sound 4000\n", "1 wait sound 1 2\n"})
    EXPECT_FALSE(listen.parse(bad, error)) << bad;

  // A stall holds the frame that pushes it that long.
  iPhoneInputScript hold;
  ASSERT_TRUE(hold.parse("1 stall 0.2\n", error)) << error;
  const Uint32 before = SDL_GetTicks();
  hold.pushFrame(1);
  EXPECT_GE(SDL_GetTicks() - before, 200u);
  EXPECT_TRUE(hold.finished());
  for (const char* bad : {"1 stall\n", "1 stall 0\n", "1 stall 11\n", "1 stall x\n", "1 stall 1 2\n"})
    EXPECT_FALSE(hold.parse(bad, error)) << bad;

  // A vehicle wait holds until the world sees that kind doing that in the
  // area; the kind alone asks for any state anywhere.
  iPhoneInputScript watch;
  watch.setWorld(&world);
  ASSERT_TRUE(watch.parse("1 wait vehicle plane stage 4 in 80 44 436.5 290\n"
                          "2 wait vehicle train\n"
                          "3 report\n",
                          error))
      << error;
  watch.pushFrame(1);
  EXPECT_EQ(world.asked, "plane|stage 4|80,44,436,290");
  EXPECT_EQ(watch.pendingLine(), 1u);
  world.seen = "plane|stage 4|80,44,436,290";
  watch.pushFrame(2);
  EXPECT_EQ(watch.pendingLine(), 2u);
  watch.pushFrame(3);
  EXPECT_EQ(world.asked, "train|");
  EXPECT_EQ(watch.pendingLine(), 2u);
  world.seen = "train|";
  for (unsigned frame = 4; frame < 7; ++frame) watch.pushFrame(frame);
  EXPECT_TRUE(watch.finished());
  for (const char* bad : {"1 wait vehicle\n", "1 wait vehicle in 0 0 1 1\n", "1 wait vehicle boat in 0 0 1\n",
                          "1 wait vehicle boat in 5 0 1 1\n", "1 wait vehicle boat in 0 0 1 x\n",
                          "1 wait vehicle boat in here in 0 0 1 1\n"})
    EXPECT_FALSE(watch.parse(bad, error)) << bad;

  // A fire wait holds until a fire burns that no crew was sent to, or the
  // day; the lines marked "if fire" follow only a wait that ended on a
  // fire; a touch at a fire taps where one burns inside its area, and
  // pushes nothing (nor its end) where none does.
  iPhoneInputScript fight;
  fight.setWorld(&world);
  std::vector<unsigned> taken;
  fight.setPushed([&](const iPhoneInputScript::Line& line, unsigned) { taken.push_back(line.number); });
  ASSERT_TRUE(fight.parse("1 wait fire until day 9\n"
                          "2 touch began 57 233 if fire\n"
                          "3 touch ended 57 233 if fire\n"
                          "4 touch began fire in 100 30 470 310\n"
                          "5 touch ended fire in 100 30 470 310\n"
                          "6 wait fire until day 9\n"
                          "7 touch began 57 233 if fire\n"
                          "8 touch began fire\n"
                          "9 touch ended fire\n"
                          "10 wait fire until day 20\n"
                          "11 touch began fire in 100 30 470 310\n"
                          "12 touch ended fire in 100 30 470 310\n"
                          "13 report\n",
                          error))
      << error;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  world.today = 1;
  world.hasCity = true;
  fight.pushFrame(1);
  fight.pushFrame(2);
  EXPECT_EQ(fight.pendingLine(), 1u) << "no fire and before the day";
  world.burning = true;
  world.firePoint[0] = 200.0f, world.firePoint[1] = 100.0f;
  unsigned at = 3;
  for (; at < 8; ++at) fight.pushFrame(at);
  EXPECT_EQ(fight.pendingLine(), 6u) << "the wait ends at once while the fire burns";
  world.burning = false;
  world.today = 9;
  fight.pushFrame(at++);  // the day ends the wait: no fire taps
  fight.pushFrame(at++);
  fight.pushFrame(at++);
  world.burning = true;
  world.firePoint[0] = 20.0f;  // under the menus: outside the area
  world.today = 19;
  for (int i = 0; i < 6; ++i) fight.pushFrame(at++);
  EXPECT_TRUE(fight.finished());
  EXPECT_EQ(taken, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 10, 13}));
  SDL_Event events[8];
  const int n = SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(events[2].type, Uint32(SDL_MOUSEBUTTONDOWN));
  EXPECT_EQ(events[3].type, Uint32(SDL_MOUSEBUTTONUP));
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(events[i].button.x, 200);
    EXPECT_EQ(events[i].button.y, 100);
  }
  for (const char* bad : {"1 wait fire\n", "1 wait fire until day\n", "1 wait fire until day 0\n",
                          "1 touch began fire in 0 0 1\n", "1 touch began fire in 5 0 1 1\n",
                          "1 touch held fire\n", "1 touch began fire here\n"})
    EXPECT_FALSE(fight.parse(bad, error)) << bad;

  // A repeated block runs again, its lines keeping their distances, until
  // the day has come at its end; a repeat must be closed, one level deep.
  iPhoneInputScript rounds;
  rounds.setWorld(&world);
  std::vector<unsigned> ran;
  rounds.setPushed([&](const iPhoneInputScript::Line& line, unsigned frame) {
    if (line.kind == "report") ran.push_back(frame);
  });
  ASSERT_TRUE(rounds.parse("10 repeat until day 30\n12 report\n15 end\n20 report\n", error)) << error;
  world.today = 29;
  world.hasCity = true;
  for (unsigned frame = 1; frame <= 22; ++frame) {
    if (frame == 21) world.today = 30;  // before the third round's end
    rounds.pushFrame(frame);
  }
  EXPECT_EQ(ran, (std::vector<unsigned>{12, 17, 22}));
  EXPECT_FALSE(rounds.finished());
  for (unsigned frame = 23; frame <= 30; ++frame) rounds.pushFrame(frame);
  EXPECT_EQ(ran, (std::vector<unsigned>{12, 17, 22, 30}));
  EXPECT_TRUE(rounds.finished());
  for (const char* bad : {"1 repeat until day 3\n", "1 end\n", "1 repeat until day 3\n1 end\n",
                          "1 repeat until day 3\n2 repeat until day 4\n3 end\n4 end\n", "1 repeat\n2 end\n",
                          "1 repeat until day 0\n2 end\n", "1 repeat until day 3\n2 end now\n"})
    EXPECT_FALSE(rounds.parse(bad, error)) << bad;

  // Without a city: a report fails, a cell off the map fails, a wait
  // without a world fails and never finishes.
  world.hasCity = false;
  ASSERT_TRUE(script.parse("1 report\n", error));
  script.pushFrame(1);
  EXPECT_FALSE(script.ok());
  iPhoneInputScript offMap;
  offMap.setWorld(&world);
  ASSERT_TRUE(offMap.parse("1 touch began cell 64,0\n", error));
  offMap.pushFrame(1);
  EXPECT_FALSE(offMap.ok());
  iPhoneInputScript alone;
  ASSERT_TRUE(alone.parse("1 wait idle\n2 quit\n", error));
  alone.pushFrame(1);
  alone.pushFrame(2);
  EXPECT_FALSE(alone.ok());
  EXPECT_FALSE(alone.finished());
  EXPECT_EQ(alone.pendingLine(), 1u);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// SIGTERM ends a fixed-step run whose script waits for a city that is never
// idle, even while a load holds the frames back: the next step ends the
// loop, long before the load wait's bound, and the run counts as asked to end.
TEST_F(iPhoneAppDelegateTest, ASignalEndsARunWaitingInItsScriptAndBehindALoad) {
  FakeWorld world;
  iPhoneInputScript script;
  script.setWorld(&world);
  std::string error;
  ASSERT_TRUE(script.parse("1 wait idle\n2 quit\n", error)) << error;
  iPhoneAppDelegate::Options options;
  options.fixedStep = true;
  options.script = &script;
  make(options);
  m_delegate->applicationDidFinishLaunching();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_delegate->step());
  EXPECT_EQ(script.pendingLine(), 1u);

  std::atomic<bool> release{false};
  Thread load;
  ASSERT_EQ(load.startLoad(
                [](void* flag) {
                  while (!static_cast<std::atomic<bool>*>(flag)->load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  return 0;
                },
                &release),
            0);
  while (Thread::loadsRunning() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  iPhoneAppDelegate::s_installSignals();
  raise(SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  const bool goesOn = m_delegate->step();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  release = true;
  load.join();
  defaultSignals();
  EXPECT_FALSE(goesOn);
  EXPECT_LT(seconds, 5.0) << "the signal waited for the load";
  EXPECT_TRUE(m_delegate->isSignalled());
  EXPECT_EQ(script.pendingLine(), 1u);
}

// --- The text field ------------------------------------------------------------------

TEST(iPhoneSDLTextField, RefusesInvalidTextWhole) {
  struct Case {
    const char* utf8;
    bool ok;
    size_t units;
  };
  static const Case kCases[] = {
      {"plain", true, 5},         {"caf\xC3\xA9", true, 4},       {"\xF0\x9F\x8F\x99", true, 2},  // a pair
      {"tab\there", false, 0},    {"bell\x07", false, 0},         {"\x7F", false, 0},
      {"\xC2\x85", false, 0},     {"\xC3", false, 0},             {"\xC0\xAF", false, 0},  // overlong
      {"\xED\xA0\x80", false, 0}, {"\xF4\x90\x80\x80", false, 0}, {"\xFF", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.utf8);
    std::u16string out;
    EXPECT_EQ(iphone_textFromUtf8(c.utf8, out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out.size(), c.units);
    }
  }
}

// The field on the harness's device entry: typing, editing, the limit, and
// Return, which sets the entry's text at once and queues the newline.
// A long paste stays shown: past a picture's width the field draws a window
// around the caret (ten pixels a unit here), never splitting a surrogate pair.
TEST(iPhoneSDLTextField, ALongTextIsDrawnFromAWindowAroundTheCaret) {
  const auto width = [](const std::u16string& t) { return int(t.size()) * 10; };
  const std::u16string paste(5000, u'a');
  const std::u16string pair = u"\U0001F600";
  const struct {
    std::u16string text;
    size_t caret, first, last;
  } cases[] = {
      {u"short", 3, 0, 5},
      {paste, 5000, 4990, 5000},
      {paste, 0, 0, 20},
      {paste, 2500, 2490, 2510},
      {std::u16string(300, u'b') + pair + std::u16string(9, u'c'), 311, 302, 311},
  };
  for (const auto& c : cases) {
    size_t first = 99, last = 99;
    iphone_textFieldWindow(c.text, c.caret, 100.0f, +width, first, last);
    EXPECT_EQ(first, c.first) << c.text.size() << " caret " << c.caret;
    EXPECT_EQ(last, c.last) << c.text.size() << " caret " << c.caret;
  }
}

TEST(iPhoneSDLTextField, EditsLimitsAndReturnsToTheEntry) {
  twui::Harness h;
  std::string error;
  ASSERT_TRUE(h.load(twtest::fixturesDir() + "/ui/entry/entry.gvf", error)) << error;
  uiTextEntry_iPhone* entry = h.find<uiTextEntry_iPhone>("Win.Device");
  ASSERT_NE(entry, nullptr);
  iPhoneSDLTextField::s_install();
  const unsigned short start[] = {'a', 'b', 0};
  iPhoneSDLTextField::s_lock(entry, start);
  EXPECT_EQ(iPhoneSDLTextField::s_getText(), u"ab");
  EXPECT_TRUE(iPhoneSDLTextField::s_insert("cd"));
  EXPECT_FALSE(iPhoneSDLTextField::s_insert("e\nf"));  // refused whole
  EXPECT_EQ(iPhoneSDLTextField::s_getText(), u"abcd");

  SDL_Event key = {};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_LEFT;
  EXPECT_TRUE(iPhoneSDLTextField::s_handle(key));
  key.key.keysym.sym = SDLK_BACKSPACE;
  EXPECT_TRUE(iPhoneSDLTextField::s_handle(key));
  EXPECT_EQ(iPhoneSDLTextField::s_getText(), u"abd");
  EXPECT_EQ(iPhoneSDLTextField::s_getCaret(), 2u);

  iphone_setTextInputLimit(true);
  EXPECT_TRUE(iPhoneSDLTextField::s_insert("0123456789012345"));  // 19 units
  EXPECT_TRUE(iPhoneSDLTextField::s_insert("x"));                 // the 20th
  EXPECT_FALSE(iPhoneSDLTextField::s_insert("y"));                // a 21st is refused
  key.key.keysym.sym = SDLK_END;
  iPhoneSDLTextField::s_handle(key);
  key.key.keysym.sym = SDLK_BACKSPACE;
  iPhoneSDLTextField::s_handle(key);
  EXPECT_FALSE(iPhoneSDLTextField::s_insert("zz"));  // a paste past 20 is refused whole
  EXPECT_EQ(iPhoneSDLTextField::s_getText().size(), 19u);
  iphone_setTextInputLimit(false);

  EXPECT_TRUE(iPhoneSDLTextField::s_return());
  const unsigned short* text = entry->getText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), iPhoneSDLTextField::s_getText());

  // An empty field sets no text at all.
  while (!iPhoneSDLTextField::s_getText().empty()) iPhoneSDLTextField::s_handle(key);
  EXPECT_TRUE(iPhoneSDLTextField::s_return());
  EXPECT_TRUE(entry->getText() == nullptr || entry->getText()[0] == 0);
  iPhoneSDLTextField::s_unlock();
  EXPECT_FALSE(iPhoneSDLTextField::s_isOpen());
  EXPECT_FALSE(iPhoneSDLTextField::s_return());
  iPhoneTextField::install();  // the harness's own field again
}

}  // namespace
