// The landfill zone building and the landfill developer: the activity test
// of a cell, decay, dumping around the heaps over the connected landfill, and
// retiling from the tile evaluators.
#include "game/zone/tarnwick_golandfilldeveloper.h"

#include <algorithm>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

// Each visit to a cell decides whether it can take garbage, lets what lies there rot, then empties
// the garbage valve's supply into the map, heap by heap, and redraws the touched cells. The
// valve's demand stands for free room in active cells, so activation, decay and dumping each
// adjust it alongside the pollution layer's garbage values and must stay in step. SimulationBegin
// binds the valve and _Init loads the tile rules, caches the city layers and allocates the flood
// map; UpdateCell does nothing until both have succeeded. Heaps are the points from which dumping
// spreads outwards over connected landfill zone.
TW_ZONE_BUILDING_IMPL(Landfill, goZoneBuilding, TW_CONCRETE)

// name                  member                    default
HX_CLASS_IMPL_EX(goLandfillDeveloper, "goLandfillDeveloper", &Tarnwick::s_typeInfo, &goZoneDeveloper::s_typeInfo,
                 HX_ALLOC, 0) {
  // _Init needs the default tile, the first tile evaluator and the start evaluator to be readable,
  // and fails if one of them is not.
  REG_FILE("DefaultTile",        mDefaultTile);
  REG_FILE("TileEvaluators",     mTileEvaluatorFiles);
  REG_FILE("StartTileEvaluator", mStartTileEvaluatorFile);
}

// The share of a cell's garbage lost per visit, so the real speed of decay depends on how often
// cells are visited.
const float goLandfillDeveloper::kLandfillDecayRate = 0.049f;

// Every pointer starts null because _Init and the destructor both run _Shutdown, which tests or
// deletes them even when nothing was ever set up.
goLandfillDeveloper::goLandfillDeveloper()
    : mValve(nullptr),
      mBuildingLayer(nullptr),
      mOccupantManager(nullptr),
      mZoneLayer(nullptr),
      mPollutionLayer(nullptr),
      mTrafficLayer(nullptr),
      mMaxX(0),
      mMaxZ(0),
      mConnectionMap(nullptr),
      mFloodStack(nullptr),
      mMarkedCount(0),
      mEvaluators{},
      mStartEvaluator(nullptr) {}

// _Shutdown leaves the heap list alone, so it is emptied here. The qualified call names this
// class's version outright.
goLandfillDeveloper::~goLandfillDeveloper() {
  goLandfillDeveloper::_Shutdown();
  mHeaps.clear();
}

// ---------------------------------------------------------------------------
// Start and shutdown

bool goLandfillDeveloper::SimulationBegin() {
  // Without a city or valve layer this returns before touching mValve. Past that point a failed
  // lookup sets mValve to null, which makes UpdateCell return at once.
  goValveLayer* valves = mCity ? mCity->m_valveLayer : nullptr;
  if (!valves) return false;
  goValve* valve = nullptr;
  const bool ok = valves->GetValvePointer(e_ValveId(goGarbageValve::kValveId), &valve);
  mValve = ok ? valve : nullptr;
  return ok && valve;
}

// Refuses whatever rule it is given, since no step of the landfill visit consults developer rules.
bool goLandfillDeveloper::AddRule(goDeveloperRule*) {
  TW_LOG_ERROR("The landfill developer does not accept developer rules.\f");
  return false;
}

