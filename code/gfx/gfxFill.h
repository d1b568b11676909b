// The pixels a draw fills: each triangle's area in window coordinates inside
// a rectangle of the target, summed over the draw. The render state counts a
// frame's fill with it and the frame benchmarks count a recorded frame's.
#pragma once

#include <cstdint>

#include "gfx/gfxTypes.h"
#include "math/Rectf.h"

namespace gfx {

// out = projection times model-view, all three in GL's column-major order
// (out may be either input).
void fillMatrix(const float projection[16], const float modelView[16], float out[16]);

// The area of the triangle (window coordinates) inside clip; 0 for a
// degenerate triangle or an empty clip.
double fillTriangle(const float x[3], const float y[3], const Rectf& clip);

// The fill of a draw of count vertices of kind prim, their positions (x, y,
// z floats) stride bytes apart from positions, taken through matrix
// (projection times model-view, in GL's column-major order) and the viewport
// (x, y, width, height) into window coordinates, inside clip there. Lines,
// points and triangles that reach behind the eye count nothing.
double fillOfDraw(e_PrimType prim, const uint8_t* positions, uint32_t stride, uint32_t count, const float matrix[16],
                  const int viewport[4], const Rectf& clip);

}  // namespace gfx
