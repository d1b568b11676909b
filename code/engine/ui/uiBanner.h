// Banners: windows that count "TransDelay" seconds down once their show
// transition is over and then process the command named "TransCommand"; a
// lock (the state function SetBannerLock) holds the command back.
#pragma once

#include "engine/ui/uiWindow.h"

class uiBanner : public uiWindow {
  HX_CLASS(uiBanner)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiBanner();
  ~uiBanner() override;

  // A locked banner keeps counting and fires in its first update after the
  // lock is cleared.
  void setLock(bool lock) { m_lock = lock; }
  bool isLocked() const { return m_lock; }
  // Seconds counted since idle; -1 while the countdown does not run.
  float getElapsed() const { return m_elapsed; }
  int32_t getSecondsRemaining() const { return m_secondsRemaining; }
  // Non-finite or negative delays are refused with a log; true otherwise.
  bool setTransDelay(float seconds);

  // The whole seconds left as the countdown shows them: r raised to the next
  // whole number while positive, else r truncated towards zero.
  static int32_t _secondsLeft(float r);
  // Stores a countdown delay; a non-finite or negative one is refused with a
  // log line naming the function and the window, and the old one stays.
  static void _setDelay(float& member, float seconds, const char* function, const uiWindow* window);

  void destroy() override;
  void _onIdle() override;
  bool _update(float seconds) override;
  bool _keepUpdating() const override;

  float m_transDelay;
  char* m_transCommand;  // owned by the value system
  int32_t m_secondsRemaining;

private:
  float m_elapsed;
  bool m_lock;
};
