// The windowed host's application delegate: frame timer, lifecycle,
// signals, and the frame and termination hooks.
#include "platform_linux/host/sdl/iPhoneAppDelegate.h"

#include <SDL2/SDL.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "engine/app/enApplication.h"
#include "engine/app/enCoreModule.h"
#include "engine/context/enContext.h"
#include "engine/robot/enAutoplay.h"
#include "platform_linux/Thread.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/object/objSerial.h"
#include "platform/profile/Profile.h"
#include "platform/reflect/ClassValue.h"
#include "platform/system/TimeFrame.h"
#include "platform/system/Timer.h"
#include "platform/user/User.h"
#include "platform/wx/Application.h"
#include "platform/wx/WindowMgr.h"
#include "platform_linux/host/sdl/HalvexViewController.h"
#include "platform_linux/host/sdl/iPhoneInputScript.h"
#include "platform_linux/host/sdl/iPhoneSDLTextField.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"
#include "platform_linux/host/sdl/iPhoneTouchCapture.h"
#include "snd/sndModule.h"

// Drives the engine one frame at a time and carries a launch through to its exit code. run()
// launches, which runs the first frame, then calls step() until m_terminate is set, and last tears
// the application down through iphone_term. Signals and window events never end the program on the
// spot: they raise flags that step() and runFrame() look at between frames. iphone_update and
// iphone_term work on the shared g_platformApp, and the frame counter m_frames decides when
// screenshots, script events and the frame limit fall due.
bool g_terminatingDueToMemory = false;
// A handler can write this type while ordinary code reads it. Several signals of one kind before
// the next read count as one.
volatile std::sig_atomic_t iPhoneAppDelegate::s_terminateSignal = 0;
volatile std::sig_atomic_t iPhoneAppDelegate::s_memorySignal = 0;
volatile std::sig_atomic_t iPhoneAppDelegate::s_urgentMemorySignal = 0;

namespace {

// The monotonic clock does not jump when the system's date is set, so deadlines taken from it stay
// valid.
double monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The system's clock: waits on SDL's queue until the last two milliseconds,
// sleeps to a quarter of a millisecond before the deadline, and yields the
// rest (a sleep may end late by the scheduler's slice).
class SystemTime : public iPhoneClock {
public:
  double now() override { return monotonic(); }
  // True means event was filled. False means the deadline passed or a signal flag is up, so a
  // caller has to check its deadline again after false.
  bool waitEvent(double until, SDL_Event& event) override {
    for (;;) {
      const double left = until - monotonic();
      if (left <= 0.0) return false;
      if (left > 0.002) {
        // The timeout is cut to whole milliseconds: 33.3 ms left asks for 31, and below 2.5 ms it
        // becomes 0, so the call only polls.
        if (SDL_WaitEventTimeout(&event, static_cast<int>((left - 0.0015) * 1000.0))) return true;
        continue;
      }
      if (SDL_PollEvent(&event)) return true;
      // A signal puts no event in SDL's queue; leaving early lets the caller run handleSignals
      // without waiting out the deadline.
      if (s_anySignal()) return false;
      if (left > 0.00025) {
        // With 1.25 ms left this sleeps 1 ms and leaves the last quarter to the yielding branch.
        timespec ts = {0, static_cast<long>((left - 0.00025) * 1e9)};
        nanosleep(&ts, nullptr);  // a signal ends it early: the loop looks again
      } else {
        sched_yield();
      }
    }
  }
  // Only looks at the flags; handleSignals clears them, so a caller that stops waiting here loses
  // no signal.
  static bool s_anySignal() {
    return iPhoneAppDelegate::s_terminateSignal || iPhoneAppDelegate::s_memorySignal ||
           iPhoneAppDelegate::s_urgentMemorySignal;
  }
};

// The frame clock of --fixed-step: every frame 33,334 microseconds, the
// whole number just above two of the game's 1/60 s steps, so that every frame
// runs two steps. Frames of 1/30 s rounded to the microsecond (33,333,
// 33,333, 33,334) left the game's step accumulator on a step's edge: frames
// of one and three steps came in a pattern set by how many frames the game
// had run, which the loading screen's length (the machine's) decides, and
// what a frame holds (the traffic while the view is locked) followed it.
unsigned long long s_fixedFrames = 0;
constexpr unsigned long long kFixedFrameMicroseconds = 33334;
// The count goes up before each frame's update, so the first frame reads 33,334 and the third
// 100,002.
unsigned long long fixedClock() { return s_fixedFrames * kFixedFrameMicroseconds; }

void onSignal(int number) {
  switch (number) {
    case SIGTERM:
    case SIGINT: iPhoneAppDelegate::s_terminateSignal = 1; break;
    case SIGUSR1: iPhoneAppDelegate::s_memorySignal = 1; break;
    case SIGUSR2: iPhoneAppDelegate::s_urgentMemorySignal = 1; break;
    default: break;
  }
}

// One frame of the application's system module; true when this frame
// completed its termination.
bool singleFrameDone(Application* app) {
  // Goes in as true, so a frame that leaves it untouched counts as finished; a running application
  // has to set it to false.
  bool done = true;
  app->singleFrame(done);
  return done;
}

}  // namespace

