// A helicopter's routines: the ordinary cruise and the dispatched mission.
#include "street_sim/SSHelicopter.h"

#include <cmath>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"

// Flies helicopters as a stack of update functions, with a routine at the bottom and a flight or
// circle on top. The two Make methods push the routine's frame and function, set the start
// position, begin the first flight and insert the helicopter into the city. When a movement is
// done, the routine's update function reads its frame and chooses the next one, or pops the frame
// and ends. CitySpecificStaticInit must run first, because MoveCircular steers by the city's
// midpoint.
HX_CLASS_IMPL_EX(SSHelicopter, "SSHelicopter", nullptr, &SSVehicle::s_typeInfo, HX_ALLOC, 0) {}

int32_t SSHelicopter::sCityMidPointMicroX = 0;
int32_t SSHelicopter::sCityMidPointMicroZ = 0;

bool SSHelicopter::CitySpecificStaticInit(Tarnwick::goCity* city) {
  // A cell is 256 micro units, so 128 per cell gives the middle: 64 cells give 8192.
  sCityMidPointMicroX = int32_t(city->CellCountX() * 128);
  sCityMidPointMicroZ = int32_t(city->CellCountZ() * 128);
  return true;
}

bool SSHelicopter::CitySpecificStaticShutdown() { return true; }

SSHelicopter::SSHelicopter() {
  m_geom = kHelicopterGeom;
  m_confined = false;
}

SSHelicopter::~SSHelicopter() {
  if (m_initialised) Shutdown();
  else ReleaseFramesAndPaths();
}

SSVehicle::tExecStatus SSHelicopter::ExecuteCurrentUpdateFn(unsigned int dt, tExecStatus status, bool abort) {
  if (m_fnTop < 0) return kFailed;
  // Zoomed out, every helicopter holds still (aborts still run).
  if (!abort && (!spStrtSimLayer || spStrtSimLayer->Zoom() < kMinZoom)) return kRunning;
  const int id = m_fns[m_fnTop];
  // A helicopter's ticks are mostly circles and flights: called directly.
  if (id == kCircularMotion) return CircularMotionUpdateFn(dt, status, abort);
  if (id == kFollowTerrainMoveToPoint) return FollowTerrainMoveToPointUpdateFn(dt, status, abort);
  if (id == kNormalRoutine) return NormalHelicopterRoutineUpdateFn(dt, status, abort);
  if (id == kDisasterFightingRoutine) return DisasterFightingRoutineUpdateFn(dt, status, abort);
  return SSVehicle::ExecuteCurrentUpdateFn(dt, status, abort);
}

bool SSHelicopter::InsertIntoCity() { return spAnimOccMan && spAnimOccMan->InsertOccupant(this); }

bool SSHelicopter::MakeNormalRoutineHelicopter() {
  tNormal* f = PushFrame<tNormal>();
  if (!f) return false;
  f->leaving = 0;
  // The routine goes on the stack before the flight, so that it gets control back when the flight
  // above it is done.
  if (!PushFn(kNormalRoutine)) {
    PopFrame<tNormal>();
    return false;
  }
  int x = 0, z = 0;
  GetAPointOnTheEdgeOfTheCity(uint8_t(RandomUint32Uniform(4, SSStrtSimLayer::Random())), x, z);
  SetPositionQuietly(x, ComputeYForTerrainFollowing(x, z, kHeight, kClearance), z);
  const int W = sCityXMicroUnits, D = sCityZMicroUnits;
  // Keeps the first target 10 cells (2560 micro units) from the edges; in a city 64 cells wide, x
  // falls between 2560 and 13824.
  const int tz = RandomIn(2560, D - 2560), tx = RandomIn(2560, W - 2560);
  if (FollowTerrainMoveToPoint(tx, tz, kHeight, kClearance, kSpeed) == kFailed) return false;
  return InsertIntoCity();
}

SSVehicle::tExecStatus SSHelicopter::MoveCircular() {
  LeaveAllPaths();
  // Puts the centre 2 to 8 cells away, toward the city's middle on each axis, so circling tends
  // inward. With the midpoint at 8192 and m_x at 12000, cx lies between 9952 and 11488. The angle
  // below is between half a turn and three turns.
  const int cx = m_x > sCityMidPointMicroX ? RandomIn(m_x - 2048, m_x - 512) : RandomIn(m_x + 512, m_x + 2048);
  const int cz = m_z > sCityMidPointMicroZ ? RandomIn(m_z - 2048, m_z - 512) : RandomIn(m_z + 512, m_z + 2048);
  const float angle = float(RandomDoubleRangeUniform(kPi, 6.0 * kPi, SSStrtSimLayer::Random()));
  return CircularMotion(cx, cz, angle, kSpeed, kHeight, kClearance);
}

