// Drives the transit layer of one city the way the network tool and the
// bulldozer do, without a screen: lay a dragged line (preview or build), read
// the pieces back as a text map, set the road damage level, demolish a cell.
// tw-sim's "net" verbs and the network scenario tests share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/core/cTW3CityCoord.h"
#include "game/net/tarnwick_gotransitlayer.h"

namespace Tarnwick {

class goCity;
class goOccupant;

class NetRun {
public:
  explicit NetRun(goCity* city);

  // "x,z" in cells, each 0..255; false for anything else.
  static bool ParseCell(const char* text, int32_t& x, int32_t& z);
  // "road", "rail", "power", "highway", "pipe", "subway", "tunnel", "ramp".
  static bool ParseType(const char* text, goTransitLayer::e_NetworkType& type);
  static const char* TypeName(int type);

  // The cells of a drag from a to b: along x first, then along z (an L);
  // with a via cell, a to via then via to b. Each cell once, in drag order.
  static void DragCells(int32_t x0, int32_t z0, int32_t x1, int32_t z1, const int32_t* via,
                        std::vector<cTW3CityCoord>& out);

  struct LayResult {
    bool ok = false;
    uint32_t cost = 0;
    cTW3CityBounds changed;
    uint32_t good = 0;  // cells terrain preparation accepted
    uint32_t bad = 0;   // cells it refused
    bool funded = true; // false when the funds fell short of the cost (nothing built)
  };
  // Previews the drag in the city's temporary mode (nothing stays), and
  // unless preview, builds it outside temporary mode when the preview
  // succeeded and the funds cover its cost, then withdraws the cost.
  bool Lay(goTransitLayer::e_NetworkType type, const std::vector<cTW3CityCoord>& cells, bool preview,
           LayResult& out);

  // Tiles the cells with EditNetwork alone (no pricing, terrain or bridges);
  // changed as EditNetwork reports it.
  void Edit(int type, const std::vector<cTW3CityCoord>& cells, cTW3CityBounds& changed);

  // The piece's shape: its tile file's name without folder and extension
  // ("road_straight"), "" for none.
  static std::string ShapeOf(const goOccupant* occ);
  // The occupant at a cell of a level (0 surface, 1 pipes, 2 subways), or null.
  goOccupant* PieceAt(int level, int32_t x, int32_t z) const;
  // Shape and rotation of the network piece at the cell ("road_corner/1"),
  // "" without one.
  std::string CellText(int level, int32_t x, int32_t z) const;
  // A text map of the network pieces inside the cell rectangle (clipped), one
  // line per piece: "level x,z shape/rotation"; other occupants are left out.
  std::string Show(int32_t x0, int32_t z0, int32_t x1, int32_t z1) const;

  // Sets the road damage level (0..1) and answers the share afterwards.
  float Damage(float level);
  // Demolishes the network piece at the cell as the user's bulldozer would
  // (removal from every level, collapse of its structure, re-solving of the
  // networks around it); false when the cell holds no removable piece.
  bool Demolish(int32_t x, int32_t z, cTW3CityBounds& changed);

  goTransitLayer* Layer() const { return m_layer; }

private:
  goCity* m_city;
  goTransitLayer* m_layer;
};

}  // namespace Tarnwick
