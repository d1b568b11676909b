// The valve layer: valve creation and lookup, the class valve data and the
// classes' manipulators, the month step, and the density maps in the save.
#include "game/sim/tarnwick_govalvelayer.h"

#include <cmath>
#include <cstring>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/sim/tarnwick_valvemanipulator.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Totals without "Scratch" are the published ones and those with it belong to the month in
// progress; both are registered. The density maps are not registered here: _postLoadObject and
// _postSaveObject carry them.
HX_CLASS_IMPL_EX(goValveLayer, "goValveLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  //        name                                  member                               default
  REG_VALUE("mpTaxableResidentialDensity",        mpTaxableResidentialDensity,        0u); REG_FLAGS(1);
  REG_VALUE("mpTaxableCommercialDensity",         mpTaxableCommercialDensity,         0u); REG_FLAGS(1);
  REG_VALUE("mpTaxableIndustrialDensity",         mpTaxableIndustrialDensity,         0u); REG_FLAGS(1);
  REG_VALUE("mpTaxableResidentialDensityScratch", mpTaxableResidentialDensityScratch, 0u); REG_FLAGS(1);
  REG_VALUE("mpTaxableCommercialDensityScratch",  mpTaxableCommercialDensityScratch,  0u); REG_FLAGS(1);
  REG_VALUE("mpTaxableIndustrialDensityScratch",  mpTaxableIndustrialDensityScratch,  0u); REG_FLAGS(1);
  REG_CHILD_FILTER("Tarnwick::goValveLayer::ClassValveData", CHILD_FILTER_ALLOW);
  // Valves are children of the layer, which is how CreateNewValve finds a saved one by its ID.
  REG_CHILD_FILTER("Tarnwick::goValve", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(goValveLayer::ClassValveData, "ClassValveData", &goValveLayer::s_typeInfo, &objNamedTree::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_CUSTOM("Class", m_class, cvt_Class, nullptr);
}

HX_CLASS_IMPL_EX(goValveLayer::ValveEffect, "ValveEffect", &goValveLayer::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC,
                 0) {
  REG_ENUM ("ValveId",      ValveId,      s_cvt_e_ValveId_, kValveUnknown);
  REG_VALUE("SupplyEffect", SupplyEffect, 0);
  REG_VALUE("DemandEffect", DemandEffect, 0);
}

// Static, so shared by every layer instance. _Init fills it from the ClassValveData children and
// _Shutdown deletes the lists. The ValveEffect pointers in them are borrowed from those children.
Map<const Class*, List<goValveLayer::ValveEffect*>*> goValveLayer::s_effects;

namespace {

// The order must match m_zoneClasses: residential, commercial, industrial.
constexpr const char* kZoneClassNames[3] = {"Tarnwick::Residential", "Tarnwick::Commercial", "Tarnwick::Industrial"};

}  // namespace

// ---------------------------------------------------------------------------
// goValveLayer

goValveLayer::goValveLayer()
    : cLayerAgent(kExecutionInterval_Month),
      mpTaxableResidentialDensity(0),
      mpTaxableCommercialDensity(0),
      mpTaxableIndustrialDensity(0),
      mpTaxableResidentialDensityScratch(0),
      mpTaxableCommercialDensityScratch(0),
      mpTaxableIndustrialDensityScratch(0),
      m_zoneClasses{nullptr, nullptr, nullptr} {}

// The records go first because they point at the manipulators. After _Shutdown the manipulator map
// is empty, so nothing is deleted twice.
goValveLayer::~goValveLayer() {
  _dropRecords();
  for (auto* n = m_manipulators.getFirst(); n; n = n->next) delete n->value;
}

bool goValveLayer::CreateNewValve(e_ValveId id, const Class* cls, const char* name, goValve** out,
                                  goCityLayer* owner) {
  if (!out) return false;
  *out = nullptr;
  if (!cls || !cls->isA(&goValve::s_typeInfo)) return false;
  goValve* valve = nullptr;
  bool made = false;
  // A child with this ID is reused, so its registered values carry over into the running city. A
  // subclass of cls is accepted; any other class fails with out still null.
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    goValve* v = hxCast<goValve>(c);
    if (!v || v->ID != id) continue;
    if (!v->getClass()->isA(cls)) {
      TW_LOG_ERROR("^RThe saved valve %d is a %s, not a %s.^^\f", (int)id,
                            v->getClass()->getScopedName(), cls->getScopedName());
      return false;
    }
    valve = v;
    break;
  }
  if (!valve) {
    // A class without an allocator gives null, which the cast check below turns into a plain
    // failure.
    Base* b = cls->getAllocator() ? cls->getAllocator()() : nullptr;
    valve = hxCast<goValve>(b);
    if (!valve) {
      delete b;
      return false;
    }
    if (name) valve->_setName(name);
    made = true;
  }
  if (!valve->Init(m_city, id, owner)) {
    // Only a valve allocated in this call is destroyed. A reused one is still a child of the layer
    // and stays there.
    if (made) valve->destroy();
    return false;
  }
  *out = valve;
  return AddValveToLayer(valve);
}

bool goValveLayer::AddValveToLayer(goValve* valve) {
  if (!valve) return true;
  goValve** slot = m_valves.find((int32_t)valve->ID);
  // Without this return, creating a valve twice for one id would find the same child again, then
  // shut down and destroy the valve being entered.
  if (slot && *slot == valve) return true;  // already entered: keep it
  if (slot && *slot) {
    // The slot is emptied before the old valve shuts down, so a GetValvePointer call during its
    // teardown answers false instead of handing out the dying valve.
    goValve* old = *slot;
    *slot = nullptr;
    old->Shutdown();
    old->destroy();
    // The buildings' effects and runs bound to it now go to its successor.
    for (auto* n = m_manipulators.getFirst(); n; n = n->next) n->value->ReplaceValve(old, valve);
    for (Run& r : m_runs)
      if (r.valve == old) r.valve = valve;
  }
  m_valves[(int32_t)valve->ID] = valve;
  // A reused saved valve already has this layer as its parent and must not be added a second time.
  if (valve->getParent() != this) _addChild(valve, nullptr);
  return true;
}

bool goValveLayer::GetValvePointer(e_ValveId id, goValve** out) const {
  goValve* const* v = m_valves.find((int32_t)id);
  if (out) *out = v ? *v : nullptr;
  return v && *v;
}

const List<goValveLayer::ValveEffect*>* goValveLayer::_effectsOf(const Class* cls) const {
  List<ValveEffect*>* const* l = s_effects.find(cls);
  return l ? *l : nullptr;
}

int32_t goValveLayer::GetAgentSupplyEffect(e_ValveId id, const Class* cls) const {
  // Looks up the exact class only, with no walk to its parents. When several effects name the same
  // valve, the first in the list answers, and 0 means there is none.
  if (const List<ValveEffect*>* effects = _effectsOf(cls))
    for (const ValveEffect* e : *effects)
      if (e->ValveId == id) return e->SupplyEffect;
  return 0;
}

void goValveLayer::GetDensity(uint32_t x, uint32_t z, uint8_t& out) const {
  // The coordinates are unsigned, so the upper bounds are enough: a negative value converted by a
  // caller becomes huge and reads as 0.
  out = (m_density.IsValid() && x < m_density.Width() && z < m_density.Height()) ? m_density.At(x, z) : 0;
}

uint8_t goValveLayer::GetWorkingDensity(uint32_t x, uint32_t z) const {
  return (m_working.IsValid() && x < m_working.Width() && z < m_working.Height()) ? m_working.At(x, z) : 0;
}

void goValveLayer::_ensureMaps() {
  const uint32_t nx = m_city ? m_city->CellCountX() : 0, nz = m_city ? m_city->CellCountZ() : 0;
  if (!nx || !nz) return;
  CellMap<MEM_OBJECT, uint8_t>* maps[2] = {&m_density, &m_working};
  const char* names[2] = {"DensityMap", "DensityMapWorking"};
  for (int i = 0; i < 2; ++i) {
    CellMap<MEM_OBJECT, uint8_t>& m = *maps[i];
    if (m.IsValid() && m.Width() == nx && m.Height() == nz) continue;
    // A new city has no maps yet, so creating them is silent. A map of the wrong size is warned
    // about even there, since its contents are lost.
    if (m.IsValid() || !m_city->IsNewCity())
      TW_LOG_WARNING("^Y'%s' is missing or not %u by %u cells; it starts empty.^^\f",
                              names[i], nx, nz);
    m.Create(nx, nz);
  }
}

bool goValveLayer::_Init(bool newCity) {
  if (newCity) {
    // Dropping both maps makes _ensureMaps create fresh ones. Otherwise maps that already have the
    // city's size are kept with their contents.
    m_density.Destroy();
    m_working.Destroy();
  }
  _ensureMaps();
  for (int i = 0; i < 3; ++i) m_zoneClasses[i] = Class::getClass(kZoneClassNames[i]);
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    const ClassValveData* data = hxCast<ClassValveData>(c);
    if (!data) continue;
    if (!data->m_class) {
      TW_LOG_ERROR("Class Valve Data specifies unknown class.\f");
      continue;
    }
    // A reference into the map, so the new list is stored in place. Two ClassValveData children
    // naming the same class append to one list, in child order.
    List<ValveEffect*>*& list = s_effects[data->m_class];
    if (!list) list = new List<ValveEffect*>;
    for (objNode* e = data->getChildren(); e; e = e->getNext())
      if (ValveEffect* effect = hxCast<ValveEffect>(e)) list->append(effect);
  }
  _dropRecords();
  // The density sums cover the city.
  m_densityWidth = m_city ? m_city->CellCountX() : 0;
  m_densityHeight = m_city ? m_city->CellCountZ() : 0;
  // The product is taken in size_t so that it is not cut to 32 bits. Without a city both
  // dimensions are 0 and the sums are empty.
  m_densitySum.assign(size_t(m_densityWidth) * m_densityHeight, 0);
  m_densityAdd.assign(m_densitySum.size(), 0);
  return true;
}

