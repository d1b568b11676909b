// Whole frames through the scene graph on the headless renderer: a small
// owner maps records and queues commands through gfxInterface, a test
// drawable writes coloured quads; the orthographic UI view, push transforms,
// the mid-view flush, a render-target ring and a transparent picture left
// undrawn are read back from the screen.
#include <vector>

#include "GLFixture.h"
#include "gfx/asset/gfxAssetFactory.h"
#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/gfxRenderTarget.h"
#include "gfx/sg/gfxSceneGraph.h"
#include "gfx/sg/sgRenderTarget.h"
#include "gfx/sg/sgXform.h"
#include "gfx_ogl_es/gfxSubmitter_OGL_ES.h"
#include "support/gfx/gfxTestPattern.h"
#include "support/gfx/gfxTestScenes.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

namespace {

using gfxTestScene::quad;
using gfxTestScene::QuadNode;

// The owner of an orthographic UI view; the tests remove and destroy it.
struct ViewOwner : gfxTestScene::ViewOwner {
  ViewOwner(const Rectf& area, const RGBAf& clear) : gfxTestScene::ViewOwner(area, clear) { owned = false; }
};

class Scene : public GLFixture {
protected:
  void frame() {
    ASSERT_TRUE(module->sync());
    ASSERT_TRUE(module->render());
    ASSERT_TRUE(gfxReadPrimaryTarget(gfx->getRenderer(), screen));
  }
  const uint8_t* pixel(int x, int y) {
    return screen.data ? screen.data + y * screen.pitch + 4 * x : kNone;
  }
  void expectPixel(int x, int y, int r, int g, int b) {
    const uint8_t* p = pixel(x, y);
    SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
    EXPECT_NEAR(p[0], r, 3);
    EXPECT_NEAR(p[1], g, 3);
    EXPECT_NEAR(p[2], b, 3);
  }
  void destroy(sg::Base::Data* d) {
    gfxInterface::forget(d);
    gfxInterface::destroyData(d);
  }
  img::Data screen;
  static constexpr uint8_t kNone[4] = {0, 0, 0, 0};
  bool render = true;
};

TEST_F(Scene, QuadsUnderAnOrthoViewArePushed) {
  ViewOwner view({0, 0, 480, 320}, RGBAf{0, 0, 0.5f, 1});
  auto* group = new sg::PushXform::Data();
  Mat4x4f scale = Mat4x4f::Identity;
  scale.m[12] = 200.0f;
  group->renderSrc = &render;
  group->worldSrc = &scale;
  group->push = true;
  auto* quads = new QuadNode::Data();
  quads->renderSrc = &render;
  quads->quads = {quad(0, 0, 40, 40, {1, 0, 0, 1}), quad(60, 0, 100, 40, {0, 1, 0, 1})};
  auto* plain = new QuadNode::Data();
  plain->renderSrc = &render;
  plain->quads = {quad(10, 280, 50, 310, {1, 1, 0, 1})};
  view.root = group;
  ASSERT_TRUE(gfxInterface::realize(group, nullptr, nullptr));
  ASSERT_TRUE(gfxInterface::realize(quads, group, nullptr));
  ASSERT_TRUE(gfx->addView(view.data, nullptr));
  frame();
  // Pushed: moved right by 200; y grows downwards.
  expectPixel(220, 20, 255, 0, 0);
  expectPixel(280, 20, 0, 255, 0);
  expectPixel(250, 20, 0, 0, 128);  // the gap between the joined quads
  expectPixel(220, 60, 0, 0, 128);
  expectPixel(5, 5, 0, 0, 128);
  // The plain quad is not under the view's root: not drawn.
  ASSERT_TRUE(gfxInterface::realize(plain, nullptr, nullptr));
  frame();
  expectPixel(20, 300, 0, 0, 128);
  destroy(quads);
  destroy(group);
  destroy(plain);
  gfx->removeView(view.data);
  gfxInterface::destroyData(view.data);
  frame();
}

TEST_F(Scene, MoreVerticesThanOneBufferFlushAndKeepTheViewState) {
  ViewOwner view({0, 0, 480, 320}, RGBAf{0, 0, 0, 1});
  auto* group = new sg::PushXform::Data();
  Mat4x4f shift = Mat4x4f::Identity;
  shift.m[13] = 100.0f;
  group->renderSrc = &render;
  group->worldSrc = &shift;
  group->push = true;
  // 3,000 quads a node: 17,998 vertices, so the second node flushes first.
  auto* a = new QuadNode::Data();
  auto* b = new QuadNode::Data();
  a->renderSrc = b->renderSrc = &render;
  for (int i = 0; i < 3000; ++i) {
    a->quads.push_back(quad(10 + i % 100, 10, 11 + i % 100, 50, {1, 0, 0, 1}));
    b->quads.push_back(quad(200 + i % 100, 10, 201 + i % 100, 50, {0, 1, 0, 1}));
  }
  view.root = group;
  ASSERT_TRUE(gfxInterface::realize(group, nullptr, nullptr));
  ASSERT_TRUE(gfxInterface::realize(a, group, nullptr));
  ASSERT_TRUE(gfxInterface::realize(b, group, a->node ? nullptr : a));
  ASSERT_TRUE(gfx->addView(view.data, nullptr));
  gfxSubmitter* submitter = gfx->getRenderer()->getSubmitter();
  const unsigned before = submitter->getFlushCount();
  frame();
  EXPECT_EQ(submitter->getFlushCount() - before, 2u);  // one early, one at the end
  expectPixel(50, 130, 255, 0, 0);
  expectPixel(250, 130, 0, 255, 0);  // still under the pushed shift
  expectPixel(250, 30, 0, 0, 0);
  // One draw above a buffer is refused, never overrun.
  ASSERT_TRUE(hxCast<gfxSubmitter_OGL_ES>(submitter) != nullptr);
  EXPECT_FALSE(submitter->_map(gfxSubmitter::kBufferVertices + 1));
  for (auto* d : std::initializer_list<sg::Base::Data*>{b, a, group}) destroy(d);
  gfx->removeView(view.data);
  gfxInterface::destroyData(view.data);
  frame();
}

TEST_F(Scene, ARenderTargetDrawsIntoItsRingAndShowsTheLastImage) {
  // The texture ring.
  auto* info = new gfxAssetTexture2d::RenderTarget();
  info->m_image = File::registerFilename("scene-ring", true);
  info->m_width = 64;
  info->m_height = 64;
  info->m_format = img::FMT_R8G8B8A8;
  info->m_extraBuffers = 2;
  AssetRef texture;
  ASSERT_TRUE(gfxInterface::createAsset(info, &texture));

  // Off-screen view drawing the target's subtree (a quad whose colour
  // changes between frames) into the texture.
  ViewOwner offscreen({0, 0, 64, 64}, RGBAf{0, 0, 0, 1});
  ViewOwner outer({0, 0, 480, 320}, RGBAf{0.5f, 0.5f, 0.5f, 1});
  auto* target = new sg::RenderTarget::Data();
  bool redraw = true;
  Mat4x4f world = Mat4x4f::Identity;
  world.m[12] = 100.0f;
  world.m[13] = 50.0f;
  RGBAf tint{1, 1, 1, 1};
  sg::View::Data* renderView = offscreen.data;
  target->renderSrc = &render;
  target->worldSrc = &world;
  target->redrawSrc = &redraw;
  target->viewSrc = &renderView;
  target->colourSrc = &tint;
  target->textureSrc = &texture;
  auto* content = new QuadNode::Data();
  content->renderSrc = &render;
  content->quads = {quad(0, 0, 32, 64, {1, 0, 0, 1}), quad(32, 0, 64, 32, {0, 1, 0, 1})};
  offscreen.root = target;
  outer.root = target;
  ASSERT_TRUE(gfxInterface::realize(target, nullptr, nullptr));
  ASSERT_TRUE(gfxInterface::realize(content, target, nullptr));
  ASSERT_TRUE(gfx->addView(outer.data, nullptr));
  ASSERT_TRUE(gfx->addView(offscreen.data, outer.data));
  frame();
  {
    auto* n = hxCast<sg::RenderTarget>(target->node);
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->isDirect());
    EXPECT_NE(n->getTextureRef(), nullptr);
    EXPECT_NE(n->resolveTexture(gfx->getRenderer()), nullptr);
  }
  // The quad shows the picture right way up: red left, green top right,
  // black (cleared) bottom right; the outer view is grey around it.
  expectPixel(110, 60, 255, 0, 0);
  expectPixel(150, 60, 0, 255, 0);
  expectPixel(150, 105, 0, 0, 0);
  expectPixel(90, 60, 128, 128, 128);
  expectPixel(180, 60, 128, 128, 128);