SSVehicle::tExecStatus SSHelicopter::NormalHelicopterRoutineUpdateFn(unsigned int, tExecStatus s, bool abort) {
  tNormal* f = TopFrame<tNormal>();
  // With leaving set, the flight just completed was the one to the edge, so the routine is done.
  if (abort || !f || f->leaving) {
    PopFrame<tNormal>();
    return kFinished;
  }
  if (s == kFailed) {
    PopFrame<tNormal>();
    return kFailed;
  }
  // One time in five the helicopter heads out. Otherwise it is an even choice between a new point
  // at least 4 cells from the edges and a circle.
  if (RandomUint32Uniform(5, SSStrtSimLayer::Random()) == 0) {
    int x = 0, z = 0;
    GetAPointOnTheEdgeOfTheCity(EdgeAhead(), x, z);
    f->leaving = 1;
    return FollowTerrainMoveToPoint(x, z, kHeight, kClearance, kSpeed) == kFailed ? kFailed : kRunning;
  }
  if (!MicroPointInCity(m_x, m_z)) {
    PopFrame<tNormal>();
    return kFailed;
  }
  tExecStatus r = kFailed;
  if (RandomBool(SSStrtSimLayer::Random())) {
    const int W = sCityXMicroUnits, D = sCityZMicroUnits;
    const int tz = RandomIn(1024, D - 1024), tx = RandomIn(1024, W - 1024);
    r = FollowTerrainMoveToPoint(tx, tz, kHeight, kClearance, kSpeed);
  } else {
    r = MoveCircular();
  }
  return r == kFailed ? kFailed : kRunning;
}

void SSHelicopter::ApproachPoint(int homeX, int homeZ, int targetX, int targetZ, int d, int& x, int& z) {
  const float dx = float(targetX - homeX), dz = float(targetZ - homeZ);
  // Equal home and target cells give length 0; the direction is then zero and the point is the
  // target itself, with no division by zero. For home (0, 0), target (3000, 4000) and d 1000, the
  // length is 5000, the direction (0.6, 0.8) and the point (2400, 3200).
  const float len = std::sqrt(dx * dx + dz * dz);
  const float ux = len > 0.0f ? dx / len : 0.0f, uz = len > 0.0f ? dz / len : 0.0f;
  x = targetX - int(float(d) * ux);
  z = targetZ - int(float(d) * uz);
  if (!MicroPointInCity(x, z)) {
    x = targetX + int(float(d) * ux);
    z = targetZ + int(float(d) * uz);
  }
}

bool SSHelicopter::MakeDisasterFightingHelicopter(int fromX, int fromZ, int toX, int toZ) {
  // Set before anything can fail: the producer's VehicleDisappears lowers its count for ordinary
  // helicopters, and a dispatched one was not added to it.
  m_ordinary = false;
  tDispatch* f = PushFrame<tDispatch>();
  if (!f) return false;
  f->homeX = fromX * 256, f->homeZ = fromZ * 256;
  f->targetX = toX * 256, f->targetZ = toZ * 256;
  f->state = 0;
  m_dispatchState = 0;
  m_missionEnded = false;
  if (!PushFn(kDisasterFightingRoutine)) {
    PopFrame<tDispatch>();
    return false;
  }
  SetPositionQuietly(f->homeX, ComputeYForTerrainFollowing(f->homeX, f->homeZ, kHeight, kClearance), f->homeZ);
  int ax = 0, az = 0;
  // Stops 3 to 5 cells (768 to 1280 micro units) short of the target.
  ApproachPoint(f->homeX, f->homeZ, f->targetX, f->targetZ, RandomIn(768, 1280), ax, az);
  if (FollowTerrainMoveToPoint(ax, az, kHeight, kClearance, kSpeed) == kFailed) return false;
  return InsertIntoCity();
}

SSVehicle::tExecStatus SSHelicopter::DisasterFightingRoutineUpdateFn(unsigned int, tExecStatus s, bool abort) {
  tDispatch* f = TopFrame<tDispatch>();
  // State 2 on entry means the flight home is over. A failed movement ends the routine with
  // kFailed, unless it is being aborted, which counts as finished.
  if (abort || !f || f->state == 2 || s == kFailed) {
    PopFrame<tDispatch>();
    return abort || s != kFailed ? kFinished : kFailed;
  }
  if (!m_missionEnded) {
    // Orders one full turn at a time and comes back here after each, so EndDispatchMission takes
    // effect between circles. If the mission ends during the approach, the helicopter goes home
    // without circling. m_dispatchState mirrors the frame's state for callers outside.
    f->state = m_dispatchState = 1;
    return CircularMotion(f->targetX, f->targetZ, kTwoPi, kSpeed, kHeight, kClearance) == kFailed ? kFailed
                                                                                                  : kRunning;
  }
  if (!MicroPointInCity(m_x, m_z)) {
    PopFrame<tDispatch>();
    return kFinished;
  }
  f->state = m_dispatchState = 2;
  return FollowTerrainMoveToPoint(f->homeX, f->homeZ, kHeight, kClearance, kSpeed) == kFailed ? kFailed : kRunning;
}
