// The world layer and the workforce valve.
#include "game/sim/tarnwick_goworldlayer.h"

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/core/tarnwick_random.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_layerhistory.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Links the city to a surrounding nation and splits its workforce into commercial and industrial
// demand. The world layer creates the workforce valve, sets its ratios from the growth phases and
// the residential supply, and each month updates the nation's population, the unemployment figure
// and five histories. The valve passes supply on to the commercial and industrial valves and job
// demand on to the residential one, for single amounts and for whole runs alike. Both fetch these
// valves in SimulationBegin, so nothing can be passed on before it.
HX_CLASS_IMPL_EX(goWorldLayer, "goWorldLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_VALUE("mWorldPopulation", mWorldPopulation, 0u); REG_FLAGS(1);
  REG_CHILD_FILTER("Tarnwick::goWorldLayer::PhaseEffect", CHILD_FILTER_ALLOW);
  REG_CHILD_MAP("CitySizeHistory",           m_citySize);
  REG_CHILD_MAP("NationalPopulationHistory", m_nationalPop);
  REG_CHILD_MAP("ComSizeHistory",            m_comSize);
  REG_CHILD_MAP("IndSizeHistory",            m_indSize);
  REG_CHILD_MAP("UnemploymentHistory",       m_unemploymentHistory);
}

HX_CLASS_IMPL_EX(goWorldLayer::PhaseEffect, "PhaseEffect", &goWorldLayer::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC,
                 0) {
  REG_VALUE("MinPopThousands", MinPopThousands, 0u);
  REG_VALUE("Commercial",      Commercial,      0u);
  REG_VALUE("Industrial",      Industrial,      0u);
}

HX_CLASS_IMPL_EX(goWorkforceValve, "goWorkforceValve", &Tarnwick::s_typeInfo, &goValve::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("CommercialAmmount", CommercialAmmount, 0u);
  REG_VALUE("IndustrialAmmount", IndustrialAmmount, 0u);
  REG_VALUE("CommercialRatio",   CommercialRatio,   0u);
  REG_VALUE("IndustrialRatio",   IndustrialRatio,   0u);
}

