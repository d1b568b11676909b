// Occupant managers: the two cell grids, insertion and removal with their
// events, the look-ups and iterators, and the temporary (preview) mode.
#include "game/occupant/tarnwick_gooccupantmanager.h"

#include <algorithm>

#include "platform/log/logServer.h"
#include "game/city/tarnwick_gocity.h"

namespace Tarnwick {

// (no values)
HX_CLASS_IMPL_IN(goOccupantManager, &Tarnwick::s_typeInfo, goCityChild) {}

// Game events: class flag 4 as every game event class of the city.
HX_CLASS_IMPL_EX(goOccupantManager::geOccupantEvent, "geOccupantEvent", &goOccupantManager::s_typeInfo,
                 &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goOccupantManager::geInserted, "geInserted", &goOccupantManager::s_typeInfo,
                 &goOccupantManager::geOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goOccupantManager::geRemoved, "geRemoved", &goOccupantManager::s_typeInfo,
                 &goOccupantManager::geOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goOccupantManager::geChanged, "geChanged", &goOccupantManager::s_typeInfo,
                 &goOccupantManager::geOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goOccupantManager::geDynamicEvent, "geDynamicEvent", &goOccupantManager::s_typeInfo,
                 &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goOccupantManager::geInsertDynamic, "geInsertDynamic", &goOccupantManager::s_typeInfo,
                 &goOccupantManager::geDynamicEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goOccupantManager::geRemoveDynamic, "geRemoveDynamic", &goOccupantManager::s_typeInfo,
                 &goOccupantManager::geDynamicEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goOccupantManager::geMoveDynamic, "geMoveDynamic", &goOccupantManager::s_typeInfo,
                 &goOccupantManager::geDynamicEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goOccupantManager::geUpdateDynamicAnim, "geUpdateDynamicAnim", &goOccupantManager::s_typeInfo,
                 &goOccupantManager::geDynamicEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goOccupantManager::geUpdateDynamicAlpha, "geUpdateDynamicAlpha", &goOccupantManager::s_typeInfo,
                 &goOccupantManager::geDynamicEvent::s_typeInfo, HX_ALLOC, 4) {}

namespace {
// A coordinate's cell, clamped to 0..highest.
uint32_t clampCell(int32_t coord, uint32_t highest) {
  // The shift rounds down, so 0x0A80 is cell 10 and -1 is cell -1, not 0. The sign is tested
  // before the conversion to unsigned, where a negative cell would become a huge number and land
  // on the highest cell instead of the lowest.
  const int32_t c = coord >> 8;
  if (c < 0) return 0;
  return std::min<uint32_t>(uint32_t(c), highest);
}
}  // namespace

goOccupantManager::goOccupantManager()
    : m_initialized(false), m_maxX(0), m_maxZ(0), m_mask(0), m_seq(0), m_temporary(false), m_undoing(false) {}

// A manager that goes away in the middle of a preview gives its hold back here; otherwise
// ClearDestroyList would do nothing from then on.
goOccupantManager::~goOccupantManager() { _dropRecords(); }

bool goOccupantManager::Init(uint32_t mask) {
  if (m_initialized) return false;
  if (!m_city) {
    TW_LOG_ERROR("^RNo city above the manager^^\f");
    return false;
  }
  return _InitGrids(mask, m_city->CellCountX(), m_city->CellCountZ());
}

bool goOccupantManager::_InitGrids(uint32_t mask, uint32_t cellsX, uint32_t cellsZ) {
  if (m_initialized) return false;
  // Cells are packed in 16 bits and occupants hold 8-bit anchors.
  if (cellsX == 0 || cellsZ == 0 || cellsX > 256 || cellsZ > 256) {
    TW_LOG_ERROR("^RCity of %u by %u cells refused^^\f", cellsX, cellsZ);
    return false;
  }
  if (!m_occGrid.Create(cellsX, cellsZ) || !m_stateGrid.Create(cellsX, cellsZ) ||
      !m_lookupGrid.Create(cellsX, cellsZ) || !m_footGrid.Create(cellsX, cellsZ)) {
    m_occGrid.Destroy();
    m_stateGrid.Destroy();
    m_lookupGrid.Destroy();
    m_footGrid.Destroy();
    return false;
  }
  m_maxX = cellsX - 1;
  m_maxZ = cellsZ - 1;
  m_mask = mask;
  m_initialized = true;
  return true;
}

bool goOccupantManager::Shutdown() {
  if (!m_initialized) return true;
  // Records of a preview still running point at occupants that the city
  // destroys now.
  _dropRecords();
  // Done while the grids still exist, since the occupants are found through them, and after
  // _dropRecords has released this manager's hold, which would keep ClearIsInCityFlag from
  // detaching them.
  if (m_occGrid.IsValid()) RemoveAllOccupants();
  m_occGrid.Destroy();
  m_stateGrid.Destroy();
  m_lookupGrid.Destroy();
  m_footGrid.Destroy();
  // Cleared, so the same city can be initialised again.
  m_initialized = false;
  return true;
}

void goOccupantManager::destroy() {
  Shutdown();
  goCityChild::destroy();
}

// ---------------------------------------------------------------------------
// Insertion and removal

bool goOccupantManager::InsertOccupant(goOccupant* occ) {
  if (!occ) return false;
  uint32_t x = 0, z = 0;
  occ->GetLocationInCellCoords(x, z);
  return InsertOccupantAtCell(x, z, occ);
}

bool goOccupantManager::InsertOccupantAtCell(uint32_t x, uint32_t z, goOccupant* occ) {
  if (!occ || !IsInBoundsCell(x, z) || !m_stateGrid.IsValid()) return false;
  const uint32_t w = occ->SizeInCellsX(), d = occ->SizeInCellsZ();
  // The whole footprint must lie inside the grid: refused before anything changes.
  if (w == 0 || d == 0 || x + w - 1 > m_maxX || z + d - 1 > m_maxZ) return false;
  const uint32_t x1 = x + w - 1, z1 = z + d - 1;
  occ->SetLocationInCellCoords(x, z);
  {
    MutexLock lock(m_mutex);
    if (!_isEmptyLocked(x, z, x1, z1)) return false;
    occ->SetIsInCityFlag(m_mask);
    const tOccCell packed = PackAnchor(x, z);
    const uint32_t foot = PackFootprint(x, z, x1, z1);
    _beginWrite();
    // Every cell of the footprint first gets the packed anchor, then the anchor cell alone is
    // overwritten with the pointer itself. For a 2 by 2 occupant at (5, 7) the cells (5, 8), (6,
    // 7) and (6, 8) keep 0x00070005, x in the low 16 bits and z above, and (5, 7) holds the
    // pointer.
    for (uint32_t cx = x; cx <= x1; ++cx)
      for (uint32_t cz = z; cz <= z1; ++cz) _store(cx, cz, kCellPart, packed, occ, foot);
    _store(x, z, kCellAnchor, reinterpret_cast<tOccCell>(occ), occ, foot);
    _endWrite();
  }
  // The replay in EndTemporaryMode must neither record itself nor tell listeners. A preview insert
  // is recorded but sends no event.
  if (m_undoing) return true;
  if (m_temporary) {
    _record(TempMod::kInserted, occ);
  } else {
    geInserted ev;
    _dispatchOccupantEvent(&ev, occ);
  }
  return true;
}

// Works from any covered cell, since _resolve goes from a part to its anchor. The cells to clear
// come from the occupant's present anchor and size, so its location must not change while it
// stands in the grid.
goOccupant* goOccupantManager::_clearAt(uint32_t x, uint32_t z) {
  MutexLock lock(m_mutex);
  goOccupant* occ = _resolve(x, z);
  if (!occ) return nullptr;
  sIGZRectUint32 r(x, z, x, z);
  occ->GetBoundingRectInCellCoords(r);
  const uint32_t x1 = std::min(r.x1, m_maxX), z1 = std::min(r.z1, m_maxZ);
  _beginWrite();
  for (uint32_t cx = r.x0; cx <= x1; ++cx)
    for (uint32_t cz = r.z0; cz <= z1; ++cz) _store(cx, cz, kCellEmpty, 0, nullptr, 0);
  _endWrite();
  return occ;
}

bool goOccupantManager::RemoveOccupantAtCell(uint32_t x, uint32_t z) {
  if (!IsInBoundsCell(x, z) || !m_stateGrid.IsValid()) return false;
  goOccupant* occ = _clearAt(x, z);
  if (!occ) return false;
  // The cells are already empty when the event goes out, while the manager's flag is cleared only
  // afterwards: listeners see the place as free but can still use the occupant, which this removal
  // has neither detached nor queued yet.
  if (!m_undoing) {
    if (m_temporary) {
      _record(TempMod::kRemoved, occ);
    } else {
      geRemoved ev;
      _dispatchOccupantEvent(&ev, occ);
    }
  }
  occ->ClearIsInCityFlag(m_mask);
  return true;
}

bool goOccupantManager::RemoveShutdownOccupantAtCell(uint32_t x, uint32_t z) {
  if (!IsInBoundsCell(x, z) || !m_stateGrid.IsValid()) return false;
  goOccupant* occ = _clearAt(x, z);
  if (!occ) return false;
  occ->ClearIsInCityFlag(m_mask);
  return true;
}

bool goOccupantManager::RemoveOccupant(goOccupant* occ) {
  if (!occ) return false;
  uint32_t x = 0, z = 0;
  occ->GetLocationInCellCoords(x, z);
  // Only this occupant: one that is not (or no longer) here never takes
  // another occupant standing on its anchor with it.
  goOccupant* here = nullptr;
  if (!GetOccupantAtCell(x, z, &here) || here != occ) return false;
  return RemoveOccupantAtCell(x, z);
}

bool goOccupantManager::RemoveOccupant(const cTW3CityCoord& c) {
  // A negative coordinate shifts to a negative cell and turns into a huge unsigned one, so the
  // bounds test refuses it: -1 becomes 0xFFFFFFFF.
  return RemoveOccupantAtCell(uint32_t(c.x >> 8), uint32_t(c.z >> 8));
}

bool goOccupantManager::RemoveAllOccupants() {
  if (!m_stateGrid.IsValid()) return true;
  // The test comes before the decrement takes effect, so x runs from m_maxX down to 0 and the
  // unsigned counter never wraps inside the body. Removing an occupant empties its whole
  // footprint, so its other cells are skipped later.
  for (uint32_t x = m_maxX + 1; x-- > 0;)
    for (uint32_t z = m_maxZ + 1; z-- > 0;)
      if (_load(m_stateGrid.At(x, z)) & 1) RemoveShutdownOccupantAtCell(x, z);
  return true;
}

bool goOccupantManager::OccupantChanged(goOccupant* occ, uint32_t flags) {
  geChanged ev;
  ev.flags = flags;
  _dispatchOccupantEvent(&ev, occ);
  return true;
}

void goOccupantManager::_dispatchOccupantEvent(geOccupantEvent* ev, goOccupant* occ) {
  // Never under the lock: listeners call back into the manager.
  ev->occupant = occ;
  _dispatchGameEvent(ev);
}

// ---------------------------------------------------------------------------
// Queries

bool goOccupantManager::_isEmptyLocked(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) const {
  // The caller holds the mutex. Corners may come in either order and the far ones are cut to the
  // grid; a near corner past the edge then gives a loop that does not run, and the answer is
  // empty.
  if (x0 > x1) std::swap(x0, x1);
  if (z0 > z1) std::swap(z0, z1);
  x1 = std::min(x1, m_maxX);
  z1 = std::min(z1, m_maxZ);
  for (uint32_t x = x0; x <= x1; ++x)
    for (uint32_t z = z0; z <= z1; ++z)
      if (_load(m_stateGrid.At(x, z)) & 1) return false;
  return true;
}

bool goOccupantManager::IsEmptyCell(const sIGZRectUint32& r) {
  if (!m_stateGrid.IsValid()) return true;
  MutexLock lock(m_mutex);
  return _isEmptyLocked(r.x0, r.z0, r.x1, r.z1);
}

bool goOccupantManager::IsEmpty(const cTW3CityBounds& b) {
  return IsEmptyCell(sIGZRectUint32(uint32_t(b.min.x >> 8), uint32_t(b.min.z >> 8), uint32_t(b.max.x >> 8),
                                    uint32_t(b.max.z >> 8)));
}

bool goOccupantManager::DoesOccupantExistAtLocation(uint32_t x, uint32_t z) {
  if (!IsInBoundsCell(x, z) || !m_stateGrid.IsValid()) return false;
  MutexLock lock(m_mutex);
  return (_load(m_stateGrid.At(x, z)) & 1) != 0;
}

bool goOccupantManager::IsInBoundsCell(uint32_t x, uint32_t z) const { return x <= m_maxX && z <= m_maxZ; }

bool goOccupantManager::IsInBounds(const cTW3CityCoord& c) {
  return c.x >= 0 && c.z >= 0 && IsInBoundsCell(uint32_t(c.x >> 8), uint32_t(c.z >> 8));
}

bool goOccupantManager::IsInBounds(const cTW3CityBounds& b) {
  return IsInBounds(cTW3CityCoord(b.min.x, b.min.z, 0)) && IsInBounds(cTW3CityCoord(b.min.x, b.max.z, 0)) &&
         IsInBounds(cTW3CityCoord(b.max.x, b.max.z, 0)) && IsInBounds(cTW3CityCoord(b.max.x, b.min.z, 0));
}

bool goOccupantManager::GetIterator(goOccupantIterator& it) {
  it.m_manager = this;
  return true;
}

bool goOccupantManager::GetConstIterator(goConstOccupantIterator& it) const {
  it.m_manager = const_cast<goOccupantManager*>(this);
  return true;
}

// Init refuses an iterator that still holds a filter from an earlier walk, so such an iterator
// needs Shutdown before it is used again.
bool goOccupantManager::GetOccupants(goOccupantIterator& it, const cTW3CityBounds* bounds, goOccupantTest* test) {
  GetIterator(it);
  return it.Init(bounds, test);
}

bool goOccupantManager::GetOccupant(const cTW3CityCoord& c, goOccupant** out) {
  return GetOccupantAtCell(uint32_t(c.x >> 8), uint32_t(c.z >> 8), out);
}

// Takes the mutex itself in spite of its name, unlike _isEmptyLocked, which expects it to be held.
// With a null out it only tells whether the cell is taken.
bool goOccupantManager::_getOccupantAtCellLocked(uint32_t x, uint32_t z, goOccupant** out) {
  if (!IsInBoundsCell(x, z)) {
    if (out) *out = nullptr;
    return false;
  }
  MutexLock lock(m_mutex);
  if (!m_stateGrid.IsValid()) {
    if (out) *out = nullptr;
    return false;
  }
  if (!out) return (_load(m_stateGrid.At(x, z)) & 1) != 0;
  *out = _resolve(x, z);
  return *out != nullptr;
}

bool goOccupantManager::_getOccupantFootprintAtCellLocked(uint32_t x, uint32_t z, goOccupant** out,
                                                          sIGZRectUint32& rect) {
  goOccupant* occ = nullptr;
  if (IsInBoundsCell(x, z)) {
    MutexLock lock(m_mutex);
    // The rectangle is the one stored at insertion, so the occupant's data is not consulted; on an
    // empty cell rect stays as the caller left it.
    if (m_stateGrid.IsValid() && (occ = _resolve(x, z)) != nullptr) rect = _unpackFootprint(_loadFoot(x, z));
  }
  if (out) *out = occ;
  return occ != nullptr;
}

bool goOccupantManager::GetNeighbors(goOccupantIterator& it, goOccupant* occ, goOccupantTest* test) {
  if (!occ) return false;
  sIGZRectUint32 r;
  occ->GetBoundingRectInCellCoords(r);
  // Widens the footprint by one cell on each side that has room: 5..6 by 7..8 becomes 4..7 by
  // 6..9. The walk therefore also meets diagonal neighbours and the occupant itself unless the
  // filter drops them; GetNeighborsOfOccupant visits neither.
  if (r.x0 > 0) --r.x0;
  if (r.z0 > 0) --r.z0;
  if (r.x1 < m_maxX) ++r.x1;
  if (r.z1 < m_maxZ) ++r.z1;
  const cTW3CityBounds b(cTW3CityCoord::FromCell(int32_t(r.x0), int32_t(r.z0)),
                         cTW3CityCoord::FromCell(int32_t(r.x1), int32_t(r.z1)));
  return GetOccupants(it, &b, test);
}

// Called after the mutex is released, so the filter does not run under it. With a null out it
// counts matches and ignores max; otherwise max must be at least 1, because the limit is checked
// after the store. It adds to count, which the callers have set to 0.
bool goOccupantManager::_deliver(List<goOccupant*, MEM_TEMP>& found, uint32_t max, goOccupant** out,
                                 uint32_t& count, goOccupantTest* test) {
  for (goOccupant* occ : found) {
    if (test && !test->Test(occ)) continue;
    if (out) {
      out[count++] = occ;
      if (count >= max) return true;
    } else {
      ++count;
    }
  }
  return count != 0;
}

bool goOccupantManager::GetOccupantsInCell(const cTW3CityBounds& b, uint32_t max, goOccupant** out,
                                           uint32_t& count, goOccupantTest* test) {
  count = 0;
  if (max == 0 && out) return false;
  if (!m_stateGrid.IsValid()) return false;
  const uint32_t wx0 = clampCell(b.min.x, m_maxX), wz0 = clampCell(b.min.z, m_maxZ);
  const uint32_t wx1 = clampCell(b.max.x, m_maxX), wz1 = clampCell(b.max.z, m_maxZ);
  List<goOccupant*, MEM_TEMP> found;
  {
    MutexLock lock(m_mutex);
    for (uint32_t x = wx0; x <= wx1; ++x)
      for (uint32_t z = wz0; z <= wz1; ++z) {
        // Bit 1 says the cell is taken, bit 2 that it is a covered part; without bit 2 the
        // occupant grid holds the pointer itself.
        const uint8_t s = _load(m_stateGrid.At(x, z));
        if (!(s & 1)) continue;
        if (!(s & 2)) {
          found.append(reinterpret_cast<goOccupant*>(_load(m_occGrid.At(x, z))));
          continue;
        }
        // A covered cell counts only at the occupant's first cell inside the
        // window, when its anchor lies outside.
        const tOccCell c = _load(m_occGrid.At(x, z));
        const uint32_t ax = uint32_t(c & 0xFFFF), az = uint32_t((c >> 16) & 0xFFFF);
        // With a 2 by 2 occupant at (5, 7) and a large window starting at (6, 0), only (6, 7)
        // matches max(5, 6) = 6 and max(7, 0) = 7; (6, 8) is passed over, so the occupant is found
        // once.
        const bool anchorInside = ax >= wx0 && ax <= wx1 && az >= wz0 && az <= wz1;
        if (!anchorInside && x == std::max(ax, wx0) && z == std::max(az, wz0))
          found.append(reinterpret_cast<goOccupant*>(_load(m_occGrid.At(ax, az))));
      }
  }
  return _deliver(found, max, out, count, test);
}

bool goOccupantManager::GetNeighborsOfOccupant(goOccupant* occ, uint32_t max, goOccupant** out, uint32_t& count,
                                               goOccupantTest* test) {
  count = 0;
  if ((max == 0 && out) || !occ || !m_stateGrid.IsValid()) return false;
  sIGZRectUint32 r;
  occ->GetBoundingRectInCellCoords(r);
  const uint32_t x0 = std::min(r.x0, m_maxX), z0 = std::min(r.z0, m_maxZ);
  const uint32_t x1 = std::min(r.x1, m_maxX), z1 = std::min(r.z1, m_maxZ);
  List<goOccupant*, MEM_TEMP> found;
  goOccupant* previous = nullptr;
  auto visit = [&](uint32_t x, uint32_t z) {
    goOccupant* o = _resolve(x, z);
    if (!o) return;
    // Comparing with the previous find is enough to avoid duplicates: footprints are rectangles,
    // so a neighbour's cells along one side are contiguous, and a rectangle that touched two sides
    // would have to overlap the occupant itself.
    if (o != previous) found.append(o);
    previous = o;
  };
  {
    MutexLock lock(m_mutex);
    // Four strips just outside the footprint, without the corner cells. A strip beyond the grid's
    // edge is left out, which also keeps x0 - 1 from wrapping at 0.
    if (x0 > 0)
      for (uint32_t z = z0; z <= z1; ++z) visit(x0 - 1, z);
    if (z1 < m_maxZ)
      for (uint32_t x = x0; x <= x1; ++x) visit(x, z1 + 1);
    if (x1 < m_maxX)
      for (uint32_t z = z0; z <= z1; ++z) visit(x1 + 1, z);
    if (z0 > 0)
      for (uint32_t x = x0; x <= x1; ++x) visit(x, z0 - 1);
  }
  return _deliver(found, max, out, count, test);
}

// ---------------------------------------------------------------------------
// Temporary mode

void goOccupantManager::BeginTemporaryMode() {
  // One hold per preview: a second call while one runs takes no other, so a single
  // EndTemporaryMode balances them.
  if (!m_temporary) goOccupant::HoldDestroyList();
  m_temporary = true;
  m_undoing = false;
}

void goOccupantManager::EndTemporaryMode() {
  if (!m_temporary) return;
  m_undoing = true;
  TempMod mod;
  // Newest change first, as _record puts each one at the front. If a preview removed A and put B
  // on its cells, B is removed first, which frees them for A; the other way round A would be
  // refused.
  while (m_tempMods.removeFirst(&mod)) {
    if (mod.kind == TempMod::kInserted) RemoveOccupant(mod.occ);
    else InsertOccupant(mod.occ);
  }
  m_undoing = false;
  m_temporary = false;
  // Given back only after the replay, so that no ClearDestroyList before it can destroy an
  // occupant that is about to be put back.
  goOccupant::ReleaseDestroyList();
}

void goOccupantManager::_record(uint32_t kind, goOccupant* occ) {
  TempMod mod;
  mod.kind = kind;
  mod.occ = occ;
  m_tempMods.prepend(mod);
}

void goOccupantManager::_dropRecords() {
  // Forgets the changes without undoing them; the grid stays as the preview left it.
  m_tempMods.clear();
  if (m_temporary) goOccupant::ReleaseDestroyList();
  m_temporary = false;
  m_undoing = false;
}

bool goOccupantManager::HasTemoraryOccupant(uint32_t x, uint32_t z) {
  goOccupant* occ = nullptr;
  if (!GetOccupantAtCell(x, z, &occ)) return false;
  for (const TempMod& mod : m_tempMods)
    if (mod.kind == TempMod::kInserted && mod.occ == occ) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Iterators

bool goOccupantIterator::Init(const cTW3CityBounds* bounds, goOccupantTest* test) {
  if (m_test) return false;
  m_empty = true;
  if (m_manager && m_manager->m_stateGrid.IsValid()) {
    const int32_t hx = int32_t(m_manager->m_maxX), hz = int32_t(m_manager->m_maxZ);
    int32_t x0 = 0, z0 = 0, x1 = hx, z1 = hz;
    if (bounds) {
      x0 = bounds->min.x >> 8;
      z0 = bounds->min.z >> 8;
      x1 = std::min(bounds->max.x >> 8, hx);
      z1 = std::min(bounds->max.z >> 8, hz);
    }
    // A low corner beyond the grid (or below it) leaves the window empty.
    if (x0 >= 0 && z0 >= 0 && x0 <= x1 && z0 <= z1) {
      m_x0 = uint16_t(x0);
      m_z0 = uint16_t(z0);
      m_x1 = uint16_t(x1);
      m_z1 = uint16_t(z1);
      m_empty = false;
    }
  }
  if (test) m_test = test;
  // Reset already looks for the first match, so the filter has to be stored before it, and callers
  // read that match before they call Next. The answer is true even when nothing matches.
  Reset();
  return true;
}

void goOccupantIterator::Shutdown() {
  m_test = nullptr;
  m_current = nullptr;
}

bool goOccupantIterator::_check(uint32_t x, uint32_t z) {
  const goOccupantManager* m = m_manager;
  goOccupant* occ = m->_lookup(x, z);
  if (!occ) return false;
  // Footprints are rectangles: the cell is the occupant's last inside the
  // window exactly when the next cell along z and along x (inside the window)
  // belongs to someone else.
  if (z < m_z1 && m->_lookup(x, z + 1) == occ) return false;
  // In a large window a 2 by 2 occupant at (5, 7) is reported at (6, 8) only; if the window ends
  // at z = 7 it is reported at (6, 7).
  if (x < m_x1 && m->_lookup(x + 1, z) == occ) return false;
  // Asked last, so that the filter runs once for an occupant and not for each of its cells.
  if (m_test && !m_test->Test(occ)) return false;
  m_current = occ;
  return true;
}

goOccupant* goOccupantIterator::Reset() {
  m_current = nullptr;
  m_done = false;
  if (!m_empty && m_manager) {
    // One lock over the walk; the filter runs under it.
    MutexLock lock(m_manager->m_mutex);
    for (uint32_t x = m_x0; x <= m_x1; ++x)
      for (uint32_t z = m_z0; z <= m_z1; ++z)
        if (_check(x, z)) {
          m_x = uint16_t(x);
          m_z = uint16_t(z);
          return m_current;
        }
  }
  m_x = 0;
  m_z = 0;
  m_done = true;
  return nullptr;
}

goOccupant* goOccupantIterator::Next() {
  m_current = nullptr;
  if (m_empty || m_done || !m_manager) return nullptr;
  // The lock covers one step, not the whole walk, so the grid can change between calls. The walk
  // resumes from a cell and not from an occupant, so the last one returned may have been removed
  // by then.
  MutexLock lock(m_manager->m_mutex);
  uint32_t x = m_x, z = m_z;
  for (;;) {
    // Steps on before looking, so the cell reported last is not reported again. In a window with z
    // from 7 to 9, (5, 9) is followed by (6, 7).
    if (++z > m_z1) {
      z = m_z0;
      if (++x > m_x1) {
        m_done = true;
        return nullptr;
      }
    }
    if (_check(x, z)) {
      m_x = uint16_t(x);
      m_z = uint16_t(z);
      return m_current;
    }
  }
}

}  // namespace Tarnwick
