// Nine-part backgrounds: the pieces laid over 100 x 60 at their size, shrunk
// together in 20 x 20, a bar keeping its caps' aspect, sub-animation 0 as a
// missing centre, and alpha hit tests on the piece under the point.
#include <gtest/gtest.h>

#include "VisualTestSupport.h"
#include "engine/ui/uiBackground.h"

namespace {

class BackgroundTest : public VisualTest {
protected:
  // The zero-length step lets the background lay out its pieces before the test reads them,
  // without moving time on. setAnim has to return true even for a name the sprite lacks, since one
  // test passes "Absent" through here.
  uiBackground* background(const char* file, const char* anim, float width, float height) {
    uiBackground* b = add<uiBackground>(width, height);
    EXPECT_TRUE(b->setSprite(fixture(file))) << logText();
    EXPECT_TRUE(b->setAnim(anim));
    step(0.0f);
    return b;
  }
};

::testing::AssertionResult near(const Rectf& r, const Rectf& e) {
  // The tolerance absorbs rounding in thirds such as 20/3. A NaN edge fails every comparison and
  // so is reported as a mismatch.
  const float k = 0.01f;
  if (std::abs(r.x0 - e.x0) < k && std::abs(r.y0 - e.y0) < k && std::abs(r.x1 - e.x1) < k && std::abs(r.y1 - e.y1) < k)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ") expected ("
                                       << e.x0 << ", " << e.y0 << ")-(" << e.x1 << ", " << e.y1 << ")";
}

TEST_F(BackgroundTest, PiecesAreLaidOverTheRectangle) {
  using P = uiBackground::e_Piece;
  // Corners are 10 units at full size, and two of them would fill a width of 20. Shrunk to 20/3,
  // about 6.67, they leave the centre the span from 6.67 to 13.33.
  const float k = 20.0f / 3.0f;
  struct Case {
    const char* name;
    const char* file;
    const char* anim;
    float width, height;
    // Only the pieces listed are checked; a row may leave some out.
    std::vector<std::pair<P, Rectf>> pieces;
  };
  // In the bar row the height of 40 makes each cap 20 wide, so the centre keeps 100 - 2 · 20 = 60
  // units, from 20 to 80.
  const Case kCases[] = {
      {"nine pieces in 100 x 60",
       "ninepart.spr",
       "Panel",
       100.0f,
       60.0f,
       {{P::TOP_LEFT, {0, 0, 10, 10}},
        {P::TOP_RIGHT, {90, 0, 100, 10}},
        {P::BOTTOM_LEFT, {0, 50, 10, 60}},
        {P::BOTTOM_RIGHT, {90, 50, 100, 60}},
        {P::TOP, {10, 0, 90, 10}},
        {P::LEFT, {0, 10, 10, 50}},
        {P::CENTER, {10, 10, 90, 50}}}},
      {"nine pieces shrink together in 20 x 20",
       "ninepart.spr",
       "Panel",
       20.0f,
       20.0f,
       {{P::TOP_LEFT, {0, 0, k, k}}, {P::CENTER, {k, k, 20 - k, 20 - k}}, {P::BOTTOM_RIGHT, {20 - k, 20 - k, 20, 20}}}},
      {"a bar keeps its caps' aspect",
       "bar.spr",
       "Bar",
       100.0f,
       40.0f,
       {{P::LEFT, {0, 0, 20, 40}}, {P::RIGHT, {80, 0, 100, 40}}, {P::CENTER, {20, 0, 80, 40}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uiBackground* b = background(c.file, c.anim, c.width, c.height);
    for (const auto& [piece, rect] : c.pieces) {
      SCOPED_TRACE(uiBackground::sc_pieceNames[piece]);
      ASSERT_NE(b->getPiece(piece), nullptr);
      EXPECT_TRUE(near(b->getPiece(piece)->rect, rect));
    }
    b->destroy();
  }
}

TEST_F(BackgroundTest, AMissingCentreIsSubAnimationZeroAndAMissingAnimationRetries) {
  uiBackground* b = background("ninepart.spr", "Absent", 50.0f, 50.0f);
  EXPECT_EQ(b->getPiece(uiBackground::CENTER), nullptr);
  // While the animation is not found the background stays on updates to look for it again; once
  // "NoCenter" is laid out it stops asking.
  EXPECT_TRUE(b->_keepUpdating());
  b->setAnim("NoCenter");
  step(0.0f);
  ASSERT_NE(b->getPiece(uiBackground::CENTER), nullptr);
  EXPECT_EQ(b->getPiece(uiBackground::CENTER)->sub, 0);
  EXPECT_NE(b->getPiece(uiBackground::TOP_LEFT), nullptr);
  // Only the centre falls back to sub-animation 0; another missing piece stays null.
  EXPECT_EQ(b->getPiece(uiBackground::TOP), nullptr);
  EXPECT_FALSE(b->_keepUpdating());
}

TEST_F(BackgroundTest, ATransparentCornerPixelMissesAndAPointInNoPieceHits) {
  uiBackground* b = background("ninepart.spr", "Panel", 100.0f, 60.0f);
  EXPECT_FALSE(b->hitTest({2.0f, 2.0f}));  // the clear quarter of the top-left corner
  EXPECT_TRUE(b->hitTest({8.0f, 8.0f}));
  EXPECT_TRUE(b->hitTest({50.0f, 30.0f}));
  // The same point now hits, which shows that the miss came from the pixel's alpha and not from
  // the rectangle.
  b->m_alphaHitTest = false;
  EXPECT_TRUE(b->hitTest({2.0f, 2.0f}));
  b->m_alphaHitTest = true;
  uiBackground* corner = background("ninepart.spr", "NoCenter", 50.0f, 50.0f);  // a top-left corner and a centre
  EXPECT_TRUE(corner->hitTest({30.0f, 5.0f}));  // right of the corner, above the centre: no piece
  // A miss needs a piece under the point whose pixel is clear; a gap between pieces counts as a
  // hit.
  EXPECT_FALSE(corner->hitTest({2.0f, 2.0f}));
}

}  // namespace
