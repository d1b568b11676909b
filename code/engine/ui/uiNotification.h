// Notifications: windows that count "TransDelay" seconds down once their show
// transition is over, then hide themselves and, once hidden, ask the
// hierarchy to remove them. The countdown does not depend on activation.
#pragma once

#include "engine/ui/uiWindow.h"

class uiNotification : public uiWindow {
  HX_CLASS(uiNotification)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiNotification();
  ~uiNotification() override;

  // Seconds counted since idle; -1 not running, -2 hidden by the countdown.
  float getElapsed() const { return m_elapsed; }
  int32_t getSecondsRemaining() const { return m_secondsRemaining; }
  // Non-finite or negative delays are refused with a log; true otherwise.
  bool setTransDelay(float seconds);

  void _onIdle() override;
  bool _update(float seconds) override;
  void _onHidden() override;
  bool _keepUpdating() const override { return true; }

  float m_transDelay;
  int32_t m_secondsRemaining;

private:
  // Once the countdown's hide is over: the removed flag, so that the
  // hierarchy destroys the window in its next window update.
  void _removeWhenHidden();
  float m_elapsed;
};
