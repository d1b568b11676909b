// Input sprites: the picture of a binding is the device's animation and the
// sub-animation named after the input behind the first "."; anything else
// hides the sprite. The trigger is the nearest one above and is forgotten
// when its subtree is left.
#include <gtest/gtest.h>

#include "VisualTestSupport.h"
#include "engine/ui/uiInputSprite.h"
#include "engine/ui/uiRootFrame.h"
#include "engine/ui/uiTrigger.h"
#include "platform/input/inpDevice.h"

namespace {

// A device with a name and no inputs.
class NamedDevice : public inpDeviceExplicit {
public:
  explicit NamedDevice(const char* name) : inpDeviceExplicit(name) {}
  bool _addInputs() override { return true; }
};

class InputSpriteTest : public VisualTest {
protected:
  void SetUp() override {
    VisualTest::SetUp();
    if (HasFatalFailure()) return;
    writeImage("keys.png", 8, 8);
    path = writeText("keys.spr",
                     "gfxSprite Keys\n{\n"
                     "\tgfxSprite::Material M { Image = ~./keys.png; MipMaps = false; }\n"
                     "\tgfxSprite::Anim iPhone { gfxSprite::SubAnim Screen { gfxSprite::Frame { Rect = [0.0, 0.0, 1.0, 1.0]; } } }\n"
                     "\tgfxSprite::Anim Pad { gfxSprite::SubAnim A { gfxSprite::Frame { Rect = [0.0, 0.0, 0.5, 0.5]; } } }\n"
                     "}\n");
  }
  uiInputSprite* keys() {
    auto* s = add<uiInputSprite>(-1.0f, -1.0f);
    EXPECT_TRUE(s->setSprite(ref(path))) << logText();
    return s;
  }
  std::string path;
  NamedDevice phone{"iPhone"};
  NamedDevice pad{"Pad"};
};

TEST_F(InputSpriteTest, ABindingShowsTheDevicePictureOfItsInput) {
  struct Case {
    const char* name;
    const inpDevice* device;
    const char* binding;
    bool loaded;
    bool found;
    const char* anim;
    const char* sub;
  };
  const Case kCases[] = {
      {"touch screen on the phone", &phone, "iPhone.Screen", true, true, "iPhone", "Screen"},
      {"the pad's button", &pad, "Pad.A", true, true, "Pad", "A"},
      {"an input the device animation lacks", &phone, "iPhone.Tilt", true, false, nullptr, nullptr},
      {"only the device's own name is looked up", &phone, "Mouse.Screen", true, true, "iPhone", "Screen"},
      {"a binding without a dot", &phone, "Screen", true, false, nullptr, nullptr},
      {"no binding", &phone, nullptr, true, false, nullptr, nullptr},
      {"no device", nullptr, "iPhone.Screen", true, false, nullptr, nullptr},
      {"no sprite loaded", &phone, "iPhone.Screen", false, false, nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uiInputSprite* s = c.loaded ? keys() : add<uiInputSprite>(-1.0f, -1.0f);
    EXPECT_FALSE(s->isRenderOn());  // hidden until a picture is found
    EXPECT_EQ(s->_showBinding(c.device, c.binding), c.found);
    EXPECT_EQ(s->isFound(), c.found);
    EXPECT_EQ(s->isRenderOn(), c.found);
    if (c.found) {
      step(0.0f);
      EXPECT_STREQ(s->getAnim(), c.anim);
      EXPECT_STREQ(s->getSubAnim(), c.sub);
      EXPECT_EQ(s->getFrame(), 0);
    }
    s->destroy();
  }
}

TEST_F(InputSpriteTest, TheNearestTriggerIsAskedAndForgottenWhenItsSubtreeIsLeft) {
  auto* screen = new uiRootFrame;
  ASSERT_TRUE(root->_addChild(screen, nullptr));
  auto* outer = new uiTrigger;
  auto* inner = new uiTrigger;
  ASSERT_TRUE(screen->_addChild(outer, nullptr));
  ASSERT_TRUE(outer->_addChild(inner, nullptr));
  auto* s = new uiInputSprite;
  ASSERT_TRUE(s->setSprite(ref(path))) << logText();
  ASSERT_TRUE(inner->_addChild(s, nullptr));
  EXPECT_EQ(s->getTrigger(), inner);
  // Triggers carry no bindings yet: the device change leaves the sprite hidden.
  screen->setActiveDevice(&phone);
  EXPECT_FALSE(s->isFound());
  EXPECT_FALSE(s->isRenderOn());
  // Moving the trigger keeps it; leaving it forgets it.
  ASSERT_TRUE(s->_showBinding(&phone, "iPhone.Screen"));
  outer->_removeChild(inner);
  EXPECT_EQ(s->getTrigger(), inner);
  inner->_removeChild(s);
  EXPECT_EQ(s->getTrigger(), nullptr);
  screen->setActiveDevice(&pad);  // no longer below the root frame: unchanged
  EXPECT_TRUE(s->isFound());
  inner->destroy();
  s->destroy();
}

}  // namespace
