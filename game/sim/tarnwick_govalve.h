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
  // With the recalculate flag: the value becomes its target at once and the
  // flag is cleared, so that a later start or a save keeps the value the
  // city runs with. Without it a saved value outside the bounds is brought
  // back inside them.
  virtual bool SimulationBegin();
  virtual int32_t QueryValveValue() const { return CurrentValue; }
  // Adding 0 changes nothing, in every subclass too: the valve manipulators
  // do not call these with 0.
  virtual bool AddToSupplyValue(int32_t n);
  virtual bool AddToDemandValue(int32_t n);
  // Additions in order with the sums of their positive and negative terms.
  struct Run {
    const int32_t* values;  // may be null where RunNeedsValues answered false
    uint32_t count;
    int64_t up, down;
  };
  // Adds a run exactly as AddToSupplyValue (AddToDemandValue) on each value
  // in turn would: the buildings' month hands a valve all its additions at
  // once. A plain valve adds the sum when no partial sum can leave the
  // 32-bit range; a subclass adds one by one unless it overrides.
  virtual void AddSupplyRun(const Run& run);
  virtual void AddDemandRun(const Run& run);
  // Whether a run with these sums needs its values (false: the sums do).
  virtual bool RunNeedsValues(bool supply, int64_t up, int64_t down) const;
  // The sums of a run's values.
  static Run MakeRun(const int32_t* values, uint32_t count);
  // A valve whose additions also add to another valve's supply or demand.
  struct RunFeed {
    goValve* valve;
    bool supply;
  };
  static constexpr int kMaxRunFeeds = 2;
  // The valves this valve's supply (or demand) additions also add to, at most
  // kMaxRunFeeds written to out; -1 when this class does not describe them.
  virtual int RunFeeds(bool supply, RunFeed* out) const;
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
  // Adds a run to one counter with the saturation of the single additions.
  static void AddRunTo(int32_t& counter, const Run& run);
  static bool Fits(int32_t counter, int64_t up, int64_t down) {
    return counter + up <= INT32_MAX && counter + down >= INT32_MIN;
  }

  bool m_rateLimited;
  goCity* m_city;  // not owned
};

}  // namespace Tarnwick
