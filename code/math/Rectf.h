// Rectangles: Rectf (float x0, y0, x1, y1: min x, min y, max x, max y) for
// screen and texture areas, and Recti (the same in 32-bit integers) for cell
// areas. Width is x1 - x0.
#pragma once

#include <cfloat>
#include <cstdint>

struct Rectf {
  float x0, y0, x1, y1;

  static constexpr Rectf empty() { return {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}; }
  void setEmpty() { *this = empty(); }
  constexpr bool isEmpty() const { return x0 > x1 || y0 > y1; }
  // Ordered edges; unlike !isEmpty(), false when an edge is NaN.
  constexpr bool isValid() const { return x1 >= x0 && y1 >= y0; }

  constexpr float width() const { return x1 - x0; }
  constexpr float height() const { return y1 - y0; }
  void extend(float x, float y) {
    if (x < x0) x0 = x;
    if (y < y0) y0 = y;
    if (x > x1) x1 = x;
    if (y > y1) y1 = y;
  }
  // Inclusive of every edge.
  constexpr bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  constexpr bool intersects(const Rectf& o) const {
    return x1 >= o.x0 && o.x1 >= x0 && y1 >= o.y0 && o.y1 >= y0;
  }
  constexpr bool operator==(const Rectf& o) const {
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
  }
  constexpr bool operator!=(const Rectf& o) const { return !(*this == o); }
};

struct Recti {
  int x0, y0, x1, y1;

  // Extends to nothing: every edge past the other's extreme.
  static constexpr Recti empty() { return {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}; }

  constexpr int width() const { return x1 - x0; }
  constexpr int height() const { return y1 - y0; }
  constexpr bool operator==(const Recti& o) const {
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
  }
  constexpr bool operator!=(const Recti& o) const { return !(*this == o); }
};
