// Timed input for the windowed host (`--input SCRIPT`): each line's events
// are pushed into SDL's own queue just before its frame runs, so they take
// the same road as the player's. Lines ('#' starts a comment):
//   FRAME touch began|moved|ended X Y [taps N]   the left mouse button (points)
//   FRAME touch began|moved|ended cell X,Z [taps N]
//                                                 the same at the centre of a city
//                                                 cell, through the city view's camera
//   FRAME touch began|moved|ended fire [in X0 Y0 X1 Y1]
//                                                 the same at the centre of a burning
//                                                 cell no crew was sent to, whose centre
//                                                 lies in that picture rectangle (the
//                                                 whole picture without "in"); with no
//                                                 such fire the began and the moves and
//                                                 the end after it push nothing
//   FRAME EVENT ... if fire                       EVENT only when the last "wait fire"
//                                                 ended on a fire (else nothing)
//   FRAME wheel V                                 V wheel notches at the pointer
//   FRAME key NAME press|release                  an SDL key name ("Left Ctrl", "F9")
//   FRAME type "TEXT"                             typed text (UTF-8)
//   FRAME paste "TEXT"                            the clipboard holds TEXT, then Ctrl+V
//   FRAME backspace | FRAME return                the editing keys
//   FRAME screenshot PATH                         that frame's picture as PNG (a
//                                                 relative PATH from the folder the
//                                                 script is read in)
//   FRAME quit                                    the window is closed
//   FRAME stall S                                 the frame that pushes the line runs
//                                                 S seconds longer (0 < S <= 10): a
//                                                 long frame, as a load makes one
//   FRAME wait idle                               the script holds until the city view
//                                                 is idle (its picture current)
//   FRAME wait day N [undrawn]                    ... until the city's day reaches N;
//                                                 undrawn: none of the frames it
//                                                 holds draws its picture (see
//                                                 below)
//   FRAME wait screen NAME                        ... until the window state NAME is on
//                                                 screen, settled (shown, taking
//                                                 taps, its list filled)
//   FRAME wait step NAME                          ... until the running tutorial's
//                                                 innermost step is NAME
//   FRAME wait sound S                            ... until the sound device has
//                                                 played S seconds more than when
//                                                 the script reached the line
//   FRAME wait vehicle KIND [STATE] [in X0 Y0 X1 Y1]
//                                                 ... until a street vehicle of KIND
//                                                 (road, train, plane, helicopter,
//                                                 boat, ship) doing STATE (planes and
//                                                 ships "stage N", helicopters their
//                                                 activity) stands on a cell whose
//                                                 centre lies in that picture
//                                                 rectangle (anywhere without "in")
//   FRAME wait fire until day N                   ... until a fire burns that no crew
//                                                 was sent to, or the city's day
//                                                 reaches N
//   FRAME repeat until day N                      the lines up to the next "end" run
//   FRAME end                                     again and again (the script's clock
//                                                 going on) until, at the end, the
//                                                 city's day has reached N; no repeat
//                                                 inside another
//   FRAME report                                  the city's date, funds, population
//                                                 and occupants into the log
// Frames no picture is taken of run the game without drawing the screen:
// a frame is drawn when it runs a line (a wait that ends included), within
// kDrawnAround frames after such a frame or before the next line is due,
// while a sound wait holds, when a screenshot is asked, and otherwise one in
// kDrawnEvery (none while an undrawn day wait holds), after the script's
// last line too. Passes into the city view's cached pictures are drawn whenever
// they are asked for, so the picture of a drawn frame is the one every
// frame drawn would have shown.
// Points are the 480 by 320 picture's, mapped to the window through its
// placement when pushed, so a script works at every scale. Frames count
// from 1 (the launch frame); while the script waits its frames stop
// counting, so the lines after a wait keep their distances to it, and a
// repeated block's lines keep theirs on every round. Cells,
// waits and reports go to the world the program installs (see
// iPhoneScriptWorld): the host knows nothing of a city.
#pragma once

#include <functional>
#include <string>
#include <vector>

// What a script asks of the game above the host.
class iPhoneScriptWorld {
public:
  virtual ~iPhoneScriptWorld() = default;
  // The picture point (480 by 320) of a city cell's centre; false without a
  // city view or for a cell off the map.
  virtual bool cellPoint(int x, int z, float& px, float& py) = 0;
  // The city view is idle: there, its picture current, nothing loading.
  virtual bool idle() = 0;
  // The interface shows the window state `name`, settled (see the script's
  // "wait screen").
  virtual bool screen(const std::string& name) = 0;
  // The city's day (from 1); 0 without a city.
  virtual long day() = 0;
  // Logs the city's date, funds, population and buildings; false without a
  // city.
  virtual bool report() = 0;
  // The name of the running tutorial's innermost current step; empty
  // without a tutorial or scenario script.
  virtual std::string tutorialStep() = 0;
  // A live street vehicle of `kind` doing `state` (empty: anything) on a
  // cell whose centre's picture point lies in `area` (x0, y0, x1, y1; null:
  // anywhere); false without a city.
  virtual bool vehicle(const std::string& kind, const std::string& state, const float* area) = 0;
  // The seconds of sound the sound device has played since it opened (0
  // without one).
  virtual double soundSeconds() = 0;
  // A fire burning with no crew sent to it whose cell's centre has its
  // picture point in `area` (x0, y0, x1, y1; null: anywhere), that point in
  // (px, py); false without a city or such a fire.
  virtual bool fire(const float* area, float& px, float& py) = 0;
  // The frame about to run computes the game without drawing its picture
  // (its off-screen pictures asked for are drawn).
  virtual void skipDrawing() = 0;
};

