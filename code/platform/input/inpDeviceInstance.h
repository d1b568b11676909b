// One physical copy of an input device, held by a user; events name it by
// its index in the input module. The user layer sits above the input system,
// so what the instance asks of its user goes through installable hooks.
#pragma once

#include "platform/object/objNamedNode.h"

class User;
class inpDevice;

// The rumble mix handed to every device instance once a frame.
struct Rumble {
  float frequency;
  float magnitude;
};

class inpDeviceInstance : public objNamedTree {
  HX_CLASS(inpDeviceInstance)
public:
  // What the input system asks of users; the user layer installs them.
  struct UserHooks {
    // Makes the instance the user's active device instance.
    void (*setActiveDevice)(User* user, inpDeviceInstance* instance);
    // Whether the user has a profile (profile-required handlers need one).
    bool (*hasProfile)(const User* user);
  };
  static void setUserHooks(const UserHooks& hooks);
  // Through the hook; false without a user or a hook.
  static bool userHasProfile(const User* user);

  explicit inpDeviceInstance(inpDevice* device = nullptr);

  // The device's name, or null without a device.
  const char* getDeviceName() const;
  inpDevice* getDevice() const { return m_device; }
  // Slot in the input module's instance table; -1 until the module sets it.
  int getIndex() const { return m_index; }
  void setIndex(int index) { m_index = index; }
  // The user holding the instance (set by the user that adopts it), or null.
  User* getUser() const { return m_user; }
  void setUser(User* user) { m_user = user; }
  // Input is queued for the instance only while it is enabled.
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled) { m_enabled = enabled; }

  // With a user: makes this the user's active device instance.
  void activate();

  // Once a frame, from the input module; nothing on this device.
  virtual void update() {}
  // The frame's rumble mix; nothing on this device.
  virtual void rumble(const Rumble* mix) { (void)mix; }

private:
  inpDevice* m_device;
  int m_index;
  User* m_user;
  bool m_enabled;
};
