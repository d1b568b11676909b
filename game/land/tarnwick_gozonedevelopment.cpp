// The zone layer's daily development pass (a random order over every cell,
// a batch a day, each zoned cell handed to its zone's developer, the results
// tallied per pass) and the services the developers build with: transport
// and road tests, the buildable rectangle around a cell and growing a
// building on a plot.
#include <algorithm>

#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gotransitbuilding.h"
#include "game/building/tarnwick_gozonebuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// ---------------------------------------------------------------------------
// Filters

bool cTW3SimTransportFilter::Test(goOccupant* occ) {
  // Accepts an occupant with the road flag, or one whose class derives from the transit building.
  if (!occ) return false;
  if (occ->GetGeomFlag() & land::kGeomRoad) return true;
  // Stations and stops.
  return occ->getClass()->isA(&goTransitBuilding::s_typeInfo);
}

bool cTW3SimRoadFilter::Test(goOccupant* occ) { return occ && (occ->GetGeomFlag() & land::kGeomRoad); }

// ---------------------------------------------------------------------------
// Random cell iterator

void goZoneLayer::_shuffle() {
  // Mixes the order with n / 2 random swaps. Swapping only moves entries, so each cell still
  // appears exactly once in a pass. Fewer than two entries return first, which also keeps the
  // modulo away from zero.
  const uint32_t n = uint32_t(m_itSize);
  if (n < 2) return;
  for (uint32_t k = 0; k < n / 2; ++k) {
    const uint32_t i = mt_rand(Math::mtState) % n;
    uint32_t j = mt_rand(Math::mtState) % n;
    // Equal picks would waste the swap, so j moves to the next place and wraps: with n = 5 and
    // both at 4, j becomes 0.
    if (i == j) j = (j + 1) % n;
    std::swap(m_itPerm[i], m_itPerm[j]);
  }
}

void goZoneLayer::_restartIterator() {
  // Starts a new pass over the inclusive cell rectangle in a fresh random order. It does not load
  // a cell; _nextCell has to follow.
  const int32_t w = m_itX1 - m_itX0 + 1, h = m_itZ1 - m_itZ0 + 1;
  // The order holds 16-bit cell numbers, so 65536 entries, numbered 0 to 65535, is the most it can
  // address. A map of 256 by 256 cells fits exactly.
  const int32_t n = std::min(w * h, 65536);
  m_itState = 1;
  m_itRefill = 1;
  m_itIndex = 0;
  if (n != m_itSize || !m_itPerm) {
    MemoryManager::Free(MEM_OBJECT, m_itPerm);
    m_itPerm = static_cast<uint16_t*>(MemoryManager::Alloc(MEM_OBJECT, size_t(std::max(n, 1)) * sizeof(uint16_t)));
    // If the allocation fails the size becomes 0, and doDailySim then does nothing.
    m_itSize = m_itPerm ? n : 0;
  }
  for (int32_t i = 0; i < m_itSize; ++i) m_itPerm[i] = uint16_t(i);
  _shuffle();
}

void goZoneLayer::_nextCell() {
  // Reached with an order that is empty or used up; m_current keeps its old value.
  if (m_itIndex >= m_itSize) {
    m_itState = 2;
    return;
  }
  const int32_t w = m_itX1 - m_itX0 + 1;
  const uint32_t n = m_itPerm[m_itIndex++];
  // Cell numbers run along x first: with a width of 64, number 130 is x = 2, z = 2.
  m_current.x = uint32_t(m_itX0) + n % uint32_t(w);
  m_current.z = uint32_t(m_itZ0) + n / uint32_t(w);
  // The state turns to 2 as the last cell is handed out, before that cell has been developed. The
  // caller must handle m_current first and end the pass afterwards.
  if (m_itIndex >= m_itSize) m_itState = 2;
}

