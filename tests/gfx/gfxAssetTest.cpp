// Graphics assets without a device: slots handed out, grown and reused by
// the asset factory, vertex layouts and their refusals, the texture alpha
// map with its hit test, and the dirty rectangle as it is converted.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/asset/gfxAssetBufferVertex.h"
#include "gfx/asset/gfxAssetFactory.h"
#include "gfx/asset/gfxAssetTexture2d.h"
#include "platform/reflect/Namespace.h"

namespace {

class AssetFactoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    factory = new gfxAssetFactory();
  }
  void TearDown() override {
    for (AssetRef& ref : refs) factory->release(&ref);
    factory->destroy();
  }
  // An empty dynamic texture: made without a renderer or a file.
  gfxAssetTexture2d* make() {
    refs.emplace_back();
    if (!factory->create(new gfxAssetTexture2d::DynamicInfo(), &refs.back())) return nullptr;
    return dynamic_cast<gfxAssetTexture2d*>(refs.back().getAsset());
  }
  gfxAssetFactory* factory = nullptr;
  std::vector<AssetRef> refs;
};

TEST_F(AssetFactoryTest, SlotsAreGivenGrownAndReused) {
  refs.reserve(300);
  gfxAssetTexture2d* first = make();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getWidth(), 0u);  // loads empty, no resource anywhere
  EXPECT_TRUE(first->alphaTest({5, 5}));
  EXPECT_EQ(factory->getSlotPoolSize(), 256);
  for (int i = 1; i < 256; ++i) ASSERT_NE(make(), nullptr);
  gfxAssetTexture2d* extra = make();  // the 257th grows the pool by 128
  ASSERT_NE(extra, nullptr);
  EXPECT_GE(extra->getSlotIndex(), 256);
  EXPECT_EQ(factory->getSlotPoolSize(), 256 + 128);
  EXPECT_EQ(factory->getSlotCount(), 257);

  // Released and collected, the slot is handed out again.
  const int freed = first->getSlotIndex();
  factory->release(&refs.front());
  factory->collectGarbage();
  EXPECT_EQ(factory->getSlotCount(), 256);
  bool reused = false;
  for (int i = 0; i < 200 && !reused; ++i) {
    gfxAssetTexture2d* again = make();
    ASSERT_NE(again, nullptr);
    reused = again->getSlotIndex() == freed;
  }
  EXPECT_TRUE(reused);
}

TEST_F(AssetFactoryTest, AFailedLoadLeavesNoSlot) {
  auto* info = new gfxAssetTexture2d::Info();
  info->m_image = File::registerFilename("no/such/texture.png", true);
  AssetRef ref;
  EXPECT_FALSE(factory->create(info, &ref));
  EXPECT_TRUE(ref.isEmpty());
  EXPECT_EQ(factory->getSlotCount(), 0);
  auto* target = new gfxAssetTexture2d::RenderTarget();  // no size, no format
  target->m_image = File::registerFilename("target", true);
  EXPECT_FALSE(factory->create(target, &ref));
  EXPECT_EQ(factory->getSlotCount(), 0);
}

TEST(gfxAssetBufferVertex, OffsetsFollowTheOrderOfDeclaration) {
  gfxAssetBufferVertex::Info info;
  ASSERT_TRUE(info.setElemCount(3));
  info.setElement(0, gfx::ELEM_FLOAT2, gfx::USAGE_POSITION, 0);
  info.setElement(1, gfx::ELEM_COLOR, gfx::USAGE_COLOR, 0);
  info.setElement(2, gfx::ELEM_FLOAT2, gfx::USAGE_TEXCOORD, 0);
  EXPECT_EQ(info.getElement(0)->offset, 0u);
  EXPECT_EQ(info.getElement(1)->offset, 8u);
  EXPECT_EQ(info.getElement(2)->offset, 12u);
  EXPECT_EQ(info.getStride(), 20u);
  // Another order of calls: offsets in the order of the calls.
  gfxAssetBufferVertex::Info other;
  ASSERT_TRUE(other.setElemCount(2));
  other.setElement(1, gfx::ELEM_FLOAT3, gfx::USAGE_POSITION, 0);
  other.setElement(0, gfx::ELEM_COLOR, gfx::USAGE_COLOR, 0);
  EXPECT_EQ(other.getElement(1)->offset, 0u);
  EXPECT_EQ(other.getElement(0)->offset, 12u);
  other.setCount(10);
  EXPECT_TRUE(other.validate());
}

