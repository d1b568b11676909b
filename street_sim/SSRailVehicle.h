// Rail vehicles: the locomotives and cars of trains, which run on the rail
// graph, choose edges at random, may leave the vehicle rectangle and are
// placed with an orientation.
#pragma once

#include "street_sim/SSVehicle.h"

class SSRailVehicle : public SSVehicle {
  HX_CLASS(SSRailVehicle)
public:
  static constexpr uint32_t kRailGeom = 0x1021204;
  static int32_t sCurrentViewType;

  SSRailVehicle();
  ~SSRailVehicle() override;

  // Places the vehicle, invisible, at the start of a rail path of the tile
  // that starts with the orientation; the head enters it, a car waits for
  // its leader's first path. False when the tile has no such path.
  bool PlaceOnTransitTile(Tarnwick::goOccupant* tile, unsigned char orientation) override;
  using SSVehicle::PlaceOnTransitTile;
};
