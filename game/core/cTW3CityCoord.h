// City coordinates and boxes: signed 32-bit values in 1/256 of a cell
// (cell index << 8), x and z the map axes, altitude the vertical level.
// Bounds carry an inclusive maximum corner.
#pragma once

#include <cstdint>

class cTW3CityCoord {
public:
  static constexpr int kShift = 8;  // 1/256 cell per unit

  int32_t x;
  int32_t z;
  int32_t altitude;

  constexpr cTW3CityCoord() : x(0), z(0), altitude(0) {}
  constexpr cTW3CityCoord(int32_t x_, int32_t z_, int32_t alt) : x(x_), z(z_), altitude(alt) {}

  // The coordinate of the corner of a cell (indices shifted left by 8).
  static constexpr cTW3CityCoord FromCell(int32_t cx, int32_t cz, int32_t calt = 0) {
    return cTW3CityCoord(cx * 256, cz * 256, calt * 256);
  }
  // The cell index of each component (arithmetic shift right by 8).
  constexpr int32_t CellX() const { return x >> kShift; }
  constexpr int32_t CellZ() const { return z >> kShift; }
  constexpr int32_t CellAltitude() const { return altitude >> kShift; }

  constexpr bool operator==(const cTW3CityCoord& o) const = default;
};
static_assert(sizeof(cTW3CityCoord) == 12, "three 32-bit components");

class cTW3CityBounds {
public:
  cTW3CityCoord min;  // minimum corner
  cTW3CityCoord max;  // maximum corner, inclusive

  constexpr cTW3CityBounds() {}
  constexpr cTW3CityBounds(const cTW3CityCoord& lo, const cTW3CityCoord& hi) : min(lo), max(hi) {}

  // The bounds of a footprint of w by d cells (x by z) and h altitude levels
  // at cell (cx, cz, calt): the last cell's corner is the inclusive maximum.
  static constexpr cTW3CityBounds FromCells(int32_t cx, int32_t cz, int32_t calt, int32_t w, int32_t d,
                                            int32_t h = 1) {
    return cTW3CityBounds(cTW3CityCoord::FromCell(cx, cz, calt),
                          cTW3CityCoord::FromCell(cx + w - 1, cz + d - 1, calt + h - 1));
  }
  // A view rectangle of cell indices with exclusive right and bottom edges
  // (left = x, top = z); altitude 0.
  static constexpr cTW3CityBounds FromViewRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return cTW3CityBounds(cTW3CityCoord::FromCell(left, top), cTW3CityCoord::FromCell(right - 1, bottom - 1));
  }

  // Whether the coordinate lies inside (all three components, inclusive).
  constexpr bool Contains(const cTW3CityCoord& c) const {
    return c.x >= min.x && c.x <= max.x && c.z >= min.z && c.z <= max.z && c.altitude >= min.altitude &&
           c.altitude <= max.altitude;
  }

  constexpr bool operator==(const cTW3CityBounds& o) const = default;
};
static_assert(sizeof(cTW3CityBounds) == 24, "two coordinates");