// Releases the results of an earlier _Init first, so that calling it again does not leak
// evaluators or maps. The tile files are checked before the city is looked at, and each failure
// goes through the base Shutdown before returning false.
bool goLandfillDeveloper::_Init(bool) {
  goLandfillDeveloper::_Shutdown();
  // Unusable tile data fails here, naming the file, rather than on the first
  // dump. Only the first evaluator slot is read.
  const HX_FILE_REF evaluatorFiles[2] = {mTileEvaluatorFiles[0], mStartTileEvaluatorFile};
  // The evaluator is owned locally until it is stored in its slot; after that _Shutdown frees it.
  // A failure on the second file therefore deletes only the second evaluator here.
  cTileEvaluator** slots[2] = {&mEvaluators[0], &mStartEvaluator};
  for (int i = 0; i < 2; ++i) {
    cTileEvaluator* evaluator = new cTileEvaluator;
    if (!File::valid(evaluatorFiles[i]) || !evaluator->AddFamiliesFromFile(evaluatorFiles[i]) ||
        !_usable(*evaluator)) {
      TW_LOG_ERROR("^Y%s^^: ^RThe tile evaluator '^Y%s^R' (%s) cannot be "
                            "read.^^\f",
                            getName(), File::valid(evaluatorFiles[i]) ? File::getFilename(evaluatorFiles[i]) : "none",
                            i == 0 ? "TileEvaluators[0]" : "StartTileEvaluator");
      delete evaluator;
      goZoneDeveloper::Shutdown();
      return false;
    }
    *slots[i] = evaluator;
  }
  // The tile data is acquired only to prove that it is of the Landfill type; the reference is
  // released whether or not that worked.
  AssetRef ref;
  const bool tileOk = File::valid(mDefaultTile) && land::AcquireData(mDefaultTile, &Landfill::Data::s_typeInfo, ref);
  ref.release();
  if (!tileOk) {
    TW_LOG_ERROR("^Y%s^^: ^RThe DefaultTile '^Y%s^R' is no landfill tile "
                          "data.^^\f",
                          getName(), File::valid(mDefaultTile) ? File::getFilename(mDefaultTile) : "none");
    goZoneDeveloper::Shutdown();
    return false;
  }
  if (mCity) {
    mBuildingLayer = mCity->GetBuildingLayer();
    mPollutionLayer = mCity->m_pollutionLayer;
    mOccupantManager = mCity->GetOccupantManager(0);
    mZoneLayer = mCity->GetZoneLayer();
    mTrafficLayer = mCity->m_trafficLayer;
  }
  // The zero-size test must come before the subtraction below, because 0 - 1 would wrap to a huge
  // unsigned limit.
  if (!mBuildingLayer || !mPollutionLayer || !mOccupantManager || !mZoneLayer || !mTrafficLayer ||
      mOccupantManager->GetCellsInX() == 0 || mOccupantManager->GetCellsInZ() == 0) {
    goZoneDeveloper::Shutdown();
    return false;
  }
  // Both limits are the last valid index, not the count. A map of 128 by 128 cells gives 127 and
  // 127, and cells is then 128 * 128 = 16384.
  mMaxX = mOccupantManager->GetCellsInX() - 1;
  mMaxZ = mOccupantManager->GetCellsInZ() - 1;
  const size_t cells = size_t(mMaxX + 1) * (mMaxZ + 1);
  mConnectionMap = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_OBJECT, cells));
  // One entry per cell is enough, because a fill pushes a cell only when it first marks it. The
  // stack needs no zeroing, as only its first mMarkedCount entries are read.
  mFloodStack = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_OBJECT, cells * sizeof(uint32_t)));
  if (!mConnectionMap || !mFloodStack) {
    goZoneDeveloper::Shutdown();
    return false;
  }
  std::fill(mConnectionMap, mConnectionMap + cells, uint8_t(0));
  return true;
}

// May run repeatedly or after a partial _Init: each pointer is tested or deleted as null and then
// reset. Clearing mValve means SimulationBegin has to run again before UpdateCell does any work.
bool goLandfillDeveloper::_Shutdown() {
  for (cTileEvaluator*& e : mEvaluators) {
    if (e) e->Clear();
    delete e;
    e = nullptr;
  }
  if (mStartEvaluator) mStartEvaluator->Clear();
  delete mStartEvaluator;
  mStartEvaluator = nullptr;
  mValve = nullptr;
  mBuildingLayer = nullptr;
  mOccupantManager = nullptr;
  mZoneLayer = nullptr;
  mPollutionLayer = nullptr;
  mTrafficLayer = nullptr;
  _freeConnectionMap();
  return true;
}

// Called by _Init before an evaluator is stored, so that _lookup only meets evaluators whose every
// set has at least one rule.
bool goLandfillDeveloper::_usable(const cTileEvaluator& evaluator) {
  // A family that failed part-way keeps what it read: an empty family or set
  // means the file could not be read as tiling rules.
  if (evaluator.FamilyCount() == 0) return false;
  for (uint32_t f = 0; f < evaluator.FamilyCount(); ++f) {
    const cPersistantTilingFamily* family = evaluator.Family(f);
    if (!family || family->sets.Count() == 0) return false;
    for (const cTilingSet& set : family->sets)
      if (set.rules.Count() == 0) return false;
  }
  return true;
}

