// Banners: the countdown from idle to the command "TransCommand".
#include "engine/ui/uiBanner.h"

#include <cmath>

#include "platform/event/Event.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

// name                member              setter                   default
HX_CLASS_IMPL(uiBanner, uiWindow) {
  REG_VALUE_SET("TransDelay",       m_transDelay,       &uiBanner::setTransDelay, 0.0f);
  REG_VALUE    ("TransCommand",     m_transCommand);
  REG_VALUE    ("SecondsRemaining", m_secondsRemaining, 0);                         REG_FLAGS(1);
}

// The elapsed time starts at -1, so nothing counts before the first _onIdle().
uiBanner::uiBanner()
    : m_transDelay(0.0f), m_transCommand(nullptr), m_secondsRemaining(0), m_elapsed(-1.0f), m_lock(false) {}

uiBanner::~uiBanner() {}

void uiBanner::destroy() {
  MemoryManager::Free(MEM_MAIN, m_transCommand);
  m_transCommand = nullptr;
  uiWindow::destroy();
}

void uiBanner::_setDelay(float& member, float seconds, const char* function, const uiWindow* window) {
  if (!std::isfinite(seconds) || seconds < 0.0f) {
    TW_LOG_WARNING("%s(): ^Y%s^^: refused delay %g\f", function,
                            window->getName() ? window->getName() : "", (double)seconds);
    return;
  }
  member = seconds;
}

bool uiBanner::setTransDelay(float seconds) {
  _setDelay(m_transDelay, seconds, "uiBanner::setTransDelay", this);
  return true;
}

int32_t uiBanner::_secondsLeft(float r) {
  // For example, 2.3 gives 3, 2.0 stays 2 and -0.5 gives 0. The comparison keeps exact whole
  // numbers from being raised.
  const int32_t whole = (int32_t)r;  // truncation towards zero
  return (r > 0.0f && (float)whole != r) ? whole + 1 : whole;
}

void uiBanner::_onIdle() {
  // Each return to idle restarts the countdown from the full delay, even after it has fired.
  m_elapsed = 0.0f;
  m_secondsRemaining = _secondsLeft(m_transDelay);
  uiWindow::_onIdle();
  _addToWindowUpdateList();
}

bool uiBanner::_update(float seconds) {
  // While the window is inactive or has no command the elapsed time stands still; the countdown is
  // paused, not reset.
  if (isActive() && m_transCommand && *m_transCommand && m_elapsed >= 0.0f) {
    m_elapsed += seconds;
    m_secondsRemaining = _secondsLeft(m_transDelay - m_elapsed);
    // Under a lock the time runs on past the delay, so the published seconds can turn negative: a
    // delay of 5 with 7.5 elapsed shows -2.
    if (!m_lock && m_elapsed >= m_transDelay) {
      m_secondsRemaining = 0;
      // Ended before the command is processed, so that a countdown restarted by the command is not
      // overwritten afterwards.
      m_elapsed = -1.0f;
      Command command(m_transCommand);
      processCommand(&command);
    }
  }
  return uiWindow::_update(seconds);
}

bool uiBanner::_keepUpdating() const { return uiWindow::_keepUpdating() || m_elapsed < m_transDelay; }
