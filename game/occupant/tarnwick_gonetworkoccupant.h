// Network pieces: one occupant per cell of a road, rail, highway, subway, pipe
// or power line, with the tile's connectivity masks in its shared data, a
// word of teleport and repair marks, and for pieces that carry traffic the
// street simulation's traffic block of the tile.
#pragma once

#include <cstdint>

#include "game/occupant/tarnwick_gooccupant.h"

class SSStrtSimTrBlock;

namespace Tarnwick {

class goNetworkOccupant : public goOccupant {
  HX_CLASS(goNetworkOccupant)
public:
  class Data;

  // Sides of a piece and of the connectivity masks, in the tiling order.
  enum e_Side { kSideNorth = 0, kSideWest = 1, kSideSouth = 2, kSideEast = 3 };
  // Networks of GetConnectivity (a subway runs on its pieces' rail connectivity).
  enum e_Network { kNetworkRoad = 0, kNetworkRail = 1, kNetworkSubway = 2 };

  goNetworkOccupant() {}

  const Class* _getDataClass() const override;
  uint32_t GetGeomFlag() const override { return 0x4 | 0x800; }

  // The tile the piece was made from (its data file).
  HX_FILE_REF TileId() const { return getDataFile(); }

  // Marks a teleport end: bit 1, direction & 3 and span & 0xFF; the repair
  // bit stays.
  void SetTeleport(int direction, int span);
  // Writes direction and span; answers whether the piece is a teleport end.
  bool GetTeleport(int& direction, int& span) const;
  bool IsTeleport() const { return (m_netMarks & kMarkTeleport) != 0; }
  bool NeedsRepair() const { return (m_netMarks & kMarkRepair) != 0; }
  void SetNeedsRepair(bool on) { m_netMarks = uint16_t(on ? (m_netMarks | kMarkRepair) : (m_netMarks & ~kMarkRepair)); }
  bool IsDiagonal() const { return false; }
  uint16_t GetNetMarks() const { return m_netMarks; }

  // The exits open from the entry side for the network in the piece's own
  // rotation; four false without network data. Any network other than road
  // or rail leaves the outputs as they were.
  void GetConnectivity(int network, bool half, int entry, bool& n, bool& w, bool& s, bool& e) const;

protected:
  enum : uint16_t { kMarkRepair = 0x1, kMarkTeleport = 0x2, kDirShift = 2, kSpanShift = 4 };

  // The own data when it is network data, else null.
  const Data* _networkData() const;

  uint16_t m_netMarks = 0;  // not saved
};

// The shared data of a tile: its connectivity masks and street-simulation id.
class goNetworkOccupant::Data : public goOccupant::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;

  // The bit of a mask read for a vehicle that enters a piece rotated by
  // rotation quarter turns from city side entry and leaves by city side
  // exit: ((entry - rotation) mod 4) x 4 + ((exit - rotation) mod 4), plus
  // 16 for the upper half (half false). The modulo is never negative.
  static uint32_t ConnectivityBit(int entry, int exit, int rotation, bool half);
  // The exits (in the city's frame) open from the entry side in the given
  // rotation; see the occupant's GetConnectivity.
  void GetConnectivity(int network, bool half, int entry, int8_t rotation, bool& n, bool& w, bool& s,
                       bool& e) const;

  unsigned int m_roadConnectivity = 0;  // "RoadConnectivity"
  unsigned int m_railConnectivity = 0;  // "RailConnectivity"
  signed char m_other = 0;              // "Other" (kept, not consulted)
  unsigned int m_tw3Id = 0;             // "TW3Id" (street-simulation block kind; 0 none)
};

// A network piece that carries traffic: roads, rails and the combined pieces.
class goTransitOccupant : public goNetworkOccupant {
  HX_CLASS(goTransitOccupant)
public:
  class Data;

  goTransitOccupant() {}
  // Gives back the traffic block reference.
  ~goTransitOccupant() override;

  const Class* _getDataClass() const override;
  uint32_t GetGeomFlag() const override { return 0x4 | 0x800 | 0x4000; }