// Frees each block on its own, as one allocation may have succeeded without the other. The count
// goes back to zero with them, since it indexes into the freed stack.
void goLandfillDeveloper::_freeConnectionMap() {
  if (mConnectionMap) MemoryManager::Free(MEM_OBJECT, mConnectionMap);
  if (mFloodStack) MemoryManager::Free(MEM_OBJECT, mFloodStack);
  mConnectionMap = nullptr;
  mFloodStack = nullptr;
  mMarkedCount = 0;
}

// ---------------------------------------------------------------------------
// Cell readings

uint32_t goLandfillDeveloper::_garbage(uint32_t x, uint32_t z) const {
  // The return value of the layer call is ignored; starting from 0 makes a cell whose value is not
  // filled in read as empty.
  uint32_t g = 0;
  mPollutionLayer->GetGarbageValue(x, z, g);
  return g;
}

// Room needs both the active bit and less than kFullCell garbage, so an inactive cell is passed
// over however empty it is.
bool goLandfillDeveloper::_hasRoom(uint32_t x, uint32_t z) const {
  return mPollutionLayer->IsActiveLandfill(x, z) && _garbage(x, z) < kFullCell;
}

// A landfill tile counts as not clear, which keeps the default tile from being laid over one that
// the evaluators have already chosen.
bool goLandfillDeveloper::_isClear(uint32_t x, uint32_t z) const {
  goOccupant* occ = nullptr;
  return !mOccupantManager->GetOccupantAtCell(x, z, &occ) || !occ || land::IsFlora(occ);
}

// Reads the result of the last fillConnectionMap. The index must match the layout used there: with
// mMaxZ = 127, cell (3, 5) is 3 * 128 + 5 = 389.
bool goLandfillDeveloper::IsConnected(uint32_t x, uint32_t z) const {
  return mConnectionMap && x <= mMaxX && z <= mMaxZ && mConnectionMap[size_t(x) * (mMaxZ + 1) + z] != 0;
}

// ---------------------------------------------------------------------------
// The visit

