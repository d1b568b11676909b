// The graphics window's settings and its reactions to window events.
#include "gfx/gfxWindow.h"

#include <cmath>

#include "gfx/gfxInterface.h"

// Keeps the graphics window's fullscreen size and windowed rectangle, and turns window events into
// calls on the owning interface. A side of -1 means unset: the setters let it through, and
// realisation replaces it before the base class realises the window. Move and size events then
// refresh the windowed rectangle while the window is neither fullscreen nor maximised. Minimising
// and destruction suspend the interface, activation resumes it, and the hooks around device
// creation apply the matching style.
static const float kFullscreenDims[2] = {-1.0f, -1.0f};
static const float kWindowedRect[4] = {0.0f, 0.0f, -1.0f, -1.0f};

HX_CLASS_IMPL_EX(gfxWindow, "gfxWindow", nullptr, &wx::InputFrame::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  // name                   member             set function                         default
  REG_VALUE("Fullscreen",           m_fullscreen,     true);                                       REG_FLAGS(VALUE_FLAG_SETTING);
  // Both geometry values go through set functions, so data gets the same cleaning as calls from
  // code.
  REG_VALUE_SET("FullscreenDimensions", m_fullscreenDims, &gfxWindow::_setFullscreenDimsValue, kFullscreenDims); REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("WindowedRect",     m_windowedRect,   &gfxWindow::_setWindowedRectValue,  kWindowedRect);   REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE("WaitForVSync",         m_waitForVSync,   true);                                       REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE("TripleBuffered",       m_tripleBuffered, false);                                      REG_FLAGS(VALUE_FLAG_SETTING);
  REG_ENUM("MultisampleType",       m_multisample,    gfx::s_cvt_e_MultisampleType_, gfx::MST_NONE); REG_FLAGS(VALUE_FLAG_SETTING);
}

gfxWindow::gfxWindow()
    : m_interface(nullptr),
      m_resizeLock(false),
      m_moveLock(false),
      m_normalDims{800.0f, 600.0f},
      m_wideDims{1024.0f, 768.0f},
      m_windowedDims{800.0f, 600.0f},
      m_fullscreen(true),
      m_fullscreenDims{-1.0f, -1.0f},
      m_windowedRect{0.0f, 0.0f, -1.0f, -1.0f},
      m_waitForVSync(true),
      m_tripleBuffered(false),
      m_multisample(gfx::MST_NONE) {}

void gfxWindow::setDefaultDims(Vec2f normal, Vec2f wide, Vec2f windowed) {
  m_normalDims[0] = normal.x;
  m_normalDims[1] = normal.y;
  m_wideDims[0] = wide.x;
  m_wideDims[1] = wide.y;
  m_windowedDims[0] = windowed.x;
  m_windowedDims[1] = windowed.y;
}

namespace {
// A side read from data: finite and not below -1, else the unset -1.
float sanitiseSide(float v) { return (std::isfinite(v) && v >= 0.0f) ? v : -1.0f; }
}  // namespace

bool gfxWindow::setFullscreenDimensions(const Vec2f& dims) {
  // Each side is judged alone: (1280, -5) is stored as (1280, -1), which realisation then treats
  // as unset.
  m_fullscreenDims[0] = sanitiseSide(dims.x);
  m_fullscreenDims[1] = sanitiseSide(dims.y);
  return true;
}

bool gfxWindow::_setFullscreenDimsValue(const float* dims) { return setFullscreenDimensions(Vec2f{dims[0], dims[1]}); }

bool gfxWindow::setWindowedRect(const Rectf& rect) {
  float r[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
  // A side that is not finite falls back to its own default: 0 for left and top, -1 for right and
  // bottom.
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(r[i])) r[i] = kWindowedRect[i];
  // Right and bottom of -1 mean "not set yet" (the position and dimensions
  // fill them in at realisation); any other inverted side is clamped.
  if (r[2] != -1.0f && r[2] < r[0]) r[2] = r[0];
  // The -1 test must come first, or a top of 0 would clamp the marker to 0 and realisation would
  // no longer see it. With top 50, a bottom of 20 becomes 50, giving height 0.
  if (r[3] != -1.0f && r[3] < r[1]) r[3] = r[1];
  for (int i = 0; i < 4; ++i) m_windowedRect[i] = r[i];
  return true;
}

