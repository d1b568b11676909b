// A spatial sort over a regular grid in x and y: each actor is filed in every
// cell its box covers, and a query visits only the cells its box covers.
#pragma once

#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/spatial/SortingMethod.h"

namespace Spatial {

class SortingGrid2d : public SortingMethod {
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // An empty grid (no cells) with one pool chunk already allocated.
  SortingGrid2d();
  ~SortingGrid2d() override;

  // Lays out cells.x by cells.y cells over the x and y of [min, max] (the z
  // range becomes -0.0 to 0.0). False, leaving the grid as it was, for a cell
  // count below 1, an area without width or height, or while actors are filed.
  bool initialize(const Vec3f& min, const Vec3f& max, const Vec2i& cells);

  void findActors(List<IActor*, MEM_OBJECT>& result, const AABBf& box) override;
  // False (nothing filed) when the bounds miss the area, the grid has no
  // cells, or no link can be had.
  bool _add(IActor* actor) override;
  bool _remove(IActor* actor) override;

  int getCellsAcross() const { return m_cellsX; }
  int getCellsDown() const { return m_cellsY; }
  // Number of links in one cell (column x, row y); 0 outside the grid.
  int getCellCount(int x, int y) const;

private:
  struct Range {
    int x0, x1, y0, y1;  // columns [x0, x1), rows [y0, y1)
  };
  bool _meetsArea(const AABBf& box) const;
  Range _cellRange(const AABBf& box) const;

  Vec3f m_min;
  Vec3f m_max;
  int m_cellsX = 0;
  int m_cellsY = 0;
  float m_cellWidth = 0.0f;
  float m_cellHeight = 0.0f;
  Link*** m_rows = nullptr;  // one pointer per row into m_cells
  Link** m_cells = nullptr;  // cells across x down list heads, row by row
};

}  // namespace Spatial
