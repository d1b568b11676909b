// Render-target scenes without a device: the view follows the container's
// size, point mapping clamps onto the viewport, the values that re-create
// the target, "ExtraBufferCount" clamping and a zero-sized container.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/ui/uiRenderTargetScene.h"
#include "platform/effect/DeltaTime.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/object/objSerial.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/gvObjSerial.h"

namespace {

// Drives a render-target container that is never realised, so only its bookkeeping is tested: the
// view's rectangles, the mapping of points, the pending re-creation and the clamping of stored
// values. A size set on the container reaches the view during update, so the helper that sets a
// size also runs one. Further down, a separate test loads the container from text, and a second
// fixture realises it to see real target assets made, replaced or refused.
class RenderTargets : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    scene = new uiRenderTargetScene;
    view = new enViewOrthoUI;
    ASSERT_TRUE(scene->_addChild(view, nullptr));
    size(200.0f, 100.0f);
  }
  void TearDown() override { scene->destroy(); }
  // Both sides are set before the one update, so the view never sees a half-changed size. An
  // ASSERT needs a void function and leaves only this helper, not the test that called it.
  void size(float w, float h) {
    scene->setWidth(w);
    scene->setHeight(h);
    ASSERT_TRUE(scene->update(DeltaTime(1.0f / 30.0f)));
  }
  uiRenderTargetScene* scene = nullptr;
  enViewOrthoUI* view = nullptr;
};

TEST_F(RenderTargets, TheViewTakesTheContainersSize) {
  EXPECT_EQ(scene->getView(), view);
  EXPECT_EQ(view->getViewport(), (Rectf{0.0f, 0.0f, 200.0f, 100.0f}));
  EXPECT_EQ(view->getLogicalRect(), (Rectf{0.0f, 0.0f, 200.0f, 100.0f}));
  // The fractional width must arrive in the viewport unrounded.
  size(64.5f, 32.0f);
  EXPECT_EQ(view->getViewport(), (Rectf{0.0f, 0.0f, 64.5f, 32.0f}));
  EXPECT_TRUE(scene->isRecreatePending()) << "not realised: the target waits";
}

