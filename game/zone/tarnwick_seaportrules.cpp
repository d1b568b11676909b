// The seaport developer rules: registration, the dockyard's served-cell
// fill and the pier rule's side scan and row of tiles and piers.
#include "game/zone/tarnwick_seaportrules.h"

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goportlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/zone/tarnwick_port.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Lays seaport buildings under two rules. The dockyard rule fills a square at the low corner of
// the rectangle, but only on cells the port layer reports as having pier service, so it depends on
// piers having been added there before. The pier rule scans the four sides of the rectangle for
// the longest stretch facing open water, then sets a row of tiles and pier bases one cell outside
// it, with extensions running further out. Each pier the port layer accepts is reported to it
// through AddPier.
HX_CLASS_IMPL_EX(goDockyardDeveloperRule, "goDockyardDeveloperRule", &Tarnwick::s_typeInfo,
                 &goDeveloperRule::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goPierDeveloperRule, "goPierDeveloperRule", &Tarnwick::s_typeInfo, &goDeveloperRule::s_typeInfo,
                 HX_ALLOC, 0) {}

// demand (unused: Apply tests the sign)  side  pick  transport  error
const tSquareFillTuning goDockyardDeveloperRule::kTuning = {0, goDockyardDeveloperRule::kSide, 34, true,
    "goDockyardDeveloperRule::RegisterBuildingFamily(): Building family must have filler and houses."};

// ---------------------------------------------------------------------------
// Dockyard

int goDockyardDeveloperRule::Apply(const sIGZRectUint32& rect, const Class* buildingClass, int demand, int) {
  // Only the sign of the demand counts here; the maximum of the valve is ignored.
  if (demand <= 0) return 0;
  const tFamily* fam = FindFamily(buildingClass);
  if (!fam || rect.x1 < rect.x0 || rect.z1 < rect.z0) return 0;
  sIGZRectUint32 cut = rect;
  if (cut.x1 - cut.x0 + 1 > kSide) cut.x1 = cut.x0 + kSide - 1;
  if (cut.z1 - cut.z0 + 1 > kSide) cut.z1 = cut.z0 + kSide - 1;
  // Cells without pier service are taken before the fill starts.
  const goPortLayer* port = mCity ? mCity->m_portLayer : nullptr;
  // A true mark means the cell is taken. Cells without pier service are marked in advance, so the
  // fill passes over them; with no port layer all are marked and the rule declines.
  bool marks[kMaxSide][kMaxSide] = {};
  bool served = false;
  for (uint32_t dx = 0; dx < kSide; ++dx)
    for (uint32_t dz = 0; dz < kSide; ++dz) {
      const bool pier = port && port->HasPierService(cut.x0 + dx, cut.z0 + dz);
      marks[dx][dz] = !pier;
      served = served || pier;
    }
  if (!served) return 0;
  FillSquare(*fam, cut, marks, goBuildingLayer::kOccupied);
  return 1;
}

// ---------------------------------------------------------------------------
// Pier: families

int goPierDeveloperRule::PortTypeOf(tPiece piece) {
  // The class is checked before the cast because a family may hold pieces that are not port
  // pieces. These, and roles out of range, come back as kNone, which ListOf turns into -1.
  const Port::Data* d = hxIsA<Port::Data>(piece) ? static_cast<const Port::Data*>(piece) : nullptr;
  if (!d || d->mPortType < 0 || d->mPortType > Port::kPierExtension) return Port::kNone;
  return d->mPortType;
}

// Gives the list for one orientation, or -1. Adding side relies on each NE list following directly
// after its NW list in the enum. A piece with both tile bits yields a list for either orientation
// and is therefore registered twice.
int goPierDeveloperRule::ListOf(tPiece piece, bool northEast) {
  if (!piece || PieceSize(piece) != 1 || !HasPlacement(piece, goZoneBuilding::kFlippable)) return -1;
  if (!HasPlacement(piece, northEast ? goZoneBuilding::kTilesNorthEast : goZoneBuilding::kTilesNorthWest)) return -1;
  const int side = northEast ? 1 : 0;
  switch (PortTypeOf(piece)) {
    case Port::kSeaportTile: return kTileNW + side;
    case Port::kPierBase: return kBaseNW + side;
    case Port::kPierExtension: return kExtensionNW + side;
    default: return -1;
  }
}