bool goValveLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  // Valves are shut down before the records and manipulators that refer to them are dropped, and
  // the effect lists go last.
  for (auto* n = m_valves.getFirst(); n; n = n->next) {
    if (!n->value) continue;
    n->value->Shutdown();
    n->value->destroy();
  }
  m_valves.clear();
  _dropRecords();
  for (auto* n = m_manipulators.getFirst(); n; n = n->next) {
    n->value->Shutdown();
    delete n->value;
  }
  m_manipulators.clear();
  m_runs.clear();
  m_repeats = false;
  m_density.Destroy();
  m_working.Destroy();
  // Deletes the lists only; the effects belong to the ClassValveData nodes.
  for (auto* n = s_effects.getFirst(); n; n = n->next) delete n->value;
  s_effects.clear();
  mpTaxableResidentialDensity = mpTaxableCommercialDensity = mpTaxableIndustrialDensity = 0;
  mpTaxableResidentialDensityScratch = mpTaxableCommercialDensityScratch = mpTaxableIndustrialDensityScratch = 0;
  return true;
}

bool goValveLayer::GetManipulator(const Class* cls, Manipulator** manipulator, tExecutionInterval& interval) {
  if (!manipulator) return false;
  interval = kExecutionInterval_Month;
  *manipulator = nullptr;
  // The manipulator is made as a side effect, while the caller gets true with a null manipulator.
  _bindClass(cls);
  return true;
}

