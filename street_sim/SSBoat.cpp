// A boat's run over open water.
#include "street_sim/SSBoat.h"

#include <cmath>

#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "street_sim/SSBoatProducer.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSVehicleAttrib.h"

// Runs a boat as a stack of update functions. PutInCell sets the position and home cell, then
// BoatRoutine pushes the routine's frame and function and puts a one-cell move on top. When that
// move is done, BoatRoutineUpdateFn picks the next one from the frame: straight on, a turn, or the
// end of the run. Init has to come first, because it sets the speed range that NewLeg draws from.
HX_CLASS_IMPL_EX(SSBoat, "SSBoat", nullptr, &SSVehicle::s_typeInfo, HX_ALLOC, 0) {}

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
  // With no attributes or a speed of zero, half the speed is no usable lower bound. Tiny positive
  // speeds replace both, so NewLeg still gets a range whose minimum is below its maximum.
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
  // Heading 0 points toward -x, hence the subtractions below. From m_x 1000 with angle 0 and
  // distance 256 the two points are at 744 and 488, which the shift by 8 turns into cells 2 and 1.
  // x and z stay untouched on failure.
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
  // The position must be set before BoatRoutine, which probes the water from m_x and m_z. Adding
  // 128 puts the boat mid-cell: cell 10 gives 10 * 256 + 128 = 2688.
  SetPositionQuietly(int(cx * 256 + 128), int(water) * 256, int(cz * 256 + 128));
  m_home = (cx << 16) + cz;
  if (BoatRoutine() == kFailed) return false;
  if (!spAnimOccMan || !spAnimOccMan->InsertOccupant(this)) return false;
  uint16_t sort = uint16_t(m_sortId);
  spAnimOccMan->RefreshOccupant(this, 0x80, &sort);
  return true;
}

void SSBoat::NewLeg(tRoutine& f) {
  // Starts at 256 because the callers issue the leg's first move themselves. A runLength of 1000
  // gives four moves, with travelled at 256, 512, 768 and 1024, before the boat turns.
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
    // The mask wraps the random start, so all 32 orientations get one try: from 30 the order is
    // 30, 31, 0, 1 and on to 29.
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
    // Wraps within -4 to 4, so the nine turns are tried once each from a random start: c = 2 gives
    // 2, 3, 4, -4, -3 and on to 1.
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
