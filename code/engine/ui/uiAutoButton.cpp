// Auto buttons: the countdown from each showing, the published whole seconds
// and the lock that holds the firing back.
#include "engine/ui/uiAutoButton.h"

#include <cmath>

#include "platform/log/logServer.h"

// name                    member               setter                   default
HX_CLASS_IMPL(uiAutoButton, uiButton) {
  REG_VALUE_SET("AB_Delay",         m_delay,            &uiAutoButton::setDelay, 0.0f);
  REG_VALUE    ("AB_SecsRemaining", m_secondsRemaining, 0);  REG_FLAGS(1);
}

int uiAutoButton::s_wholeSecondsUp(float r) {
  if (!(r > 0.0f)) return std::isfinite(r) ? (int)r : 0;
  return r >= 2147483520.0f ? 0x7fffffff : (int)std::ceil(r);
}

bool uiAutoButton::setDelay(float seconds) {
  if (!std::isfinite(seconds) || seconds < 0.0f) {
    TW_LOG_WARNING("refused delay ^Y%g^^ for ^Y%s^^\f", (double)seconds,
                            getName() ? getName() : "");
    return false;
  }
  m_delay = seconds;
  return true;
}

void uiAutoButton::setLocked(bool locked) {
  if (locked == m_locked) return;
  m_locked = locked;
  // A countdown that ran past its delay while locked left the update list.
  if (!locked) _addToWindowUpdateList();
}

void uiAutoButton::_onIdle() {
  m_elapsed = 0.0f;
  m_secondsRemaining = s_wholeSecondsUp(m_delay);
  uiButton::_onIdle();
}

bool uiAutoButton::_update(float seconds) {
  if (isEnabled() && isRenderOn() && isInputEnabled() && m_elapsed >= 0.0f) {
    m_elapsed += seconds;
    m_secondsRemaining = s_wholeSecondsUp(m_delay - m_elapsed);
    if (!m_locked && m_elapsed >= m_delay) {
      m_secondsRemaining = 0;
      m_elapsed = -1.0f;
      ClassPtr<uiAutoButton> alive(this);
      trigger(nullptr);
      if (!alive.get()) return false;
    }
  }
  return uiButton::_update(seconds);
}

bool uiAutoButton::_keepUpdating() const { return uiButton::_keepUpdating() || m_elapsed < m_delay; }
