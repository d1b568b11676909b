// The valve layer's buildings: each class's manipulator, the flat records of
// the buildings kept by their join, leave and state events with the sums the
// month needs, and the month itself.
#include <algorithm>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_valvemanipulator.h"

namespace Tarnwick {

namespace {

// Keeps a flat record of each joined building that has effects, in buckets by execution interval,
// and turns these records into the month's additions to valves, tax totals and the density grid.
// Joining, leaving and changes of occupancy go through _sum, which adds or takes back a record's
// share, so the totals follow the buildings between months. BuildingsMonth applies the totals when
// _sumsHold accepts them, else it applies the buildings in turn. Records, owners and each run's
// slots share one index per bucket and have to grow, move and shrink together.
constexpr uint32_t kSlotBits = 24;  // a record's place: bucket above, index below
constexpr uint32_t kIndexMask = (1u << kSlotBits) - 1;

uint8_t saturate(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

// --- classes ------------------------------------------------------------------

int32_t goValveLayer::_runOf(goValve* valve, bool supply) {
  // The result is an index and not a pointer, because a later push_back may move the elements of
  // m_runs.
  for (size_t i = 0; i < m_runs.size(); ++i)
    if (m_runs[i].valve == valve && m_runs[i].supply == supply) return int32_t(i);
  Run run{valve, supply, {0, 0, 0}, {0, 0, 0}, {}};
  // A run made after buildings have joined needs a zero slot for each existing record, or its
  // slots would no longer line up with m_records.
  for (int b = 0; b < kBuckets; ++b) run.slots[b].assign(m_records[b].size(), 0);
  m_runs.push_back(std::move(run));
  return int32_t(m_runs.size() - 1);
}

// Binds a class once and returns the same manipulator afterwards; a class without effects yields
// null. BuildingJoined only looks classes up, so a building whose class was not bound before gets
// no record.
ValveManipulator* goValveLayer::_bindClass(const Class* cls) {
  if (ValveManipulator** known = m_manipulators.find(cls)) return *known;
  if (!_effectsOf(cls)) return nullptr;
  ValveManipulator* manipulator = new ValveManipulator;
  manipulator->Init(this);
  manipulator->SetID(cls);
  m_manipulators[cls] = manipulator;
  return manipulator;
}

// --- records ------------------------------------------------------------------

void goValveLayer::BuildingJoined(goBuilding* b) {
  // A building that already carries a pass has a record; a second one would count it twice.
  if (!b || b->m_valvePass) return;
  ValveManipulator* const* fx = m_manipulators.find(b->getClass());
  if (!fx || !*fx || (*fx)->GetPairs().empty()) return;
  // A building without cells adds nothing (its multiplier is 0).
  const uint32_t sx = b->SizeInCellsX(), sz = b->SizeInCellsZ();
  if (!sx || !sz) return;
  uint32_t x = 0, z = 0;
  b->GetLocationInCellCoords(x, z);
  // The list the building ran in: its own interval, at most monthly.
  const tExecutionInterval own = b->MinimumExecutionInterval();
  const int bucket = own < kExecutionInterval_Month ? int(own) : int(kExecutionInterval_Month);
  std::vector<Record>& records = m_records[bucket];
  // The index has to fit in the low 24 bits of the slot; beyond that it would spill into the
  // bucket number.
  if (records.size() >= kIndexMask) return;
  const uint32_t index = uint32_t(records.size());
  b->m_valvePass = this;
  // Bucket 2 with index 5 is stored as 0x02000005; BuildingLeft and BuildingStateChanged take it
  // apart again.
  b->m_valveSlot = (uint32_t(bucket) << kSlotBits) | index;
  records.push_back(Record{*fx, uint16_t(x), uint16_t(z), uint8_t(sx), uint8_t(sz), uint8_t(sx * sz),
                           uint8_t(b->IsOccupied() ? 1 : 0)});
  m_owners[bucket].push_back(b);
  // Each run gets its zero slot before _sum runs, since _sum writes to slots[bucket][index]. An
  // empty building keeps its record and adds nothing until it is occupied.
  for (Run& run : m_runs) run.slots[bucket].push_back(0);
  if (records.back().occupied) _sum(records.back(), bucket, index, 1);
}

// Adds a record's share with sign 1 and takes it back with -1. The two cancel only if position,
// size and manipulator are the same both times, so a record must not change them while it is
// counted.
void goValveLayer::_sum(const Record& r, int bucket, uint32_t index, int64_t sign) {
  const int64_t area = int64_t(r.sx) * r.sz;
  for (const ValveManipulator::Pair& e : r.fx->GetPairs()) {
    const int32_t supply = int32_t(int64_t(e.supply) * r.multiplier), demand = int32_t(int64_t(e.demand) * r.multiplier);
    if (supply) {
      // The sign of the amount, not of the change, picks up or down: a supply of -3 with
      // multiplier 4 puts -12 into down, and the removal puts 12 back into down.
      Run& run = m_runs[e.supplyRun];
      (supply > 0 ? run.up : run.down)[bucket] += sign * supply;
      // A slot is set, not added to, so it holds a single amount per record and run.
      run.slots[bucket][index] = sign > 0 ? supply : 0;
    }
    if (demand) {
      Run& run = m_runs[e.demandRun];
      (demand > 0 ? run.up : run.down)[bucket] += sign * demand;
      run.slots[bucket][index] = sign > 0 ? demand : 0;
    }
    if (e.taxZone >= 0) {
      const int64_t amount = int64_t(e.supply) * area;
      (amount > 0 ? m_taxUp : m_taxDown)[e.taxZone] += sign * amount;
    }
    if (!e.density) continue;
    // Counts the negative densities now in the sums; while there is one, _sumsHold refuses,
    // because saturated additions then depend on their order.
    if (e.density < 0) m_negativeDensity += sign;
    // Cells past the edge of the grid are cut off, on removal just as on adding.
    const uint32_t x1 = std::min<uint32_t>(r.x + r.sx, m_densityWidth);
    const uint32_t z1 = std::min<uint32_t>(r.z + r.sz, m_densityHeight);
    for (uint32_t x = r.x; x < x1; ++x)
      for (uint32_t z = r.z; z < z1; ++z) {
        const size_t c = size_t(x) * m_densityHeight + z;
        // The sum stays uncapped so that a removal is exact: 200 and 100 give 300, shown as 255,
        // and when the 200 leaves, 100 remains. Taking 200 from the capped value would leave 55.
        m_densitySum[c] = int32_t(m_densitySum[c] + sign * e.density);
        m_densityAdd[c] = saturate(m_densitySum[c]);
      }
  }
}

void goValveLayer::BuildingLeft(goBuilding* b) {
  if (!b || b->m_valvePass != this) return;
  const int bucket = int(b->m_valveSlot >> kSlotBits);
  const uint32_t index = b->m_valveSlot & kIndexMask;
  b->m_valvePass = nullptr;
  b->m_valveSlot = 0;
  // The share is taken back while fx is still set, since _sum reads the pairs through it.
  if (m_records[bucket][index].occupied) _sum(m_records[bucket][index], bucket, index, -1);
  // The emptied record stays in place, so the slots held by the other buildings remain valid until
  // _compact.
  m_records[bucket][index].fx = nullptr;
  m_owners[bucket][index] = nullptr;
  // Compaction waits for 64 gaps that make up at least half the bucket: with 100 records it comes
  // at the 64th departure, with 200 at the 100th.
  if (++m_left[bucket] >= 64 && m_left[bucket] * 2 >= m_records[bucket].size()) _compact(bucket);
}

void goValveLayer::BuildingStateChanged(goBuilding* b) {
  if (!b || b->m_valvePass != this) return;
  const int bucket = int(b->m_valveSlot >> kSlotBits);
  const uint32_t index = b->m_valveSlot & kIndexMask;
  Record& r = m_records[bucket][index];
  const uint8_t occupied = b->IsOccupied() ? 1 : 0;
  // Without a real change of occupancy the share would be added or taken back twice.
  if (occupied == r.occupied) return;
  r.occupied = occupied;
  _sum(r, bucket, index, occupied ? 1 : -1);
}

uint32_t goValveLayer::GetBuildingCount() const {
  uint32_t n = 0;
  for (int i = 0; i < kBuckets; ++i) n += uint32_t(m_records[i].size()) - m_left[i];
  return n;
}

void goValveLayer::_compact(int bucket) {
  std::vector<Record>& records = m_records[bucket];
  std::vector<goBuilding*>& owners = m_owners[bucket];
  size_t kept = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].fx) continue;
    // kept never passes i, so the copy overwrites nothing still unread, and the buildings keep
    // their joining order.
    records[kept] = records[i];
    owners[kept] = owners[i];
    for (Run& run : m_runs) run.slots[bucket][kept] = run.slots[bucket][i];
    // The building's own slot has to follow its record, or its next event would reach another
    // building's record.
    owners[kept]->m_valveSlot = (uint32_t(bucket) << kSlotBits) | uint32_t(kept);
    ++kept;
  }
  records.resize(kept);
  owners.resize(kept);
  for (Run& run : m_runs) run.slots[bucket].resize(kept);
  m_left[bucket] = 0;
}