// Publishes the tallies of the finished pass and clears the running ones. Readers thus see the
// figures of a whole pass, not a half-counted one.
void goZoneLayer::_endPass() {
  ++m_passCount;
  _restartIterator();
  if (mZoneCount[kSeaport] != 0) {
    land::RecomputeSeaportMap(m_city);
  }
  m_devResults.clear();
  // The running map keeps its keys with a value of 0, so a result that does not recur is published
  // as 0 after the next pass.
  for (ResultMap::Node* n = m_accumDevResults.getFirst(); n; n = n->next) {
    m_devResults[n->key] = n->value;
    n->value = 0;
  }
  memcpy(mUndevCellCount, mAccumUndevCellCount, sizeof mUndevCellCount);
  memset(mAccumUndevCellCount, 0, sizeof mAccumUndevCellCount);
  mNumAbandonCells = mAccumNumAbandonCells;
  mNumUndevCells = mAccumNumUndevCells;
  mAccumNumAbandonCells = mAccumNumUndevCells = 0;
  // Only the values are reset. The keys must stay, because occupantChanged adds to existing
  // entries and creates none.
  for (DemandMap::Node* n = m_filledDemand.getFirst(); n; n = n->next) n->value = 0;
}

// ---------------------------------------------------------------------------
// Daily pass

bool goZoneLayer::Simulate(tExecutionInterval interval) {
  if (interval == kExecutionInterval_Day) doDailySim();
  return true;
}

void goZoneLayer::doDailySim() {
  // After a shutdown the grid is gone, and after a failed allocation the order is empty; either
  // way there is no cell to develop.
  if (!m_grid.IsValid() || m_itSize == 0) return;
  for (uint32_t k = 0; k < m_batchSize; ++k) {
    const uint8_t zone = m_grid.At(m_current.x, m_current.z);
    // Zones without a developer are passed over but still use up a place in the day's batch.
    if (goZoneDeveloper* dev = GetZoneDeveloper(zone)) {
      const tDevResult result = dev->UpdateCell(m_current);
      // Results outside 1 to 18 are not tallied and leave the cell's earlier entry in the result
      // grid.
      if (result >= 1 && result <= 18) {
        m_devResultGrid.At(m_current.x, m_current.z) = uint8_t(result);
        ++m_accumDevResults[_rzp{result, zone}];
        // Results 9 to 18 count as undeveloped, in total and by zone; 1 to 8 go to the abandoned
        // count.
        if (result >= 9) {
          ++mAccumUndevCellCount[zone];
          ++mAccumNumUndevCells;
        } else {
          ++mAccumNumAbandonCells;
        }
      }
    }
    // The last cell of a pass starts the next pass on the same day.
    if (m_itState == 2) _endPass();
    // After _endPass this loads the first cell of the new order. Without _endPass before it,
    // _nextCell would find the order used up and leave the same cell current.
    _nextCell();
  }
}

uint8_t goZoneLayer::GetDevResult(uint32_t x, uint32_t z) const {
  return m_devResultGrid.IsValid() && InBounds(x, z) ? m_devResultGrid.At(x, z) : 0;
}

// Answers from the last completed pass; the pass under way is not included. A pair that was not
// tallied gives 0.
uint32_t goZoneLayer::GetDevelopmentFailureCount(uint8_t zone, tDevResult result) const {
  if (result > 18 || zone >= kZoneTypeCount) return 0;
  const uint32_t* v = m_devResults.find(_rzp{result, zone});
  return v ? *v : 0;
}

int32_t goZoneLayer::GetFilledDemand(int32_t valveId) const {
  const int32_t* v = m_filledDemand.find(valveId);
  return v ? *v : 0;
}

// ---------------------------------------------------------------------------
// Services

namespace {

// How many occupants of the filter the manager yields in the cell rectangle;
// with firstOnly, 1 when it yields any (the walk stops at the first) and 0
// when it yields none.
uint32_t countIn(goOccupantManager* m, uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1, goOccupantTest* test,
                 bool firstOnly = false) {
  // The corners are inclusive, so cells 3 to 5 make a width of 5 - 3 + 1 = 3.
  const cTW3CityBounds b = cTW3CityBounds::FromCells(int32_t(x0), int32_t(z0), 0, int32_t(x1 - x0 + 1),
                                                    int32_t(z1 - z0 + 1));
  goOccupantIterator it;
  if (!m->GetOccupants(it, &b, test)) return 0;
  uint32_t n = 0;
  for (goOccupant* o = it.Reset(); o && !(firstOnly && n > 0); o = it.Next()) ++n;
  it.Shutdown();
  return n;
}

}  // namespace

