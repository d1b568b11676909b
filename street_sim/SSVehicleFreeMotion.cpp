// The free motions of a vehicle off the networks: terrain following at a
// height above the ground (helicopters), straight runs on water (boats,
// ships), circles, over the terrain or at a steady climb (aeroplanes), and
// the spiral of a vehicle going down.
#include <cmath>

#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "math/Math.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSVehicle.h"

// Flies and sails a vehicle tick by tick without a path. A starter pushes a frame with the
// motion's state, then the identifier of its update function, and takes the frame back when the
// identifier does not fit. The update function moves the vehicle by dt times a speed and pops the
// frame on finishing or on abort. Flights over terrain take their height from the ground plus the
// wanted height, or plus the occupant's top and clearance if that is higher, and look it up again
// after a set stretch of travel.
int SSVehicle::ComputeYForTerrainFollowing(int x, int z, int height, int clearance) {
  uint8_t altitude = 0;
  if (spDirtBag) spDirtBag->GetVertexAltitude(uint32_t(x) >> 8, uint32_t(z) >> 8, altitude);
  // One altitude step is 256 units, so altitude 3 puts the ground at 768; without terrain it
  // counts as 0.
  const int t = int(altitude) * 256;
  Tarnwick::goOccupant* occupant = nullptr;
  if (spOccMan[0] && spOccMan[0]->GetOccupantAtCell(uint32_t(x) >> 8, uint32_t(z) >> 8, &occupant) && occupant) {
    const int top = int(occupant->SizeInAnimCellsY()) + clearance;
    // A height of 500 over an occupant 600 tall with clearance 100 becomes 700 above the ground.
    if (height < top) return top + t;
  }
  return height + t;
}

// ---------------------------------------------------------------------------
// Terrain following

void SSVehicle::QueryAltitudeAndComputeSpeedComponents(tStateFollowTerrain& f, float speed) {
  // Looks 256 units ahead along the run, so that a climb begins before the higher ground is
  // reached.
  const int px = m_x + int(f.dirX * 256.0f), pz = m_z + int(f.dirZ * 256.0f);
  float h = 1.0f, v = 0.0f;
  if (MicroPointInCity(px, pz)) {
    // The factor 0.204125 brings vertical units to the horizontal scale, and 4.898959 is its
    // inverse for the way back. A rise of 1254 becomes about 256, equal to the look-ahead, so h is
    // about 0.707 and v about 3.46: the speed along the slope stays the one asked for.
    const float m = float(ComputeYForTerrainFollowing(px, pz, f.height, f.clearance) - m_y) * 0.204125f;
    const float s = std::sqrt(65536.0f + m * m);
    h = 256.0f / s;
    v = m / s * 4.898959f;
  }
  f.hSpeed = h * speed;
  f.vSpeed = v * speed;
  f.sinceQuery = 0.0f;
}

SSVehicle::tExecStatus SSVehicle::FollowTerrainMoveToPoint(int x, int z, int height, int clearance, float speed) {
  tStateFollowTerrain* f = PushFrame<tStateFollowTerrain>();
  if (!f) return kFailed;
  m_speed = speed;
  // A target outside the city is pulled to its edge, and length and direction below use the
  // clamped point.
  x = x < 0 ? 0 : x >= sCityXMicroUnits ? sCityXMicroUnits - 1 : x;
  z = z < 0 ? 0 : z >= sCityZMicroUnits ? sCityZMicroUnits - 1 : z;
  f->height = height, f->clearance = clearance;
  f->startX = m_x, f->startZ = m_z, f->targetX = x, f->targetZ = z;
  f->y = float(m_y);
  f->moved = 0.0f;
  const float dx = float(x - m_x), dz = float(z - m_z);
  f->length = std::sqrt(dx * dx + dz * dz);
  // A run of no length gets a zero direction instead of a division by 0; its first update finishes
  // it.
  f->dirX = f->length > 0.0f ? dx / f->length : 0.0f;
  f->dirZ = f->length > 0.0f ? dz / f->length : 0.0f;
  SetOrientation(uint8_t(unsigned((std::atan2(f->dirZ, f->dirX) + kPi) / kOrientationStep + 0.5f) & 31));
  QueryAltitudeAndComputeSpeedComponents(*f, speed);
  if (!PushFn(kFollowTerrainMoveToPoint)) {
    PopFrame<tStateFollowTerrain>();
    return kFailed;
  }
  return kRunning;
}