tDevResult goLandfillDeveloper::UpdateCell(const sIGZPointXZUint32& cell) {
  // The connection map exists only after _Init got as far as allocating it, so this one test also
  // covers the cached layers used below.
  if (!mValve || !mConnectionMap || cell.x > mMaxX || cell.z > mMaxZ) return kDevResult_None;
  tDevResult result = kDevResult_None;
  const bool active = isCellActive(cell, result);
  // Decay has to come before setCellActive. It credits the freed room under the old active bit,
  // and the capacity is then worked out from the reduced garbage. An active cell holding 100 loses
  // 4 and adds 4 to demand; if it is now switched off, kFullCell - 96 is taken away, which is
  // exactly the room it stood for.
  decay(cell);
  List<sIGZPointXZUint32, MEM_OBJECT> retile;
  retile.append(cell);
  const uint32_t g = _garbage(cell.x, cell.z);
  setCellActive(cell, g <= kFullCell - 1 ? int16_t(kFullCell - g) : int16_t(0), active);

  // The supply is the garbage still waiting for the whole city, not for this cell, so one visit
  // may fill cells far from the one visited.
  int32_t amount = mValve->GetTotalSupply();
  if (amount > 0) {
    bool heapTried = false;
    // Only an active cell may found a heap, but existing heaps are filled even when the visited
    // cell is inactive. heapTried limits a visit to one attempt at a new heap.
    if (mHeaps.isEmpty() && active) {
      createNewHeap(cell);
      heapTried = true;
    }
    for (tHeapList::Node* node = mHeaps.getFirst(); node && amount > 0;) {
      const sIGZPointXZUint32 heap{node->value.x, node->value.z};
      sIGZPointXZUint32 point = heap;
      bool mapFilled = false;
      while (amount > 0) {
        const uint32_t pg = _garbage(point.x, point.z);
        if (mPollutionLayer->IsActiveLandfill(point.x, point.z) && pg <= kFullCell - 1) {
          // Takes the smaller of what waits and what fits. With 500 waiting and room for 200, 200
          // go in, supply and demand both fall by 200, and the search goes on for the remainder.
          const int32_t a = std::min<int32_t>(amount, int32_t(kFullCell - pg));
          mPollutionLayer->SetGarbageValue(point.x, point.z, pg + uint32_t(a));
          mValve->AddToSupplyValue(-a);
          mValve->AddToDemandValue(-a);
          mPollutionLayer->mTotalGarbageLandfilledCurrMonth += a;
          amount = mValve->GetTotalSupply();
          // Recorded so that the cell is redrawn after all dumping is done, when its neighbours
          // have settled too.
          retile.prepend(point);
          if (_isClear(point.x, point.z)) _placeTile(mDefaultTile, point, 0);
          continue;
        }
        // The flood fill is put off until the current point has no room, and runs once per heap,
        // since dumping does not change which cells are zoned landfill.
        if (!mapFilled) {
          clearConnectionMap();
          fillConnectionMap(heap.x, heap.z);
          mapFilled = true;
        }
        // No connected cell has room left, so the next heap is tried.
        if (!findNewDumpPoint(heap, point)) break;
      }
      node = node->next;
      if (!node && amount > 0 && !heapTried && active) {
        // The heaps are exhausted with garbage still waiting. The old last node is remembered
        // before the append, so that the loop resumes at the new heap instead of going through the
        // full ones again.
        heapTried = true;
        tHeapList::Node* last = mHeaps.getLast();
        if (createNewHeap(cell)) node = last ? last->next : mHeaps.getFirst();
      }
    }
  }

  // Redraw: by x, then z; a cell that took garbage twice is redrawn twice.
  const int n = retile.getCount();
  // If this allocation fails only the redraw is skipped; the garbage has already been booked. The
  // count is at least 1, because the visited cell is in the list.
  sIGZPointXZUint32* cells =
      static_cast<sIGZPointXZUint32*>(MemoryManager::Alloc(MEM_OBJECT, sizeof(sIGZPointXZUint32) * size_t(n)));
  if (cells) {
    int i = 0;
    for (const sIGZPointXZUint32& c : retile) cells[i++] = c;
    std::stable_sort(cells, cells + n, [](const sIGZPointXZUint32& a, const sIGZPointXZUint32& b) {
      return a.x != b.x ? a.x < b.x : a.z < b.z;
    });
    // Each neighbourhood is built just before its lookup, so a cell sees the tiles laid for the
    // cells sorted ahead of it. That makes the sort order part of the result.
    for (i = 0; i < n; ++i) {
      cTileNeighborhood* hood = nullptr;
      createTileNeighborhood(hood, cells[i]);
      if (!hood) continue;
      cTileIdentityArray tiles;
      if (_lookup(*hood, tiles)) insertLandfillTile(cells[i], tiles);
      delete hood;
    }
    MemoryManager::Free(MEM_OBJECT, cells);
  }
  return result;
}

// The first evaluator that yields tiles wins, and the start evaluator is the fallback. Results are
// gathered in a local array so that a failed lookup leaves nothing behind in tiles.
bool goLandfillDeveloper::_lookup(const cTileNeighborhood& n, cTileIdentityArray& tiles) const {
  for (const cTileEvaluator* e : mEvaluators) {
    if (!e) continue;
    cTileIdentityArray found;
    if (e->Lookup(n, found) && found.Count() > 0) {
      tiles = std::move(found);
      return true;
    }
  }
  return mStartEvaluator && mStartEvaluator->Lookup(n, tiles) && tiles.Count() > 0;
}

// Takes signed coordinates so that callers can ask about x - 1 or z - 1 at the map edge; such a
// cell simply does not count. It looks at zoning and transport, not at the active bit.
bool goLandfillDeveloper::_countsForBlock(int64_t x, int64_t z) {
  if (x < 0 || z < 0 || x > int64_t(mMaxX) || z > int64_t(mMaxZ)) return false;
  uint8_t zone = 0;
  if (!mZoneLayer->GetValue(uint32_t(x), uint32_t(z), zone) || zone != goZoneLayer::kLandfill) return false;
  return mZoneLayer->IsNearTransport(sIGZPointXZUint32{uint32_t(x), uint32_t(z)}, kMaxDistFromTransport);
}

