// Windows and controls: stored properties forwarded to the platform half once
// realised, and the realisation order (window, child windows, post-realise).
#include "platform/wx/Window.h"

#include "platform_linux/host/iPhoneHooks.h"

// Stores the window properties and passes each to a virtual platform hook once the window is
// realised. Until then a setter only stores; realize() runs _realize, the child windows and
// _postRealize in that order. The registered values name the same setters or thin wrappers around
// them, so loaded values and direct calls take one path.
static const float kZero2[2] = {0.0f, 0.0f};

HX_CLASS_IMPL_EX(wx::Window, "Window", &wx::s_typeInfo, &wx::Base::s_typeInfo, HX_ALLOC, 0) {
  // name              member              set function                          default
  REG_VALUE_SET("Position",       m_position,       &wx::Window::_setPositionValue,   kZero2);
  REG_VALUE_SET("Dimensions",     m_dimensions,     &wx::Window::_setDimensionsValue, kZero2);
  REG_VALUE_SET("Visible",        m_visible,        &wx::Window::setVisible,          true);
  REG_VALUE_SET("Alpha",          m_alpha,          &wx::Window::setAlpha,            1.0f);
  REG_VALUE_SET("HorzScrollbars", m_horzScrollbars, &wx::Window::setHorzScrollbars,   false);
  REG_VALUE_SET("VertScrollbars", m_vertScrollbars, &wx::Window::setVertScrollbars,   false);
  REG_VALUE_SET("Border",         m_border,         &wx::Window::setBorder,           false);
  REG_CHILD_FILTER("wx::Control", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(wx::Control, "Control", &wx::s_typeInfo, &wx::Window::s_typeInfo, HX_ALLOC, 0) {}

namespace wx {

Window::Window()
    : m_nativeWindow(nullptr),
      m_nativeParent(nullptr),
      m_realized(false),
      m_position{0.0f, 0.0f},
      m_dimensions{0.0f, 0.0f},
      m_visible(true),
      m_alpha(1.0f),
      m_horzScrollbars(false),
      m_vertScrollbars(false),
      m_border(false) {}

bool Window::realize() {
  if (m_realized) return true;
  // A failure here leaves m_realized false, so realize() can be called again.
  if (!_realize()) return false;
  for (objNode* child = getChildren(); child; child = child->getNext())
    if (Window* w = hxCast<Window>(child)) w->realize();
  // Set after the children but before _postRealize, so setters called on this window from that
  // step on reach the platform.
  m_realized = true;
  return _postRealize();
}

void Window::destroy() {
  // The platform half goes first, while the object and its tree links still exist; callers treat
  // the window as gone after the tree's destroy.
  _destroy();
  objNamedTree::destroy();
}

bool Window::_realize() {
  activate();
  return true;
}

bool Window::_postRealize() {
  // Alpha and visibility set before realisation were only stored, so they are sent now.
  _setAlpha(m_alpha);
  _setVisible(m_visible);
  return true;
}

void* Window::_getParentWindow() const {
  // A top-level window sits under the window manager, which is not a Window, so it answers
  // m_nativeParent.
  if (const Window* parent = hxCast<Window>(getParent())) return parent->m_nativeWindow;
  return m_nativeParent;
}

bool Window::setPosition(Vec2f position) {
  // The hook runs before the store, so getPosition() still answers the old position inside it.
  if (m_realized) _setPosition(position);
  m_position[0] = position.x;
  m_position[1] = position.y;
  return true;
}

bool Window::setDimensions(Vec2f dimensions) {
  if (m_realized) _setDimensions(dimensions);
  m_dimensions[0] = dimensions.x;
  m_dimensions[1] = dimensions.y;
  return true;
}

bool Window::_setPositionValue(const float* xy) { return xy ? setPosition({xy[0], xy[1]}) : false; }
bool Window::_setDimensionsValue(const float* wh) { return wh ? setDimensions({wh[0], wh[1]}) : false; }

bool Window::setVisible(bool visible) {
  if (m_realized) _setVisible(visible);
  m_visible = visible;
  return true;
}

bool Window::setAlpha(float alpha) {
  if (m_realized) _setAlpha(alpha);
  m_alpha = alpha;
  return true;
}

bool Window::setHorzScrollbars(bool on) {
  if (m_realized) _setHorzScrollbars(on);
  m_horzScrollbars = on;
  return true;
}

bool Window::setVertScrollbars(bool on) {
  if (m_realized) _setVertScrollbars(on);
  m_vertScrollbars = on;
  return true;
}

bool Window::setBorder(bool on) {
  if (m_realized) _setBorder(on);
  m_border = on;
  return true;
}

void Window::getClientRect(Rectf& rect) const {
  rect.x0 = 0.0f;
  rect.y0 = 0.0f;
  // The rectangle is the whole screen, whatever m_dimensions holds.
  rect.x1 = static_cast<float>(g_iPhone_ScreenInfo.width);
  rect.y1 = static_cast<float>(g_iPhone_ScreenInfo.height);
}

}  // namespace wx