// Places are computed from the start and the distance moved, so that cutting to whole units does
// not add up over many ticks. The height is summed as a float instead, because its rate changes
// with the ground.
SSVehicle::tExecStatus SSVehicle::FollowTerrainMoveToPointUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateFollowTerrain* f = TopFrame<tStateFollowTerrain>();
  if (abort || !f) {
    PopFrame<tStateFollowTerrain>();
    return kFinished;
  }
  const float ah = float(dt) * f->hSpeed, av = float(dt) * f->vSpeed;
  const float moved = f->moved + ah;
  if (moved >= f->length) {
    // Adds just the share of the climb that belongs to the distance left: with 10 left of a step
    // of 20 and a climb of 8, y grows by 4.
    if (ah > 0.0f) f->y += (f->length - f->moved) / ah * av;
    ChangePosition(cTW3CityCoord(f->targetX, f->targetZ, int(f->y)));
    PopFrame<tStateFollowTerrain>();
    return kFinished;
  }
  f->moved = moved;
  f->y += av;
  ChangePosition(cTW3CityCoord(f->startX + int(moved * f->dirX), f->startZ + int(moved * f->dirZ), int(f->y)));
  f->sinceQuery += ah;
  if (f->sinceQuery >= 256.0f) QueryAltitudeAndComputeSpeedComponents(*f, m_speed);
  return kRunning;
}

// ---------------------------------------------------------------------------
// On water

