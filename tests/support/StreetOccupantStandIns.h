// Concrete street-simulation occupants for tests and benchmarks: an
// occupant with a sprite file, a heading, geometry flags and a tick that
// counts (and may run a step the test gives), and a vehicle that keeps its
// vehicle ahead and follower and a fixed distance to its back.
#pragma once

#include <functional>

#include "street_sim/SSOccupantManager.h"

#include "street_sim/SSVehicle.h"

namespace twtest {

class StreetOccupant : public SSVehicle {
public:
  StreetOccupant() {}
  explicit StreetOccupant(uint32_t geom) : m_geom(geom) {}
  ~StreetOccupant() override {
    if (destroyed) *destroyed = true;
  }

  void SetSprite(HX_FILE_REF file) { m_sprite = file; }
  HX_FILE_REF GetSpriteFile() const override { return m_sprite; }
  void SetSubAnimId(int id) { m_subAnim = id; }
  int GetSubAnimId() const override { return m_subAnim; }

  void Shutdown() override { ++shutdowns; if (onShutdown) onShutdown(); }
  uint32_t GetGeomFlag() const override { return m_geom; }
  bool IsGeomFlag(uint32_t mask) const override { return (m_geom & mask) == mask; }
  void SetGeomFlag(uint32_t bits) override { m_geom |= bits; }
  void ClearGeomFlag(uint32_t bits) override { m_geom &= ~bits; }
  void Tick(unsigned int microseconds) override {
    ++ticks;
    lastTick = microseconds;
    if (onTick) onTick(this);
  }

  bool SetFollowingVehicle(SSVehicle* follower) override {
    this->follower = follower;
    return acceptsFollower;
  }
  void SetVehicleAhead(SSVehicle* ahead) override { this->ahead = ahead; }
  int DistanceToBackAlong(int, const tVPathGraphEdge*, const SSStrtSimTrBlock*) override { return distanceToBack; }
  bool IsEmergencyVehicle() const override { return emergency; }

  int ticks = 0;
  unsigned lastTick = 0;
  int shutdowns = 0;
  std::function<void(StreetOccupant*)> onTick;
  std::function<void()> onShutdown;
  SSVehicle* follower = nullptr;
  SSVehicle* ahead = nullptr;
  bool acceptsFollower = true;
  int distanceToBack = 1000;
  bool emergency = false;
  bool* destroyed = nullptr;  // set true by the destructor

private:
  uint32_t m_geom = 0x200 | 0x1000 | 0x8000;
  HX_FILE_REF m_sprite = -1;
  int m_subAnim = -1;
};

}  // namespace twtest