  // Second frame without redraw: the same picture, the subtree untouched.
  redraw = false;
  content->quads[0] = quad(0, 0, 32, 64, {0, 0, 1, 1});
  frame();
  expectPixel(110, 60, 255, 0, 0);
  // Redrawn: the ring now shows the new image.
  redraw = true;
  frame();
  expectPixel(110, 60, 0, 0, 255);
  // A redraw asked in a skipped frame is drawn all the same: the frame
  // after it, asking none, shows the new picture.
  content->quads[0] = quad(0, 0, 32, 64, {1, 1, 0, 1});
  gfx->setSkipFrameCounter(1);
  const unsigned presented = iphone_getPresentedFrames();
  ASSERT_TRUE(module->sync());
  ASSERT_TRUE(module->render());
  EXPECT_EQ(iphone_getPresentedFrames(), presented);
  redraw = false;
  frame();
  expectPixel(110, 60, 255, 255, 0);

  // A quad of alpha 0 records nothing; 0.001 draws.
  tint.a = 0.0f;
  auto* node = hxCast<sg::RenderTarget>(target->node);
  ASSERT_NE(node, nullptr);
  gfxSubmitter* submitter = gfx->getRenderer()->getSubmitter();
  EXPECT_TRUE(submitter->submit(gfx::CMD_DRAW_RENDER_TARGET, node));
  EXPECT_EQ(submitter->getFirstCmd(), nullptr);
  tint.a = 0.001f;
  EXPECT_TRUE(submitter->submit(gfx::CMD_DRAW_RENDER_TARGET, node));
  EXPECT_NE(submitter->getFirstCmd(), nullptr);
  submitter->flush();