// A cell is active when it can reach transport and forms a two by two block with three neighbours
// that count. For cell (5, 5), the cells (4, 5), (5, 4) and (4, 4) are enough. The result tells
// the caller which of the two conditions failed. The cell's own zone is not tested here;
// setCellActive finds that out by reading the bit back.
bool goLandfillDeveloper::isCellActive(const sIGZPointXZUint32& cell, tDevResult& result) {
  result = kDevResult_None;
  if (!mZoneLayer->IsNearTransport(cell, kMaxDistFromTransport) ||
      !mTrafficLayer->TrafficTrip(cell.x, cell.z, 3, mTrafficLayer->GetDefaultTripLength(), false, true, false,
                                  false)) {
    result = kDevResult_NoTransport;
    return false;
  }
  const int64_t x = cell.x, z = cell.z;
  // Every such block holds a west or east neighbour and a north or south one, so lacking either
  // pair settles the matter before the diagonals are looked up.
  const bool w = _countsForBlock(x - 1, z), e = _countsForBlock(x + 1, z);
  if (!w && !e) {
    result = kDevResult_NoSite;
    return false;
  }
  const bool n = _countsForBlock(x, z - 1), s = _countsForBlock(x, z + 1);
  if (!n && !s) {
    result = kDevResult_NoSite;
    return false;
  }
  if ((w && n && _countsForBlock(x - 1, z - 1)) || (e && n && _countsForBlock(x + 1, z - 1)) ||
      (w && s && _countsForBlock(x - 1, z + 1)) || (e && s && _countsForBlock(x + 1, z + 1)))
    return true;
  result = kDevResult_NoSite;
  return false;
}

// Demand changes only when the active bit flips, so repeated visits to a cell in the same state do
// not count its room twice. The capacity must be the room left at this moment.
void goLandfillDeveloper::setCellActive(const sIGZPointXZUint32& cell, int16_t capacity, bool active) {
  const bool on = mPollutionLayer->IsActiveLandfill(cell.x, cell.z);
  if (active && !on) {
    mPollutionLayer->SetIsActiveLandfill(cell.x, cell.z, true);
    // The bit stays clear on a cell that is not zoned landfill: no room then.
    if (mPollutionLayer->IsActiveLandfill(cell.x, cell.z)) mValve->AddToDemandValue(capacity);
  } else if (!active && on) {
    mPollutionLayer->SetIsActiveLandfill(cell.x, cell.z, false);
    mValve->AddToDemandValue(-capacity);
  }
}

void goLandfillDeveloper::decay(const sIGZPointXZUint32& cell) {
  const uint32_t g = _garbage(cell.x, cell.z);
  if (g == 0) return;
  // The fraction is cut off, so small amounts would never shrink without the minimum of 1: 100
  // loses 4 (4.9 cut), while 20 gives 0.98, cut to 0 and raised to 1. The loss cannot exceed g, as
  // g is at least 1 here.
  uint32_t d = uint32_t(float(g) * kLandfillDecayRate);
  if (d < 1) d = 1;
  mPollutionLayer->SetGarbageValue(cell.x, cell.z, g - d);
  if (g - d == 0) {
    // Only the landfill's own tile goes: a road or building standing on
    // landfill-zoned land stays.
    goOccupant* occ = nullptr;
    if (mOccupantManager->GetOccupantAtCell(cell.x, cell.z, &occ) && hxCast<Landfill>(occ))
      mOccupantManager->RemoveOccupantAtCell(cell.x, cell.z);
    // An emptied cell stops being a heap, so later visits no longer start dumping from it.
    mHeaps.remove(tGarbageHeap{cell.x, cell.z});
  }
  // An inactive cell's room is not part of demand, so its decay is not credited.
  if (mPollutionLayer->IsActiveLandfill(cell.x, cell.z)) mValve->AddToDemandValue(int32_t(d));
}

// Finds a buildable rectangle for the cell and makes its centre the heap. The heap is kept and
// true returned even if the default tile is not laid, because dumping needs only the point.
bool goLandfillDeveloper::createNewHeap(const sIGZPointXZUint32& cell) {
  sIGZRectUint32 rect;
  mZoneLayer->FindBuildableRect(rect, cell.x, cell.z, kMaxDistFromTransport, 0, &Landfill::s_typeInfo, true);
  if (rect.x0 == rect.x1 || rect.z0 == rect.z1) return false;
  // The halves are rounded down: x0 = 10 and x1 = 14 give 12, and a width of 1 gives x0 itself.
  const sIGZPointXZUint32 centre{rect.x0 + (rect.x1 - rect.x0) / 2, rect.z0 + (rect.z1 - rect.z0) / 2};
  mHeaps.append(tGarbageHeap{centre.x, centre.z});
  if (_isClear(centre.x, centre.z)) _placeTile(mDefaultTile, centre, 0);
  return true;
}

