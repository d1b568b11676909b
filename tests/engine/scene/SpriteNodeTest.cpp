// Sprite nodes against the real render side: a new node draws frame 0 of
// animation 0, the same image twice shares one asset, a sprite that cannot
// be made leaves the node drawing nothing, and a chosen frame of a sprite
// file reaches the render side's texture rectangle; a node's own rotation
// and its parent's both reach the matrix the render side draws with.
#include <cmath>

#include "SpriteNodeFixture.h"
#include "engine/scene/enSprite.h"
#include "gfx/sg/sgSprite.h"
#include "platform/effect/DeltaTime.h"

namespace {

class SpriteNodeTest : public SpriteNodeFixture {
protected:
  enSprite* add(const char* name) {
    auto* s = new enSprite();
    s->_setName(name);
    EXPECT_TRUE(root->addChild(s, nullptr));
    return s;
  }
  static sg::Sprite* renderOf(const enSprite* s) {
    return s->getSgData() ? hxCast<sg::Sprite>(s->getSgData()->node) : nullptr;
  }
};

TEST_F(SpriteNodeTest, ANewNodeDrawsFrameZeroAndSharesItsImage) {
  const std::string png = writeImage("tile.png", 32, 16);
  enSprite* a = add("A");
  enSprite* b = add("B");
  EXPECT_EQ(a->getAnim(), 0);
  EXPECT_EQ(a->getFrameRect(), (Rectf{0, 0, 0, 0}));
  ASSERT_TRUE(a->setSpriteFile(ref(png)));
  ASSERT_NE(a->getSprite(), nullptr);
  EXPECT_EQ(a->getFrameRect(), (Rectf{0, 0, 32, 16}));  // anchor at the top left
  ASSERT_TRUE(b->setSpriteFile(ref(png)));
  EXPECT_EQ(b->getSprite(), a->getSprite());  // one asset for the same image
  gfxSprite* first = a->getSprite();
  ASSERT_TRUE(a->setSpriteFile(ref(png)));  // again: released, then shared again
  EXPECT_EQ(a->getSprite(), first);
  frame();
  sg::Sprite* node = renderOf(a);
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->m_texture.get(), nullptr);
  EXPECT_EQ(*node->getSpriteData()->rectDst, (Rectf{0, 0, 32, 16}));
  EXPECT_EQ(node->getSpriteData()->getSprite(), first);
}

TEST_F(SpriteNodeTest, ASpriteThatCannotBeMadeDrawsNothing) {
  enSprite* s = add("Missing");
  ASSERT_TRUE(s->setSpriteFile(ref(writeImage("ok.png", 8, 8))));
  frame();
  ASSERT_NE(renderOf(s)->m_texture.get(), nullptr);
  EXPECT_FALSE(s->setSpriteFile(ref(dir + "/absent.png")));
  EXPECT_EQ(s->getSprite(), nullptr);
  EXPECT_EQ(s->getFrameRect(), (Rectf{0, 0, 0, 0}));
  EXPECT_FALSE(s->setSpriteFile(-1));
  frame();
  EXPECT_EQ(renderOf(s)->m_texture.get(), nullptr);
  EXPECT_FALSE(s->setFrame(0, 0, 0));
}