  destroy(content);
  destroy(target);
  gfx->removeView(offscreen.data);
  gfx->removeView(outer.data);
  gfxInterface::destroyData(offscreen.data);
  gfxInterface::destroyData(outer.data);
  frame();
  gfxInterface::releaseAsset(&texture);
}

// A picture cleared to transparent with nothing drawn into it fills no
// pixel of the screen where its blend would leave the screen as it is; one
// drawn into, or shown without blending, is drawn.
TEST_F(Scene, ATransparentPictureIsNotDrawn) {
  auto* info = new gfxAssetTexture2d::RenderTarget();
  info->m_image = File::registerFilename("scene-blank", true);
  info->m_width = 64;
  info->m_height = 64;
  info->m_format = img::FMT_R8G8B8A8;
  AssetRef texture;
  ASSERT_TRUE(gfxInterface::createAsset(info, &texture));
  ViewOwner offscreen({0, 0, 64, 64}, RGBAf{0, 0, 0, 0});
  ViewOwner outer({0, 0, 480, 320}, RGBAf{0.5f, 0.5f, 0.5f, 1});
  auto* target = new sg::RenderTarget::Data();
  bool redraw = true, drawn = false;
  Mat4x4f world = Mat4x4f::Identity;
  RGBAf tint{1, 1, 1, 1};
  gfx::BlendMode blend = gfx::DefaultBlendMode;
  sg::View::Data* renderView = offscreen.data;
  target->renderSrc = &render;
  target->worldSrc = &world;
  target->redrawSrc = &redraw;
  target->viewSrc = &renderView;
  target->colourSrc = &tint;
  target->blendSrc = &blend;
  target->textureSrc = &texture;
  auto* content = new QuadNode::Data();
  content->renderSrc = &drawn;
  content->quads = {quad(0, 0, 32, 32, {1, 0, 0, 1})};
  offscreen.root = target;
  outer.root = target;
  ASSERT_TRUE(gfxInterface::realize(target, nullptr, nullptr));
  ASSERT_TRUE(gfxInterface::realize(content, target, nullptr));
  ASSERT_TRUE(gfx->addView(outer.data, nullptr));
  ASSERT_TRUE(gfx->addView(offscreen.data, outer.data));
  auto node = [&] { return hxCast<sg::RenderTarget>(target->node); };
  const double kQuad = 64.0 * 64.0;
  struct Case {
    const char* what;
    bool drawn;
    gfx::BlendMode blend;
    bool nothing;
    double fill;  // of the frame after the redraw, the quad's pixels
  };
  const Case kCases[] = {
      {"cleared, nothing drawn", false, gfx::DefaultBlendMode, true, 0.0},
      {"a quad drawn into it", true, gfx::DefaultBlendMode, false, kQuad},
      {"cleared again", false, gfx::DefaultBlendMode, true, 0.0},
      {"added on", false, {gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE}, true, 0.0},
      {"shown without blending", false, {gfx::BLEND_ONE, gfx::BLEND_ZERO}, false, kQuad},
      {"multiplied", false, {gfx::BLEND_DST_COLOR, gfx::BLEND_ZERO}, false, kQuad},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    drawn = c.drawn;
    blend = c.blend;
    redraw = true;
    frame();
    redraw = false;
    frame();
    ASSERT_NE(node(), nullptr);
    EXPECT_EQ(node()->showsNothing(), c.nothing);
    EXPECT_NEAR(gfx->getRenderer()->getRenderState()->getScreenFill(), c.fill, 1.0);
    if (c.drawn) expectPixel(10, 10, 255, 0, 0);
    else if (c.nothing) expectPixel(10, 10, 128, 128, 128);
  }

  destroy(content);
  destroy(target);
  gfx->removeView(offscreen.data);
  gfx->removeView(outer.data);
  gfxInterface::destroyData(offscreen.data);
  gfxInterface::destroyData(outer.data);
  frame();
  gfxInterface::releaseAsset(&texture);
}

