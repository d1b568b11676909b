// The road-vehicle producer and its ".vat" attribute.
#include "street_sim/SSVehicleProducer.h"

#include <cmath>
#include <cstdlib>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "math/Math.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/SSVehicleAttrib.h"

// Keeps a weighted table of vehicle kinds for each grid of the city and uses it to hold a live
// count near a target worked out from traffic. The static setup must run before Init, which sizes
// the tables by the grid count found there. Mixes enter and leave a table through AddAttribute and
// RemoveAttribute, and both end in UpdateFrequencies, which keeps the running sums that a draw
// walks. Recompute sets the target and average density; Tick then searches the rectangle for
// tiles, and each placing draws a kind, loads its attribute and counts the vehicle until
// VehicleDisappears.
HX_CLASS_IMPL_EX(SSVehicleProducerAttrib, "SSVehicleProducerAttrib", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
SS_ATTRIB_INFO_IMPL(SSVehicleProducerAttrib)
HX_CLASS_IMPL_EX(SSVehicleProducer, "SSVehicleProducer", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}

uint32_t SSVehicleProducer::sCellCountXMinus1 = 0;
uint32_t SSVehicleProducer::sCellCountZMinus1 = 0;
uint32_t SSVehicleProducer::sNumGridsX = 0;
uint32_t SSVehicleProducer::sNumTotGrids = 0;
Tarnwick::goOccupantManager* SSVehicleProducer::spOccMan = nullptr;
SSStrtSimLayer* SSVehicleProducer::spStrtSimLayer = nullptr;
Tarnwick::goTrafficLayer* SSVehicleProducer::spTrafficLayer = nullptr;

namespace {
// Frequencies are kept × 10,000 in 32-bit tables: the file's values are
// limited so that a table's sum stays far below 2^31.
constexpr int kMaxVatFrequency = 100000;
// The sum each table is scaled towards. File frequencies adding up to 1,000 reach it exactly,
// since each is stored times 10,000.
constexpr int32_t kNormalTotal = 10000000;
}  // namespace

// ---------------------------------------------------------------------------
// Attribute

bool SSVehicleProducerAttrib::SerialRead(HX_FILE* file, HX_FILE_REF source) {
  SSAttribText in(file, source, "SSVehicleProducerAttrib::SerialRead()");
  int head[2] = {0, 0};
  if (!in.NextInts(head, 2, "the weight and count line is missing")) return false;
  // The file holds thousandths, so 1500 becomes a weight of 1.5.
  m_weight = float(head[0] / 1000.0);
  if (!(m_weight > 0.0f)) return in.Fail("the weight is not above 0");
  if (head[1] < 1 || head[1] > SSAttribText::kMaxCount) return in.Fail("the entry count is out of range");
  // A second read replaces the entries instead of adding to them. A false return further down
  // leaves the new weight and the entries read so far in place.
  m_entries.clear();
  for (int i = 0; i < head[1]; ++i) {
    int v[4] = {0, 0, 0, 0};
    if (!in.NextInts(v, 4, "an entry line is missing or short")) return false;
    if (v[0] <= 0 || v[0] > kMaxVatFrequency) return in.Fail("a frequency is not in 1 to 100000");
    // The second and third numbers must be present for the line to count as complete, but they are
    // not kept.
    m_entries.push_back({uint32_t(v[0]) * 10000u, uint32_t(v[3])});
  }
  return true;
}

bool SSVehicleProducerAttrib::GetAVehicleType(HX_FILE_REF& file) const {
  // Also keeps the draw below from being asked for a range of zero.
  if (m_entries.empty()) return false;
  const uint32_t i = RandomUint32Uniform(uint32_t(m_entries.size()), SSStrtSimLayer::Random());
  file = SSStrtSimLayer::MakeVehicleAttribPath(m_entries[i].vehicleId);
  return true;
}

// ---------------------------------------------------------------------------
// Class-wide

bool SSVehicleProducer::CitySpecificStaticInit(Tarnwick::goCity* city) {
  sCellCountXMinus1 = city->CellCountX() - 1;
  sCellCountZMinus1 = city->CellCountZ() - 1;
  // Rounded up, so that every cell of a city whose side is not a multiple
  // of 32 falls in a grid of its own row.
  sNumGridsX = (city->CellCountX() + 31) / 32;
  // A city of 64 x 100 cells has 2 grids across and 4 down, so 8 in all; cell (40, 70) then falls
  // in grid 1 + 2 * 2 = 5.
  sNumTotGrids = sNumGridsX * ((city->CellCountZ() + 31) / 32);
  spOccMan = city->GetOccupantManager(0);
  spStrtSimLayer = city->GetStreetSimLayer();
  spTrafficLayer = city->m_trafficLayer;
  return true;
}

// Only the pointers are dropped, not what they point to. The methods that use them test for null
// first, so density reads give 0 and searches place nothing afterwards.
bool SSVehicleProducer::CitySpecificStaticShutdown() {
  spOccMan = nullptr;
  spStrtSimLayer = nullptr;
  spTrafficLayer = nullptr;
  return true;
}

// ---------------------------------------------------------------------------
// Life

SSVehicleProducer::~SSVehicleProducer() { Shutdown(); }

// Every grid starts from the same global mix, and buildings are added on top. Without a global
// attribute the tables stay empty, and a grid yields no ordinary vehicle until a building brings a
// mix.
bool SSVehicleProducer::Init(const AssetPtr<SSVehicleProducerAttrib>& global) {
  m_weights.assign(sNumTotGrids, 0.0f);
  m_tables.assign(sNumTotGrids, tTable());
  m_totals.assign(sNumTotGrids, 0);
  if (const SSVehicleProducerAttrib* a = global.get())
    for (uint32_t g = 0; g < sNumTotGrids; ++g) AddAttribute(g, a);
  m_initialised = true;
  return true;
}

void SSVehicleProducer::Shutdown() {
  // Comes before the initialised test so that loaded kinds are let go even if Init never ran. A
  // repeated call, such as the destructor's, finds nothing left to do.
  for (auto& [id, attrib] : m_kinds) attrib.release();
  m_kinds.clear();
  if (!m_initialised) return;
  m_initialised = false;
  m_weights.clear();
  m_tables.clear();
  m_totals.clear();
}

// ---------------------------------------------------------------------------
// Kind tables

void SSVehicleProducer::AddAttribute(uint32_t grid, const SSVehicleProducerAttrib* attrib) {
  // The size test also turns calls made before Init or after Shutdown into no-ops, as the tables
  // are then empty.
  if (!attrib || grid >= m_tables.size()) return;
  const float W = m_weights[grid], c = attrib->Weight();
  float entryScale = 1.0f, rescale = 1.0f;
  if (W == 0.0f) {
    m_weights[grid] = c;
  } else {
    // The new entries are scaled against the old weight, then the whole table shrinks by W / (W +
    // c). With W = 3 and c = 1, an entry of 3,000,000 goes in as 1,000,000 and ends at 750,000, a
    // quarter of its own value, while the old kinds keep three quarters of theirs.
    entryScale = c / W;
    m_weights[grid] = W + c;
    rescale = W / (W + c);
  }
  tTable& table = m_tables[grid];
  for (int i = 0; i < attrib->EntryCount(); ++i) {
    const SSVehicleProducerAttrib::tEntry& e = attrib->Entry(i);
    const int32_t amount = int32_t(float(e.frequency) * entryScale);
    auto it = table.find(int32_t(e.vehicleId));
    if (it != table.end()) {
      // Summed in 64 bits and capped, because two large 32-bit frequencies could overflow.
      const int64_t sum = int64_t(it->second.frequency) + amount;
      it->second.frequency = int32_t(sum > INT32_MAX ? INT32_MAX : sum);
    } else {
      // The -1 is a placeholder; UpdateFrequencies fills in the running sum before any draw reads
      // it.
      table[int32_t(e.vehicleId)] = tFrequencyInfo{amount, -1};
    }
  }
  UpdateFrequencies(grid, rescale);
}

// Undoes AddAttribute, so it needs the same grid and the same attribute. W already includes c
// here: with W = 4 and c = 1, an entry of 3,000,000 takes off 750,000, and the rest is scaled up
// by 4 / 3.
void SSVehicleProducer::RemoveAttribute(uint32_t grid, const SSVehicleProducerAttrib* attrib) {
  if (!attrib || grid >= m_tables.size()) return;
  const float W = m_weights[grid], c = attrib->Weight();
  if (W <= 0.0f) return;
  tTable& table = m_tables[grid];
  for (int i = 0; i < attrib->EntryCount(); ++i) {
    const SSVehicleProducerAttrib::tEntry& e = attrib->Entry(i);
    auto it = table.find(int32_t(e.vehicleId));
    // A kind may have been rounded away by an earlier rescale, so its absence is no error.
    if (it == table.end()) continue;
    it->second.frequency -= int32_t(double(e.frequency) * (double(c) / double(W)));
    if (it->second.frequency <= 0) table.erase(it);
  }
  if (W - c > 0.0f) {
    m_weights[grid] = W - c;
    UpdateFrequencies(grid, double(W / (W - c)));
  } else {
    // With no weight left, whatever remains is rounding residue. Clearing it lets the next mix
    // start as the first one.
    table.clear();
    m_totals[grid] = 0;
    m_weights[grid] = 0.0f;
  }
}

// The first round applies the caller's scale, later rounds their own correction towards the normal
// total. Frequencies of 30,000 and 10,000 sum to 40,000, so the next round multiplies by 250 and
// gives 7,500,000 and 2,500,000.
void SSVehicleProducer::UpdateFrequencies(uint32_t grid, double scale) {
  tTable& table = m_tables[grid];
  // A table whose frequencies all round to nothing has no kinds: emptied
  // rather than scaled by a division by zero. The rescaling converges in
  // a step or two; the bound only guards against a pathological table.
  for (int round = 0; round < 16 && !table.empty(); ++round) {
    // Starting at -1 makes each running sum the last draw value that belongs to its kind:
    // frequencies 3 and 2 give 2 and 4, with a total of 5.
    int64_t total = -1;
    for (auto it = table.begin(); it != table.end();) {
      const double f = double(it->second.frequency) * scale + 0.5;
      it->second.frequency = int32_t(f > double(INT32_MAX) ? INT32_MAX : f);
      if (it->second.frequency <= 0) {
        it = table.erase(it);
        continue;
      }
      total += it->second.frequency;
      it->second.cumulative = int32_t(total);
      ++it;
    }
    total += 1;
    m_totals[grid] = int32_t(total);
    if (total <= 0) {
      table.clear();
      m_totals[grid] = 0;
      return;
    }
    // A total from 9,000,000 to 11,000,000 is close enough, since draws use the actual total.
    if (std::llabs(kNormalTotal - total) <= 1000000) return;
    scale = 10000000.0 / double(total);
  }
}

bool SSVehicleProducer::GetAVehicleResourceInstance(uint32_t grid, uint32_t& vehicleId) {
  // Emergency mode bypasses the grid tables, so it works even where a grid has no kinds.
  if (m_emergency) return spStrtSimLayer && spStrtSimLayer->GetAnEmergencyVehicleResInstId(vehicleId);
  if (grid >= m_tables.size() || m_tables[grid].empty()) return false;
  const uint32_t r = RandomUint32Uniform(uint32_t(m_totals[grid]), SSStrtSimLayer::Random());
  // Takes the first kind whose running sum reaches the draw. With sums 2 and 4, a draw of 2 picks
  // the first kind and 3 the second.
  for (const auto& [id, info] : m_tables[grid])
    if (uint32_t(info.cumulative) >= r) {
      vehicleId = uint32_t(id);
      return true;
    }
  vehicleId = uint32_t(m_tables[grid].rbegin()->first);
  return true;
}

void SSVehicleProducer::AddVehicleTypeInfoForOccupant(Tarnwick::goOccupant* occupant) {
  const Tarnwick::goOccupant::Data* data = occupant ? occupant->GetAttribData() : nullptr;
  AssetPtr<SSVehicleProducerAttrib> attrib;
  if (!data || !data->GetVehicleProducerAttrib(attrib)) return;
  uint32_t x = 0, z = 0;
  occupant->GetLocationInCellCoords(x, z);
  // The numbers are copied into the table, so the attribute can be released straight away.
  AddAttribute(GridOf(x, z), attrib.get());
  attrib.release();
}

void SSVehicleProducer::RemoveVehicleTypeInfoForOccupant(Tarnwick::goOccupant* occupant) {
  const Tarnwick::goOccupant::Data* data = occupant ? occupant->GetAttribData() : nullptr;
  AssetPtr<SSVehicleProducerAttrib> attrib;
  if (!data || !data->GetVehicleProducerAttrib(attrib)) return;
  uint32_t x = 0, z = 0;
  occupant->GetLocationInCellCoords(x, z);
  // The grid comes from the occupant's present location, so this must run while it still stands
  // where it was added.
  RemoveAttribute(GridOf(x, z), attrib.get());
  attrib.release();
}

// ---------------------------------------------------------------------------
// Target and rectangle

void SSVehicleProducer::Recompute() {
  // While production is off the old target stays. Switching production on does not recompute it,
  // so a rectangle or mode call has to follow.
  if (!m_producing || !spTrafficLayer) return;
  uint32_t total = 0, count = 0;
  spTrafficLayer->GetTotalTrafficDensityInRect(m_rect.x0, m_rect.z0, m_rect.x1, m_rect.z1, total, count, 3);
  // A density total of 10,000 gives 80 vehicles, and 25,000 reaches the cap of 200. Emergency mode
  // takes a fifth after the cap, so at most 40.
  uint32_t target = uint32_t(float(total) * 0.008f);
  if (target > kMaxVehicles) target = kMaxVehicles;
  if (m_emergency) target = uint32_t(float(target) * 0.2f);
  m_target = target;
  m_averageDensity = uint8_t(count ? total / count : 0);
}

void SSVehicleProducer::SetSimRect(const sIGZRectUint32& rect) {
  m_rect = rect;
  Recompute();
}
void SSVehicleProducer::UpdateSimRect() { Recompute(); }
void SSVehicleProducer::SetEmergencyMode(bool on) {
  m_emergency = on;
  Recompute();
}

// ---------------------------------------------------------------------------
// Placing

bool SSVehicleProducer::IsRoadTile(Tarnwick::goOccupant* o) const {
  return o && (o->GetGeomFlag() & (0x8000u | 0x10000u)) != 0;
}

uint8_t SSVehicleProducer::DensityAt(uint32_t x, uint32_t z) const {
  uint8_t d = 0;
  if (spTrafficLayer && x <= sCellCountXMinus1 && z <= sCellCountZMinus1) spTrafficLayer->GetTrafficDensity(x, z, d, 3);
  return d;
}

void SSVehicleProducer::Tick(unsigned int) {
  if (!m_producing || m_live >= m_target) return;
  // Closes a tenth of the gap per tick: target 80 with 30 live makes 5 tries. The tries share one
  // budget, and a try may place nothing.
  uint32_t k = uint32_t(double(m_target - m_live) * 0.1);
  if (k < 1) k = 1;
  uint32_t budget = kScanCellsPerTick;
  for (uint32_t i = 0; i < k && budget > 0; ++i) PutAVehicleInRect(budget);
}

bool SSVehicleProducer::PutAVehicleInRect(uint32_t& budget) {
  if (!spOccMan || budget == 0) return false;
  const sIGZRectUint32 r = m_rect;
  const uint32_t sx = uint32_t(RandomSint32RangeUniform(int32_t(r.x0), int32_t(r.x1), SSStrtSimLayer::Random()));
  const uint32_t sz = uint32_t(RandomSint32RangeUniform(int32_t(r.z0), int32_t(r.z1), SSStrtSimLayer::Random()));
  // Kept at 1 or more so the draw has a range even where the average density is 0.
  const uint32_t limit = m_averageDensity ? m_averageDensity : 1;
  uint32_t x = sx, z = sz;
  do {
    --budget;
    Tarnwick::goOccupant* o = nullptr;
    if (spOccMan->GetOccupantAtCell(x, z, &o) && IsRoadTile(o)) {
      // Busier tiles pass more often: at an average of 40, a tile of density 10 passes on draws 0
      // to 10, and one of 40 or more passes each time.
      const uint32_t draw = RandomUint32Uniform(limit, SSStrtSimLayer::Random());
      if (draw <= DensityAt(x, z) && PutVehiclesOnRoadTile(o, 1) > 0) return true;
    }
    // Both edges belong to the rectangle. The scan runs row by row and wraps to the first row,
    // ending back at its start cell or when the budget is spent.
    if (++x > r.x1) {
      x = r.x0;
      if (++z > r.z1) z = r.z0;
    }
  } while ((x != sx || z != sz) && budget > 0);
  return false;
}

void SSVehicleProducer::PutVehiclesInRect(const sIGZRectUint32& rect) {
  if (!m_producing || !spOccMan) return;
  for (uint32_t z = rect.z0; z <= rect.z1; ++z)
    for (uint32_t x = rect.x0; x <= rect.x1; ++x) {
      Tarnwick::goOccupant* o = nullptr;
      if (!spOccMan->GetOccupantAtCell(x, z, &o) || !IsRoadTile(o)) continue;
      // Density 150 gives 1.2: one vehicle, and a second with a chance of 0.2. Unlike the tick's
      // search, this visits the whole rectangle without a budget.
      const float b = float(DensityAt(x, z)) * 0.008f;
      uint32_t n = uint32_t(b);
      if (RandomDoubleUniform(SSStrtSimLayer::Random()) < double(b - std::floor(b))) ++n;
      PutVehiclesOnRoadTile(o, n);
    }
}

uint32_t SSVehicleProducer::PutVehiclesOnRoadTile(Tarnwick::goOccupant* tile, uint32_t n) {
  // A count equal to the target still passes, so a fill can end one above it, but the count cannot
  // pass 200.
  if (n == 0 || m_live > m_target || m_live > kMaxVehicles - 1) return 0;
  uint32_t x = 0, z = 0;
  tile->GetLocationInCellCoords(x, z);
  const uint32_t grid = GridOf(x, z);
  uint32_t placed = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (m_live > m_target || m_live > kMaxVehicles - 1) break;
    uint32_t id = 0;
    // An empty table would fail again for this tile, so the loop ends; a kind that does not load
    // only costs this turn, as the next draw may differ.
    if (!GetAVehicleResourceInstance(grid, id)) break;
    const AssetPtr<SSVehicleAttrib>* kind = KindAttrib(id);
    if (!kind) continue;
    SSVehicle* v = new SSVehicle;
    if (!v->InitWithAttrib(*kind)) {
      v->destroy();
      continue;
    }
    // Counted before placing, while a vehicle that failed to initialise is destroyed uncounted. A
    // failed placing does not lower the count here; only VehicleDisappears does.
    ++m_live;
    v->SetProducer(this);
    if (v->PlaceOnTransitTile(tile)) {
      ++placed;
    } else {
      v->Shutdown();
      v->destroy();
    }
  }
  return placed;
}

