// The fire layer: the police layer's twin for the fire department (coverage
// from fire stations and dispatched crews, funding and strikes), without
// jails or arrests.
#pragma once

#include <cstdint>

#include "game/sim/tarnwick_gopolicelayer.h"

namespace Tarnwick {

class goFlammabilityLayer;

class goFireLayer : public cCoverageLayer {
  HX_CLASS(goFireLayer)
public:
  static constexpr uint16_t mUpdatePeriod = 30;
  static constexpr uint8_t mDispatchRadius = 4;
  static constexpr uint8_t mDispatchEffect = 255;
  static constexpr uint8_t kMinAcceptableFunding = 70;
  static constexpr uint8_t kMaxAcceptableFlam = 100;
  static constexpr uint8_t kStrikeEfficiency = 20;
  static constexpr uint32_t kMaxStrikeDuration = 700;

  goFireLayer();

  bool _Init(bool newCity) override;

protected:
  bool _stationDisc(goOccupant* occ, uint8_t& radius, uint8_t& centre, uint8_t& edge) const override;
  bool _strikeCondition() const override;

private:
  goFlammabilityLayer* m_flammability;
};

}  // namespace Tarnwick