SSVehicle::tExecStatus SSVehicle::OnWaterMoveToPoint(int x, int z, float speed, bool reverse) {
  const float dx = float(x - m_x), dz = float(z - m_z);
  const float length = std::sqrt(dx * dx + dz * dz);
  // Nothing has been pushed yet, and the divisions by length below need it above 0.
  if (length == 0.0f) return kFinished;
  tStateOnWater* f = PushFrame<tStateOnWater>();
  if (!f) return kFailed;
  m_speed = speed;
  uint8_t altitude = 0;
  if (spDirtBag) spDirtBag->GetVertexAltitude(uint32_t(x) >> 8, uint32_t(z) >> 8, altitude);
  f->moved = 0.0f;
  f->length = length;
  f->start[0] = m_x, f->start[1] = m_y, f->start[2] = m_z;
  f->target[0] = x, f->target[1] = int(altitude) * 256, f->target[2] = z;
  // dir[1] is the rise per unit of horizontal travel, which spreads the height change evenly: from
  // 0 to 512 over a run of 1024 it is 0.5.
  f->dir[0] = dx / length, f->dir[1] = float(f->target[1] - m_y) / length, f->dir[2] = dz / length;
  f->heading = std::atan2(f->dir[2], f->dir[0]) + (reverse ? kPi : 0.0f);
  if (!PushFn(kOnWaterMoveToPoint)) {
    PopFrame<tStateOnWater>();
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::OnWaterMoveToPointUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateOnWater* f = TopFrame<tStateOnWater>();
  if (abort || !f) {
    PopFrame<tStateOnWater>();
    return kFinished;
  }
  float step = float(dt) * m_speed;
  const float moved = f->moved + step;
  const bool reached = moved >= f->length;
  if (reached) {
    // Turn gets the travel really made in the last step, not the full step of the tick.
    step = f->length - f->moved;
    ChangePosition(cTW3CityCoord(f->target[0], f->target[2], f->target[1]));
  } else {
    ChangePosition(cTW3CityCoord(f->start[0] + int(moved * f->dir[0]), f->start[2] + int(moved * f->dir[2]),
                                 f->start[1] + int(moved * f->dir[1])));
  }
  f->moved = moved;
  Turn(step, f->heading);
  if (!reached) return kRunning;
  PopFrame<tStateOnWater>();
  return kFinished;
}

// ---------------------------------------------------------------------------
// Circles

SSVehicle::tExecStatus SSVehicle::CircleStart(int centreX, int centreZ, float angle, float speed, int height,
                                              int clearance, bool inCity, float climb) {
  tStateCircular* f = PushFrame<tStateCircular>();
  if (!f) return kFailed;
  LeaveAllPaths();
  const float dx = float(m_x - centreX), dz = float(m_z - centreZ);
  f->centreX = centreX, f->centreZ = centreZ;
  f->radius = std::sqrt(dz * dz + dx * dx);
  f->angle = std::atan2(dz, dx);
  f->turned = 0.0f;
  f->toTurn = angle;
  f->y = float(m_y);
  // The direction of travel lies a quarter turn past the angle from the centre. With the half turn
  // that orientations are offset by, that makes three quarters of a turn, 4.712389.
  float heading = f->angle + 4.712389f;
  while (heading > kTwoPi) heading -= kTwoPi;
  SetOrientation(uint8_t(int(heading / kOrientationStep + 0.5f) & 31));
  f->angularSpeed = f->radius > 0.0f ? speed / f->radius : 0.0f;
  m_pitch = 2;
  f->height = height, f->clearance = clearance;
  f->sinceQuery = 0.0f;
  if (inCity) {
    // climb is the rise of one full circle, so half a circle gains half of it.
    f->yPerRadian = climb / kTwoPi;
  } else {
    const int px = centreX + int(f->radius * std::cos(f->angle + 1.0f));
    const int pz = centreZ + int(f->radius * std::sin(f->angle + 1.0f));
    // The probed point lies one radian ahead, so the height difference is already the rise per
    // radian. Outside the city the flight stays level.
    f->yPerRadian = MicroPointInCity(px, pz) ? float(ComputeYForTerrainFollowing(px, pz, height, clearance) - m_y) : 0.0f;
  }
  // A circle of no radius has nowhere to go: it ends at once.
  if (f->angularSpeed <= 0.0f) {
    PopFrame<tStateCircular>();
    return kFinished;
  }
  if (!PushFn(inCity ? kCircularMotionInCity : kCircularMotion)) {
    PopFrame<tStateCircular>();
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::CircularMotion(int centreX, int centreZ, float angle, float speed, int height,
                                                 int clearance) {
  return CircleStart(centreX, centreZ, angle, speed, height, clearance, false, 0.0f);
}

SSVehicle::tExecStatus SSVehicle::CircularMotionInCity(int centreX, int centreZ, float angle, float speed,
                                                       float climb) {
  return CircleStart(centreX, centreZ, angle, speed, 0, 0, true, climb);
}

// The end is tested before moving, so the vehicle stays at the place of the tick before. Once the
// frame is popped, f must not be used again.
SSVehicle::tExecStatus SSVehicle::CircleStep(tStateCircular& f, unsigned int dt, bool query) {
  const float dTheta = float(dt) * f.angularSpeed;
  f.turned += dTheta;
  if (f.turned >= f.toTurn) {
    PopFrame<tStateCircular>();
    return kFinished;
  }
  f.angle += dTheta;
  if (f.angle >= kTwoPi) f.angle -= kTwoPi;
  f.y += dTheta * f.yPerRadian;
  const int x = f.centreX + int(f.radius * std::cos(f.angle)), z = f.centreZ + int(f.radius * std::sin(f.angle));
  const bool visible = MicroPointInCity(x, z);
  // Outside the city the vehicle is hidden and not placed, yet angle and height run on, so it
  // reappears further along the circle.
  SetVisibility(visible);
  const uint8_t o = uint8_t(int((f.angle + 4.712389f) / kOrientationStep + 0.5f) & 31);
  if (o != m_orientation) SetOrientation(o);
  if (visible) ChangePosition(cTW3CityCoord(x, z, int(f.y)));
  if (query) {
    // Counted in radians to match the probe: a new rise is taken once the point probed last has
    // been reached.
    f.sinceQuery += dTheta;
    if (f.sinceQuery >= 1.0f) {
      const int px = f.centreX + int(f.radius * std::cos(f.angle + 1.0f));
      const int pz = f.centreZ + int(f.radius * std::sin(f.angle + 1.0f));
      f.yPerRadian =
          MicroPointInCity(px, pz) ? float(ComputeYForTerrainFollowing(px, pz, f.height, f.clearance) - m_y) : 0.0f;
      f.sinceQuery = 0.0f;
    }
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::CircularMotionUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateCircular* f = TopFrame<tStateCircular>();
  if (abort || !f) {
    PopFrame<tStateCircular>();
    return kFinished;
  }
  return CircleStep(*f, dt, true);
}

SSVehicle::tExecStatus SSVehicle::CircularMotionInCityUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateCircular* f = TopFrame<tStateCircular>();
  if (abort || !f) {
    PopFrame<tStateCircular>();
    return kFinished;
  }
  return CircleStep(*f, dt, false);
}

// ---------------------------------------------------------------------------
// The spiral

SSVehicle::tExecStatus SSVehicle::PushSpiral(const tStateSpiral& start) {
  tStateSpiral* f = PushFrame<tStateSpiral>();
  if (!f) return kFailed;
  *f = start;
  if (!PushFn(kSpiralMotion)) {
    PopFrame<tStateSpiral>();
    return kFailed;
  }
  return kRunning;
}

// Phase 0 circles outward round a drifting centre, phase 1 flies on under gravity, phase 2 drops
// straight down to floorY. Leaving the city in phase 0 or 1 ends the motion, and phase 1 tests
// this before it turns the position into a cell.
SSVehicle::tExecStatus SSVehicle::SpiralMotionUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateSpiral* f = TopFrame<tStateSpiral>();
  if (abort || !f) {
    PopFrame<tStateSpiral>();
    return kFinished;
  }
  f->tumble += dt;
  if (f->tumble > 20000u) {
    SetOrientation(uint8_t(RandomUint32Uniform(32, SSStrtSimLayer::Random())));
    m_pitch = int8_t(RandomUint32Uniform(5, SSStrtSimLayer::Random()));
    f->tumble = 0;
  }
  const float t = float(dt);
  float* p = f->position;
  if (f->phase == 0) {
    f->centre[0] += t * f->velocity[0];
    f->centre[2] += t * f->velocity[2];
    f->centre[1] += t * 0.001f;
    const float radius = f->radius + t * 1.5e-5f;
    // Scaling by old over new radius keeps angular speed times radius constant, so the pace holds
    // while the circle widens: from 100 to 200 the angular speed halves.
    if (radius > 0.0f) f->angularSpeed *= f->radius / radius;
    f->angle += t * f->angularSpeed;
    p[0] = f->centre[0] + radius * std::cos(f->angle);
    p[2] = f->centre[2] + radius * std::sin(f->angle);
    p[1] = f->centre[1];
    f->radius = radius;
    if (!MicroPointInCity(int(p[0]), int(p[2]))) {
      PopFrame<tStateSpiral>();
      return kFinished;
    }
    if (radius > 250.0f) {
      f->phase = 1;
      const float v = f->angularSpeed * radius;
      f->velocity[0] = v * std::cos(f->angle);
      f->velocity[2] = v * std::sin(f->angle);
      f->velocity[1] = 0.001f;
    }
  } else {
    // Starting upward at 0.001, the climb turns into a fall after about 1.3 million units of dt
    // (0.001 / 7.68e-10).
    f->velocity[1] += t * -7.68e-10f;
    p[1] += t * f->velocity[1];
    if (f->phase == 1) {
      p[0] += t * f->velocity[0];
      p[2] += t * f->velocity[2];
      if (!MicroPointInCity(int(p[0]), int(p[2]))) {
        PopFrame<tStateSpiral>();
        return kFinished;
      }
      // Onto what stands at the cell: from its foot to its top.
      Tarnwick::goOccupant* o = nullptr;
      const uint32_t cx = uint32_t(p[0]) >> 8, cz = uint32_t(p[2]) >> 8;
      if (spOccMan[0] && spOccMan[0]->GetOccupantAtCell(cx, cz, &o) && o) {
        uint8_t altitude = 0;
        if (spDirtBag) spDirtBag->GetVertexAltitude(cx, cz, altitude);
        const float foot = float(altitude) * 256.0f;
        // A position between foot and top starts the last phase. Its floor is the foot, so at
        // altitude 2 the fall ends at 512 or below.
        if (p[1] >= foot && p[1] <= foot + float(o->SizeInAnimCellsY())) {
          f->phase = 2;
          f->floorY = int32_t(foot);
        }
      }
    } else if (p[1] <= float(f->floorY)) {
      PopFrame<tStateSpiral>();
      return kFinished;
    }
  }
  ChangePosition(cTW3CityCoord(int(p[0]), int(p[2]), int(p[1])));
  return kRunning;
}
