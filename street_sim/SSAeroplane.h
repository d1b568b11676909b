// An aeroplane of an airport: one scripted routine of fifteen stages that
// its air traffic manager starts either on the city edge (arriving: fly to
// the approach, circle down, hold until the runway is free, land in nine
// legs, roll out, turn off, taxi) or on the taxiway (departing), and that
// ends with waiting for the runway, the take-off run, the climb, one more
// circle and the flight out over the edge.
#pragma once

#include <cstdint>

#include "street_sim/SSVehicle.h"

class SSAirTrafficManager;
class SSVehiclePathAttrib;

class SSAeroplane : public SSVehicle {
  HX_CLASS(SSAeroplane)
public:
  static constexpr uint32_t kPlaneGeom = 0x4001204;
  static constexpr float kFlightSpeed = 0.0005335f;
  static constexpr float kRunwaySpeed = 0.001067f;
  static constexpr float kTaxiSpeed = 0.000106f;
  static constexpr int kArrivalHeight = 16000;
  static constexpr int kApproachHeight = 13500;
  static constexpr int kApproachTolerance = 199;
  static constexpr int kLegHeight = 1500;
  static constexpr int kLastStage = 15;

  enum : int {
    kDoPlaneRoutine = 17, kDescend = 18, kGetPermissionForLanding = 19, kTouchDown = 20, kSlowDownOnRunway = 21,
    kTurnIntoTaxiway = 22, kMoveAlongTaxiway = 23, kGetPermissionToTakeOff = 24, kTurnIntoRunway = 25,
    kSpeedUpOnRunway = 26, kTakeOff = 27, kPlaneFnEnd = 28
  };

  static const uint8_t sStraightPathStartX[4], sStraightPathStartZ[4];
  static const uint8_t sStraightPathEndX[4], sStraightPathEndZ[4];
  static const int8_t sXIncrementInDirection[4], sZIncrementInDirection[4];
  static const uint32_t kStraightPathIds[4];
  static const uint32_t kTurnPathIds[8];

  SSAeroplane();
  ~SSAeroplane() override;

  // Loads the twelve path attributes (those missing stay empty: the plane
  // then fails the stage that needs one).
  static bool StaticInit();
  static bool StaticShutdown();
  // Whether the path file of an id loads (through the layer's factory).
  static bool PathLoads(uint32_t id);

  bool MakeArrivingPlane(int x, unsigned int z);
  bool MakeDepartingPlane(unsigned int cellX, unsigned int cellZ, unsigned char orientation);
  void SetProducer(SSVehicleProducerBase* producer) override;
  bool IsAirVehicle() const override { return true; }
  tExecStatus ExecuteCurrentUpdateFn(unsigned int dt, tExecStatus status, bool abort) override;

  int32_t Stage() const { return m_stage; }
  SSAirTrafficManager* Manager() const { return m_manager; }

private:
  struct tTouchDown {
    int32_t legs, runwayY, direction;
  };
  struct tStep {
    int32_t step;
  };
  struct tWaited {
    uint32_t waited;
  };
  struct tClimb {
    int32_t climbs, direction;
  };

  tExecStatus DoPlaneRoutineUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus DescendUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus GetPermissionForLandingUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus TouchDownUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus SlowDownOnRunwayUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus TurnIntoTaxiwayUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus MoveAlongTaxiwayUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus GetPermissionToTakeOffUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus TurnIntoRunwayUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus SpeedUpOnRunwayUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus TakeOffUpdateFn(unsigned int dt, tExecStatus s, bool abort);

  // Stage operations (running, or the status they ended with).
  tExecStatus Act(int stage);
  tExecStatus TouchDown();
  tExecStatus RunwayLeg(int guardFn);
  tExecStatus TurnIntoTaxiway();
  tExecStatus TurnIntoRunway();
  tExecStatus MoveToNeighbor();
  // Flies a straight leg to (x, y, z) at speed; guardFn (0: none) goes below it.
  tExecStatus FlyLeg(int x, int y, int z, float speed, bool orient, int guardFn);
  // Follows a path attribute from a cell origin at the taxi speed.
  tExecStatus FollowAttrib(unsigned int cellX, unsigned int cellZ, const AssetPtr<SSVehiclePathAttrib>& attrib);
  // Frame {step 0}, guardFn, then the turn of direction d in the cell.
  tExecStatus StartTurn(unsigned int cellX, unsigned int cellZ, int d, int guardFn);
  tExecStatus TurnStep(bool intoTaxiway, tExecStatus s, bool abort);
  int RunwayDirection() const;
  int TaxiDirection() const;
  int Side() const;

  typedef tExecStatus (SSAeroplane::*PlaneFn)(unsigned int, tExecStatus, bool);
  static PlaneFn sUpdateFns[kPlaneFnEnd - kDoPlaneRoutine];

  int32_t m_stage = 0;
  SSAirTrafficManager* m_manager = nullptr;
};
