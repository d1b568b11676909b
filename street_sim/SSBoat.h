// A boat near a marina. It picks a heading over open water (an unblocked
// cell with four water vertices), runs straight for a random distance cell
// by cell, then turns by up to 45 degrees toward open water; with none ahead
// it ends and tells its producer where it hit land.
#pragma once

#include <cstdint>

#include "street_sim/SSVehicle.h"

class SSBoat : public SSVehicle {
  HX_CLASS(SSBoat)
public:
  static constexpr uint32_t kBoatGeom = 0x2001204;
  enum : int { kBoatRoutine = 17 };

  SSBoat();
  ~SSBoat() override;

  bool Init(const HX_FILE_REF& vehicle) override;
  bool PutInCell(unsigned int cellX, unsigned int cellZ);
  // The point distance ahead along angle (heading convention: 0 toward
  // -x); true when it and the point twice as far are open water in the city.
  bool FindStraightWaterPoint(float angle, int distance, int& x, int& z) const;
  static bool IsOpenWater(int cellX, int cellZ);
  tExecStatus ExecuteCurrentUpdateFn(unsigned int dt, tExecStatus status, bool abort) override;

  uint32_t HomeCell() const { return m_home; }
  float MinSpeed() const { return m_minSpeed; }
  float MaxSpeed() const { return m_maxSpeed; }

private:
  struct tRoutine {
    float speed, heading;
    int32_t travelled, runLength;
  };
  tExecStatus BoatRoutine();
  tExecStatus BoatRoutineUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  void NewLeg(tRoutine& f);

  uint32_t m_home = 0;
  float m_minSpeed = 0.00001f;
  float m_maxSpeed = 0.0001f;
};
