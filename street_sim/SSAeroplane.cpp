// The aeroplane's routine and its guard functions.
#include "street_sim/SSAeroplane.h"

#include <cmath>

#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "street_sim/SSAirTrafficManager.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSVehiclePath.h"

// Runs one plane through a fixed sequence of acts: approach, landing, taxiing, take-off and
// departure. DoPlaneRoutineUpdateFn sits at the bottom of the plane's function stack and starts
// act after act through Act; an act moves the plane along a path or pushes a guard function that
// takes over until it finishes or fails. Guards keep their counters in frames pushed before them
// and popped when they end. Runway and taxiway are shared between planes through the air traffic
// manager, so a claim taken in one act is often given back in a later one.
HX_CLASS_IMPL_EX(SSAeroplane, "SSAeroplane", nullptr, &SSVehicle::s_typeInfo, HX_ALLOC, 0) {}

// Offsets within a 256-unit cell, indexed by direction: 0 is -x, 1 is -z, 2 is +x, 3 is +z. A cell
// is entered at its start offset and left at its end offset, so direction 0 crosses x from 255 to
// 0 and goes on at 255 of the cell before.
const uint8_t SSAeroplane::sStraightPathStartX[4] = {255, 127, 0, 127};
const uint8_t SSAeroplane::sStraightPathStartZ[4] = {127, 255, 127, 0};
const uint8_t SSAeroplane::sStraightPathEndX[4] = {0, 127, 255, 127};
const uint8_t SSAeroplane::sStraightPathEndZ[4] = {127, 0, 127, 255};
const int8_t SSAeroplane::sXIncrementInDirection[4] = {-1, 0, 1, 0};
const int8_t SSAeroplane::sZIncrementInDirection[4] = {0, -1, 0, 1};
// Listed by direction rather than by number: direction 3 uses 0x004e2000.
const uint32_t SSAeroplane::kStraightPathIds[4] = {0x004e2001, 0x004e2002, 0x004e2003, 0x004e2000};
// Two groups of four, indexed by side * 4 + direction. Side 1 with direction 2 gives entry 6,
// 0x004e2200.
const uint32_t SSAeroplane::kTurnPathIds[8] = {0x004e2102, 0x004e2103, 0x004e2100, 0x004e2101,
                                               0x004e2202, 0x004e2203, 0x004e2200, 0x004e2201};
SSAeroplane::PlaneFn SSAeroplane::sUpdateFns[kPlaneFnEnd - kDoPlaneRoutine];

namespace {
AssetPtr<SSVehiclePathAttrib> sStraightPathAttribs[4];
AssetPtr<SSVehiclePathAttrib> sTurnPathAttribs[8];
}  // namespace

bool SSAeroplane::StaticInit() {
  // The order must match the function ids from kDoPlaneRoutine upwards, because the dispatcher
  // indexes the table with id - kDoPlaneRoutine. An entry out of place would run the wrong guard
  // on another guard's frame.
  const PlaneFn fns[] = {&SSAeroplane::DoPlaneRoutineUpdateFn,        &SSAeroplane::DescendUpdateFn,
                         &SSAeroplane::GetPermissionForLandingUpdateFn, &SSAeroplane::TouchDownUpdateFn,
                         &SSAeroplane::SlowDownOnRunwayUpdateFn,        &SSAeroplane::TurnIntoTaxiwayUpdateFn,
                         &SSAeroplane::MoveAlongTaxiwayUpdateFn,        &SSAeroplane::GetPermissionToTakeOffUpdateFn,
                         &SSAeroplane::TurnIntoRunwayUpdateFn,          &SSAeroplane::SpeedUpOnRunwayUpdateFn,
                         &SSAeroplane::TakeOffUpdateFn};
  for (size_t i = 0; i < sizeof fns / sizeof fns[0]; ++i) sUpdateFns[i] = fns[i];
  auto load = [](uint32_t id, AssetPtr<SSVehiclePathAttrib>& out) {
    const HX_FILE_REF file = SSStrtSimLayer::MakeVehiclePathAttribPath(id);
    // A missing file leaves its pointer empty and start-up still succeeds; FollowAttrib turns the
    // empty pointer into a failure when a plane needs that path.
    if (File::exists(file)) SSStrtSimLayer::GetVclPathAttrib(file, out);
  };
  for (int i = 0; i < 4; ++i) load(kStraightPathIds[i], sStraightPathAttribs[i]);
  for (int i = 0; i < 8; ++i) load(kTurnPathIds[i], sTurnPathAttribs[i]);
  return true;
}

