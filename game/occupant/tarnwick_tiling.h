// Tiling rules: the one reader and evaluator that picks network and landfill
// tiles from a 5 by 5 neighbourhood of a focus cell. The network tile solver,
// the landfill developer and the network occupants all use these types.
//
// Key layout (cTileBits, the key of a neighbourhood and of a tiling set):
//   - bit p stands for position p (e_TilePos): bits 0-3 the sides kN kW kS kE,
//     bits 4-7 the corners kNW kSW kSE kNE, bits 8-23 the outer ring k8..k23,
//     bit 31 the focus cell; bits 24-30 name no position and stay clear.
//   - A set read with a 9-entry "Bits" covers the inner 3 by 3 square, row by
//     row from the north row, each row from the west: kNW kN kNE / kW focus kE
//     / kSW kS kSE. A 25-entry "Bits" is the 5 by 5 grid of cTilePos::kGrid,
//     row by row. Any other count, or no "Bits", gives key 0.
//   - A set keyed exactly 256 is a wildcard: it is tried for every
//     neighbourhood. (256 is also the key of "k8 alone"; such a set is a
//     wildcard all the same.)
//   - The network solver sets key bits only below its neighbourhood size
//     (4: sides, 8: the ring of eight, 24: none); the landfill developer sets
//     no key bits, so its sets are keyed 0 (or 256).
// Conditions: an identity (tile file, position, rotation). A neighbourhood
// marks a cell with nothing on it by an empty tile with rotation 5 (nothing
// there) or 1 (about to receive the network); a rule condition with an empty
// tile and rotation 0 accepts rotation 0 and the marker 5.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "game/core/Tarnwick.h"
#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objNamedNode.h"
#include "platform/reflect/CustomValueType.h"

class gvFileIter;

namespace Tarnwick {

// An ordered, copyable array of values from memory category 0 (the tiling
// lists). Elements are copied in; a refused allocation leaves it unchanged.
template <class T>
class cTileList {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  cTileList() {}
  cTileList(const cTileList& o) { _copyFrom(o); }
  cTileList(cTileList&& o) noexcept : m_items(o.m_items), m_count(o.m_count), m_capacity(o.m_capacity) {
    o.m_items = nullptr;
    o.m_count = o.m_capacity = 0;
  }
  cTileList& operator=(const cTileList& o) {
    if (this != &o) {
      Release();
      _copyFrom(o);
    }
    return *this;
  }
  cTileList& operator=(cTileList&& o) noexcept {
    if (this != &o) {
      Release();
      std::swap(m_items, o.m_items);
      std::swap(m_count, o.m_count);
      std::swap(m_capacity, o.m_capacity);
    }
    return *this;
  }
  ~cTileList() { Release(); }

  // Appends a copy; false when memory is refused.
  bool Append(const T& v) {
    if (m_count == m_capacity && !_grow()) return false;
    new (&m_items[m_count]) T(v);
    ++m_count;
    return true;
  }
  bool Append(T&& v) {
    if (m_count == m_capacity && !_grow()) return false;
    new (&m_items[m_count]) T(std::move(v));
    ++m_count;
    return true;
  }
  // Destroys the elements and keeps the storage.
  void Clear() {
    for (uint32_t i = 0; i < m_count; ++i) m_items[i].~T();
    m_count = 0;
  }
  // Destroys the elements and frees the storage.
  void Release() {
    Clear();
    MemoryManager::Free(MEM_MAIN, m_items);
    m_items = nullptr;
    m_capacity = 0;
  }
  uint32_t Count() const { return m_count; }
  T& operator[](uint32_t i) { return m_items[i]; }
  const T& operator[](uint32_t i) const { return m_items[i]; }
  T* begin() { return m_items; }
  T* end() { return m_items + m_count; }
  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_count; }

private:
  bool _grow() {
    const uint32_t cap = m_capacity ? m_capacity * 2 : 4;
    T* items = static_cast<T*>(MemoryManager::Alloc(MEM_MAIN, sizeof(T) * cap));
    if (!items) return false;
    for (uint32_t i = 0; i < m_count; ++i) {
      new (&items[i]) T(std::move(m_items[i]));
      m_items[i].~T();
    }
    MemoryManager::Free(MEM_MAIN, m_items);
    m_items = items;
    m_capacity = cap;
    return true;
  }
  void _copyFrom(const cTileList& o) {
    for (const T& v : o)
      if (!Append(v)) break;
  }

  T* m_items = nullptr;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
};

// Positions of the 5 by 5 neighbourhood and their conversions to cell offsets
// (dx along the city x axis, north is x - 1; dz along z, west is z - 1).
class cTilePos {
public:
  enum e_TilePos : int {
    kN = 0, kW = 1, kS = 2, kE = 3,
    kNW = 4, kSW = 5, kSE = 6, kNE = 7,
    k8 = 8, k9, k10, k11, k12, k13, k14, k15, k16, k17, k18, k19, k20, k21, k22, k23,
    kFocusTile = 31
  };

  // The grid row by row, dx = -2 (north) first, each row from dz = -2 (west).
  static const uint8_t kGrid[25];
  // The inner 3 by 3 square in the same order (the 9-entry "Bits").
  static const uint8_t kGrid3[9];
  // The converter of the value type "e_TilePos" (default kFocusTile).
  static const cvtEnum<e_TilePos> s_cvt;

  // pos = the grid entry at row dx + 2, column dz + 2. The z offset comes
  // first. Offsets outside -2..2 give false and leave pos unchanged.
  static bool ConvertRelativeToMeta(int8_t dz, int8_t dx, uint8_t& pos);
  // The offsets of a position; the x offset comes first. A value that names
  // no cell (24 and up) gives (0, 0); the answer is false for values above 31.
  static bool ConvertMetaToRelative(uint8_t pos, int8_t& dx, int8_t& dz);
};