void goValveLayer::_dropRecords() {
  for (int i = 0; i < kBuckets; ++i) {
    // Buildings still present are detached, so a later leave event does nothing and they can join
    // again.
    for (goBuilding* b : m_owners[i])
      if (b) b->m_valvePass = nullptr, b->m_valveSlot = 0;
    m_records[i].clear();
    m_owners[i].clear();
    m_left[i] = 0;
  }
  for (Run& run : m_runs)
    for (int b = 0; b < kBuckets; ++b) {
      run.up[b] = run.down[b] = 0;
      run.slots[b].clear();
    }
  m_densitySum.assign(m_densitySum.size(), 0);
  m_densityAdd.assign(m_densityAdd.size(), 0);
  m_negativeDensity = 0;
  for (int z = 0; z < 3; ++z) m_taxUp[z] = m_taxDown[z] = 0;
}

// --- the month ----------------------------------------------------------------

bool goValveLayer::_runsAreIndependent() const {
  // Each counter is fed once: by the buildings directly, or by the one valve
  // passing additions on. A valve that does not describe what it passes on
  // is not known to be fed once.
  struct Fed {
    const goValve* valve;
    bool supply;
  };
  Fed fed[64];
  int count = 0;
  auto seen = [&](const goValve* v, bool supply) {
    for (int i = 0; i < count; ++i)
      if (fed[i].valve == v && fed[i].supply == supply) return true;
    return false;
  };
  for (const Run& r : m_runs) {
    if (seen(r.valve, r.supply) || count >= 64) return false;
    fed[count++] = Fed{r.valve, r.supply};
  }
  // count grows inside the loop, so valves found as receivers are asked for their own receivers
  // too.
  for (int i = 0; i < count; ++i) {
    goValve::RunFeed feeds[goValve::kMaxRunFeeds];
    const int n = fed[i].valve->RunFeeds(fed[i].supply, feeds);
    if (n < 0) return false;
    for (int k = 0; k < n; ++k) {
      // If buildings add to commercial demand directly and the workforce valve passes demand there
      // as well, that counter is met twice and the sums are refused.
      if (!feeds[k].valve || seen(feeds[k].valve, feeds[k].supply) || count >= 64) return false;
      fed[count++] = Fed{feeds[k].valve, feeds[k].supply};
    }
  }
  return true;
}