bool SSAeroplane::StaticShutdown() {
  for (AssetPtr<SSVehiclePathAttrib>& p : sStraightPathAttribs) p.release();
  for (AssetPtr<SSVehiclePathAttrib>& p : sTurnPathAttribs) p.release();
  // With the entries cleared, ExecuteCurrentUpdateFn reports a plane function as failed, or as
  // finished when aborting, instead of calling it.
  for (PlaneFn& f : sUpdateFns) f = nullptr;
  return true;
}

bool SSAeroplane::PathLoads(uint32_t id) {
  AssetPtr<SSVehiclePathAttrib> p;
  const bool ok = SSStrtSimLayer::GetVclPathAttrib(SSStrtSimLayer::MakeVehiclePathAttribPath(id), p);
  p.release();
  return ok;
}

SSAeroplane::SSAeroplane() {
  m_geom = kPlaneGeom;
  m_confined = false;
}

SSAeroplane::~SSAeroplane() {
  // The routine's aborts reach the manager: they run here, while this is
  // still a plane, rather than in the base destructor.
  if (m_initialised) Shutdown();
  else ReleaseFramesAndPaths();
}

void SSAeroplane::SetProducer(SSVehicleProducerBase* producer) {
  SSVehicle::SetProducer(producer);
  Object* o = producer ? producer->getObject() : nullptr;
  // Any producer other than an air traffic manager leaves this null; MakeArrivingPlane then
  // refuses and the routine fails on its first run.
  m_manager = o ? hxCast<SSAirTrafficManager>(o) : nullptr;
}

SSVehicle::tExecStatus SSAeroplane::ExecuteCurrentUpdateFn(unsigned int dt, tExecStatus status, bool abort) {
  if (m_fnTop < 0) return kFailed;
  const int id = m_fns[m_fnTop];
  // Ids below kDoPlaneRoutine belong to the base class, such as its movement functions; the
  // plane's own table starts at that id.
  if (id < kDoPlaneRoutine) return SSVehicle::ExecuteCurrentUpdateFn(dt, status, abort);
  PlaneFn fn = id < kPlaneFnEnd ? sUpdateFns[id - kDoPlaneRoutine] : nullptr;
  return fn ? (this->*fn)(dt, status, abort) : (abort ? kFinished : kFailed);
}

int SSAeroplane::RunwayDirection() const { return m_manager ? m_manager->RunwayAxis() : 0; }
// The taxiway is driven against the runway: runway direction 0 (-x) gives 2 (+x), and 1 (-z) gives
// 3 (+z).
int SSAeroplane::TaxiDirection() const { return RunwayDirection() == 1 ? 3 : 2; }
int SSAeroplane::Side() const { return m_manager ? m_manager->TaxiwaySide() : 0; }

// ---------------------------------------------------------------------------
// Starting

bool SSAeroplane::MakeArrivingPlane(int x, unsigned int z) {
  if (!m_manager) return false;
  const int y = m_manager->MicroYAtRunwayBegin() + kArrivalHeight;
  SetPositionQuietly(x, y, int(z));
  m_stage = 0;
  unsigned int cx = 0, cz = 0;
  // Cell 9 lies one step before cell 8, where TouchDown aims its first leg. The path ends in the
  // middle of the cell (+128) at unchanged height, and act 0 flies it.
  if (!m_manager->GetLandingBeginCell(cx, cz, 9)) return false;
  SSVehiclePath* path = new SSVehicleStraightPath(x, y, int(z), int(cx * 256 + 128), y, int(cz * 256 + 128));
  path->SetSpeed(kFlightSpeed);
  MakeCurrentPath(path);
  SetOrientation(path->GetEndOrientation());
  if (!PushFn(kDoPlaneRoutine)) return false;
  return spAnimOccMan && spAnimOccMan->InsertOccupant(this);
}

bool SSAeroplane::MakeDepartingPlane(unsigned int cellX, unsigned int cellZ, unsigned char orientation) {
  // Starting at act 6 skips the approach and landing, so the plane begins by entering the taxiway.
  m_stage = 6;
  uint8_t altitude = 0;
  if (spDirtBag) spDirtBag->GetVertexAltitude(cellX, cellZ, altitude);
  // Eight orientation steps make a quarter turn, so 16 >> 3 gives direction 2. In cell 10 the
  // plane then stands at x = 10 * 256 + 255 = 2815, which still shifts down to cell 10, and the
  // taxi step looks at cell 11 next.
  const int d = (orientation >> 3) & 3;
  SetPositionQuietly(int(cellX * 256 + sStraightPathEndX[d]), int(altitude) * 256,
                     int(cellZ * 256 + sStraightPathEndZ[d]));
  SetOrientation(orientation);
  if (!PushFn(kDoPlaneRoutine)) return false;
  return spAnimOccMan && spAnimOccMan->InsertOccupant(this);
}

