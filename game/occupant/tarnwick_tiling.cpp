// Tiling rules: position tables, the rule file reader, matching and lookup.
#include "game/occupant/tarnwick_tiling.h"

#include <strings.h>

#include <cstring>

#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// (no values: a group of "Tile" children)
HX_CLASS_IMPL_IN(TileGroup, &Tarnwick::s_typeInfo, objNamedTree) {
  // Both entries are matched by type name, so a group may also hold the tiles of
  // "Tarnwick::IntersectionTileGroup".
  REG_CHILD_FILTER("Tarnwick::TileGroup::Tile",             CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::IntersectionTileGroup::Tile", CHILD_FILTER_ALLOW);
}

// name   member  default
HX_CLASS_IMPL_EX(TileGroup::Tile, "Tile", &TileGroup::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE ("Id",  m_id);
  REG_VALUE("Rot", m_rot, (unsigned short)0);
}

const cvtEnum<cTilePos::e_TilePos> cTilePos::s_cvt(
    "e_TilePos", cTilePos::kFocusTile,
    {{"kFocusTile", kFocusTile}, {"kN", kN},   {"kW", kW},   {"kS", kS},   {"kE", kE},   {"kNW", kNW},
     {"kSW", kSW},               {"kSE", kSE}, {"kNE", kNE}, {"k8", k8},   {"k9", k9},   {"k10", k10},
     {"k11", k11},               {"k12", k12}, {"k13", k13}, {"k14", k14}, {"k15", k15}, {"k16", k16},
     {"k17", k17},               {"k18", k18}, {"k19", k19}, {"k20", k20}, {"k21", k21}, {"k22", k22},
     {"k23", k23}});

// clang-format off
const uint8_t cTilePos::kGrid[25] = {
    10,  9,  8, 23, 22,
    11,  4,  0,  7, 21,
    12,  1, 31,  3, 20,
    13,  5,  2,  6, 19,
    14, 15, 16, 17, 18,
};
// This is the middle block of kGrid (its entries 6-8, 11-13 and 16-18), so a change of position
// numbers there has to be made here too.
const uint8_t cTilePos::kGrid3[9] = {
    4,  0, 7,
    1, 31, 3,
    5,  2, 6,
};
// clang-format on

namespace {
// (dx, dz) of positions 0 to 23, read once from the grid.
struct tOffsets {
  int8_t dx[24];
  int8_t dz[24];
  // Entry i stands for row i / 5 and column i % 5, both shifted by 2 to centre on the focus.
  // Position 7 is entry 8, which gives dx = 1 - 2 = -1 and dz = 3 - 2 = 1. The grid names each of
  // 0 to 23 once, so the loop fills both tables completely; the focus value 31 is skipped because
  // it would index past them.
  tOffsets() {
    for (int i = 0; i < 25; ++i) {
      const uint8_t p = cTilePos::kGrid[i];
      if (p >= 24) continue;
      dx[p] = int8_t(i / 5 - 2);
      dz[p] = int8_t(i % 5 - 2);
    }
  }
};
const tOffsets s_offsets;

// Group types compare without regard to case, and a group without a type matches nothing.
bool isType(gvFileIter& it, const char* type) {
  const char* t = it.getGroupType();
  return t && strcasecmp(t, type) == 0;
}

// Returns false so that a caller can record the reason and leave in one statement. Only the
// pointer is stored, so `why` must outlive the trace; the callers here pass literals.
bool fail(cTileReadTrace* trace, const char* why) {
  if (trace) trace->why = why;
  return false;
}

// Reads "Tile", "Rot" and "Pos" of the current group; all three are required.
bool readIdentity(gvFileIter& it, cTileIdentity& id, cTileReadTrace* trace) {
  // The identity is reset first and filled only after all three values were read, so a failure
  // leaves the defaults, never a half-read tile.
  id.Clear();
  HX_FILE_REF tile = -1;
  if (it.updateValue("Tile", tile) != GV_READ) return fail(trace, "no readable \"Tile\"");
  unsigned short rot = 0;
  if (it.updateValue("Rot", &rot, (unsigned short)0) != GV_READ) return fail(trace, "no readable \"Rot\"");
  int pos = cTilePos::kFocusTile;
  int def = cTilePos::kFocusTile;
  if (it.updateValue("Pos", &cTilePos::s_cvt, &pos, &def) != GV_READ) return fail(trace, "no readable \"Pos\"");
  id.tile = tile;
  // Only the low byte is kept: a "Rot" of 261 would become 5, the marker for an empty cell.
  id.rot = uint8_t(rot & 0xFF);
  id.pos = uint8_t(pos);
  return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// Positions

bool cTilePos::ConvertRelativeToMeta(int8_t dz, int8_t dx, uint8_t& pos) {
  if (dz < -2 || dz > 2 || dx < -2 || dx > 2) return false;
  // The added 12 moves the focus to the middle entry. North is dx = -1, dz = 0: 0 - 5 + 12 = 7,
  // and kGrid[7] is 0, kN. The range test above keeps the index within 0 to 24.
  pos = kGrid[dz + 5 * dx + 12];
  return true;
}

bool cTilePos::ConvertMetaToRelative(uint8_t pos, int8_t& dx, int8_t& dz) {
  if (pos < 24) {
    dx = s_offsets.dx[pos];
    dz = s_offsets.dz[pos];
    return true;
  }
  // Both offsets are written even when the answer is false.
  dx = 0;
  dz = 0;
  return pos < 32;
}

// ---------------------------------------------------------------------------
// Matching

bool cTileIdentityArray::Match(const cTileIdentityArray& other) const {
  for (const cTileIdentity& r : *this) {
    bool found = false;
    for (const cTileIdentity& n : other) {
      // The rotation exception works one way only: a condition with 0 accepts a 5, but a condition
      // with 5 does not accept a 0. It applies whichever tile is compared, as long as both are
      // equal. tByPosition::Match repeats this test, and the two must stay the same or Lookup
      // would answer differently for large neighbourhoods.
      if (n.pos == r.pos && n.tile == r.tile && (n.rot == r.rot || (r.rot == 0 && n.rot == 5))) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

bool cTileRule::Match(const cTileNeighborhood& n, cTileIdentityArray& result) const {
  if (conditions.Count() && !conditions.Match(n.conditions)) return false;
  result = solutions;
  return true;
}

namespace {
// A neighbourhood's identities chained by position, so that each condition
// of a rule looks only at the identities standing at its own position. The
// answer is the same as cTileIdentityArray::Match (a partner exists or not).
struct tByPosition {
  // Indexes stay below 64, so kEnd (0xFF) can never be mistaken for one and a byte is enough for
  // each link.
  static constexpr uint32_t kMax = 64;
  static constexpr uint8_t kEnd = 0xFF;
  uint8_t head[32];
  uint8_t next[kMax];
  const cTileIdentity* items = nullptr;

  // False when the neighbourhood is too large to index.
  bool Build(const cTileIdentityArray& a) {
    // Returning false is no error: Lookup then uses cTileRule::Match for every rule.
    if (a.Count() > kMax) return false;
    memset(head, kEnd, sizeof head);
    // The index points into the array instead of copying it, so the array must not grow or be
    // destroyed while the index is in use.
    items = a.begin();
    // Filling from the last identity to the first puts the lowest index at the head of each chain,
    // so a chain runs in list order.
    for (uint32_t i = a.Count(); i-- > 0;) {
      const uint8_t p = items[i].pos;
      if (p >= 32) return false;
      next[i] = head[p];
      head[p] = uint8_t(i);
    }
    return true;
  }
  bool Match(const cTileIdentityArray& conditions) const {
    for (const cTileIdentity& r : conditions) {
      if (r.pos >= 32) return false;  // no identity of the neighbourhood stands there
      bool found = false;
      for (uint8_t i = head[r.pos]; i != kEnd && !found; i = next[i]) {
        const cTileIdentity& n = items[i];
        found = n.tile == r.tile && (n.rot == r.rot || (r.rot == 0 && n.rot == 5));
      }
      if (!found) return false;
    }
    return true;
  }
};
}  // namespace

// The index is built once per call and serves all rules tried, which saves scanning the whole
// neighbourhood for every condition. Order decides between several matching rules, so a wildcard
// set placed before a set with the exact key wins over it.
bool cTileEvaluator::Lookup(const cTileNeighborhood& n, cTileIdentityArray& result) const {
  const uint32_t key = n.key.bits;
  tByPosition index;
  const bool indexed = index.Build(n.conditions);
  for (const cPersistantTilingFamily* family : m_families) {
    for (const cTilingSet& set : family->sets) {
      if (set.key != key && set.key != cTilingSet::kWildcardKey) continue;
      for (const cTileRule& rule : set.rules) {
        if (!indexed) {
          if (rule.Match(n, result)) return true;
          continue;
        }
        // A rule without conditions fits every neighbourhood that reaches it, so the rules after
        // it in the same set are never tried.
        if (rule.conditions.Count() && !index.Match(rule.conditions)) continue;
        result = rule.solutions;
        return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Reading

bool cTileRule::Read(gvFileIter& it, cTileReadTrace* trace) {
  if (it.getChild() == GV_FAILED) return fail(trace, "a \"Rule\" without children");
  int item = 0;
  do {
    const bool condition = isType(it, "Condition");
    // In a do-while loop, `continue` goes to the getNext() test, so a skipped child still moves
    // the cursor on. It does not count in `item`.
    if (!condition && !isType(it, "Solution")) continue;
    if (trace) trace->item = item;
    cTileIdentity id;
    if (!readIdentity(it, id, trace)) {
      it.getParent();
      return false;
    }
    if (!(condition ? conditions : solutions).AddIdentity(id)) {
      it.getParent();
      return fail(trace, "out of memory");
    }
    ++item;
  } while (it.getNext() != GV_FAILED);
  it.getParent();
  return true;
}

// Entry i of "Bits" sets the bit of the position that the grid names at i; any nonzero value
// counts as set. With 9 entries, of which only the second and fourth are nonzero, positions 0 and
// 1 are set and the key is 3.
uint32_t cTilingSet::KeyFromBits(const int* values, uint32_t count) {
  const uint8_t* grid = count == 9 ? cTilePos::kGrid3 : count == 25 ? cTilePos::kGrid : nullptr;
  cTileBits key;
  if (grid)
    for (uint32_t i = 0; i < count; ++i)
      if (values[i]) key.Set(grid[i], true);
  return key.bits;
}

bool cTilingSet::Read(gvFileIter& it, cTileReadTrace* trace) {
  key = 0;
  const uint32_t count = it.getValueType("Bits").count;
  // This check also bounds the read, since `values` has room for 25 entries.
  if (count == 9 || count == 25) {
    int values[25] = {};
    if (it.updateValue("Bits", count, values, nullptr) != GV_READ) return fail(trace, "unreadable \"Bits\"");
    key = KeyFromBits(values, count);
  }
  if (it.getChild() == GV_FAILED) return fail(trace, "a \"TilingSet\" without children");
  int index = 0;
  do {
    if (!isType(it, "Rule")) continue;
    if (trace) trace->rule = index;
    cTileRule rule;
    if (!rule.Read(it, trace)) {
      it.getParent();
      return false;
    }
    // Moving hands over the rule's two arrays. A copy would allocate again, and cTileList's copy
    // stops early without a report when memory is refused.
    if (!rules.Append(std::move(rule))) {
      it.getParent();
      return fail(trace, "out of memory");
    }
    ++index;
  } while (it.getNext() != GV_FAILED);
  it.getParent();
  return true;
}

bool cPersistantTilingFamily::Read(gvFileIter& it, cTileReadTrace* trace) {
  if (it.getChild() == GV_FAILED) return fail(trace, "no \"TilingFamily\" group");
  if (!isType(it, "TilingFamily")) {
    it.getParent();
    return fail(trace, "the first child is not a \"TilingFamily\"");
  }
  // A "TilingFamily" without children is accepted and gives a family with no sets.
  if (it.getChild() != GV_FAILED) {
    int index = 0;
    do {
      if (!isType(it, "TilingSet")) continue;
      if (trace) {
        trace->set = index;
        // Without this reset, a set that fails before its first rule would be logged with the rule
        // and item numbers of the set before it.
        trace->rule = trace->item = -1;
      }
      cTilingSet set;
      const bool ok = set.Read(it, trace);
      // A set that failed keeps nothing: the sets before it stay.
      if (!ok) {
        // The first step leads from the "TilingSet" to the "TilingFamily", the second to the
        // "TileEvaluator".
        it.getParent();
        it.getParent();
        return false;
      }
      if (!sets.Append(std::move(set))) {
        it.getParent();
        it.getParent();
        return fail(trace, "out of memory");
      }
      ++index;
    } while (it.getNext() != GV_FAILED);
    it.getParent();  // back on "TilingFamily"
  }
  it.getParent();  // back on "TileEvaluator"
  it.endGroup();   // and out of it
  return true;
}

// ---------------------------------------------------------------------------
// Evaluator

cTileEvaluator::~cTileEvaluator() {
  for (cPersistantTilingFamily* family : m_families) delete family;
}

bool cTileEvaluator::AddFamiliesFromFile(const HX_FILE_REF& file) {
  const char* name = File::valid(file) ? File::getFilename(file) : "<none>";
  gvFileIter it(file, GV_READ);
  if (!it.isLoaded() && it.load() != GV_READ) {
    TW_LOG_ERROR("^R'^Y%s^R' cannot be loaded^^\f", name);
    return false;
  }
  bool found = false;
  if (it.getChild() != GV_FAILED) {
    do {
      // `found` is tested before getNext(), so the cursor stays on the first matching group, where
      // Read expects it. Later groups of that type are not read.
      found = isType(it, "TileEvaluator");
    } while (!found && it.getNext() != GV_FAILED);
  }
  if (!found) {
    TW_LOG_ERROR("^R'^Y%s^R' has no \"TileEvaluator\" group^^\f", name);
    return false;
  }
  cPersistantTilingFamily* family = new cPersistantTilingFamily;
  if (!family) return false;
  cTileReadTrace trace;
  if (!family->Read(it, &trace)) {
    // The family is kept with what was read; say where reading stopped.
    TW_LOG_ERROR(
        "^R'^Y%s^R' TilingSet %d, Rule %d, item %d: %s; the family keeps "
        "the %u sets before it^^\f",
        name, trace.set, trace.rule, trace.item, trace.why ? trace.why : "unreadable", family->sets.Count());
  }
  // From here the evaluator owns the family and its destructor deletes it; a family that could not
  // be appended has no other owner and is deleted at once.
  if (!m_families.Append(family)) {
    delete family;
    return false;
  }
  return true;
}

// With no rules left, Lookup finds nothing, while FamilyCount() and the Family() pointers stay as
// they were.
void cTileEvaluator::Clear() {
  for (cPersistantTilingFamily* family : m_families) {
    for (cTilingSet& set : family->sets) {
      set.rules.Release();
      set.key = 0;
    }
  }
}

}  // namespace Tarnwick
