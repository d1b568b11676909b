// The valve layer's manipulator of one building class: binding the class's
// effects to the valves and one building's month.
#include "game/sim/tarnwick_valvemanipulator.h"

#include <algorithm>

#include "game/building/tarnwick_gobuilding.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

namespace {

// Turns the effects of a building class into monthly additions to the valve layer. SetID resolves
// each effect once into a Pair holding the valve, the density amount and the tax zone, and Apply
// then replays those pairs for each object it is given, without looking anything up again. Init
// has to come before SetID, since without a layer no effects are found, and the pairs stay as
// bound until another class is set or they are cleared.
uint8_t saturateDensity(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Adds in 64 bits and holds the result to the unsigned range: 10 plus -25 gives 0, where unsigned
// arithmetic would wrap.
uint32_t addTotal(uint32_t total, int64_t amount) {
  const int64_t v = int64_t(total) + amount;
  return uint32_t(v < 0 ? 0 : v > int64_t(UINT32_MAX) ? UINT32_MAX : v);
}

}  // namespace

bool ValveManipulator::Init(goValveLayer* layer) {
  m_layer = layer;
  m_class = nullptr;
  m_pairs.clear();
  return true;
}

bool ValveManipulator::Shutdown() {
  m_layer = nullptr;
  m_class = nullptr;
  m_pairs.clear();
  return true;
}

bool ValveManipulator::SetID(const Class* cls) {
  // The same class again keeps its pairs, so effects changed in the layer are not picked up by
  // calling this twice.
  if (cls == m_class) return true;
  m_class = cls;
  m_pairs.clear();
  const List<goValveLayer::ValveEffect*>* effects = m_layer ? m_layer->_effectsOf(cls) : nullptr;
  if (!effects) return true;
  for (const goValveLayer::ValveEffect* e : *effects) {
    goValve* valve = nullptr;
    if (!m_layer->GetValvePointer(e->ValveId, &valve)) {
      TW_LOG_WARNING("Valve manipulator %s couldn't get a pointer to valve %d (%x).\f",
                              cls ? cls->getScopedName() : "?", (int)e->ValveId, (unsigned)e->ValveId);
      continue;
    }
    const e_ValveId id = valve->GetID();
    Pair p{valve, e->SupplyEffect, e->DemandEffect, 0, -1, -1, -1};
    const int zone = id == kValveResidential ? 0 : id == kValveCommercial ? 1 : id == kValveIndustrial ? 2 : -1;
    // On the three zone valves the density follows the supply effect; on the workforce valve it
    // follows the demand effect. Other valves leave it at 0.
    if (zone >= 0) p.density = e->SupplyEffect;
    if (id == kValveWorkforce) p.density = e->DemandEffect;
    // The valve alone is not enough: the class must also belong to that zone, so another building
    // that supplies a zone valve adds no taxable density.
    if (zone >= 0 && cls && m_layer->m_zoneClasses[zone] && cls->isA(m_layer->m_zoneClasses[zone])) p.taxZone = zone;
    if (p.supply) p.supplyRun = m_layer->_runOf(valve, true);
    if (p.demand) p.demandRun = m_layer->_runOf(valve, false);
    // Records that two effects of this class feed the same run, which the layer is told through
    // its flag.
    for (const Pair& other : m_pairs)
      if ((p.supplyRun >= 0 && other.supplyRun == p.supplyRun) || (p.demandRun >= 0 && other.demandRun == p.demandRun))
        m_layer->m_repeats = true;
    m_pairs.push_back(p);
  }
  return true;
}

// Only the pointer changes; density, tax zone and runs stay as they were bound.
void ValveManipulator::ReplaceValve(const goValve* old, goValve* successor) {
  for (Pair& p : m_pairs)
    if (p.valve == old) p.valve = successor;
}

void ValveManipulator::Apply(Object* object) {
  if (!m_layer || !object) return;
  // The occupancy test applies to buildings alone; other objects go on.
  if (const goBuilding* b = hxCast<goBuilding>(object); b && !b->IsOccupied()) return;
  goOccupant* occ = hxCast<goOccupant>(object);
  uint32_t x = 0, z = 0, sx = 0, sz = 0;
  int64_t multiplier = 1;
  if (occ) {
    occ->GetLocationInCellCoords(x, z);
    sx = occ->SizeInCellsX();
    sz = occ->SizeInCellsZ();
    multiplier = uint8_t(sx * sz);
  }
  uint32_t* scratch[3] = {&m_layer->mpTaxableResidentialDensityScratch, &m_layer->mpTaxableCommercialDensityScratch,
                          &m_layer->mpTaxableIndustrialDensityScratch};
  CellMap<MEM_OBJECT, uint8_t>& map = m_layer->m_working;
  uint8_t* working = occ && map.IsValid() ? const_cast<uint8_t*>(map.Data()) : nullptr;
  const uint32_t width = working ? map.Width() : 0, height = working ? map.Height() : 0;
  const int64_t area = int64_t(sx) * sz;
  for (const Pair& p : m_pairs) {
    const int32_t supply = int32_t(p.supply * multiplier), demand = int32_t(p.demand * multiplier);
    if (supply) p.valve->AddToSupplyValue(supply);
    if (demand) p.valve->AddToDemandValue(demand);
    if (!occ) continue;
    if (p.density && working) {
      // The footprint is clipped to the map, so a building over the edge writes only the cells
      // inside.
      const uint32_t x1 = std::min(x + sx, width), z1 = std::min(z + sz, height);
      for (uint32_t cx = x; cx < x1; ++cx)
        for (uint32_t cz = z; cz < z1; ++cz) {
          // Cells are stored column by column: at height 64, cell (2, 5) is at 2 * 64 + 5 = 133.
          uint8_t& cell = working[size_t(cx) * height + cz];
          // Each addition is held to 0..255 on its own, so order matters: 250 plus 10 stops at
          // 255, and a following -10 gives 245, not 250.
          cell = saturateDensity(int32_t(cell) + p.density);
        }
    }
    if (p.taxZone >= 0) *scratch[p.taxZone] = addTotal(*scratch[p.taxZone], int64_t(p.supply) * area);
  }
}

}  // namespace Tarnwick