// Looks for transport in a square reaching d + 1 cells from the cell on each side. With d = 2,
// cell 10 searches 7 to 13.
bool goZoneLayer::IsNearTransport(const sIGZPointXZUint32& cell, uint32_t d) {
  goOccupantManager* m = _manager(0);
  if (!m || !m->IsInitialized() || !m->IsInBoundsCell(cell.x, cell.z)) return false;
  // Comparing before subtracting avoids an unsigned wrap at the map edge: with d = 2, cell 2
  // starts at 0.
  const uint32_t x0 = cell.x > d + 1 ? cell.x - d - 1 : 0, z0 = cell.z > d + 1 ? cell.z - d - 1 : 0;
  const uint32_t x1 = std::min(cell.x + d + 1, m->GetCellsInX() - 1);
  const uint32_t z1 = std::min(cell.z + d + 1, m->GetCellsInZ() - 1);
  return countIn(m, x0, z0, x1, z1, m_transportFilter, true) > 0;
}

// Counts the road occupants along one side of the straight run from a to b. The direction of the
// run picks the side, so swapping a and b looks at the opposite one.
int32_t goZoneLayer::GetRoadCount(const sIGZPointXZUint32& a, const sIGZPointXZUint32& b) {
  goOccupantManager* m = _manager(0);
  if (!m || !m->IsInitialized()) return 0;
  // A single cell has no direction and a diagonal has no one side, so both give 0.
  if ((a.x == b.x && a.z == b.z) || (a.x != b.x && a.z != b.z)) return 0;
  if (!m->IsInBoundsCell(a.x, a.z) || !m->IsInBoundsCell(b.x, b.z)) return 0;
  uint32_t x0, z0, x1, z1;
  if (a.z == b.z) {
    x0 = std::min(a.x, b.x);
    x1 = std::max(a.x, b.x);
    if (a.x < b.x) {
      // A run towards higher x looks at the row before it: from (3, 5) to (6, 5) it counts over
      // cells 3 to 6 of row 4. On the map's first row there is nothing to look at.
      if (a.z == 0) return 0;
      z0 = z1 = a.z - 1;
    } else {
      if (a.z + 1 >= m->GetCellsInZ()) return 0;
      z0 = z1 = a.z + 1;
    }
  } else {
    z0 = std::min(a.z, b.z);
    z1 = std::max(a.z, b.z);
    // Runs along z work the same way: towards lower z takes the column at x - 1, towards higher z
    // the one at x + 1.
    if (a.z > b.z) {
      if (a.x == 0) return 0;
      x0 = x1 = a.x - 1;
    } else {
      if (a.x + 1 >= m->GetCellsInX()) return 0;
      x0 = x1 = a.x + 1;
    }
  }
  return int32_t(countIn(m, x0, z0, x1, z1, m_roadFilter));
}

