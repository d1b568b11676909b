// The boat producer.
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

// Keeps boats on the water near marinas by working two lists of surveyed cells, those fit for a
// boat and those not. The first Tick surveys the map and places boats until the wanted number is
// reached or a placement fails; later ticks add at most one boat per random interval and retest
// one unfit cell. Points are packed with x in the high 16 bits and z in the low 16. The static
// city pointers are shared by all producers, so CitySpecificStaticInit has to run before the first
// Tick.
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

// With no terrain set, as after CitySpecificStaticShutdown, this gives 0, so CanPlaceBoat turns
// down every cell.
uint32_t waterVerts(uint32_t x, uint32_t z) { return sBoatTerrain ? sBoatTerrain->CellWaterVertCount(x, z) : 0; }

SSVehicleProducerAttrib* producerAttrib(const AssetRef& ref) {
  return dynamic_cast<SSVehicleProducerAttrib*>(ref.getAsset());
}

}  // namespace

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
  // Deleting the old filter first lets this run again for another city without leaking it; on the
  // first call the pointer is null and the delete does nothing.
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
  // m_alive counts a boat from CreateABoat on, but m_boats lists it only once PutInCell has
  // succeeded. A vehicle can therefore be counted yet not listed, which is why the search result
  // is checked. The test against 0 keeps the unsigned count from wrapping.
  if (m_alive > 0) --m_alive;
  auto it = std::find(m_boats.begin(), m_boats.end(), vehicle);
  if (it != m_boats.end()) m_boats.erase(it);
}

bool SSBoatProducer::CanPlaceBoat(uint32_t x, uint32_t z) {
  if (x >= sCellCountX || z >= sCellCountZ || waterVerts(x, z) != 4) return false;
  auto run = [](uint32_t x0, uint32_t z0, int sx, int sz, int most) {
    int n = 0;
    for (int k = 1; k <= most; ++k) {
      // Signed 64-bit arithmetic lets a step off the low edge show as -1 and stop the run, where
      // unsigned cells would wrap to a huge number.
      const int64_t cx = int64_t(x0) + sx * k, cz = int64_t(z0) + sz * k;
      if (cx < 0 || cz < 0 || cx >= int64_t(sCellCountX) || cz >= int64_t(sCellCountZ)) break;
      if (waterVerts(uint32_t(cx), uint32_t(cz)) != 4) break;
      ++n;
    }
    return n;
  };
  // Looks only at the row and column through the cell. Eight cells one way and seven the other,
  // plus the cell itself, span 16, so a survey point at x = 24 covers cells 16 to 31, exactly its
  // block.
  const int countX = run(x, z, -1, 0, 8) + run(x, z, 1, 0, 7);
  const int countZ = run(x, z, 0, -1, 8) + run(x, z, 0, 1, 7);
  // Each direction needs at least 4 water cells and both together at least 16. Counts of 12 and 4
  // pass; 8 and 7 fail on the sum, and 15 and 3 fail on the second count.
  return countX > 3 && countZ > 3 && countX + countZ > 15;
}

void SSBoatProducer::DeterminePointsWhereBoatsCanBePlaced() {
  // Starting at 8 with a step of 16 gives 8, 24, 40 and so on, one point in the middle of each 16
  // x 16 block, matching the reach of CanPlaceBoat.
  for (uint32_t x = 8; x < sCellCountX; x += kSurveyStep)
    for (uint32_t z = 8; z < sCellCountZ; z += kSurveyStep)
      (CanPlaceBoat(x, z) ? m_placement : m_unsuitable).push_back((x << 16) + z);
}

// Takes the first point in list order that is near a marina and whose block holds no listed boat
// at its present position. With no marinas there is no match. x and z are written only on success.
bool SSBoatProducer::FindAWaterPointToPlaceBoat(uint32_t& x, uint32_t& z) {
  for (auto it = m_placement.begin(); it != m_placement.end(); ++it) {
    const int32_t px = int32_t(*it >> 16), pz = int32_t(*it & 0xFFFF);
    bool near = false;
    for (Tarnwick::goOccupant* m : m_marinas) {
      uint32_t mx = 0, mz = 0;
      m->GetLocationInCellCoords(mx, mz);
      const int32_t dx = int32_t(mx) - px, dz = int32_t(mz) - pz;
      // Compares squares to avoid a root: offsets of 18 and 24 give 324 + 576 = 900 and still
      // count as near.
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
    // Copied out because erase invalidates the iterator. The point moves to the front rather than
    // leaving the list, so it can serve again once its block is free.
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
  // Producer and count are set only after Init has succeeded, so a boat destroyed above was not
  // counted.
  boat->SetProducer(this);
  ++m_alive;
  return boat;
}

bool SSBoatProducer::CreateAndPlaceABoat() {
  uint32_t x = 0, z = 0;
  if (m_placement.empty() || !FindAWaterPointToPlaceBoat(x, z)) return false;
  // Without a pollution layer the water counts as fresh.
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
  // Retests one unfit point per interval and sends it to the back if it still fails, so the whole
  // list is worked through in turn and changed terrain is noticed in time.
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
  // Only a surplus is dealt with here; a shortage is made up by Tick, one boat per interval.
  if (boats < m_alive) RemoveBoats(m_alive - boats);
}

void SSBoatProducer::RemoveBoats(uint32_t k) {
  if (!spOccManAnim || !spOccFilterBoat || k == 0) return;
  std::vector<SSStrtSimOccupant*> doomed;
  SSOccupantIterator it;
  spOccManAnim->GetIterator(it);
  it.Init(nullptr, spOccFilterBoat);
  // The boats are gathered first and removed afterwards, so the iterator does not walk a
  // collection that is being changed.
  for (SSStrtSimOccupant* o = it.Current(); o && doomed.size() < k; o = it.Next())
    if (spOccFilterBoat->Test(o)) doomed.push_back(o);
  // Removed and destroyed: outside the manager's pass a plain removal
  // would only unlist them.
  for (SSStrtSimOccupant* o : doomed) spOccManAnim->RemoveOccupantAndDestroy(o);
}

// Marinas are kept as plain pointers that FindAWaterPointToPlaceBoat dereferences, so one must be
// taken out again before it is destroyed.
void SSBoatProducer::MarinaInsertedIntoCity(Tarnwick::goOccupant* marina) { m_marinas.push_back(marina); }

void SSBoatProducer::MarinaRemovedFromCity(Tarnwick::goOccupant* marina) {
  auto it = std::find(m_marinas.begin(), m_marinas.end(), marina);
  if (it != m_marinas.end()) m_marinas.erase(it);
}

void SSBoatProducer::BoatHitLand(unsigned int cx, unsigned int cz) {
  (CanPlaceBoat(cx, cz) ? m_placement : m_unsuitable).push_back((cx << 16) + cz);
}
