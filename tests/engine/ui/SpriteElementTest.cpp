// Sprite elements: frames step on a strictly greater test (in one count
// however long the frame or large the scale), "FPSScale" refuses bad
// numbers, "KeepDimRatio" never enlarges, transparent pixels miss, localised
// sprites fall back to "English" and "*" files load at a later update.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "VisualTestSupport.h"
#include "config/hxLang.h"
#include "engine/ui/uiSprite.h"
#include "support/TestEnv.h"

namespace {

// These tests pose a uiSprite by name, advance time with step(dt) and read back its frame,
// leftover frame time, rectangle and hit results. Most sprites come from walker(), which returns
// one already standing on its first frame. Setters only record a change of animation; the next
// step() resolves it, so a test steps by 0 when it wants the change without passing time. Fields
// written directly need an explicit refresh instead, as the rectangle test does with
// updateTotalRect().
class SpriteElementTest : public VisualTest {
protected:
  // The walking strip (three 100 x 50 frames at 10 frames a second).
  uiSprite* walker(float width = -1.0f, float height = -1.0f) {
    // A size of -1 means none is set, so the rectangle takes the frame's own 100 x 50.
    uiSprite* s = add<uiSprite>(width, height);
    // walker() returns a pointer, and gtest's ASSERT macros work only in void functions, hence
    // EXPECT here.
    EXPECT_TRUE(s->setSprite(fixture("walk.spr"))) << logText();
    s->setAnim("English");
    s->setSubAnim("Step");
    // Resolves the two names without spending time: the caller gets frame 0 with a frame time of
    // 0.
    step(0.0f);
    return s;
  }
};

TEST_F(SpriteElementTest, FramesStepOnAStrictlyGreaterTest) {
  struct Case {
    const char* name;
    float scale;
    bool loop;
    float dts[2];
    int frame;
    float time;
  };
  // A step lasts 0.1 s divided by the scale, so 0.05 s at scale 2. Then 0.12 s gives two steps
  // with 0.02 s left; a second 0.12 s makes 0.14 s, two more steps and 0.04 s left. With Loop that
  // is frame 4 % 3 = 1, without it frame 2 stays while the time is still used up. At scale 0 no
  // time gathers at all.
  const Case kCases[] = {
      {"0.12 s at scale 2 steps twice", 2.0f, true, {0.12f, 0.0f}, 2, 0.02f},
      {"exactly one step does not advance", 2.0f, true, {0.05f, 0.0f}, 0, 0.05f},
      {"without Loop the last frame stays", 2.0f, false, {0.12f, 0.12f}, 2, 0.04f},
      {"with Loop the frame wraps", 2.0f, true, {0.12f, 0.12f}, 1, 0.04f},
      {"a long frame counts its steps at once", 1.0f, true, {1000.05f, 0.0f}, 10000 % 3, 0.05f},
      {"scale 0 stands still", 0.0f, true, {5.0f, 0.0f}, 0, 0.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uiSprite* s = walker();
    ASSERT_TRUE(s->setFPSScale(c.scale));
    s->m_loop = c.loop;
    ASSERT_EQ(s->getFrame(), 0);
    ASSERT_EQ(s->getFrameCount(), 3);
    for (float dt : c.dts) step(dt);
    EXPECT_EQ(s->getFrame(), c.frame);
    EXPECT_NEAR(s->getFrameTime(), c.time, 1e-3f);
    s->destroy();
  }
}

TEST_F(SpriteElementTest, AHugeScaleStepsInOneCountAndBadScalesAreRefused) {
  uiSprite* s = walker();
  ASSERT_TRUE(s->setFPSScale(1e30f));
  step(1.0f);  // 1e31 steps: counted, not walked
  // Near 1e31 neighbouring floats lie far more than 3 apart, so the exact frame cannot be
  // predicted; the test asks only for a valid index.
  EXPECT_GE(s->getFrame(), 0);
  EXPECT_LE(s->getFrame(), 2);
  for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    // Emptied on each pass, so the message found below belongs to this bad value and not to the
    // one before.
    log.clear();
    EXPECT_FALSE(s->setFPSScale(bad));
    // A refusal keeps the scale set earlier instead of falling back to a default.
    EXPECT_EQ(s->m_fpsScale, 1e30f);
    EXPECT_NE(logText().find("refused FPSScale"), std::string::npos) << logText();
  }
}

TEST_F(SpriteElementTest, ANameDifferingOnlyInCaseChangesNothing) {
  uiSprite* s = walker();
  // 0.12 s is one step of 0.1 s, which moves the sprite off frame 0 so that a restart would show.
  step(0.12f);
  ASSERT_EQ(s->getFrame(), 1);
  s->setAnim("ENGLISH");
  s->setSubAnim("step");
  // No update is pending, so the setters compared the names without regard to case and queued
  // nothing.
  EXPECT_EQ(s->getUpdateFlags(), 0);
  step(0.0f);
  EXPECT_EQ(s->getFrame(), 1);  // no restart
  s->setAnim("Still");
  step(0.0f);
  EXPECT_EQ(s->getFrame(), 0);
  s->setAnim("Missing");
  step(0.0f);
  // An unknown animation gives frame -1 and, below, an empty rectangle, not the last good frame.
  EXPECT_EQ(s->getFrame(), -1);
  EXPECT_TRUE(s->getTotalRect() == (Rectf{0, 0, 0, 0}));
}

TEST_F(SpriteElementTest, TheRectangleFollowsTheFrameAndItsRatio) {
  struct Case {
    const char* name;
    bool keep;
    float width, height;
    bool heightRelWidth;
    float w, h;
  };
  // For KeepDimRatio the smaller of the two ratios counts, capped at 1: 300 x 300 gives min(3, 6),
  // capped to 1, and 40 x 40 gives min(0.4, 0.8) = 0.4, so 40 x 20. HeightRelWidth scales the
  // height by the frame's ratio: 200 * 50 / 100 = 100.
  const Case kCases[] = {
      {"KeepDimRatio never enlarges", true, 300.0f, 300.0f, false, 100.0f, 50.0f},
      {"KeepDimRatio shrinks to fit", true, 40.0f, 40.0f, false, 40.0f, 20.0f},
      {"Width only stretches x", false, 200.0f, -1.0f, false, 200.0f, 50.0f},
      {"HeightRelWidth follows the width", false, 200.0f, -1.0f, true, 200.0f, 100.0f},
      {"no size is the frame's", false, -1.0f, -1.0f, false, 100.0f, 50.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uiSprite* s = walker(c.width, c.height);
    s->m_keepDimRatio = c.keep;
    s->setFlag(uiElement::LAYOUT_HEIGHT_REL_WIDTH, c.heightRelWidth);
    // walker() computed the rectangle before these options were set, so it has to be computed
    // again here.
    s->updateTotalRect();
    EXPECT_NEAR(s->getTotalRect().width(), c.w, 1e-3f);
    EXPECT_NEAR(s->getTotalRect().height(), c.h, 1e-3f);
    s->destroy();
  }
}

TEST_F(SpriteElementTest, TransparentPixelsMissAndZeroSizedFramesDrawNothing) {
  uiSprite* s = walker();
  ASSERT_EQ(s->getFrame(), 0);  // left half clear
  EXPECT_FALSE(s->hitTest({25.0f, 25.0f}));
  EXPECT_TRUE(s->hitTest({75.0f, 25.0f}));
  // Without the alpha test the rectangle alone decides, and the clear left half counts as a hit.
  s->m_alphaHitTest = false;
  EXPECT_TRUE(s->hitTest({25.0f, 25.0f}));
  s->setAnim("Still");
  s->setSubAnim("Flat");  // a frame 0 high
  step(0.0f);
  // Unlike a missing animation this one has a valid frame; only its rectangle collapses, so even
  // its origin misses.
  EXPECT_EQ(s->getFrame(), 0);
  EXPECT_TRUE(s->getTotalRect() == (Rectf{0, 0, 0, 0}));
  EXPECT_FALSE(s->hitTest({0.0f, 0.0f}));
}

TEST_F(SpriteElementTest, ALocalisedSpriteFallsBackToEnglish) {
  hxLang::setLanguage(hxLang::FRENCH);
  uiSprite* s = add<uiSprite>(-1.0f, -1.0f);
  ASSERT_TRUE(s->setSprite(fixture("walk.spr")));
  s->setSubAnim("Step");
  ASSERT_TRUE(s->setLocalized(true));
  // The name follows the language at once, before any step has looked it up in the sprite.
  EXPECT_STREQ(s->getAnim(), "French");
  step(0.0f);
  hxLang::setLanguage(hxLang::ENGLISH);
  EXPECT_STREQ(s->getAnim(), "English");
  EXPECT_EQ(s->getAnimId(), s->getSprite()->getAnimId("English"));
  EXPECT_EQ(s->getFrame(), 0);
}

TEST_F(SpriteElementTest, AStarFileLoadsAtALaterUpdateAndRestarts) {
  const std::string name = "*t2_late_walk.png";
  // A copy left by an earlier run would let the first load succeed.
  std::filesystem::remove(name);
  uiSprite* s = add<uiSprite>(-1.0f, -1.0f);
  EXPECT_FALSE(s->setSprite(ref(name)));
  EXPECT_NE(s->getUpdateFlags() & uiSprite::FLAG_RETRY_LOAD, 0);
  // The file is still absent, so this retry finds nothing and the sprite stays without an asset.
  step(0.1f);
  EXPECT_EQ(s->getSprite(), nullptr);
  std::filesystem::copy_file(std::filesystem::path(twtest::fixturesDir()) / "ui/visuals/walk.png", name);
  step(0.1f);
  // Removed before the assertions, so a failing one does not leave the file behind; the loaded
  // sprite no longer needs it.
  std::filesystem::remove(name);
  ASSERT_NE(s->getSprite(), nullptr) << logText();
  EXPECT_EQ(s->getFrame(), 0);
  EXPECT_NEAR(s->getTotalRect().width(), 300.0f, 1e-3f);  // a plain image is one frame
}

}  // namespace
