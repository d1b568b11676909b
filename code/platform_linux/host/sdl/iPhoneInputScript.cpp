// Scripted input pushed into SDL's queue.
#include "platform_linux/host/sdl/iPhoneInputScript.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/log/logServer.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"
#include "platform_linux/iPhonePaths.h"

namespace {

// Turns a text script into a sorted list of timed lines and plays them back as SDL events, one
// call of pushFrame per frame. load hands a file's text to parse, which checks each line's words
// up front and reports the first fault with its line number. pushFrame then walks the list from
// m_next: waits and repeats shift the script's clock through m_held and m_repeated, and the other
// lines go to push. After the lines, chooseDrawing decides whether the frame needs its picture.
// Questions about the city go to the installed world, so setWorld has to come before a line that
// needs it falls due.
constexpr long kMaxCell = 1023;

// A whole number in [lo, hi].
bool parseInt(const std::string& text, long lo, long hi, long& out) {
  // strtol would read an empty text as 0 with no error, so it is refused first. Trailing
  // characters are refused as well: "12a" leaves end at the "a". On failure out keeps its old
  // value.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (*end || errno || n < lo || n > hi) return false;
  out = n;
  return true;
}

bool parseFloat(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // Written as a negated range so that "nan" fails too: its comparisons are both false. "inf"
  // falls outside the limits.
  if (*end || !(v > -1e6f && v < 1e6f)) return false;
  out = v;
  return true;
}

// The text between the first and the last double quote of rest.
bool quoted(const std::string& rest, std::string& out) {
  const size_t a = rest.find('"'), b = rest.rfind('"');
  // A lone quote makes both searches meet at one place and is refused, while "" is a valid empty
  // text. After the closing quote only blanks and tabs may follow. Backslashes stay in the text as
  // written.
  if (a == std::string::npos || b == a) return false;
  if (rest.find_first_not_of(" \t", b + 1) != std::string::npos) return false;
  out = rest.substr(a + 1, b - a - 1);
  return true;
}

SDL_Keymod modOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_LCTRL: return KMOD_LCTRL;
    case SDLK_RCTRL: return KMOD_RCTRL;
    case SDLK_LSHIFT: return KMOD_LSHIFT;
    case SDLK_RSHIFT: return KMOD_RSHIFT;
    case SDLK_LALT: return KMOD_LALT;
    case SDLK_RALT: return KMOD_RALT;
    // Other keys have no modifier bit, so push leaves m_mods as it is for them.
    default: return KMOD_NONE;
  }
}

}  // namespace

