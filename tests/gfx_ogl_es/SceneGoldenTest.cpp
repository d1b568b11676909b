// The built-in scenes drawn through the whole path (records, queue, sync,
// views, submitter, render state) on the headless renderer and compared
// with the goldens tw-render wrote; the flush scene equals its quads drawn
// one node a view.
#include <string>

#include "GLFixture.h"
#include "GoldenImage.h"
#include "gfx/submit/gfxSubmitter.h"
#include "platform/memory/MemoryManager.h"
#include "support/gfx/gfxTestScenes.h"

namespace {

class SceneGolden : public GLFixture {
protected:
  void draw(gfxTestScene::e_Scene scene, img::Data& screen) {
    ASSERT_TRUE(gfxTestScene::s_draw(scene, module, gfx, screen)) << log.text();
    ASSERT_EQ(screen.width, 480u);
    ASSERT_EQ(screen.height, 320u);
  }
  void decode(const std::string& path, img::Data& image) {
    std::string why;
    ASSERT_TRUE(twgolden::decode(path, image, why)) << why << "\n" << log.text();
  }
};

TEST_F(SceneGolden, EachSceneMatchesItsGolden) {
  // Every quad lies on whole pixels, so no rasteriser rounds an edge the
  // other way: every channel within a few levels, no outliers.
  const int kTolerance = 8;
  for (const char* name : {"quads", "target", "flush", "xforms"}) {
    SCOPED_TRACE(name);
    const gfxTestScene::e_Scene scene = gfxTestScene::s_byName(name);
    ASSERT_NE(scene, gfxTestScene::SCENE_COUNT);
    img::Data screen, golden;
    draw(scene, screen);
    decode(twgolden::goldenPath(std::string("scene_") + name + ".png"), golden);
    if (HasFatalFailure()) return;
    ASSERT_EQ(golden.width, screen.width);
    ASSERT_EQ(golden.height, screen.height);
    EXPECT_EQ(twgolden::differingPixels(screen, golden, kTolerance), 0)
        << "regenerate the golden as tests/fixtures/gfx/README.md says only after a deliberate change";
  }
  EXPECT_EQ(gfxTestScene::s_byName("Quads"), gfxTestScene::SCENE_COUNT);
  EXPECT_EQ(gfxTestScene::s_byName(nullptr), gfxTestScene::SCENE_COUNT);
}

TEST_F(SceneGolden, AFlushMidViewEqualsTheQuadsDrawnInTwoViews) {
  gfxSubmitter* submitter = gfx->getRenderer()->getSubmitter();
  img::Data flushed, split;
  unsigned before = submitter->getFlushCount();
  draw(gfxTestScene::SCENE_FLUSH, flushed);
  const unsigned oneView = submitter->getFlushCount() - before;
  before = submitter->getFlushCount();
  draw(gfxTestScene::SCENE_FLUSH_TWO_VIEWS, split);
  const unsigned twoViews = submitter->getFlushCount() - before;
  if (HasFatalFailure()) return;
  // One view flushed as often as two (one flush at each view's end): its
  // buffer really filled mid-view.
  EXPECT_EQ(oneView, twoViews);
  EXPECT_EQ(twgolden::differingPixels(flushed, split, 0), 0);
}

TEST_F(SceneGolden, EveryTransformedQuadIsDrawnWhenTheCommandHunkFills) {
  // A push, a draw and a pop record a quad: about a thousand fill the hunk.
  ASSERT_TRUE(MemoryManager::isInitialized());
  gfxSubmitter* submitter = gfx->getRenderer()->getSubmitter();
  const unsigned before = submitter->getFlushCount();
  img::Data screen;
  draw(gfxTestScene::SCENE_XFORMS, screen);
  if (HasFatalFailure()) return;
  EXPECT_GT(submitter->getFlushCount() - before, 10u);
  int lit = 0;
  for (uint32_t y = 0; y < screen.height; ++y)
    for (uint32_t x = 0; x < screen.width; ++x) {
      const uint8_t* p = screen.data + y * screen.pitch + 4 * x;
      lit += p[0] > 32 || p[1] > 32 || p[2] > 32;
    }
  EXPECT_EQ(lit, gfxTestScene::kXformQuads) << log.text();
}

}  // namespace
