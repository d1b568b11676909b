// Which occupant stands on which cell of one level of the city: two grids the
// size of the city under a recursive mutex (with a resolved look-up grid
// beside them for lock-free single-cell look-ups), the game events that announce
// insertions and removals (dispatched after the lock is released), the
// iterators and collecting look-ups, and the temporary (preview) mode that
// records every change and undoes it silently.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "common/List.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/cTW3CityCoord.h"
#include "game/occupant/CellMap.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "platform_linux/Mutex.h"

namespace Tarnwick {

class goOccupantManager;
class IDynamicSpriteSource;  // game/view/tarnwick_idynamicspritesource.h

// A filter of the look-ups: true accepts the occupant.
class goOccupantTest {
public:
  virtual bool Test(goOccupant* occ) = 0;
  virtual ~goOccupantTest() {}
};

// Walks the occupants that overlap a window of cells, each once, at its
// highest cell inside the window. After Next answered null, Reset (or
// Shutdown and Init) before using the iterator again.
class goOccupantIterator {
public:
  goOccupantIterator() {}
  virtual ~goOccupantIterator() {}

  // The window of the bounds (the whole grid for null) and the filter;
  // false when a filter is already bound.
  virtual bool Init(const cTW3CityBounds* bounds, goOccupantTest* test);
  virtual void Shutdown();
  // The first occupant of the window, or null.
  virtual goOccupant* Reset();
  virtual goOccupant* Current() const { return m_current; }
  // The next occupant, or null at the end.
  virtual goOccupant* Next();

  goOccupantManager* GetManager() const { return m_manager; }

protected:
  friend class goOccupantManager;
  // Whether the cell reports an occupant (the caller holds the manager's lock).
  bool _check(uint32_t x, uint32_t z);

  goOccupantManager* m_manager = nullptr;
  goOccupantTest* m_test = nullptr;
  uint16_t m_x0 = 0, m_z0 = 0, m_x1 = 0, m_z1 = 0;  // inclusive window
  goOccupant* m_current = nullptr;
  uint16_t m_x = 0, m_z = 0;  // cursor
  bool m_empty = true;        // no window (not bound, or outside the grid)
  bool m_done = true;         // the walk has ended
};

// The iterator handed out by the const accessor; same behaviour.
class goConstOccupantIterator : public goOccupantIterator {
public:
  goConstOccupantIterator() {}
};

class goOccupantManager : public goCityChild {
  HX_CLASS(goOccupantManager)
public:
  // A grid cell: the occupant at an anchor cell, the anchor packed as
  // x | (z << 16) at a covered cell. Pointer-sized.
  typedef uintptr_t tOccCell;
  // Cell states: bit 0 occupied, bit 1 covered by an occupant anchored elsewhere.
  enum : uint8_t { kCellEmpty = 0, kCellAnchor = 1, kCellPart = 3 };

  // One change made in temporary mode.
  struct TempMod {
    enum : uint32_t { kInserted = 0, kRemoved = 1 };
    uint32_t kind;
    goOccupant* occ;
  };

  class geOccupantEvent;
  class geInserted;
  class geRemoved;
  class geChanged;
  class geDynamicEvent;
  class geInsertDynamic;
  class geRemoveDynamic;
  class geMoveDynamic;
  class geUpdateDynamicAnim;
  class geUpdateDynamicAlpha;

  goOccupantManager();
  // Frees the temporary records still held.
  ~goOccupantManager() override;

