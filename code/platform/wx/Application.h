// The window-layer application: adds the input module, the profile list and
// the window manager to the application, runs them each frame in that order,
// stops the program when the last top-level window has gone and looks after
// an optional modeless log dialog.
#pragma once

#include "platform/app/Application.h"

class inpModule;
class ProfileList;

namespace wx {

class DialogModeless;
class WindowMgr;

class Application : public ::Application {
  HX_CLASS(Application)
public:
  // name and memoryCategoryCount go to the base application; instance is
  // kept in s_appInstance.
  Application(const char* name, int instance, int memoryCategoryCount);

  // The platform start-up of the base application (paths, log clients).
  bool initLogger(bool unused, bool platformArg);

  // The base start-up (which adds the input module and the profile list
  // through _initUsers), then the window manager; then the log dialog, if any.
  bool _initialize() override;
  // Releases the two setting texts, shuts the memory down and, with a log
  // dialog, keeps it open for reading when errors were logged.
  bool shutdownMemory() override;
  // The input module, then the profile list, then the base users.
  bool _initUsers() override;
  // The log dialog's settings, then the base settings.
  bool _saveSettings() override;
  // Input module, window manager, profile list, base update; false when a
  // step fails or no top-level window is left.
  bool _update() override;
  virtual void _updateCursorVisibility() {}

  WindowMgr* getWindowMgr() const { return m_windowMgr; }
  inpModule* getInputModule() const { return m_inputModule; }
  ProfileList* getProfileList() const { return m_profileList; }
  DialogModeless* getLogDialog() const { return m_logDialog; }
  // The log dialog the application shows and closes (not owned; none on the device).
  void setLogDialog(DialogModeless* dialog) { m_logDialog = dialog; }
  bool getDisableLogDialog() const { return m_disableLogDialog; }
  void setDisableLogDialog(bool disable) { m_disableLogDialog = disable; }

  static int s_appInstance;

protected:
  DialogModeless* m_logDialog;
  bool m_disableLogDialog;
  WindowMgr* m_windowMgr;
  inpModule* m_inputModule;
  ProfileList* m_profileList;
};

}  // namespace wx
