// The plain dependent vehicle: a follower that only trails its leader.
#pragma once

#include "street_sim/SSVehicle.h"

class SSDependentVehicle : public SSVehicle {
  HX_CLASS(SSDependentVehicle)
public:
  SSDependentVehicle() { m_geom = 4; }
};
