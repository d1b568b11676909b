// The valve layer: owns every demand valve, feeds them once a month from the
// buildings' per-class valve effects, and keeps the per-cell density map and
// the taxable density of the residential, commercial and industrial zones.
// Each class with valve effects has its ValveManipulator; the buildings are
// kept in flat records naming it, in the order the buildings joined the
// occupant simulator, so the month reads them in sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "common/List.h"
#include "common/Map.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/CellMap.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/sim/tarnwick_govalve.h"
#include "platform/object/objNamedNode.h"

namespace Tarnwick {

class goBuilding;
class ValveManipulator;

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
  // Makes the class's manipulator when the class has valve effects (its
  // effects bound to the valves; a missing valve is logged and skipped).
  // Answers none to the simulator: the layer runs its manipulators itself,
  // over its records, in BuildingsMonth.
  bool GetManipulator(const Class* cls, Manipulator** manipulator, tExecutionInterval& interval) override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool Simulate(tExecutionInterval k) override;
  // Every valve's month in ascending id, then the density map and the
  // taxable totals are published and the working ones cleared.
  bool EndOfMonth();

  bool _postLoadObject(gvFileIter* it, bool settings) override;
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;

  // The buildings' month, on the occupant simulator's month step: every
  // occupied building with valve effects adds its supply and demand (times
  // its cells) to the valves, its density to the working map and its supply
  // to the taxable density, in the order the buildings joined (its class's
  // manipulator applied to it, or the same additions from the kept sums).
  void BuildingsMonth();
  // A building joined the occupant simulator (recorded when its class has
  // valve effects and it covers cells), left it or was removed (its record
  // goes), or changed its occupancy state.
  void BuildingJoined(goBuilding* b);
  void BuildingLeft(goBuilding* b);
  void BuildingStateChanged(goBuilding* b);
  // The buildings recorded.
  uint32_t GetBuildingCount() const;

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
  friend class ValveManipulator;

  // A recorded building: its class's manipulator, footprint and occupancy.
  struct Record {
    ValveManipulator* fx;  // null: left
    uint16_t x, z;
    uint8_t sx, sz, multiplier, occupied;
  };
  static constexpr int kBuckets = 3;  // the occupant simulator's lists that run at the month step
  // A valve's supply or demand counter that the month adds a run to: the
  // sums of the occupied records' additions and each record's addition (0
  // when it adds none), by bucket, kept by the events.
  struct Run {
    goValve* valve;
    bool supply;
    int64_t up[kBuckets], down[kBuckets];
    std::vector<int32_t> slots[kBuckets];
  };

  // A density map of the city's size, recreated zeroed (warned) when missing
  // or of another size.
  void _ensureMaps();
  const List<ValveEffect*>* _effectsOf(const Class* cls) const;
  // The class's manipulator, made and bound at the first call; null for a
  // class without valve effects.
  ValveManipulator* _bindClass(const Class* cls);
  int32_t _runOf(goValve* valve, bool supply);
  // Whether every counter the month adds to is fed by one run alone (the
  // buildings' own additions or one valve passing them on), so adding run
  // by run gives what adding building by building gives.
  bool _runsAreIndependent() const;
  // Whether the kept sums give this month what the records give: no class
  // adds to a run twice, no density below 0, the density sums cover the
  // working map and no taxable total can saturate on the way.
  bool _sumsHold() const;
  // The month from the kept sums and slots.
  void _monthFromSums();
  // The month record by record: each occupied building's manipulator applied
  // to it, each addition through the valve on its own.
  void _monthOneByOne();
  void _dropRecords();
  // Adds (sign 1) or takes (sign -1) an occupied record's additions to or
  // from the runs, the density sums and the taxable sums.
  void _sum(const Record& r, int bucket, uint32_t index, int64_t sign);
  void _compact(int bucket);

  Map<int32_t, goValve*> m_valves;
  Map<const Class*, ValveManipulator*> m_manipulators;
  std::vector<Record> m_records[kBuckets];
  std::vector<goBuilding*> m_owners[kBuckets];
  uint32_t m_left[kBuckets] = {0, 0, 0};
  std::vector<Run> m_runs;
  bool m_repeats = false;               // a class adds to one run more than once
  std::vector<int32_t> m_densitySum;    // per cell, of the occupied records' densities
  std::vector<uint8_t> m_densityAdd;    // the sums held to 0..255
  uint32_t m_densityWidth = 0, m_densityHeight = 0;
  int64_t m_negativeDensity = 0;        // occupied records' densities below 0
  int64_t m_taxUp[3] = {0, 0, 0}, m_taxDown[3] = {0, 0, 0};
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