TEST(SubmitterColour, ChannelsAreClampedAndTruncated) {
  struct Case {
    RGBAf c;
    uint32_t word;
  };
  const float nan = std::nanf("");
  const Case kCases[] = {{{1, 0.5f, 0, 1}, 0xFF007FFFu}, {{2, -1, nan, 0.25f}, 0x3F0000FFu}};
  for (const Case& k : kCases) EXPECT_EQ(gfxSubmitter::s_packColour(k.c), k.word);
  EXPECT_EQ(gfxSubmitter_OGL_ES::s_stripVertices(1), 4u);
  EXPECT_EQ(gfxSubmitter_OGL_ES::s_stripVertices(5), 28u);
}

TEST(OrthoUIView, ProjectionAndViewOfTheLogicalRectangle) {
  sg::ViewOrthoUI::Data d;
  Rectf logical{0, 0, 480, 320};
  float n = -1.0f, f = 3.0f;
  d.logicalSrc = &logical;
  d.nearSrc = &n;
  d.farSrc = &f;
  d._sync();
  sg::ViewOrthoUI view(&d);
  view._calcMatrices(nullptr);
  EXPECT_FLOAT_EQ(view.m_projection.m[0], 2.0f / 480);
  EXPECT_FLOAT_EQ(view.m_projection.m[5], -2.0f / 320);
  EXPECT_FLOAT_EQ(view.m_view.m[12], -240.0f);
  EXPECT_FLOAT_EQ(view.m_view.m[13], -160.0f);
  EXPECT_FLOAT_EQ(view.m_view.m[14], -(f + n) / (f - n));
  d.node = nullptr;
}

}  // namespace
