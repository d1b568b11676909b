// Auto buttons: buttons that fire themselves once a delay has passed after
// they were shown, publishing the whole seconds left.
#pragma once

#include "engine/ui/uiButton.h"

class uiAutoButton : public uiButton {
  HX_CLASS(uiAutoButton)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiAutoButton() : m_delay(0.0f), m_secondsRemaining(0), m_elapsed(-1.0f), m_locked(false) {}

  // The setter of "AB_Delay": a negative or non-finite delay is refused (logged).
  bool setDelay(float seconds);
  // While locked the button does not fire; clearing the lock queues it so
  // that a countdown already past its delay fires at the next update.
  void setLocked(bool locked);
  bool isLocked() const { return m_locked; }
  int getSecondsRemaining() const { return m_secondsRemaining; }
  float getElapsed() const { return m_elapsed; }

  // Whole seconds: r truncated when 0 or less, rounded up above 0.
  static int s_wholeSecondsUp(float r);

  void _onIdle() override;
  bool _update(float seconds) override;
  bool _keepUpdating() const override;

  float m_delay;            // "AB_Delay"
  int m_secondsRemaining;   // "AB_SecsRemaining"
  float m_elapsed;          // -1: not counting
  bool m_locked;
};