const AssetPtr<SSVehicleAttrib>* SSVehicleProducer::KindAttrib(uint32_t vehicleId) {
  const auto found = m_kinds.find(vehicleId);
  if (found != m_kinds.end()) return &found->second;
  AssetPtr<SSVehicleAttrib> attrib;
  if (!SSStrtSimLayer::GetVehicleAttrib(SSStrtSimLayer::MakeVehicleAttribPath(vehicleId), attrib)) return nullptr;
  // Pointers to the map's elements survive later insertions, so the result holds until Shutdown
  // clears the map. Failed loads are not remembered and are tried again at the next draw.
  return &m_kinds.emplace(vehicleId, attrib).first->second;
}

// ---------------------------------------------------------------------------
// The vehicle side

bool SSVehicleProducer::NeedVehicleDisappear(SSVehicle* vehicle, unsigned short& counter) {
  uint32_t x = 0, z = 0;
  vehicle->GetLocationInCellCoords(x, z);
  // One call on a tile at or above the average density wipes out the count of quiet calls.
  if (m_averageDensity <= DensityAt(x, z)) {
    counter = 0;
    return false;
  }
  ++counter;
  // The chance grows with each quiet call in a row: after 10 it is about 10 in 40.
  return RandomUint32Uniform(40, SSStrtSimLayer::Random()) < counter;
}

void SSVehicleProducer::VehicleDisappears(SSVehicle*) {
  // The test keeps the unsigned count from wrapping round, which would block all further placing.
  if (m_live > 0) --m_live;
}