TEST(gfxAssetBufferVertex, BadLayoutsAreRefused) {
  gfxAssetBufferVertex::Info none;
  EXPECT_FALSE(none.setElemCount(0));
  EXPECT_FALSE(none.validate());
  gfxAssetBufferVertex::Info unsupported;
  ASSERT_TRUE(unsupported.setElemCount(1));
  unsupported.setElement(0, gfx::ELEM_SHORT2, gfx::USAGE_POSITION, 0);
  EXPECT_FALSE(unsupported.validate());
  gfxAssetBufferVertex::Info huge;
  ASSERT_TRUE(huge.setElemCount(1));
  huge.setElement(0, gfx::ELEM_FLOAT4, gfx::USAGE_POSITION, 0);
  huge.setCount(0x10000000ul);  // x 16 bytes = 2^32
  EXPECT_FALSE(huge.validate());
}

TEST(gfxAssetTexture2d, AlphaMapBitsAndHitTest) {
  // 3 x 3, 32-bit: alpha 16 is transparent, 17 opaque.
  img::Data picture;
  picture.setLevel0(3, 3, 12, img::FMT_R8G8B8A8, img::FMT_NONE);
  ASSERT_TRUE(picture.reserveData(36));
  const uint8_t alphas[9] = {0, 16, 17, 255, 0, 0, 0, 0, 200};
  for (int i = 0; i < 9; ++i) picture.data[4 * i + 3] = alphas[i];
  gfxAssetTexture2d texture;
  ASSERT_TRUE(texture.upload(&picture, false));
  ASSERT_TRUE(texture._buildAlphaMap(&picture, nullptr));
  const uint8_t* map = texture.getAlphaMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[0], 0x0Cu);  // pixels 2 and (0, 1) = bit 3
  EXPECT_EQ(map[1], 0x01u);  // pixel (2, 2) = bit 0 of byte 1
  texture.upload(nullptr, false);
}

TEST(gfxAssetTexture2d, DirtyRectangleIsClippedAndWidenedToEvenCoordinates) {
  struct Case {
    uint32_t w, h;
    int l, t, r, b;
    uint32_t x0, y0, x1, y1;
  };
  const Case kCases[] = {
      {7, 12, 3, 5, 7, 9, 2, 4, 7, 10},
      {10, 12, 3, 5, 7, 9, 2, 4, 8, 10},
      {10, 12, -5, -5, 50, 50, 0, 0, 10, 12},  // clipped to the image
      {10, 12, 20, 20, 30, 30, 0, 0, 10, 12},  // wholly outside: the whole image
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.w * 100 + c.l);
    img::Data image;
    image.setLevel0(c.w, c.h, c.w * 4, img::FMT_R8G8B8A8, img::FMT_NONE);
    gfxAssetTexture2d texture;
    ASSERT_TRUE(texture.upload(&image, false));
    texture.setDirtyRect(c.l, c.t, c.r, c.b);
    uint32_t x0, y0, x1, y1;
    texture.getUploadRect(x0, y0, x1, y1);
    EXPECT_EQ(x0, c.x0);
    EXPECT_EQ(y0, c.y0);
    EXPECT_EQ(x1, c.x1);
    EXPECT_EQ(y1, c.y1);
    texture.upload(nullptr, false);
  }
}

}  // namespace
