// A helicopter. An ordinary one comes in over the city edge, cruises
// between random points and circles now and then, and leaves over the edge
// it heads for; a dispatched one flies from a police or fire station to a
// point short of the incident, circles it until the mission is ended and
// flies home. Both follow the terrain above ground and buildings.
#pragma once

#include <cstdint>

#include "street_sim/SSVehicle.h"

namespace Tarnwick {
class goCity;
}  // namespace Tarnwick

class SSHelicopter : public SSVehicle {
  HX_CLASS(SSHelicopter)
public:
  static constexpr uint32_t kHelicopterGeom = 0x4001204;
  static constexpr float kSpeed = 0.0005335f;
  static constexpr int kHeight = 5120;
  static constexpr int kClearance = 1024;
  static constexpr float kMinZoom = 8.0f;
  enum : int { kNormalRoutine = 17, kDisasterFightingRoutine = 18 };

  SSHelicopter();
  ~SSHelicopter() override;

  static bool CitySpecificStaticInit(Tarnwick::goCity* city);
  static bool CitySpecificStaticShutdown();

  bool MakeNormalRoutineHelicopter();
  // From cell (fromX, fromZ) to circle cell (toX, toZ).
  bool MakeDisasterFightingHelicopter(int fromX, int fromZ, int toX, int toZ);
  // The helicopter turns home once its current circle is complete.
  void EndDispatchMission() { m_missionEnded = true; }

  bool IsAirVehicle() const override { return true; }
  tExecStatus ExecuteCurrentUpdateFn(unsigned int dt, tExecStatus status, bool abort) override;

  bool IsOrdinary() const { return m_ordinary; }
  bool MissionEnded() const { return m_missionEnded; }
  // 0 approaching, 1 circling, 2 flying home (dispatched only).
  int32_t DispatchState() const { return m_dispatchState; }
  // What the helicopter does, as logs name it: "cruising", "approaching",
  // "circling" or "home-bound".
  const char* Activity() const {
    if (m_ordinary) return "cruising";
    return m_dispatchState == 1 ? "circling" : m_dispatchState == 2 ? "home-bound" : "approaching";
  }
  // The approach point of a dispatch (micro units): d short of the target
  // on the line from home, or d beyond it when that lies outside the city.
  static void ApproachPoint(int homeX, int homeZ, int targetX, int targetZ, int d, int& x, int& z);

private:
  struct tNormal {
    int32_t leaving;
  };
  struct tDispatch {
    int32_t homeX, homeZ, targetX, targetZ, state;
  };
  tExecStatus NormalHelicopterRoutineUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus DisasterFightingRoutineUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus MoveCircular();
  bool InsertIntoCity();

  static int32_t sCityMidPointMicroX, sCityMidPointMicroZ;

  bool m_ordinary = true;
  bool m_missionEnded = false;
  int32_t m_dispatchState = 0;
};
