// Visual-element tests: the device-less graphics module, a root frame of
// elements updated the way elements outside windows update, and the sprite
// fixtures under tests/fixtures/ui/visuals.
#pragma once

#include <string>

#include "engine/ui/uiContainer.h"
#include "gfx/sprite/SpriteTestSupport.h"
#include "platform/effect/DeltaTime.h"
#include "platform/file/File.h"

class VisualTest : public SpriteTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The file reference of a fixture under ui/visuals.
  static HX_FILE_REF fixture(const char* name);
  static HX_FILE_REF ref(const std::string& path) { return File::registerFilename(path.c_str(), false); }
  // An element of class T under the root, with a size.
  template <class T>
  T* add(float width, float height) {
    T* e = new T;
    EXPECT_TRUE(e->setWidth(width));
    EXPECT_TRUE(e->setHeight(height));
    EXPECT_TRUE(root->_addChild(e, nullptr));
    return e;
  }
  void step(float seconds) { ASSERT_TRUE(root->update(DeltaTime(seconds))); }

  uiFrame* root = nullptr;
};
