// Traffic trips: a depth-first search with backtracking from an origin's
// footprint over road, highway, rail, subway and bus until it stands within
// reach of a destination kind, leaving density and fares when counted.
#include <algorithm>
#include <cmath>

#include "game/building/tarnwick_gobuilding.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/sim/tarnwick_cellmapsized.h"

namespace Tarnwick {

// A cell the next step may take.
struct goTrafficLayer::cCandidate {
  // A scan that takes nothing leaves this false, which StepTrip treats as a dead end.
  bool found = false;
  uint32_t x = 0, z = 0;
  uint8_t mode = 0;
  uint8_t density = 0;
  uint16_t flags = 0;
  // Tells StepTrip to look the occupant up in the subway manager and to test the subway's own
  // diagonal flag.
  bool subwayManager = false;
  // Choice rule of the start and box scans.
  bool best = false;  // a below-level cell set the best density
  uint8_t bestDensity = 0;

  // Overwrites whatever was held. The comparison is left to the caller: offer for the start and
  // box scans, _scanPiece by its own rule.
  void take(uint32_t cx, uint32_t cz, uint8_t m, uint8_t d, uint16_t f, bool sub) {
    found = true;
    x = cx;
    z = cz;
    mode = m;
    density = d;
    flags = f;
    subwayManager = sub;
  }
  // Busy cells only when nothing is taken; below the annoyance level the last
  // station, else the busiest other cell (later cells win ties).
  void offer(uint32_t cx, uint32_t cz, uint8_t m, uint8_t d, uint16_t f, bool sub) {
    // A busy cell does not set best, so the first quiet cell replaces it whatever its density. If
    // the level were 100, offers of 150, 40, 60 and 50 would end with 60.
    if (d >= kTrafficAnnoyanceLevel) {
      if (!found) take(cx, cz, m, d, f, sub);
      return;
    }
    if (f & kFlagStation) {
      take(cx, cz, m, d, f, sub);
      best = true;
      // The top byte value keeps later ordinary cells from replacing a station, while another
      // station still can.
      bestDensity = 255;
    } else if (!best || d >= bestDensity) {
      take(cx, cz, m, d, f, sub);
      best = true;
      bestDensity = d;
    }
  }
};

// Marks are bits per mode, so a cell used up in one mode stays open to another. The bounding box
// grows with each mark, and a mark written without this method could survive into the next trip.
void goTrafficLayer::_visit(uint32_t x, uint32_t z, uint8_t bits) {
  mTripVisited.At(x, z) |= bits;
  // The first mark sets the box afresh, since the old bounds still belong to the previous trip.
  if (!m_visitAny) {
    m_visitX0 = m_visitX1 = x;
    m_visitZ0 = m_visitZ1 = z;
    m_visitAny = true;
    return;
  }
  m_visitX0 = std::min(m_visitX0, x);
  m_visitX1 = std::max(m_visitX1, x);
  m_visitZ0 = std::min(m_visitZ0, z);
  m_visitZ1 = std::max(m_visitZ1, z);
}

// Only the part the last trip touched is cleared: the same map as a full clear.
void goTrafficLayer::_clearVisited() {
  if (!m_visitAny) return;
  // Both bounds are inclusive, hence the added one. The fill relies on a column being contiguous
  // along z.
  const size_t n = size_t(m_visitZ1 - m_visitZ0 + 1);
  for (uint32_t x = m_visitX0; x <= m_visitX1; ++x)
    std::fill_n(mTripVisited.Column(x) + m_visitZ0, n, static_cast<unsigned char>(0));
  m_visitAny = false;
}

// Result 0 records a trip that arrived and 1 a trip that failed; any other value clears both
// marks, making the cells unchecked again. A rectangle that starts beyond the map writes nothing.
void goTrafficLayer::SetTripSuccess(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1, uint8_t result) {
  if (!mTripChecked.IsValid() || !mTripSucceeded.IsValid()) return;
  x1 = std::min(x1, mTripChecked.Width() - 1);
  z1 = std::min(z1, mTripChecked.Height() - 1);
  for (uint32_t x = x0; x <= x1; ++x)
    for (uint32_t z = z0; z <= z1; ++z) {
      mTripChecked.At(x, z) = result == 0 || result == 1;
      mTripSucceeded.At(x, z) = result == 0;
    }
}

void goTrafficLayer::CalcTripDestinationBits(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
  if (!mResidentialReach.IsValid() || x0 >= mWidth || z0 >= mHeight) return;
  x1 = std::min(x1, mWidth - 1);
  z1 = std::min(z1, mHeight - 1);
  const size_t n = size_t(z1 - z0 + 1);
  // All three maps are emptied over the window before anything is marked, so a building that has
  // gone leaves no reach here. Without a surface manager the window stays empty.
  for (CellMap<9, bool>* map : {&mResidentialReach, &mCommercialReach, &mIndustrialReach})
    for (uint32_t x = x0; x <= x1; ++x) std::fill_n(map->Column(x) + z0, n, false);
  goOccupantManager* surface = mpSurfaceManager;
  if (!surface) return;
  // Each occupant covering the window once, at its last cell inside it (the
  // next cell along z and along x, inside the window, is someone else's).
  // Marking only sets cells, so the order of the occupants does not matter.
  const auto at = [surface](uint32_t x, uint32_t z) {
    goOccupant* occ = nullptr;
    surface->GetOccupantAtCell(x, z, &occ);
    return occ;
  };
  for (uint32_t x = x0; x <= x1; ++x) {
    goOccupant* occ = at(x, z0);
    for (uint32_t z = z0; z <= z1; ++z) {
      goOccupant* const next = z < z1 ? at(x, z + 1) : nullptr;
      // A building on x 4 to 5 and z 7 to 9, wholly inside the window, passes this test only at
      // (5, 9), so it is marked once and not six times.
      if (occ && occ != next && (x == x1 || at(x + 1, z) != occ)) {
        const goBuilding* b = hxCast<goBuilding>(occ);
        if (b && b->GetOccupancyStateFlag(1)) _markReach(occ, _buildingType(occ));
      }
      // Carrying the neighbour over saves a second look-up of the same cell in the next turn.
      occ = next;
    }
  }
}

// A trip cannot end on a highway, on rail or subway track, or on a bus on a highway. The start
// mode is allowed, so an origin already within reach arrives without a single step.
bool goTrafficLayer::_arrived(const cTripData& trip, int destKind) const {
  switch (trip.mode) {
    case kModeHighway:
    case kModeRail:
    case kModeSubway:
    case kModeBusHighway:
      return false;
    default:
      break;
  }
  const CellMap<9, bool>* const maps[3] = {&mResidentialReach, &mCommercialReach, &mIndustrialReach};
  const uint32_t x1 = std::min(trip.x1, mWidth - 1), z1 = std::min(trip.z1, mHeight - 1);
  for (uint32_t x = trip.x0; x <= x1; ++x)
    for (uint32_t z = trip.z0; z <= z1; ++z) {
      // Kind 3 accepts any of the three destinations.
      if (destKind < 3) {
        if (maps[destKind]->At(x, z)) return true;
      } else if (mResidentialReach.At(x, z) || mCommercialReach.At(x, z) || mIndustrialReach.At(x, z)) {
        return true;
      }
    }
  return false;
}

bool goTrafficLayer::TrafficTrip(uint32_t x, uint32_t z, int destKind, uint32_t maxLength, bool counted, bool rail,
                                 bool bus, bool subway) {
  if (x >= mWidth || z >= mHeight) return false;
  // With no occupant, _scanStart uses the default reach and the origin position itself leaves no
  // density.
  cTripData trip{nullptr, x, z, x, z, kModeStart, 0, 0, 0, 1};
  return EvaluateTripData(trip, destKind, maxLength, counted, rail, bus, subway);
}

bool goTrafficLayer::TrafficTrip(goOccupant* origin, int destKind, uint32_t maxLength, bool counted, bool rail,
                                 bool bus, bool subway) {
  if (!origin) return false;
  uint32_t x = 0, z = 0;
  origin->GetLocationInCellCoords(x, z);
  // The rectangle is seeded with the origin's own cell before the occupant is asked for its
  // bounds.
  sIGZRectUint32 r(x, z, x, z);
  origin->GetBoundingRectInCellCoords(r);
  if (r.x0 >= mWidth || r.z0 >= mHeight || r.x1 < r.x0 || r.z1 < r.z0) return false;
  cTripData trip{origin, r.x0, r.z0, std::min(r.x1, mWidth - 1), std::min(r.z1, mHeight - 1), kModeStart, 0, 0, 0, 1};
  return EvaluateTripData(trip, destKind, maxLength, counted, rail, bus, subway);
}

// Every cell of the position's footprint gets the full adder. The sum is made in 32 bits, so 250
// plus 30 is cut to kTrafficMaxDensity instead of wrapping to 24.
void goTrafficLayer::_addDensity(CellMap<9, unsigned char>& map, const cTripData& at, uint32_t adder) {
  const uint32_t x1 = std::min(at.x1, mWidth - 1), z1 = std::min(at.z1, mHeight - 1);
  for (uint32_t x = at.x0; x <= x1; ++x)
    for (uint32_t z = at.z0; z <= z1; ++z)
      map.At(x, z) = uint8_t(std::min<uint32_t>(map.At(x, z) + adder, kTrafficMaxDensity));
}

bool goTrafficLayer::EvaluateTripData(cTripData& trip, int destKind, uint32_t maxLength, bool counted, bool rail,
                                      bool bus, bool subway) {
  // Refused input returns before the trip is counted, so it affects neither the trip total nor the
  // failures.
  if (destKind < 0 || destKind > 3 || !_ready() || trip.x0 >= mWidth || trip.z0 >= mHeight) return false;
  ++mNumTrips;
  // The length is given in plain road cells and turned into cost. StepTrip compares the cost so
  // far, so a position exactly on the budget may still take one step and end above it.
  const uint32_t budget = maxLength * kTripCellCostBaseRoad;
  trip.x1 = std::min(trip.x1, mWidth - 1);
  trip.z1 = std::min(trip.z1, mHeight - 1);
  // The origin is copied because trip is overwritten at every step, while the result has to be
  // recorded on the origin's cells.
  const sIGZRectUint32 start(trip.x0, trip.z0, trip.x1, trip.z1);
  // The density a counted trip leaves: 30 per footprint cell of the origin,
  // each cell held at the ceiling.
  const uint32_t adder = kTripDensityAdder * (start.x1 - start.x0 + 1) * (start.z1 - start.z0 + 1);

  _clearVisited();
  // Marking the origin's own cells keeps _scanStart from offering them as the first step.
  for (uint32_t x = start.x0; x <= start.x1; ++x)
    for (uint32_t z = start.z0; z <= start.z1; ++z) _visit(x, z, kModeStart);
  mTripStack.reset();

  cTripStack* parent = nullptr;
  bool fromSubway = false;
  bool arrived = false;
  for (;;) {
    // Arrival is tested before the position is stored, so the final position lives only in trip
    // and is handled apart from the stored path.
    if (_arrived(trip, destKind)) {
      arrived = true;
      break;
    }
    // A rider reaching a station by subway could have got off there. As that was no arrival, the
    // position goes on as subway, so the next scan follows the line instead of treating it as a
    // station.
    if (fromSubway && trip.mode == kModeSubwayStation) trip.mode = kModeSubway;
    cTripStack* record = mTripStack.alloc();
    // Running out of stack records ends the search, and the trip counts as failed.
    if (!record) break;
    record->data = trip;
    record->previous = parent;
    cTripData next{};
    if (StepTrip(trip, next, budget, rail, bus, subway)) {
      fromSubway = trip.mode == kModeSubway;
      trip = next;
      parent = record;
      continue;
    }
    // Backtrack: retry each stored position, newest first; the cells tried
    // meanwhile are marked, so a retry looks for another way.
    cTripStack* r = record;
    bool moved = false;
    while (r) {
      trip = r->data;
      if (StepTrip(trip, next, budget, rail, bus, subway)) {
        fromSubway = trip.mode == kModeSubway;
        trip = next;
        // Linking to the retried record drops the abandoned branch from the path. Its records stay
        // allocated until the reset, but no density or fare is left along it.
        parent = r;
        moved = true;
        break;
      }
      r = r->previous;
    }
    if (!moved) break;
  }

  // A failed trip leaves only its mark and its count, whatever was explored.
  if (!arrived) {
    SetTripSuccess(start.x0, start.z0, start.x1, start.z1, 1);
    ++mNumTripsFailed;
    mTripStack.reset();
    return false;
  }
  SetTripSuccess(start.x0, start.z0, start.x1, start.z1, 0);
  // The networks the trip used: road, highway, rail.
  bool used[3] = {false, false, false};
  // The arrived position, then the stored path back to the start.
  const auto leave = [&](const cTripData& at) {
    // The observer sees every position of a successful trip, counted or not, from the destination
    // back to the start.
    if (m_observer) m_observer(m_observerUser, at);
    if (at.mode == kModeRoad || at.mode == kModeBusRoad) used[0] = true;
    else if (at.mode == kModeHighway || at.mode == kModeBusHighway) used[1] = true;
    else if (at.mode == kModeRail || at.mode == kModeRailStation) used[2] = true;
    // Positions without an occupant, or whose occupant lacks this flag, get neither density nor
    // fares.
    if (!counted || !at.occupant || !(at.occupant->GetGeomFlag() & 0x4000)) return;
    switch (at.mode) {
      case kModeRoad:
        _addDensity(mRoadDensityScratch, at, adder);
        break;
      case kModeHighway:
        _addDensity(mHighwayDensityScratch, at, adder);
        break;
      case kModeRail:
      case kModeRailStation:
        // The fare is paid once per position, not per cell of its footprint. Rail density goes to
        // the road map, where Simulate tells it apart by the network flags.
        mpCurrentMonthlyIncomeTransit += mIncomePerTileRail;
        _addDensity(mRoadDensityScratch, at, adder);
        break;
      case kModeSubway:
        mpCurrentMonthlyIncomeTransit += mIncomePerTileSubway;
        _addDensity(mSubwayDensityScratch, at, adder);
        break;
      case kModeSubwayStation:
        // A subway station is busy on both levels, so it adds to both maps but pays one fare.
        _addDensity(mRoadDensityScratch, at, adder);
        mpCurrentMonthlyIncomeTransit += mIncomePerTileSubway;
        _addDensity(mSubwayDensityScratch, at, adder);
        break;
      case kModeBusRoad:
      case kModeBusHighway:
        // A moving bus pays a fare but adds no density.
        mpCurrentMonthlyIncomeTransit += mIncomePerTileBus;
        break;
      case kModeBusStop:
        mpCurrentMonthlyIncomeTransit += mIncomePerTileBus;
        _addDensity(mRoadDensityScratch, at, adder);
        break;
      default:
        break;
    }
  };
  leave(trip);
  for (const cTripStack* s = parent; s; s = s->previous) leave(s->data);
  // The path lies in these records, so they can be released only after the walk back.
  mTripStack.reset();
  // A network counts once per trip however many of its cells were used, and a bus counts for the
  // road or highway it ran on.
  if (counted)
    for (int i = 0; i < 3; ++i)
      if (used[i]) ++m_monthUsers[i];
  return true;
}

// --- the three candidate scans --------------------------------------------------------

void goTrafficLayer::_scanStart(const cTripData& current, bool rail, bool bus, bool subway, cCandidate& out) {
  uint32_t reach = mMaxDistanceToRoad[kOther];
  const int type = current.occupant ? _buildingType(current.occupant) : -1;
  // The first three building types have their own reach; anything else, or no occupant, keeps the
  // default.
  if (type >= 0 && type <= 2) reach = mMaxDistanceToRoad[type];
  // The widened rectangle (signed, for its corners) and its part on the map.
  const int64_t wx0 = int64_t(current.x0) - reach, wz0 = int64_t(current.z0) - reach;
  const int64_t wx1 = int64_t(current.x1) + reach, wz1 = int64_t(current.z1) + reach;
  const sIGZRectUint32 c = _widen(sIGZRectUint32(current.x0, current.z0, current.x1, current.z1), reach, mWidth, mHeight);
  mStartRect[0] = int32_t(c.x0);
  mStartRect[1] = int32_t(c.z0);
  mStartRect[2] = int32_t(c.x1);
  mStartRect[3] = int32_t(c.z1);
  const uint32_t w = c.x1 - c.x0 + 1;
  const int32_t n = int32_t(w * (c.z1 - c.z0 + 1));
  // The order array is kept between trips and replaced only when the cell count changes. If the
  // allocation fails, the size returns to 0 and the scan offers nothing.
  if (n != mStartOrderSize || !mStartOrder) {
    MemoryManager::Free(MEM_OBJECT, mStartOrder);
    mStartOrder = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_OBJECT, size_t(n) * sizeof(uint32_t)));
    mStartOrderSize = mStartOrder ? n : 0;
    if (!mStartOrder) return;
  }
  // The order matters because offer lets the last station or the last of equally busy cells win.
  // Shuffling keeps the choice from always favouring one side of the origin.
  ShuffleSquares(mStartOrder, uint32_t(n));
  for (mStartOrderIndex = 0; mStartOrderIndex < n; ++mStartOrderIndex) {
    const uint32_t k = mStartOrder[mStartOrderIndex];
    // The index is split into column and row: with a width of 5, k = 13 is three cells along x and
    // two along z.
    const uint32_t x = c.x0 + k % w, z = c.z0 + k / w;
    // Corners are those of the unclipped rectangle, so a cell at the map's edge is not mistaken
    // for a corner when the rectangle was cut there.
    const bool cornerX = int64_t(x) == wx0 || int64_t(x) == wx1, cornerZ = int64_t(z) == wz0 || int64_t(z) == wz1;
    if (cornerX && cornerZ) continue;
    if ((mTripVisited.At(x, z) & kModeStart) == kModeStart) continue;
    const uint16_t f = mNetworkFlags.At(x, z);
    const uint8_t d = mRoadDensityScratch.At(x, z);
    if (!(f & kFlagStation)) {
      if (f & kFlagRoad) out.offer(x, z, kModeRoad, d, f, false);
      else _visit(x, z, kModeStart);
    } else if (bus && (f & kFlagRoad)) {
      out.offer(x, z, kModeBusStop, d, f, false);
    } else if (!rail && !subway) {
      _visit(x, z, kModeStart);
    } else if (rail && (f & kFlagRail)) {
      out.offer(x, z, kModeRailStation, d, f, false);
    } else if (subway && (f & kFlagSubway)) {
      out.offer(x, z, kModeSubwayStation, d, f, false);
    } else {
      // Cells of no use are marked too, so a retry from the start passes over them.
      _visit(x, z, kModeStart);
    }
  }
}

