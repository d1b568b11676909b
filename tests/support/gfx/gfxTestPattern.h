// The headless renderer's test pattern and the readback of the screen: what
// tw-render draws and writes as PNG, and what its golden test compares.
#pragma once

#include "gfx/img/imgData.h"
#include "gfx/sg/sgContext.h"

class gfxRenderer;

// A view whose content is the test pattern, drawn through the renderer's
// render state into the current target: a clear, corner markers (one colour
// a corner, so flips show), a replaced and a restored scissor rectangle,
// alpha and additive blending, and quads scaled and rotated on the view's
// matrix stack. The render state is left balanced (no scissor, the view and
// its copy on stack 2, alpha blending).
class gfxTestPatternView : public sg::View {
  HX_CLASS(gfxTestPatternView)
public:
  gfxTestPatternView() {}

  void render(gfxRenderer* renderer) override;

  // Layout size of the pattern; it is stretched over the target.
  static constexpr float kWidth = 480.0f;
  static constexpr float kHeight = 320.0f;
};

// Reads the renderer's primary target (glReadPixels on its framebuffer)
// into image: FMT_R8G8B8X8, rows top to bottom, the target's size. False,
// with a log line and the image untouched, without a primary target or a
// context, for an empty target, or on a GL error.
bool gfxReadPrimaryTarget(gfxRenderer* renderer, img::Data& image);
