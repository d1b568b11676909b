// Demand valves: registration, the month step with its rate limit, and the
// repair of saved values out of range.
#include "game/sim/tarnwick_govalve.h"

#include <cstdlib>
#include <typeinfo>

#include "game/city/tarnwick_gocity.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

const cvtEnum<e_ValveId> s_cvt_e_ValveId_("e_ValveId", kValveUnknown,
                                          {{"kValveUnknown", kValveUnknown},
                                           {"kValveResidential", kValveResidential},
                                           {"kValveRecreation", kValveRecreation},
                                           {"kValveCommercial", kValveCommercial},
                                           {"kValveComConnection", kValveComConnection},
                                           {"kValveWorkforce", kValveWorkforce},
                                           {"kValveIndustrial", kValveIndustrial},
                                           {"kValveIndConnection", kValveIndConnection},
                                           {"kValveGarbage", e_ValveId(int32_t(2731141153u))}});

HX_CLASS_IMPL_EX(goValve, "goValve", &Tarnwick::s_typeInfo, &enObject::s_typeInfo, HX_ALLOC, 0) {
  //        name                 member             default
  REG_ENUM ("ID",                ID,                s_cvt_e_ValveId_, kValveUnknown); REG_FLAGS(1);
  REG_VALUE("TotalCitySupply",   TotalCitySupply,   0);
  REG_VALUE("TotalCityDemand",   TotalCityDemand,   0);
  REG_VALUE("CurrentCitySupply", CurrentCitySupply, 0);
  REG_VALUE("CurrentCityDemand", CurrentCityDemand, 0);
  REG_VALUE("EconMofifier",      EconModifier,      0.0f);
  REG_VALUE("TaxModifier",       TaxModifier,       0.0667f);
  REG_VALUE("DemandCap",         DemandCap,         int8_t(0));
  REG_VALUE("CurrentValue",      CurrentValue,      0);
  REG_VALUE("RecalcValue",       RecalcValue,       false);
  REG_VALUE("InitialSupply",     InitialSupply,     0);
  REG_VALUE("InitialDemand",     InitialDemand,     0);
}

namespace {

int32_t clampTo(int64_t v, int32_t lo, int32_t hi) {
  // The maximum is compared first.
  if (v > hi) return hi;
  if (v < lo) return lo;
  return (int32_t)v;
}

}  // namespace

goValve::goValve()
    : ID(kValveUnknown),
      TotalCitySupply(0),
      TotalCityDemand(0),
      CurrentCitySupply(0),
      CurrentCityDemand(0),
      InitialSupply(0),
      InitialDemand(0),
      ValveMax(0),
      ValveMin(0),
      CurrentValue(0),
      RecalcValue(true),
      EconModifier(0.0f),
      TaxModifier(0.0f),
      DemandCap(0),
      m_rateLimited(true),
      m_city(nullptr) {}

bool goValve::Init(goCity* city, e_ValveId id, goCityLayer*) {
  ID = id;
  m_city = city;
  RecalcValue = city && city->IsNewCity();
  return true;
}

bool goValve::Shutdown() {
  m_city = nullptr;
  return true;
}

bool goValve::SimulationBegin() {
  if (RecalcValue) {
    // A one-shot: once taken, the flag is spent, so a save made after the
    // start carries the value the city runs with and not a stale request.
    CurrentValue = ComputeTarget();
    RecalcValue = false;
  } else if (CurrentValue > ValveMax || CurrentValue < ValveMin) {
    TW_LOG_WARNING("^YValve %d: the saved value %d is outside %d..%d.^^\f", (int)ID,
                            CurrentValue, ValveMin, ValveMax);
    CurrentValue = clampTo(CurrentValue, ValveMin, ValveMax);
  }
  return true;
}

// Counters saturate: a connection or recreation valve's sums come near the
// ends of the 32-bit range.
bool goValve::AddToSupplyValue(int32_t n) {
  CurrentCitySupply = clampTo(int64_t(CurrentCitySupply) + n, INT32_MIN, INT32_MAX);
  return true;
}

bool goValve::AddToDemandValue(int32_t n) {
  CurrentCityDemand = clampTo(int64_t(CurrentCityDemand) + n, INT32_MIN, INT32_MAX);
  return true;
}

