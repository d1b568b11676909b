// The agriculture developer rule: family registration into four weighted
// pick lists, the survey of an offered rectangle, and the farm layout.
#include "game/zone/tarnwick_agriculturerule.h"

#include <algorithm>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAgDeveloperRule, "goAgDeveloperRule", &Tarnwick::s_typeInfo, &goDeveloperRule::s_typeInfo, HX_ALLOC,
                 0) {}

namespace {

enum e_Group { kField = 0, kLarge, kMedium, kSmall, kGroupCount, kNoGroup = kGroupCount };

// The pick list a piece goes to: fields are 1-wide filler (other filler is
// ignored), buildings are sorted by width.
int groupOf(goDeveloperRule::tPiece piece) {
  const uint32_t w = goDeveloperRule::PieceSize(piece);
  if (goDeveloperRule::IsFiller(piece)) return w == 1 ? kField : kNoGroup;
  return w > 2 ? kLarge : w == 2 ? kMedium : kSmall;
}

bool lowDensityNeighbour(uint8_t zone) {
  return zone == goZoneLayer::kUndefinedZone || zone == goZoneLayer::kLowDensityResidential ||
         zone == goZoneLayer::kLowDensityCommercial || zone == goZoneLayer::kLowDensityIndustrial ||
         zone == goZoneLayer::kPloppedBuilding;
}

// A uniform start in [lo, lo + room) for a piece; false (no draw) when the
// piece is wider than the room it is drawn in.
bool drawStart(uint32_t lo, int64_t room, uint32_t& out) {
  uint32_t d = 0;
  if (!goZoneDeveloper::DrawBelow(room, d)) return false;
  out = lo + d;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Families

void goAgDeveloperRule::RegisterBuildingFamily(BuildingFamily* family) {
  if (!family) return;
  uint64_t totals[kGroupCount] = {};
  ForEachZonePiece(family, [&](tPiece piece, uint32_t weight) {
    const int g = groupOf(piece);
    if (g != kNoGroup) totals[g] += weight;
  });
  for (uint64_t t : totals) {
    if (t == 0 || t > 0x7FFFFFFF) {
      TW_LOG_ERROR("Building family must have filler and "
                            "buildings.\f");
      return;
    }
  }
  tFamily f;
  f.buildingClass = family->mBuildingClass;
  tPickList* lists[kGroupCount] = {&f.fields, &f.large, &f.medium, &f.small};
  for (int g = 0; g < kGroupCount; ++g) {
    if (!lists[g]->Allocate(int32_t(totals[g]))) {
      for (tPickList* l : lists) l->Free();
      TW_LOG_ERROR("^Rout of memory^^ for the pick lists.\f");
      return;
    }
  }
  ForEachZonePiece(family, [&](tPiece piece, uint32_t weight) {
    const int g = groupOf(piece);
    if (g != kNoGroup) lists[g]->Add(piece, weight);
  });
  if (!m_families.append(f)) {
    for (tPickList* l : lists) l->Free();
  }
}

void goAgDeveloperRule::ResetBuildingFamilyData() {
  for (auto* n = m_families.getFirst(); n; n = n->next) {
    n->value.large.Free();
    n->value.medium.Free();
    n->value.small.Free();
    n->value.fields.Free();
  }
  m_families.clear();
}

const goAgDeveloperRule::tFamily* goAgDeveloperRule::FindFamily(const Class* cls) const {
  for (auto* n = m_families.getFirst(); n; n = n->next)
    if (n->value.buildingClass == cls) return &n->value;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The farm

bool goAgDeveloperRule::Survey(sIGZRectUint32& rect, int& mainSide, int32_t roads[4]) const {
  goZoneLayer* zones = GetZoneLayer();
  if (!zones || rect.x1 < rect.x0 || rect.z1 < rect.z0) return false;
  uint32_t x0 = rect.x0, z0 = rect.z0, x1 = rect.x1, z1 = rect.z1;
  const uint32_t w = x1 + 1 - x0, h = z1 + 1 - z0;
  if (w < kMinSide || h < kMinSide) return false;
  // Surroundings: the cells just outside each side that is not on the map edge.
  auto neighbourOk = [&](uint32_t x, uint32_t z) {
    uint8_t zone = 0;
    zones->GetValue(x, z, zone);
    return lowDensityNeighbour(zone);
  };
  const uint32_t cellsX = zones->CellCountX(), cellsZ = zones->CellCountZ();
  for (uint32_t x = x0; x <= x1; ++x) {
    if (z0 > 0 && !neighbourOk(x, z0 - 1)) return false;
  }
  for (uint32_t z = z0; z <= z1; ++z) {
    if (x0 > 0 && !neighbourOk(x0 - 1, z)) return false;
    if (x1 + 1 < cellsX && !neighbourOk(x1 + 1, z)) return false;
  }
  for (uint32_t x = x0; x <= x1; ++x) {
    if (z1 + 1 < cellsZ && !neighbourOk(x, z1 + 1)) return false;
  }
  // Border without its corners: pollution refuses, transport counts per side.
  std::fill(roads, roads + 4, 0);
  auto border = [&](uint32_t x, uint32_t z, int side) {
    if (land::AirPollution(mCity, x, z) > kMaxBorderPollution ||
        land::WaterPollution(mCity, x, z) > kMaxBorderPollution)
      return false;
    if (NearTransport(x, z, 0)) ++roads[side];
    return true;
  };
  for (uint32_t x = x0 + 1; x < x1; ++x)
    if (!border(x, z0, kTop)) return false;
  for (uint32_t z = z0 + 1; z < z1; ++z)
    if (!border(x1, z, kRight)) return false;
  for (uint32_t x = x0 + 1; x < x1; ++x)
    if (!border(x, z1, kBottom)) return false;
  for (uint32_t z = z0 + 1; z < z1; ++z)
    if (!border(x0, z, kLeft)) return false;
  const int roadSides = int(roads[0] > 0) + int(roads[1] > 0) + int(roads[2] > 0) + int(roads[3] > 0);
  if (roadSides != 1 && roadSides != 2) return false;
  // At most 18 by 18, kept against the road where there is one.
  if (w > kMaxSide) {
    if (roads[kRight] > 0)
      x0 = x1 - (kMaxSide - 1);
    else
      x1 = x0 + (kMaxSide - 1);
  }
  if (h > kMaxSide) {
    if (roads[kTop] > 0)
      z1 = z0 + (kMaxSide - 1);
    else
      z0 = z1 - (kMaxSide - 1);
  }
  mainSide = kTop;
  for (int s = 1; s < 4; ++s)
    if (roads[s] > roads[mainSide]) mainSide = s;
  rect = sIGZRectUint32{x0, z0, x1, z1};
  return true;
}

int goAgDeveloperRule::Apply(const sIGZRectUint32& offered, const Class* buildingClass, int, int) {
  const tFamily* f = FindFamily(buildingClass);
  if (!f) return 0;
  sIGZRectUint32 r = offered;
  int side = kTop;
  int32_t roads[4];
  if (!Survey(r, side, roads)) return 0;
  const uint32_t w = r.x1 + 1 - r.x0, h = r.z1 + 1 - r.z0;

  // The farmstead block along the main side.
  const bool across = side == kTop || side == kBottom;
  const uint32_t bw = across ? std::min(std::max(w / 2, 3u), 8u) : std::min(std::max(w / 3, 3u), 4u);
  const uint32_t bh = across ? std::min(std::max(h / 3, 3u), 4u) : std::min(std::max(h / 2, 3u), 8u);
  uint32_t bx = r.x0, bz = r.z0;
  if (across) {
    drawStart(r.x0, int64_t(w) + 1 - bw, bx);
    bz = side == kTop ? r.z0 : r.z1 + 1 - bh;
  } else {
    bx = side == kRight ? r.x1 + 1 - bw : r.x0;
    drawStart(r.z0, int64_t(h) + 1 - bh, bz);
  }

  std::vector<uint8_t> marks(size_t(w) * h, 0);
  auto marked = [&](uint32_t x, uint32_t z) { return marks[size_t(x - r.x0) * h + (z - r.z0)] != 0; };
  auto mark = [&](uint32_t ax, uint32_t az, uint32_t s) {
    for (uint32_t x = ax; x < ax + s && x <= r.x1; ++x)
      for (uint32_t z = az; z < az + s && z <= r.z1; ++z) marks[size_t(x - r.x0) * h + (z - r.z0)] = 1;
  };
  // A building's anchor within the block: drawn x, then z; false (the
  // piece skipped) when it is wider than the block.
  auto anchorIn = [&](uint32_t s, uint32_t& ax, uint32_t& az) {
    return drawStart(bx, int64_t(bw) + 1 - s, ax) && drawStart(bz, int64_t(bh) + 1 - s, az);
  };

  // Main building.
  if (tPiece main = f->large.Pick()) {
    const uint32_t s = PieceSize(main);
    uint32_t ax = 0, az = 0;
    if (anchorIn(s, ax, az) && PlacePiece(main, ax, az, goBuildingLayer::kUnderConstruction) && s > 0)
      mark(ax, az, s);
  }
  // Up to two medium buildings in at most five tries.
  uint32_t placed = 0;
  for (uint32_t attempt = 0; attempt < kMediumTries && placed < kMediumWanted; ++attempt) {
    tPiece piece = f->medium.Pick();
    const uint32_t s = PieceSize(piece);
    uint32_t ax = 0, az = 0;
    if (!piece || !anchorIn(s, ax, az)) continue;
    bool clash = false;
    for (uint32_t x = ax; x < ax + s && !clash; ++x)
      for (uint32_t z = az; z < az + s && !clash; ++z) clash = marked(x, z);
    if (clash) continue;
    if (PlacePiece(piece, ax, az, goBuildingLayer::kUnderConstruction)) {
      ++placed;
      mark(ax, az, s);
    }
  }
  // Small buildings on the free cells of the block.
  for (uint32_t x = bx; x < bx + bw; ++x)
    for (uint32_t z = bz; z < bz + bh; ++z)
      if (!marked(x, z) && PlacePiece(f->small.Pick(), x, z, goBuildingLayer::kUnderConstruction)) mark(x, z, 1);
  // Fields in runs of one crop, occupied at once; a tile marks its cell
  // whether or not it was placed.
  tPiece tile = f->fields.Pick();
  for (uint32_t x = r.x0; x <= r.x1; ++x) {
    for (uint32_t z = r.z0; z <= r.z1; ++z) {
      if (!marked(x, z)) {
        PlacePiece(tile, x, z, goBuildingLayer::kOccupied);
        mark(x, z, 1);
        if (RandomUint32Uniform(100, Math::mtState) < kNewCropPct) tile = f->fields.Pick();
      } else {
        tile = f->fields.Pick();
      }
    }
  }
  return 1;
}

}  // namespace Tarnwick