// Decides whether one cell may join a plot: same zone, same height at the cell's own vertex, power
// unless ignored, enough land value, an occupant that may give way, and transport within reach.
// refAltitude is only read.
bool goZoneLayer::checkEverything(uint8_t& refAltitude, const sIGZPointXZUint32& cell, uint8_t zone, uint32_t d,
                                  uint8_t minLandValue, const Class* cls, bool ignorePower) {
  if (m_grid.At(cell.x, cell.z) != zone) return false;
  if (land::VertexAltitude(m_city, cell.x, cell.z) != refAltitude) return false;
  if (!ignorePower && !land::IsPowered(m_city, cell.x, cell.z)) return false;
  if (land::LandValue(m_city, cell.x, cell.z) < minLandValue) return false;
  if (goOccupant* occ = _surfaceAt(cell.x, cell.z)) {
    if (!occ->CanSimRemove()) return false;
    goBuilding* b = hxCast<goBuilding>(occ);
    if (b && b->GetOccupancyStateFlag(0x200)) return false;
    // Flora and occupants of the class being sought pass at once. Anything else must be a building
    // whose low state byte is 2, or a filler.
    if (!land::IsFlora(occ) && occ->getClass() != cls) {
      if (!b) return false;
      const uint32_t low = b->GetOccupancyState() & 0xFF;
      const goZoneBuilding::Data* zd = hxCast<goZoneBuilding::Data>(b->getData());
      // A filler needs the placement flag in its data, and its low state byte must be neither 8
      // nor 16.
      const bool filler = low != 8 && low != 16 && zd && (zd->m_placementInfo & goZoneBuilding::kFiller);
      if (low != 2 && !filler) return false;
    }
  }
  // This test walks the occupants around the cell, so it runs only after the others have passed.
  return IsNearTransport(cell, d);
}

bool goZoneLayer::widenRect(sIGZRectUint32& r, uint8_t zone, uint32_t d, uint8_t minLandValue, const Class* cls,
                            bool ignorePower) {
  // Adds at most one column a call, trying the low side before the high one. The corner's height
  // can serve as the reference because each cell added earlier had to match it.
  uint8_t ref = land::VertexAltitude(m_city, r.x0, r.z0);
  auto column = [&](uint32_t x) {
    // Only the new column is tested, over the rectangle's present rows; one failing cell refuses
    // it all.
    for (uint32_t z = r.z0; z <= r.z1; ++z)
      if (!checkEverything(ref, sIGZPointXZUint32{x, z}, zone, d, minLandValue, cls, ignorePower)) return false;
    return true;
  };
  if (r.x0 > 0 && column(r.x0 - 1)) {
    --r.x0;
    return true;
  }
  if (r.x1 + 1 < m_cellsX && column(r.x1 + 1)) {
    ++r.x1;
    return true;
  }
  return false;
}

bool goZoneLayer::heightenRect(sIGZRectUint32& r, uint8_t zone, uint32_t d, uint8_t minLandValue, const Class* cls,
                               bool ignorePower) {
  // The counterpart of widenRect for rows, again one a call with the low side first.
  uint8_t ref = land::VertexAltitude(m_city, r.x0, r.z0);
  auto row = [&](uint32_t z) {
    for (uint32_t x = r.x0; x <= r.x1; ++x)
      if (!checkEverything(ref, sIGZPointXZUint32{x, z}, zone, d, minLandValue, cls, ignorePower)) return false;
    return true;
  };
  if (r.z0 > 0 && row(r.z0 - 1)) {
    --r.z0;
    return true;
  }
  if (r.z1 + 1 < m_cellsZ && row(r.z1 + 1)) {
    ++r.z1;
    return true;
  }
  return false;
}

void goZoneLayer::FindBuildableRect(sIGZRectUint32& out, uint32_t x, uint32_t z, uint32_t d, uint8_t minLandValue,
                                    const Class* cls, bool ignorePower) {
  // The rectangle starts as the cell itself, which is not tested. A cell off the map comes back as
  // that single cell.
  out = sIGZRectUint32(x, z, x, z);
  if (!InBounds(x, z)) return;
  const uint8_t zone = m_grid.At(x, z);
  // Columns and rows are added in turn. A refused row is not tried again: widening only makes it
  // longer, so it would still contain the cell that failed.
  bool canHeighten = true;
  for (;;) {
    const bool widened = widenRect(out, zone, d, minLandValue, cls, ignorePower);
    if (canHeighten) canHeighten = heightenRect(out, zone, d, minLandValue, cls, ignorePower);
    if (!widened) {
      // Once no column fits, taller ones cannot fit either, so only rows are left to add.
      while (canHeighten && heightenRect(out, zone, d, minLandValue, cls, ignorePower)) {
      }
      return;
    }
  }
}

