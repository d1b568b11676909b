// SDL fingers and the mouse as the handheld's touches.
#include "platform_linux/host/sdl/iPhoneTouchCapture.h"

#include <SDL2/SDL.h>

#include <cmath>

#include "platform/input/device/iPhoneInput.h"
#include "platform/input/inpEventMgr.h"
#include "platform/wx/InputFrame.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"

namespace {

enum e_Source { SOURCE_NONE = 0, SOURCE_FINGER = 1, SOURCE_MOUSE = 2 };

struct Finger {
  e_Source source = SOURCE_NONE;
  SDL_TouchID touch = 0;
  SDL_FingerID id = 0;  // SDL's finger id, or the mouse finger's index
  Vec2f at = {0.0f, 0.0f};
  Vec2f prev = {0.0f, 0.0f};
  int phase = INP_TOUCH_NONE;  // this report's phase
  int taps = 1;
  bool primary = false;
  Vec2f offset = {0.0f, 0.0f};  // mouse fingers: from the pointer's point
};

Finger s_fingers[iPhoneTouchCapture::kMaxFingers];
// The pointer's point at the mouse press (the centre of a pinch).
Vec2f s_pressAt = {0.0f, 0.0f};
bool s_mirror = false;  // the mouse fingers are a pinch (mirrored about the press)
// The last lift-off of an SDL finger, for tap counting.
Vec2f s_liftAt = {0.0f, 0.0f};
Uint32 s_liftTicks = 0;
int s_liftTaps = 0;

int down() {
  int n = 0;
  for (const Finger& f : s_fingers) n += f.source != SOURCE_NONE;
  return n;
}

Finger* find(e_Source source, SDL_TouchID touch, SDL_FingerID id) {
  for (Finger& f : s_fingers)
    if (f.source == source && f.touch == touch && f.id == id) return &f;
  return nullptr;
}

Finger* freeSlot() {
  for (Finger& f : s_fingers)
    if (f.source == SOURCE_NONE) return &f;
  return nullptr;
}

// Sends one report of every tracked finger, the ones this report does not
// change as stationary, then forgets the ended ones.
void send(e_inpAction action) {
  inpEventMgr* manager = iphone_getActiveInputManager();
  wx::InputFrame* frame = iphone_getActiveInputFrame();
  if (!manager || !g_iPhoneInst) return;
  inpTouchList* touches = new inpTouchList;
  int remaining = 0;
  for (Finger& f : s_fingers) {
    if (f.source == SOURCE_NONE) continue;
    inpTouch* t = new inpTouch;
    t->m_phase = f.phase == INP_TOUCH_NONE ? INP_TOUCH_STATIONARY : f.phase;
    t->m_primary = f.primary;
    t->m_tapCount = f.taps;
    t->m_location = f.at;
    t->m_prevLocation = f.prev;
    t->m_platformTouch = &f;
    touches->append(t);
    if (t->m_phase != INP_TOUCH_ENDED) ++remaining;
  }
  if (action == INP_ACTION_TOUCH_BEGAN) {
    g_iPhoneHasTouches = 1;
    if (frame) frame->update();
  }
  manager->addInputEvent(g_iPhoneInst->getIndex(), iPhoneInput::INPUT_SCREEN, action, touches);
  if (action == INP_ACTION_TOUCH_ENDED) {
    if (remaining == 0) g_iPhoneHasTouches = 0;
    if (frame) frame->update();
  }
  for (Finger& f : s_fingers) {
    if (f.phase == INP_TOUCH_ENDED) f = Finger();
    else if (f.source != SOURCE_NONE) {
      f.phase = INP_TOUCH_NONE;
      f.prev = f.at;
    }
  }
}

// A window position (window coordinates) as a point; false in the bars.
bool toPoint(float wx, float wy, Vec2f& point) {
  return iphone_windowToPoint(iPhoneSDLView::s_picture(), iPhoneSDLView::s_pixelRatio(), wx, wy, point.x, point.y);
}

Vec2f clampPoint(Vec2f p) {
  const float maxX = std::nextafter(480.0f, 0.0f), maxY = std::nextafter(320.0f, 0.0f);
  return {p.x < 0.0f ? 0.0f : (p.x > maxX ? maxX : p.x), p.y < 0.0f ? 0.0f : (p.y > maxY ? maxY : p.y)};
}

// --- SDL fingers -------------------------------------------------------------

// SDL gives finger positions normalised to the window.
bool fingerPoint(const SDL_TouchFingerEvent& e, Vec2f& point) {
  int w = 0, h = 0;
  if (SDL_Window* window = SDL_GetWindowFromID(iPhoneSDLView::s_windowId())) SDL_GetWindowSize(window, &w, &h);
  return toPoint(e.x * static_cast<float>(w), e.y * static_cast<float>(h), point);
}

void fingerDown(const SDL_TouchFingerEvent& e) {
  Vec2f p;
  if (find(SOURCE_FINGER, e.touchId, e.fingerId) || !fingerPoint(e, p)) return;
  Finger* f = freeSlot();
  if (!f) return;
  const bool first = down() == 0;
  const Uint32 now = SDL_GetTicks();
  const float dx = p.x - s_liftAt.x, dy = p.y - s_liftAt.y;
  const bool again = s_liftTaps > 0 && now - s_liftTicks <= static_cast<Uint32>(iPhoneTouchCapture::kTapSeconds * 1000) &&
                     dx * dx + dy * dy <= iPhoneTouchCapture::kTapDistance * iPhoneTouchCapture::kTapDistance;
  *f = Finger();
  f->source = SOURCE_FINGER;
  f->touch = e.touchId;
  f->id = e.fingerId;
  f->at = f->prev = p;
  f->phase = INP_TOUCH_BEGAN;
  f->taps = again ? s_liftTaps + 1 : 1;
  f->primary = first;
  send(INP_ACTION_TOUCH_BEGAN);
}

void fingerMove(const SDL_TouchFingerEvent& e, bool up) {
  Finger* f = find(SOURCE_FINGER, e.touchId, e.fingerId);
  if (!f) return;
  Vec2f p;
  fingerPoint(e, p);  // clamped when it left the picture
  f->at = p;
  if (up) {
    f->phase = INP_TOUCH_ENDED;
    s_liftAt = p;
    s_liftTicks = SDL_GetTicks();
    s_liftTaps = f->taps;
    send(INP_ACTION_TOUCH_ENDED);
  } else {
    f->phase = INP_TOUCH_MOVED;
    send(INP_ACTION_TOUCH_MOVED);
  }
}

// --- The mouse ----------------------------------------------------------------

// Places the mouse fingers for the pointer at p: each keeps its offset from
// the pointer, except the second finger of a pinch, which mirrors the first
// about the press point.
void placeMouseFingers(Vec2f p) {
  const Vec2f first = {p.x + s_fingers[0].offset.x, p.y + s_fingers[0].offset.y};
  for (Finger& f : s_fingers) {
    if (f.source != SOURCE_MOUSE) continue;
    if (s_mirror && f.id == 1) f.at = clampPoint({2.0f * s_pressAt.x - first.x, 2.0f * s_pressAt.y - first.y});
    else f.at = clampPoint({p.x + f.offset.x, p.y + f.offset.y});
  }
}

void mouseDown(const SDL_MouseButtonEvent& e) {
  Vec2f p;
  if (e.button != SDL_BUTTON_LEFT || down() > 0 || !toPoint(static_cast<float>(e.x), static_cast<float>(e.y), p)) return;
  const SDL_Keymod mod = SDL_GetModState();
  const bool ctrl = (mod & KMOD_CTRL) != 0, shift = (mod & KMOD_SHIFT) != 0;
  const int count = ctrl ? (shift ? 3 : 2) : 1;
  s_pressAt = p;
  s_mirror = ctrl && !shift;
  for (int i = 0; i < count; ++i) {
    Finger& f = s_fingers[i];
    f = Finger();
    f.source = SOURCE_MOUSE;
    f.id = i;
    f.taps = e.clicks > 0 ? e.clicks : 1;
    f.primary = i == 0;
    f.phase = INP_TOUCH_BEGAN;
    // A pinch starts with its fingers kPinchSpan either side of the press;
    // three fingers stand in a row.
    f.offset = {s_mirror ? -iPhoneTouchCapture::kPinchSpan : iPhoneTouchCapture::kTrioSpacing * static_cast<float>(i),
                0.0f};
  }
  placeMouseFingers(p);
  for (int i = 0; i < count; ++i) s_fingers[i].prev = s_fingers[i].at;
  send(INP_ACTION_TOUCH_BEGAN);
}

bool mouseDown() {
  for (const Finger& f : s_fingers)
    if (f.source == SOURCE_MOUSE) return true;
  return false;
}

void mouseMove(float x, float y, bool up) {
  if (!mouseDown()) return;
  Vec2f p;
  toPoint(x, y, p);
  placeMouseFingers(p);
  for (Finger& f : s_fingers)
    if (f.source == SOURCE_MOUSE) f.phase = up ? INP_TOUCH_ENDED : INP_TOUCH_MOVED;
  send(up ? INP_ACTION_TOUCH_ENDED : INP_ACTION_TOUCH_MOVED);
}

// A wheel notch: two fingers kWheelSpan either side of the pointer go down,
// move kWheelStep apart (up) or together (down) per notch, and lift.
void wheel(const SDL_MouseWheelEvent& e) {
  if (down() > 0 || e.y == 0) return;
  Vec2f p;
  if (!toPoint(static_cast<float>(e.mouseX), static_cast<float>(e.mouseY), p)) return;
  const int notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
  const float span = iPhoneTouchCapture::kWheelSpan;
  const float end = span + iPhoneTouchCapture::kWheelStep * static_cast<float>(notches);
  const float last = end < 1.0f ? 1.0f : end;
  for (int i = 0; i < 2; ++i) {
    Finger& f = s_fingers[i];
    f = Finger();
    f.source = SOURCE_MOUSE;
    f.id = i;
    f.primary = i == 0;
    f.phase = INP_TOUCH_BEGAN;
    f.at = f.prev = clampPoint({p.x + (i == 0 ? -span : span), p.y});
  }
  send(INP_ACTION_TOUCH_BEGAN);
  for (int i = 0; i < 2; ++i) {
    s_fingers[i].at = clampPoint({p.x + (i == 0 ? -last : last), p.y});
    s_fingers[i].phase = INP_TOUCH_MOVED;
  }
  send(INP_ACTION_TOUCH_MOVED);
  for (int i = 0; i < 2; ++i) s_fingers[i].phase = INP_TOUCH_ENDED;
  send(INP_ACTION_TOUCH_ENDED);
}

}  // namespace