// Looks at the footprint and the cells touching its sides; corners are left out, so no step moves
// diagonally. The mode and the one before it decide what each cell may become.
void goTrafficLayer::_scanBox(const cTripData& current, bool rail, bool bus, bool subway, cCandidate& out) {
  const uint8_t mode = current.mode, prev = current.previousMode;
  const int64_t wx0 = int64_t(current.x0) - 1, wz0 = int64_t(current.z0) - 1;
  const int64_t wx1 = int64_t(current.x1) + 1, wz1 = int64_t(current.z1) + 1;
  const sIGZRectUint32 c = _widen(sIGZRectUint32(current.x0, current.z0, current.x1, current.z1), 1, mWidth, mHeight);
  for (uint32_t x = c.x0; x <= c.x1; ++x)
    for (uint32_t z = c.z0; z <= c.z1; ++z) {
      const bool cornerX = int64_t(x) == wx0 || int64_t(x) == wx1, cornerZ = int64_t(z) == wz0 || int64_t(z) == wz1;
      if (cornerX && cornerZ) continue;
      if ((mTripVisited.At(x, z) & mode) == mode) continue;
      const uint16_t f = mNetworkFlags.At(x, z);
      const uint8_t d = mRoadDensityScratch.At(x, z);
      const bool station = (f & kFlagStation) != 0;
      uint8_t next = 0;
      bool sub = false;
      uint8_t mark = mode;
      switch (mode) {
        case kModeRoad:
          // A station is never driven through as plain road. A switch cell changes the mode so
          // that the next step follows the piece's connections through _scanPiece.
          if (!station) next = (f & kFlagRoad) ? ((f & kFlagSwitch) ? kModeSwitch : kModeRoad) : 0;
          else if (bus && (f & kFlagRoad)) next = kModeBusStop;
          else if (rail && (f & kFlagRail)) next = kModeRailStation;
          else if (subway && (f & kFlagSubway)) next = kModeSubwayStation;
          break;
        case kModeRail:
          if ((f & 0x14) == 0x14) next = kModeRailStation;
          else if (f & kFlagRail) next = kModeRail;
          break;
        case kModeSubway:
          // Here sub stays false, so the station is looked up on the surface and judged by the
          // road map's density, unlike the track cells below.
          if ((f & 0x18) == 0x18 && !(f & (kFlagRoad | kFlagRail))) next = kModeSubwayStation;
          else if (f & kFlagSubway) next = kModeSubway, sub = true;
          break;
        case kModeRailStation:
        case kModeSubwayStation: {
          const uint16_t line = mode == kModeRailStation ? kFlagRail : kFlagSubway;
          const uint8_t lineMode = mode == kModeRailStation ? kModeRail : kModeSubway;
          // A line can be boarded only by someone who did not just come in on it. Otherwise the
          // remaining way on is a change to a bus stop.
          if ((f & line) && !station && prev != lineMode) next = lineMode, sub = mode == kModeSubwayStation;
          else if (bus && station && (f & kFlagRoad) && prev != kModeBusStop) next = kModeBusStop;
          mark = kFlagStation;
          break;
        }
        case kModeBusRoad:
          if (!station) next = (f & kFlagRoad) ? ((f & kFlagSwitch) ? kModeBusSwitch : kModeBusRoad) : 0;
          else if (rail && (f & kFlagRail)) next = kModeRailStation;
          else if (subway && (f & kFlagSubway)) next = kModeSubwayStation;
          break;
        case kModeBusStop:
          if (!station && (f & kFlagRoad) && prev != kModeBusRoad) next = kModeBusRoad;
          mark = kModeBusStop;
          break;
        default:
          return;
      }
      if (!next) {
        _visit(x, z, mark);
        continue;
      }
      // Track cells are judged by the subway map, since the road map describes the surface above
      // them.
      out.offer(x, z, next, sub ? mSubwayDensityScratch.At(x, z) : d, f, sub);
    }
}