bool goValveLayer::_sumsHold() const {
  if (m_repeats || m_negativeDensity) return false;
  // _monthFromSums adds the grids by plain index, which matches cells only when both have the same
  // shape.
  if (m_working.IsValid() && (m_working.Width() != m_densityWidth || m_working.Height() != m_densityHeight)) return false;
  const uint32_t scratch[3] = {mpTaxableResidentialDensityScratch, mpTaxableCommercialDensityScratch,
                               mpTaxableIndustrialDensityScratch};
  // Up and down are tested apart, as the extremes that some order of additions could reach: a
  // scratch of 10 with up 5 and down -12 ends at 3, yet down alone gives -2 and is refused.
  for (int z = 0; z < 3; ++z)
    if (scratch[z] + m_taxUp[z] > int64_t(UINT32_MAX) || scratch[z] + m_taxDown[z] < 0) return false;
  return _runsAreIndependent();
}

void goValveLayer::BuildingsMonth() {
  if (!GetBuildingCount()) return;
  if (_sumsHold())
    _monthFromSums();
  else
    _monthOneByOne();
}

void goValveLayer::_monthOneByOne() {
  // The simulator ran its month list first, then the weekly and daily ones.
  for (int bucket = kBuckets - 1; bucket >= 0; --bucket)
    for (size_t i = 0; i < m_records[bucket].size(); ++i) {
      // Gaps left by departed buildings have no fx, and their owner is null.
      const Record& r = m_records[bucket][i];
      if (r.fx && r.occupied) r.fx->Apply(m_owners[bucket][i]);
    }
}

void goValveLayer::_monthFromSums() {
  // Every density is 0 or more: adding a cell's densities one by one with
  // saturation adds their sum held to 255.
  if (m_working.IsValid()) {
    uint8_t* working = const_cast<uint8_t*>(m_working.Data());
    const uint8_t* add = m_densityAdd.data();
    const size_t n = m_densityAdd.size();
    for (size_t i = 0; i < n; ++i) {
      const uint32_t v = uint32_t(working[i]) + add[i];
      working[i] = uint8_t(v > 255 ? 255 : v);
    }
  }
  uint32_t* scratch[3] = {&mpTaxableResidentialDensityScratch, &mpTaxableCommercialDensityScratch,
                          &mpTaxableIndustrialDensityScratch};
  for (int z = 0; z < 3; ++z) *scratch[z] = uint32_t(*scratch[z] + m_taxUp[z] + m_taxDown[z]);
  // Counter by counter, each run in the buildings' order: the sums where they
  // do, else the records' additions list by list.
  for (Run& r : m_runs) {
    int64_t up = 0, down = 0;
    for (int b = 0; b < kBuckets; ++b) up += r.up[b], down += r.down[b];
    if (!up && !down) continue;
    // A valve that can work from the totals gets a single run without values; the others get the
    // slots of each bucket, monthly first as in _monthOneByOne.
    if (!r.valve->RunNeedsValues(r.supply, up, down)) {
      const goValve::Run run{nullptr, 0, up, down};
      r.supply ? r.valve->AddSupplyRun(run) : r.valve->AddDemandRun(run);
      continue;
    }
    for (int b = kBuckets - 1; b >= 0; --b) {
      if (!r.up[b] && !r.down[b]) continue;
      const goValve::Run run{r.slots[b].data(), uint32_t(r.slots[b].size()), r.up[b], r.down[b]};
      r.supply ? r.valve->AddSupplyRun(run) : r.valve->AddDemandRun(run);
    }
  }
}

}  // namespace Tarnwick
