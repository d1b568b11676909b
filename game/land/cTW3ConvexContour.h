// The closed contour that terrain edits grow outward, ring by ring, pulling
// the land around an edited area up or down so that no two neighbouring
// vertices end more than 4 units apart; also the outlines of road and
// highway strips.
#pragma once

#include <cstdint>
#include <vector>

#include "game/core/cTW3CityCoord.h"

namespace Tarnwick {

class goTerrainLayer;

struct cTW3ContourVertex {
  int16_t x;
  int16_t z;
  uint8_t altitude;
  uint8_t flag;  // 1: set by the operation itself, 0: added to fix a slope
};

class cTW3ConvexContour {
public:
  static constexpr uint32_t kCapacity = 1024;
  // A ring holding more vertices than this stops the growth.
  static constexpr uint32_t kRingLimit = 1020;
  static constexpr uint32_t kMaxRoadCells = 510;
  static constexpr uint32_t kMaxHighwayCoords = 1023;

  // The one contour every terrain operation shares (main thread only).
  static cTW3ConvexContour& Shared();

  cTW3ConvexContour();

  void Empty();
  uint32_t Count() const { return (uint32_t)m_vertices.size(); }
  const cTW3ContourVertex& operator[](uint32_t i) const { return m_vertices[i]; }

  // Appends (x, z, altitude, flag 1), marking the cells around the vertex
  // changed when the altitude differs from its dirt. False when the contour is
  // full (nothing added) or when the new vertex is not a 4-neighbour within 4
  // units of the one before it.
  bool AddVertex(goTerrainLayer* layer, int x, int z, uint8_t altitude);
  // Grows one ring outward. The contour runs counter-clockwise, its outside
  // to the right of each step; walking it, every vertex offers the vertices
  // outside it by the turn it makes there (straight on: the one to the right;
  // an outer corner: right, diagonal and ahead; a spike's tip: right, ahead
  // and left; an inner corner: none; a lone vertex: its eight neighbours). A
  // candidate is brought into the band [highest - 4, lowest + 4] of the
  // contour vertex, the ring's last vertex and the nearby contour vertices
  // touching it (where those lie more than 8 apart, within 4 per grid step of
  // each); one already inside its band, or off the map, leaves the contour
  // vertex itself in the ring, where the growth stops. Connectors keep the
  // ring 4-connected, and it becomes the contour; its moved vertices carry
  // flag 0. raised and lowered: the units moved by this ring. Nothing is
  // written to the layer; the caller writes the flag-0 vertices. False when
  // the ring outgrows its buffer (the contour stays as it was).
  bool GrowAndFix(goTerrainLayer* layer, uint32_t& raised, uint32_t& lowered);
  // The outline of a straight road strip over the cells (selection order):
  // level across, at most 2 units per cell along. False when the cells are
  // not in one row or column or the ends are too steep apart.
  bool CreateRoadOutline(goTerrainLayer* layer, const cTW3CityCoord* cells, uint32_t count, uint32_t& raised,
                         uint32_t& lowered);
  // The outline of a straight highway strip two cells wide: the coordinates
  // come in pairs across the strip (selection order along it), the strip is
  // level across and at most 2 units per cell along, and a stretch over level
  // dirt stays level. The outline is the strip's boundary (the middle line
  // only at its ends); its inner middle vertices are counted in the units.
  // False for an odd count, pairs not across the strip, a strip not straight,
  // ends too steep apart, or a strip too long for the contour; more than
  // kMaxHighwayCoords coordinates give an empty outline and true.
  bool CreateHighwayOutline(goTerrainLayer* layer, const cTW3CityCoord* cells, uint32_t count, uint32_t& raised,
                            uint32_t& lowered);
  // Writes a highway outline (as CreateHighwayOutline built it) to the layer
  // and gives its middle line the heights of the first side.
  static void ReflectPrimaryHighway(goTerrainLayer* layer, const std::vector<cTW3ContourVertex>& outline);
  // The height a cell's corners c (x, z), d (x+1, z), e (x+1, z+1), f (x, z+1)
  // are evened to: the one c shares with d or f, else with e, else the one d
  // shares with e or f, else the one e shares with f, else their truncated mean.
  static int SharedCornerHeight(int c, int d, int e, int f);
  // The smallest vertex rectangle holding the contour; false when empty.
  bool GetBounds(int& x1, int& z1, int& x2, int& z2) const;
  // The smallest vertex rectangle holding every contour this growth made
  // (the contour's bounds before any growth); false when empty.
  bool GetReach(int& x1, int& z1, int& x2, int& z2) const;

private:
  // Sets up the edited area (the contour's bounds) and the scratch heights
  // for a new growth.
  void _startGrowth(goTerrainLayer* layer);
  // True for a vertex on the map outside the edited area: one the growth may move.
  bool _outside(goTerrainLayer* layer, int x, int z) const;
  // True for a vertex an earlier ring of this growth moved: it stays settled.
  bool _moved(int x, int z) const;
  // The height a vertex has after the growth so far (written or not).
  uint8_t _height(goTerrainLayer* layer, int x, int z) const;
  // The height of heights where this growth moved the vertex, else its dirt.
  uint8_t _stamped(goTerrainLayer* layer, int x, int z, const std::vector<uint8_t>& heights) const;
  // Its height before this growth.
  uint8_t _original(goTerrainLayer* layer, int x, int z) const;
  // Records a vertex the ring moved.
  void _fix(goTerrainLayer* layer, int x, int z, uint8_t altitude);
  // Widens the reach to hold the ring.
  void _widenReach(const std::vector<cTW3ContourVertex>& ring);
  // Candidate (x, z) of contour vertex i brought into its band (flag 0),
  // counting the units moved; inBand when it did not move.
  cTW3ContourVertex _settle(goTerrainLayer* layer, int x, int z, uint32_t i, bool& inBand, uint32_t& raised,
                            uint32_t& lowered);
  // Appends v to the ring, merging it into an equal last vertex; false when full.
  bool _push(const cTW3ContourVertex& v);
  // Appends v to the ring after the connectors that join it to the ring's
  // last vertex (contour vertex i, the one before it, the settled candidates
  // or corners settled on the way); false when full.
  bool _join(goTerrainLayer* layer, const cTW3ContourVertex& v, uint32_t i, const cTW3ContourVertex* settled,
             int settledCount, uint32_t& raised, uint32_t& lowered);
  // The heights of a strip's first long side (line `side`), vertices firstV..lastV
  // walked from the low end: the ends from the coordinates' altitudes or the
  // means given, at most 2 apart per step; keepLevel holds the height over
  // level dirt. False when the ends are too steep apart or the side too long.
  bool _walkSide(goTerrainLayer* layer, const cTW3CityCoord& first, const cTW3CityCoord& last, bool useX, int side,
                 int firstMean, int lastMean, bool keepLevel, int& firstV, int& lastV, uint8_t* heights);
  // Appends one outline vertex at the height chosen, counting and marking.
  void _appendOutline(goTerrainLayer* layer, int x, int z, uint8_t altitude, uint32_t& raised, uint32_t& lowered);

  std::vector<cTW3ContourVertex> m_vertices;  // the contour (the last ring once growing)
  std::vector<cTW3ContourVertex> m_next;      // the ring being built
  // Scratch heights of the vertices the growth has moved, valid where the
  // stamp equals the current generation (no clearing between operations).
  std::vector<uint8_t> m_heights;
  std::vector<uint8_t> m_originals;
  std::vector<uint32_t> m_stamps;
  uint32_t m_generation;
  int m_width, m_height;
  bool m_growing;
  int m_fx1, m_fz1, m_fx2, m_fz2;  // the edited area
  int m_rx1, m_rz1, m_rx2, m_rz2;  // the reach
};

}  // namespace Tarnwick