bool gfxWindow::_setWindowedRectValue(const float* rect) {
  return setWindowedRect(Rectf{rect[0], rect[1], rect[2], rect[3]});
}

Vec2f gfxWindow::getFullscreenDims() const {
  Rectf client;
  getClientRect(client);
  return {client.width(), client.height()};
}

Vec2f gfxWindow::getWindowedDims() const {
  if (isMaximized()) return getFullscreenDims();
  return {m_windowedRect[2] - m_windowedRect[0], m_windowedRect[3] - m_windowedRect[1]};
}

// Turns position and size into edges: (100, 50) with 800 x 600 gives 100, 50, 900, 650.
void gfxWindow::_storeWindowedRect() {
  const Vec2f p = getPosition();
  const Vec2f d = getDimensions();
  m_windowedRect[0] = p.x;
  m_windowedRect[1] = p.y;
  m_windowedRect[2] = p.x + d.x;
  m_windowedRect[3] = p.y + d.y;
}

void gfxWindow::fullscreen() {
  if (isFullscreen()) return;
  // Set before the interface is told, because device creation chooses the style from this flag.
  m_fullscreen = true;
  if (m_interface) m_interface->_onSize();
}

// Leaving fullscreen takes one call and does not reach the base restore; a further call, now
// windowed, does.
void gfxWindow::restore() {
  if (isFullscreen()) {
    m_fullscreen = false;
    if (m_interface) m_interface->_onSize();
  } else {
    wx::InputFrame::restore();
  }
}

bool gfxWindow::_onSize(wx::EventSize_t* event) {
  if (m_interface) m_interface->_onSize();
  const bool handled = wx::InputFrame::_onSize(event);
  // Skipped in fullscreen or when maximised, so the rectangle to return to is not overwritten by
  // the large one.
  if (!isFullscreen() && !isMaximized()) _storeWindowedRect();
  return handled;
}

bool gfxWindow::_onMove(wx::EventMove_t* event) {
  if (m_interface) m_interface->_onMove();
  const bool handled = wx::InputFrame::_onMove(event);
  if (!isFullscreen() && !isMaximized()) _storeWindowedRect();
  return handled;
}

bool gfxWindow::_onMinimize() {
  if (m_interface) m_interface->suspend(true);
  m_resizeLock = true;
  return wx::InputFrame::_onMinimize();
}

bool gfxWindow::_onRestore() {
  m_resizeLock = false;
  m_moveLock = false;
  return wx::InputFrame::_onRestore();
}

// Maximising is turned into fullscreen, and the base handler is not called.
bool gfxWindow::_onMaximize() {
  fullscreen();
  return true;
}

bool gfxWindow::_onActivate(wx::EventActivate_t* event) {
  // In fullscreen the move and resize locks are released whether or not the window is active; a
  // windowed one keeps them here.
  if (isFullscreen() && !isActive()) _onRestore();
  if (isActive()) {
    if (isFullscreen()) _onRestore();
    if (m_interface && !isMinimized()) m_interface->suspend(false);
  }
  return wx::InputFrame::_onActivate(event);
}

void gfxWindow::_destroy() {
  // Drawing is suspended while the window still exists.
  if (m_interface) m_interface->suspend(true);
  wx::InputFrame::_destroy();
}

bool gfxWindow::_realize() {
  // One unset side is enough to ask for defaults for the pair.
  if (m_fullscreenDims[0] == -1.0f || m_fullscreenDims[1] == -1.0f) _setDefaultFullscreenDims();
  if (m_windowedRect[2] == -1.0f || m_windowedRect[3] == -1.0f) {
    if (!_getParentWindow()) _setDefaultWindowedDims();
    // All four sides are replaced, so a configured left and top are lost when right or bottom was
    // unset.
    _storeWindowedRect();
  }
  return wx::InputFrame::_realize();
}

void gfxWindow::_preDeviceCreate() {
  if (!isFullscreen()) {
    // The base version is named explicitly, as this class's own setWindowedRect only stores the
    // numbers.
    wx::Window::setWindowedRect(getWindowedRect());
    setWindowedStyle();
    return;
  }
  if (!isMaximized()) _storeWindowedRect();
  setFullscreenStyle();
  // Uses the configured size; getFullscreenDims would measure the current client rectangle
  // instead.
  setFullscreenDims(getPosition(), getFullscreenDimensions());
}

void gfxWindow::_postDeviceCreate() {
  if (isFullscreen()) activate();
}