void goLandfillDeveloper::clearConnectionMap() {
  // Only the cells the fills since the last clear marked, not the whole map.
  for (size_t i = 0; i < mMarkedCount; ++i) mConnectionMap[mFloodStack[i]] = 0;
  mMarkedCount = 0;
}

void goLandfillDeveloper::fillConnectionMap(uint32_t x, uint32_t z) {
  // No recursion: the fill may cover every landfill cell of the city. Marked
  // cells are appended to mFloodStack, which is both the queue of cells still
  // to spread from and the list clearConnectionMap undoes.
  if (!mConnectionMap) return;
  // Cells are numbered by x first, so dividing by the depth gives x back and the remainder gives
  // z: with a depth of 128, 389 is (3, 5).
  const uint32_t depth = mMaxZ + 1;
  auto mark = [&](uint32_t cx, uint32_t cz) {
    const size_t i = size_t(cx) * depth + cz;
    uint8_t zone = 0;
    // Testing the mark first keeps a cell from entering the stack twice, which bounds both the
    // loop and the stack at the number of cells. Cells in other zones stop the spread.
    if (mConnectionMap[i] || !mZoneLayer->GetValue(cx, cz, zone) || zone != goZoneLayer::kLandfill) return;
    mConnectionMap[i] = 1;
    mFloodStack[mMarkedCount++] = uint32_t(i);
  };
  if (x > mMaxX || z > mMaxZ) return;
  // Starts at the first new entry, so marks kept from an earlier fill are not spread from again.
  size_t next = mMarkedCount;
  mark(x, z);
  while (next < mMarkedCount) {
    const uint32_t at = mFloodStack[next++];
    const uint32_t cx = at / depth, cz = at % depth;
    // The edge tests come before the arithmetic because the coordinates are unsigned, and 0 - 1
    // would wrap.
    if (cx > 0) mark(cx - 1, cz);
    if (cx < mMaxX) mark(cx + 1, cz);
    if (cz > 0) mark(cx, cz - 1);
    if (cz < mMaxZ) mark(cx, cz + 1);
  }
}