bool iPhoneInputScript::parse(const std::string& text, std::string& error) {
  m_lines.clear();
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  // The one way out for a faulty script: no half-read list is left behind. The text must keep
  // starting with "line ", since load cuts those five characters off.
  auto fail = [&](const char* fault) {
    error = "line " + std::to_string(number) + ": " + fault;
    m_lines.clear();
    return false;
  };
  while (std::getline(in, raw)) {
    ++number;
    // A line may end in CR LF.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // A comment starts at the first '#' outside double quotes (one inside
    // them belongs to the text; a quote after a backslash does not end it).
    size_t hash = 0;
    for (bool inside = false; hash < raw.size() && (inside || raw[hash] != '#'); ++hash) {
      if (raw[hash] == '"') inside = !inside;
      else if (raw[hash] == '\\' && inside && hash + 1 < raw.size()) ++hash;
    }
    const std::string body = raw.substr(0, hash);
    std::istringstream words(body);
    std::string frameText, kind;
    // Blank lines and lines with only a comment are skipped, but they were already counted, so
    // error numbers match the file.
    if (!(words >> frameText)) continue;
    Line line;
    line.number = static_cast<unsigned>(number);
    long frame = 0;
    if (!parseInt(frameText, 1, 100000000L, frame)) return fail("the frame is not a number from 1");
    if (!(words >> kind)) return fail("no event after the frame");
    line.frame = static_cast<unsigned>(frame);
    line.kind = kind;
    std::string rest;
    // rest keeps the line's own spacing, which a quoted text needs; w holds the same part split at
    // blanks for the other events.
    std::getline(words, rest);
    std::istringstream args(rest);
    std::vector<std::string> w;
    for (std::string s; args >> s;) w.push_back(s);
    // "if fire" closing an event other than a wait or a quoted text.
    if (kind != "wait" && kind != "type" && kind != "paste" && w.size() >= 2 && w[w.size() - 2] == "if" &&
        w.back() == "fire") {
      // The two words are dropped so that the size checks below see only the event's own words:
      // "began fire if fire" becomes "began fire". After a quoted text they stay, and quoted
      // refuses them.
      line.ifFire = true;
      w.resize(w.size() - 2);
    }
    // An area "in X0 Y0 X1 Y1" closing the words, into the line.
    auto takeArea = [&](size_t from) -> int {
      // Gives 0 when the words are no area, -1 when the area is faulty and 1 when it was stored.
      // Corners must be in rising order, so an empty or reversed rectangle is faulty.
      if (w.size() != from + 5 || w[from] != "in") return 0;
      float r[4];
      for (int i = 0; i < 4; ++i)
        if (!parseFloat(w[from + 1 + size_t(i)], r[i])) return -1;
      if (!(r[0] < r[2] && r[1] < r[3])) return -1;
      line.x = r[0], line.y = r[1], line.x1 = r[2], line.y1 = r[3];
      line.area = true;
      return 1;
    };
    // Tested ahead of the plain touch, which would try to read "fire" as a coordinate.
    if (kind == "touch" && w.size() >= 2 && w[1] == "fire") {
      if (w[0] != "began" && w[0] != "moved" && w[0] != "ended") return fail("touch phase is not began, moved or ended");
      line.detail = w[0];
      line.fire = true;
      if (w.size() != 2 && takeArea(2) != 1) return fail("touch at a fire needs [in X0 Y0 X1 Y1], X0 below X1, Y0 below Y1");
      // Without "in" the whole picture becomes the rectangle, because push hands these four
      // numbers to the world for a began whether or not area is set.
      if (!line.area) line.x = 0.0f, line.y = 0.0f, line.x1 = 480.0f, line.y1 = 320.0f;
    } else if (kind == "touch") {
      if (w.size() != 3 && w.size() != 5)
        return fail("touch needs began|moved|ended X Y|cell X,Z [taps N]");
      if (w[0] != "began" && w[0] != "moved" && w[0] != "ended") return fail("touch phase is not began, moved or ended");
      line.detail = w[0];
      if (w[1] == "cell") {
        // "cell 12,7" must be written without a blank after the comma, as the pair is one word. It
        // is stored as x 12 and y 7, and push turns it into a picture point only when the line
        // runs, so it follows the camera of that moment.
        const size_t comma = w[2].find(',');
        long x = 0, z = 0;
        if (comma == std::string::npos || !parseInt(w[2].substr(0, comma), 0, kMaxCell, x) ||
            !parseInt(w[2].substr(comma + 1), 0, kMaxCell, z))
          return fail("cell needs X,Z, two whole numbers from 0 to 1023");
        line.cell = true;
        line.x = static_cast<float>(x);
        line.y = static_cast<float>(z);
      } else if (!parseFloat(w[1], line.x) || !parseFloat(w[2], line.y)) {
        return fail("touch position is not two numbers");
      }
      if (w.size() == 5) {
        long taps = 0;
        if (w[3] != "taps" || !parseInt(w[4], 1, 100, taps)) return fail("taps needs a count from 1 to 100");
        line.taps = static_cast<int>(taps);
      }
    } else if (kind == "wheel") {
      long v = 0;
      if (w.size() != 1 || !parseInt(w[0], -100, 100, v) || v == 0) return fail("wheel needs notches from -100 to 100, not 0");
      line.value = static_cast<int>(v);
    } else if (kind == "key") {
      if (w.size() < 2 || (w.back() != "press" && w.back() != "release")) return fail("key needs NAME press|release");
      line.value = w.back() == "press";
      // Key names may hold blanks: "Left Ctrl press" is three words, and the first two are joined
      // again to "Left Ctrl". The name is checked here because push looks it up again without
      // testing the result.
      for (size_t i = 0; i + 1 < w.size(); ++i) line.detail += (i ? " " : "") + w[i];
      if (SDL_GetKeyFromName(line.detail.c_str()) == SDLK_UNKNOWN) return fail("unknown key name");
    } else if (kind == "type" || kind == "paste") {
      if (!quoted(rest, line.detail)) return fail("the text needs double quotes");
    } else if (kind == "screenshot") {
      if (w.size() != 1) return fail("screenshot needs one path");
      line.detail = iphone_absolutePath(w[0]);
    } else if (kind == "wait") {
      long day = 0;
      if (w.size() == 1 && w[0] == "idle") {
        line.detail = "idle";
      } else if ((w.size() == 2 || (w.size() == 3 && w[2] == "undrawn")) && w[0] == "day" &&
                 parseInt(w[1], 1, 100000000L, day)) {
        line.detail = "day";
        line.value = static_cast<int>(day);
        line.undrawn = w.size() == 3;
      } else if (w.size() == 2 && w[0] == "screen") {
        line.detail = "screen " + w[1];
      } else if (w.size() == 2 && w[0] == "step") {
        line.detail = "step " + w[1];
      } else if (w.size() == 2 && w[0] == "sound") {
        if (!parseFloat(w[1], line.x) || !(line.x > 0.0f && line.x <= 3600.0f))
          return fail("wait sound needs seconds above 0, at most 3600");
        line.detail = "sound";
      } else if (w.size() == 4 && w[0] == "fire" && w[1] == "until" && w[2] == "day" &&
                 parseInt(w[3], 1, 100000000L, day)) {
        line.detail = "fire";
        line.value = static_cast<int>(day);
      } else if (w.size() >= 2 && w[0] == "vehicle") {
        // vehicle KIND [STATE...] [in X0 Y0 X1 Y1]
        size_t end = w.size();
        // Five words from the end is where "in" must stand if four numbers follow it. For "vehicle
        // plane stage 2 in 0 0 240 160" there are nine words, so end is 4 and the detail becomes
        // "vehicle plane stage 2".
        if (w.size() >= 6 && w[w.size() - 5] == "in") {
          end = w.size() - 5;
          float r[4];
          for (int i = 0; i < 4; ++i)
            if (!parseFloat(w[end + 1 + size_t(i)], r[i])) return fail("in needs X0 Y0 X1 Y1, four numbers");
          if (!(r[0] < r[2] && r[1] < r[3])) return fail("in needs X0 below X1 and Y0 below Y1");
          line.x = r[0], line.y = r[1], line.x1 = r[2], line.y1 = r[3];
          line.area = true;
        }
        // end below 2 means that KIND is absent. An "in" left among the other words is a broken
        // area, such as "in 0 0", and must not pass as part of the state.
        if (end < 2 || std::find(w.begin(), w.begin() + long(end), "in") != w.begin() + long(end))
          return fail("wait vehicle needs KIND [STATE] [in X0 Y0 X1 Y1]");
        line.detail = "vehicle";
        for (size_t i = 1; i < end; ++i) line.detail += " " + w[i];
      } else {
        return fail(
            "wait needs idle, day N [undrawn] (N from 1), screen NAME, step NAME, sound S, fire until day N or vehicle "
            "KIND [STATE] [in X0 Y0 X1 Y1]");
      }
    } else if (kind == "stall") {
      if (w.size() != 1 || !parseFloat(w[0], line.x) || !(line.x > 0.0f && line.x <= 10.0f))
        return fail("stall needs seconds above 0, at most 10");
    } else if (kind == "repeat") {
      long day = 0;
      if (w.size() != 3 || w[0] != "until" || w[1] != "day" || !parseInt(w[2], 1, 100000000L, day))
        return fail("repeat needs until day N (N from 1)");
      line.value = static_cast<int>(day);
    } else if (kind == "backspace" || kind == "return" || kind == "quit" || kind == "report" || kind == "end") {
      if (!w.empty()) return fail("this event takes nothing more");
    } else {
      return fail("unknown event");
    }
    m_lines.push_back(line);
  }
  // Lines may stand in the script in any order of frames. The stable sort keeps those of one frame
  // in their written order, so a press and a release on the same frame are not swapped.
  std::stable_sort(m_lines.begin(), m_lines.end(), [](const Line& a, const Line& b) { return a.frame < b.frame; });
  // Each end to its repeat, one level deep, a frame or more after it.
  size_t open = SIZE_MAX;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    // The pairing has to follow the sort, as an end stores its repeat's index in the sorted list.
    // number is set back to the script's own line so that fail names the right one.
    Line& line = m_lines[i];
    number = static_cast<int>(line.number);
    if (line.kind == "repeat") {
      if (open != SIZE_MAX) return fail("a repeat inside another");
      open = i;
    } else if (line.kind == "end") {
      if (open == SIZE_MAX) return fail("an end without a repeat");
      // Each round moves the clock on by this distance. With a distance of 0 the block would stay
      // due, and pushFrame would circle in it within a single frame while the day stands still.
      if (line.frame <= m_lines[open].frame) return fail("an end needs a later frame than its repeat");
      line.value = static_cast<int>(open);
      open = SIZE_MAX;
    }
  }
  if (open != SIZE_MAX) {
    number = static_cast<int>(m_lines[open].number);
    return fail("a repeat without an end");
  }
  m_next = 0;
  m_held = 0;
  m_repeated = 0;
  m_soundWait = SIZE_MAX;
  m_onFire = false;
  m_fireTouch = false;
  m_lastRan = 0;
  m_undrawnRun = 0;
  return true;
}

