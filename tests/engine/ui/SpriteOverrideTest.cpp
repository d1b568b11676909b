// Override sprites: a new frame texture is copied once into a 32-bit image,
// offered to _onNewOverride and uploaded into a dynamic texture that the
// render data carries; frames of the same texture reuse it and a sprite
// without a frame has no override.
#include <gtest/gtest.h>

#include "VisualTestSupport.h"
#include "engine/ui/uiSpriteOverride.h"
#include "gfx/asset/gfxAssetTexture2d.h"

namespace {

// Counts new overrides and paints the copy's first pixel.
class PaintingSprite : public uiSpriteOverride {
public:
  void _onNewOverride() override {
    ++overrides;
    if (m_image.data && m_image.width) m_image.data[0] = 0x5a;
  }
  int overrides = 0;
};

class SpriteOverrideTest : public VisualTest {};

TEST_F(SpriteOverrideTest, EachNewFrameTextureIsCopiedOnce) {
  struct Case {
    const char* name;
    const char* anim;
    float dts[2];
    int overrides;
    bool hasOverride;
  };
  const Case kCases[] = {
      {"first frame", "English", {0.0f, 0.0f}, 1, true},
      {"frames of one strip share the copy", "English", {0.15f, 0.15f}, 1, true},
      {"a missing animation has no override", "Missing", {0.0f, 0.15f}, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* s = add<PaintingSprite>(-1.0f, -1.0f);
    ASSERT_TRUE(s->setSprite(fixture("walk.spr"))) << logText();
    s->setAnim(c.anim);
    s->setSubAnim("Step");
    for (float dt : c.dts) step(dt);
    EXPECT_EQ(s->overrides, c.overrides);
    gfxAssetTexture2d* copy = s->getOverrideTexture();
    EXPECT_EQ(copy != nullptr, c.hasOverride);
    if (copy) {
      const gfxAssetTexture2d* source = s->getSourceTexture();
      ASSERT_NE(source, nullptr);
      EXPECT_NE(static_cast<const gfxAssetTexture2d*>(copy), source);
      EXPECT_EQ(s->m_image.width, const_cast<gfxAssetTexture2d*>(source)->getWidth());
      EXPECT_EQ(s->m_image.height, const_cast<gfxAssetTexture2d*>(source)->getHeight());
      EXPECT_EQ(img::getFormatBytes(s->m_image.format), 4u);
      EXPECT_EQ(s->m_image.data[0], 0x5a);  // the hook's change is what was uploaded
      EXPECT_EQ(s->m_override.getAsset(), copy);
    }
    s->destroy();
  }
}

}  // namespace
