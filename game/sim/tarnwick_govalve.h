// A demand valve: one month of supply and demand turned into a signed value
// that moves toward its target by at most 7 % of its range a month. The
// valve layer owns every valve; the demand layers create, bound and cap
// theirs, the budget sets the tax modifier.
#pragma once

#include <cstdint>

#include "engine/object/enObject.h"
#include "game/core/Tarnwick.h"
#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

class goCity;
class goCityLayer;

enum e_ValveId : int32_t {
  kValveUnknown = 0,
  kValveResidential = 3000,
  kValveRecreation = 3001,
  kValveCommercial = 5000,
  kValveComConnection = 5001,
  kValveWorkforce = 7000,
  kValveIndustrial = 8000,
  kValveIndConnection = 8001,
};

extern const cvtEnum<e_ValveId> s_cvt_e_ValveId_;  // "e_ValveId", default kValveUnknown

class goValve : public enObject {
  HX_CLASS(goValve)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  goValve();

  // Stores the id and the city and takes the city's new-city flag as the
  // recalculate flag (the layer is for subclasses).
  virtual bool Init(goCity* city, e_ValveId id, goCityLayer* layer);
  virtual bool Shutdown();
  // With the recalculate flag: the value becomes its target at once (the
  // flag stays set).
  virtual bool SimulationBegin();
  virtual int32_t QueryValveValue() const { return CurrentValue; }
  // Adding 0 changes nothing, in every subclass too: the valve manipulators
  // do not call these with 0.
  virtual bool AddToSupplyValue(int32_t n);
  virtual bool AddToDemandValue(int32_t n);
  // Closes the month: totals from the counters, counters from the initial
  // values, the value one rate-limited step toward its target.
  virtual bool EndOfMonth();

  // Bounds; the maximum never goes below the minimum nor the minimum above it.
  void SetValveMax(int32_t n) { ValveMax = n < ValveMin ? ValveMin : n; }
  void SetValveMin(int32_t n) { ValveMin = n > ValveMax ? ValveMax : n; }
  void SetEconomyModifier(float f) { EconModifier = f; }
  void SetTaxModifier(float f) { TaxModifier = f; }
  // Percentage 0-100 cut off the top of the range (larger: 100).
  void SetDemandCap(uint8_t p) { DemandCap = int8_t(p > 100 ? 100 : p); }
  // The finished month's total and the month being counted move with the
  // initial supply at once.
  void SetInitialSupplyValue(int32_t n);
  void SetRateLimited(bool on) { m_rateLimited = on; }

  e_ValveId GetID() const { return ID; }
  goCity* GetCity() const { return m_city; }
  int32_t GetTotalSupply() const { return TotalCitySupply; }
  int32_t GetTotalDemand() const { return TotalCityDemand; }
  int32_t GetCurrentSupply() const { return CurrentCitySupply; }
  int32_t GetCurrentDemand() const { return CurrentCityDemand; }
  int32_t GetValveMax() const { return ValveMax; }
  int32_t GetValveMin() const { return ValveMin; }
  uint8_t GetDemandCap() const { return uint8_t(DemandCap); }
  float GetTaxModifier() const { return TaxModifier; }
  bool GetRecalcFlag() const { return RecalcValue; }
  // The value the totals call for (cap and modifiers applied, no rate limit).
  int32_t ComputeTarget() const;

  // Registered values (public for the registration).
  e_ValveId ID;
  int32_t TotalCitySupply;
  int32_t TotalCityDemand;
  int32_t CurrentCitySupply;
  int32_t CurrentCityDemand;
  int32_t InitialSupply;
  int32_t InitialDemand;
  int32_t ValveMax;
  int32_t ValveMin;
  int32_t CurrentValue;
  bool RecalcValue;
  float EconModifier;
  float TaxModifier;
  int8_t DemandCap;

  // A saved value outside its range is brought back in (warned).
  bool _postLoadObject(gvFileIter* it, bool settings) override;

protected:
  bool m_rateLimited;
  goCity* m_city;  // not owned
};

}  // namespace Tarnwick