// False stands both for no application and for a finished one; the delegate shuts down on either.
bool iphone_update() {
  if (!g_platformApp) return false;
  return !singleFrameDone(g_platformApp);
}

bool iphone_term(bool forced, bool lowMemory) {
  wx::Application* app = hxCast<wx::Application>(g_platformApp);
  if (app) {
    User* user = app->getUser(0);
    Profile* profile = user ? user->getProfile() : nullptr;
    if (profile) {
      Profile::Data* data = profile->getData();
      if (lowMemory && data) {
        // The flag is looked up by name in the data's own class; when the class has no such value,
        // the profile is still written without it.
        if (const ClassValue* cv = data->getClass()->getValue("LastShutdownLowMemory")) {
          u_ValueData d;
          d.word = 0;
          d.b = true;
          cv->set(data, d);
        }
      }
      // Written before the closing frames run, so the profile has been handed over even when
      // termination later hits its bound.
      profile->writeProfileData(true);
    }
  }
  if (!app) return true;
  bool bounded = true;
  // A forced call comes after the application's own frames have reported the end, so there is
  // nothing left to close or wait for.
  if (!forced) {
    if (wx::WindowMgr* windows = app->getWindowMgr()) windows->closeAllWindows();
    const double start = monotonic();
    int frames = 0;
    bool done = false;
    // Whichever bound comes first ends the loop: at 50 ms a frame, the ten seconds run out after
    // about 200 frames, well before 300. The time is read only between frames.
    while (!done && frames < iPhoneAppDelegate::kTermFrames && monotonic() - start < iPhoneAppDelegate::kTermSeconds) {
      done = singleFrameDone(app);
      ++frames;
    }
    if (!done) {
      // Only the answer changes; the teardown below still runs in full.
      bounded = false;
      TW_LOG_ERROR("^Rthe application did not finish terminating in %d frames (%.1f s); "
                            "terminating directly^^\f",
                            frames, monotonic() - start);
    }
  }
  Timer timer;
  timer.begin(app->getModuleName());
  const bool logging = app->_isLogging();
  TW_LOG_INFO_IF(logging, "\n^WTerminating[ ^B%s^^ ]...^^\f", app->getModuleName());
  logServer::s_f_logPush(logging);
  // The result picks the log line only. The function's answer depends on the bound alone, and the
  // push and pop around this call must stay paired.
  const bool terminated = app->_terminate();
  logServer::s_f_logPop(logging);
  if (terminated) TW_LOG_INFO_IF(logging, "^WTerminating[ ^B%s^^ ]: ^GSuccess^^^^\n\f", app->getModuleName());
  else TW_LOG_INFO_IF(logging, "^WTerminating[ ^B%s^^ ]: ^RFailed!^^^^\n\f", app->getModuleName());
  timer.log();
  app->shutdownMemory();
  // Has to come last: the name, the logging and the memory shutdown above all need the application
  // alive.
  app->destroy();
  return bounded;
}

