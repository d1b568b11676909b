// Cargo ships of a seaport. Each group of pier tiles has one producer: it
// finds the berth at the end of the pier and asks the terrain for a water
// path from the water in front of it to the map edge; every two to six
// minutes a ship sails in along that path on a cubic B-spline, stops at
// the berth, rests, turns about, rests again and sails out. A ship may lie
// at its berth when the simulation begins. Companion vehicles are not built.
#pragma once

#include <cstdint>
#include <vector>

#include "game/zone/tarnwick_gozonedeveloper.h"
#include "platform/asset/Asset.h"
#include "platform/object/Object.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
class goOccupantManager;
class goTerrainLayer;
}  // namespace Tarnwick
class SSStrtSimOccupant;

class SSShip : public SSVehicle {
  HX_CLASS(SSShip)
public:
  static constexpr uint32_t kShipGeom = 0x2001204;
  static constexpr float kSpeed = 0.0003f;
  enum : int { kShipRoutine = 17, kApproachSeaport = 18, kMoveToNeighbor = 19 };
  // Samples per spline segment (t = 0, 0.2, ..., 1.0).
  static constexpr int kSamples = 6;

  SSShip();
  ~SSShip() override;

  void Shutdown() override;
  bool MakeArrivingShip(const Tarnwick::sIGZPointXZUint32* path, unsigned int count);
  bool MakeParkedShip(const Tarnwick::sIGZPointXZUint32* path, unsigned int count);
  tExecStatus ExecuteCurrentUpdateFn(unsigned int dt, tExecStatus status, bool abort) override;

  // The spline point of sample step (0..5) over the window.
  void SplinePoint(int step, int& x, int& z) const;
  static float Basis(int i, int step);

  int32_t Stage() const { return m_stage; }
  uint32_t CurrentIndex() const { return m_index; }
  uint32_t StopIndex() const { return m_stopIndex; }
  int32_t Step() const { return m_step; }
  bool IsMoving() const { return m_moving; }
  uint32_t PointCount() const { return uint32_t(m_points.size()); }

private:
  bool CopyPath(const Tarnwick::sIGZPointXZUint32* path, unsigned int count);
  void GetSetForOutBoundJourney();
  void PlaceAtWindowStart(uint32_t toward);
  bool InsertIntoCity();
  tExecStatus ShipRoutineUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus SampleStep(bool forward, bool abort);

  struct tPoint {
    int32_t x, z;
  };
  int32_t m_stage = 2;
  std::vector<tPoint> m_points;
  uint32_t m_index = 0;
  int32_t m_step = 0;
  uint32_t m_window[4] = {0, 0, 0, 0};
  bool m_moving = false;
  uint32_t m_stopIndex = 0;
};

class SSShipProducer : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSShipProducer)
public:
  static constexpr uint32_t kMaxPath = 256;
  static constexpr uint32_t kMinPath = 10;
  static constexpr int kBerthWalk = 9;
  static constexpr uint32_t kJoinDistance = 10;
  static constexpr uint32_t kRetryInterval = 360000000;

  SSShipProducer() {}
  ~SSShipProducer() override;

  static bool StaticInit();
  static bool StaticShutdown();
  static bool CitySpecificStaticInit(Tarnwick::goCity* city);
  static bool CitySpecificStaticShutdown();

  Object* getObject() override { return this; }
  void Shutdown() override;
  void VehicleDisappears(SSVehicle* vehicle) override;
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }
  bool IsInitialised() const { return m_initialised; }

  bool Init(Tarnwick::goOccupant* pierTile);
  Tarnwick::goOccupant* PierTile() const { return m_pier; }
  bool AddPierTileIfConnected(Tarnwick::goOccupant* tile);
  void PlaceInitialShip();
  void Tick(unsigned int dt);
  void ReEvaluateSeaportMapAndPath();
  void InitPathRelatedInfo();
  SSShip* CreateAShip();

  bool PathValid() const { return m_pathValid; }
  uint32_t PathLength() const { return m_pathLength; }
  const Tarnwick::sIGZPointXZUint32* Path() const { return m_path.data(); }
  uint32_t ShipsAlive() const { return m_alive; }
  int8_t BerthDirection() const { return m_berthDirection; }
  uint32_t Interval() const { return m_interval; }

private:
  static uint32_t sCellCountX, sCellCountZ;
  static Tarnwick::goOccupantManager* spOccMan;
  static Tarnwick::goTerrainLayer* spDirtBag;
  static bool sbSeaportMapCreated;

  bool m_initialised = false;
  uint32_t m_elapsed = 0;
  uint32_t m_interval = 0;
  std::vector<Tarnwick::sIGZPointXZUint32> m_path;  // from the berth toward the map edge
  uint32_t m_pathLength = 0;
  bool m_pathValid = false;
  uint32_t m_pierX = 0, m_pierZ = 0;
  Tarnwick::goOccupant* m_pier = nullptr;
  int8_t m_berthDirection = -1;
  uint32_t m_alive = 0;
};