void goPierDeveloperRule::RegisterBuildingFamily(BuildingFamily* family) {
  if (!family) return;
  int32_t counts[kListCount] = {};
  for (auto* n = family->findChild<BuildingFamily::Node>(); n; n = family->findChild<BuildingFamily::Node>(n))
    for (bool ne : {false, true})
      if (const int l = ListOf(n->GetZoneData(), ne); l >= 0) ++counts[l];
  // Bases and extensions are needed in both orientations, as the side of the rectangle decides
  // which is used. For tiles one orientation will do, because Apply can fall back on the other
  // with a different rotation.
  if (counts[kBaseNW] == 0 || counts[kBaseNE] == 0 || counts[kExtensionNW] == 0 || counts[kExtensionNE] == 0 ||
      (counts[kTileNW] == 0 && counts[kTileNE] == 0)) {
    TW_LOG_ERROR("Building family must have a bunch of "
                          "different types of stuff.\f");
    return;
  }
  tFamily rec;
  // Only a tile list can still be empty here; it is left unallocated, and Apply looks at its count
  // before picking.
  for (int l = 0; l < kListCount; ++l)
    if (counts[l] > 0 && !rec.lists[l].Allocate(counts[l])) {
      rec.Free();
      return;
    }
  for (auto* n = family->findChild<BuildingFamily::Node>(); n; n = family->findChild<BuildingFamily::Node>(n))
    for (bool ne : {false, true})
      if (const int l = ListOf(n->GetZoneData(), ne); l >= 0) rec.lists[l].Add(n->GetZoneData(), 1);
  KeepFamilyRecord(m_families, rec);
}

void goPierDeveloperRule::ResetBuildingFamilyData() { FreeFamilyRecords(m_families); }

// ---------------------------------------------------------------------------
// Pier: the side scan

namespace {

// Per side: the step outward and the pieces with their rotations.
struct tSideSetup {
  // The step points from the rectangle towards the water; the row lies one step out and extensions
  // continue along it.
  int dx, dz;
  int base;
  uint16_t baseRotation;
  int extension;
  int tile, altTile;
  uint16_t tileRotation, altTileRotation;
};
// Rows are indexed by the side constants. The fallback tile is turned 90 degrees further than the
// regular one, for instance 270 instead of 180.
constexpr tSideSetup kSides[goPierDeveloperRule::kPierSideCount] = {
    // step     base                              extension                      tile (rot), else the other (rot)
    {0, -1, goPierDeveloperRule::kBaseNW, 180, goPierDeveloperRule::kExtensionNE, goPierDeveloperRule::kTileNW,
     goPierDeveloperRule::kTileNE, 180, 270},
    {0, +1, goPierDeveloperRule::kBaseNW, 0, goPierDeveloperRule::kExtensionNE, goPierDeveloperRule::kTileNW,
     goPierDeveloperRule::kTileNE, 0, 90},
    {+1, 0, goPierDeveloperRule::kBaseNE, 0, goPierDeveloperRule::kExtensionNW, goPierDeveloperRule::kTileNE,
     goPierDeveloperRule::kTileNW, 0, 90},
    {-1, 0, goPierDeveloperRule::kBaseNE, 180, goPierDeveloperRule::kExtensionNW, goPierDeveloperRule::kTileNE,
     goPierDeveloperRule::kTileNW, 180, 270},
};

// The i-th cell of a side (ascending).
sIGZPointXZUint32 sideCell(const sIGZRectUint32& r, int side, uint32_t i) {
  switch (side) {
    case goPierDeveloperRule::kSideA: return {r.x0 + i, r.z0};
    case goPierDeveloperRule::kSideB: return {r.x0 + i, r.z1};
    case goPierDeveloperRule::kSideC: return {r.x1, r.z0 + i};
    default: return {r.x0, r.z0 + i};
  }
}

// A missing manager or a cell outside the map gives null, the same answer as an empty cell.
goOccupant* occupantAt(goOccupantManager* surface, uint32_t x, uint32_t z) {
  goOccupant* o = nullptr;
  return surface && surface->IsInBoundsCell(x, z) && surface->GetOccupantAtCell(x, z, &o) ? o : nullptr;
}

}  // namespace

// All kReach cells outward must be water and free of surface occupants, and the terrain must be
// able to give a distance at the farthest one; the distance itself is not used. The caller has to
// make sure the reach stays on the map, since coordinates are unsigned and would wrap below 0.
bool goPierDeveloperRule::goodSideCell(uint32_t x, uint32_t z, int dx, int dz) const {
  goTerrainLayer* terrain = mCity->GetTerrainLayer();
  goOccupantManager* surface = mCity->GetOccupantManager(0);
  for (uint32_t k = 1; k <= kReach; ++k) {
    const uint32_t px = uint32_t(int64_t(x) + dx * int64_t(k)), pz = uint32_t(int64_t(z) + dz * int64_t(k));
    if (!terrain->IsWater(px, pz) || occupantAt(surface, px, pz)) return false;
  }
  uint32_t d = 0;
  return terrain->Distance(uint32_t(int64_t(x) + dx * int64_t(kReach)), uint32_t(int64_t(z) + dz * int64_t(kReach)),
                           d);
}