  // The attribute file of the tile's traffic block: the path of
  // ("TW3Id" << 8) | rotation; none when "TW3Id" is 0 or the piece lacks
  // the network and traffic flags.
  HX_FILE_REF GetStreetSimPath() const;
  // The piece's traffic block, created on first use and held (one
  // reference) until the piece goes; null when the tile has none or its
  // attribute file cannot be read.
  SSStrtSimTrBlock* GetStreetSimPart();

private:
  SSStrtSimTrBlock* m_trafficBlock = nullptr;  // one reference held
};

class goTransitOccupant::Data : public goNetworkOccupant::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

// The texts of the five traffic levels of a density.
const char* TrafficDensityText(uint8_t density);

// Declares a piece kind X under Parent, with its own data class; FLAGS are
// its geometry flags (0: those of the parent).
#define TW_NETWORK_KIND(X, Parent, FLAGS, ...)                                          \
  class X : public Parent {                                                             \
    HX_CLASS(X)                                                                         \
  public:                                                                               \
    class Data;                                                                         \
    X() {}                                                                              \
    const Class* _getDataClass() const override;                                        \
    uint32_t GetGeomFlag() const override { return (FLAGS) ? (FLAGS) : Parent::GetGeomFlag(); } \
    __VA_ARGS__                                                                         \
  };                                                                                    \
  class X::Data : public Parent::Data {                                                 \
    HX_CLASS(Data)                                                                      \
  public:                                                                               \
    Data() {}                                                                           \
    const Class* getInstanceClass() const override;                                     \
  };

#define TW_QUERY_OVERRIDE void GetQueryInfo(List<QueryInfo, 9>& lines) const override;

TW_NETWORK_KIND(goRoad, goTransitOccupant, 0x4 | 0x800 | 0x4000 | 0x8000, TW_QUERY_OVERRIDE)
TW_NETWORK_KIND(goRoadBridge, goRoad, 0)
TW_NETWORK_KIND(goDamagedRoad, goRoad, 0)
TW_NETWORK_KIND(goRail, goTransitOccupant, 0x4 | 0x800 | 0x4000 | 0x20000, TW_QUERY_OVERRIDE)
TW_NETWORK_KIND(goRailEndcap, goRail, 0)
TW_NETWORK_KIND(goRailBridge, goRail, 0)
TW_NETWORK_KIND(goPowerRoad, goTransitOccupant, 0x4 | 0x800 | 0x4000 | 0x8000 | 0x400000)
TW_NETWORK_KIND(goPowerRail, goTransitOccupant, 0x4 | 0x800 | 0x4000 | 0x20000 | 0x400000)
TW_NETWORK_KIND(goRoadRail, goTransitOccupant, 0x4 | 0x800 | 0x4000 | 0x8000 | 0x20000)
TW_NETWORK_KIND(goHighway, goTransitOccupant, 0x4 | 0x800 | 0x4000 | 0x10000)
TW_NETWORK_KIND(goSubway, goTransitOccupant, 0x4 | 0x800 | 0x4000 | 0x40000)
TW_NETWORK_KIND(goPowerLineOccupant, goNetworkOccupant, 0x4 | 0x800 | 0x400000, TW_QUERY_OVERRIDE)
TW_NETWORK_KIND(goPowerTower, goPowerLineOccupant, 0)
TW_NETWORK_KIND(goPowerLine, goPowerLineOccupant, 0)
TW_NETWORK_KIND(goPowerPole, goPowerLineOccupant, 0)
TW_NETWORK_KIND(goPowerBridge, goPowerLineOccupant, 0)

// The pipe: a second visual for the pipe view.
class goPipe : public goNetworkOccupant {
  HX_CLASS(goPipe)
public:
  class Data;
  goPipe() {}
  const Class* _getDataClass() const override;
  uint32_t GetGeomFlag() const override { return 0x4 | 0x800 | 0x800000; }
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  // "UnderOneVisual" on the pipe level (2), else the occupant's visual.
  HX_FILE_REF GetVisualFile(e_OccLayer layer) const override;
};

class goPipe::Data : public goNetworkOccupant::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;

  HX_FILE_REF m_underOneVisual = -1;  // "UnderOneVisual"
};

#undef TW_QUERY_OVERRIDE

}  // namespace Tarnwick
