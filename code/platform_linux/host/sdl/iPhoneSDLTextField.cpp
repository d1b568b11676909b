// The windowed host's text field and accelerometer.
#include "platform_linux/host/sdl/iPhoneSDLTextField.h"

#include <GLES/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <vector>

#include "engine/ui/uiTextEntry_iPhone.h"
#include "math/RGBAf.h"
#include "platform/input/device/iPhoneInput.h"
#include "platform/input/inpEventMgr.h"
#include "platform/log/logServer.h"
#include "platform_linux/host/gl/iPhoneOSFont.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"
#include "platform_linux/host/textfield/iPhoneTextField.h"

namespace {

// Edits one line of text inside the window and turns sensor readings or a shake key into
// accelerometer events. The two halves keep their state in the static objects s_field and s_tilt.
// s_install connects the field: its hooks let the device open and close it, and its overlay lets
// the view draw it. SDL events then reach s_handle, which changes text and caret in place; the
// client gets the result only through s_return. The accelerometer needs s_start to find a sensor
// and repeated s_tick calls to queue the readings that have fallen due.
struct Field {
  ClassPtr<uiTextEntry_iPhone> client;  // reads null once the entry is gone
  bool open = false;
  std::u16string text;
  // A UTF-16 unit index from 0 to text.size(); the editing functions step over whole surrogate
  // pairs so that it does not stop inside one.
  size_t caret = 0;
  // The drawn text, remade when the text changes.
  GLuint texture = 0;
  std::u16string drawn;
  bool drawnValid = false;
  unsigned texWidth = 0, texHeight = 0;
};
Field s_field;

// The text's scale in the strip: the system font's 14 points, doubled.
constexpr float kTextScale = 2.0f;
constexpr float kMargin = 8.0f;

// Encodes the first count units, or all of them if count passes the end. A surrogate pair is
// joined first: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the bytes F0
// 9F 98 80. A surrogate without its partner takes the three-byte form.
std::string toUtf8(const std::u16string& text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int textWidth(const std::u16string& text) { return iphone_textWidthOSFont(toUtf8(text, text.size()).c_str()); }

void lockHook(uiTextEntry_iPhone* entry, const unsigned short* startText) { iPhoneSDLTextField::s_lock(entry, startText); }
void unlockHook() { iPhoneSDLTextField::s_unlock(); }
const unsigned short* entryTextHook(const uiTextEntry_iPhone* entry) { return entry ? entry->getText() : nullptr; }

// Takes corners in drawable pixels with y downwards, as the view's projection has them. The array
// can be a local because glDrawArrays has read it before it returns.
void quad(float x0, float y0, float x1, float y1) {
  const GLfloat v[] = {x0, y0, x1, y0, x0, y1, x1, y1};
  glVertexPointer(2, GL_FLOAT, 0, v);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Draws the open field over the top of the picture (presentation context).
void drawField(const iPhonePicture& p) {
  Field& f = s_field;
  if (!f.open) return;
  const float s = p.scale, x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
  // The presentation context normally has texturing and the coordinate array on. The flat quads
  // need them off, and the end of the function turns them on again for the next picture.
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glColor4f(0.55f, 0.55f, 0.6f, 1.0f);
  quad(x0, y0, x0 + iPhoneSDLTextField::kWidth * s, y0 + iPhoneSDLTextField::kHeight * s);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  quad(x0 + 3 * s, y0 + 3 * s, x0 + (iPhoneSDLTextField::kWidth - 3) * s, y0 + (iPhoneSDLTextField::kHeight - 3) * s);
  // The text scrolls left so that the caret stays inside the strip; a text
  // too wide for one picture is drawn from a window around the caret.
  const float room = iPhoneSDLTextField::kWidth - 2 * kMargin;
  size_t first = 0, last = f.text.size();
  // Widths are measured before doubling, so the room is halved: (480 - 16) / 2 = 232 font pixels.
  iphone_textFieldWindow(f.text, f.caret, room / kTextScale, &textWidth, first, last);
  const std::u16string shown = f.text.substr(first, last - first);
  const std::string before = toUtf8(shown, f.caret - first);
  const float caretAt = static_cast<float>(iphone_textWidthOSFont(before.c_str())) * kTextScale;
  const float scroll = caretAt > room ? caretAt - room : 0.0f;
  const float textTop = (iPhoneSDLTextField::kHeight - 17.0f * kTextScale) / 2.0f;
  // Only a change of the visible text remakes the texture; moving the caret within the same window
  // uploads nothing.
  if (!f.drawnValid || f.drawn != shown) {
    const std::string utf8 = toUtf8(shown, shown.size());
    const RGBAf black = {0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<uint8_t> rgba;
    unsigned w = 0, h = 0;
    const unsigned width = static_cast<unsigned>(iphone_textWidthOSFont(utf8.c_str())) + 2;
    if (!f.texture) glGenTextures(1, &f.texture);
    glBindTexture(GL_TEXTURE_2D, f.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamped: a repeating texture would blend its first column into its last edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (!utf8.empty() && iphone_rasterizeTextOSFont(utf8.c_str(), width, 20, &black, OSFONT_ALIGN_LEFT, false, rgba, w, h)) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, rgba.data());
      f.texWidth = w;
      f.texHeight = h;
    } else {
      // A zero size makes the drawing below skip the quad, so an older image is not shown for
      // empty or failed text.
      f.texWidth = f.texHeight = 0;
    }
    f.drawn = shown;
    f.drawnValid = true;
  }
  glEnable(GL_SCISSOR_TEST);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int dh = viewport[3];  // the drawable's height
  // glScissor counts rows from the bottom and y0 from the top, so the strip's lower edge is taken
  // from the drawable's height: with dh 640, y0 0 and scale 2 the box starts at 640 - 80 = 560.
  glScissor(static_cast<GLint>(x0 + kMargin * s), dh - static_cast<GLint>(y0 + iPhoneSDLTextField::kHeight * s),
            static_cast<GLsizei>(room * s), static_cast<GLsizei>(iPhoneSDLTextField::kHeight * s));
  if (f.texWidth && f.texHeight) {
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, f.texture);
    const GLfloat coords[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    const float tx = x0 + (kMargin - scroll) * s, ty = y0 + textTop * s;
    quad(tx, ty, tx + static_cast<float>(f.texWidth) * kTextScale * s, ty + static_cast<float>(f.texHeight) * kTextScale * s);
    glDisable(GL_BLEND);
    // The view sets GL_REPLACE once, when it creates this context, and its picture depends on
    // finding it again.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  // The caret.
  glColor4f(0.1f, 0.3f, 0.9f, 1.0f);
  const float cx = x0 + (kMargin + caretAt - scroll) * s;
  quad(cx, y0 + 8 * s, cx + 2 * s, y0 + (iPhoneSDLTextField::kHeight - 8) * s);
  glDisable(GL_SCISSOR_TEST);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Null without a device, so a caller that gets a manager can use g_iPhoneInst without testing it.
inpEventMgr* manager() { return g_iPhoneInst ? iphone_getActiveInputManager() : nullptr; }

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// Removes the unit before the caret (both halves of a surrogate pair).
void eraseBefore() {
  Field& f = s_field;
  if (f.caret == 0) return;
  size_t n = 1;
  // A low surrogate here has its high half one unit earlier; erasing a single unit would leave a
  // lone half behind.
  if (f.caret >= 2 && isLowSurrogate(f.text[f.caret - 1])) n = 2;
  f.text.erase(f.caret - n, n);
  f.caret -= n;
}

void eraseAfter() {
  Field& f = s_field;
  if (f.caret >= f.text.size()) return;
  const size_t n = f.caret + 1 < f.text.size() && isLowSurrogate(f.text[f.caret + 1]) ? 2 : 1;
  f.text.erase(f.caret, n);
}

// Only the sign of by counts: one call moves one character, two units for a pair, and does nothing
// at the ends of the text.
void moveCaret(int by) {
  Field& f = s_field;
  if (by < 0 && f.caret > 0) f.caret -= (f.caret >= 2 && isLowSurrogate(f.text[f.caret - 1])) ? 2 : 1;
  if (by > 0 && f.caret < f.text.size()) f.caret += (f.caret + 1 < f.text.size() && isLowSurrogate(f.text[f.caret + 1])) ? 2 : 1;
}

}  // namespace

// Stops at the first bad sequence. out may then hold the part already decoded, so a caller must
// drop it on false. Null is refused; an empty string succeeds with out empty.
bool iphone_textFromUtf8(const char* utf8, std::u16string& out) {
  out.clear();
  if (!utf8) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    uint32_t c = *p;
    int extra = 0;
    uint32_t min = 0;
    if (c < 0x80) extra = 0;
    else if ((c & 0xE0) == 0xC0) extra = 1, c &= 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) extra = 2, c &= 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) extra = 3, c &= 0x07, min = 0x10000;
    else return false;
    ++p;
    // The terminating zero is not a continuation byte, so a sequence cut short is refused before p
    // can run past the end.
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return false;
      c = (c << 6) | (*p & 0x3F);
    }
    // min catches overlong forms: C1 81 decodes to 0x41, below the 0x80 a two-byte sequence must
    // reach.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return true;
}

void iphone_textFieldWindow(const std::u16string& text, size_t caret, float room,
                            int (*width)(const std::u16string&), size_t& first, size_t& last) {
  first = 0;
  last = text.size();
  caret = std::min(caret, text.size());
  // The length is tested first, so a very long text is not measured whole.
  if (text.size() <= kTextFieldWholeUnits && width(text) <= kTextFieldPictureWidth) return;
  const auto low = [&](size_t i) { return i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000; };
  // Back from the caret while the units before it fit the strip, then on
  // from it while the window fits two strips (never splitting a pair).
  first = caret;
  while (first > 0) {
    const size_t at = first >= 2 && low(first - 1) ? first - 2 : first - 1;
    if (float(width(text.substr(at, caret - at))) > room) break;
    first = at;
  }
  last = caret;
  while (last < text.size()) {
    const size_t to = low(last + 1) ? last + 2 : last + 1;
    // Measured from first, so the limit covers both sides of the caret: with a room of 232 and 200
    // used before it, 264 remain after it.
    if (float(width(text.substr(first, to - first))) > 2 * room) break;
    last = to;
  }
}

void iPhoneSDLTextField::s_install() {
  iPhoneInput::Hooks hooks;
  hooks.lockTextField = &lockHook;
  hooks.unlockTextField = &unlockHook;
  hooks.entryText = &entryTextHook;
  iPhoneInput::setHooks(hooks);
  // The view keeps this pointer across s_close, so a reopened window draws the field without a new
  // install.
  iPhoneSDLView::s_setOverlay(&drawField);
}

// The start text is copied up to its zero unit, so the caller's buffer is not needed afterwards.
// The caret goes to the end in either case, also when the previous text is kept.
void iPhoneSDLTextField::s_lock(uiTextEntry_iPhone* entry, const unsigned short* startText) {
  Field& f = s_field;
  if (startText) {
    f.text.clear();
    for (const unsigned short* p = startText; *p; ++p) f.text += static_cast<char16_t>(*p);
  }
  f.caret = f.text.size();
  f.client = entry;
  f.open = true;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
}

// Text and caret stay for a later s_lock without start text. Once open is false, s_insert,
// s_return and s_handle all return false.
void iPhoneSDLTextField::s_unlock() {
  Field& f = s_field;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
  f.client = nullptr;
  f.open = false;
}

bool iPhoneSDLTextField::s_isOpen() { return s_field.open; }
const std::u16string& iPhoneSDLTextField::s_getText() { return s_field.text; }
size_t iPhoneSDLTextField::s_getCaret() { return s_field.caret; }

// Decodes into a separate string first, so a refusal leaves text and caret untouched.
bool iPhoneSDLTextField::s_insert(const char* utf8) {
  Field& f = s_field;
  std::u16string units;
  if (!f.open || !iphone_textFromUtf8(utf8, units)) {
    if (f.open) TW_LOG_WARNING("^Ytext refused (not printable UTF-8)^^\f");
    return false;
  }
  // A character stored as a surrogate pair counts as two units: it still fits at 18 units but is
  // refused at 19.
  if (iphone_getTextInputLimit() && f.text.size() + units.size() > kLimitedLength) return false;
  f.text.insert(f.caret, units);
  f.caret += units.size();
  return true;
}

// Leaves the field open with its text; closing is up to s_unlock. If the client is gone its text
// is not set, but the newline is still queued when there is an input manager, and the result is
// true.
bool iPhoneSDLTextField::s_return() {
  Field& f = s_field;
  if (!f.open) return false;
  if (inpEventMgr* inp = manager())
    inp->addInputEvent(g_iPhoneInst->getIndex(), iPhoneInput::INPUT_TEXT_ENTRY, static_cast<unsigned short>(10), -1);
  if (uiTextEntry_iPhone* client = f.client.get()) {
    if (f.text.empty()) client->setText(nullptr);
    else client->setText(reinterpret_cast<const unsigned short*>(f.text.c_str()));
  }
  return true;
}

bool iPhoneSDLTextField::s_handle(const SDL_Event& e) {
  if (!s_field.open) return false;
  if (e.type == SDL_TEXTINPUT) {
    s_insert(e.text.text);
    return true;
  }
  if (e.type == SDL_TEXTEDITING) return true;
  // Key releases are claimed like presses; other kinds of event, such as the mouse, are left to
  // the caller.
  if (e.type != SDL_KEYDOWN) return e.type == SDL_KEYUP;
  const SDL_Keycode key = e.key.keysym.sym;
  const bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
  switch (key) {
    case SDLK_BACKSPACE: eraseBefore(); return true;
    case SDLK_DELETE: eraseAfter(); return true;
    case SDLK_LEFT: moveCaret(-1); return true;
    case SDLK_RIGHT: moveCaret(1); return true;
    case SDLK_HOME: s_field.caret = 0; return true;
    case SDLK_END: s_field.caret = s_field.text.size(); return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (e.key.keysym.mod & KMOD_ALT) return false;  // Alt+Enter switches full screen
      s_return();
      return true;
    case SDLK_v:
      // A plain v does nothing here, because its character arrives as SDL_TEXTINPUT.
      if (!ctrl) return true;
      // SDL returns a copy that must be freed even when it is empty. A clipboard with a line break
      // is refused whole, since s_insert takes no control characters.
      if (char* clip = SDL_GetClipboardText()) {
        if (*clip) s_insert(clip);
        SDL_free(clip);
      }
      return true;
    default:
      return key != SDLK_F11;  // every other key belongs to the open field
  }
}

// --- The accelerometer -------------------------------------------------------

namespace {

struct Tilt {
  SDL_Sensor* sensor = nullptr;
  double next = 0.0;       // the next sensor reading
  int shakeLeft = 0;       // readings of the shake still to send
  double shakeNext = 0.0;
};
Tilt s_tilt;

void queue(const Vec3f& g) {
  if (inpEventMgr* inp = manager()) inp->addInputEvent(g_iPhoneInst->getIndex(), iPhoneInput::INPUT_ACCELEROMETER, g);
}

}  // namespace

// Takes the first accelerometer that opens, going on past one that fails. Finding none is no
// error: sensor stays null, which is what lets s_handle start a shake.
void iPhoneAccelerometer::s_start(double now) {
  Tilt& t = s_tilt;
  if (t.sensor) return;
  if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
  for (int i = 0; i < SDL_NumSensors(); ++i) {
    if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
    t.sensor = SDL_SensorOpen(i);
    if (t.sensor) break;
  }
  t.next = now;
  TW_LOG_INFO("%s\f",
                              t.sensor ? "reading the accelerometer" : "no accelerometer; F9 shakes");
}

void iPhoneAccelerometer::s_stop() {
  Tilt& t = s_tilt;
  if (t.sensor) SDL_SensorClose(t.sensor);
  if (SDL_WasInit(SDL_INIT_SENSOR)) SDL_QuitSubSystem(SDL_INIT_SENSOR);
  t = Tilt();
}

void iPhoneAccelerometer::s_tick(double now) {
  Tilt& t = s_tilt;
  if (t.sensor && now >= t.next) {
    SDL_SensorUpdate();
    float data[3] = {0.0f, 0.0f, 0.0f};
    // SDL reports metres per second squared, so a device at rest measures about 9.81 and is queued
    // as about 1.
    if (SDL_SensorGetData(t.sensor, data, 3) == 0)
      queue({data[0] / SDL_STANDARD_GRAVITY, data[1] / SDL_STANDARD_GRAVITY, data[2] / SDL_STANDARD_GRAVITY});
    t.next += kInterval;
    // Missed readings are skipped, not made up. Due at 1.000 and ticked at 1.010, the next is due
    // at 1.025; ticked at 1.100 instead, 1.025 is already past and the next becomes 1.125.
    if (t.next <= now) t.next = now + kInterval;
  }
  // A loop, so a late tick sends the overdue readings together. shakeLeft counts down from 6, so
  // even counts give +2.5 and odd ones -2.5, beginning with +2.5.
  while (t.shakeLeft > 0 && now >= t.shakeNext) {
    const float x = (t.shakeLeft % 2 == 0) ? kShakeG : -kShakeG;
    queue({x, 0.0f, 0.0f});
    --t.shakeLeft;
    t.shakeNext += kShakeInterval;
  }
}

bool iPhoneAccelerometer::s_handle(const SDL_Event& e, double now) {
  if (e.type != SDL_KEYDOWN || e.key.keysym.sym != kShakeKey || e.key.repeat) return false;
  // With a sensor open, or during a shake, the key is consumed without effect. A new shake is due
  // at now, so its first reading goes out at the next tick.
  if (!s_tilt.sensor && s_tilt.shakeLeft == 0) {
    s_tilt.shakeLeft = kShakeReadings;
    s_tilt.shakeNext = now;
  }
  return true;
}