// ---------------------------------------------------------------------------
// Legs and paths

SSVehicle::tExecStatus SSAeroplane::FlyLeg(int x, int y, int z, float speed, bool orient, int guardFn) {
  SSVehiclePath* path = new SSVehicleStraightPath(m_x, m_y, m_z, x, y, z);
  path->SetSpeed(speed);
  MakeCurrentPath(path);
  if (orient) SetOrientation(path->GetEndOrientation());
  // The guard goes on the stack before the movement starts, so that it lies beneath it and gets
  // control when the leg ends. If the movement cannot start, the guard is taken off again and the
  // caller only has its own frame to undo.
  if (guardFn && !PushFn(guardFn)) return kFailed;
  const tExecStatus r = MoveAlongPath();
  if (r == kFailed && guardFn) PopFn();
  // A leg done at once leaves its guard on top to run on the next tick.
  return guardFn && r == kFinished ? kRunning : r;
}

SSVehicle::tExecStatus SSAeroplane::FollowAttrib(unsigned int cellX, unsigned int cellZ,
                                                 const AssetPtr<SSVehiclePathAttrib>& attrib) {
  // A path that did not load ends the plane's routine as failed.
  if (!attrib.get()) return kFailed;
  // The path is placed at the cell's corner, unlike FlyLeg's, which start at the plane's own
  // position; the caller must therefore pass the cell the plane is about to enter.
  SSVehiclePath* path = new SSVehiclePathWithAttrib(int(cellX * 256), m_y, int(cellZ * 256), attrib);
  path->SetSpeed(kTaxiSpeed);
  MakeCurrentPath(path);
  return MoveAlongPath();
}

// ---------------------------------------------------------------------------
// The routine

SSVehicle::tExecStatus SSAeroplane::DoPlaneRoutineUpdateFn(unsigned int, tExecStatus status, bool abort) {
  if (abort) {
    if (m_manager) {
      // An abort can come at any act, so both claims are given back here whichever the plane
      // holds.
      m_manager->RelinquishRunway(this);
      m_manager->PlaneLeftTaxiway(this);
    }
    return kFinished;
  }
  if (!m_manager) return kFailed;
  for (;;) {
    if (status == kRunning) return kRunning;
    if (status == kFailed) return kFailed;
    if (m_stage >= kLastStage) return kFinished;
    // The stage advances before the act runs, so when a pushed function finishes the next pass
    // starts the following act. Acts that finish at once are run through in the same call.
    status = Act(m_stage++);
  }
}

// Needs a manager, which DoPlaneRoutineUpdateFn checks before calling.
SSVehicle::tExecStatus SSAeroplane::Act(int s) {
  SSAirTrafficManager& m = *m_manager;
  const int bx = int(m.BeginX()) * 256, bz = int(m.BeginZ()) * 256;
  switch (s) {
    case 0: return MoveAlongPath();
    case 1: return PushFn(kDescend) ? kRunning : kFailed;
    case 2: return PushFn(kGetPermissionForLanding) ? kRunning : kFailed;
    case 3: return TouchDown();
    case 4: return RunwayLeg(kSlowDownOnRunway);
    case 5: return TurnIntoTaxiway();
    case 6:
      m_speed = kTaxiSpeed;
      m.PlaneEnteredTaxiway(this);
      return PushFn(kMoveAlongTaxiway) ? kRunning : kFailed;
    case 7: return IdleForDuration(uint32_t(RandomSint32RangeUniform(15000000, 30000000, SSStrtSimLayer::Random())));
    case 8: {
      // The frame must be on the stack before its function, which reads it as the top frame; if
      // the function cannot be pushed, the frame is removed again.
      tWaited* f = PushFrame<tWaited>();
      if (!f) return kFailed;
      f->waited = 0;
      if (PushFn(kGetPermissionToTakeOff)) return kRunning;
      PopFrame<tWaited>();
      return kFailed;
    }
    case 9: return TurnIntoRunway();
    case 10: return IdleForDuration(uint32_t(RandomSint32RangeUniform(8000000, 12000000, SSStrtSimLayer::Random())));
    case 11: return RunwayLeg(kSpeedUpOnRunway);
    case 12: {
      tClimb* f = PushFrame<tClimb>();
      if (!f) return kFailed;
      f->climbs = 0;
      f->direction = RunwayDirection();
      if (PushFn(kTakeOff)) return kRunning;
      PopFrame<tClimb>();
      return kFailed;
    }
    case 13: {
      LeaveAllPaths();
      // Between half a turn and one and a half turns, so planes leave the circle at different
      // points.
      const float angle = float(RandomDoubleRangeUniform(kPi, 3.0 * kPi, SSStrtSimLayer::Random()));
      return CircularMotionInCity(bx, bz, angle, kFlightSpeed, 2000.0f);
    }
    default: return MoveToNeighbor();
  }
}