namespace {

//                                        name                          fail text                                      max  auto          colour
constexpr LayerHistorySpec kCitySize{"CitySizeHistory", "Couldn't create city size history.", 0, 100000, 1.1f, 48, 96, 32};
constexpr LayerHistorySpec kNationalPop{"NationalPopulationHistory", "Couldn't create national population history.", 0,
                                        10000, 1.1f, 160, 96, 160};
constexpr LayerHistorySpec kComSize{"ComSizeHistory", "Couldn't create commercial size history.", 0, 10000, 1.1f, 31, 64,
                                    225};
constexpr LayerHistorySpec kIndSize{"IndSizeHistory", "Couldn't create industrial size history.", 0, 10000, 1.1f, 224,
                                    160, 64};
// Unlike the other four, this history has a given maximum of 100, as unemployment is a percentage.
constexpr LayerHistorySpec kUnemployment{"UnemploymentHistory", "Couldn't create unemployment history.", 100, 0, 1.0f, 0,
                                         96, 160};

// Stops at the first valve it can't get; pointers found before that stay set, so a caller has to
// go by the result and not by the pointers.
bool takeValves(goValveLayer* layer, goValve*& res, goValve*& com, goValve*& ind) {
  if (!layer || !layer->GetValvePointer(kValveResidential, &res)) {
    TW_LOG_ERROR("Couldn't get res valve.\f");
    return false;
  }
  if (!layer->GetValvePointer(kValveCommercial, &com)) {
    TW_LOG_ERROR("Couldn't get com valve.\f");
    return false;
  }
  if (!layer->GetValvePointer(kValveIndustrial, &ind)) {
    TW_LOG_ERROR("Couldn't get ind valve.\f");
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Workforce valve

bool goWorkforceValve::Init(goCity* city, e_ValveId id, goCityLayer* layer) {
  goValve::Init(city, id, layer);
  m_valveLayer = city ? city->m_valveLayer : nullptr;
  if (!m_valveLayer) {
    TW_LOG_ERROR("Unable to obtain cITW3ValveLayer interface to valve layer.\f");
    Shutdown();
    return false;
  }
  // An even split holds until the world layer calls SetRatios.
  CommercialRatio = IndustrialRatio = 1;
  // A loaded city keeps the month's split so far: it decides where the
  // next remainders go.
  if (city->IsNewCity()) CommercialAmmount = IndustrialAmmount = 0;
  // Init clears the external demand, so SetExternalJobDemand has to come after it.
  m_externalJobDemand = 0;
  m_begun = false;
  return true;
}

bool goWorkforceValve::Shutdown() {
  m_valveLayer = nullptr;
  m_res = m_com = m_ind = nullptr;
  return goValve::Shutdown();
}

bool goWorkforceValve::SimulationBegin() {
  // The valves are fetched before the pending demand is added; otherwise it would count as supply
  // here but reach neither commercial nor industrial demand.
  if (!takeValves(m_valveLayer, m_res, m_com, m_ind)) return false;
  RecalcValue = false;  // this valve takes no start value: the request is spent
  if (m_pending) {
    m_pending = false;
    AddToSupplyValue(m_externalJobDemand);
  }
  m_begun = true;
  return true;
}

void goWorkforceValve::GiveExternalDemandOnce() {
  // Before SimulationBegin the receiving valves are not known yet, so the request is only noted
  // and SimulationBegin carries it out.
  if (m_begun)
    AddToSupplyValue(m_externalJobDemand);
  else
    m_pending = true;
}

void goWorkforceValve::SetRatios(uint32_t commercial, uint32_t industrial) {
  // Two zero ratios become 1:1, because the split divides by their sum.
  if (commercial == 0 && industrial == 0) commercial = industrial = 1;
  CommercialRatio = commercial;
  IndustrialRatio = industrial;
}

bool goWorkforceValve::AddToDemandValue(int32_t n) {
  goValve::AddToDemandValue(n);
  // With the factor 2 that the world layer sets, 10 jobs add 20 to residential demand. The product
  // is formed in 64 bits before it is cut to 32.
  if (m_res) m_res->AddToDemandValue(int32_t(int64_t(n) * m_jobToRes));
  return true;
}

bool goWorkforceValve::AddToSupplyValue(int32_t n) {
  if (n == 0) return true;
  goValve::AddToSupplyValue(n);
  // The ratios are public, registered fields and may both be 0 without passing through SetRatios.
  // The supply is then counted but not split, which avoids a division by 0.
  if (uint64_t(CommercialRatio) + IndustrialRatio == 0) return true;
  Splitter s = _splitter();
  int16_t c = 0, i = 0;
  // A negative amount lowers this valve's supply, but split takes it as 0, so the demand of the
  // other two valves does not fall.
  s.split(n, c, i);
  _keep(s);
  if (m_com) m_com->AddToDemandValue(c);
  if (m_ind) m_ind->AddToDemandValue(i);
  return true;
}

// Copies the split state so that a run can be split, and split again from the same start, without
// touching the members. The ratios must not both be 0; callers test this first.
goWorkforceValve::Splitter goWorkforceValve::_splitter() const {
  const uint64_t sum = uint64_t(CommercialRatio) + IndustrialRatio;
  return Splitter{CommercialAmmount, IndustrialAmmount, m_lastSplit,     CommercialRatio,
                  IndustrialRatio,   sum,               float(CommercialRatio) / float(sum)};
}

// Writes back what a split changes; the ratios are input only and stay as they are.
void goWorkforceValve::_keep(const Splitter& s) {
  CommercialAmmount = s.commercial;
  IndustrialAmmount = s.industrial;
  m_lastSplit = s.last;
}

inline void goWorkforceValve::Splitter::split(int32_t n, int16_t& c, int16_t& i) {
  // The parts are 16-bit values used as signed; the remainder goes to the
  // side that has had less than its due so far. The supply is taken into
  // 0..32767 first, where every part of it is a signed 16-bit value.
  const uint16_t n16 = uint16_t(n < 0 ? 0 : n > INT16_MAX ? INT16_MAX : n);
  Split& k = last;
  // The parts depend on the amount and both ratios, so a change in one of them forces a new
  // division. The zeroed first Split can't match, as the ratios are not both 0 here.
  if (k.n16 != n16 || k.commercialRatio != commercialRatio || k.industrialRatio != industrialRatio) {
    k.n16 = n16;
    k.commercialRatio = commercialRatio;
    k.industrialRatio = industrialRatio;
    k.c = int16_t(uint16_t((uint64_t(commercialRatio) * n16) / sum));
    k.i = int16_t(uint16_t((uint64_t(industrialRatio) * n16) / sum));
    // Both divisions round down, so the rest is 0 or 1: 7 at 1:1 gives 3 and 3 with a rest of 1.
    k.rest = int16_t(uint16_t(n16 - uint16_t(k.c) - uint16_t(k.i)));
  }
  c = k.c;
  i = k.i;
  if (k.rest > 0) {
    // The side that gets the rest is chosen anew each time, since it depends on the totals so far.
    // Splitting 7 twice at 1:1 from zero totals: first the share 0 is below 0.5 and commercial
    // gets 4 and 3, then 4/7 is above it and industrial gets the 4, so both end at 7.
    const uint64_t given = uint64_t(commercial) + industrial;
    const float share = given ? float(commercial) / float(given) : 0.0f;
    if (share < due)
      c = int16_t(c + k.rest);
    else
      i = int16_t(i + k.rest);
  }
  commercial += uint32_t(int32_t(c));
  industrial += uint32_t(int32_t(i));
}

// Does for a whole run what AddToSupplyValue does for each amount, and must split in the same
// order to give the same parts, since each remainder depends on the amounts before it.
void goWorkforceValve::AddSupplyRun(const Run& run) {
  AddRunTo(CurrentCitySupply, run);
  if (uint64_t(CommercialRatio) + IndustrialRatio == 0) return;
  // The split is a function of its state and the amounts: summed first, and
  // split again from the same state for a valve that needs the parts.
  const Splitter start = _splitter();
  Splitter s = start;
  Run com{nullptr, 0, 0, 0}, ind{nullptr, 0, 0, 0};
  // Reads a value for each entry of the run, which is why this valve's RunNeedsValues answers
  // true.
  for (uint32_t k = 0; k < run.count; ++k) {
    // Zero slots come from empty or departed buildings and are skipped, as AddToSupplyValue skips
    // 0.
    if (!run.values[k]) continue;
    int16_t c = 0, i = 0;
    s.split(run.values[k], c, i);
    ++com.count;
    (c > 0 ? com.up : com.down) += c;
    (i > 0 ? ind.up : ind.down) += i;
  }
  // The state is kept after the first pass alone; the second starts from the same state and would
  // end in the same one.
  _keep(s);
  ind.count = com.count;
  const bool comParts = m_com && m_com->RunNeedsValues(false, com.up, com.down);
  const bool indParts = m_ind && m_ind->RunNeedsValues(false, ind.up, ind.down);
  // The parts are written out only if a receiver asks for them. Both runs then get their values,
  // even if just one asked.
  if (comParts || indParts) {
    m_runA.resize(com.count);
    m_runB.resize(com.count);
    s = start;
    uint32_t n = 0;
    for (uint32_t k = 0; k < run.count; ++k) {
      if (!run.values[k]) continue;
      int16_t c = 0, i = 0;
      s.split(run.values[k], c, i);
      m_runA[n] = c;
      m_runB[n++] = i;
    }
    // The runs point into m_runA and m_runB, which the next run overwrites, so a receiver may read
    // them only during the call.
    com.values = m_runA.data();
    ind.values = m_runB.data();
  }
  if (m_com) m_com->AddDemandRun(com);
  if (m_ind) m_ind->AddDemandRun(ind);
}

void goWorkforceValve::AddDemandRun(const Run& run) {
  AddRunTo(CurrentCityDemand, run);
  if (!m_res) return;
  m_runA.resize(run.count);
  // Each job amount is scaled on its own and zeros stay in place, so the run passed on has as many
  // entries as the one received.
  for (uint32_t k = 0; k < run.count; ++k) m_runA[k] = int32_t(int64_t(run.values[k]) * m_jobToRes);
  m_res->AddDemandRun(MakeRun(m_runA.data(), run.count));
}

// Has to name exactly the counters that AddSupplyRun and AddDemandRun pass amounts to, because the
// valve layer uses this list to check that each counter is fed once. Valves not yet fetched are
// left out.
int goWorkforceValve::RunFeeds(bool supply, RunFeed* out) const {
  int n = 0;
  if (supply) {
    if (m_com) out[n++] = RunFeed{m_com, false};
    if (m_ind) out[n++] = RunFeed{m_ind, false};
  } else if (m_res) {
    out[n++] = RunFeed{m_res, false};
  }
  return n;
}

bool goWorkforceValve::EndOfMonth() {
  goValve::EndOfMonth();
  // Cleared before the external demand is added, so that demand is the first split in the new
  // totals: 150 at 1:1 gives 75 to each side.
  CommercialAmmount = IndustrialAmmount = 0;
  AddToSupplyValue(m_externalJobDemand);
  return true;
}

// ---------------------------------------------------------------------------
// World layer

uint32_t goWorldLayer::WorldPopulationFor(uint32_t p) {
  // For 100 people x is 150000, its remainder by 1663 is 330, and the result is 150330. From
  // 2863312 people on, x is held at the 32-bit maximum; no people give 0.
  const uint64_t wide = uint64_t(p) * 1500u;
  const uint32_t x = wide > UINT32_MAX ? UINT32_MAX : uint32_t(wide);
  const uint64_t w = uint64_t(x) + x % 1663u;
  return w > UINT32_MAX ? UINT32_MAX : uint32_t(w);
}

bool goWorldLayer::_Init(bool newCity) {
  m_newCity = newCity;
  m_valveLayer = m_city ? m_city->m_valveLayer : nullptr;
  if (!m_valveLayer) {
    TW_LOG_ERROR("Unable to obtain cITW3ValveLayer interface to valve layer.\f");
    return false;
  }
  m_residential = m_city->GetResidentialLayer();
  goValve* v = nullptr;
  if (!m_valveLayer->CreateNewValve(kValveWorkforce, &goWorkforceValve::s_typeInfo, "WorkforceValve", &v, this))
    return false;
  m_workforce = static_cast<goWorkforceValve*>(v);
  m_workforce->SetValveMax(2000);
  m_workforce->SetValveMin(-2000);
  // A factor of 0 would stop jobs from adding residential demand, so 1 takes its place.
  m_workforce->SetJobToResFactor(kJobToResFactor ? kJobToResFactor : 1);
  m_workforce->SetExternalJobDemand(kExternalJobDemand);
  m_phases.clear();
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (const PhaseEffect* p = hxCast<PhaseEffect>(c)) {
      const int64_t t = int64_t(p->MinPopThousands) * 1000;
      // Phases are keyed by their threshold in people, so of two children with the same
      // MinPopThousands the later one replaces the earlier.
      m_phases[t] = Phase{t, p->Commercial, p->Industrial};
    }
  struct Slot {
    // A reference, so that a history created in the loop lands in the layer's own member.
    goGraphInfo*& history;
    const LayerHistorySpec& spec;
  };
  for (Slot h : {Slot{m_citySize, kCitySize}, Slot{m_nationalPop, kNationalPop}, Slot{m_comSize, kComSize},
                 Slot{m_indSize, kIndSize}, Slot{m_unemploymentHistory, kUnemployment}}) {
    // A history that is already there, as in a loaded city, is kept with its data; only a missing
    // one is created. The colour is set either way.
    if (!h.history && !(h.history = CreateLayerHistory(this, h.spec))) {
      Shutdown();
      return false;
    }
    ColourLayerHistory(h.history, h.spec);
  }
  if (m_phases.isEmpty())
    TW_LOG_WARNING("^YNo growth phases; the workforce splits evenly.^^\f");
  return true;
}

bool goWorldLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  // The layer and valve pointers are only dropped here, not destroyed.
  m_valveLayer = nullptr;
  m_residential = nullptr;
  m_res = m_com = m_ind = nullptr;
  m_workforce = nullptr;
  m_phases.clear();
  return true;
}

bool goWorldLayer::SimulationBegin() {
  if (!m_valveLayer || !takeValves(m_valveLayer, m_res, m_com, m_ind)) return false;
  unsigned month = 1, day = 1, year = 1900;
  m_city->GetDate(month, day, year);
  if (year < 1900) TW_LOG_WARNING("It's earlier than you think...\f");
  // The ratios are set before the external demand is handed over, so its split already follows the
  // current phase.
  SetCurrentPhase();
  if (m_newCity && m_workforce) m_workforce->GiveExternalDemandOnce();
  if (m_newCity) mWorldPopulation = WorldPopulationFor(m_residential ? m_residential->GetPopulation() : 0);
  // Cleared once used, so a second start neither gives the external demand again nor resets the
  // nation.
  m_newCity = false;
  return cLayerAgent::SimulationBegin();
}

bool goWorldLayer::Simulate(tExecutionInterval k) {
  if (k != kExecutionInterval_Month) return false;
  EndOfMonth();
  return true;
}

void goWorldLayer::SetCurrentPhase() {
  if (!m_workforce || !m_res) return;
  const int64_t v = m_res->GetTotalSupply();
  const auto* first = m_phases.getFirst();
  if (!first) {
    m_workforce->SetRatios(1, 1);
    return;
  }
  // Below the first phase: its ratios. Between two phases: from the lower
  // toward the upper one, falling as well as rising.
  if (v < first->value.threshold) {
    m_workforce->SetRatios(first->value.commercial, first->value.industrial);
    return;
  }
  const auto* lo = first;
  // Looks for the first phase above v, with lo the last one at or below it. This relies on the map
  // being walked in rising order of threshold.
  for (const auto* up = first->next; up; lo = up, up = up->next) {
    if (up->value.threshold <= v) continue;
    // Thresholds are unique keys and rise along the walk, so the span is above 0 and can be
    // divided by.
    const int64_t span = up->value.threshold - lo->value.threshold;
    const int64_t off = v - lo->value.threshold;
    auto lerp = [&](uint32_t a, uint32_t b) {
      // With a weight of 40 at 20000 people and 80 at 60000, 30000 people give 40 + 10000 * 40 /
      // 40000 = 50. The signed 64-bit difference lets a weight fall too: from 80 to 40 the same
      // point gives 70.
      return uint32_t(int64_t(a) + (off * (int64_t(b) - int64_t(a))) / span);
    };
    m_workforce->SetRatios(lerp(lo->value.commercial, up->value.commercial),
                           lerp(lo->value.industrial, up->value.industrial));
    return;
  }
  // At or above the last threshold, the last phase's ratios hold without change.
  m_workforce->SetRatios(lo->value.commercial, lo->value.industrial);
}

void goWorldLayer::EndOfMonth() {
  SetCurrentPhase();
  const uint32_t p = m_residential ? m_residential->GetPopulation() : 0;
  // The nation grows until it passes a billion, then turns back below it;
  // from twice that on the turn-back would fall below 0 and stops there.
  const int64_t g = int64_t((uint64_t(mWorldPopulation) * 1000067u) / 1000000u);
  // A nation of 1000000 grows to 1000067. A g of 1000000500 is mirrored to 999999500 plus the
  // random draw.
  int64_t next = g;
  if (g > 1000000000) next = int64_t(RandomUint32Uniform(5013, Math::mtState)) + 2000000000 - g;
  if (next < 0) next = 0;
  // A city larger than its nation would make no sense, so the nation is then derived anew from the
  // city.
  mWorldPopulation = p > next ? WorldPopulationFor(p) : uint32_t(next);
  // Unemployment.
  m_unemployment = 0;
  const int64_t R = m_res ? m_res->GetTotalSupply() : 0;
  if (R > 0 && m_residential && m_workforce) {
    const int64_t workers = int64_t(m_residential->GetWorkforcePopPct() * float(R));
    const int64_t jobs = m_workforce->GetTotalDemand();
    // 1000 workers and 600 jobs give 400 * 100 / 2000 = 20. While there is at least one job the
    // result stays below 50; with none it jumps to 100.
    if (workers > jobs) m_unemployment = jobs <= 0 ? 100u : uint32_t(((workers - jobs) * 100) / (2 * workers));
  }
  unsigned month = 1, day = 1, year = 1900;
  if (m_city) m_city->GetDate(month, day, year);
  const auto supply = [](const goValve* v) { return v ? int64_t(v->GetTotalSupply()) : 0; };
  // The histories take unsigned values, so a negative supply is recorded as 0 instead of wrapping
  // to a huge number.
  const auto clampU32 = [](int64_t v) { return uint32_t(v < 0 ? 0 : v > int64_t(UINT32_MAX) ? UINT32_MAX : v); };
  PushLayerHistory(m_nationalPop, mWorldPopulation, month, year);
  PushLayerHistory(m_citySize, clampU32(supply(m_res) + supply(m_com) + supply(m_ind)), month, year);
  PushLayerHistory(m_comSize, clampU32(supply(m_com)), month, year);
  PushLayerHistory(m_indSize, clampU32(supply(m_ind)), month, year);
  PushLayerHistory(m_unemploymentHistory, m_unemployment, month, year);
}

}  // namespace Tarnwick