bool iPhoneInputScript::load(const char* path, std::string& error) {
  // Binary mode hands the bytes over unchanged; parse removes the CR of a CR LF itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string(path) + ": cannot be read";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!parse(text.str(), error)) {
    error = std::string(path) + ":" + error.substr(5);
    return false;
  }
  return true;
}

void iPhoneInputScript::pushFrame(unsigned frame) {
  const Line* held = nullptr;
  bool ran = false;
  // A line is due once its own frame plus the frames waited and repeated is reached. If a wait on
  // frame 10 holds for 30 frames, it ends on frame 40 and a line written for frame 15 runs on
  // frame 45. The loop also catches up on lines from frames that were passed over.
  for (; m_next < m_lines.size() && m_lines[m_next].frame + m_held + m_repeated <= frame; ++m_next) {
    const Line& line = m_lines[m_next];
    if (line.kind == "wait" && !waitOver(line)) {
      held = &line;
      // The wait's due frame moves on by one, and the break skips the step of m_next, so the same
      // wait is asked again on the next frame.
      ++m_held;
      break;
    }
    ran = true;
    // A repeat only marks the start. The day is tested at the end line, so the block runs at least
    // once.
    if (line.kind == "repeat") continue;
    if (line.kind == "end") {
      const Line& from = m_lines[size_t(line.value)];
      if (!m_world) {
        // The script stays on this line and comes back here on later frames; m_ok keeps the log to
        // one message.
        if (m_ok)
          TW_LOG_ERROR("^Rline %u repeats until a day, but there is no city^^\f",
                                line.number);
        m_ok = false;
        break;
      }
      if (m_world->day() >= from.value) continue;
      // Again from the line after the repeat, the clock going on.
      m_repeated += line.frame - from.frame;
      // The loop's own step then moves past the repeat. With a repeat on 10 and an end on 20,
      // m_repeated grows by 10, so the block's line for frame 12 is due again on 22.
      m_next = size_t(line.value);
      continue;
    }
    if (line.ifFire && !m_onFire) continue;
    // Waits that have ended go through push as well: it sends nothing for them but returns true,
    // so the callback hears of them.
    if (push(line) && m_pushed) m_pushed(line, frame);
  }
  // Must come after the lines, because a screenshot asked for by one of them has to count for this
  // frame.
  chooseDrawing(frame, ran, held);
}