SSVehicle::tExecStatus SSAeroplane::DescendUpdateFn(unsigned int, tExecStatus, bool abort) {
  if (abort || !m_manager) return kFinished;
  // Negative while the plane is too high. Each full circle is given the whole remaining
  // difference, and the height is measured again afterwards until it lies within the tolerance.
  const int diff = m_manager->MicroYAtRunwayBegin() + kApproachHeight - m_y;
  if (diff >= -kApproachTolerance && diff <= kApproachTolerance) return kFinished;
  const tExecStatus r = CircularMotionInCity(int(m_manager->BeginX()) * 256, int(m_manager->BeginZ()) * 256, kTwoPi,
                                             kFlightSpeed, float(diff));
  return r == kFailed ? kFailed : kRunning;
}

SSVehicle::tExecStatus SSAeroplane::GetPermissionForLandingUpdateFn(unsigned int, tExecStatus, bool abort) {
  if (abort || !m_manager) return kFinished;
  // Asked once per circle: a refused plane flies a full turn at the same height (difference 0) and
  // then tries again. The reservation is kept through the landing until TurnStep gives it back.
  if (m_manager->ReserveRunway(this)) return kFinished;
  const tExecStatus r =
      CircularMotionInCity(int(m_manager->BeginX()) * 256, int(m_manager->BeginZ()) * 256, kTwoPi, kFlightSpeed, 0.0f);
  return r == kFailed ? kFailed : kRunning;
}

SSVehicle::tExecStatus SSAeroplane::TouchDown() {
  tTouchDown* f = PushFrame<tTouchDown>();
  if (!f) return kFailed;
  // The first leg goes to cell 8 at eight leg heights above the runway; the guard then flies to
  // cells 7 down to 0, the last at runway height. Height and direction are kept in the frame so
  // that all legs share one line.
  f->legs = 8;
  f->runwayY = m_manager->MicroYAtRunwayBegin();
  f->direction = RunwayDirection();
  unsigned int cx = 0, cz = 0;
  const int d = f->direction, y = f->runwayY;
  if (m_manager->GetLandingBeginCell(cx, cz, 8)) {
    const tExecStatus r = FlyLeg(int(cx * 256 + sStraightPathStartX[d]), y + 8 * kLegHeight,
                                 int(cz * 256 + sStraightPathStartZ[d]), kFlightSpeed, true, kTouchDown);
    if (r != kFailed) return r;
  }
  PopFrame<tTouchDown>();
  return kFailed;
}

