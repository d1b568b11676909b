// The ship producer.
#include "street_sim/SSShipProducer.h"

#include <cmath>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSVehicleProducer.h"

// Finds a berth by walking out from a pier tile, asks the terrain layer for a water path starting
// near it, and hands that path to new ships on a timer. CitySpecificStaticInit has to fill the
// shared map size, occupant manager and terrain pointers first, since InitPathRelatedInfo does
// nothing without them. Tick and PlaceInitialShip both obtain ships from CreateAShip, which counts
// them in m_alive until VehicleDisappears takes them off.
HX_CLASS_IMPL_EX(SSShipProducer, "SSShipProducer", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}

uint32_t SSShipProducer::sCellCountX = 0;
uint32_t SSShipProducer::sCellCountZ = 0;
Tarnwick::goOccupantManager* SSShipProducer::spOccMan = nullptr;
Tarnwick::goTerrainLayer* SSShipProducer::spDirtBag = nullptr;
bool SSShipProducer::sbSeaportMapCreated = false;

namespace {

AssetRef sShipAttribs[4];
const uint32_t kShipAttribIds[4] = {1020, 1021, 1022, 1023};
// Indexed by the same direction as kWalkX and kWalkZ, but pointing back against the walk: a berth
// at (20, 30) found walking toward -x starts its path at (25, 31).
const int kBerthStartX[4] = {5, -1, -5, 1};
const int kBerthStartZ[4] = {1, 5, -1, -5};
const int kWalkX[4] = {-1, 0, 1, 0};
const int kWalkZ[4] = {0, -1, 0, 1};

}  // namespace

bool SSShipProducer::StaticInit() {
  for (int i = 0; i < 4; ++i) SSStrtSimLayer::GetPresentProducerAttrib(kShipAttribIds[i], sShipAttribs[i]);
  return true;
}

bool SSShipProducer::StaticShutdown() {
  for (AssetRef& a : sShipAttribs) a.release();
  return true;
}

bool SSShipProducer::CitySpecificStaticInit(Tarnwick::goCity* city) {
  sCellCountX = city->CellCountX();
  sCellCountZ = city->CellCountZ();
  spOccMan = city->GetOccupantManager(0);
  spDirtBag = city->GetTerrainLayer();
  return true;
}

bool SSShipProducer::CitySpecificStaticShutdown() {
  spOccMan = nullptr;
  spDirtBag = nullptr;
  return true;
}

SSShipProducer::~SSShipProducer() { Shutdown(); }

bool SSShipProducer::Init(Tarnwick::goOccupant* pier) {
  m_initialised = true;
  m_pier = pier;
  if (pier) pier->GetLocationInCellCoords(m_pierX, m_pierZ);
  m_elapsed = 0;
  m_interval = uint32_t(RandomSint32RangeUniform(120000000, 360000000, SSStrtSimLayer::Random()));
  return true;
}

void SSShipProducer::Shutdown() {
  // The destructor calls this again after an explicit Shutdown; the flag makes the second call
  // harmless.
  if (!m_initialised) return;
  m_initialised = false;
  m_pier = nullptr;
}

void SSShipProducer::VehicleDisappears(SSVehicle*) {
  // Without the test the unsigned count would wrap at zero and CreateAShip would refuse every
  // later ship.
  if (m_alive > 0) --m_alive;
}

// Only answers the question and stores nothing. With the pier at (40, 12), a tile at (50, 12)
// joins, while (51, 12) and (41, 13) do not.
bool SSShipProducer::AddPierTileIfConnected(Tarnwick::goOccupant* tile) {
  if (!tile) return false;
  uint32_t x = 0, z = 0;
  tile->GetLocationInCellCoords(x, z);
  const uint32_t dx = x > m_pierX ? x - m_pierX : m_pierX - x;
  const uint32_t dz = z > m_pierZ ? z - m_pierZ : m_pierZ - z;
  return (x == m_pierX || z == m_pierZ) && dx <= kJoinDistance && dz <= kJoinDistance;
}

