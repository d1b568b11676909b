// A cargo ship of a seaport. It sails in along the water path its producer
// found, on a cubic B-spline, stops at the berth, rests, turns about, rests
// again and sails out; or it starts lying at its berth.
#pragma once

#include <cstdint>
#include <vector>

#include "game/zone/tarnwick_gozonedeveloper.h"
#include "street_sim/SSVehicle.h"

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