SSVehicle::tExecStatus SSAeroplane::TouchDownUpdateFn(unsigned int, tExecStatus s, bool abort) {
  tTouchDown* f = TopFrame<tTouchDown>();
  if (abort || !f || !m_manager || s == kFailed || f->legs == 0) {
    // An abort counts as finished even after a failed leg; only a real failure ends the routine.
    const bool failed = !abort && (s == kFailed || !f || !m_manager);
    PopFrame<tTouchDown>();
    return failed ? kFailed : kFinished;
  }
  f->legs -= 1;
  unsigned int cx = 0, cz = 0;
  m_manager->GetLandingBeginCell(cx, cz, unsigned(f->legs));
  const int d = f->direction;
  const tExecStatus r = FlyLeg(int(cx * 256 + sStraightPathStartX[d]), f->runwayY + f->legs * kLegHeight,
                               int(cz * 256 + sStraightPathStartZ[d]), kFlightSpeed, true, 0);
  if (r == kFailed) {
    PopFrame<tTouchDown>();
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSAeroplane::RunwayLeg(int guardFn) {
  const int d = RunwayDirection();
  // Stops at the near edge of the end cell, since the turn path that follows a landing covers that
  // cell itself. Both the landing roll and the take-off run use this leg.
  return FlyLeg(int(m_manager->EndX() * 256 + sStraightPathStartX[d]), m_y,
                int(m_manager->EndZ() * 256 + sStraightPathStartZ[d]), kRunwaySpeed, false, guardFn);
}

SSVehicle::tExecStatus SSAeroplane::SlowDownOnRunwayUpdateFn(unsigned int, tExecStatus s, bool abort) {
  if (abort && m_manager) m_manager->RelinquishRunway(this);
  // A normal end keeps the runway: after landing TurnStep frees it, and after the take-off run
  // TakeOffUpdateFn does.
  return s == kFailed && !abort ? kFailed : kFinished;
}

SSVehicle::tExecStatus SSAeroplane::SpeedUpOnRunwayUpdateFn(unsigned int dt, tExecStatus s, bool abort) {
  return SlowDownOnRunwayUpdateFn(dt, s, abort);
}

SSVehicle::tExecStatus SSAeroplane::StartTurn(unsigned int cellX, unsigned int cellZ, int d, int guardFn) {
  tStep* f = PushFrame<tStep>();
  if (!f) return kFailed;
  f->step = 0;
  m_speed = kTaxiSpeed;
  if (PushFn(guardFn)) {
    // Direction must be 0 to 3 and the side 0 or 1 to stay within the eight turn paths. The guard
    // and its frame are already in place, so a turn that ends at once is still carried on by
    // TurnStep.
    const tExecStatus r = FollowAttrib(cellX, cellZ, sTurnPathAttribs[Side() * 4 + d]);
    if (r != kFailed) return kRunning;
    PopFn();
  }
  PopFrame<tStep>();
  return kFailed;
}

SSVehicle::tExecStatus SSAeroplane::TurnIntoTaxiway() {
  return StartTurn(m_manager->EndX(), m_manager->EndZ(), RunwayDirection(), kTurnIntoTaxiway);
}

SSVehicle::tExecStatus SSAeroplane::TurnIntoRunway() {
  unsigned int tx = 0, tz = 0;
  m_manager->GetTaxiwayEnd(tx, tz);
  return StartTurn(tx, tz, TaxiDirection(), kTurnIntoRunway);
}

SSVehicle::tExecStatus SSAeroplane::TurnStep(bool intoTaxiway, tExecStatus s, bool abort) {
  tStep* f = TopFrame<tStep>();
  if (abort || !f || !m_manager || s == kFailed) {
    if (m_manager) m_manager->RelinquishRunway(this);
    PopFrame<tStep>();
    return abort ? kFinished : kFailed;
  }
  // StartTurn has driven the first turn; step 0 adds a straight cell, step 1 a second turn of the
  // same side, and step 2 ends the manoeuvre.
  if (f->step < 2) {
    // The heading comes from where the last path ends, not from the runway, because the turn has
    // changed it. An end orientation of 24 gives direction 3, so the next cell is one further in
    // z.
    const int d = (m_pathTop >= 0 ? m_paths[0]->GetEndOrientation() >> 3 : 0) & 3;
    const unsigned int nx = unsigned((m_x >> 8) + sXIncrementInDirection[d]);
    const unsigned int nz = unsigned((m_z >> 8) + sZIncrementInDirection[d]);
    const AssetPtr<SSVehiclePathAttrib>& attrib = f->step == 0 ? sStraightPathAttribs[d] : sTurnPathAttribs[Side() * 4 + d];
    f->step += 1;
    // The cells are unsigned, so stepping from 0 to -1 wraps to a huge number and the upper bound
    // catches both map edges.
    if (nx > uint32_t(sCellCountXMinus1) || nz > uint32_t(sCellCountZMinus1) || FollowAttrib(nx, nz, attrib) == kFailed) {
      m_manager->RelinquishRunway(this);
      PopFrame<tStep>();
      return kFailed;
    }
    return kRunning;
  }
  // Leaving the runway frees it for other planes. Turning onto it only gives up the taxiway, as
  // the runway stays reserved for the take-off.
  if (intoTaxiway) m_manager->RelinquishRunway(this);
  else m_manager->PlaneLeftTaxiway(this);
  PopFrame<tStep>();
  return kFinished;
}

SSVehicle::tExecStatus SSAeroplane::TurnIntoTaxiwayUpdateFn(unsigned int, tExecStatus s, bool abort) {
  return TurnStep(true, s, abort);
}

SSVehicle::tExecStatus SSAeroplane::TurnIntoRunwayUpdateFn(unsigned int, tExecStatus s, bool abort) {
  return TurnStep(false, s, abort);
}

SSVehicle::tExecStatus SSAeroplane::MoveAlongTaxiwayUpdateFn(unsigned int, tExecStatus s, bool abort) {
  if (abort) return kFinished;
  if (!m_manager || s == kFailed) return kFailed;
  const int t = TaxiDirection();
  const int sx = sXIncrementInDirection[t], sz = sZIncrementInDirection[t];
  const int nx = (m_x >> 8) + sx, nz = (m_z >> 8) + sz;
  if (nx < 0 || nz < 0 || uint32_t(nx) > sCellCountXMinus1 || uint32_t(nz) > sCellCountZMinus1) return kFailed;
  unsigned int ex = 0, ez = 0;
  m_manager->GetTaxiwayEnd(ex, ez);
  // Finishes one cell short of the taxiway's end, because TurnIntoRunway lays its turn path over
  // the end cell.
  if (unsigned(nx) == ex && unsigned(nz) == ez) return kFinished;
  // The next three cells must be empty: from cell 10 heading +x these are 11, 12 and 13. Otherwise
  // the plane stands still and looks again on the next update.
  for (int k = 0; k < 3; ++k)
    if (!m_manager->TaxiwayCellEmpty(unsigned(nx + k * sx), unsigned(nz + k * sz))) return kRunning;
  const tExecStatus r = FollowAttrib(unsigned(nx), unsigned(nz), sStraightPathAttribs[t]);
  return r == kFailed ? kFailed : kRunning;
}

SSVehicle::tExecStatus SSAeroplane::GetPermissionToTakeOffUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tWaited* f = TopFrame<tWaited>();
  if (abort || !f || !m_manager) {
    PopFrame<tWaited>();
    return kFinished;
  }
  // The runway is not asked for until the waited time reaches 5000000; with dt of 2000000 the sums
  // are 2, 4 and 6 million, so the third call asks. Counting then stops, so a long wait for the
  // runway cannot overflow the counter.
  if (f->waited < 5000000u) {
    f->waited += dt;
    if (f->waited < 5000000u) return kRunning;
  }
  if (!m_manager->ReserveRunway(this)) return kRunning;
  PopFrame<tWaited>();
  return kFinished;
}

SSVehicle::tExecStatus SSAeroplane::TakeOffUpdateFn(unsigned int, tExecStatus s, bool abort) {
  tClimb* f = TopFrame<tClimb>();
  if (abort || !f) {
    PopFrame<tClimb>();
    return kFinished;
  }
  const int direction = f->direction;
  // Nine climbs are flown, for counts 0 to 8, each one cell forward and one leg height up. This
  // test comes before the edge test, so a plane that reaches the map edge with its ninth climb has
  // still taken off.
  if (f->climbs > 8 || s == kFailed) {
    PopFrame<tClimb>();
    if (m_manager) m_manager->RelinquishRunway(this);
    return s == kFailed ? kFailed : kFinished;
  }
  int cx = m_x >> 8, cz = m_z >> 8;
  // Take-off runs towards -x for direction 0 and otherwise towards -z, so only that coordinate is
  // counted down; nine climbs need an end cell of at least 9 on that axis.
  int& c = direction == 0 ? cx : cz;
  if (c == 0) {
    // The map edge before the last climb: the take-off fails and frees the runway.
    PopFrame<tClimb>();
    if (m_manager) m_manager->RelinquishRunway(this);
    return kFailed;
  }
  c -= 1;
  f->climbs += 1;
  const tExecStatus r = FlyLeg(cx * 256 + sStraightPathStartX[direction], m_y + kLegHeight,
                               cz * 256 + sStraightPathStartZ[direction], kFlightSpeed, false, 0);
  if (r == kFailed) {
    PopFrame<tClimb>();
    if (m_manager) m_manager->RelinquishRunway(this);
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSAeroplane::MoveToNeighbor() {
  int x = 0, z = 0;
  // The last flight goes to the city's edge on the side ahead, at the height already reached and
  // without a guard, so its result goes straight to the routine.
  GetAPointOnTheEdgeOfTheCity(EdgeAhead(), x, z);
  return FlyLeg(x, m_y, z, kFlightSpeed, false, 0);
}
