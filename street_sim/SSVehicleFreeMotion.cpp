// Vehicle motions off the network: following the terrain to a point,
// moving on the water, circling a centre (over the terrain or in the city)
// and the spiral of a vehicle going down.
#include <cmath>

#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "math/Math.h"
#include "street_sim/SSVehicle.h"

namespace {

constexpr float kThreeHalvesPi = 4.712389f;
constexpr float kHeightScale = 0.204125f;  // altitude units to horizontal ones
constexpr float kHeightUnscale = 4.898959f;

uint8_t orientationOfAngle(float angle) {
  return uint8_t(int((angle + kThreeHalvesPi) / SSVehicle::kOrientationStep + 0.5f) & 31);
}

}  // namespace

int32_t SSVehicle::ComputeYForTerrainFollowing(int x, int z, int height, int clearance) const {
  uint8_t altitude = 0;
  if (spDirtBag) spDirtBag->GetVertexAltitude(uint32_t(x) >> 8, uint32_t(z) >> 8, altitude);
  const int32_t t = int32_t(altitude) * 256;
  Tarnwick::goOccupant* o = nullptr;
  if (spOccMan[0] && spOccMan[0]->GetOccupantAtCell(uint32_t(x) >> 8, uint32_t(z) >> 8, &o) && o) {
    const int32_t top = int32_t(o->SizeInAnimCellsY()) + clearance;
    if (height < top) return top + t;
  }
  return height + t;
}

void SSVehicle::QueryAltitudeAndComputeSpeedComponents(float dirX, float dirZ, int height, int clearance, float& h,
                                                       float& v) const {
  const int px = m_x + int(dirX * 256.0f), pz = m_z + int(dirZ * 256.0f);
  if (!InsideCity(px, pz)) {
    h = 1.0f, v = 0.0f;
    return;
  }
  const float m = float(ComputeYForTerrainFollowing(px, pz, height, clearance) - m_y) * kHeightScale;
  const float s = std::sqrt(65536.0f + m * m);
  h = 256.0f / s;
  v = m / s * kHeightUnscale;
}

float SSVehicle::QueryAltitudeAndComputeYGradientPerUnitAngle(int centreX, int centreZ, float radius, float angle,
                                                              int height, int clearance) const {
  const int px = centreX + int(radius * std::cos(angle + 1.0f)), pz = centreZ + int(radius * std::sin(angle + 1.0f));
  if (!InsideCity(px, pz)) return 0.0f;
  return float(ComputeYForTerrainFollowing(px, pz, height, clearance) - m_y);
}

// ---------------------------------------------------------------------------
// Over the terrain