// The neighbourhood key: bit p for position p.
struct cTileBits {
  uint32_t bits = 0;

  // Sets or clears bit pos; positions from 32 up change nothing.
  void Set(uint8_t pos, bool on) {
    if (pos >= 32) return;
    if (on) bits |= (1u << pos);
    else bits &= ~(1u << pos);
  }
  bool Test(uint8_t pos) const { return pos < 32 && (bits & (1u << pos)) != 0; }
};

// One tile at one position: the tile file (none when empty), the position
// and the rotation (quarter turns 0-3, or the markers 1 and 5).
struct cTileIdentity {
  HX_FILE_REF tile = -1;
  uint8_t pos = cTilePos::kFocusTile;
  uint8_t rot = 0;

  cTileIdentity() {}
  cTileIdentity(HX_FILE_REF t, uint8_t p, uint8_t r) : tile(t), pos(p), rot(r) {}
  void Clear() { *this = cTileIdentity(); }
  bool operator==(const cTileIdentity& o) const { return tile == o.tile && pos == o.pos && rot == o.rot; }
};

// An ordered list of identities.
class cTileIdentityArray : public cTileList<cTileIdentity> {
public:
  // Appends a copy at the tail; false when memory is refused.
  bool AddIdentity(const cTileIdentity& id) { return Append(id); }
  // True when every identity of this list has a partner in other: same
  // position, same tile, and the same rotation or rotation 0 here against 5
  // there. An empty list always matches; a partner may serve several.
  bool Match(const cTileIdentityArray& other) const;
};

// What a caller knows around the focus cell: the key and the conditions.
struct cTileNeighborhood {
  cTileBits key;
  cTileIdentityArray conditions;

  bool AddCondition(const cTileIdentity& id) { return conditions.AddIdentity(id); }
};

// Where a read failed, for the one log line of AddFamiliesFromFile.
struct cTileReadTrace {
  int set = -1;         // index of the "TilingSet" among the family's children of that type
  int rule = -1;        // index of the "Rule" in its set
  int item = -1;        // index of the "Condition"/"Solution" in its rule
  const char* why = nullptr;
};

// Conditions and solutions.
class cTileRule {
public:
  // Standing on a "Rule" group: reads its "Condition" and "Solution"
  // children in file order (others are skipped); false for a rule without
  // children or with an identity lacking a readable "Tile", "Rot" or "Pos".
  // The cursor ends on the "Rule" group.
  bool Read(gvFileIter& it, cTileReadTrace* trace = nullptr);
  // When the rule has no conditions or they match the neighbourhood's,
  // result = a copy of the solutions and true; else false, result untouched.
  bool Match(const cTileNeighborhood& n, cTileIdentityArray& result) const;

  cTileIdentityArray conditions;
  cTileIdentityArray solutions;
};

// Rules tried for one key.
class cTilingSet {
public:
  static constexpr uint32_t kWildcardKey = 256;

  // Standing on a "TilingSet" group: the key from "Bits", then the "Rule"
  // children; false when "Bits" of 9 or 25 entries cannot be read, the set
  // has no children or a rule fails (the rules before it are kept).
  bool Read(gvFileIter& it, cTileReadTrace* trace = nullptr);
  // The key of a "Bits" array (see the key layout above).
  static uint32_t KeyFromBits(const int* values, uint32_t count);

  uint32_t key = 0;
  cTileList<cTileRule> rules;
};

// One file's sets, tried in file order.
class cPersistantTilingFamily {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  cPersistantTilingFamily() {}
  virtual ~cPersistantTilingFamily() {}

  // Standing on a "TileEvaluator" group whose first child must be a
  // "TilingFamily": reads its "TilingSet" children. False on the first set
  // that fails; the sets read before it stay.
  bool Read(gvFileIter& it, cTileReadTrace* trace = nullptr);

  cTileList<cTilingSet> sets;
};

// Families of rules and the lookup over them.
class cTileEvaluator {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  cTileEvaluator() {}
  // Destroys every family.
  virtual ~cTileEvaluator();
  cTileEvaluator(const cTileEvaluator&) = delete;
  cTileEvaluator& operator=(const cTileEvaluator&) = delete;

  // Reads the file's "TileEvaluator" group into a new family and appends
  // it. False (and nothing added) when the file cannot be loaded or has no
  // such group. A family that fails mid-way is still added with what was
  // read before, and the file and the failing set and rule are logged.
  bool AddFamiliesFromFile(const HX_FILE_REF& file);
  // The first rule, over families, then sets keyed as the neighbourhood or
  // 256, then rules, all in order, that matches: result = its solutions and
  // true. False (result untouched) when none matches.
  bool Lookup(const cTileNeighborhood& n, cTileIdentityArray& result) const;
  // Releases every rule and zeroes every set's key; families and sets stay.
  void Clear();

  uint32_t FamilyCount() const { return m_families.Count(); }
  const cPersistantTilingFamily* Family(uint32_t i) const { return m_families[i]; }

private:
  cTileList<cPersistantTilingFamily*> m_families;
};

// A named group of tiles that the network layers read from data.
class TileGroup : public objNamedTree {
  HX_CLASS(TileGroup)
public:
  class Tile;
  TileGroup() {}
};

// One tile of a group: its file and rotation.
class TileGroup::Tile : public objNamedNode {
  HX_CLASS(Tile)
public:
  Tile() {}

  HX_FILE_REF m_id = -1;   // "Id"
  unsigned short m_rot = 0;// "Rot"
};

}  // namespace Tarnwick
