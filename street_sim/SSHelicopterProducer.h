// The city's helicopters. Ordinary ones come in over the city edge, cruise
// between random points and circle now and then, and leave over the edge
// they head for; dispatched ones fly from a police or fire station to a
// point short of the incident, circle it until the mission is ended and
// fly home. All follow the terrain above ground and buildings. The
// producer keeps the wanted number of ordinary helicopters (set weekly by
// the layer from the population) from 1936 on, while the view is zoomed in.
#pragma once

#include <cstdint>

#include "platform/asset/Asset.h"
#include "platform/object/Object.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
}  // namespace Tarnwick
class SSAirTrafficManagerAttrib;
class SSStrtSimOccupant;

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
  static void GetAPointOnTheEdgeOfTheCity(unsigned char edge, int& x, int& z);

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

class SSHelicopterProducer : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSHelicopterProducer)
public:
  static constexpr unsigned kFirstYear = 1936;

  SSHelicopterProducer() {}
  ~SSHelicopterProducer() override;

  static bool CitySpecificStaticInit(Tarnwick::goCity* city);
  static bool CitySpecificStaticShutdown();

  Object* getObject() override { return this; }
  void Shutdown() override;
  void VehicleDisappears(SSVehicle* vehicle) override;
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }
  bool IsInitialised() const { return m_initialised; }

  bool Init(const AssetPtr<SSAirTrafficManagerAttrib>& attrib);
  void Tick(unsigned int dt);
  void SetWantedHelicopterCount(uint32_t count) { m_wanted = int32_t(count); }
  uint32_t WantedHelicopterCount() const { return uint32_t(m_wanted); }
  int32_t OrdinaryAlive() const { return m_alive; }
  // A new helicopter sent from one cell to circle another; null when none
  // can be made (before 1936, no description) or a cell is off the map.
  SSStrtSimOccupant* DispatchHelicopter(uint32_t fromX, uint32_t fromZ, uint32_t toX, uint32_t toZ);
  SSHelicopter* CreateAHelicopter();

private:
  static Tarnwick::goCity* spCity;

  AssetPtr<SSAirTrafficManagerAttrib> m_attrib;
  bool m_initialised = false;
  uint32_t m_elapsed = 0;
  uint32_t m_interval = 0;
  int32_t m_alive = 0;
  int32_t m_wanted = 0;
};
