// The fire layer.
#include "game/sim/tarnwick_gofirelayer.h"

#include "game/building/tarnwick_gofirestation.h"
#include "game/sim/tarnwick_goflammabilitylayer.h"

namespace Tarnwick {

// Supplies the shared coverage layer with what is particular to the fire service: its settings,
// the coverage disc of a fire station and the ground for a strike. The settings go to the base in
// the constructor, and the base class declares the hooks overridden here.
HX_CLASS_IMPL_EX(goFireLayer, "goFireLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  TW_COVERAGE_LAYER_VALUES();
}

namespace {

// Filled by position, so the entries have to stay in the order of the fields of tCoverageTraits.
const tCoverageTraits kFireTraits = {
    "goFireLayer",
    kFireDeptBudgetID,
    "Couldn't get pointer to fire department budget!",
    "Fire dept has gone on strike.",
    "Fire dept has ended its strike.",
    "data/game/indicators/pylon_fire.spr",
    kRaroUiDispatchFire,
    goFireLayer::mUpdatePeriod,
    goFireLayer::mDispatchRadius,
    goFireLayer::mDispatchEffect,
    goFireLayer::kMinAcceptableFunding,
    goFireLayer::kStrikeEfficiency,
    goFireLayer::kMaxStrikeDuration,
};

}  // namespace

goFireLayer::goFireLayer() : cCoverageLayer(kFireTraits), m_flammability(nullptr) {}

bool goFireLayer::_Init(bool newCity) {
  m_flammability = m_city ? m_city->m_flammabilityLayer : nullptr;
  if (!m_flammability) {
    Shutdown();
    return false;
  }
  return cCoverageLayer::_Init(newCity);
}

// An occupant that is not a fire station gives false and leaves the three outputs untouched.
bool goFireLayer::_stationDisc(goOccupant* occ, uint8_t& radius, uint8_t& centre, uint8_t& edge) const {
  const goFireStation* s = hxCast<goFireStation>(occ);
  if (!s) return false;
  radius = s->GetCoverageRadius();
  centre = s->GetMaxCoverage();
  edge = s->GetMinCoverage();
  return true;
}

bool goFireLayer::_strikeCondition() const {
  // An average of exactly 100 does not count yet, 101 does.
  return m_flammability && uint8_t(m_flammability->mAverageFlam) > kMaxAcceptableFlam;
}

}  // namespace Tarnwick