void SSShipProducer::InitPathRelatedInfo() {
  if (!spOccMan || !spDirtBag) return;
  int berthX = -1, berthZ = -1, berthD = -1;
  for (int d = 0; d < 4 && berthD < 0; ++d) {
    int x = int(m_pierX), z = int(m_pierZ);
    for (int n = 0; n < kBerthWalk; ++n) {
      x += kWalkX[d], z += kWalkZ[d];
      // The coordinates are signed so that a step below zero is caught before the casts.
      if (x < 0 || z < 0 || uint32_t(x) >= sCellCountX || uint32_t(z) >= sCellCountZ) break;
      Tarnwick::goOccupant* o = nullptr;
      if (!spOccMan->GetOccupantAtCell(uint32_t(x), uint32_t(z), &o) || !o) break;
      const int type = SSStrtSimLayer::PortTypeOf(o);
      // Pier tiles carry the walk on; a berth is recorded, and it or any other type ends this
      // direction.
      if (type == 9) continue;
      if (type == 8) berthX = x, berthZ = z, berthD = d;
      break;
    }
  }
  if (berthD < 0) return;
  m_berthDirection = int8_t(berthD);
  const int sx = berthX + kBerthStartX[berthD], sz = berthZ + kBerthStartZ[berthD];
  if (sx < 0 || sz < 0 || uint32_t(sx) >= sCellCountX || uint32_t(sz) >= sCellCountZ) return;
  if (!sbSeaportMapCreated) {
    spDirtBag->RecomputeSeaportMap();
    sbSeaportMapCreated = true;
  }
  // GetWaterPath writes through a raw pointer, so the buffer is full size beforehand;
  // m_pathLength, not the vector's size, tells how many points count.
  m_path.assign(kMaxPath, Tarnwick::sIGZPointXZUint32());
  m_pathLength = 0;
  m_pathValid = spDirtBag->GetWaterPath(uint32_t(sx), uint32_t(sz), kMaxPath, m_path.data(), m_pathLength) &&
                m_pathLength >= kMinPath && m_pathLength <= kMaxPath;
}

void SSShipProducer::ReEvaluateSeaportMapAndPath() {
  // Cleared first because InitPathRelatedInfo can return early without touching it, leaving the
  // old path in use.
  m_pathValid = false;
  if (spDirtBag) spDirtBag->RecomputeSeaportMap();
  InitPathRelatedInfo();
}

SSShip* SSShipProducer::CreateAShip() {
  SSVehicleProducerAttrib* a = dynamic_cast<SSVehicleProducerAttrib*>(sShipAttribs[0].getAsset());
  if (!m_pathValid || !m_initialised || !a) return nullptr;
  if (m_alive >= uint32_t(a->Weight())) return nullptr;
  HX_FILE_REF file = -1;
  SSShip* ship = new SSShip;
  // A failure here comes before the ship is counted, so m_alive needs no correction.
  if (!a->GetAVehicleType(file) || !ship->Init(file)) {
    ship->destroy();
    return nullptr;
  }
  ship->SetProducer(this);
  ++m_alive;
  return ship;
}

void SSShipProducer::Tick(unsigned int dt) {
  m_elapsed += dt;
  if (m_elapsed < m_interval) return;
  // Time beyond the interval is dropped, so one long tick starts at most one ship.
  m_elapsed = 0;
  if (!m_pathValid) {
    InitPathRelatedInfo();
    if (!m_pathValid) {
      m_interval = kRetryInterval;
      return;
    }
  }
  if (SSShip* ship = CreateAShip())
    if (!ship->MakeArrivingShip(m_path.data(), m_pathLength)) {
      ship->Shutdown();
      ship->destroy();
    }
  m_interval = uint32_t(RandomSint32RangeUniform(120000000, 360000000, SSStrtSimLayer::Random()));
}

void SSShipProducer::PlaceInitialShip() {
  // Done before the coin toss so that Tick has a path even when no ship is parked.
  InitPathRelatedInfo();
  if (!RandomBool(SSStrtSimLayer::Random())) return;
  // Only a ship that was made is parked.
  if (SSShip* ship = CreateAShip())
    if (!ship->MakeParkedShip(m_path.data(), m_pathLength)) {
      ship->Shutdown();
      ship->destroy();
    }
}