goValve::Run goValve::MakeRun(const int32_t* values, uint32_t count) {
  Run run{values, count, 0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t v = values[i];
    run.up += v > 0 ? v : 0;
    run.down += v < 0 ? v : 0;
  }
  return run;
}

void goValve::AddRunTo(int32_t& counter, const Run& run) {
  // Every partial sum lies between the start plus the negative terms and the
  // start plus the positive ones: when both fit, nothing saturates on the
  // way and the sum is the result.
  if (Fits(counter, run.up, run.down)) {
    counter = int32_t(counter + run.up + run.down);
    return;
  }
  for (uint32_t i = 0; i < run.count; ++i) counter = clampTo(int64_t(counter) + run.values[i], INT32_MIN, INT32_MAX);
}

void goValve::AddSupplyRun(const Run& run) {
  if (typeid(*this) == typeid(goValve)) return AddRunTo(CurrentCitySupply, run);
  for (uint32_t i = 0; i < run.count; ++i) AddToSupplyValue(run.values[i]);
}

void goValve::AddDemandRun(const Run& run) {
  if (typeid(*this) == typeid(goValve)) return AddRunTo(CurrentCityDemand, run);
  for (uint32_t i = 0; i < run.count; ++i) AddToDemandValue(run.values[i]);
}

bool goValve::RunNeedsValues(bool supply, int64_t up, int64_t down) const {
  return typeid(*this) != typeid(goValve) || !Fits(supply ? CurrentCitySupply : CurrentCityDemand, up, down);
}

int goValve::RunFeeds(bool, RunFeed*) const { return typeid(*this) == typeid(goValve) ? 0 : -1; }

void goValve::SetInitialSupplyValue(int32_t n) {
  // The month being counted started from the old initial supply: it moves
  // too, or the first month of a new city would close without it.
  TotalCitySupply = clampTo(int64_t(TotalCitySupply) + n - InitialSupply, INT32_MIN, INT32_MAX);
  CurrentCitySupply = clampTo(int64_t(CurrentCitySupply) + n - InitialSupply, INT32_MIN, INT32_MAX);
  InitialSupply = n;
}

int32_t goValve::ComputeTarget() const {
  // In 64 bits: a connection valve's net and range span the whole 32-bit line.
  const int64_t net = int64_t(TotalCityDemand) - TotalCitySupply;
  const int32_t base = clampTo(net, ValveMin, ValveMax);
  const float term = float(ValveMax) * (EconModifier + TaxModifier);
  const int64_t t = term >= 2147483647.0f ? INT32_MAX : term <= -2147483648.0f ? INT32_MIN : int64_t(term);
  const int32_t v = clampTo(int64_t(base) + t, ValveMin, ValveMax);
  const int64_t ceiling = int64_t(ValveMax) - (int64_t(ValveMax) * DemandCap) / 100;
  int64_t target = ceiling < v ? ceiling : v;
  if (target < ValveMin) target = ValveMin;
  return (int32_t)target;
}

bool goValve::EndOfMonth() {
  TotalCitySupply = CurrentCitySupply;
  TotalCityDemand = CurrentCityDemand;
  CurrentCityDemand = InitialDemand;
  CurrentCitySupply = InitialSupply;
  const int32_t target = ComputeTarget();
  if (!m_rateLimited) {
    CurrentValue = target;
    return true;
  }
  const int64_t step = ((int64_t(ValveMax) - ValveMin) * 7) / 100;
  const int64_t diff = int64_t(target) - CurrentValue;
  const int64_t old = CurrentValue;
  int64_t next;
  if (-step < diff && diff < step) {
    next = target;
  } else if (diff > 0) {
    next = old + step;
    if (target > 0 && old < 0 && next < 0) next = 0;
  } else {
    next = old - step;
    if (target < 0 && old > 0 && next > 0) next = 0;
  }
  CurrentValue = clampTo(next, INT32_MIN, INT32_MAX);
  return true;
}

bool goValve::_postLoadObject(gvFileIter* it, bool settings) {
  if (DemandCap < 0 || DemandCap > 100) {
    TW_LOG_WARNING("^YValve %d: DemandCap %d is outside 0..100.^^\f", (int)ID,
                            (int)DemandCap);
    DemandCap = DemandCap < 0 ? 0 : 100;
  }
  return enObject::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