// The viewport is 400 by 200 for a logical 200 by 100, so a point is doubled and moved by the
// viewport's corner: (100, 50) gives 10 + 200 = 210 and 20 + 100 = 120. Each axis is clamped on
// its own, so (-50, 500) lands on the left and bottom edges at (10, 220).
TEST_F(RenderTargets, PointsOutsideMapOntoTheViewportEdge) {
  view->setViewport({10.0f, 20.0f, 410.0f, 220.0f});  // twice the logical size
  const struct {
    Vec2f in, out;
  } cases[] = {{{0.0f, 0.0f}, {10.0f, 20.0f}},
               {{100.0f, 50.0f}, {210.0f, 120.0f}},
               {{-50.0f, 500.0f}, {10.0f, 220.0f}},
               {{1e30f, -1e30f}, {410.0f, 20.0f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y);
    Vec2f out;
    ASSERT_TRUE(scene->transformWsPoint(out, c.in));
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(RenderTargets, ZeroSizedContainerMapsNothingAndKeepsTrying) {
  size(0.0f, 0.0f);
  Vec2f out;
  // A false result is the answer for an empty container; the output point is not checked.
  EXPECT_FALSE(scene->transformWsPoint(out, {1.0f, 1.0f}));
  EXPECT_TRUE(scene->update(DeltaTime(1.0f / 30.0f)));
  EXPECT_FALSE(scene->hasTarget());
  // The container keeps asking for updates, so a target can still be made once it gets a size.
  EXPECT_TRUE(scene->_keepUpdating());
}

// Every setter must answer true, also for the name already stored, for FMT_NONE and for a count
// that has to be clamped.
TEST_F(RenderTargets, ValuesThatRecreateTheTarget) {
  scene->_createRenderTarget();
  const HX_FILE_REF name = scene->m_renderTargetName;
  EXPECT_TRUE(scene->setRenderTargetName(name));
  EXPECT_TRUE(scene->setImageFormat(img::FMT_NONE));
  EXPECT_TRUE(scene->setExtraBufferCount(3));
  // Counts are held to 0 through 65535: -1 becomes 0, while 65536 and 1 << 30 both become 65535.
  const struct {
    int in, stored;
  } counts[] = {{-1, 0}, {0, 0}, {65535, 65535}, {65536, 65535}, {1 << 30, 65535}};
  for (const auto& c : counts) {
    EXPECT_TRUE(scene->setExtraBufferCount(c.in));
    EXPECT_EQ(scene->m_extraBufferCount, c.stored) << c.in;
  }
}

// The format a layout names reaches the container as that format.
TEST(RenderTargetLayout, TheNamedImageFormatIsRead) {
  ASSERT_TRUE(Namespace::initialize());
  ASSERT_TRUE(File::initialize(false));
  ASSERT_TRUE(gvFile::Initialize());
  ASSERT_TRUE(gvObjSerial::install());
  gvFileFactory* files = new gvFileFactory();
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("tw_target_layout_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  // The last name is unknown. The screen must still load, with FMT_NONE as its format.
  const struct {
    const char* value;
    img::e_Format format;
  } cases[] = {{"FMT_R8G8B8A8", img::FMT_R8G8B8A8},
               {"FMT_B8G8R8A8", img::FMT_B8G8R8A8},
               {"FMT_R5G6B5", img::FMT_R5G6B5},
               {"FMT_INDEXED8", img::FMT_INDEXED8},
               {"FMT_NOT_A_FORMAT", img::FMT_NONE}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string path = dir + "/target" + std::to_string(n++) + ".gvf";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before it is loaded.
    std::ofstream(path) << "uiRenderTargetScene Target { Width = 64.0; Height = 32.0; ImageFormat = " << c.value
                        << "; enViewOrthoUI { } }\n";
    objSerial* o = objSerial::_load(File::registerFilename(path.c_str(), true), &uiRenderTargetScene::s_typeInfo);
    uiRenderTargetScene* scene = hxCast<uiRenderTargetScene>(o);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->m_imageFormat, c.format);
    scene->destroy();
  }
  std::filesystem::remove_all(dir);
  // The factory goes before File is shut down, as in the layout fixture's teardown.
  files->destroy();
  File::shutdown();
}

}  // namespace

// Realised on a graphics module without a device: a target that cannot be
// made (no "ImageFormat") is logged once, does not fail the update, and is
// tried again when the size or the format changes.
#include "engine/scene/SceneTestSupport.h"
#include "gfx/asset/gfxAssetTexture2d.h"
#include "support/LogCapture.h"

namespace {

// Uses the scene fixture's graphics module, so targets become assets whose size can be read back
// and whose nodes can be compared.
class RealisedTargets : public scenetest::SceneFixture {
protected:
  // A realised container of that size making RGBA targets.
  uiRenderTargetScene* target(const char* name, float w, float h) {
    uiRenderTargetScene* scene = node<uiRenderTargetScene>(name);
    EXPECT_TRUE(scene->_addChild(new enViewOrthoUI, nullptr));
    // Set before the first update, because without a format no target can be made.
    scene->setImageFormat(img::FMT_R8G8B8A8);
    scene->setWidth(w);
    scene->setHeight(h);
    EXPECT_TRUE(scene->realize());
    EXPECT_TRUE(scene->update(DeltaTime(1.0f / 30.0f)));
    return scene;
  }
  // The size the container's target asset was made for (0 x 0 without one).
  static std::pair<uint32_t, uint32_t> madeSize(const uiRenderTargetScene* scene) {
    const AssetNode* n = scene->getTarget().node;
    // The cast gives null for an asset that is not a render target, which then reports 0 x 0 just
    // like a missing one.
    const auto* info = n ? dynamic_cast<const gfxAssetTexture2d::RenderTarget*>(n->info) : nullptr;
    return info ? std::make_pair(info->m_width, info->m_height) : std::make_pair(0u, 0u);
  }
};

// The old target is released before the new one is asked for; the factory
// must not hand the released one back for another size, nor share one
// unnamed target between two containers.
TEST_F(RealisedTargets, AResizedContainerGetsATargetOfItsNewSize) {
  uiRenderTargetScene* scene = target("Target", 160.0f, 120.0f);
  ASSERT_TRUE(scene->hasTarget());
  EXPECT_EQ(madeSize(scene), std::make_pair(160u, 120u));
  // Changes both sides before one update, so 240 x 80 is the only new size asked for.
  scene->setWidth(240.0f);
  scene->setHeight(80.0f);
  ASSERT_TRUE(scene->update(DeltaTime(1.0f / 30.0f)));
  ASSERT_TRUE(scene->hasTarget());
  EXPECT_EQ(madeSize(scene), std::make_pair(240u, 80u));

  // The twin has the size the first container has now, the case in which a lookup by size alone
  // would return the same asset. The differing nodes show that each container has its own.
  uiRenderTargetScene* twin = target("Twin", 240.0f, 80.0f);
  ASSERT_TRUE(twin->hasTarget());
  EXPECT_NE(twin->getTarget().node, scene->getTarget().node);
}

// No image format is set here, which is why the target cannot be made although the size is valid.
TEST_F(RealisedTargets, ATargetThatCannotBeMadeIsLoggedOnceAndWaitsForAChange) {
  uiRenderTargetScene* scene = node<uiRenderTargetScene>("Target");
  enViewOrthoUI* view = new enViewOrthoUI;
  ASSERT_TRUE(scene->_addChild(view, nullptr));
  scene->setWidth(64.0f);
  scene->setHeight(32.0f);
  ASSERT_TRUE(scene->realize());
  twtest::LogCapture log;
  // Five updates with nothing changed must each succeed and together log one line.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(scene->update(DeltaTime(1.0f / 30.0f))) << "the window's update goes on";
  EXPECT_FALSE(scene->hasTarget());
  // Counts occurrences in the whole captured text, so the numbers below are running totals: one
  // after the first size, two after the second.
  auto count = [&] {
    size_t n = 0;
    for (size_t at = log.text().find("no render target"); at != std::string::npos; at = log.text().find("no render target", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(), 1u) << log.text();
  // Unlike the container of zero size above, a refused one stops asking for updates. Polling again
  // with the same values would only fail again.
  EXPECT_FALSE(scene->_keepUpdating()) << "nothing to retry until something changes";
  scene->setWidth(80.0f);
  ASSERT_TRUE(scene->update(DeltaTime(1.0f / 30.0f)));
  EXPECT_EQ(count(), 2u) << "a new size is tried (and logged) again";
  // Setting the format alone marks the target for re-creation and makes the container ask for
  // updates again; no update is run in between.
  EXPECT_TRUE(scene->setImageFormat(img::FMT_R8G8B8A8));
  EXPECT_TRUE(scene->isRecreatePending());
  EXPECT_TRUE(scene->_keepUpdating());
}

}  // namespace
