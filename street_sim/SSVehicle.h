// The vehicle side a traffic block talks to: every street-simulation
// vehicle keeps a vehicle ahead and a follower on its path, measures the
// distance to its back along a path, and is shut down by a block that ends
// while it is still recorded there.
#pragma once

#include "street_sim/SSStrtSimOccupant.h"

class SSVehiclePath;

class SSVehicle : public SSStrtSimOccupant {
  HX_CLASS(SSVehicle)
public:
  SSVehicle() {}

  // Whether the vehicle takes follower as the one behind it.
  virtual bool SetFollowingVehicle(SSVehicle* follower) = 0;
  virtual void SetVehicleAhead(SSVehicle* ahead) = 0;
  // Distance from the start of path (of length pathLength) to the back of
  // the vehicle.
  virtual int DistanceToBack(int pathLength, SSVehiclePath* path) = 0;
  virtual bool IsEmergencyVehicle() const = 0;
};
