// The application delegate of the windowed host: it drives the engine one
// frame per tick of a 1/30 s deadline timer, handles SDL's events between
// frames (never inside one), and turns the window's and the process's life
// into the device's: minimised or hidden is "resign active", shown again
// "become active"; window close, SIGTERM and SIGINT end the program through
// the device's termination path; SIGUSR1 is a memory warning and SIGUSR2 the
// urgent one (the handlers only set flags, read between frames).
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;
class HalvexViewController;
class iPhoneInputScript;

// Runs one application frame; true while the application runs, false when
// there is none or this frame completed its termination.
bool iphone_update();
// The termination path: writes the profile (setting "LastShutdownLowMemory"
// first after an urgent warning); unless forced, closes the windows and runs
// frames until the application is done, at most kTermFrames frames or
// kTermSeconds seconds (then logged); then runs the terminate step directly,
// shuts memory down and destroys the application. False when the frames hit
// the bound.
bool iphone_term(bool forced, bool lowMemory);

// The seconds of a clock; the delegate's deadlines are read from it.
class iPhoneClock {
public:
  virtual ~iPhoneClock() = default;
  virtual double now() = 0;
  // Waits until `until` or an SDL event arrives; the event (if any) into
  // `event`, true then.
  virtual bool waitEvent(double until, SDL_Event& event) = 0;
};

// The 1/30 s deadlines. A frame that starts late by a period or more moves
// the next deadline to a period after it (resynchronised, no burst of
// frames catching up); starting again does the same.
class iPhoneFrameTimer {
public:
  // 1/30 in single precision, widened.
  static constexpr double kPeriod = static_cast<double>(1.0f / 30.0f);

  void start(double now) {
    m_running = true;
    m_deadline = now + kPeriod;
  }
  void stop() { m_running = false; }
  bool running() const { return m_running; }
  double deadline() const { return m_deadline; }
  bool due(double now) const { return m_running && now >= m_deadline; }
  // A frame started at now: the next deadline.
  void ran(double now) {
    m_deadline += kPeriod;
    if (m_deadline <= now) m_deadline = now + kPeriod;
  }

private:
  bool m_running = false;
  double m_deadline = 0.0;
};

class iPhoneAppDelegate {
public:
  enum { kTermFrames = 300 };
  static constexpr double kTermSeconds = 10.0;

  struct Screenshot {
    unsigned frame;
    std::string path;
  };
  struct Options {
    int frames = -1;          // frames to run, then the device terminates (-1: until asked)
    bool fixedStep = false;   // frames back to back, the frame clock advancing 1/30 s each, each
                              // after the loads running on other threads have ended
    std::vector<Screenshot> screenshots;
    iPhoneInputScript* script = nullptr;  // events pushed before their frames (the caller's)
    std::string autoplay;                 // an enAutoplay data file for the main context
    // Told after each frame its number, the milliseconds the frame's work
    // took (the wait for its deadline left out) and the processor
    // milliseconds all the program's threads spent meanwhile: on a loaded
    // machine a frame far longer than its processor time waited for the
    // processors, not for its own work.
    std::function<void(unsigned frame, double ms, double cpuMs)> frameTimed;
  };

  // The clock (the system's when null) stays the caller's.
  explicit iPhoneAppDelegate(const Options& options, iPhoneClock* clock = nullptr);
  ~iPhoneAppDelegate();
  iPhoneAppDelegate(const iPhoneAppDelegate&) = delete;
  iPhoneAppDelegate& operator=(const iPhoneAppDelegate&) = delete;

  // Launch: the first frame runs here, then the text field and the
  // accelerometer are made; the repeating timer starts.
  void applicationDidFinishLaunching();
  // Waits for the next deadline, handling events and signals meanwhile, and
  // runs the frame; false once the program is to end.
  bool step();
  // Launch, steps until the end, then the termination path; the exit code
  // (0 clean, 1 when termination hit its bound, a screenshot failed or the
  // input script failed or did not run to its end unless SIGTERM or SIGINT
  // ended it).
  int run();

  void startTimer(bool first);
  void suspendTimer();
  void applicationWillResignActive();
  void applicationDidBecomeActive();
  void applicationDidReceiveMemoryWarning();
  void didReceiveUrgentMemoryWarning();
  // Ends the loop on the device's termination path (window close, signals).
  void requestTermination() { m_terminate = true; }
  // Runs iphone_term; answers its result.
  bool applicationWillTerminate();

  // Handles one SDL event (window, keys, pointer, text); between frames.
  void handleEvent(const SDL_Event& event);
  // Reads the signal flags (and clears them).
  void handleSignals();

  bool isActive() const { return m_active; }
  bool hasTextField() const { return m_textField; }
  bool isForcedTermination() const { return m_forcedTermination; }
  bool isTerminating() const { return m_terminate; }
  // True once SIGTERM or SIGINT asked the program to end.
  bool isSignalled() const { return m_signalled; }
  unsigned getFrames() const { return m_frames; }
  const iPhoneFrameTimer& getTimer() const { return m_timer; }

  // Installs the handlers of SIGTERM, SIGINT, SIGUSR1 and SIGUSR2, and
  // ignores SIGXFSZ: a write past a file-size limit fails instead of ending the program.
  static void s_installSignals();
  // The flags the handlers set.
  static volatile std::sig_atomic_t s_terminateSignal, s_memorySignal, s_urgentMemorySignal;

private:
  void initApplication();
  void updateApplication();
  // When a frame's work starts: the wall clock and the process's processor time.
  struct FrameStart {
    std::chrono::steady_clock::time_point wall;
    double cpuMs;
  };
  static FrameStart _frameStart();
  // Tells the frame hook the frame's work time since start.
  void _frameTimed(const FrameStart& start);
  void shutdownApplication();
  void runFrame();
  // Asks the `--screenshot` pictures due by that frame.
  void requestScreenshots(unsigned frame);
  // Fixed steps: waits until no load runs on another thread, so that what a
  // frame shows never hangs on how busy the machine is; after a wait of
  // kLoadWait seconds (a load that never ends) the frames go on unheld. A
  // signal ends the wait at once.
  void waitForLoads();
  static constexpr double kLoadWait = 120.0;
  bool m_loadWaitGivenUp = false;
  // Loads the autoplay robot and attaches it to the first context; false
  // (logged) when the file holds none or there is no context.
  bool attachAutoplay();

  Options m_options;
  iPhoneClock* m_clock;
  iPhoneClock* m_ownClock;
  iPhoneFrameTimer m_timer;
  bool m_active = true;
  bool m_textField = false;
  bool m_forcedTermination = false;
  bool m_terminate = false;
  bool m_signalled = false;
  unsigned m_frames = 0;
  size_t m_nextShot = 0;
  bool m_autoplayFailed = false;
  // Made at launch; the marketing client's bridge.
  std::unique_ptr<HalvexViewController> m_viewController;
};

// True after an urgent memory warning.
extern bool g_terminatingDueToMemory;