bool goValveLayer::SimulationBegin() {
  for (auto* n = m_valves.getFirst(); n; n = n->next)
    if (n->value) n->value->SimulationBegin();
  return cLayerAgent::SimulationBegin();
}

bool goValveLayer::Simulate(tExecutionInterval k) {
  if (k != kExecutionInterval_Month) return false;
  return EndOfMonth();
}

bool goValveLayer::EndOfMonth() {
  bool ok = true;
  // A failing valve does not stop the others; the failure only shows in the result.
  for (auto* n = m_valves.getFirst(); n; n = n->next)
    if (n->value && !n->value->EndOfMonth()) ok = false;
  _ensureMaps();
  if (m_density.IsValid() && m_working.IsValid()) {
    // The finished month's densities become the published map, then the working map is zeroed for
    // the next count. Swapping this order would publish an empty map.
    std::memcpy(const_cast<uint8_t*>(m_density.Data()), m_working.Data(), m_working.ByteSize());
    std::memset(const_cast<uint8_t*>(m_working.Data()), 0, m_working.ByteSize());
  }
  // The taxable totals follow the same pattern: publish first, then clear.
  mpTaxableResidentialDensity = mpTaxableResidentialDensityScratch;
  mpTaxableCommercialDensity = mpTaxableCommercialDensityScratch;
  mpTaxableIndustrialDensity = mpTaxableIndustrialDensityScratch;
  mpTaxableResidentialDensityScratch = mpTaxableCommercialDensityScratch = mpTaxableIndustrialDensityScratch = 0;
  return ok;
}

namespace {

// A saved map: a buffer of n * n bytes; anything else leaves the map absent.
void loadMap(gvFileIter* it, const char* name, CellMap<MEM_OBJECT, uint8_t>& map) {
  map.Destroy();
  const ValueType vt = it->getValueType(name);
  if (vt.type != VAL_BUFFER || vt.getCount() == 0) return;
  const uint32_t size = vt.getCount();
  // The side is the rounded root, checked by squaring it. 4096 bytes give 64 and pass; 4000 give
  // 63, whose square is 3969, so the map is refused.
  const uint32_t n = (uint32_t)std::lround(std::sqrt((double)size));
  if (size_t(n) * n != size) {
    TW_LOG_WARNING("^Y'%s' holds %u bytes, not a square map.^^\f", name,
                            size);
    return;
  }
  if (!map.Create(n, n)) return;
  // updateValue serves both directions and its result tells which took place. Anything but GV_READ
  // discards the map, so a failed read never leaves partial contents.
  if (it->updateValue(name, static_cast<void*>(const_cast<uint8_t*>(map.Data())), size) != GV_READ) map.Destroy();
}

bool saveMap(gvFileIter* it, const char* name, const CellMap<MEM_OBJECT, uint8_t>& map) {
  // An absent map counts as saved: nothing is written under its name.
  if (!map.IsValid()) return true;
  return it->updateValue(name, static_cast<void*>(const_cast<uint8_t*>(map.Data())), (uint32_t)map.ByteSize()) ==
         GV_WRITE;
}

}  // namespace

bool goValveLayer::_postLoadObject(gvFileIter* it, bool settings) {
  // The maps are city state, so a settings pass neither reads nor writes them.
  if (!settings) {
    loadMap(it, "DensityMap", m_density);
    loadMap(it, "DensityMapWorking", m_working);
  }
  return goCityLayer::_postLoadObject(it, settings);
}

bool goValveLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  // The first map that fails to write ends the save, before the second map or the base class is
  // reached.
  if (!settings && (!saveMap(it, "DensityMap", m_density) || !saveMap(it, "DensityMapWorking", m_working)))
    return false;
  return goCityLayer::_postSaveObject(it, reference, settings);
}

}  // namespace Tarnwick
