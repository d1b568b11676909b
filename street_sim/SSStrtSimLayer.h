// The street-simulation layer: the animated vehicles on the networks.
#pragma once

#include <cstdint>
#include "game/city/tarnwick_gocitylayer.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"

namespace Tarnwick {
class DynamicSprite;
}

// A street-simulation vehicle (a car on a road, the dispatched helicopter):
// where it is, the direction it shows and its sprite file; the city view
// keeps the sprite that shows it in the vehicle's sprite reference.
// Destroyed through its virtual destroy.
class SSStrtSimOccupant : public Tarnwick::goDynamicOccupant {
  HX_CLASS(SSStrtSimOccupant)
public:
  SSStrtSimOccupant() : m_subAnimId(0), m_viewSprite(nullptr) {}

  void GetLocation(cTW3CityCoord& out) const { out = Tarnwick::goDynamicOccupant::GetLocation(); }
  // The sub-animation that shows the vehicle's heading.
  uint32_t GetSubAnimId() const { return m_subAnimId; }
  void SetSubAnimId(uint32_t id) { m_subAnimId = id; }
  HX_FILE_REF GetSpriteFile() const { return GetSprite(); }
  // The view's sprite of the vehicle: set when the view makes it, cleared
  // when the view destroys it; null while the vehicle is not shown.
  Tarnwick::DynamicSprite* GetViewSprite() const { return m_viewSprite; }
  void SetViewSprite(Tarnwick::DynamicSprite* sprite) { m_viewSprite = sprite; }

private:
  uint32_t m_subAnimId;
  Tarnwick::DynamicSprite* m_viewSprite;
};

class SSStrtSimLayer : public Tarnwick::cLayerAgent {
  HX_CLASS(SSStrtSimLayer)
public:
  SSStrtSimLayer() : cLayerAgent(Tarnwick::kExecutionInterval_Day) {}

  // "data/game/occupants/network/sstrblk/%08x.trb" of a traffic block id.
  static HX_FILE_REF MakeSSTrBlockAttribPath(uint32_t id);
  // Registers and returns "data/game/vehicles/producers/%08x.vat" of a producer id.
  static HX_FILE_REF MakeVehicleProducerAttribPath(uint32_t id);
  // Loads or shares the vehicle-producer attributes of a file through the
  // street simulation's producer factory; without that factory (not built
  // yet) the reference stays empty and the answer is false.
  static bool GetVclProducerAttrib(const HX_FILE_REF& file, AssetRef& out);

  // Sends a helicopter from one cell to another. Null when the cells are
  // equal or there is no helicopter producer (none is built yet: always null).
  SSStrtSimOccupant* DispatchHelicopter(uint32_t fromX, uint32_t fromZ, uint32_t toX, uint32_t toZ);
  // Ends a helicopter's dispatch mission: it flies off. Without a flight
  // model the helicopter leaves at once (destroyed); null does nothing.
  void RevokeDispatchedHelicopter(SSStrtSimOccupant* helicopter);
};