  // --- virtual operations, in slot order ---------------------------------
  // Creates the grids with the city's extent; false when already initialised,
  // without a city, for an extent outside 1 to 256 cells a side (anchors are
  // 8-bit), or without memory.
  virtual bool Init(uint32_t mask);
  // Removes every occupant silently and frees the grids; the manager may be
  // initialised again afterwards.
  virtual bool Shutdown();
  virtual bool InsertOccupant(goOccupant* occ);
  // False for a null occupant, an occupant without a footprint, a footprint
  // that leaves the grid (nothing changed) or one that overlaps an occupied
  // cell (only the occupant's anchor moved).
  virtual bool InsertOccupantAtCell(uint32_t x, uint32_t z, goOccupant* occ);
  // Removes the occupant from its anchor; false when it is not the one there.
  virtual bool RemoveOccupant(goOccupant* occ);
  virtual bool RemoveOccupant(const cTW3CityCoord& c);
  // Removes the whole footprint of the occupant covering the cell; false
  // when the cell is empty or outside the grid.
  virtual bool RemoveOccupantAtCell(uint32_t x, uint32_t z);
  // The same without event or record.
  virtual bool RemoveShutdownOccupantAtCell(uint32_t x, uint32_t z);
  virtual bool RemoveAllOccupants();
  // Dispatches geChanged; true.
  virtual bool OccupantChanged(goOccupant* occ, uint32_t flags);
  virtual bool IsEmptyCell(const sIGZRectUint32& rect);
  virtual bool IsEmpty(const cTW3CityBounds& bounds);
  virtual bool DoesOccupantExistAtLocation(uint32_t x, uint32_t z);
  virtual bool IsInBoundsCell(uint32_t x, uint32_t z) const;
  virtual bool IsInBounds(const cTW3CityCoord& c);
  virtual bool IsInBounds(const cTW3CityBounds& b);
  virtual bool GetIterator(goOccupantIterator& it);
  virtual bool GetConstIterator(goConstOccupantIterator& it) const;
  virtual bool GetOccupants(goOccupantIterator& it, const cTW3CityBounds* bounds, goOccupantTest* test);
  virtual bool GetOccupant(const cTW3CityCoord& c, goOccupant** out);
  // The occupant covering the cell; false (and null) for an empty cell or
  // one outside the grid. The hot look-up of every layer: it reads the grids
  // without the mutex and takes it only when a grid change ran meanwhile
  // (the grids exist from Init to Shutdown, both run by the owner while
  // nothing else uses the manager). Final, so calls inline.
  virtual bool GetOccupantAtCell(uint32_t x, uint32_t z, goOccupant** out) final {
    if (x <= m_maxX && z <= m_maxZ && m_lookupGrid.IsValid()) {
      const uint32_t seq = m_seq.load(std::memory_order_acquire);
      if (!(seq & 1)) {
        // Acquire: the second counter read cannot move before the cell read,
        // and a cell written by a change that started meanwhile shows that
        // change's odd counter.
        goOccupant* occ = std::atomic_ref<goOccupant*>(const_cast<goOccupant*&>(m_lookupGrid.At(x, z)))
                              .load(std::memory_order_acquire);
        if (m_seq.load(std::memory_order_relaxed) == seq) {
          if (out) *out = occ;
          return occ != nullptr;
        }
      }
    }
    return _getOccupantAtCellLocked(x, z, out);
  }
  // The occupant covering the cell and its footprint (its bounding rectangle
  // in cells, as goOccupant::GetBoundingRectInCellCoords answers while it is
  // in the grid), read from the grid without asking the occupant's data;
  // false (out null, rect untouched) for an empty cell or one outside the
  // grid. Unlocked as GetOccupantAtCell.
  bool GetOccupantFootprintAtCell(uint32_t x, uint32_t z, goOccupant** out, sIGZRectUint32& rect) {
    if (x <= m_maxX && z <= m_maxZ && m_lookupGrid.IsValid()) {
      const uint32_t seq = m_seq.load(std::memory_order_acquire);
      if (!(seq & 1)) {
        goOccupant* occ = std::atomic_ref<goOccupant*>(const_cast<goOccupant*&>(m_lookupGrid.At(x, z)))
                              .load(std::memory_order_acquire);
        const uint32_t foot =
            std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_footGrid.At(x, z))).load(std::memory_order_acquire);
        if (m_seq.load(std::memory_order_relaxed) == seq) {
          if (out) *out = occ;
          if (occ) rect = _unpackFootprint(foot);
          return occ != nullptr;
        }
      }
    }
    return _getOccupantFootprintAtCellLocked(x, z, out, rect);
  }

  // The count of grid changes so far, odd while one runs: what a cell's
  // look-up answered holds while the count stays the same.
  uint32_t GridChangeCount() const { return m_seq.load(std::memory_order_acquire); }
  virtual bool GetNeighbors(goOccupantIterator& it, goOccupant* occ, goOccupantTest* test);
  // Each distinct occupant covering a cell of the bounds, once, in walk order.
  virtual bool GetOccupantsInCell(const cTW3CityBounds& bounds, uint32_t max, goOccupant** out, uint32_t& count,
                                  goOccupantTest* test);
  // The occupants along the four sides (not the corners), consecutive
  // repeats dropped.
  virtual bool GetNeighborsOfOccupant(goOccupant* occ, uint32_t max, goOccupant** out, uint32_t& count,
                                      goOccupantTest* test);

  // Shutdown, then the game object's destroy.
  void destroy() override;

  // --- temporary (preview) mode -----------------------------------------
  // While on, changes are recorded instead of announced, and the occupants'
  // destroy list is held (see goOccupant::HoldDestroyList).
  void BeginTemporaryMode();
  // Undoes every recorded change, newest first, without events.
  void EndTemporaryMode();
  bool IsInTemporaryMode() const { return m_temporary; }
  // Whether the cell's occupant was inserted during the current preview.
  bool HasTemoraryOccupant(uint32_t x, uint32_t z);

  uint32_t GetCellsInX() const { return m_maxX + 1; }
  uint32_t GetCellsInZ() const { return m_maxZ + 1; }
  uint32_t GetMask() const { return m_mask; }
  bool IsInitialized() const { return m_initialized; }

  // The grids (for snapshots and tests); invalid before Init.
  const CellMap<9, tOccCell>& GetOccupantGrid() const { return m_occGrid; }
  const CellMap<9, unsigned char>& GetStateGrid() const { return m_stateGrid; }
  const CellMap<9, goOccupant*>& GetLookupGrid() const { return m_lookupGrid; }
  // Every covered cell's footprint packed as x0 | z0 << 8 | x1 << 16 | z1 << 24
  // (0 when empty).
  const CellMap<9, uint32_t>& GetFootprintGrid() const { return m_footGrid; }

  // Builds the grids for an extent of cellsX by cellsZ (Init with the city's).
  bool _InitGrids(uint32_t mask, uint32_t cellsX, uint32_t cellsZ);

  static tOccCell PackAnchor(uint32_t x, uint32_t z) { return tOccCell(x & 0xFFFF) | (tOccCell(z & 0xFFFF) << 16); }
  // Cells fit 8 bits (at most 256 a side).
  static uint32_t PackFootprint(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
    return (x0 & 0xFF) | ((z0 & 0xFF) << 8) | ((x1 & 0xFF) << 16) | ((z1 & 0xFF) << 24);
  }

