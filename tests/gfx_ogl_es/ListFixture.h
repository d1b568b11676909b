// The headless fixture of the list drawables: a sprite made from a small
// PNG written for the test, and one view drawing a record as its root.
#pragma once

#include <string>

#include "GLFixture.h"
#include "gfx/sprite/gfxSprite.h"
#include "support/gfx/gfxTestScenes.h"

class ListFixture : public GLFixture {
protected:
  void TearDown() override;

  // A sprite of one w x h frame whose four quadrants are red, green, blue
  // and white (opaque), or null with a test failure.
  gfxSprite* quadrantSprite(unsigned w, unsigned h);
  // One frame of a 480 x 320 view over a dark grey clear drawing root, the
  // screen read into `screen`; the record is forgotten and destroyed
  // afterwards.
  void drawOne(sg::Base::Data* root, img::Data& screen);

  AssetPtr<gfxSprite> sprite;
};