namespace {

// The first rumble device SDL finds vibrates for the game.
SDL_Haptic* s_haptic = nullptr;

// Three quarters strength for 250 ms; true only when SDL accepted the effect.
bool rumble() { return s_haptic && SDL_HapticRumblePlay(s_haptic, 0.75f, 250) == 0; }

void openRumble() {
  if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
  // Stops at the first device that can rumble; one that opens but cannot is closed again at once.
  for (int i = 0; i < SDL_NumHaptics() && !s_haptic; ++i) {
    SDL_Haptic* h = SDL_HapticOpen(i);
    if (h && SDL_HapticRumbleInit(h) == 0) s_haptic = h;
    else if (h) SDL_HapticClose(h);
  }
  // Without a device the subsystem is released here, and closeRumble then does nothing, so each
  // successful init is matched by one quit.
  if (s_haptic) iphone_setVibrator(&rumble);
  else SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

void closeRumble() {
  if (!s_haptic) return;
  // The hook goes before the device is closed, because rumble() would still find s_haptic set and
  // play on a closed device.
  iphone_setVibrator(nullptr);
  SDL_HapticClose(s_haptic);
  s_haptic = nullptr;
  SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

}  // namespace

iPhoneAppDelegate::iPhoneAppDelegate(const Options& options, iPhoneClock* clock)
    : m_options(options), m_clock(clock), m_ownClock(nullptr) {
  // m_ownClock is set only for a clock made here, so the destructor's delete never touches the
  // caller's.
  if (!m_clock) m_clock = m_ownClock = new SystemTime;
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  openRumble();
  if (m_options.fixedStep) {
    // The counter outlives a delegate, so a second one in the same process must start it from zero
    // again.
    s_fixedFrames = 0;
    g_systemFrame.clock = &fixedClock;
    Thread::setFramesWaitForLoads(true);
  }
}

iPhoneAppDelegate::~iPhoneAppDelegate() {
  // Takes the clock out only if it is still this one; a clock installed by someone else since then
  // stays.
  if (m_options.fixedStep && g_systemFrame.clock == &fixedClock) g_systemFrame.clock = nullptr;
  if (m_options.fixedStep) Thread::setFramesWaitForLoads(false);
  iPhoneAccelerometer::s_stop();
  closeRumble();
  delete m_ownClock;
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void iPhoneAppDelegate::s_installSignals() {
  struct sigaction action = {};
  action.sa_handler = &onSignal;
  sigemptyset(&action.sa_mask);
  // No flags are set, so SA_RESTART is off and an interrupted blocking call can return early
  // instead of being resumed.
  for (int number : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaction(number, &action, nullptr);
  // A write past a file-size limit then fails with EFBIG, handled as a full disk.
  signal(SIGXFSZ, SIG_IGN);
}

bool iPhoneAppDelegate::attachAutoplay() {
  enApplication* app = hxCast<enApplication>(g_platformApp);
  enCoreModule* core = app ? app->getCoreModule() : nullptr;
  enContext* context = core ? core->findChild<enContext>() : nullptr;
  // A missing application, core module or context all end up here as a null context.
  if (!context) {
    TW_LOG_ERROR("^Rno context for the autoplay robot^^\f");
    return false;
  }
  objSerial* loaded = objSerial::_load(File::registerFilename(m_options.autoplay.c_str(), false), &enAutoplay::s_typeInfo);
  enAutoplay* robot = hxCast<enAutoplay>(static_cast<Object*>(loaded));
  if (!robot) {
    // The file held an object of another type; nothing else has taken it, so it is destroyed here.
    if (loaded) loaded->destroy();
    TW_LOG_ERROR("^R%s holds no autoplay robot^^\f", m_options.autoplay.c_str());
    return false;
  }
  robot->setUser(app->getUser(0));
  context->setAutoplay(robot);
  return true;
}

void iPhoneAppDelegate::applicationDidFinishLaunching() {
  m_viewController = std::make_unique<HalvexViewController>();
  m_viewController->SetupVantoEvents();
  g_terminatingDueToMemory = false;
  startTimer(true);  // the first frame runs here
  // Skipped when the first frame already ended the program. A failed attach still goes through
  // normal termination, and run() then answers 1.
  if (!m_options.autoplay.empty() && !m_terminate && !attachAutoplay()) {
    m_autoplayFailed = true;
    requestTermination();
  }
  iPhoneSDLTextField::s_install();
  iPhoneAccelerometer::s_start(m_clock->now());
  m_textField = true;
}

void iPhoneAppDelegate::startTimer(bool first) {
  m_timer.stop();
  // The first start runs a whole frame inside this call; initApplication then calls back with
  // false to start the repeating timer, unless that frame ended the program.
  if (first) initApplication();
  else m_timer.start(m_clock->now());
}

void iPhoneAppDelegate::suspendTimer() { m_timer.stop(); }

void iPhoneAppDelegate::requestScreenshots(unsigned frame) {
  // m_nextShot only moves forward, so the list must be in ascending frame order: with frames 5
  // then 3, the second is not asked for until frame 5. Several pictures for one frame are all
  // asked for together.
  for (; m_nextShot < m_options.screenshots.size() && m_options.screenshots[m_nextShot].frame <= frame; ++m_nextShot)
    iPhoneSDLView::s_requestScreenshot(m_options.screenshots[m_nextShot].path.c_str());
}

void iPhoneAppDelegate::runFrame() {
  // The screenshot first: the script does not skip the drawing of a frame
  // whose picture is asked for.
  requestScreenshots(m_frames + 1);
  if (m_options.script) m_options.script->pushFrame(m_frames + 1);
  // The script's events (and any other waiting) are handled before the frame.
  SDL_Event event;
  while (!m_terminate && SDL_PollEvent(&event)) handleEvent(event);
  handleSignals();
  // An event just handled may have ended the program or hidden the window; the frame is then
  // dropped and not counted.
  if (m_terminate || !m_timer.running()) return;
  const double now = m_clock->now();
  iPhoneAccelerometer::s_tick(now);
  // The next deadline is set before the work, so the work's length does not stretch the period.
  // Due at 1.000 and started at 1.002, the next is about 1.033; started at 1.050, it is about
  // 1.083.
  m_timer.ran(now);
  updateApplication();
}

void iPhoneAppDelegate::initApplication() {
  m_forcedTermination = false;
  // Raised before the update, so the engine never sees the fixed clock at zero during a frame.
  if (m_options.fixedStep) ++s_fixedFrames;
  requestScreenshots(1);
  if (m_options.script) m_options.script->pushFrame(1);
  ++m_frames;
  const FrameStart start = _frameStart();
  if (!iphone_update()) shutdownApplication();
  _frameTimed(start);
  // The timer starts only after the first frame, so a slow one leaves no overdue deadlines behind.
  if (!m_terminate) startTimer(false);
}

namespace {
double processCpuMs() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}
}  // namespace

iPhoneAppDelegate::FrameStart iPhoneAppDelegate::_frameStart() {
  return {std::chrono::steady_clock::now(), processCpuMs()};
}

// m_frames has already been raised, so the hook gets the number of the frame just done. In
// repeating frames the time includes garbage collection and the view controller's tick.
void iPhoneAppDelegate::_frameTimed(const FrameStart& start) {
  if (m_options.frameTimed)
    m_options.frameTimed(m_frames,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start.wall).count(),
                         processCpuMs() - start.cpuMs);
}

void iPhoneAppDelegate::updateApplication() {
  if (m_options.fixedStep) ++s_fixedFrames;
  ++m_frames;
  const FrameStart start = _frameStart();
  if (!iphone_update()) shutdownApplication();
  // The application still exists after shutdownApplication, which only sets state; the check is
  // for the case where there was none at all.
  if (g_platformApp) g_platformApp->garbageCollect();
  if (m_viewController) m_viewController->tick();
  _frameTimed(start);
}

void iPhoneAppDelegate::shutdownApplication() {
  // The application has already finished by itself, so iphone_term must skip closing windows and
  // running more frames.
  m_forcedTermination = true;
  iPhoneSDLTextField::s_unlock();
  m_timer.stop();
  m_terminate = true;
}

bool iPhoneAppDelegate::step() {
  handleSignals();
  // Launch has already run one frame, so a limit of 0 or 1 ends after that one. The sign is tested
  // first because -1 turned unsigned would be huge.
  if (m_options.frames >= 0 && m_frames >= static_cast<unsigned>(m_options.frames)) requestTermination();
  if (m_terminate) return false;
  SDL_Event event;
  // Waits in slices of 0.1 s, so signals are still noticed while the window is hidden.
  if (!m_timer.running()) {
    // Inactive: only events until the program is shown again.
    if (m_clock->waitEvent(m_clock->now() + 0.1, event)) handleEvent(event);
    handleSignals();
    return !m_terminate;
  }
  if (m_options.fixedStep) waitForLoads();
  if (!m_options.fixedStep) {
    while (!m_timer.due(m_clock->now())) {
      if (m_clock->waitEvent(m_timer.deadline(), event)) handleEvent(event);
      handleSignals();
      // Hiding the window stops the timer here; true keeps the program alive, and the next step
      // takes the inactive branch.
      if (m_terminate || !m_timer.running()) return !m_terminate;
    }
  }
  runFrame();
  return !m_terminate;
}

void iPhoneAppDelegate::waitForLoads() {
  // Once given up, later frames do not wait again, so one endless load costs the limit only once.
  if (m_loadWaitGivenUp || Thread::loadsRunning() == 0) return;
  const auto start = std::chrono::steady_clock::now();
  while (Thread::loadsRunning() > 0) {
    // A signal is handled by the frame that follows, load or not.
    if (SystemTime::s_anySignal()) return;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kLoadWait) {
      TW_LOG_WARNING("^Ya load has run for %.0f s; the frames no longer wait^^\f",
                              kLoadWait);
      m_loadWaitGivenUp = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int iPhoneAppDelegate::run() {
  applicationDidFinishLaunching();
  while (step()) {
  }
  // From here the code only goes from 0 to 1. A signal excuses an unfinished script, but not a
  // failed one, a failed screenshot or a termination that hit its bound.
  int code = applicationWillTerminate() ? 0 : 1;
  if (!iPhoneSDLView::s_screenshotsOk()) code = 1;
  if (m_options.script && !m_options.script->ok()) code = 1;
  if (m_options.script && !m_options.script->finished() && m_signalled) {
    // Asked to end: the run ends cleanly wherever its script stands.
    TW_LOG_WARNING("^Ya signal ended the run at line %u of the input script^^\f",
                            m_options.script->pendingLine());
  } else if (m_options.script && !m_options.script->finished()) {
    // A wait that never held, or too few frames: what followed never ran.
    TW_LOG_ERROR("^Rthe run ended at line %u of the input script^^\f",
                          m_options.script->pendingLine());
    code = 1;
  }
  if (m_autoplayFailed) code = 1;
  return code;
}

void iPhoneAppDelegate::applicationWillResignActive() {
  suspendTimer();
  if (m_viewController) m_viewController->pause();
  // handleEvent drops pointer events while inactive, so a release made then would be missed; open
  // touches have to end here.
  iPhoneTouchCapture::s_endAll();
  iPhoneSDLView::s_setHidden(true);
  if (g_snd) g_snd->setActive(false);
}

void iPhoneAppDelegate::applicationDidBecomeActive() {
  iPhoneSDLView::s_setHidden(false);
  // Sets the deadline one period from now, so the hidden time is not made up in frames.
  startTimer(false);
  if (m_viewController) m_viewController->resume();
  if (g_snd) g_snd->setActive(true);
}

void iPhoneAppDelegate::applicationDidReceiveMemoryWarning() {
  if (g_platformApp) {
    // One report before and one after the collection, so the log shows what it freed.
    g_platformApp->reportMemory(false);
    g_platformApp->garbageCollect();
    g_platformApp->reportMemory(false);
  }
  std::fprintf(stderr, "*** Low Memory Warning! ***\n");
}

void iPhoneAppDelegate::didReceiveUrgentMemoryWarning() {
  // Does not end the program. The flag stays up until the next launch and reaches iphone_term as
  // lowMemory.
  g_terminatingDueToMemory = true;
  applicationDidReceiveMemoryWarning();
  std::fprintf(stderr, "*** CRITICAL: Low Memory Warning! ***\n");
}

bool iPhoneAppDelegate::applicationWillTerminate() {
  // The client's closing events go out while the application still exists; iphone_term destroys
  // it.
  if (m_viewController) m_viewController->CleanupVantoEvents();
  if (g_platformApp) g_platformApp->reportMemory(false);
  return iphone_term(m_forcedTermination, g_terminatingDueToMemory);
}

void iPhoneAppDelegate::handleSignals() {
  if (s_memorySignal) {
    // Cleared before the work, so a signal that arrives during it raises the flag again and is
    // handled at the next call.
    s_memorySignal = 0;
    applicationDidReceiveMemoryWarning();
  }
  if (s_urgentMemorySignal) {
    s_urgentMemorySignal = 0;
    didReceiveUrgentMemoryWarning();
  }
  if (s_terminateSignal) {
    s_terminateSignal = 0;
    // Sets a signal apart from a closed window, which run() needs when the script is unfinished.
    m_signalled = true;
    requestTermination();
  }
}

void iPhoneAppDelegate::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: requestTermination(); return;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          // Minimising can bring both events; m_active lets only the first one through, so pause
          // and resume stay paired.
          if (m_active) {
            m_active = false;
            applicationWillResignActive();
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (!m_active) {
            m_active = true;
            applicationDidBecomeActive();
          }
          break;
        case SDL_WINDOWEVENT_CLOSE: requestTermination(); break;
        default: break;  // focus changes stop nothing; sizes are read when presenting
      }
      return;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_F11 ||
          ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))) {
        // A held key toggles once, but its repeats are still swallowed and never reach the game.
        if (!e.key.repeat) iPhoneSDLView::s_toggleFullscreen();
        return;
      }
      break;
    default: break;
  }
  // Stands below the window events on purpose: those must get through while inactive, or the
  // program could not become active again.
  if (!m_active) return;
  // The order is a priority: an event the text field takes reaches neither the accelerometer nor
  // the touches.
  if (iPhoneSDLTextField::s_handle(e)) return;
  if (iPhoneAccelerometer::s_handle(e, m_clock->now())) return;
  iPhoneTouchCapture::s_handle(e);
}
