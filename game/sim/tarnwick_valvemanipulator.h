// The valve layer's manipulator of one building class: the class's valve
// effects bound to the valves they feed, and what one building of the class
// adds in a month (supply and demand to the valves, density to the working
// density map, supply to the taxable density of its zone).
#pragma once

#include <cstdint>
#include <vector>

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goValve;
class goValveLayer;

class ValveManipulator : public goCityLayer::Manipulator {
public:
  // One effect of the class on a valve that exists.
  struct Pair {
    goValve* valve;
    int32_t supply, demand;        // per footprint cell
    int32_t density;               // added to each cell of the footprint (0: none)
    int32_t taxZone;               // the zone whose taxable density counts the supply, -1 none
    int32_t supplyRun, demandRun;  // the layer's runs of the month the additions go to (-1 none)
  };

  // The month of one building of the class: nothing for a building whose
  // occupancy state's low byte is not 1; an occupant adds each effect times
  // its footprint cells (kept in 8 bits) to the valves, the effect's density
  // to every footprint cell of the working map (held to 0..255) and, for a
  // zone building on its zone's valve, the supply times its cells to the
  // taxable density; any other object adds each effect once.
  void Apply(Object* object) override;
  bool IsLockingCity() const override { return false; }

  // Works for the layer, with no effects bound; true.
  virtual bool Init(goValveLayer* layer);
  // Forgets the layer and the effects; true.
  virtual bool Shutdown();
  // Serves cls: a class other than the one served takes its place and the
  // class's effects are bound again, in order, each to its valve; an effect
  // whose valve does not exist is logged and skipped. True.
  virtual bool SetID(const Class* cls);

  const Class* GetID() const { return m_class; }
  const std::vector<Pair>& GetPairs() const { return m_pairs; }
  // The effects bound to a valve that was replaced go to its successor.
  void ReplaceValve(const goValve* old, goValve* successor);

private:
  goValveLayer* m_layer = nullptr;
  const Class* m_class = nullptr;
  std::vector<Pair> m_pairs;
};

}  // namespace Tarnwick
