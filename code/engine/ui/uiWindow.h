// The top-level window control of a screen: its flags (active, removed,
// hidden, held by a state), its user and its commands, which go to the
// hierarchy's state machine.
#pragma once

#include "engine/ui/uiControl.h"

class User;
class uiHierarchy;

class uiWindow : public uiControl {
  HX_CLASS(uiWindow)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum : unsigned char { WINDOW_ACTIVE = 1, WINDOW_REMOVED = 2, WINDOW_HIDDEN = 4, WINDOW_HELD = 8 };

  uiWindow() : m_user(nullptr), m_windowFlags(0), m_commandsEnabled(true) {}

  const User* _getUser() const { return m_user; }
  void _setUser(const User* user) { m_user = user; }

  // Asks the hierarchy to make this window active (no window when false).
  void setActive(bool active);
  bool isActive() const { return (m_windowFlags & WINDOW_ACTIVE) != 0; }
  // Flags the window for removal; the hierarchy destroys it in its next update.
  void remove() { m_windowFlags |= WINDOW_REMOVED; }
  bool isRemoved() const { return (m_windowFlags & WINDOW_REMOVED) != 0; }
  unsigned char getWindowFlags() const { return m_windowFlags; }
  void setWindowFlag(unsigned char flag, bool on) {
    m_windowFlags = on ? (unsigned char)(m_windowFlags | flag) : (unsigned char)(m_windowFlags & ~flag);
  }

  // Enables or disables the window's commands.
  void _setCommandsEnabled(bool enabled) { m_commandsEnabled = enabled; }
  bool areCommandsEnabled() const { return m_commandsEnabled; }
  // Whether the window takes the command now: its commands are enabled and
  // its class or the hierarchy's state machine supports it.
  bool isCommandSupported(const char* name) override;
  // While its commands are enabled: the window's command functions and its
  // handlers above, then the hierarchy's state machine.
  bool processCommand(const Command* command) override;

  // The nearest hierarchy above the window, or null.
  uiHierarchy* getHierarchy() const;

private:
  const User* m_user;
  unsigned char m_windowFlags;
  bool m_commandsEnabled;
};
