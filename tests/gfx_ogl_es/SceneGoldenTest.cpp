// The built-in scenes drawn through the whole path (records, queue, sync,
// views, submitter, render state) on the headless renderer and compared
// with the goldens tw-render wrote; the flush scene equals its quads drawn
// one node a view.
#include <string>

#include "GLFixture.h"
#include "GoldenImage.h"
#include "gfx/submit/gfxSubmitter.h"
#include "gfx_ogl_es/gfxTestScenes.h"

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
  for (const char* name : {"quads", "target", "flush"}) {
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

}  // namespace