void iPhoneInputScript::chooseDrawing(unsigned frame, bool ran, const Line* held) {
  if (ran) m_lastRan = frame;
  const bool nearLine = frame - m_lastRan <= kDrawnAround ||
                        (!held && m_next < m_lines.size() &&
                         m_lines[m_next].frame + m_held + m_repeated <= frame + kDrawnAround);
  bool drawn = m_drawAll || nearLine || (held && held->detail == "sound") || iPhoneSDLView::s_screenshotPending();
  // The count reaches kDrawnEvery on the tenth frame after a drawn one, so nine are skipped in
  // between. An undrawn wait switches off only this count; the reasons above still draw the frame.
  if (!drawn && !(held && held->undrawn)) drawn = ++m_undrawnRun >= kDrawnEvery;
  if (drawn) m_undrawnRun = 0;
  else if (m_world) m_world->skipDrawing();
}

bool iPhoneInputScript::waitOver(const Line& line) {
  if (!m_world) {
    // Asked again on each frame the wait holds, so m_ok limits the message to the first time.
    if (m_ok)
      TW_LOG_ERROR("^Rline %u waits for the city, but there is none^^\f",
                            line.number);
    m_ok = false;
    return false;
  }
  if (line.detail == "idle") return m_world->idle();
  if (line.detail.rfind("screen ", 0) == 0) return m_world->screen(line.detail.substr(7));
  if (line.detail.compare(0, 5, "step ") == 0) return m_world->tutorialStep() == line.detail.substr(5);
  if (line.detail == "sound") {
    const double now = m_world->soundSeconds();
    if (m_soundWait != m_next) {
      m_soundWait = m_next;
      m_soundFrom = now;
    }
    return now - m_soundFrom >= double(line.x);
  }
  if (line.detail == "fire") {
    float px = 0.0f, py = 0.0f;
    // Stored on each check, so when the day ends the wait instead of a fire, m_onFire is false and
    // the "if fire" lines after it are passed over.
    m_onFire = m_world->fire(nullptr, px, py);
    return m_onFire || m_world->day() >= line.value;
  }
  if (line.detail.compare(0, 8, "vehicle ") == 0) {
    // The kind starts after the 8 characters of "vehicle ". In "vehicle plane stage 2" the next
    // blank is at 13, which gives "plane" and the state "stage 2". Without a second blank the
    // state is empty and matches anything.
    const size_t space = line.detail.find(' ', 8);
    const std::string kind = line.detail.substr(8, space == std::string::npos ? std::string::npos : space - 8);
    const std::string state = space == std::string::npos ? std::string() : line.detail.substr(space + 1);
    const float area[4] = {line.x, line.y, line.x1, line.y1};
    return m_world->vehicle(kind, state, line.area ? area : nullptr);
  }
  // What is left is the plain day wait, drawn or undrawn.
  return m_world->day() >= line.value;
}

