// Input sprites: the picture of a binding is the device's animation and the
// sub-animation named after the input behind the first "."; anything else
// hides the sprite. The trigger is the nearest one above and is forgotten
// when its subtree is left. Input frames follow the active device.
#include <gtest/gtest.h>

#include "VisualTestSupport.h"
#include "engine/ui/uiInputFrame.h"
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
  // Gives the trigger an input with the bindings.
  static void bindings(uiTrigger* trigger, std::initializer_list<const char*> texts) {
    auto* input = new uiTrigger::Input;
    input->_setName("Keys");
    for (const char* text : texts) {
      auto* b = new uiTrigger::Binding;
      b->m_binding = ValueData::dupString(text, MEM_MAIN);
      EXPECT_TRUE(input->_addChild(b, nullptr));
    }
    EXPECT_TRUE(trigger->_addChild(input, nullptr));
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
  bindings(inner, {"Pad.A"});
  auto* s = new uiInputSprite;
  ASSERT_TRUE(s->setSprite(ref(path))) << logText();
  ASSERT_TRUE(inner->_addChild(s, nullptr));
  EXPECT_EQ(s->getTrigger(), inner);
  // The trigger has no binding for the phone: hidden; the pad's is shown, and
  // the trigger, whose sprite shows it, takes the device's style configuration
  // and no control focus.
  screen->setActiveDevice(&phone);
  EXPECT_FALSE(s->isFound());
  EXPECT_FALSE(s->isRenderOn());
  EXPECT_FALSE(inner->hasTriggerFlag(uiTrigger::TRIGGER_INPUT_SPRITE_BOUND));
  screen->setActiveDevice(&pad);
  EXPECT_TRUE(s->isFound());
  EXPECT_TRUE(inner->hasTriggerFlag(uiTrigger::TRIGGER_INPUT_SPRITE_BOUND));
  EXPECT_STREQ(inner->getStyleConfig(), "Pad");
  EXPECT_FALSE(inner->canFocus());
  EXPECT_FALSE(outer->hasTriggerFlag(uiTrigger::TRIGGER_INPUT_SPRITE_BOUND)) << "not its trigger";
  // Moving the trigger keeps it; leaving it forgets it.
  outer->_removeChild(inner);
  EXPECT_EQ(s->getTrigger(), inner);
  inner->_removeChild(s);
  EXPECT_EQ(s->getTrigger(), nullptr);
  screen->setActiveDevice(&phone);  // no longer below the root frame: unchanged
  EXPECT_TRUE(s->isFound());
  inner->destroy();
  s->destroy();
}

// Input frames follow the root frame's device by name; one without devices
// stands in for its trigger's input sprites when none shows a picture.
TEST_F(InputSpriteTest, InputFramesShowForTheirDevices) {
  NamedDevice loudPhone{"IPHONE"};
  NamedDevice controller{"x360Controller"};
  auto* screen = new uiRootFrame;
  ASSERT_TRUE(root->_addChild(screen, nullptr));
  auto frame = [&](std::initializer_list<const char*> devices, objNode* parent) {
    auto* f = new uiInputFrame;
    for (const char* d : devices) {
      auto* device = new uiInputFrame::Device;
      device->_setName(d);
      EXPECT_TRUE(f->_addChild(device, nullptr));
    }
    EXPECT_TRUE(parent->_addChild(f, nullptr));
    return f;
  };
  uiInputFrame* both = frame({"Keyboard", "iPhone"}, screen);
  uiInputFrame* unnamed = frame({""}, screen);
  uiInputFrame* alone = frame({}, screen);  // no devices, no trigger
  auto* button = new uiTrigger;
  ASSERT_TRUE(screen->_addChild(button, nullptr));
  bindings(button, {"Pad.A"});
  auto* glyph = new uiInputSprite;
  ASSERT_TRUE(glyph->setSprite(ref(path))) << logText();
  ASSERT_TRUE(button->_addChild(glyph, nullptr));
  uiInputFrame* fallback = frame({}, button);
  EXPECT_EQ(fallback->getTrigger(), button);

  struct Case {
    const inpDevice* device;
    bool both, fallback;
  };
  const Case kCases[] = {
      {&loudPhone, true, true},    // the sprite has no picture for the phone
      {&controller, false, true},
      {&pad, false, false},        // the sprite shows the pad's button
      {&phone, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.device->getName());
    screen->setActiveDevice(c.device);
    step(0.0f);  // the fallback test runs in the next update
    EXPECT_EQ(both->isRenderOn(), c.both);
    EXPECT_EQ(fallback->isRenderOn(), c.fallback);
    EXPECT_FALSE(unnamed->isRenderOn());
    EXPECT_FALSE(alone->isRenderOn());
  }
  // A parent's show cannot show a frame that does not match.
  screen->setActiveDevice(&controller);
  both->setRender(true, false);
  EXPECT_FALSE(both->isRenderOn());
}

}  // namespace
