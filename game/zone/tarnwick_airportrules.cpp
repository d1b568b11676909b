// The airport rules: the airpark rule's six piece lists, towers, terminal
// strips, hangars and ground pieces, and the runway rule's ten roles with
// their flippable mirrors, the choice of direction and the runway layout.
#include "game/zone/tarnwick_airportrules.h"

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/cTW3CityCoord.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goportlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/zone/tarnwick_port.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Builds an airport out of one-cell pieces and 2 by 2 hangars, in two rules that meet through the
// city's port layer. Both first sort a loaded family into a record, kept only when it can furnish
// their layout, and Apply later draws pieces from the records. The runway rule scores the four
// sides of a rectangle, registers a runway with the port layer and lays it beside a parallel
// taxiway. The airpark rule reads that state back: towers, terminals and ground pieces need runway
// service, terminals also need tower service, and the role of the neighbouring cell decides where
// buildings go.
HX_CLASS_IMPL_EX(goAirparkDeveloperRule, "goAirparkDeveloperRule", &Tarnwick::s_typeInfo,
                 &goDeveloperRule::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goRunwayDeveloperRule, "goRunwayDeveloperRule", &Tarnwick::s_typeInfo, &goDeveloperRule::s_typeInfo,
                 HX_ALLOC, 0) {}

// ---------------------------------------------------------------------------
// Port roles

namespace airport {

int PieceRole(const goOccupant::Data* data) {
  // The class test must precede the cast, since mPortType is a member of Port::Data alone.
  if (!data || !data->getClass()->isA(&Port::Data::s_typeInfo)) return Port::kNone;
  const int role = static_cast<const Port::Data*>(data)->mPortType;
  return role >= Port::kNone && role <= Port::kPierExtension ? role : Port::kNone;
}

int RoleAt(goCity* city, int64_t x, int64_t z) {
  goOccupantManager* surface = city ? city->GetOccupantManager(0) : nullptr;
  // The coordinates are signed 64-bit so that the neighbour of cell 0 arrives as -1 and is refused
  // here, instead of wrapping round to a huge unsigned cell.
  if (!surface || x < 0 || z < 0 || x > UINT32_MAX || z > UINT32_MAX) return Port::kNone;
  goOccupant* occ = nullptr;
  if (!surface->IsInBoundsCell(uint32_t(x), uint32_t(z)) || !surface->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) ||
      !occ || !occ->getClass()->isA(&goBuilding::s_typeInfo))
    return Port::kNone;
  return PieceRole(occ->GetAttribData());
}

}  // namespace airport

