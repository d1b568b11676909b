// Device instances and the hooks through which they reach their users.
#include "platform/input/inpDeviceInstance.h"

#include "platform/input/inpDevice.h"

// Connects device instances to the users above them through one shared set of hooks. setUserHooks
// replaces the whole set; userHasProfile and activate call through it. Until hooks are installed,
// no user counts as having a profile and activate does nothing.
HX_CLASS_IMPL_EX(inpDeviceInstance, "inpDeviceInstance", nullptr, &objNamedTree::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

namespace {
inpDeviceInstance::UserHooks s_userHooks = {nullptr, nullptr};
}

void inpDeviceInstance::setUserHooks(const UserHooks& hooks) { s_userHooks = hooks; }

bool inpDeviceInstance::userHasProfile(const User* user) {
  return user && s_userHooks.hasProfile && s_userHooks.hasProfile(user);
}

inpDeviceInstance::inpDeviceInstance(inpDevice* device)
    : m_device(device), m_index(-1), m_user(nullptr), m_enabled(true) {}

const char* inpDeviceInstance::getDeviceName() const { return m_device ? m_device->getName() : nullptr; }

void inpDeviceInstance::activate() {
  if (m_user && s_userHooks.setActiveDevice) s_userHooks.setActiveDevice(m_user, this);
}
