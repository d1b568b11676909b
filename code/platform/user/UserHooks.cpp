// What the layers below ask of users and sessions, installed at start-up:
// the input system's user hooks (active device, profile test) and the state
// machine's host test on Session listeners.
#include "platform/input/inpDeviceInstance.h"
#include "platform/session/Session.h"
#include "platform/state/StateMachine.h"
#include "platform/user/User.h"

namespace {
void userSetActiveDevice(User* user, inpDeviceInstance* instance) {
  if (user) user->setActiveDevice(instance);
}

bool userHasProfile(const User* user) { return user && user->getProfile() != nullptr; }

bool sessionIsHost(const Object* session) {
  return !session || !session->getClass()->isA(&Session::s_typeInfo) || static_cast<const Session*>(session)->isHost();
}

struct InstallUserHooks {
  InstallUserHooks() {
    inpDeviceInstance::UserHooks hooks = {&userSetActiveDevice, &userHasProfile};
    inpDeviceInstance::setUserHooks(hooks);
    StateMachine::setSessionIsHostFunc(&sessionIsHost);
  }
} s_installUserHooks;
}  // namespace
