// A person at this device: the holder of input device instances (its
// children) and of the chosen player profile. Users live under the application.
#pragma once

#include "platform/object/objTree.h"

class Application;
class inpDeviceInstance;
class inpModule;
class Profile;

class User : public objTree {
  HX_CLASS(User)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // The application layer sits above this library: it installs these so that
  // CreateUsers can reach Application::addUser and the window application's
  // input module. getInputModule answers null when the application is not a
  // window application (then no device instance is attached).
  struct AppHooks {
    bool (*addUser)(::Application* app, User* user);
    inpModule* (*getInputModule)(::Application* app);
  };
  static void setAppHooks(const AppHooks* hooks) { s_hooks = hooks; }
  static const AppHooks* getAppHooks() { return s_hooks; }

  User() : m_index(0), m_profile(nullptr), m_activeDevice(nullptr) {}
  explicit User(int index) : m_index(index), m_profile(nullptr), m_activeDevice(nullptr) {}

  // Creates the device's one user (index 0), adds it to the application and
  // gives it the input device instance "iPhone" of the input module. False
  // (the user destroyed) when the application refuses it.
  static bool CreateUsers(::Application* app);

  int getIndex() const { return m_index; }
  Profile* getProfile() const { return m_profile; }
  inpDeviceInstance* getActiveDevice() const { return m_activeDevice; }

  // Adds the instance as a child and names this user as its user; false for
  // none or when the instance is refused.
  bool addInputDeviceInstance(inpDeviceInstance* instance);
  // Makes the instance the active device when it is a child of this user.
  void setActiveDevice(inpDeviceInstance* instance);
  // Tells the old profile it has no user, stores the new one (none allowed)
  // and tells it this user is its user.
  void setProfile(Profile* profile);

  // A removed active device leaves the user without one.
  void _removeChild(objNode* child) override;
  // Hands the device instances back to the input module, then destroys the node.
  void destroy() override;

private:
  static const AppHooks* s_hooks;

  int m_index;
  Profile* m_profile;
  inpDeviceInstance* m_activeDevice;
};