goPierDeveloperRule::tRun goPierDeveloperRule::FindBestRun(const sIGZRectUint32& rect) const {
  tRun best;
  goZoneLayer* zones = GetZoneLayer();
  if (!mCity || !zones || !mCity->GetTerrainLayer() || rect.x1 < rect.x0 || rect.z1 < rect.z0) return best;
  // Keeps the scan of each side on the map: a side facing lower z needs z0 of at least kReach, a
  // side facing higher z needs z1 + kReach below the cell count. The order matches the side
  // constants.
  const bool usable[kPierSideCount] = {rect.z0 >= kReach, rect.z1 + kReach < zones->CellCountZ(),
                                       rect.x1 + kReach < zones->CellCountX(), rect.x0 >= kReach};
  for (int side = 0; side < kPierSideCount; ++side) {
    if (!usable[side]) continue;
    const uint32_t cells = side <= kSideB ? rect.x1 - rect.x0 + 1 : rect.z1 - rect.z0 + 1;
    uint32_t run = 0;
    for (uint32_t i = 0; i < cells; ++i) {
      const sIGZPointXZUint32 c = sideCell(rect, side, i);
      if (!goodSideCell(c.x, c.z, kSides[side].dx, kSides[side].dz)) {
        run = 0;
        continue;
      }
      // The run that already is the best grows with it; another run must be strictly longer.
      if (++run > best.length) best = {side, i + 1 - run, run};
    }
  }
  return best;
}

// ---------------------------------------------------------------------------
// Pier: the row

int goPierDeveloperRule::Apply(const sIGZRectUint32& rect, const Class*, int, int) {
  // Nothing to draw from: decline before any draw.
  const uint32_t families = FamilyCount();
  if (families == 0) return 0;
  const tRun run = FindBestRun(rect);
  if (run.length < kMinRun) return 0;
  const uint32_t length = run.length > kMaxRun ? kMaxRun : run.length;
  goZoneLayer* zones = GetZoneLayer();
  goOccupantManager* surface = mCity->GetOccupantManager(0);
  goPortLayer* port = mCity->m_portLayer;

  auto* node = m_families.getFirst();
  // The family is drawn evenly from all registered ones; building class and demand play no part.
  for (uint32_t i = RandomUint32Uniform(families, Math::mtState); i > 0 && node; --i) node = node->next;
  if (!node) return 0;
  const tFamily& fam = node->value;
  const tSideSetup& s = kSides[run.side];
  // Base, extension and tile are picked once, so the whole row repeats the same three pieces.
  const tPiece base = fam.lists[s.base].Pick();
  const tPiece extension = fam.lists[s.extension].Pick();
  const bool ownTile = fam.lists[s.tile].count > 0;
  const tPiece tile = fam.lists[ownTile ? s.tile : s.altTile].Pick();
  const uint16_t tileRotation = ownTile ? s.tileRotation : s.altTileRotation;

  // Starting at the full spacing lets the very first cell become a pier.
  uint32_t sincePier = kPierSpacing, piers = 0, placed = 0;
  bool lastStarted = false;
  for (uint32_t i = 0; i < length; ++i) {
    const sIGZPointXZUint32 c = sideCell(rect, run.side, run.start + i);
    const sIGZPointXZUint32 p = {uint32_t(int64_t(c.x) + s.dx), uint32_t(int64_t(c.z) + s.dz)};
    bool isBase = false;
    if (sincePier >= kPierSpacing) {
      const uint32_t r = RandomUint32Uniform(length, Math::mtState);
      // The chance of a base rises as pieces are placed without a pier. With length 10 and no pier
      // yet, t is 9 at first, so only r = 9 gives a base; after four pieces t is 5 and half the
      // draws do; after nine it is 0 and a base is certain. Each pier raises t by one again.
      const uint32_t t = length - 1 + piers - placed;  // unsigned on purpose
      isBase = !(r < t);
    }
    // A skipped cell leaves all counters as they are, so it neither adds to the spacing nor raises
    // the chance of a pier.
    if (occupantAt(surface, p.x, p.z)) {
      TW_LOG_WARNING("Something is there that shouldn't be...\f");
      continue;
    }
    if (!zones->PlaceBuilding(isBase ? base : tile, p, goBuildingLayer::kOccupied,
                              isBase ? s.baseRotation : tileRotation, false)) {
      TW_LOG_WARNING("Unable to place seaport tile at %d, %d\f", int(p.x), int(p.z));
      continue;
    }
    // A base turns into a pier only if the port layer takes it and the piece placed before it did
    // not start one. Otherwise the base stays without extensions and counts towards the spacing
    // like a tile.
    if (isBase && !lastStarted && port && port->AddPier(p.x, p.z)) {
      for (uint32_t k = 1; k <= kExtensions; ++k) {
        const sIGZPointXZUint32 q = {uint32_t(int64_t(p.x) + s.dx * int64_t(k)),
                                     uint32_t(int64_t(p.z) + s.dz * int64_t(k))};
        // An occupied cell is passed over without ending the pier, so later extensions are still
        // tried.
        if (occupantAt(surface, q.x, q.z)) continue;
        if (!zones->PlaceBuilding(extension, q, goBuildingLayer::kOccupied, s.baseRotation, false))
          TW_LOG_WARNING("Unable to place pier tile at %d, %d\f", int(q.x), int(q.z));
      }
      ++piers;
      lastStarted = true;
      // From here kPierSpacing further pieces must be placed before another base can be drawn.
      sincePier = 0;
    } else {
      lastStarted = false;
      ++sincePier;
    }
    ++placed;
  }
  return 0;
}

}  // namespace Tarnwick