// Highways and switches follow the piece's own connections instead of all neighbours, so a lane
// lying alongside without a link is not entered. The direction of travel is passed on to that
// query.
void goTrafficLayer::_scanPiece(const cTripData& current, cCandidate& out, bool& failed) {
  const goNetworkOccupant* piece = hxCast<goNetworkOccupant>(current.occupant);
  if (!piece) {
    failed = true;
    return;
  }
  bool lowX = false, lowZ = false, highX = false, highZ = false;
  piece->GetConnectivity(0, true, current.direction, lowX, lowZ, highX, highZ);
  const uint8_t mode = current.mode;
  struct Side {
    bool open;
    int dx, dz;
  };
  const uint32_t x0 = current.x0, z0 = current.z0;
  // The map edge is tested together with the connection, so the signed offsets below cannot lead
  // off the map.
  const Side sides[4] = {{lowZ && z0 > 0, 0, -1},
                         {lowX && x0 > 0, -1, 0},
                         {highZ && z0 + 1 < mHeight, 0, 1},
                         {highX && x0 + 1 < mWidth, 1, 0}};
  for (const Side& s : sides) {
    if (!s.open) continue;
    const uint32_t x = uint32_t(int64_t(x0) + s.dx), z = uint32_t(int64_t(z0) + s.dz);
    if ((mTripVisited.At(x, z) & mode) == mode) continue;
    const uint16_t f = mNetworkFlags.At(x, z);
    const bool sw = (f & kFlagSwitch) != 0;
    uint8_t next = 0;
    bool highway = false;
    switch (mode) {
      case kModeSwitch:
        if (f & kFlagStation) break;
        if (f & kFlagRoad) next = sw ? kModeSwitch : kModeRoad;
        else if (f & kFlagHighway) next = sw ? kModeSwitch : kModeHighway, highway = true;
        break;
      case kModeHighway:
        if ((f & 0x12) == kFlagHighway) next = sw ? kModeSwitch : kModeHighway, highway = true;
        break;
      case kModeBusHighway:
        if ((f & 0x12) == kFlagHighway) next = sw ? kModeBusSwitch : kModeBusHighway, highway = true;
        break;
      case kModeBusSwitch:
        if (f & kFlagStation) break;
        // Bus modes lead only to bus modes here, so the trip keeps its bus costs and fares when it
        // changes between road and highway.
        if (f & kFlagRoad) next = sw ? kModeBusSwitch : kModeBusRoad;
        else if (f & kFlagHighway) next = sw ? kModeBusSwitch : kModeBusHighway, highway = true;
        break;
      default:
        break;
    }
    if (!next) {
      _visit(x, z, mode);
      continue;
    }
    const uint8_t d = highway ? mHighwayDensityScratch.At(x, z) : mRoadDensityScratch.At(x, z);
    // Unlike offer, this does not compare densities: the last quiet side wins, and a busy side is
    // taken only when nothing else was found before it.
    if (!out.found || d < kTrafficAnnoyanceLevel) out.take(x, z, next, d, f, false);
  }
}

