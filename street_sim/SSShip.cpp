// A ship's voyage along its spline.
#include "street_sim/SSShip.h"

#include <cmath>

#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSShipProducer.h"
#include "street_sim/SSStrtSimLayer.h"

// Moves a ship along a cubic B-spline through stored points, inbound from the last point downward
// and outbound from point 6 upward. MakeArrivingShip and MakeParkedShip copy the points, place the
// ship, fill its function stack and insert it into the occupant manager. ExecuteCurrentUpdateFn
// then runs the function on top of the stack: SampleStep turns the shared window and step into the
// next point to sail to, while ShipRoutineUpdateFn takes the ship through its rests and departure.
HX_CLASS_IMPL_EX(SSShip, "SSShip", nullptr, &SSVehicle::s_typeInfo, HX_ALLOC, 0) {}

namespace {

// The uniform cubic B-spline basis at t = step / 5.
float basisAt(int i, float t) {
  // At t = 0 the four weights are 1/6, 4/6, 1/6 and 0, at t = 1 they are 0, 1/6, 4/6 and 1/6, so
  // one segment ends where the next begins.
  const float u = 1.0f - t;
  switch (i) {
    case 0: return u * u * u / 6.0f;
    case 1: return (3.0f * t * t * t - 6.0f * t * t + 4.0f) / 6.0f;
    case 2: return (-3.0f * t * t * t + 3.0f * t * t + 3.0f * t + 1.0f) / 6.0f;
    default: return t * t * t / 6.0f;
  }
}

// The weights of the samples of a segment, worked out once.
struct tSampleWeights {
  tSampleWeights() {
    for (int step = 0; step < SSShip::kSamples; ++step)
      for (int i = 0; i < 4; ++i) w[step][i] = basisAt(i, float(step) * 0.2f);
  }
  float w[SSShip::kSamples][4];
};
const tSampleWeights kSampleWeights;

uint8_t orientationToward(int x, int z, int tx, int tz) {
  // Adding pi makes the angle run from 0 to 2 pi, in 32 steps rounded to the nearest. Toward +x
  // gives 16, toward +z 24; toward -x gives 32, which wraps to 0.
  const float a = std::atan2(float(tz - z), float(tx - x)) + SSVehicle::kPi;
  unsigned o = unsigned(a / (SSVehicle::kPi / 16.0f) + 0.5f) & 0xFFu;
  if (o > 31) o -= 32;
  return uint8_t(o);
}

}  // namespace

SSShip::SSShip() {
  m_geom = kShipGeom;
  m_confined = false;
  m_sortId = 2;
}

SSShip::~SSShip() {
  if (m_initialised) Shutdown();
  else ReleaseFramesAndPaths();
}

void SSShip::Shutdown() {
  // Read before the base shutdown, so the test below does not depend on what that leaves in the
  // flag.
  const bool initialised = m_initialised;
  SSVehicle::Shutdown();
  if (initialised) {
    m_points.clear();
    m_index = 0;
  }
}

float SSShip::Basis(int i, int step) { return basisAt(i, float(step) * 0.2f); }

void SSShip::SplinePoint(int step, int& x, int& z) const {
  const float* w = step >= 0 && step < kSamples ? kSampleWeights.w[step] : nullptr;
  float fx = 0.0f, fz = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const tPoint& p = m_points[m_window[i]];
    const float b = w ? w[i] : Basis(i, step);
    fx += b * float(p.x);
    fz += b * float(p.z);
  }
  // Rounded: the weights add up to a hair under 1, so a path along a row
  // truncated would fall a micro unit short, into the row before (land
  // beside the water the path keeps to).
  x = int(std::lround(fx)), z = int(std::lround(fz));
}

bool SSShip::CopyPath(const Tarnwick::sIGZPointXZUint32* path, unsigned int count) {
  if (!path || count < SSShipProducer::kMinPath) return false;
  m_points.resize(count);
  // Positions have 256 units to a cell, so a path x of 10 becomes 2560; shifting right by 8 gives
  // the cell back.
  for (unsigned i = 0; i < count; ++i) m_points[i] = tPoint{int32_t(path[i].x * 256), int32_t(path[i].z * 256)};
  return true;
}

// Needs the window and points set. Both journeys start with the first three window entries equal,
// whose weights add up to 1 at step 0, so the ship stands on that point itself.
void SSShip::PlaceAtWindowStart(uint32_t toward) {
  int x = 0, z = 0;
  SplinePoint(0, x, z);
  uint8_t water = 0;
  if (spDirtBag) spDirtBag->GetVertexAltitudeWater(uint32_t(x) >> 8, uint32_t(z) >> 8, water);
  SetPositionQuietly(x, int(water) * 256, z);
  SetOrientation(orientationToward(x, z, m_points[toward].x, m_points[toward].z));
}

bool SSShip::InsertIntoCity() {
  if (!spAnimOccMan || !spAnimOccMan->InsertOccupant(this)) return false;
  // InsertOccupant gives the entry sort id 1. Flag 0x80 makes RefreshOccupant store the ship's own
  // instead, and it looks only among occupants already in the set, hence the order.
  uint16_t sort = uint16_t(m_sortId);
  spAnimOccMan->RefreshOccupant(this, 0x80, &sort);
  return true;
}