TEST_F(SpriteNodeTest, AChosenFrameReachesTheRenderSide) {
  writeImage("sheet.png", 64, 32);
  const std::string spr = writeText("walk.spr",
                                    "gfxSprite Walk\n{\n"
                                    "  gfxSprite::Material M { Image = ~./sheet.png; }\n"
                                    "  gfxSprite::Anim Stand { gfxSprite::SubAnim S { gfxSprite::Frame { Rect = [0.0, "
                                    "0.0, 0.5, 1.0]; Anchor = [0.5, 1.0]; } } }\n"
                                    "  gfxSprite::Anim Step\n  {\n"
                                    "    gfxSprite::SubAnim Left\n    {\n"
                                    "      gfxSprite::Frame { Rect = [0.0, 0.0, 0.25, 0.5]; }\n"
                                    "      gfxSprite::Frame { Rect = [0.5, 0.5, 1.0, 1.0]; Anchor = [0.5, 0.5]; }\n"
                                    "    }\n  }\n}\n");
  enSprite* s = add("Walker");
  ASSERT_TRUE(s->setSpriteFile(ref(spr))) << logText();
  EXPECT_EQ(s->getFrameRect(), (Rectf{-16, -32, 16, 0}));  // Stand, anchored at the bottom centre
  frame();
  sg::Sprite* node = renderOf(s);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_texRect, (Rectf{0, 0, 0.5f, 1}));

  struct Case {
    int anim, sub, frame;
    bool ok;
    Rectf rect, texRect;
  };
  const Case cases[] = {
      {1, 0, 1, true, {-16, -8, 16, 8}, {0.5f, 0.5f, 1, 1}},
      {1, 0, 2, false, {-16, -8, 16, 8}, {0.5f, 0.5f, 1, 1}},  // no such frame: unchanged
      {1, 1, 0, false, {-16, -8, 16, 8}, {0.5f, 0.5f, 1, 1}},
      {-1, 0, 0, false, {-16, -8, 16, 8}, {0.5f, 0.5f, 1, 1}},
      {1, 0, 0, true, {0, 0, 16, 16}, {0, 0, 0.25f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.anim << "/" << c.sub << "/" << c.frame);
    EXPECT_EQ(s->setFrame(c.anim, c.sub, c.frame), c.ok);
    EXPECT_EQ(s->getFrameRect(), c.rect);
    frame();
    EXPECT_EQ(node->m_texRect, c.texRect);
    EXPECT_EQ(*node->getSpriteData()->rectDst, c.rect);
  }
  EXPECT_EQ(s->getAnim(), 1);
  // A plain image has no second animation: the node starts again at frame 0.
  ASSERT_TRUE(s->setSpriteFile(ref(writeImage("one.png", 4, 4))));
  EXPECT_EQ(s->getAnim(), 0);
  EXPECT_EQ(s->getFrameRect(), (Rectf{0, 0, 4, 4}));
}

// The frame's corners through the render side's world matrix: a node turned
// by itself and a node under a turned frame are drawn turned about their own
// origin, and a later turn reaches the record on the next frame.
TEST_F(SpriteNodeTest, OwnAndParentRotationsReachTheDrawnMatrix) {
  const std::string png = writeImage("bar.png", 32, 16);
  enSprite* turned = add("Turned");
  ASSERT_TRUE(turned->setSpriteFile(ref(png)));
  turned->setPosition({380, 30, 0});
  turned->setRotation({0, 0, 45});
  turned->setScale({2, 2, 1});
  auto* group = new enFrame();
  group->_setName("Group");
  ASSERT_TRUE(root->addChild(group, nullptr));
  group->setPosition({100, 220, 0});
  group->setRotation({0, 0, -30});
  auto* child = new enSprite();
  child->_setName("B");
  ASSERT_TRUE(group->addChild(child, nullptr));
  ASSERT_TRUE(child->setSpriteFile(ref(png)));
  child->setPosition({60, 0, 0});
  auto step = [&] {
    root->update(DeltaTime(1.0f / 30.0f));
    root->updateWsXform();
    frame();
  };
  step();
  const float h = std::sqrt(0.5f);
  const float c30 = std::sqrt(3.0f) / 2.0f;
  struct Case {
    const char* what;
    const enSprite* node;
    Vec3f local, drawn;
  };
  const Case cases[] = {
      {"turned origin", turned, {0, 0, 0}, {380, 30, 0}},
      {"turned top right", turned, {32, 0, 0}, {380 + 64 * h, 30 + 64 * h, 0}},
      {"turned bottom left", turned, {0, 16, 0}, {380 - 32 * h, 30 + 32 * h, 0}},
      {"child origin", child, {0, 0, 0}, {100 + 60 * c30, 220 - 30, 0}},
      {"child top right", child, {32, 0, 0}, {100 + 92 * c30, 220 - 46, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sg::Sprite* node = renderOf(c.node);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->m_texture.get(), nullptr);
    const Vec3f p = node->getWorld().transformPoint(c.local);
    EXPECT_NEAR(p.x, c.drawn.x, 1e-3f);
    EXPECT_NEAR(p.y, c.drawn.y, 1e-3f);
  }
  // A quarter turn later: the node's x axis is drawn along y.
  turned->setRotation({0, 0, 90});
  step();
  const Vec3f p = renderOf(turned)->getWorld().transformPoint({32, 0, 0});
  EXPECT_NEAR(p.x, 380.0f, 1e-3f);
  EXPECT_NEAR(p.y, 30.0f + 64.0f, 1e-3f);
}

}  // namespace
