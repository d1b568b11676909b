// The grid sorter: a scene node whose drawn children stand in the cells of a
// two-dimensional grid (one child per cell) instead of in child order, so the
// renderer can draw them cell by cell in view order. This is the update-side
// cell array; the render side and the command queue come with the renderer.
#pragma once

#include "engine/scene/enScene.h"

class enGridSorter : public enScene {
  HX_CLASS(enGridSorter)
public:
  enGridSorter() {}
  // Frees the cell array (the children stay the tree's).
  ~enGridSorter() override;

  // Allocates width by height empty cells (category 9), dropping any previous
  // grid; false for an empty size or without memory.
  bool initGrid(int width, int height);
  // Puts a child in a cell (replacing what was there); false outside the grid.
  bool addGridChild(int x, int z, enScene* child);
  // Empties a cell; nothing outside the grid.
  void removeGridChild(int x, int z);
  // The child of a cell, or null (empty or outside the grid).
  enScene* getGridChild(int x, int z) const;
  // Moves a cell's child to another cell; false when either lies outside.
  bool moveGridChild(int x0, int z0, int x1, int z1);

  int getGridWidth() const { return m_width; }
  int getGridHeight() const { return m_height; }

private:
  bool _inGrid(int x, int z) const { return m_cells && x >= 0 && z >= 0 && x < m_width && z < m_height; }

  enScene** m_cells = nullptr;  // row-major: z * width + x
  int m_width = 0;
  int m_height = 0;
};
