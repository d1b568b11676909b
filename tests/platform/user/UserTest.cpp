// Users: creation through the application's hooks with the handheld's
// device instance, the active device, and the hand-back on destruction.
#include <gtest/gtest.h>

#include "platform/input/device/iPhoneInput.h"
#include "platform/input/inpModule.h"
#include "platform/profile/Profile_iPhone.h"
#include "platform/user/User.h"

namespace {
// The application stand-in: a tree the hooks treat as the application.
objTree* g_app = nullptr;
// Null stands for an application without an input module.
inpModule* g_appInput = nullptr;
// When set, the add hook turns the user away.
bool g_refuse = false;

// The Application pointer is really the objTree that app() cast, so it is cast back before use.
// Nothing here may use it as a real Application.
bool fakeAddUser(Application* app, User* user) {
  return !g_refuse && reinterpret_cast<objTree*>(app)->_addChild(user, nullptr);
}
inpModule* fakeInput(Application*) { return g_appInput; }
// Static storage keeps the hooks valid for as long as User may hold the pointer to them.
const User::AppHooks kHooks = {&fakeAddUser, &fakeInput};

class UserFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    previous = User::getAppHooks();
    User::setAppHooks(&kHooks);
    g_app = new objTree;
    g_appInput = new inpModule;
    ASSERT_TRUE(g_appInput->_initialize());
    g_refuse = false;
  }
  void TearDown() override {
    // The tree goes first: a destroyed user hands its device instance back to the input module,
    // which must still exist then.
    g_app->destroy();
    g_appInput->_terminate();
    g_appInput->destroy();
    g_app = nullptr;
    g_appInput = nullptr;
    User::setAppHooks(previous);
  }
  Application* app() { return reinterpret_cast<Application*>(g_app); }
  const User::AppHooks* previous = nullptr;
};

TEST_F(UserFixture, CreateUsersGivesOneLocalUserTheHandheldInstance) {
  ASSERT_TRUE(User::CreateUsers(app()));
  User* user = g_app->findChild<User>();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->getIndex(), 0);
  // The search continues after the given child, so null means there is no second user.
  EXPECT_EQ(g_app->findChild<User>(user), nullptr);  // exactly one
  inpDeviceInstance* inst = user->findChild<inpDeviceInstance>();
  ASSERT_NE(inst, nullptr);
  EXPECT_STREQ(inst->getDeviceName(), "iPhone");
  EXPECT_EQ(inst->getUser(), user);
  EXPECT_EQ(inst->getNext(), nullptr);  // its only child
  // Activating the instance makes it the user's active device.
  inst->activate();
  EXPECT_EQ(user->getActiveDevice(), inst);
  // Destroying the user gives the instance back to the input module.
  user->destroy();
  // The instance outlives its user, as it has moved back under the module instead of being
  // destroyed with the other's children.
  EXPECT_EQ(inst->getParent(), g_appInput);
}

TEST_F(UserFixture, RefusedUserIsDestroyedAndCreationFails) {
  g_refuse = true;
  EXPECT_FALSE(User::CreateUsers(app()));
  // The refused user must not stay in the tree.
  EXPECT_EQ(g_app->getChildren(), nullptr);
  // With no hooks installed there is nothing to add a user through, so creation fails as well.
  // TearDown puts the previous hooks back.
  User::setAppHooks(nullptr);
  EXPECT_FALSE(User::CreateUsers(app()));
}

TEST_F(UserFixture, WithoutAWindowApplicationNoDeviceIsAttached) {
  inpModule* keep = g_appInput;
  g_appInput = nullptr;
  ASSERT_TRUE(User::CreateUsers(app()));
  // Restored because TearDown terminates and destroys the module through this pointer.
  g_appInput = keep;
  User* user = g_app->findChild<User>();
  ASSERT_NE(user, nullptr);
  // A missing input module is no failure: the user is created, only without a device.
  EXPECT_EQ(user->getChildren(), nullptr);
}

TEST_F(UserFixture, ActiveDeviceOnlyFromOwnChildrenAndClearedOnRemoval) {
  User* a = new User(0);
  User* b = new User(1);
  g_app->_addChild(a, nullptr);
  g_app->_addChild(b, nullptr);
  inpDeviceInstance* inst = g_appInput->acquireDeviceInstance("iPhone");
  ASSERT_NE(inst, nullptr);
  EXPECT_FALSE(a->addInputDeviceInstance(nullptr));
  ASSERT_TRUE(a->addInputDeviceInstance(inst));
  // The call is ignored, since the instance is a child of a and not of b.
  b->setActiveDevice(inst);  // belongs to another user
  EXPECT_EQ(b->getActiveDevice(), nullptr);
  a->setActiveDevice(inst);
  EXPECT_EQ(a->getActiveDevice(), inst);
  objTree* other = new objTree;
  a->_addChild(other, nullptr);
  a->_removeChild(other);  // another child: unchanged
  EXPECT_EQ(a->getActiveDevice(), inst);
  // Removing a child only detaches it, so the test has to destroy it.
  other->destroy();
  // Taking out the active instance clears the pointer, which would otherwise name a device the
  // user no longer has. The instance then has no parent, so the test returns it to the module
  // itself.
  a->_removeChild(inst);
  EXPECT_EQ(a->getActiveDevice(), nullptr);
  g_appInput->releaseDeviceInstance(inst);
}
}  // namespace

namespace {
TEST_F(UserFixture, ProfileKnowsItsUser) {
  User* user = new User(0);
  g_app->_addChild(user, nullptr);
  Profile* first = new Profile_iPhone;
  Profile* second = new Profile_iPhone;
  user->setProfile(first);
  EXPECT_EQ(first->getUser(), user);
  user->setProfile(first);  // again: still this user
  EXPECT_EQ(first->getUser(), user);
  // Replacing a profile updates both sides: the old one loses its user before the new one is
  // checked.
  user->setProfile(second);
  EXPECT_EQ(first->getUser(), nullptr);
  EXPECT_EQ(second->getUser(), user);
  user->setProfile(nullptr);
  EXPECT_EQ(second->getUser(), nullptr);
  EXPECT_EQ(user->getProfile(), nullptr);
  // Setting another profile or null does not destroy the old one, so both are still alive here and
  // belong to the test.
  first->destroy();
  second->destroy();
}
}  // namespace