bool goZoneLayer::PlaceBuilding(const goOccupant::Data* data, const sIGZPointXZUint32& cell, uint32_t stateFlag,
                                uint16_t rotationDegrees, bool requireFlat) {
  goOccupantManager* surface = _manager(0);
  goBuildingLayer* buildings = m_city ? m_city->GetBuildingLayer() : nullptr;
  if (!data || !surface || !surface->IsInitialized() || !buildings) return false;
  const uint32_t w = data->CellsX(), h = data->CellsZ();
  if (requireFlat) {
    const uint8_t ref = land::VertexAltitude(m_city, cell.x, cell.z);
    // A plot of w cells has w + 1 vertex columns, so both ends are included: w = 2 at x = 5 tests
    // 5, 6 and 7.
    for (uint32_t vx = cell.x; vx <= std::min(cell.x + w, m_cellsX); ++vx)
      for (uint32_t vz = cell.z; vz <= std::min(cell.z + h, m_cellsZ); ++vz)
        if (land::VertexAltitude(m_city, vx, vz) != ref) return false;
  }
  // Check every plot cell first, so a refused plot loses nothing.
  for (uint32_t x = cell.x; x < cell.x + w; ++x)
    for (uint32_t z = cell.z; z < cell.z + h; ++z) {
      if (!surface->IsInBoundsCell(x, z)) return false;
      goOccupant* occ = _surfaceAt(x, z);
      if (occ && !occ->CanSimRemove()) return false;
    }
  goDemolitionLayer* demolition = m_city->GetDemolitionLayer();
  for (uint32_t x = cell.x; x < cell.x + w; ++x)
    for (uint32_t z = cell.z; z < cell.z + h; ++z) {
      // The occupant is looked up afresh for each cell, because one removed for an earlier cell
      // may have covered this one too.
      goOccupant* occ = _surfaceAt(x, z);
      if (!occ) continue;
      // Networks are taken down through the demolition layer over their own bounds, with
      // simulation privilege. Other occupants are simply removed.
      if (land::IsNetwork(occ) && demolition) {
        cTW3CityBounds bounds, changed;
        occ->GetBounds(bounds);
        uint32_t cost = 0;
        demolition->DemolishOccupants(surface, bounds, nullptr, goDemolitionLayer::kPrivilegeSimulation, true, cost,
                                      changed);
      } else {
        surface->RemoveOccupant(occ);
      }
    }
  goOccupant* created = nullptr;
  if (!buildings->CreateBuilding(data, &created) || !created) {
    TW_LOG_ERROR("Unable to create building\f");
    return false;
  }
  goBuilding* b = static_cast<goBuilding*>(created);
  b->SetLocationInCellCoords(cell.x, cell.z);
  // A full turn is 65535, so 90 degrees becomes 16383. The product is formed in 32 bits because it
  // would not fit in 16.
  b->SetOrientation(uint16_t(uint32_t(rotationDegrees) * 65535u / 360u), 0, 0);
  b->SetOccupancyStateFlag(stateFlag);
  // Place, rotation and state are set before insertion, since onOccupantInserted reads the
  // building's state to decide whether it counts.
  return buildings->InsertBuilding(b);
}

bool goZoneLayer::PlaceBuilding(const HX_FILE_REF& dataFile, const sIGZPointXZUint32& cell, uint32_t stateFlag,
                                uint16_t rotationDegrees, bool requireFlat) {
  // The reference is held while the building is placed from the data, and released only
  // afterwards.
  AssetRef ref;
  const goOccupant::Data* data = land::AcquireData(dataFile, &goBuilding::Data::s_typeInfo, ref);
  if (!data) {
    TW_LOG_ERROR("could not acquire attrib! %s\f", File::getFilename(dataFile));
    return false;
  }
  const bool ok = PlaceBuilding(data, cell, stateFlag, rotationDegrees, requireFlat);
  ref.release();
  return ok;
}

}  // namespace Tarnwick
