// Notifications: shown, counting, hiding, removed.
#include "engine/ui/uiNotification.h"

#include "engine/ui/uiBanner.h"

// name                member              setter                         default
HX_CLASS_IMPL(uiNotification, uiWindow) {
  REG_VALUE_SET("TransDelay",       m_transDelay,       &uiNotification::setTransDelay, 0.0f);
  REG_VALUE    ("SecondsRemaining", m_secondsRemaining, 0);                               REG_FLAGS(1);
}

namespace {
constexpr float kNotRunning = -1.0f;
constexpr float kHiddenByCountdown = -2.0f;
}  // namespace

uiNotification::uiNotification() : m_transDelay(0.0f), m_secondsRemaining(0), m_elapsed(kNotRunning) {}

uiNotification::~uiNotification() {}

bool uiNotification::setTransDelay(float seconds) {
  uiBanner::_setDelay(m_transDelay, seconds, "uiNotification::setTransDelay", this);
  return true;
}

void uiNotification::_onIdle() {
  m_elapsed = 0.0f;
  uiWindow::_onIdle();
  _addToWindowUpdateList();
}

bool uiNotification::_update(float seconds) {
  if (!isShowEffectPlaying() && m_elapsed >= 0.0f) {
    m_elapsed += seconds;
    m_secondsRemaining = uiBanner::_secondsLeft(m_transDelay - m_elapsed);
    if (m_elapsed >= m_transDelay) {
      m_secondsRemaining = 0;
      m_elapsed = kHiddenByCountdown;
      setRender(false, true);
    }
  } else {
    _removeWhenHidden();
  }
  return uiWindow::_update(seconds);
}

// A window that is not drawn gets no update, so the end of the hide asks for
// the removal as well.
void uiNotification::_onHidden() {
  uiWindow::_onHidden();
  _removeWhenHidden();
}

void uiNotification::_removeWhenHidden() {
  if (m_elapsed == kHiddenByCountdown && !isHideEffectPlaying() && !isRenderOn()) setWindowFlag(WINDOW_REMOVED, true);
}
