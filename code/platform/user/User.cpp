// The device's users: creation at start-up, device instances and profile.
#include "platform/user/User.h"

#include "platform/input/inpDeviceInstance.h"
#include "platform/input/inpModule.h"
#include "platform/log/logServer.h"
#include "platform/profile/Profile.h"

// Not creatable by name; objects of this class are not saved.
HX_CLASS_IMPL_EX(User, "User", nullptr, &objTree::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("inpDeviceInstance", CHILD_FILTER_ALLOW);
}

const User::AppHooks* User::s_hooks = nullptr;

// Builds the user in steps that can each be refused. The hooks must be installed first; the
// wx::Application constructor does that.
bool User::CreateUsers(Application* app) {
  if (!app) return false;
  if (!s_hooks || !s_hooks->addUser) {
    TW_LOG_ERROR("^Rthe application has not installed its user hooks.^^\f");
    return false;
  }
  // Only a window application has an input module to take devices from.
  inpModule* input = s_hooks->getInputModule ? s_hooks->getInputModule(app) : nullptr;
  User* user = new User(0);
  if (!user) return false;
  // A refused user has no place under the application, so it is destroyed here.
  if (!s_hooks->addUser(app, user)) {
    user->destroy();
    return false;
  }
  // Without an input module, or without a free instance, the user still exists and the answer is
  // still true.
  if (input) {
    if (inpDeviceInstance* instance = input->acquireDeviceInstance("iPhone")) {
      // An instance the user refuses goes back to the module it was acquired from.
      if (!user->addInputDeviceInstance(instance)) input->releaseDeviceInstance(instance);
    } else {
      TW_LOG_WARNING("no input device instance ^Y%s^^.\f", "iPhone");
    }
  }
  return true;
}

bool User::addInputDeviceInstance(inpDeviceInstance* instance) {
  if (!instance) return false;
  // The user is named only after the child was accepted, so a refused instance is not told of a
  // user that does not hold it.
  if (!_addChild(instance, nullptr)) return false;
  instance->setUser(this);
  return true;
}

void User::setActiveDevice(inpDeviceInstance* instance) {
  if (instance && instance->getParent() == this) m_activeDevice = instance;
}

void User::setProfile(Profile* profile) {
  // Setting the same profile again clears its user and then names this one again, so it ends up
  // unchanged.
  if (m_profile) m_profile->setUser(nullptr);
  m_profile = profile;
  if (m_profile) m_profile->setUser(this);
}

void User::_removeChild(objNode* child) {
  // Cleared before the base call so that m_activeDevice does not outlive the child's place under
  // this user.
  if (child && static_cast<objNode*>(m_activeDevice) == child) m_activeDevice = nullptr;
  objTree::_removeChild(child);
}

void User::destroy() {
  if (inpModule* input = inpModule::getInstance()) {
    // Each pass takes the first instance found, so the loop advances only because the release
    // detaches it from this user.
    while (inpDeviceInstance* instance = findChild<inpDeviceInstance>()) {
      input->releaseDeviceInstance(instance);
      if (instance->getParent() == this) break;  // the module left it here: stop
    }
  }
  objTree::destroy();
}
