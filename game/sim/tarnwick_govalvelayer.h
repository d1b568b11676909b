// The valve layer: owns every demand valve, feeds them once a month from the
// buildings' per-class valve effects, and keeps the per-cell density map and
// the taxable density of the residential, commercial and industrial zones.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "common/Map.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/CellMap.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/sim/tarnwick_govalve.h"
#include "platform/object/objNamedNode.h"

namespace Tarnwick {

class goValveLayer;

// Applies one class's valve effects to a building of that class each month.
class ValveManipulator : public goCityLayer::Manipulator {
public:
  ValveManipulator() : m_layer(nullptr), m_class(nullptr) {}
  void Apply(Object* object) override;
  bool IsLockingCity() const override { return false; }
  virtual bool Init(goValveLayer* layer);
  virtual bool Shutdown();
  // Binds the class's effects to the valves that exist (a missing valve is
  // logged and skipped).
  virtual bool SetID(const Class* cls);
  int GetPairCount() const { return m_pairs.getCount(); }

private:
  struct Pair;
  goValveLayer* m_layer;  // not owned
  const Class* m_class;
  List<Pair*> m_pairs;
};

class goValveLayer : public cLayerAgent {
  HX_CLASS(goValveLayer)
public:
  class ClassValveData;
  class ValveEffect;

  goValveLayer();
  ~goValveLayer() override;

  // Creates (or takes the saved child of that id) a valve of cls, Init's it
  // for the owner and enters it. False, out null, for a class that is not a
  // valve, a saved valve of another class or a failed Init.
  bool CreateNewValve(e_ValveId id, const Class* cls, const char* name, goValve** out, goCityLayer* owner);
  // Enters a valve (null: true, nothing). Another valve already mapped to the
  // id is shut down and destroyed; the very valve mapped already is kept.
  bool AddValveToLayer(goValve* valve);
  bool GetValvePointer(e_ValveId id, goValve** out) const;
  // The supply effect of the class's first effect on the valve (exact class).
  int32_t GetAgentSupplyEffect(e_ValveId id, const Class* cls) const;
  // The published density of a cell (0 off the map).
  void GetDensity(uint32_t x, uint32_t z, uint8_t& out) const;
  uint8_t GetWorkingDensity(uint32_t x, uint32_t z) const;

  bool SimulationBegin() override;
  bool GetManipulator(const Class* cls, Manipulator** manipulator, tExecutionInterval& interval) override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool Simulate(tExecutionInterval k) override;
  // Every valve's month in ascending id, then the density map and the
  // taxable totals are published and the working ones cleared.
  bool EndOfMonth();

  bool _postLoadObject(gvFileIter* it, bool settings) override;
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;

  // The manipulator's additions (used by ValveManipulator::Apply).
  void _addDensity(const sIGZRectUint32& rect, int32_t amount);
  void _addTaxable(e_ValveId id, const Class* cls, int64_t amount);
  const List<ValveEffect*>* _effectsOf(const Class* cls) const;

  uint32_t GetTaxableResidentialDensity() const { return mpTaxableResidentialDensity; }
  uint32_t GetTaxableCommercialDensity() const { return mpTaxableCommercialDensity; }
  uint32_t GetTaxableIndustrialDensity() const { return mpTaxableIndustrialDensity; }

  // Registered values (public for the registration).
  uint32_t mpTaxableResidentialDensity;
  uint32_t mpTaxableCommercialDensity;
  uint32_t mpTaxableIndustrialDensity;
  uint32_t mpTaxableResidentialDensityScratch;
  uint32_t mpTaxableCommercialDensityScratch;
  uint32_t mpTaxableIndustrialDensityScratch;

private:
  // A density map of the city's size, recreated zeroed (warned) when missing
  // or of another size.
  void _ensureMaps();

  Map<int32_t, goValve*> m_valves;
  Map<const Class*, ValveManipulator*> m_manipulators;
  CellMap<MEM_OBJECT, uint8_t> m_density;
  CellMap<MEM_OBJECT, uint8_t> m_working;
  const Class* m_zoneClasses[3];  // Residential, Commercial, Industrial (null before registered)

  static Map<const Class*, List<ValveEffect*>*> s_effects;
};

// The valve effects of one building class.
class goValveLayer::ClassValveData : public objNamedTree {
  HX_CLASS(ClassValveData)
public:
  ClassValveData() : m_class(nullptr) {}
  const Class* m_class;  // "Class"
};

// Supply and demand per footprint cell on one valve.
class goValveLayer::ValveEffect : public objNode {
  HX_CLASS(ValveEffect)
public:
  ValveEffect() : ValveId(kValveUnknown), SupplyEffect(0), DemandEffect(0) {}
  e_ValveId ValveId;     // "ValveId"
  int32_t SupplyEffect;  // "SupplyEffect"
  int32_t DemandEffect;  // "DemandEffect"
};

}  // namespace Tarnwick
