// The train producer of a rail end cap and its ".trp" attribute.
#include "street_sim/SSTrainProducer.h"

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "math/Math.h"
#include "street_sim/SSRailVehicle.h"
#include "street_sim/SSStrtSimLayer.h"

// Sends trains out from a rail end cap at random intervals. The attribute supplies the interval
// range and the train types; Tick adds up frame time and, when the interval has run out, has
// CreateATrain choose a type, build its vehicles, couple them and place them on the neighbouring
// rail tile. CitySpecificStaticInit has to run first, because without the occupant manager no
// train is made.
HX_CLASS_IMPL_EX(SSTrainProducerAttrib, "SSTrainProducerAttrib", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
SS_ATTRIB_INFO_IMPL(SSTrainProducerAttrib)
HX_CLASS_IMPL_EX(SSTrainProducer, "SSTrainProducer", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}

// Highest valid cell indices, so that a bounds test is a single <=.
uint32_t SSTrainProducer::sCellCountXMinus1 = 0;
uint32_t SSTrainProducer::sCellCountZMinus1 = 0;
Tarnwick::goOccupantManager* SSTrainProducer::spOccMan = nullptr;

// ---------------------------------------------------------------------------
// Attribute

namespace {
// A count of 0 is valid and gives an empty list, which CreateATrain skips.
bool readIdList(SSAttribText& in, std::vector<int32_t>& out) {
  int count = 0;
  if (!in.NextInts(&count, 1, "a list count is missing")) return false;
  if (count < 0 || count > SSAttribText::kMaxCount) return in.Fail("a list count is out of range");
  out.assign(size_t(count), 0);
  for (int32_t& id : out) {
    int v = 0;
    if (!in.NextInts(&v, 1, "a vehicle identifier is missing")) return false;
    id = v;
  }
  return true;
}
}  // namespace

bool SSTrainProducerAttrib::SerialRead(HX_FILE* file, HX_FILE_REF source) {
  SSAttribText in(file, source, "SSTrainProducerAttrib::SerialRead()");
  int interval[2] = {0, 0};
  if (!in.NextInts(interval, 2, "the interval line is missing")) return false;
  // The upper limit keeps the conversion to microseconds within int32_t: 2147 seconds become
  // 2,147,000,000, just below the maximum of 2,147,483,647. The strict min < max leaves Tick a
  // range to draw from.
  if (interval[0] < 0 || interval[1] <= interval[0] || interval[1] > kMaxIntervalSeconds)
    return in.Fail("the intervals are not 0 <= min < max <= 2147 seconds");
  m_minInterval = interval[0] * 1000000;
  m_maxInterval = interval[1] * 1000000;
  int types = 0;
  if (!in.NextInts(&types, 1, "the type count is missing")) return false;
  // CreateATrain draws an index below the number of types, so there must be at least one.
  if (types < 1 || types > SSAttribText::kMaxCount) return in.Fail("the type count is not 1 or more");
  m_types.assign(size_t(types), tTrainType());
  for (tTrainType& t : m_types) {
    if (!in.Next("a train type's first line is missing")) return false;
    int lead = 0;
    if (!in.NextInts(&lead, 1, "the lead vehicle is missing")) return false;
    t.leadVehicleId = lead;
    // The file lists the long groups before the short ones, whereas CreateATrain puts the short
    // groups nearer the front.
    if (!readIdList(in, t.frontCarIds) || !readIdList(in, t.longGroupIds) || !readIdList(in, t.shortGroupIds) ||
        !readIdList(in, t.rearCarIds))
      return false;
  }
  m_loaded = true;
  return true;
}

// ---------------------------------------------------------------------------
// Producer

bool SSTrainProducer::CitySpecificStaticInit(Tarnwick::goCity* city) {
  sCellCountXMinus1 = city->CellCountX() - 1;
  sCellCountZMinus1 = city->CellCountZ() - 1;
  spOccMan = city->GetOccupantManager(0);
  return true;
}

bool SSTrainProducer::CitySpecificStaticShutdown() {
  spOccMan = nullptr;
  return true;
}

SSTrainProducer::~SSTrainProducer() { Shutdown(); }

bool SSTrainProducer::Init(Tarnwick::goOccupant* endCap, const AssetPtr<SSTrainProducerAttrib>& attrib) {
  m_endCap = endCap;
  m_attrib.release();
  m_attrib = attrib;
  m_attrib.count = 0;
  m_attrib.addRef();
  m_elapsed = 0;
  const SSTrainProducerAttrib* a = m_attrib.get();
  // The first wait is drawn from 0 upwards, not from the minimum, so the first train may come
  // sooner than later ones can.
  m_interval = a ? RandomUint32Uniform(uint32_t(a->MaxInterval()), SSStrtSimLayer::Random()) : 0;
  m_initialised = true;
  return true;
}

// The guard makes a second call harmless, as when the destructor follows an explicit Shutdown.
void SSTrainProducer::Shutdown() {
  if (!m_initialised) return;
  m_initialised = false;
  m_endCap = nullptr;
  m_attrib.release();
}

// Time past the interval is dropped, not carried over: at 5,016,000 against 5,000,000 the extra
// 16,000 are lost. The timer also restarts when no train could be made, so a failed attempt waits
// a whole new interval.
void SSTrainProducer::Tick(unsigned int dt) {
  m_elapsed += dt;
  if (m_elapsed < m_interval) return;
  m_elapsed = 0;
  CreateATrain();
  if (const SSTrainProducerAttrib* a = m_attrib.get())
    m_interval = uint32_t(RandomSint32RangeUniform(a->MinInterval(), a->MaxInterval(), SSStrtSimLayer::Random()));
}

// On failure, whether from Init or a full array, this destroys the new vehicle and all those
// gathered before it and zeroes count. Callers therefore just return, with nothing left to free.
bool SSTrainProducer::CreateAndAddRailVehicle(const HX_FILE_REF& file, SSRailVehicle** vehicles, unsigned int& count) {
  SSRailVehicle* v = new SSRailVehicle;
  if (v->Init(file) && count < unsigned(kMaxTrainLength)) {
    v->SetProducer(this);
    vehicles[count++] = v;
    return true;
  }
  v->destroy();
  for (unsigned i = 0; i < count; ++i) vehicles[i]->destroy();
  count = 0;
  return false;
}

void SSTrainProducer::CreateATrain() {
  // Cleared first, so that every early return below reports a length of 0.
  m_lastTrainLength = 0;
  const SSTrainProducerAttrib* a = m_attrib.get();
  if (!m_initialised || !m_produce || !a || !spOccMan || !m_endCap) return;
  static const int kStepX[4] = {-1, 0, 1, 0};
  static const int kStepZ[4] = {0, -1, 0, 1};
  uint32_t x = 0, z = 0;
  m_endCap->GetLocationInCellCoords(x, z);
  auto neighbour = [&](int d, Tarnwick::goOccupant*& o) {
    // At x = 0 a step of -1 wraps to 4,294,967,295, which the upper bound test rejects, so no
    // separate test for negative cells is needed.
    const uint32_t nx = x + uint32_t(kStepX[d]), nz = z + uint32_t(kStepZ[d]);
    o = nullptr;
    return nx <= sCellCountXMinus1 && nz <= sCellCountZMinus1 && spOccMan->GetOccupantAtCell(nx, nz, &o) && o;
  };
  // 255 means no direction is known yet. The first neighbour with the rail bit wins, in the order
  // -x, -z, +x, +z, and is stored as index times 8, so +x is 16. Later calls reuse it and check
  // only that some occupant still stands there.
  if (m_direction == 255) {
    for (int d = 0; d < 4; ++d) {
      Tarnwick::goOccupant* o = nullptr;
      if (neighbour(d, o) && (o->GetGeomFlag() & 0x20000u)) {
        m_direction = uint8_t(d * 8);
        break;
      }
    }
    if (m_direction == 255) return;
  }
  Tarnwick::goOccupant* tile = nullptr;
  if (!neighbour(m_direction / 8, tile)) return;
  const auto& types = a->Types();
  const SSTrainProducerAttrib::tTrainType& t = types[RandomUint32Uniform(uint32_t(types.size()), SSStrtSimLayer::Random())];
  SSRailVehicle* vehicles[kMaxTrainLength];
  unsigned int count = 0;
  auto add = [&](int32_t id) {
    return CreateAndAddRailVehicle(SSStrtSimLayer::MakeVehicleAttribPath(uint32_t(id)), vehicles, count);
  };
  auto pick = [](const std::vector<int32_t>& list) {
    return list[RandomUint32Uniform(uint32_t(list.size()), SSStrtSimLayer::Random())];
  };
  if (!add(t.leadVehicleId)) return;
  if (!t.frontCarIds.empty() && !add(pick(t.frontCarIds))) return;
  if (!t.shortGroupIds.empty()) {
    const int k = RandomSint32RangeUniform(1, 4, SSStrtSimLayer::Random());
    for (int i = 0; i < k; ++i)
      if (!add(pick(t.shortGroupIds))) return;
  }
  if (!t.longGroupIds.empty()) {
    const int k = RandomSint32RangeUniform(1, 5, SSStrtSimLayer::Random());
    for (int i = 0; i < k; ++i)
      if (!add(pick(t.longGroupIds))) return;
  }
  if (!t.rearCarIds.empty() && !add(pick(t.rearCarIds))) return;
  // Coupling comes before placement, so each vehicle already has its neighbours when it is placed.
  // The first has no leader and the last no follower.
  for (unsigned i = 0; i < count; ++i) {
    vehicles[i]->SetLeader(i > 0 ? vehicles[i - 1] : nullptr);
    vehicles[i]->SetFollower(i + 1 < count ? vehicles[i + 1] : nullptr);
  }
  // A vehicle that cannot be placed ends the train there: it and the cars
  // behind it (which would wait for it for ever) are shut down, which
  // uncouples them and gives back their producer references, and destroyed.
  unsigned placed = 0;
  while (placed < count && vehicles[placed]->PlaceOnTransitTile(tile, m_direction)) ++placed;
  // Works from the tail forward, so the vehicle ahead still exists while each one uncouples: with
  // 5 built and 3 placed, index 4 goes first, then 3.
  for (unsigned i = count; i > placed; --i) {
    vehicles[i - 1]->Shutdown();
    vehicles[i - 1]->destroy();
  }
  m_lastTrainLength = placed;
}
