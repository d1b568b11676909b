// The window-layer application: its three child modules, their order each
// frame, the stop when the last window has gone, and the log dialog.
#include "platform/wx/Application.h"

#include "platform/input/inpModule.h"
#include "platform/log/logServer.h"
#include "platform/profile/ProfileList.h"
#include "platform/user/User.h"
#include "platform/system/TimeFrame.h"
#include "platform/wx/DialogModeless.h"
#include "platform/wx/WindowMgr.h"
#include "platform/wx/logClient_Dialog.h"
#include "platform_linux/Platform.h"

// Runs the window layer on top of the base application: start-up adds the input module, profile
// list and window manager as children, and each frame drives them with the step published in
// g_systemFrame. The child maps registered here tie those children to members that the rest of the
// class reads. The constructor installs the hooks through which User::CreateUsers reaches this
// layer. The log dialog is optional and not a child; it is shown at start-up and finally destroyed
// in shutdownMemory.
HX_CLASS_IMPL_EX(wx::Application, "Application", &wx::s_typeInfo, &::Application::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  // name               member              default
  REG_VALUE("DisableLogDialog", m_disableLogDialog, false); REG_FLAGS(VALUE_FLAG_SETTING);
  // These maps fill the members when a matching child is added. _initUsers depends on it: it calls
  // m_profileList->initialize() right after adding the list, without assigning the member itself.
  REG_CHILD_MAP(nullptr, m_windowMgr);
  REG_CHILD_MAP(nullptr, m_inputModule);
  REG_CHILD_MAP(nullptr, m_profileList);
  REG_CHILD_FILTER("inpModule", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("wx::WindowMgr", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("ProfileList", CHILD_FILTER_ALLOW);
}

namespace {

bool hookWxAddUser(::Application* app, User* user) { return app && app->addUser(user); }
// Null for an application that is not a window application; CreateUsers then attaches no device.
inpModule* hookInputModule(::Application* app) {
  wx::Application* wxApp = hxCast<wx::Application>(app);
  return wxApp ? wxApp->getInputModule() : nullptr;
}
const User::AppHooks s_wxUserHooks = {&hookWxAddUser, &hookInputModule};

}  // namespace

namespace wx {

int Application::s_appInstance = 0;

Application::Application(const char* name, int instance, int memoryCategoryCount)
    : ::Application(name, memoryCategoryCount),
      m_logDialog(nullptr),
      m_disableLogDialog(false),
      m_windowMgr(nullptr),
      m_inputModule(nullptr),
      m_profileList(nullptr) {
  s_appInstance = instance;
  // The hook table is static, so the stored pointer stays valid for the whole run.
  User::setAppHooks(&s_wxUserHooks);
}

bool Application::initLogger(bool, bool platformArg) { return _ps_initialize(platformArg); }

// The input module must exist before users do: User::CreateUsers asks for it once, and a user made
// earlier would get no device instance. The null tests keep a second call from adding a child
// twice.
bool Application::_initUsers() {
  if (!m_inputModule) {
    inpModule* module = new inpModule();
    if (!_addDisposableChild(module, nullptr)) {
      TW_LOG_ERROR("Failed to initialize the input module.\f");
      return false;
    }
  }
  if (!m_profileList) {
    ProfileList* list = new ProfileList();
    if (!_addDisposableChild(list, nullptr) || !m_profileList->initialize()) {
      TW_LOG_ERROR("Failed to initialize the profile list.\f");
      return false;
    }
  }
  return ::Application::_initUsers();
}

bool Application::_initialize() {
  if (!::Application::_initialize()) return false;
  if (!m_windowMgr) {
    WindowMgr* manager = new WindowMgr();
    if (!_addDisposableChild(manager, nullptr)) {
      TW_LOG_ERROR("Failed to initialize the window manager.\f");
      return false;
    }
  }
  if (!m_logDialog) return true;
  // A disabled dialog is only asked to close here; joining its thread and destroying it is left to
  // shutdownMemory.
  if (m_disableLogDialog) {
    m_logDialog->setModelessState(MODELESS_CLOSE);
  } else {
    m_logDialog->loadSettings();
    m_logDialog->setVisible(true);
  }
  return true;
}

bool Application::_update() {
  const float step = g_systemFrame.frameTime;
  // A module that does not want to execute is skipped; only an _execute that answers false stops
  // the program.
  if (m_inputModule && m_inputModule->_doExecute() && !m_inputModule->_execute(step)) return false;
  // Stays true when there is no window manager or it does not execute, so neither case counts as
  // the last window closing.
  bool windowsLeft = true;
  if (m_windowMgr && m_windowMgr->_doExecute()) windowsLeft = m_windowMgr->_execute(step);
  if (m_profileList && !m_profileList->update(step)) return false;
  if (!::Application::_update()) return false;
  // Tested only after the profile list and the base update, which therefore still run in the frame
  // that loses the last window.
  if (!windowsLeft) {
    _saveSettings();
    logServer::s_logResetCounts();
    return false;
  }
  _updateCursorVisibility();
  return true;
}

bool Application::_saveSettings() {
  if (m_logDialog) m_logDialog->saveSettings();
  return ::Application::_saveSettings();
}

bool Application::shutdownMemory() {
  _replaceText(m_currentProfile, nullptr);
  _replaceText(m_languageOverride, nullptr);
  const bool clean = MemoryManager::shutdown();
  if (!m_logDialog) return clean;
  // The dialog stays up after an unclean memory shutdown or a logged error; otherwise the dialog's
  // own wait setting decides.
  bool keepOpen = !clean || logServer::s_logCount(logServer::LOG_ERROR) != 0;
  if (!keepOpen)
    if (logClient_Dialog* logger = hxCast<logClient_Dialog>(m_logDialog)) keepOpen = logger->getWaitForLogger();
  if (keepOpen) {
    logServer::s_logSpecial(logServer::LOG_INFORMATION, "^BWaiting on logger...^^\f");
    // Restored first, since a minimised dialog would end the wait below at once.
    m_logDialog->restore();
    m_logDialog->setAlpha(1.0f);
    // Also ends when the dialog's thread is no longer running.
    while (m_logDialog->getModelessState() == MODELESS_RUNNING && !m_logDialog->isMinimized() &&
           m_logDialog->isVisible())
      Platform::Sleep(1.0f);
  }
  // In the close state destroy joins the thread and destroys the window.
  DialogModeless* dialog = m_logDialog;
  m_logDialog = nullptr;
  // A failed dialog keeps its state, because DialogModeless::destroy finishes in that state too. A
  // running one must be moved to close, or destroy would only request the close and return.
  if (dialog->getModelessState() != MODELESS_FAILED) dialog->setModelessState(MODELESS_CLOSE);
  dialog->destroy();
  return clean;
}

}  // namespace wx