namespace {

// The record at a uniform draw over the list (no draw when empty).
template <class F>
const F* drawRecord(const List<F, MEM_MAIN>& families) {
  if (families.getCount() <= 0) return nullptr;
  uint32_t i = RandomUint32Uniform(uint32_t(families.getCount()), Math::mtState);
  // The list has no index access, so the draw is counted down along the links: a draw of 2 steps
  // over two nodes and returns the third.
  auto* n = families.getFirst();
  while (n && i--) n = n->next;
  return n ? &n->value : nullptr;
}

// The rectangle sides: 0 the column x0, 1 the row z1, 2 the column x1, 3 the
// row z0; cells ascending along the side; the outward step of each side.
uint32_t sideLength(const sIGZRectUint32& r, int side) { return side % 2 == 0 ? r.z1 - r.z0 + 1 : r.x1 - r.x0 + 1; }
// A corner cell belongs to two sides and is visited once for each, with a different outward step.
// In columns 4 to 6 and rows 10 to 12, cell (6, 12) is the last cell of both side 1 and side 2.
void sideCell(const sIGZRectUint32& r, int side, uint32_t i, uint32_t& x, uint32_t& z) {
  switch (side) {
    case 0: x = r.x0, z = r.z0 + i; break;
    case 1: x = r.x0 + i, z = r.z1; break;
    case 2: x = r.x1, z = r.z0 + i; break;
    default: x = r.x0 + i, z = r.z0; break;
  }
}
// These steps are indexed by the side numbers of sideCell, so the two must change together.
constexpr int kOutX[4] = {-1, 0, 1, 0};
constexpr int kOutZ[4] = {0, 1, 0, -1};

// A null piece gives false, which lets callers pass on the result of a failed pick without testing
// it first.
bool place(const goDeveloperRule& rule, goDeveloperRule::tPiece piece, uint32_t x, uint32_t z, uint16_t rotation) {
  goZoneLayer* zones = rule.GetZoneLayer();
  return zones && piece && zones->PlaceBuilding(piece, sIGZPointXZUint32{x, z}, goBuildingLayer::kOccupied, rotation, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// goAirparkDeveloperRule

void goAirparkDeveloperRule::tFamily::Free() {
  towers.Free();
  terminalsNE.Free();
  terminalsNW.Free();
  hangarsNE.Free();
  hangarsNW.Free();
  ground.Free();
}

// Works in two passes over the family: the first counts the pieces of each list, the second fills
// lists allocated to exactly those counts. Both passes use the same membership test, so the counts
// cannot drift from what is added. The node weights are ignored; each piece enters a list with
// weight 1.
void goAirparkDeveloperRule::RegisterBuildingFamily(BuildingFamily* family) {
  tFamily rec;
  tPickList* lists[6] = {&rec.towers, &rec.terminalsNE, &rec.terminalsNW, &rec.hangarsNE, &rec.hangarsNW, &rec.ground};
  // The lists a piece belongs to, as bits in the order of `lists`.
  auto membership = [](tPiece piece) {
    const int role = airport::PieceRole(piece);
    const uint32_t w = PieceSize(piece);
    // The two placements are tested separately, so one piece can serve both directions: a one-cell
    // terminal with both flags gets bits 2 and 4, and is counted in terminalsNE and terminalsNW.
    const bool ne = HasPlacement(piece, goZoneBuilding::kTilesNorthEast);
    const bool nw = HasPlacement(piece, goZoneBuilding::kTilesNorthWest);
    uint32_t bits = 0;
    if (role == Port::kControlTower && w == 1) bits |= 1;
    if (role == Port::kTerminal && w == 1 && ne) bits |= 2;
    if (role == Port::kTerminal && w == 1 && nw) bits |= 4;
    if (role == Port::kHangar && w == 2 && ne) bits |= 8;
    if (role == Port::kHangar && w == 2 && nw) bits |= 16;
    if (w == 1 && (IsFiller(piece) || role == Port::kNone)) bits |= 32;
    return bits;
  };
  int32_t counts[6] = {};
  ForEachZonePiece(family, [&](tPiece piece, uint32_t) {
    const uint32_t bits = membership(piece);
    for (int k = 0; k < 6; ++k) counts[k] += (bits >> k) & 1;
  });
  // One empty list rejects the whole family. The test runs before any allocation, so this exit has
  // nothing to release.
  for (int k = 0; k < 6; ++k) {
    if (counts[k] == 0) {
      TW_LOG_ERROR("Building family must have a bunch of "
                            "different types of stuff.\f");
      return;
    }
  }
  for (int k = 0; k < 6; ++k) {
    if (!lists[k]->Allocate(counts[k])) {
      // Releases the lists that were allocated before this one failed.
      rec.Free();
      return;
    }
  }
  ForEachZonePiece(family, [&](tPiece piece, uint32_t) {
    const uint32_t bits = membership(piece);
    for (int k = 0; k < 6; ++k)
      if ((bits >> k) & 1) lists[k]->Add(piece, 1);
  });
  KeepFamilyRecord(m_families, rec);
}

void goAirparkDeveloperRule::ResetBuildingFamilyData() { FreeFamilyRecords(m_families); }

goPortLayer* goAirparkDeveloperRule::portLayer() const { return mCity ? mCity->m_portLayer : nullptr; }

// Every call draws afresh, so with several families registered the towers, terminals and hangars
// of one airport may come from different records.
const goAirparkDeveloperRule::tFamily* goAirparkDeveloperRule::drawFamily() const { return drawRecord(m_families); }

// The rotation is fixed at 0: a piece's direction comes from the NE or NW list it was picked from,
// not from turning it.
bool goAirparkDeveloperRule::place(tPiece piece, uint32_t x, uint32_t z) const {
  return Tarnwick::place(*this, piece, x, z, 0);
}

int goAirparkDeveloperRule::neighbourRole(uint32_t x, uint32_t z, int side) const {
  return airport::RoleAt(mCity, int64_t(x) + kOutX[side & 3], int64_t(z) + kOutZ[side & 3]);
}

// Gives 0 where a tower may not stand, 1 where it may and 2 where it also faces a taxiway.
// buildTower accepts only 2.
int goAirparkDeveloperRule::getTowerWeight(uint32_t x, uint32_t z, int side) const {
  const goPortLayer* ports = portLayer();
  if (!ports || !ports->HasRunwayService(x, z) || ports->OverlapsControlTower(x, z)) return 0;
  return neighbourRole(x, z, side) == Port::kTaxiway ? 2 : 1;
}

// Because tower service is required, no terminal can go up until a control tower covers the cell;
// Apply tries the tower first for that reason.
int goAirparkDeveloperRule::getTerminalWeight(uint32_t x, uint32_t z, int side) const {
  const goPortLayer* ports = portLayer();
  return ports && ports->HasRunwayService(x, z) && ports->HasControlTowerService(x, z) &&
                 neighbourRole(x, z, side) == Port::kTaxiway
             ? 1
             : 0;
}

// Unlike the other two weights this one asks nothing of the port layer. buildHangar only tests for
// zero, so a runway beside the cell is as good as a taxiway.
int goAirparkDeveloperRule::getHangarWeight(uint32_t x, uint32_t z, int side) const {
  const int role = neighbourRole(x, z, side);
  return role == Port::kTaxiway ? 2 : role == Port::kRunway ? 1 : 0;
}

// Takes the first border cell of weight 2, in side order, and makes a single attempt there. A
// failed pick, registration or placement ends the search rather than moving on to the next cell.
bool goAirparkDeveloperRule::buildTower(const sIGZRectUint32& rect) {
  for (int side = 0; side < 4; ++side) {
    for (uint32_t i = 0; i < sideLength(rect, side); ++i) {
      uint32_t x = 0, z = 0;
      sideCell(rect, side, i, x, z);
      if (getTowerWeight(x, z, side) != 2) continue;
      const tFamily* rec = drawFamily();
      const tPiece tower = rec ? rec->towers.Pick() : nullptr;
      goPortLayer* ports = portLayer();
      // The tower is registered before it is placed, so a failed placement has to be undone below;
      // otherwise the port layer would keep a tower that does not stand, and its overlap test
      // could block later ones.
      if (!tower || !ports || !ports->AddControlTower(x, z)) return false;
      if (place(tower, x, z)) return true;
      ports->RemoveControlTower(x, z);
      return false;
    }
  }
  return false;
}

// Scores the border cells of each side, chooses the side with the most usable ones and lines it
// with copies of one terminal piece.
bool goAirparkDeveloperRule::buildTerminalStrip(const sIGZRectUint32& rect) {
  int weights[4][kMaxSide] = {};
  int best = 0, bestSum = 0;
  for (int side = 0; side < 4; ++side) {
    int sum = 0;
    // The kMaxSide bound protects the weights array, whose rows hold just that many cells.
    for (uint32_t i = 0; i < sideLength(rect, side) && i < kMaxSide; ++i) {
      uint32_t x = 0, z = 0;
      sideCell(rect, side, i, x, z);
      sum += weights[side][i] = getTerminalWeight(x, z, side);
    }
    // Side 0 seeds the best and the strict comparison keeps the earlier side on a tie: sums of 3,
    // 4, 4 and 1 choose side 1.
    if (side == 0 || sum > bestSum) best = side, bestSum = sum;
  }
  // A single usable cell is not enough to start a strip.
  if (bestSum < 2) return false;
  const tFamily* rec = drawFamily();
  const tPiece terminal = !rec ? nullptr : best % 2 == 0 ? rec->terminalsNE.Pick() : rec->terminalsNW.Pick();
  int32_t placed = 0;
  // Only successful placements count toward the limit, and unusable cells are skipped, so a strip
  // may have gaps: weights 1, 1, 0, 1 put terminals at cells 0, 1 and 3.
  for (uint32_t i = 0; terminal && i < sideLength(rect, best) && i < kMaxSide && placed < kMaxTerminals; ++i) {
    uint32_t x = 0, z = 0;
    sideCell(rect, best, i, x, z);
    if (weights[best][i] == 1 && place(terminal, x, z)) ++placed;
  }
  return placed > 0;
}

bool goAirparkDeveloperRule::buildHangar(const sIGZRectUint32& rect) {
  if (rect.x1 - rect.x0 + 1 < 2 || rect.z1 - rect.z0 + 1 < 2) return false;
  for (int side = 0; side < 4; ++side) {
    // Looks for two adjacent cells that both face a taxiway or runway, since a hangar is two cells
    // wide; stopping one short keeps i + 1 on the side.
    for (uint32_t i = 0; i + 1 < sideLength(rect, side); ++i) {
      uint32_t x = 0, z = 0, x2 = 0, z2 = 0;
      sideCell(rect, side, i, x, z);
      sideCell(rect, side, i + 1, x2, z2);
      if (getHangarWeight(x, z, side) == 0 || getHangarWeight(x2, z2, side) == 0) continue;
      // The 2 by 2 hangar lies inside the rectangle against its side.
      if (side == 1) z = rect.z1 - 1;
      // The hangar is placed by its low corner, so on the high sides it is moved in by one: with
      // columns 4 to 9, side 2 gives x = 8 and the hangar covers columns 8 and 9. Sides 0 and 3
      // already start at the low corner.
      if (side == 2) x = rect.x1 - 1;
      const tFamily* rec = drawFamily();
      // Hangars pair the sides with the lists the other way round from terminals: NW on sides 0
      // and 2, NE on sides 1 and 3.
      const tPiece hangar = !rec ? nullptr : side % 2 == 0 ? rec->hangarsNW.Pick() : rec->hangarsNE.Pick();
      return place(hangar, x, z);
    }
  }
  return false;
}

// Builds at most one kind of thing per call, in order of need: a tower if one fits, else terminals
// or a hangar by chance, else one ground piece. When the drawn choice fails the other is not
// tried.
int goAirparkDeveloperRule::Apply(const sIGZRectUint32& rect, const Class*, int demand, int) {
  if (demand <= 0 || m_families.isEmpty() || rect.x1 < rect.x0 || rect.z1 < rect.z0) return 0;
  sIGZRectUint32 r = rect;
  // Trims from the high end, keeping the low corner: columns 20 to 34 become 20 to 29.
  if (r.x1 - r.x0 + 1 > kMaxSide) r.x1 = r.x0 + kMaxSide - 1;
  if (r.z1 - r.z0 + 1 > kMaxSide) r.z1 = r.z0 + kMaxSide - 1;
  if (buildTower(r)) return 1;
  const uint32_t draw = RandomUint32Uniform(100, Math::mtState);
  if (draw <= kTerminalChance ? buildTerminalStrip(r) : buildHangar(r)) return 1;
  // Ground pieces come from the first record, not from a drawn one.
  const tFamily& first = m_families.getFirst()->value;
  const tPiece piece = first.ground.Pick();
  const uint32_t x = r.x0 + RandomUint32Uniform(r.x1 - r.x0 + 1, Math::mtState);
  const uint32_t z = r.z0 + RandomUint32Uniform(r.z1 - r.z0 + 1, Math::mtState);
  const goPortLayer* ports = portLayer();
  // The random cell is drawn once; if it lacks runway service the call gives up without trying
  // another.
  if (!ports || !ports->HasRunwayService(x, z)) return 0;
  return place(piece, x, z) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// goRunwayDeveloperRule

void goRunwayDeveloperRule::RegisterBuildingFamily(BuildingFamily* family) {
  // Filled in two passes like the airpark record, but only the filler list needs counting; the
  // roles are single pointers set in the second pass, where a later piece replaces an earlier one
  // of the same role.
  tFamily rec;
  int32_t fillers = 0;
  auto enter = [&](tPiece piece, bool countOnly) {
    if (PieceSize(piece) != 1) return;
    // There is no return after this block, so a filler piece that also has a port role can fill
    // that role too.
    if (IsFiller(piece)) {
      if (countOnly) ++fillers;
      else rec.filler.Add(piece, 1);
    }
    if (countOnly) return;
    const int role = airport::PieceRole(piece);
    const bool ne = HasPlacement(piece, goZoneBuilding::kTilesNorthEast);
    const bool nw = HasPlacement(piece, goZoneBuilding::kTilesNorthWest);
    const uint32_t edges = goZoneBuilding::kNorthWestEdge | goZoneBuilding::kNorthEastEdge |
                           goZoneBuilding::kSouthWestEdge | goZoneBuilding::kSouthEastEdge;
    if (role == Port::kRunway) {
      if (!HasPlacement(piece, edges) && ne) rec.roles[kRunwayNE] = piece;
      if (!HasPlacement(piece, edges) && nw) rec.roles[kRunwayNW] = piece;
      // The edge tests are independent, so one end piece with several edge flags fills several end
      // roles.
      if (HasPlacement(piece, goZoneBuilding::kNorthEastEdge)) rec.roles[kEndNE] = piece;
      if (HasPlacement(piece, goZoneBuilding::kNorthWestEdge)) rec.roles[kEndNW] = piece;
      if (HasPlacement(piece, goZoneBuilding::kSouthEastEdge)) rec.roles[kEndSE] = piece;
      if (HasPlacement(piece, goZoneBuilding::kSouthWestEdge)) rec.roles[kEndSW] = piece;
    } else if (role == Port::kTaxiway) {
      if (ne) rec.roles[kTaxiwayNE] = piece;
      if (nw) rec.roles[kTaxiwayNW] = piece;
    } else if (role == Port::kRunwayConnector) {
      if (ne) rec.roles[kConnectorNE] = piece;
      if (nw) rec.roles[kConnectorNW] = piece;
    }
  };
  ForEachZonePiece(family, [&](tPiece piece, uint32_t) { enter(piece, true); });
  // With no fillers the allocation is skipped and the family is turned down, with a log line, by
  // the count check further down.
  if (fillers > 0 && !rec.filler.Allocate(fillers)) return;
  ForEachZonePiece(family, [&](tPiece piece, uint32_t) { enter(piece, false); });

  // A missing role is covered by its mirror when that piece may be flipped.
  struct tCheck {
    e_Role role, mirror;
    const char* text;
  };
  static const tCheck kChecks[] = {
      {kRunwayNW, kRunwayNE, "No suitable NW runway tiles in building family."},
      {kRunwayNE, kRunwayNW, "No suitable NE runway tiles in building family."},
      {kEndNW, kEndNE, "No suitable NW edge runway end tiles in building family."},
      {kEndSE, kEndSW, "No suitable SE edge runway end tiles in building family."},
      {kEndNE, kEndNW, "No suitable NE edge runway end tiles in building family."},
      {kEndSW, kEndSE, "No suitable SW edge runway end tiles in building family."},
      {kTaxiwayNW, kTaxiwayNE, "No suitable NW taxiway tiles in building family."},
      {kTaxiwayNE, kTaxiwayNW, "No suitable NE taxiway tiles in building family."},
      {kConnectorNW, kConnectorNE, "No suitable NW RT Connector tiles in building family."},
      {kConnectorNE, kConnectorNW, "No suitable NE RT Connector tiles in building family."},
  };
  for (const tCheck& c : kChecks) {
    // This check is what lets buildRunway fall back on a mirror: a family without kRunwayNW passes
    // if its kRunwayNE piece is flippable, and that piece is then laid turned.
    if (!rec.roles[c.role] && !HasPlacement(rec.roles[c.mirror], goZoneBuilding::kFlippable)) {
      TW_LOG_ERROR("%s\f", c.text);
      rec.Free();
      return;
    }
  }
  // Filler is required because it covers the cells between runway and taxiway that have no
  // connector.
  if (rec.filler.count == 0) {
    TW_LOG_ERROR("No suitable filler tiles in building family.\f");
    rec.Free();
    return;
  }
  KeepFamilyRecord(m_families, rec);
}

void goRunwayDeveloperRule::ResetBuildingFamilyData() { FreeFamilyRecords(m_families); }

// Adds to the caller's weight instead of setting it, so the caller must start from 0. A matching
// building 2 cells wide, another building 3 wide and 5 airport cells add 4 - 3 + 5 = 6.
void goRunwayDeveloperRule::findWeight(int& weight, const sIGZRectUint32& strip, const Class* buildingClass) const {
  goOccupantManager* surface = mCity ? mCity->GetOccupantManager(0) : nullptr;
  if (surface) {
    goOccupant* found[10] = {};
    uint32_t count = 0;
    const cTW3CityBounds bounds = cTW3CityBounds::FromCells(int32_t(strip.x0), int32_t(strip.z0), 0,
                                                            int32_t(strip.x1 - strip.x0 + 1),
                                                            int32_t(strip.z1 - strip.z0 + 1));
    if (surface->GetOccupantsInCell(bounds, 10, found, count, nullptr)) {
      // The second bound keeps the loop within the ten-entry buffer whatever count comes back.
      for (uint32_t i = 0; i < count && i < 10; ++i) {
        if (!found[i]) continue;
        const int w = int(found[i]->SizeInCellsX());
        weight += found[i]->getClass() == buildingClass ? 2 * w : -w;
      }
    }
  }
  if (goZoneLayer* zones = GetZoneLayer()) {
    for (uint32_t x = strip.x0; x <= strip.x1; ++x) {
      for (uint32_t z = strip.z0; z <= strip.z1; ++z) {
        uint8_t zone = 0;
        if (zones->GetValue(x, z, zone) && zone == goZoneLayer::kAirport) ++weight;
      }
    }
  }
}

int goRunwayDeveloperRule::Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int) {
  if (demand <= 0 || m_families.isEmpty() || rect.x1 < rect.x0 || rect.z1 < rect.z0) return 0;
  const uint32_t nx = rect.x1 - rect.x0 + 1, nz = rect.z1 - rect.z0 + 1;
  // The layout is three cells deep and a runway should have at least five along it, so 5 by 3
  // passes while 4 by 4 and 9 by 2 are declined.
  if (nx <= 2 || nz <= 2 || (nx <= 4 && nz <= 4)) return 0;
  goOccupantManager* surface = mCity ? mCity->GetOccupantManager(0) : nullptr;
  const uint32_t cellsX = surface ? surface->GetCellsInX() : 0;
  const uint32_t cellsZ = surface ? surface->GetCellsInZ() : 0;
  int weight[4] = {0, 0, 0, 0};
  if (nz <= 4) {
    // A penalty rather than a ban: the short directions can still win if the others score below
    // it.
    weight[0] = weight[2] = kShortSideWeight;
  } else {
    // A side on the map's edge has no strip beside it and keeps weight 0; the test also stops x0 -
    // 1 from wrapping.
    if (rect.x0 > 0) findWeight(weight[0], {rect.x0 - 1, rect.z0, rect.x0 - 1, rect.z1}, buildingClass);
    if (rect.x1 + 1 < cellsX) findWeight(weight[2], {rect.x1 + 1, rect.z0, rect.x1 + 1, rect.z1}, buildingClass);
  }
  if (nx <= 4) {
    weight[1] = weight[3] = kShortSideWeight;
  } else {
    if (rect.z1 + 1 < cellsZ) findWeight(weight[1], {rect.x0, rect.z1 + 1, rect.x1, rect.z1 + 1}, buildingClass);
    if (rect.z0 > 0) findWeight(weight[3], {rect.x0, rect.z0 - 1, rect.x1, rect.z0 - 1}, buildingClass);
  }
  unsigned int direction = 0;
  for (unsigned int d = 1; d < 4; ++d) {
    // A number is drawn only on a tie, and half of the draws move to the later direction. With
    // four equal weights, direction 3 wins half the time, 2 a quarter, and 1 and 0 an eighth each.
    if (weight[d] > weight[direction] ||
        (weight[d] == weight[direction] && RandomUint32Uniform(100, Math::mtState) > 49))
      direction = d;
  }
  if (nx == 5 && nz == 3 && weight[direction] < 0) return 0;
  return buildRunway(direction, weight[direction], rect);
}

// Lays three parallel lines: the runway, a middle line with connectors at both ends and filler
// between, and a taxiway along the full length. The weight argument is unused. Apply's minimum of
// three cells per side keeps all three lines inside the rectangle.
int goRunwayDeveloperRule::buildRunway(unsigned int direction, int, const sIGZRectUint32& rect) {
  const bool alongZ = direction % 2 == 0;
  const uint32_t n = alongZ ? rect.z1 - rect.z0 + 1 : rect.x1 - rect.x0 + 1;
  const uint32_t length = n < kMaxLength ? n : kMaxLength;
  // The runway line (x, z) at i = 0 and the step toward the taxiway side.
  uint32_t x = 0, z = 0;
  int step = 0;
  // The runway goes on the side opposite the winning strip, so that the taxiway faces it.
  // Direction 0 scored the strip before x0: with columns 4 to 6 the runway takes column 6, the
  // connectors column 5 and the taxiway column 4.
  switch (direction & 3) {
    case 0: x = rect.x1, z = rect.z0, step = -1; break;
    case 2: x = rect.x0, z = rect.z0, step = 1; break;
    case 1: x = rect.x0, z = rect.z0, step = 1; break;
    default: x = rect.x0, z = rect.z1, step = -1; break;
  }
  const sIGZPointXZUint32 first{x, z};
  const sIGZPointXZUint32 last{alongZ ? x : x + length - 1, alongZ ? z + length - 1 : z};
  goPortLayer* ports = mCity ? mCity->m_portLayer : nullptr;
  // Registration comes first, so a refused runway leaves no pieces on the map.
  if (!ports || !ports->AddRunway(first, last)) return 0;
  const tFamily* rec = drawRecord(m_families);
  if (!rec) return 1;
  // A role's piece at rotation 0, else its mirror at the given rotation.
  auto put = [&](e_Role role, e_Role mirror, uint16_t mirrorRotation, uint32_t px, uint32_t pz) {
    if (rec->roles[role]) place(*this, rec->roles[role], px, pz, 0);
    else place(*this, rec->roles[mirror], px, pz, mirrorRotation);
  };
  const tPiece filler = rec->filler.count > 0 ? rec->filler.items[0] : nullptr;
  for (uint32_t i = 0; i < length; ++i) {
    const uint32_t rx = alongZ ? x : x + i, rz = alongZ ? z + i : z;
    // The step may be -1, so the sum is made in signed 64-bit before returning to unsigned cells.
    const uint32_t cx = alongZ ? uint32_t(int64_t(rx) + step) : rx, cz = alongZ ? rz : uint32_t(int64_t(rz) + step);
    const uint32_t tx = alongZ ? uint32_t(int64_t(rx) + 2 * step) : rx,
                   tz = alongZ ? rz : uint32_t(int64_t(rz) + 2 * step);
    const bool end = i == 0 || i + 1 == length;
    if (alongZ) {
      // For a length of 5 along z, i = 0 takes kEndNW, i = 4 takes kEndSE and 1 to 3 take
      // kRunwayNE.
      if (i == 0) put(kEndNW, kEndNE, 270, rx, rz);
      else if (i + 1 == length) put(kEndSE, kEndSW, 270, rx, rz);
      else put(kRunwayNE, kRunwayNW, 90, rx, rz);
      if (end) put(kConnectorNE, kConnectorNW, 270, cx, cz);
      put(kTaxiwayNE, kTaxiwayNW, 270, tx, tz);
    } else {
      if (i == 0) put(kEndNE, kEndNW, 270, rx, rz);
      else if (i + 1 == length) put(kEndNE, kEndNW, 90, rx, rz);
      else put(kRunwayNW, kRunwayNE, 270, rx, rz);
      if (end) put(kConnectorNW, kConnectorNE, 270, cx, cz);
      put(kTaxiwayNW, kTaxiwayNE, 270, tx, tz);
    }
    if (!end) place(*this, filler, cx, cz, 0);
  }
  // Single pieces that could not be placed do not change the result, because the runway itself is
  // already registered.
  return 1;
}

}  // namespace Tarnwick
