// Element tests: a root element owning small trees built in code, updated the
// way elements outside windows update (depth first through update()).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/uiContainer.h"
#include "engine/ui/uiElement.h"
#include "platform/effect/DeltaTime.h"
#include "platform/reflect/Namespace.h"

namespace uitest {

// An element whose window asks for whole pixels, and whose cursor focus a
// test can set as the hierarchy would.
class PixelFrame : public uiFrame {
  HX_CLASS(PixelFrame)
public:
  bool _clampToPixels() override { return clamp; }
  void setFocus(bool on) { _setState(STATE_CURSOR_FOCUS, on); }
  bool clamp = false;
};

class UiFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    root = new PixelFrame;
    root->_setName("root");
  }
  void TearDown() override { root->destroy(); }

  // An element of class T under parent (null: the root) with a size and a
  // position.
  template <class T = uiElement>
  T* add(float width, float height, Vec3f pos = {0.0f, 0.0f, 0.0f}, uiElement* parent = nullptr) {
    T* e = new T;
    EXPECT_TRUE(e->setWidth(width));
    EXPECT_TRUE(e->setHeight(height));
    EXPECT_TRUE(e->setPosition(pos));
    EXPECT_TRUE((parent ? parent : root)->_addChild(e, nullptr));
    return e;
  }
  // A few frames, enough for content sizes and relative values to settle.
  void settle() {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(root->update(DeltaTime(1.0f / 30.0f)));
  }

  PixelFrame* root = nullptr;
};

::testing::AssertionResult rectIs(const Rectf& r, float x0, float y0, float x1, float y1);
// The element's left and top edges in its parent's units.
Vec2f edges(const uiElement* e);
// The element's world origin as "x y" (whole units).
std::string wsOrigin(const uiElement* e);

}  // namespace uitest