// Looks for room at the heap itself and then in square rings around it, so garbage piles up near
// the heap first. It needs a fill made from this heap; a heap cell that is no longer zoned
// landfill is not marked, and the search ends at once.
bool goLandfillDeveloper::findNewDumpPoint(const sIGZPointXZUint32& heap, sIGZPointXZUint32& out) const {
  if (!IsConnected(heap.x, heap.z)) return false;
  if (_hasRoom(heap.x, heap.z)) {
    out = heap;
    return true;
  }
  const int64_t hx = heap.x, hz = heap.z, maxX = mMaxX, maxZ = mMaxZ;
  for (int64_t c = 1; c < int64_t(mMaxX); ++c) {
    uint32_t counted = 0;
    // One cell of the ring: counted when connected; true when it has room.
    auto test = [&](int64_t x, int64_t z) {
      if (x < 0 || z < 0 || x > maxX || z > maxZ || !IsConnected(uint32_t(x), uint32_t(z))) return false;
      ++counted;
      if (!_hasRoom(uint32_t(x), uint32_t(z))) return false;
      out = sIGZPointXZUint32{uint32_t(x), uint32_t(z)};
      return true;
    };
    // The four sides walk around the ring, each leaving out the corner that another side covers,
    // so a cell is tested once. For c = 1 that makes 4 * 2 = 8 cells.
    if (hx - c >= 0)
      for (int64_t z = hz - c + 1; z <= hz + c; ++z)
        if (test(hx - c, z)) return true;
    if (hz + c <= maxZ)
      for (int64_t x = hx - c + 1; x <= hx + c; ++x)
        if (test(x, hz + c)) return true;
    if (hx + c <= maxX)
      for (int64_t z = hz + c - 1; z >= hz - c; --z)
        if (test(hx + c, z)) return true;
    if (hz - c >= 0)
      for (int64_t x = hx + c - 1; x >= hx - c; --x)
        if (test(x, hz - c)) return true;
    // A step between edge neighbours changes the ring number by at most 1, so connected landfill
    // cannot get past a ring that has no connected cell. Nothing further out can qualify.
    if (counted == 0) return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Tiles

void goLandfillDeveloper::createTileNeighborhood(cTileNeighborhood*& out, const sIGZPointXZUint32& cell) const {
  out = new cTileNeighborhood;
  const int64_t cx = cell.x, cz = cell.z;
  for (int64_t dx = -2; dx <= 2; ++dx)
    for (int64_t dz = -2; dz <= 2; ++dz) {
      const int64_t x = cx + dx, z = cz + dz;
      if (x < 0 || z < 0 || x > int64_t(mMaxX) || z > int64_t(mMaxZ)) continue;
      goOccupant* occ = nullptr;
      mOccupantManager->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ);
      // A landfill tile is reported at its own location rather than at the scanned cell, and is
      // left out when that location lies more than two cells away.
      if (occ && hxCast<Landfill>(occ)) {
        uint32_t ax = 0, az = 0, rot = 0;
        occ->GetLocationInCellCoords(ax, az);
        occ->GetRotationFlag(rot);
        uint8_t pos = cTilePos::kFocusTile;
        const int64_t rz = int64_t(az) - cz, rx = int64_t(ax) - cx;
        if (rz >= -2 && rz <= 2 && rx >= -2 && rx <= 2 && cTilePos::ConvertRelativeToMeta(int8_t(rz), int8_t(rx), pos))
          out->AddCondition(cTileIdentity(occ->getDataFile(), pos, uint8_t(rot)));
      } else if (!occ || land::IsFlora(occ)) {
        uint8_t pos = cTilePos::kFocusTile;
        cTilePos::ConvertRelativeToMeta(int8_t(dz), int8_t(dx), pos);
        // Tile -1 stands for open ground, whether bare or under flora.
        out->AddCondition(cTileIdentity(-1, pos, 0));
      }
    }
}

// Lays the tiles a rule answered, each at its offset from the cell, so one redraw can also change
// neighbouring cells. Tiles that cannot be laid are skipped and true is still returned.
bool goLandfillDeveloper::insertLandfillTile(const sIGZPointXZUint32& cell, const cTileIdentityArray& tiles) {
  for (const cTileIdentity& id : tiles) {
    int8_t dx = 0, dz = 0;
    cTilePos::ConvertMetaToRelative(id.pos, dx, dz);
    const int64_t x = int64_t(cell.x) + dx, z = int64_t(cell.z) + dz;
    // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
    // coordinate.
    if (x < 0 || z < 0 || !mOccupantManager->IsInBoundsCell(uint32_t(x), uint32_t(z))) continue;
    // A tile never displaces what the landfill did not lay (roads, buildings).
    goOccupant* occ = nullptr;
    if (mOccupantManager->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) && occ && !hxCast<Landfill>(occ) &&
        !land::IsFlora(occ))
      continue;
    // The same tile standing the same way is kept rather than laid again.
    uint32_t rot = 0;
    if (occ && hxCast<Landfill>(occ) && occ->getDataFile() == id.tile && occ->GetRotationFlag(rot) &&
        rot == uint32_t(id.rot & 3))
      continue;
    // The low two bits of the rotation are quarter turns: 3 becomes 270 degrees.
    _placeTile(id.tile, sIGZPointXZUint32{uint32_t(x), uint32_t(z)}, uint16_t(uint32_t(id.rot & 3) * 90));
  }
  return true;
}

bool goLandfillDeveloper::_placeTile(const HX_FILE_REF& file, const sIGZPointXZUint32& cell,
                                     uint16_t rotationDegrees) {
  // A failed placement is logged and reported by the return value; the callers here carry on, so
  // the garbage stays booked without a new tile.
  if (!mZoneLayer->PlaceBuilding(file, cell, 1, rotationDegrees, true)) {
    TW_LOG_ERROR("Couldn't place landfill tile: %s\f", File::valid(file) ? File::getFilename(file) : "none");
    return false;
  }
  goOccupant* occ = nullptr;
  if (!mOccupantManager->GetOccupantAtCell(cell.x, cell.z, &occ) || !occ) {
    TW_LOG_ERROR("Couldn't get the occ that was just inserted?\f");
    return false;
  }
  // PlaceBuilding does not hand back the new occupant, so it is read from the cell again to turn
  // off removal by the user.
  occ->SetUserRemove(false);
  return true;
}

}  // namespace Tarnwick