SSVehicle::tExecStatus SSVehicle::FollowTerrainMoveToPoint(int x, int z, int height, int clearance, float speed) {
  tStateFollowTerrain* f = PushFrame<tStateFollowTerrain>();
  if (!f) return kFailed;
  m_speed = speed;
  if (x < 0) x = 0;
  else if (x >= sCityXMicroUnits) x = sCityXMicroUnits - 1;
  if (z < 0) z = 0;
  else if (z >= sCityZMicroUnits) z = sCityZMicroUnits - 1;
  f->start[0] = m_x, f->start[1] = m_z;
  f->target[0] = x, f->target[1] = z;
  f->height = height, f->clearance = clearance;
  f->y = float(m_y);
  f->moved = 0.0f;
  const float dx = float(x - m_x), dz = float(z - m_z);
  f->length = std::sqrt(dx * dx + dz * dz);
  // A target where the vehicle stands has no direction: reached at once.
  if (f->length <= 0.0f) {
    PopFrame<tStateFollowTerrain>();
    return kFinished;
  }
  f->dir[0] = dx / f->length, f->dir[1] = dz / f->length;
  SetOrientation(uint8_t(unsigned((std::atan2(f->dir[1], f->dir[0]) + kPi) / kOrientationStep + 0.5f)));
  float h = 0.0f, v = 0.0f;
  QueryAltitudeAndComputeSpeedComponents(f->dir[0], f->dir[1], height, clearance, h, v);
  f->hSpeed = h * speed, f->vSpeed = v * speed;
  f->sinceQuery = 0.0f;
  if (!PushFn(kFollowTerrainMoveToPoint)) {
    PopFrame<tStateFollowTerrain>();
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::FollowTerrainMoveToPointUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateFollowTerrain* f = TopFrame<tStateFollowTerrain>();
  if (abort || !f) {
    PopFrame<tStateFollowTerrain>();
    return kFinished;
  }
  const float ah = float(dt) * f->hSpeed, av = float(dt) * f->vSpeed;
  const float moved = f->moved + ah;
  if (moved >= f->length) {
    if (ah > 0.0f) f->y += (f->length - f->moved) / ah * av;
    f->moved = moved;
    ChangePosition(cTW3CityCoord(f->target[0], f->target[1], int(f->y)));
    PopFrame<tStateFollowTerrain>();
    return kFinished;
  }
  f->moved = moved;
  f->y += av;
  ChangePosition(cTW3CityCoord(f->start[0] + int(moved * f->dir[0]), f->start[1] + int(moved * f->dir[1]), int(f->y)));
  f->sinceQuery += ah;
  if (f->sinceQuery >= 256.0f) {
    float h = 0.0f, v = 0.0f;
    QueryAltitudeAndComputeSpeedComponents(f->dir[0], f->dir[1], f->height, f->clearance, h, v);
    f->hSpeed = h * m_speed, f->vSpeed = v * m_speed;
    f->sinceQuery = 0.0f;
  }
  return kRunning;
}

// ---------------------------------------------------------------------------
// On the water

SSVehicle::tExecStatus SSVehicle::OnWaterMoveToPoint(int x, int z, float speed, bool reverse) {
  tStateOnWater* f = PushFrame<tStateOnWater>();
  if (!f) return kFailed;
  m_speed = speed;
  uint8_t altitude = 0;
  if (spDirtBag) spDirtBag->GetVertexAltitude(uint32_t(x) >> 8, uint32_t(z) >> 8, altitude);
  f->target[0] = x, f->target[1] = int32_t(altitude) * 256, f->target[2] = z;
  f->start[0] = m_x, f->start[1] = m_y, f->start[2] = m_z;
  f->moved = 0.0f;
  f->reserved = 0;
  const float dx = float(x - m_x), dy = float(f->target[1] - m_y), dz = float(z - m_z);
  f->length = std::sqrt(dx * dx + dz * dz);
  if (f->length <= 0.0f) {
    PopFrame<tStateOnWater>();
    return kFinished;
  }
  f->dir[0] = dx / f->length, f->dir[1] = dy / f->length, f->dir[2] = dz / f->length;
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
// Circling

SSVehicle::tExecStatus SSVehicle::CirclingStart(int centreX, int centreZ, float angle, float speed) {
  tStateCircular* f = PushFrame<tStateCircular>();
  if (!f) return kFailed;
  LeaveAllPaths();
  const float dx = float(m_x - centreX), dz = float(m_z - centreZ);
  f->centre[0] = centreX, f->centre[1] = centreZ;
  f->radius = std::sqrt(dz * dz + dx * dx);
  // At the centre there is no circle to run.
  if (f->radius <= 0.0f) {
    PopFrame<tStateCircular>();
    return kFinished;
  }
  f->angle = std::atan2(dz, dx);
  f->angleTurned = 0.0f;
  f->angleToTurn = angle;
  f->y = float(m_y);
  float heading = f->angle + kThreeHalvesPi;
  while (heading > kTwoPi) heading -= kTwoPi;
  SetOrientation(uint8_t(int(heading / kOrientationStep + 0.5f) & 31));
  f->angularSpeed = speed / f->radius;
  m_pitch = 2;
  f->height = f->clearance = 0;
  f->sinceQuery = 0.0f;
  f->yPerRadian = 0.0f;
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::CircularMotion(int centreX, int centreZ, float angle, float speed, int height,
                                                 int clearance) {
  const tExecStatus s = CirclingStart(centreX, centreZ, angle, speed);
  if (s != kRunning) return s;
  tStateCircular* f = TopFrame<tStateCircular>();
  f->height = height, f->clearance = clearance;
  f->yPerRadian = QueryAltitudeAndComputeYGradientPerUnitAngle(centreX, centreZ, f->radius, f->angle, height, clearance);
  if (!PushFn(kCircularMotion)) {
    PopFrame<tStateCircular>();
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::CircularMotionInCity(int centreX, int centreZ, float angle, float speed, float climb) {
  const tExecStatus s = CirclingStart(centreX, centreZ, angle, speed);
  if (s != kRunning) return s;
  TopFrame<tStateCircular>()->yPerRadian = climb / kTwoPi;
  if (!PushFn(kCircularMotionInCity)) {
    PopFrame<tStateCircular>();
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::CirclingStep(unsigned int dt, bool queries) {
  tStateCircular* f = TopFrame<tStateCircular>();
  if (!f) return kFinished;
  const float d = float(dt) * f->angularSpeed;
  f->angleTurned += d;
  if (f->angleTurned >= f->angleToTurn) {
    PopFrame<tStateCircular>();
    return kFinished;
  }
  f->angle += d;
  if (f->angle >= kTwoPi) f->angle -= kTwoPi;
  f->y += d * f->yPerRadian;
  const int x = f->centre[0] + int(f->radius * std::cos(f->angle));
  const int z = f->centre[1] + int(f->radius * std::sin(f->angle));
  const bool inside = InsideCity(x, z);
  SetVisibility(inside);
  SetOrientation(orientationOfAngle(f->angle));
  if (inside) ChangePosition(cTW3CityCoord(x, z, int(f->y)));
  if (queries) {
    f->sinceQuery += d;
    if (f->sinceQuery >= 1.0f) {
      f->yPerRadian = QueryAltitudeAndComputeYGradientPerUnitAngle(f->centre[0], f->centre[1], f->radius, f->angle,
                                                                   f->height, f->clearance);
      f->sinceQuery = 0.0f;
    }
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::CircularMotionUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  if (abort) {
    PopFrame<tStateCircular>();
    return kFinished;
  }
  return CirclingStep(dt, true);
}

SSVehicle::tExecStatus SSVehicle::CircularMotionInCityUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  if (abort) {
    PopFrame<tStateCircular>();
    return kFinished;
  }
  return CirclingStep(dt, false);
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

SSVehicle::tExecStatus SSVehicle::SpiralMotionUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateSpiral* f = TopFrame<tStateSpiral>();
  if (abort || !f) {
    PopFrame<tStateSpiral>();
    return kFinished;
  }
  f->tumble += dt;
  if (f->tumble > 20000u) {
    SetOrientation(uint8_t(RandomUint32Uniform(32, Math::mtState)));
    m_pitch = int8_t(RandomUint32Uniform(5, Math::mtState));
    f->tumble = 0;
  }
  const float t = float(dt);
  float* p = f->position;
  if (f->phase == 0) {
    f->centre[0] += t * f->velocity[0];
    f->centre[2] += t * f->velocity[2];
    f->centre[1] += t * 0.001f;
    const float radius = f->radius + t * 1.5e-5f;
    if (radius > 0.0f) f->angularSpeed *= f->radius / radius;
    f->angle += t * f->angularSpeed;
    p[0] = f->centre[0] + radius * std::cos(f->angle);
    p[2] = f->centre[2] + radius * std::sin(f->angle);
    p[1] = f->centre[1];
    f->radius = radius;
    if (!InsideCity(int(p[0]), int(p[2]))) {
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
    f->velocity[1] += t * -7.68e-10f;
    p[1] += t * f->velocity[1];
    if (f->phase == 1) {
      p[0] += t * f->velocity[0];
      p[2] += t * f->velocity[2];
      if (!InsideCity(int(p[0]), int(p[2]))) {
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
