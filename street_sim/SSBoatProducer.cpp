// Boats and the boat producer.
#include "street_sim/SSBoatProducer.h"

#include <algorithm>
#include <cmath>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSVehicleAttrib.h"
#include "street_sim/SSVehicleProducer.h"

HX_CLASS_IMPL_EX(SSBoat, "SSBoat", nullptr, &SSVehicle::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(SSBoatProducer, "SSBoatProducer", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}

uint32_t SSBoatProducer::sCellCountX = 0;
uint32_t SSBoatProducer::sCellCountZ = 0;
Tarnwick::goPollutionLayer* SSBoatProducer::spPollutionLayer = nullptr;
SSOccupantManager* SSBoatProducer::spOccManAnim = nullptr;
SSOccupantTest* SSBoatProducer::spOccFilterBoat = nullptr;

namespace {

AssetRef sSaltWaterBoats, sFreshWaterBoats;
Tarnwick::goTerrainLayer* sBoatTerrain = nullptr;

// Accepts the boats among the street occupants.
class cSSOccFilterBoat : public SSOccupantTest {
public:
  bool Test(SSStrtSimOccupant* occupant) override { return occupant && hxCast<SSBoat>(occupant); }
};

uint32_t waterVerts(uint32_t x, uint32_t z) { return sBoatTerrain ? sBoatTerrain->CellWaterVertCount(x, z) : 0; }

SSVehicleProducerAttrib* producerAttrib(const AssetRef& ref) {
  return dynamic_cast<SSVehicleProducerAttrib*>(ref.getAsset());
}

}  // namespace

// ---------------------------------------------------------------------------
// Boat

SSBoat::SSBoat() {
  m_geom = kBoatGeom;
  m_confined = false;
  m_sortId = 2;
}

SSBoat::~SSBoat() {
  if (m_initialised) Shutdown();
  else ReleaseFramesAndPaths();
}

bool SSBoat::Init(const HX_FILE_REF& vehicle) {
  if (!SSVehicle::Init(vehicle)) return false;
  const SSVehicleAttrib* a = m_attrib.get();
  m_maxSpeed = a ? a->Speed() : 0.0f;
  m_minSpeed = m_maxSpeed * 0.5f;
  if (!(m_minSpeed > 0.0f && m_minSpeed < m_maxSpeed)) {
    m_minSpeed = 0.00001f;
    m_maxSpeed = 0.0001f;
  }
  return true;
}

bool SSBoat::IsOpenWater(int cx, int cz) {
  if (cx < 0 || cz < 0 || uint32_t(cx) > sCellCountXMinus1 || uint32_t(cz) > sCellCountZMinus1 || !spDirtBag)
    return false;
  return !spDirtBag->IsCellBlocked(uint32_t(cx), uint32_t(cz)) &&
         spDirtBag->CellWaterVertCount(uint32_t(cx), uint32_t(cz)) == 4;
}

bool SSBoat::FindStraightWaterPoint(float angle, int distance, int& x, int& z) const {
  const int dx = int(float(distance) * std::cos(angle)), dz = int(float(distance) * std::sin(angle));
  const int px = m_x - dx, pz = m_z - dz, qx = m_x - 2 * dx, qz = m_z - 2 * dz;
  if (!MicroPointInCity(px, pz) || !IsOpenWater(px >> 8, pz >> 8)) return false;
  if (!MicroPointInCity(qx, qz) || !IsOpenWater(qx >> 8, qz >> 8)) return false;
  x = px, z = pz;
  return true;
}

bool SSBoat::PutInCell(unsigned int cx, unsigned int cz) {
  if (!IsOpenWater(int(cx), int(cz))) return false;
  uint8_t water = 0;
  spDirtBag->GetVertexAltitudeWater(cx, cz, water);
  SetPositionQuietly(int(cx * 256 + 128), int(water) * 256, int(cz * 256 + 128));
  m_home = (cx << 16) + cz;
  if (BoatRoutine() == kFailed) return false;
  if (!spAnimOccMan || !spAnimOccMan->InsertOccupant(this)) return false;
  uint16_t sort = uint16_t(m_sortId);
  spAnimOccMan->RefreshOccupant(this, 0x80, &sort);
  return true;
}

void SSBoat::NewLeg(tRoutine& f) {
  f.travelled = 256;
  f.runLength = RandomSint32RangeUniform(256, 8192, SSStrtSimLayer::Random());
  f.speed = float(RandomDoubleRangeUniform(m_minSpeed, m_maxSpeed, SSStrtSimLayer::Random()));
}

SSVehicle::tExecStatus SSBoat::BoatRoutine() {
  tRoutine* f = PushFrame<tRoutine>();
  if (!f) return kFailed;
  const unsigned o0 = RandomUint32Uniform(32, SSStrtSimLayer::Random());
  int x = 0, z = 0;
  for (unsigned k = 0; k < 32; ++k) {
    const unsigned o = (o0 + k) & 31;
    if (!FindStraightWaterPoint(float(o) * kOrientationStep, 256, x, z)) continue;
    SetOrientation(uint8_t(o));
    f->heading = m_heading;
    NewLeg(*f);
    const float speed = f->speed;
    if (!PushFn(kBoatRoutine)) break;
    if (OnWaterMoveToPoint(x, z, speed, true) == kFailed) {
      PopFn();
      break;
    }
    return kRunning;
  }
  PopFrame<tRoutine>();
  return kFailed;
}

void SSBoat::Tick(unsigned int dt) {
  // A step over the water, most of a boat's ticks, runs here as the
  // interpreter would run it. It ends running or finished (it fails only
  // when aborted); finished, the stack runs on as the interpreter's would.
  if (m_fnTop >= 0 && m_fns[m_fnTop] == kOnWaterMoveToPoint) {
    if (OnWaterMoveToPointUpdateFn(dt, kFinished, false) == kRunning) {
      if (m_follower) m_follower->TickFromLeader(this);
      return;
    }
    PopFn();
  }
  SSVehicle::Tick(dt);
}

SSVehicle::tExecStatus SSBoat::ExecuteCurrentUpdateFn(unsigned int dt, tExecStatus status, bool abort) {
  const int id = m_fnTop >= 0 ? m_fns[m_fnTop] : -1;
  // A boat's ticks are mostly steps over the water: called directly.
  if (id == kOnWaterMoveToPoint) return OnWaterMoveToPointUpdateFn(dt, status, abort);
  if (id == kBoatRoutine) return BoatRoutineUpdateFn(dt, status, abort);
  return SSVehicle::ExecuteCurrentUpdateFn(dt, status, abort);
}

SSVehicle::tExecStatus SSBoat::BoatRoutineUpdateFn(unsigned int, tExecStatus, bool abort) {
  tRoutine* f = TopFrame<tRoutine>();
  if (abort || !f) {
    PopFrame<tRoutine>();
    return kFinished;
  }
  int x = 0, z = 0;
  if (f->travelled < f->runLength && FindStraightWaterPoint(f->heading, 256, x, z)) {
    f->travelled += 256;
    return OnWaterMoveToPoint(x, z, f->speed, true) == kFailed ? kFailed : kRunning;
  }
  const int c = RandomSint32RangeUniform(-4, 4, SSStrtSimLayer::Random());
  const float h = float(m_orientation) * kOrientationStep;
  for (int i = 0; i < 9; ++i) {
    const int k = c + i <= 4 ? c + i : c + i - 9;
    float heading = h + float(k) * kOrientationStep;
    if (!FindStraightWaterPoint(heading, 256, x, z)) continue;
    if (heading < 0.0f) heading += kTwoPi;
    f->heading = heading;
    NewLeg(*f);
    return OnWaterMoveToPoint(x, z, f->speed, true) == kFailed ? kFailed : kRunning;
  }
  PopFrame<tRoutine>();
  Object* o = m_producer ? m_producer->getObject() : nullptr;
  if (SSBoatProducer* p = o ? hxCast<SSBoatProducer>(o) : nullptr) p->BoatHitLand(m_home >> 16, m_home & 0xFFFF);
  return kFailed;
}

// ---------------------------------------------------------------------------
// Producer

bool SSBoatProducer::StaticInit() {
  SSStrtSimLayer::GetPresentProducerAttrib(kSaltWaterBoats, sSaltWaterBoats);
  SSStrtSimLayer::GetPresentProducerAttrib(kFreshWaterBoats, sFreshWaterBoats);
  return true;
}

bool SSBoatProducer::StaticShutdown() {
  sSaltWaterBoats.release();
  sFreshWaterBoats.release();
  return true;
}

bool SSBoatProducer::CitySpecificStaticInit(Tarnwick::goCity* city) {
  sCellCountX = city->CellCountX();
  sCellCountZ = city->CellCountZ();
  sBoatTerrain = city->GetTerrainLayer();
  spPollutionLayer = city->m_pollutionLayer;
  spOccManAnim = city->GetSSOccupantManager();
  delete spOccFilterBoat;
  spOccFilterBoat = new cSSOccFilterBoat;
  return true;
}

bool SSBoatProducer::CitySpecificStaticShutdown() {
  sBoatTerrain = nullptr;
  spPollutionLayer = nullptr;
  spOccManAnim = nullptr;
  delete spOccFilterBoat;
  spOccFilterBoat = nullptr;
  return true;
}

SSBoatProducer::~SSBoatProducer() { Shutdown(); }

bool SSBoatProducer::Init() {
  m_initialised = true;
  m_elapsed = 0;
  m_interval = uint32_t(RandomSint32RangeUniform(2000000, 6000000, SSStrtSimLayer::Random()));
  return true;
}

void SSBoatProducer::Shutdown() {
  if (!m_initialised) return;
  m_initialised = false;
  m_marinas.clear();
}

void SSBoatProducer::VehicleDisappears(SSVehicle* vehicle) {
  if (!m_initialised) return;
  if (m_alive > 0) --m_alive;
  auto it = std::find(m_boats.begin(), m_boats.end(), vehicle);
  if (it != m_boats.end()) m_boats.erase(it);
}

bool SSBoatProducer::CanPlaceBoat(uint32_t x, uint32_t z) {
  if (x >= sCellCountX || z >= sCellCountZ || waterVerts(x, z) != 4) return false;
  auto run = [](uint32_t x0, uint32_t z0, int sx, int sz, int most) {
    int n = 0;
    for (int k = 1; k <= most; ++k) {
      const int64_t cx = int64_t(x0) + sx * k, cz = int64_t(z0) + sz * k;
      if (cx < 0 || cz < 0 || cx >= int64_t(sCellCountX) || cz >= int64_t(sCellCountZ)) break;
      if (waterVerts(uint32_t(cx), uint32_t(cz)) != 4) break;
      ++n;
    }
    return n;
  };
  const int countX = run(x, z, -1, 0, 8) + run(x, z, 1, 0, 7);
  const int countZ = run(x, z, 0, -1, 8) + run(x, z, 0, 1, 7);
  return countX > 3 && countZ > 3 && countX + countZ > 15;
}

void SSBoatProducer::DeterminePointsWhereBoatsCanBePlaced() {
  for (uint32_t x = 8; x < sCellCountX; x += kSurveyStep)
    for (uint32_t z = 8; z < sCellCountZ; z += kSurveyStep)
      (CanPlaceBoat(x, z) ? m_placement : m_unsuitable).push_back((x << 16) + z);
}

bool SSBoatProducer::FindAWaterPointToPlaceBoat(uint32_t& x, uint32_t& z) {
  for (auto it = m_placement.begin(); it != m_placement.end(); ++it) {
    const int32_t px = int32_t(*it >> 16), pz = int32_t(*it & 0xFFFF);
    bool near = false;
    for (Tarnwick::goOccupant* m : m_marinas) {
      uint32_t mx = 0, mz = 0;
      m->GetLocationInCellCoords(mx, mz);
      const int32_t dx = int32_t(mx) - px, dz = int32_t(mz) - pz;
      if (dx * dx + dz * dz <= sMaxMarinaToBoatDistanceSquare) {
        near = true;
        break;
      }
    }
    if (!near) continue;
    bool taken = false;
    for (const SSBoat* b : m_boats) {
      unsigned bx = 0, bz = 0;
      b->GetLocationInCellCoords(bx, bz);
      if ((bx >> 4) == uint32_t(px) >> 4 && (bz >> 4) == uint32_t(pz) >> 4) {
        taken = true;
        break;
      }
    }
    if (taken) continue;
    const uint32_t point = *it;
    m_placement.erase(it);
    m_placement.push_front(point);
    x = uint32_t(px), z = uint32_t(pz);
    return true;
  }
  return false;
}

SSBoat* SSBoatProducer::CreateABoat(SSVehicleProducerAttrib* attrib) {
  if (!m_initialised || !attrib) return nullptr;
  HX_FILE_REF file = -1;
  SSBoat* boat = new SSBoat;
  if (!attrib->GetAVehicleType(file) || !boat->Init(file)) {
    boat->destroy();
    return nullptr;
  }
  boat->SetProducer(this);
  ++m_alive;
  return boat;
}

bool SSBoatProducer::CreateAndPlaceABoat() {
  uint32_t x = 0, z = 0;
  if (m_placement.empty() || !FindAWaterPointToPlaceBoat(x, z)) return false;
  const bool salt = spPollutionLayer && spPollutionLayer->IsSaltWater(x, z);
  SSBoat* boat = CreateABoat(producerAttrib(salt ? sSaltWaterBoats : sFreshWaterBoats));
  if (!boat) return false;
  if (boat->PutInCell(x, z)) {
    m_boats.push_front(boat);
    return true;
  }
  boat->Shutdown();
  boat->destroy();
  return false;
}

void SSBoatProducer::Tick(unsigned int dt) {
  if (!m_initialised) return;
  if (!m_started) {
    m_started = true;
    DeterminePointsWhereBoatsCanBePlaced();
    for (uint32_t placed = 0; placed < m_wanted && CreateAndPlaceABoat(); ++placed) {
    }
  }
  m_elapsed += dt;
  if (m_elapsed < m_interval) return;
  m_elapsed = 0;
  if (m_alive < m_wanted) CreateAndPlaceABoat();
  if (!m_unsuitable.empty()) {
    const uint32_t point = m_unsuitable.front();
    m_unsuitable.pop_front();
    if (CanPlaceBoat(point >> 16, point & 0xFFFF)) m_placement.push_front(point);
    else m_unsuitable.push_back(point);
  }
  m_interval = uint32_t(RandomSint32RangeUniform(2000000, 6000000, SSStrtSimLayer::Random()));
}

void SSBoatProducer::SetNumberOfBoatsToProduce(uint32_t boats) {
  m_wanted = boats;
  if (boats < m_alive) RemoveBoats(m_alive - boats);
}

void SSBoatProducer::RemoveBoats(uint32_t k) {
  if (!spOccManAnim || !spOccFilterBoat || k == 0) return;
  std::vector<SSStrtSimOccupant*> doomed;
  SSOccupantIterator it;
  spOccManAnim->GetIterator(it);
  it.Init(nullptr, spOccFilterBoat);
  for (SSStrtSimOccupant* o = it.Current(); o && doomed.size() < k; o = it.Next())
    if (spOccFilterBoat->Test(o)) doomed.push_back(o);
  // Removed and destroyed: outside the manager's pass a plain removal
  // would only unlist them.
  for (SSStrtSimOccupant* o : doomed) spOccManAnim->RemoveOccupantAndDestroy(o);
}

void SSBoatProducer::MarinaInsertedIntoCity(Tarnwick::goOccupant* marina) { m_marinas.push_back(marina); }

void SSBoatProducer::MarinaRemovedFromCity(Tarnwick::goOccupant* marina) {
  auto it = std::find(m_marinas.begin(), m_marinas.end(), marina);
  if (it != m_marinas.end()) m_marinas.erase(it);
}

void SSBoatProducer::BoatHitLand(unsigned int cx, unsigned int cz) {
  (CanPlaceBoat(cx, cz) ? m_placement : m_unsuitable).push_back((cx << 16) + cz);
}