bool iPhoneInputScript::push(const Line& line) {
  SDL_Event e;
  // Zeroed so that fields not set below have a known value. SDL copies the event into its queue,
  // so a local one is enough.
  std::memset(&e, 0, sizeof(e));
  const Uint32 window = iPhoneSDLView::s_windowId();
  const Uint32 now = SDL_GetTicks();
  auto send = [&](SDL_Event& ev) {
    if (SDL_PushEvent(&ev) < 0) {
      TW_LOG_ERROR("^Rthe event of frame %u was not queued: %s^^\f", line.frame,
                            SDL_GetError());
      m_ok = false;
    }
  };
  auto key = [&](SDL_Keycode code, bool down, Uint16 mods) {
    SDL_Event k;
    std::memset(&k, 0, sizeof(k));
    k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    k.key.timestamp = now;
    k.key.windowID = window;
    k.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    k.key.keysym.sym = code;
    k.key.keysym.scancode = SDL_GetScancodeFromKey(code);
    k.key.keysym.mod = mods;
    send(k);
  };
  if (line.kind == "touch") {
    float px = line.x, py = line.y;
    if (line.fire) {
      // The began finds the fire; the moves and the end follow it there.
      if (line.detail == "began") {
        const float area[4] = {line.x, line.y, line.x1, line.y1};
        m_fireTouch = m_world && m_world->fire(area, m_firePoint[0], m_firePoint[1]);
      }
      // Covers a began that found nothing and the moves and end that belong to it. Returning false
      // also keeps the callback from being told.
      if (!m_fireTouch) return false;
      px = m_firePoint[0], py = m_firePoint[1];
      if (line.detail == "ended") m_fireTouch = false;
    } else if (line.cell && !(m_world && m_world->cellPoint(static_cast<int>(line.x), static_cast<int>(line.y), px, py))) {
      TW_LOG_ERROR("^Rline %u: cell %d,%d is not on a city view^^\f",
                            line.number, static_cast<int>(line.x), static_cast<int>(line.y));
      m_ok = false;
      return true;
    }
    // The point as a window position, through the picture's placement.
    const iPhonePicture p = iPhoneSDLView::s_picture();
    const float ratio = iPhoneSDLView::s_pixelRatio();
    const float scale = p.empty() ? 1.0f : p.scale;
    // From picture points to pixels, then to window units. With the picture at 40, scale 2 and
    // ratio 2, point 100 gives (40 + 200) / 2 = 120.
    const float wx = (static_cast<float>(p.x) + px * scale) / ratio;
    const float wy = (static_cast<float>(p.y) + py * scale) / ratio;
    const int ix = static_cast<int>(wx), iy = static_cast<int>(wy);
    if (line.detail == "moved") {
      e.type = SDL_MOUSEMOTION;
      e.motion.timestamp = now;
      e.motion.windowID = window;
      e.motion.state = SDL_BUTTON_LMASK;
      e.motion.x = ix;
      e.motion.y = iy;
      // Both ends are cut to whole numbers before subtracting, so the steps add up to the
      // positions sent: from 10.6 to 12.4 the step is 12 - 10 = 2.
      e.motion.xrel = ix - static_cast<int>(m_lastX);
      e.motion.yrel = iy - static_cast<int>(m_lastY);
    } else {
      e.type = line.detail == "began" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.timestamp = now;
      e.button.windowID = window;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = line.detail == "began" ? SDL_PRESSED : SDL_RELEASED;
      // parse limits taps to 100, so the count fits the byte.
      e.button.clicks = static_cast<Uint8>(line.taps);
      e.button.x = ix;
      e.button.y = iy;
    }
    // Kept for the next move's step and for the position a wheel event carries.
    m_lastX = wx;
    m_lastY = wy;
    send(e);
  } else if (line.kind == "wheel") {
    e.type = SDL_MOUSEWHEEL;
    e.wheel.timestamp = now;
    e.wheel.windowID = window;
    e.wheel.y = line.value;
    e.wheel.preciseY = static_cast<float>(line.value);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = static_cast<Sint32>(m_lastX);
    e.wheel.mouseY = static_cast<Sint32>(m_lastY);
    send(e);
  } else if (line.kind == "key") {
    const SDL_Keycode code = SDL_GetKeyFromName(line.detail.c_str());
    const SDL_Keymod mod = modOf(code);
    // Updated before the key event goes out, so a press of Left Ctrl already carries its own bit
    // and its release no longer does. Pushed key events do not change SDL's own modifier state,
    // hence the call below.
    if (line.value) m_mods |= mod;
    else m_mods &= ~mod;
    // The modifier state the pointer handlers read.
    SDL_SetModState(static_cast<SDL_Keymod>(m_mods));
    key(code, line.value != 0, static_cast<Uint16>(m_mods));
  } else if (line.kind == "type") {
    // SDL's text events hold up to 31 bytes; the text is cut at characters.
    const std::string& t = line.detail;
    size_t at = 0;
    while (at < t.size()) {
      // If byte 31 continues a character that began at byte 30, the cut moves back from 31 to 30
      // and the whole character opens the next event.
      size_t n = std::min<size_t>(t.size() - at, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
      while (n > 0 && at + n < t.size() && (static_cast<unsigned char>(t[at + n]) & 0xC0) == 0x80) --n;
      // Only reached when the whole stretch is continuation bytes, which is not valid UTF-8.
      // Cutting anyway keeps the loop moving forward.
      if (n == 0) n = std::min<size_t>(t.size() - at, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
      SDL_Event te;
      std::memset(&te, 0, sizeof(te));
      te.type = SDL_TEXTINPUT;
      te.text.timestamp = now;
      te.text.windowID = window;
      std::memcpy(te.text.text, t.data() + at, n);
      send(te);
      at += n;
    }
  } else if (line.kind == "paste") {
    // The clipboard has to be filled before the keys are queued, since whoever handles Ctrl+V
    // reads it then.
    if (SDL_SetClipboardText(line.detail.c_str()) != 0) {
      TW_LOG_ERROR("^Rno clipboard: %s^^\f", SDL_GetError());
      m_ok = false;
      return true;
    }
    // Ctrl is added for these two events alone; m_mods and the keys held by the script stay as
    // they were.
    key(SDLK_v, true, static_cast<Uint16>(m_mods | KMOD_LCTRL));
    key(SDLK_v, false, static_cast<Uint16>(m_mods | KMOD_LCTRL));
  } else if (line.kind == "backspace" || line.kind == "return") {
    const SDL_Keycode code = line.kind == "return" ? SDLK_RETURN : SDLK_BACKSPACE;
    key(code, true, static_cast<Uint16>(m_mods));
    key(code, false, static_cast<Uint16>(m_mods));
  } else if (line.kind == "screenshot") {
    iPhoneSDLView::s_requestScreenshot(line.detail.c_str());
  } else if (line.kind == "report") {
    if (!m_world || !m_world->report()) {
      TW_LOG_ERROR("^Rline %u reports the city, but there is none^^\f",
                            line.number);
      m_ok = false;
    }
  } else if (line.kind == "stall") {
    // The frame that pushes the line runs that much longer.
    SDL_Delay(static_cast<Uint32>(line.x * 1000.0f + 0.5f));
  } else if (line.kind == "quit") {
    e.type = SDL_QUIT;
    e.quit.timestamp = now;
    send(e);
  }
  return true;
}
