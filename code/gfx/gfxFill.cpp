// The pixels a draw fills, by clipping each triangle to a rectangle.
#include "gfx/gfxFill.h"

#include <cmath>
#include <cstring>

namespace gfx {

namespace {

struct FillPoint {
  float x, y;
};

// The polygon's part on the kept side of one edge of the rectangle: axis
// 0 for x, 1 for y; sign +1 keeps what is above bound, -1 what is below.
int fillClipEdge(const FillPoint* in, int n, FillPoint* out, int axis, float sign, float bound) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const FillPoint& a = in[i];
    const FillPoint& b = in[(i + 1) % n];
    const float da = sign * ((axis == 0 ? a.x : a.y) - bound);
    const float db = sign * ((axis == 0 ? b.x : b.y) - bound);
    if (da >= 0.0f) out[m++] = a;
    if ((da >= 0.0f) != (db >= 0.0f)) {
      const float t = da / (da - db);
      out[m++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
  }
  return m;
}

// Window coordinates of a position through the matrix and the viewport;
// false behind the eye.
bool fillToWindow(const uint8_t* p, const float m[16], const int viewport[4], FillPoint& out) {
  float v[3];
  std::memcpy(v, p, sizeof v);
  const float cx = m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12];
  const float cy = m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13];
  const float cw = m[3] * v[0] + m[7] * v[1] + m[11] * v[2] + m[15];
  if (!(cw > 0.0f)) return false;
  out.x = float(viewport[0]) + (cx / cw + 1.0f) * 0.5f * float(viewport[2]);
  out.y = float(viewport[1]) + (cy / cw + 1.0f) * 0.5f * float(viewport[3]);
  return true;
}

}  // namespace

void fillMatrix(const float projection[16], const float modelView[16], float out[16]) {
  float r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float v = 0.0f;
      for (int k = 0; k < 4; ++k) v += projection[k * 4 + row] * modelView[c * 4 + k];
      r[c * 4 + row] = v;
    }
  std::memcpy(out, r, sizeof r);
}

double fillTriangle(const float x[3], const float y[3], const Rectf& clip) {
  if (!(clip.x1 > clip.x0) || !(clip.y1 > clip.y0)) return 0.0;
  // A triangle clipped by four edges has at most seven corners.
  FillPoint a[8] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}}, b[8];
  int n = fillClipEdge(a, 3, b, 0, 1.0f, clip.x0);
  n = fillClipEdge(b, n, a, 0, -1.0f, clip.x1);
  n = fillClipEdge(a, n, b, 1, 1.0f, clip.y0);
  n = fillClipEdge(b, n, a, 1, -1.0f, clip.y1);
  double twice = 0.0;
  for (int i = 0; i < n; ++i) {
    const FillPoint& p = a[i];
    const FillPoint& q = a[(i + 1) % n];
    twice += double(p.x) * double(q.y) - double(q.x) * double(p.y);
  }
  return std::fabs(twice) * 0.5;
}

double fillOfDraw(e_PrimType prim, const uint8_t* positions, uint32_t stride, uint32_t count, const float matrix[16],
                  const int viewport[4], const Rectf& clip) {
  if (!positions || count < 3) return 0.0;
  uint32_t triangles = 0;
  switch (prim) {
    case PRIM_TRIANGLE_LIST: triangles = count / 3; break;
    case PRIM_TRIANGLE_STRIP:
    case PRIM_TRIANGLE_FAN: triangles = count - 2; break;
    default: return 0.0;
  }
  double sum = 0.0;
  for (uint32_t t = 0; t < triangles; ++t) {
    uint32_t k[3];
    if (prim == PRIM_TRIANGLE_LIST) k[0] = 3 * t, k[1] = 3 * t + 1, k[2] = 3 * t + 2;
    else if (prim == PRIM_TRIANGLE_STRIP) k[0] = t, k[1] = t + 1, k[2] = t + 2;
    else k[0] = 0, k[1] = t + 1, k[2] = t + 2;
    FillPoint p[3];
    bool front = true;
    for (int i = 0; i < 3 && front; ++i) front = fillToWindow(positions + size_t(k[i]) * stride, matrix, viewport, p[i]);
    if (!front) continue;
    const float x[3] = {p[0].x, p[1].x, p[2].x}, y[3] = {p[0].y, p[1].y, p[2].y};
    sum += fillTriangle(x, y, clip);
  }
  return sum;
}

}  // namespace gfx