// Takes one step: the scan for the current mode picks a cell, its occupant gives the new
// footprint, and cost and direction follow. On false, next may be partly filled and must not be
// used.
bool goTrafficLayer::StepTrip(cTripData& current, cTripData& next, uint32_t budget, bool rail, bool bus,
                              bool subway) {
  next.occupant = nullptr;
  current.moreOptions = 0;
  next.moreOptions = 1;
  if (current.cost > budget) return false;
  cCandidate c;
  switch (current.mode) {
    case kModeStart:
      _scanStart(current, rail, bus, subway, c);
      break;
    case kModeHighway:
    case kModeSwitch:
    case kModeBusHighway:
    case kModeBusSwitch: {
      bool failed = false;
      _scanPiece(current, c, failed);
      if (failed) return false;
      break;
    }
    default:
      _scanBox(current, rail, bus, subway, c);
      break;
  }
  if (!c.found) return false;
  goOccupantManager* mgr = c.subwayManager ? mpSubwayManager : mpSurfaceManager;
  goOccupant* occ = nullptr;
  // The footprint the grid keeps with the occupant (no look-up of its data).
  sIGZRectUint32 r(c.x, c.z, c.x, c.z);
  if (!mgr || !mgr->GetOccupantFootprintAtCell(c.x, c.z, &occ, r) || !occ) return false;
  r.x1 = std::min(r.x1, mWidth - 1);
  r.z1 = std::min(r.z1, mHeight - 1);
  // If clipping leaves an inverted footprint, the chosen cell alone stands in for it.
  if (r.x0 > r.x1 || r.z0 > r.z1) r = sIGZRectUint32(c.x, c.z, c.x, c.z);
  next.occupant = occ;
  next.x0 = r.x0;
  next.z0 = r.z0;
  next.x1 = r.x1;
  next.z1 = r.z1;
  next.mode = c.mode;
  next.previousMode = current.mode;
  // The whole footprint is marked with the mode the step came from, because the scans test that
  // mode. A large station is thus not entered again through another of its cells in the same mode.
  for (uint32_t x = r.x0; x <= r.x1; ++x)
    for (uint32_t z = r.z0; z <= r.z1; ++z) _visit(x, z, current.mode);

  const uint32_t d = c.density;
  // Diagonal pieces cost 0.7 of a straight one. Switches, stations and bus stops ignore this
  // factor.
  const float diag = (c.flags & (c.subwayManager ? kFlagSubwayDiagonal : kFlagDiagonal)) ? 0.7f : 1.0f;
  const uint32_t repair = (c.flags & kFlagDamaged) ? kDamagedCostAddToStep : 0;
  // Road and highway costs round up while rail and subway costs round down: a diagonal piece worth
  // 5 costs 4 on a road and 3 on rail.
  const auto up = [diag](uint32_t v) { return uint32_t(std::ceil(float(v) * diag)); };
  const auto down = [diag](uint32_t v) { return uint32_t(float(v) * diag); };
  uint32_t cost = 0;
  switch (c.mode) {
    case kModeRoad:
      // Density is divided as an integer, so with a divisor of 20 a density of 65 adds 3 and
      // anything below 20 adds nothing.
      cost = up(d / kTrafficDensityTripCostDivisorRoad + kTripCellCostBaseRoad + repair);
      break;
    case kModeHighway:
      cost = up(d / kTrafficDensityTripCostDivisorHighway + kTripCellCostBaseHighway + repair);
      break;
    case kModeSwitch:
      cost = d / kTrafficDensityTripCostDivisorRoad + kTripCellCostBaseRoad;
      break;
    case kModeRail:
      cost = down(d / kTrafficDensityTripCostDivisorRail + kTripCellCostBaseRail);
      break;
    case kModeSubway:
      cost = down(d / kTrafficDensityTripCostDivisorSubway + kTripCellCostBaseSubway);
      break;
    case kModeRailStation:
      // Coming in by rail costs the same as another cell of track; coming from elsewhere costs the
      // price of entering the station.
      cost = current.mode == kModeRail ? d / kTrafficDensityTripCostDivisorRail + kTripCellCostBaseRail
                                       : d / kTrafficDensityTripCostDivisorRailStation + kTripCellCostBaseRailStation;
      break;
    case kModeSubwayStation:
      cost = current.mode == kModeSubway
                 ? d / kTrafficDensityTripCostDivisorSubway + kTripCellCostBaseSubway
                 : d / kTrafficDensityTripCostDivisorSubwayStation + kTripCellCostBaseSubwayStation;
      break;
    case kModeBusRoad:
      cost = up(d / kTrafficDensityTripCostDivisorRoadBus + kTripCellCostBaseRoadBus + repair);
      break;
    case kModeBusHighway:
      cost = up(d / kTrafficDensityTripCostDivisorHighwayBus + kTripCellCostBaseHighwayBus + repair);
      break;
    case kModeBusSwitch:
      cost = d / kTrafficDensityTripCostDivisorRoadBus + kTripCellCostBaseRoadBus;
      break;
    case kModeBusStop:
      cost = current.mode == kModeBusRoad ? d / kTrafficDensityTripCostDivisorHighway + kTripCellCostBaseHighway
                                          : d / kTrafficDensityTripCostDivisorBusStop + kTripCellCostBaseBusStop;
      break;
    default:
      return false;
  }

  // The codes are 1 for higher z, 0 for higher x, 3 for lower z and 2 for the rest. This is set
  // before any jump, so it tells how the piece was entered, which _scanPiece needs.
  if (next.z0 > current.z1) next.direction = 1;
  else if (next.x0 > current.x1) next.direction = 0;
  else if (next.z1 < current.z1) next.direction = 3;
  else next.direction = 2;

  if (!c.subwayManager && (c.flags & kFlagTeleport)) {
    const goNetworkOccupant* piece = hxCast<goNetworkOccupant>(occ);
    if (!piece) return false;
    int dir = 0, span = 0;
    piece->GetTeleport(dir, span);
    if (span < 0) return false;
    // The whole span is paid for: a cost of 5 over a span of 4 becomes 20. Negative spans were
    // refused above, because the conversion would make them huge.
    cost *= uint32_t(span);
    // These directions are numbered differently from the travel direction: here 0 is lower x and 2
    // is higher x, so a span of 6 in direction 2 moves x from 10 to 16.
    const int64_t dx = dir == 0 ? -span : dir == 2 ? span : 0, dz = dir == 1 ? -span : dir == 3 ? span : 0;
    if (dir < 0 || dir > 3) return false;
    // A jump that would leave the map is a dead end.
    const int64_t nx0 = int64_t(next.x0) + dx, nx1 = int64_t(next.x1) + dx;
    const int64_t nz0 = int64_t(next.z0) + dz, nz1 = int64_t(next.z1) + dz;
    if (nx0 < 0 || nz0 < 0 || nx1 >= int64_t(mWidth) || nz1 >= int64_t(mHeight)) return false;
    // Both edges move together, keeping the footprint's size. The occupant stays the entry piece,
    // and the visited marks lie on the entry cells.
    next.x0 = uint32_t(nx0);
    next.x1 = uint32_t(nx1);
    next.z0 = uint32_t(nz0);
    next.z1 = uint32_t(nz1);
  }
  // The sum is not checked here; the next StepTrip from this position compares it with the budget.
  next.cost = current.cost + cost;
  return true;
}

}  // namespace Tarnwick