bool iPhoneTouchCapture::s_handle(const SDL_Event& e) {
  const bool active = iphone_getActiveInputManager() != nullptr;
  switch (e.type) {
    case SDL_FINGERDOWN:
      if (active) fingerDown(e.tfinger);
      return true;
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      if (active) fingerMove(e.tfinger, e.type == SDL_FINGERUP);
      return true;
    case SDL_MOUSEBUTTONDOWN:
      if (active && e.button.which != SDL_TOUCH_MOUSEID) mouseDown(e.button);
      return true;
    case SDL_MOUSEBUTTONUP:
      if (active && e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        mouseMove(static_cast<float>(e.button.x), static_cast<float>(e.button.y), true);
      return true;
    case SDL_MOUSEMOTION:
      if (active && e.motion.which != SDL_TOUCH_MOUSEID)
        mouseMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), false);
      return true;
    case SDL_MOUSEWHEEL:
      if (active && e.wheel.which != SDL_TOUCH_MOUSEID) wheel(e.wheel);
      return true;
    default:
      return false;
  }
}

void iPhoneTouchCapture::s_endAll() {
  if (down() == 0) return;
  for (Finger& f : s_fingers)
    if (f.source != SOURCE_NONE) f.phase = INP_TOUCH_ENDED;
  if (iphone_getActiveInputManager()) send(INP_ACTION_TOUCH_ENDED);
  for (Finger& f : s_fingers) f = Finger();
}

int iPhoneTouchCapture::s_fingersDown() { return down(); }