class iPhoneInputScript {
public:
  struct Line {
    unsigned frame = 0;
    unsigned number = 0; // the line in the script
    std::string kind;    // touch, wheel, key, type, paste, backspace, return, screenshot, quit, stall, wait, report
    std::string detail;  // phase, key name, text, path or what a wait waits for
    float x = 0.0f, y = 0.0f;    // a sound wait's or a stall's seconds in x
    float x1 = 0.0f, y1 = 0.0f;  // a vehicle wait's area: (x, y) to (x1, y1)
    bool area = false;           // a vehicle wait names an area
    int taps = 1;
    int value = 0;       // wheel notches; key: 1 press, 0 release; the day a wait or a repeat waits for;
                         // an end: its repeat's index
    bool cell = false;   // touch: x and y name a city cell
    bool fire = false;   // touch: at a fire no crew was sent to (area as a vehicle wait's)
    bool ifFire = false; // only when the last fire wait ended on a fire
    bool undrawn = false;  // a day wait: none of the frames it holds draws its picture
  };

  // Frames drawn around each frame that runs a line, and one frame drawn
  // in this many of the frames that run none.
  static constexpr unsigned kDrawnAround = 2;
  static constexpr unsigned kDrawnEvery = 10;

  // Parses a script; false with "line N: fault" in error.
  bool parse(const std::string& text, std::string& error);
  // Reads and parses a file; false with "PATH:N: fault" (or the read error).
  bool load(const char* path, std::string& error);
  const std::vector<Line>& lines() const { return m_lines; }

  // The world cells, waits and reports ask (the caller's; null: none, and
  // such lines fail when their frame comes).
  void setWorld(iPhoneScriptWorld* world) { m_world = world; }
  // On: every frame is drawn (for a run that times its frames).
  void setDrawAll(bool on) { m_drawAll = on; }
  // Told of each line as it is pushed (a wait once it holds), with the
  // program's frame that pushed it.
  void setPushed(std::function<void(const Line&, unsigned frame)> pushed) { m_pushed = std::move(pushed); }

  // Pushes the events of the lines for that frame (and any earlier ones not
  // pushed yet); a wait that does not hold yet stops there for this frame.
  // A frame that needs no picture (see above) skips its drawing.
  void pushFrame(unsigned frame);
  // False once an event could not be pushed.
  bool ok() const { return m_ok; }
  // Every line ran.
  bool finished() const { return m_next == m_lines.size(); }
  // The line the script stands at (0 when finished).
  unsigned pendingLine() const { return finished() ? 0u : m_lines[m_next].number; }
  // Frames spent waiting so far.
  unsigned heldFrames() const { return m_held; }

private:
  // False for a touch at a fire that found none (nothing pushed).
  bool push(const Line& line);
  // Whether a wait line holds (false, and the script failed, without a world).
  bool waitOver(const Line& line);
  // Asks the world to skip the frame's drawing unless it needs its picture
  // (ran: it ran a line; held: the wait holding, or null).
  void chooseDrawing(unsigned frame, bool ran, const Line* held);

  std::vector<Line> m_lines;
  size_t m_next = 0;
  float m_lastX = 0.0f, m_lastY = 0.0f;  // the pointer (window coordinates)
  int m_mods = 0;                        // modifiers held by "key" lines
  bool m_ok = true;
  unsigned m_held = 0;                   // frames the script waited
  unsigned m_repeated = 0;               // script frames run again by repeats
  size_t m_soundWait = SIZE_MAX;         // the sound wait under way (its index)
  double m_soundFrom = 0.0;              // the device's seconds when it began
  bool m_onFire = false;                 // the last fire wait ended on a fire
  bool m_fireTouch = false;              // a touch at a fire is under way
  float m_firePoint[2] = {0.0f, 0.0f};   // its picture point
  unsigned m_lastRan = 0;                // the last frame that ran a line
  unsigned m_undrawnRun = 0;             // frames undrawn since the last drawn one
  bool m_drawAll = false;
  iPhoneScriptWorld* m_world = nullptr;
  std::function<void(const Line&, unsigned frame)> m_pushed;
};
