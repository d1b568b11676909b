// Bridges: the first water crossing of a dragged batch becomes a bridge of
// the network's structure data, once the city can pay for it. Both banks are
// reshaped into approach ramps, the ground under the span is lowered to the
// water level and the pieces are placed by forced placement; the cells it
// covers are handed back so that the ordinary edit leaves them alone.
#include <algorithm>
#include <vector>

#include "platform/log/logServer.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/net/tarnwick_gotransitlayer_cells.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/view/tarnwick_cityviewselection.h"

namespace Tarnwick {

using netcells::CellAt;

namespace {

constexpr int kNoTeleport = 8;
constexpr uint32_t kMaxRepeats = 256;

struct Vec {
  int32_t x, z;
  Vec operator+(const Vec& o) const { return {x + o.x, z + o.z}; }
  Vec operator*(int32_t k) const { return {x * k, z * k}; }
  Vec operator-(const Vec& o) const { return {x - o.x, z - o.z}; }
};

// The bank shape of a network: ramp top and bank edge above the water, and
// the height of a ramp piece above it by direction.
struct BankShape {
  int rampTop;
  int bankEdge;
  int rampPiece[2];
};

const BankShape& ShapeOf(int type) {
  static const BankShape kTransit = {5, 3, {5, 7}};
  static const BankShape kPower = {1, 1, {1, 1}};
  return type == goTransitLayer::kPowr ? kPower : kTransit;
}

const Class* BridgePriceClass(int type) {
  switch (type) {
    case goTransitLayer::kRoad: return &goRoadBridge::s_typeInfo;
    case goTransitLayer::kRail: return &goRailBridge::s_typeInfo;
    case goTransitLayer::kPowr: return &goPowerBridge::s_typeInfo;
    default: return nullptr;
  }
}

}  // namespace

bool goTransitLayer::PrepareAndPlaceBridges(goOccupantManager* mgr, tCellList& cells, int type, BridgeList* bridges,
                                            tCellList& bridgeCells, unsigned int& cost) {
  cost = 0;
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  if (!bridges || !mgr || !terrain || cells.isEmpty()) return false;
  std::vector<BridgeData*> structures;
  for (objNode* child = bridges->getChildren(); child; child = child->getNext())
    if (BridgeData* data = hxCast<BridgeData>(child)) structures.push_back(data);
  if (structures.empty()) return false;

  std::vector<cTW3CityCoord> v;
  v.reserve(size_t(cells.getCount()));
  for (const cTW3CityCoord& c : cells) v.push_back(c);
  auto isWater = [&](const cTW3CityCoord& c) { return terrain->IsWater(uint32_t(c.x >> 8), uint32_t(c.z >> 8)); };
  if (isWater(v[0])) return false;

  // The first crossing: through land, the first stretch of water, up to the
  // first land cell after it.
  int firstWater = -1, lastWater = -1;
  bool closed = false, blocked = false, started = false;
  uint8_t level = 23;
  for (size_t i = 0; i < v.size(); ++i) {
    const cTW3CityCoord& c = v[i];
    if (!isWater(c)) {
      if (firstWater >= 0) {
        closed = true;
        break;
      }
      continue;
    }
    bridgeCells.append(c);
    if (firstWater < 0) firstWater = int(i);
    lastWater = int(i);
    goOccupant* occ = nullptr;
    if (mgr->GetOccupant(c, &occ) && occ) blocked = true;
    const uint32_t x = uint32_t(c.x >> 8), z = uint32_t(c.z >> 8);
    if (!terrain->InVertexBounds(x, z)) continue;
    uint8_t alt = 0;
    terrain->GetVertexAltitude(x, z, alt);
    if (!started || alt < level) level = alt;
    started = true;
  }
  if (!closed || firstWater < 0 || blocked) return false;

  const cTW3CityCoord& first = v[size_t(firstWater)];
  const cTW3CityCoord& last = v[size_t(lastWater)];
  const cTW3CityCoord& afterFirst = v[size_t(firstWater) + 1];
  const int32_t dx = std::abs((last.x >> 8) - (first.x >> 8)), dz = std::abs((last.z >> 8) - (first.z >> 8));
  int direction = 0;
  uint32_t length = 0;
  if (dz == 0 || dx > 1) {
    direction = 0;
    length = uint32_t(dx) + 1;
  } else if (dx == 0 || dz > 1) {
    direction = 1;
    length = uint32_t(dz) + 1;
  } else {
    direction = (afterFirst.x >> 8) == (first.x >> 8) ? 0 : 1;
    length = 2;
  }

  // The first complete structure of the direction that may span the length;
  // one without its four named pieces cannot be built and is passed over.
  BridgeData* structure = nullptr;
  for (BridgeData* data : structures)
    if (data->m_direction == direction && data->m_minLength <= length && data->IsComplete()) {
      structure = data;
      break;
    }

  // The funds are checked before the structure: a bridge the city cannot pay
  // refuses the placement even when no structure fits.
  goBudgetLayer* budget = m_city->GetBudgetLayer();
  const Class* priceClass = BridgePriceClass(type);
  const uint32_t price = budget && priceClass ? length * budget->GetCost(priceClass) : 0;
  if (budget && budget->GetTotalFunds() < int64_t(price)) {
    cost = price;
    return true;
  }
  if (!structure) return false;

  const BridgeData::Piece* centres[BridgeData::kMaxCenters];
  uint32_t total = 0;
  const uint32_t c = structure->GetCenters(centres, BridgeData::kMaxCenters, total);
  if (total > c)
    TW_LOG_WARNING(
        "^YThe bridge '%s' has %u centre pieces; the first %u are used.^^\f",
        structure->getName(), total, c);
  const uint32_t repeats = c ? std::min(length / c, kMaxRepeats) : 0;
  const uint32_t extensions = length - repeats * c;

  // Geometry: u along the crossing, v across it; P0 the span's low corner
  // vertex, E0 the vertex (and cell) at its far edge.
  const Vec u = direction == 0 ? Vec{1, 0} : Vec{0, 1};
  const Vec across = direction == 0 ? Vec{0, 1} : Vec{1, 0};
  const Vec p0 = {std::min(first.x >> 8, last.x >> 8), std::min(first.z >> 8, last.z >> 8)};
  const Vec e0 = p0 + u * int32_t(length);
  const BankShape& shape = ShapeOf(type);
  const int w = level;

  auto inVertexGrid = [&](const Vec& q) {
    return q.x >= 0 && q.z >= 0 && terrain->InVertexBounds(uint32_t(q.x), uint32_t(q.z));
  };
  auto pairMean = [&](const Vec& q, int fallback) {
    const Vec q2 = q + across;
    if (!inVertexGrid(q) || !inVertexGrid(q2)) return fallback;
    uint8_t a = 0, b = 0;
    terrain->GetVertexAltitude(uint32_t(q.x), uint32_t(q.z), a);
    terrain->GetVertexAltitude(uint32_t(q2.x), uint32_t(q2.z), b);
    return (int(a) + int(b)) / 2;
  };
  auto clampHeight = [&](int h) {
    h = std::clamp(h, w - 4 + shape.rampTop, w + 4 + shape.rampTop);
    return std::clamp(h, 0, 255);
  };
  const int nearHeight = clampHeight(pairMean(p0 - u * 3, 20));
  const int farHeight = clampHeight(pairMean(e0 + u * 3, w + 1));
  const int rampTop = std::min(w + shape.rampTop, 255), bankEdge = std::min(w + shape.bankEdge, 255);

  struct PairTarget {
    Vec q;
    int altitude;
  };
  const PairTarget nearBank[4] = {{p0 - u * 3, nearHeight}, {p0 - u * 4, nearHeight}, {p0 - u, rampTop}, {p0, bankEdge}};
  const PairTarget farBank[4] = {{e0 + u * 3, farHeight}, {e0 + u * 4, farHeight}, {e0 + u, rampTop}, {e0, bankEdge}};
  auto vertexUnsigned = [](const Vec& q) { return std::pair<unsigned, unsigned>(unsigned(q.x), unsigned(q.z)); };

  // Checks: all of them run, each listing its cells as good or bad.
  bool ok = true;
  for (const PairTarget* bank : {nearBank, farBank})
    for (int i = 0; i < 4; ++i)
      for (const Vec& q : {bank[i].q, bank[i].q + across}) {
        const auto [x, z] = vertexUnsigned(q);
        if (!CanSafeSetVertexAltitude(x, z, uint8_t(bank[i].altitude), type)) ok = false;
      }

  auto setBank = [&](const PairTarget* bank) {
    for (int i = 0; i < 4; ++i)
      for (const Vec& q : {bank[i].q, bank[i].q + across}) {
        const auto [x, z] = vertexUnsigned(q);
        if (!safeSetVertexAltitude(x, z, uint8_t(bank[i].altitude), type)) ok = false;
      }
  };
  auto prepareApproach = [&](const cTW3CityCoord* approach, int n) {
    cSLCityViewSelection selection;
    for (int i = 0; i < n; ++i) selection.Append(approach[i]);
    cTW3CityBounds bounds;
    unsigned int terrainCost = 0;
    tCellList affected;
    if (!myPrepareForRoad(unsigned(type), &selection, bounds, terrainCost, affected, true, true)) ok = false;
  };
  auto coord = [](const Vec& q, int altitude) { return cTW3CityCoord(q.x * 256, q.z * 256, altitude * 256); };

  // Near bank.
  setBank(nearBank);
  {
    const struct {
      Vec q;
      int altitude;
    } approach[4] = {{p0 - u * 4, nearHeight}, {p0 - u * 3, 0}, {p0 - u * 2, 0}, {p0 - u, rampTop}};
    cTW3CityCoord strip[4];
    int n = 0;
    for (const auto& a : approach)
      if (inVertexGrid(a.q)) strip[n++] = coord(a.q, a.altitude);
    prepareApproach(strip, n);
  }
  // The span down to the water level.
  for (uint32_t k = 1; k < length; ++k)
    for (const Vec& q : {p0 + u * int32_t(k), p0 + u * int32_t(k) + across}) {
      if (!inVertexGrid(q)) continue;
      uint8_t alt = 0;
      terrain->GetVertexAltitude(uint32_t(q.x), uint32_t(q.z), alt);
      if (alt > w && !safeSetVertexAltitude(uint32_t(q.x), uint32_t(q.z), uint8_t(w), type)) ok = false;
    }
  // Far bank.
  setBank(farBank);
  {
    const cTW3CityCoord strip[4] = {coord(e0 + u * 3, farHeight), coord(e0 + u * 2, 0), coord(e0 + u, 0),
                                    coord(e0, rampTop)};
    prepareApproach(strip, 4);
  }
  if (!ok) return true;

  // Pieces along u.
  auto place = [&](const Vec& q, HX_FILE_REF tile, uint8_t rot, int height) {
    const cTW3CityCoord cell = CellAt(q.x, q.z);
    if (q.x >= 0 && q.z >= 0 && terrain->InCellBounds(uint32_t(q.x), uint32_t(q.z)))
      ForcePlaceTile(mgr, cell, tile, rot, int16_t(height), kNoTeleport, 0);
    bridgeCells.append(cell);
  };
  auto placeSlope = [&](const Vec& q) {
    tCellList noSlopes;
    HX_FILE_REF tile = -1;
    unsigned char rot = 0;
    if (!selectSloped(CellAt(q.x, q.z), type, noSlopes, tile, rot)) {
      const uint32_t base = type == kRail ? 0 : type == kRoad ? 1 : 3;
      tile = sIntersectBaseIDs[base];
      rot = uint8_t(direction);
    }
    place(q, tile, rot, -1);
  };
  auto placePiece = [&](const Vec& q, const BridgeData::Piece* piece, int height) {
    place(q, piece->m_tile, uint8_t(piece->m_rotation), height);
  };
  const int rampHeight = w + shape.rampPiece[direction];

  placeSlope(p0 - u * 3);
  placeSlope(p0 - u * 2);
  placePiece(p0 - u, structure->m_northRamp, rampHeight);
  Vec q = p0;
  for (uint32_t i = 0; i < extensions / 2; ++i, q = q + u) placePiece(q, structure->m_northExt, w);
  for (uint32_t r = 0; r < repeats; ++r)
    for (uint32_t i = 0; i < c; ++i, q = q + u) {
      placePiece(q, centres[i], w);
      if (BlocksWater(centres[i]->m_tile) && q.x >= 0 && q.z >= 0)
        terrain->BlockCell(uint32_t(q.x), uint32_t(q.z), true);
    }
  for (uint32_t i = 0; i < extensions - extensions / 2; ++i, q = q + u) placePiece(q, structure->m_southExt, w);
  placePiece(e0, structure->m_southRamp, rampHeight);
  placeSlope(e0 + u);
  placeSlope(e0 + u * 2);

  cost = price;
  return false;
}

}  // namespace Tarnwick
