// Scene nodes that fixtures of `tw-render nodes` build from data: line and
// point lists whose items are child records, a geometry list drawing a
// textured wavy strip, and a grid sorter that puts its sprite children in
// the cells their "Cell" values name. Each applies its data at its first
// update.
#pragma once

#include <cstdint>

#include "engine/scene/enGeometryList.h"
#include "engine/scene/enGridSorter.h"
#include "engine/scene/enPointList.h"
#include "engine/scene/enSprite.h"

// One line of a twLines: "From", "To", "Color".
class twLine : public objNode {
  HX_CLASS(twLine)
public:
  float m_from[3] = {0, 0, 0};
  float m_to[3] = {0, 0, 0};
  float m_color[4] = {1, 1, 1, 1};
};

// One point of a twPoints: "Position", "Color".
class twPoint : public objNode {
  HX_CLASS(twPoint)
public:
  float m_position[3] = {0, 0, 0};
  float m_color[4] = {1, 1, 1, 1};
};

// A line list of its twLine children.
class twLines : public enLineList {
  HX_CLASS(twLines)
public:
  bool _update(float seconds) override;

private:
  bool m_applied = false;
};

// A point list of its twPoint children.
class twPoints : public enPointList {
  HX_CLASS(twPoints)
public:
  bool _update(float seconds) override;

private:
  bool m_applied = false;
};

// A strip of "Segments" quads over "Size" (width, height) whose middle
// line follows a sine wave of "Wave" units, textured across its length with
// the first frame of "Anim" of "Sprite", drawn as one triangle strip.
class twStrip : public enGeometryList {
  HX_CLASS(twStrip)
public:
  ~twStrip() override;
  gfxAsset::Info* _createAssetInfo(unsigned long count) override;
  bool _update(float seconds) override;

  HX_FILE_REF m_spriteFile = -1;
  char* m_anim = nullptr;  // owned, MEM_MAIN
  int32_t m_segments = 8;
  float m_size[2] = {200, 40};
  float m_wave = 0;

private:
  bool m_applied = false;
};

// A sprite standing in cell "Cell" (x, y) of the grid sorter it belongs to.
class twGridCell : public enSprite {
  HX_CLASS(twGridCell)
public:
  int32_t m_cell[2] = {0, 0};
};

// A grid sorter of "GridSize" cells, each "Pitch" units apart, showing
// "Visible" (held to the grid); at its first update it puts its twGridCell
// children into their cells and places them. It moves its children with it.
class twGrid : public enGridSorter {
  HX_CLASS(twGrid)
public:
  bool _update(float seconds) override;
  void _updateChildWsXform() override;

  int32_t m_gridSize[2] = {8, 8};
  float m_pitch[2] = {32, 32};
  int32_t m_visible[4] = {0, 0, 8, 8};

private:
  bool m_applied = false;
};
