// The flora layer: its tree set, tree creation, the kind the land calls for,
// estimate, density changes with every check ahead of the change, and the
// re-insertion of loaded trees.
#include "game/land/tarnwick_gofloralayer.h"

#include <algorithm>
#include <climits>

#include "common/LinkedList.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/occupant/tarnwick_occupantset.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "math/Math.h"
#include "platform/log/logServer.h"
#include "platform/object/objSerial.h"

namespace Tarnwick {

// Plants, thickens, prices and restores the city's trees, which are kept as children of this layer
// and stand in occupant manager 0. PlaceFlora is the paying path: it estimates, compares the
// funds, thickens through IncreaseFlora and SetFloraDensity, and withdraws the money last.
// SetFloraDensity checks the cell, creates the new tree from the set loaded by _Init, and only
// then swaps it for the old one. Without a loaded set no tree can be created.
HX_CLASS_IMPL_EX(goFloraLayer, "goFloraLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  // name       member
  REG_FILE("FloraSet", m_floraSet);
  REG_CHILD_FILTER("Tarnwick::goFlora", CHILD_FILTER_ALLOW);
}

namespace {

// Both bounds hold this marker until _Init computes them from the city.
constexpr cTW3CityCoord kUnset(INT32_MAX, INT32_MAX, INT32_MAX);

}  // namespace

goFloraLayer::goFloraLayer()
    : m_floraSet(-1), m_set(nullptr), m_lastCellBounds(kUnset, kUnset), m_mapBounds(kUnset, kUnset) {}

bool goFloraLayer::_Init(bool newCity) {
  if (!goCityLayer::_Init(newCity)) return false;
  // A repeated _Init drops the earlier set first, so the layer holds one set at a time.
  if (m_set) {
    m_set->destroy();
    m_set = nullptr;
  }
  if (File::valid(m_floraSet)) {
    objSerial* loaded = objSerial::_load(m_floraSet, &OccupantSet::s_typeInfo);
    // A file that does not yield an occupant set is only logged: _Init still succeeds, and
    // _findData then returns null for every request.
    m_set = hxCast<OccupantSet>(static_cast<Object*>(loaded));
    if (m_set)
      m_set->load();
    else
      TW_LOG_ERROR("^RThe flora set '^Y%s^R' cannot be read.^^\f",
                            File::getFilename(m_floraSet));
  }
  const int32_t cx = m_city ? int32_t(m_city->CellCountX()) : 0, cz = m_city ? int32_t(m_city->CellCountZ()) : 0;
  // Coordinates run at 256 units per cell. With 64 cells on a side the last cell starts at 63 *
  // 256 = 16128, while the map bounds below end at 16384.
  m_lastCellBounds = cTW3CityBounds(cTW3CityCoord(0, 0, 0), cTW3CityCoord((cx - 1) * 256, (cz - 1) * 256, 0));
  m_mapBounds = cTW3CityBounds(cTW3CityCoord(0, 0, 0), cTW3CityCoord(cx * 256, cz * 256, 0));
  return true;
}

bool goFloraLayer::_Shutdown() {
  if (m_set) m_set->destroy();
  m_set = nullptr;
  return true;
}

// Fails only without a city or surface manager. A tree that cannot be bound to its data or
// inserted is dropped, and the walk goes on.
bool goFloraLayer::RestoreOccupants() {
  goOccupantManager* surface = m_city ? m_city->GetOccupantManager(0) : nullptr;
  if (!surface) return false;
  for (objNode* c = getChildren(); c;) {
    // Read before the tree may be dropped, so the walk never has to step on from a node that was
    // let go.
    objNode* const next = c->getNext();
    goFlora* tree = hxCast<goFlora>(c);
    if (tree && (!tree->Init(tree->getDataFile(), m_city) || !surface->InsertOccupant(tree))) {
      // Only this record is lost: the trees after it still come back.
      uint32_t x = 0, z = 0;
      tree->GetLocationInCellCoords(x, z);
      TW_LOG_WARNING("^YThe tree at cell %u, %u cannot be restored; "
                              "it is left out.^^\f", x, z);
      m_city->DropUnrestoredOccupant(tree);
    }
    c = next;
  }
  return true;
}

// Returns the first set entry matching both values. The range test turns away type 5 or density 9
// before the set is searched.
const goOccupant::Data* goFloraLayer::_findData(int32_t type, int32_t density) const {
  if (!m_set || type < 0 || type > goFlora::kPine || density < 0 || density > goFlora::kBurnt) return nullptr;
  LinkedList<const goOccupant::Data*, 0> found;
  FindFlora test(type, density);
  m_set->getOccupants(found, &test);
  if (found.getCount() == 0) return nullptr;
  const goOccupant::Data* data = *found.begin();
  // CreateOccupant casts the new instance to goFlora, so data that would create another class is
  // refused here.
  return data->getInstanceClass() == &goFlora::s_typeInfo ? data : nullptr;
}

// On success the tree has its density but no location and stands in no manager; SetFloraDensity
// does both.
bool goFloraLayer::CreateOccupant(int32_t type, int32_t density, goFlora*& out) {
  out = nullptr;
  const goOccupant::Data* data = _findData(type, density);
  if (!data) return false;
  goFlora* tree = hxCast<goFlora>(static_cast<Object*>(data->_createInstance()));
  if (!tree) return false;
  // In temporary mode the layer does not adopt the tree, so the caller alone holds it. A tree that
  // should be adopted but is not gets destroyed here.
  if (!(m_city && m_city->IsTemporaryMode()) && !_addChild(tree, nullptr)) {
    tree->destroy();
    return false;
  }
  tree->Init(m_city);
  tree->SetFloraDensity((signed char)density);
  out = tree;
  return true;
}

goFlora::e_Type goFloraLayer::SelectFloraType(const cTW3CityCoord& coord) {
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  const uint32_t x = uint32_t(coord.x >> 8), z = uint32_t(coord.z >> 8);
  uint8_t altitude = 0, sea = 0;
  bool wet = false;
  if (terrain && terrain->InVertexBounds(x, z)) {
    terrain->GetVertexAltitude(x, z, altitude);
    sea = terrain->GetGlobalSeaLevel();
    // Wet means that water is level with the ground at one corner or more of the cell and above it
    // at none.
    wet = terrain->IsWater(x, z) && !terrain->IsRealWater(x, z);
  }
  // The subtraction wraps in 8 bits: altitude 249 over sea 246 gives 3, but 127 over 246 gives
  // 137, which fits no band below and stays deciduous.
  const uint8_t a = uint8_t(altitude - sea);
  // The draws come before the wet test so that the sequence does not depend on it.
  goFlora::e_Type type = goFlora::kDeciduous;
  if (a == 1 || a == 2) type = goFlora::kPalm;
  else if (a == 3 || a == 4) type = RandomBool(Math::mtState) ? goFlora::kPalm : goFlora::kDeciduous;
  else if (a >= 8 && a <= 126) type = RandomBool(Math::mtState) ? goFlora::kDeciduous : goFlora::kPine;
  return wet ? goFlora::kWetlands : type;
}

// Returns null both for an empty cell and for one held by something else; the second output tells
// these apart, as it receives whatever occupant was found.
goFlora* goFloraLayer::_treeAt(const cTW3CityCoord& coord, goOccupant** other) const {
  goOccupantManager* surface = m_city ? m_city->GetOccupantManager(0) : nullptr;
  goOccupant* occ = nullptr;
  if (surface) surface->GetOccupant(coord, &occ);
  if (other) *other = occ;
  return hxCast<goFlora>(occ);
}

// The cost is filled in before the checks, so it is set even when the answer is false.
bool goFloraLayer::EstimateFloraCost(const cTW3CityCoord& coord, uint32_t& cost) {
  goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  cost = budget ? budget->GetCost(&goFlora::s_typeInfo) : 0;
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  const uint32_t x = uint32_t(coord.x >> 8), z = uint32_t(coord.z >> 8);
  if (!terrain || coord.x < 0 || coord.z < 0 || !terrain->InCellBounds(x, z)) return false;
  goOccupant* occ = nullptr;
  if (!_treeAt(coord, &occ) && occ) return false;
  // With all four corners wet, one cell without water within two steps in either direction is
  // enough to pass. SetFloraDensity is stricter and refuses a single wet corner, so a passed
  // estimate does not promise a tree.
  if (terrain->CellWaterVertCount(x, z) == 4) {
    const uint32_t cx = terrain->CellCountX(), cz = terrain->CellCountZ();
    for (int32_t dz = -2; dz <= 2; ++dz)
      for (int32_t dx = -2; dx <= 2; ++dx) {
        const uint32_t nx = uint32_t(std::clamp<int32_t>(int32_t(x) + dx, 0, int32_t(cx)));
        const uint32_t nz = uint32_t(std::clamp<int32_t>(int32_t(z) + dz, 0, int32_t(cz)));
        if (!terrain->IsWater(nx, nz)) return true;
      }
    return false;
  }
  return true;
}

// Leaves the map untouched, though choosing a kind may advance the global random state.
bool goFloraLayer::_checkSetDensity(const cTW3CityCoord& coord, int32_t density, goFlora*& old,
                                    int32_t& type) const {
  old = nullptr;
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  goOccupantManager* surface = m_city ? m_city->GetOccupantManager(0) : nullptr;
  const uint32_t x = uint32_t(coord.x >> 8), z = uint32_t(coord.z >> 8);
  if (!terrain || !surface || coord.x < 0 || coord.z < 0 || !terrain->InCellBounds(x, z)) return false;
  goOccupant* occ = nullptr;
  old = _treeAt(coord, &occ);
  if (old) {
    if (!old->CanUserRemove()) return false;
    // An existing tree keeps its kind, so thickening a palm looks for a denser palm in the set.
    type = old->GetFloraType();
    if (type == 5) type = const_cast<goFloraLayer*>(this)->SelectFloraType(coord);
  } else {
    if (occ) return false;  // another occupant holds the cell: the tree could not be inserted
    type = const_cast<goFloraLayer*>(this)->SelectFloraType(coord);
  }
  if (terrain->IsWater(x, z)) return false;
  // CreateOccupant makes the same lookup, so a missing set entry is noticed before anything is
  // created.
  return _findData(type, density) != nullptr;
}

bool goFloraLayer::SetFloraDensity(const cTW3CityCoord& coord, int32_t density) {
  goFlora* old = nullptr;
  int32_t type = goFlora::kTypeUnknown;
  if (!_checkSetDensity(coord, density, old, type)) return false;
  goFlora* tree = nullptr;
  if (!CreateOccupant(type, density, tree)) return false;
  goTerrainLayer* terrain = m_city->GetTerrainLayer();
  goOccupantManager* surface = m_city->GetOccupantManager(0);
  const uint32_t x = uint32_t(coord.x >> 8), z = uint32_t(coord.z >> 8);
  uint8_t altitude = 0;
  terrain->GetVertexAltitude(x, z, altitude);
  // The location is snapped to the cell's corner: x = 1000 lies in cell 3 and becomes 768.
  tree->SetLocation(cTW3CityCoord(int32_t(x) * 256, int32_t(z) * 256, int32_t(altitude) * 256));
  // The old tree has to leave first because the new one takes the same cell.
  if (old) surface->RemoveOccupant(old);
  if (!surface->InsertOccupant(tree)) {
    if (old) surface->InsertOccupant(old);  // the old tree stays when the new one cannot stand
    tree->Shutdown();
    tree->destroy();
    return false;
  }
  return true;
}

// An empty cell counts as density 0 and gets a tree of density 1. Density 5 still rises to 6; from
// 6 on the step is refused, so this path reaches neither kDense nor kBurnt.
bool goFloraLayer::IncreaseFlora(const cTW3CityCoord& coord) {
  const goFlora* tree = _treeAt(coord);
  const int32_t density = tree ? tree->GetFloraDensity() : 0;
  if (density > 5) return false;
  return SetFloraDensity(coord, density + 1);
}

bool goFloraLayer::PlaceFlora(const cTW3CityCoord& coord) {
  uint32_t cost = 0;
  if (!EstimateFloraCost(coord, cost)) return false;
  goBudgetLayer* budget = m_city->GetBudgetLayer();
  if (cost != 0 && (!budget || budget->GetTotalFunds() < int64_t(cost))) return false;
  // Money is withdrawn only after the tree stands, so a refusal here costs nothing.
  if (!IncreaseFlora(coord)) return false;
  return budget ? budget->WithdrawFunds(cost) : true;
}

}  // namespace Tarnwick