protected:
  friend class goOccupantIterator;

  // Grid cells are read and written as relaxed atomics: writers hold the
  // mutex and bracket their changes with the sequence counter, so a reader
  // may look a cell up without the mutex and retry under it when a write
  // overlapped (see GetOccupantAtCell).
  static uint8_t _load(const uint8_t& c) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(c)).load(std::memory_order_relaxed);
  }
  static tOccCell _load(const tOccCell& c) {
    return std::atomic_ref<tOccCell>(const_cast<tOccCell&>(c)).load(std::memory_order_relaxed);
  }
  void _store(uint32_t x, uint32_t z, uint8_t state, tOccCell cell, goOccupant* occ, uint32_t footprint) {
    // Release stores: none of them becomes visible before the odd counter
    // of _beginWrite (no separate fence, which the thread checker cannot follow).
    std::atomic_ref<uint8_t>(m_stateGrid.At(x, z)).store(state, std::memory_order_release);
    std::atomic_ref<tOccCell>(m_occGrid.At(x, z)).store(cell, std::memory_order_release);
    std::atomic_ref<goOccupant*>(m_lookupGrid.At(x, z)).store(occ, std::memory_order_release);
    std::atomic_ref<uint32_t>(m_footGrid.At(x, z)).store(footprint, std::memory_order_release);
  }
  uint32_t _loadFoot(uint32_t x, uint32_t z) const {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_footGrid.At(x, z))).load(std::memory_order_relaxed);
  }
  static sIGZRectUint32 _unpackFootprint(uint32_t f) {
    return sIGZRectUint32(f & 0xFF, (f >> 8) & 0xFF, (f >> 16) & 0xFF, f >> 24);
  }
  // Around every change of the grids (mutex held): the counter is odd while
  // the grids change.
  void _beginWrite() {
    m_seq.store(m_seq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  void _endWrite() { m_seq.store(m_seq.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  // The cell's entry of the look-up grid (inside the grid).
  goOccupant* _lookup(uint32_t x, uint32_t z) const {
    return std::atomic_ref<goOccupant*>(const_cast<goOccupant*&>(m_lookupGrid.At(x, z))).load(std::memory_order_relaxed);
  }
  // The occupant of a cell inside the grid, or null. A covered cell's anchor
  // is clamped to the grid, so a read that overlaps a change (and is then
  // retried) never leaves it.
  goOccupant* _resolve(uint32_t x, uint32_t z) const {
    const uint8_t s = _load(m_stateGrid.At(x, z));
    if (!(s & 1)) return nullptr;
    const tOccCell c = _load(m_occGrid.At(x, z));
    if (!(s & 2)) return reinterpret_cast<goOccupant*>(c);
    const uint32_t ax = std::min<uint32_t>(uint32_t(c & 0xFFFF), m_maxX);
    const uint32_t az = std::min<uint32_t>(uint32_t((c >> 16) & 0xFFFF), m_maxZ);
    return reinterpret_cast<goOccupant*>(_load(m_occGrid.At(ax, az)));
  }
  bool _getOccupantAtCellLocked(uint32_t x, uint32_t z, goOccupant** out);
  bool _getOccupantFootprintAtCellLocked(uint32_t x, uint32_t z, goOccupant** out, sIGZRectUint32& rect);
  bool _isEmptyLocked(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) const;
  // Clears the footprint of the occupant covering the cell; the occupant, or null.
  goOccupant* _clearAt(uint32_t x, uint32_t z);
  void _dispatchOccupantEvent(geOccupantEvent* ev, goOccupant* occ);
  void _record(uint32_t kind, goOccupant* occ);
  // Keeps only the records; leaves temporary mode (shutdown).
  void _dropRecords();
  // Filters and copies a collected list into the caller's array.
  static bool _deliver(List<goOccupant*, MEM_TEMP>& found, uint32_t max, goOccupant** out, uint32_t& count,
                       goOccupantTest* test);

  bool m_initialized;
  uint32_t m_maxX;
  uint32_t m_maxZ;
  uint32_t m_mask;
  CellMap<9, tOccCell> m_occGrid;
  CellMap<9, unsigned char> m_stateGrid;
  // Every cell's occupant resolved (null when empty), kept beside the two
  // grids so the unlocked look-up reads one entry.
  CellMap<9, goOccupant*> m_lookupGrid;
  // Every covered cell's occupant footprint (PackFootprint), written with the
  // cell: a trip's step reads it instead of the occupant's data record.
  CellMap<9, uint32_t> m_footGrid;
  mutable Mutex m_mutex;
  std::atomic<uint32_t> m_seq;  // grid changes, odd while one runs
  List<TempMod, MEM_TEMP> m_tempMods;  // newest first
  bool m_temporary;
  bool m_undoing;
};

// --- events, dispatched on the manager ------------------------------------

class goOccupantManager::geOccupantEvent : public GameEvent {
  HX_CLASS(geOccupantEvent)
public:
  geOccupantEvent() : occupant(nullptr) {}
  goOccupant* occupant;
};

class goOccupantManager::geInserted : public geOccupantEvent {
  HX_CLASS(geInserted)
public:
  geInserted() {}
};

class goOccupantManager::geRemoved : public geOccupantEvent {
  HX_CLASS(geRemoved)
public:
  geRemoved() {}
};

class goOccupantManager::geChanged : public geOccupantEvent {
  HX_CLASS(geChanged)
public:
  geChanged() : flags(0) {}
  uint32_t flags;  // caller-defined
};

// Events of moving sprites: the identity is the object's sprite-source part.
class goOccupantManager::geDynamicEvent : public GameEvent {
  HX_CLASS(geDynamicEvent)
public:
  geDynamicEvent() : spriteSource(nullptr) {}
  IDynamicSpriteSource* spriteSource;
};

class goOccupantManager::geInsertDynamic : public geDynamicEvent {
  HX_CLASS(geInsertDynamic)
public:
  static constexpr int32_t kUnset = 0x7FFFFFFF;
  geInsertDynamic() : file(-1), x(kUnset), z(kUnset), altitude(kUnset), anim{0, 0, 0}, alpha(1.0f) {}
  HX_FILE_REF file;
  int32_t x, z, altitude;
  int32_t anim[3];
  float alpha;
};

class goOccupantManager::geRemoveDynamic : public geDynamicEvent {
  HX_CLASS(geRemoveDynamic)
public:
  geRemoveDynamic() {}
};

class goOccupantManager::geMoveDynamic : public geDynamicEvent {
  HX_CLASS(geMoveDynamic)
public:
  static constexpr int32_t kUnset = 0x7FFFFFFF;
  geMoveDynamic() : x(kUnset), z(kUnset), altitude(kUnset) {}
  int32_t x, z, altitude;
};

class goOccupantManager::geUpdateDynamicAnim : public geDynamicEvent {
  HX_CLASS(geUpdateDynamicAnim)
public:
  geUpdateDynamicAnim() : anim{-1, -1, 0} {}
  int32_t anim[3];
};

class goOccupantManager::geUpdateDynamicAlpha : public geDynamicEvent {
  HX_CLASS(geUpdateDynamicAlpha)
public:
  geUpdateDynamicAlpha() : alpha(1.0f) {}
  float alpha;
};

}  // namespace Tarnwick