bool SSShip::MakeArrivingShip(const Tarnwick::sIGZPointXZUint32* path, unsigned int count) {
  if (!CopyPath(path, count)) return false;
  m_index = count - 1;
  m_window[0] = m_window[1] = m_window[2] = count - 1;
  m_window[3] = count - 2;
  // Sample 0 is where the ship is placed, so sailing starts with sample 1.
  m_step = 1;
  PlaceAtWindowStart(m_index - 1);
  m_stage = 0;
  // The approach lies on top and runs first; the routine below it takes over at stage 0 when the
  // approach is done.
  if (!PushFn(kShipRoutine) || !PushFn(kApproachSeaport)) return false;
  // Ends the approach earlier for a longer ship: a length of 512 gives 2 + 6 = 8.
  m_stopIndex = uint32_t(Length() >> 8) + 6;
  m_moving = true;
  return InsertIntoCity();
}

void SSShip::GetSetForOutBoundJourney() {
  // Reads points 6 and 7, so the path must hold at least eight.
  m_index = 6;
  m_window[0] = m_window[1] = m_window[2] = 6;
  m_window[3] = 7;
  PlaceAtWindowStart(7);
  m_step = 1;
}

bool SSShip::MakeParkedShip(const Tarnwick::sIGZPointXZUint32* path, unsigned int count) {
  if (!CopyPath(path, count)) return false;
  GetSetForOutBoundJourney();
  // Starting at stage 2 skips the arrival and the turn: after the one rest pushed below, the ship
  // departs.
  m_stage = 2;
  if (!PushFn(kShipRoutine)) return false;
  if (IdleForDuration(uint32_t(RandomSint32RangeUniform(6000000, 12000000, SSStrtSimLayer::Random()))) == kFailed) return false;
  m_moving = false;
  return InsertIntoCity();
}

SSVehicle::tExecStatus SSShip::ExecuteCurrentUpdateFn(unsigned int dt, tExecStatus status, bool abort) {
  const int id = m_fnTop >= 0 ? m_fns[m_fnTop] : -1;
  // A ship's ticks are mostly steps over the water: called directly.
  if (id == kOnWaterMoveToPoint) return OnWaterMoveToPointUpdateFn(dt, status, abort);
  if (id == kShipRoutine) return ShipRoutineUpdateFn(dt, status, abort);
  if (id == kApproachSeaport) return SampleStep(false, abort);
  if (id == kMoveToNeighbor) return SampleStep(true, abort);
  return SSVehicle::ExecuteCurrentUpdateFn(dt, status, abort);
}

SSVehicle::tExecStatus SSShip::SampleStep(bool forward, bool abort) {
  if (abort || m_points.empty()) return kFinished;
  const uint32_t count = uint32_t(m_points.size());
  // Step 5 was the segment's end, so the window slides by one point and m_window[2] stays equal to
  // m_index. Outbound, 6, 6, 6, 7 becomes 6, 6, 7, 8; at either end the last entry is held at the
  // final point instead of running past it.
  if (m_step > 5) {
    m_step = 0;
    if (forward) {
      m_index += 1;
      if (m_index >= count) return kFinished;
      m_window[0] = m_window[1], m_window[1] = m_window[2], m_window[2] = m_window[3];
      m_window[3] = std::min(m_window[3] + 1, count - 1);
    } else {
      if (m_index <= m_stopIndex) return kFinished;
      m_index -= 1;
      m_window[0] = m_window[1], m_window[1] = m_window[2], m_window[2] = m_window[3];
      m_window[3] = m_window[3] > m_stopIndex ? m_window[3] - 1 : m_stopIndex;
    }
  }
  int x = 0, z = 0;
  SplinePoint(m_step, x, z);
  m_step += 1;
  // Sails on only if all four corners of the target cell are water.
  if (spDirtBag && x >= 0 && z >= 0 && spDirtBag->CellWaterVertCount(uint32_t(x) >> 8, uint32_t(z) >> 8) == 4)
    return OnWaterMoveToPoint(x, z, kSpeed, true) == kFailed ? kFailed : kRunning;
  // The water has changed under the ship: its route fails and the producer
  // works out its path again.
  Object* o = m_producer ? m_producer->getObject() : nullptr;
  if (SSShipProducer* p = o ? hxCast<SSShipProducer>(o) : nullptr) p->ReEvaluateSeaportMapAndPath();
  return kFailed;
}

SSVehicle::tExecStatus SSShip::ShipRoutineUpdateFn(unsigned int, tExecStatus s, bool abort) {
  if (abort) return kFinished;
  if (s == kFailed) return kFailed;
  const auto rest = [this] {
    return IdleForDuration(uint32_t(RandomSint32RangeUniform(6000000, 12000000, SSStrtSimLayer::Random()))) == kFailed ? kFailed
                                                                                                           : kRunning;
  };
  switch (m_stage) {
    case 0:
      m_moving = false;
      // Without flag 0x80 the sort id stays as it is and is merely announced again.
      if (spAnimOccMan && spAnimOccMan->Contains(this)) spAnimOccMan->RefreshOccupant(this, 2, nullptr);
      m_stage = 1;
      return rest();
    case 1: {
      GetSetForOutBoundJourney();
      cTW3CityCoord c;
      // Unlike a new ship, this one is already in the city when it is placed quietly at the
      // outbound start, so the same location also goes through ChangePosition.
      GetLocation(c);
      ChangePosition(c);
      m_stage = 2;
      return rest();
    }
    case 2:
      m_stage = 3;
      m_moving = true;
      return PushFn(kMoveToNeighbor) ? kRunning : kFailed;
    default: return kFinished;
  }
}
