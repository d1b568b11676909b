// The road and rail department budgets: registration and the hand-over of
// their funding percent to the traffic layer.
#include "game/net/tarnwick_gotransportdeptbudget.h"

#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_gotrafficlayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_IN(goRoadDeptBudget, &Tarnwick::s_typeInfo, goDepartmentBudget) {}
HX_CLASS_IMPL_IN(goRailDeptBudget, &Tarnwick::s_typeInfo, goDepartmentBudget) {}

void goRoadDeptBudget::Init(goCity* city) {
  goDepartmentBudget::Init(city);
  m_layer = city ? city->m_trafficLayer : nullptr;
}

void goRoadDeptBudget::SetFundingPercentage(int8_t percent) {
  goDepartmentBudget::SetFundingPercentage(percent);
  if (m_layer) m_layer->SetFundingPercentageRoad(uint8_t(mFundingPercentage));
}

void goRailDeptBudget::Init(goCity* city) {
  goDepartmentBudget::Init(city);
  m_layer = city ? city->m_trafficLayer : nullptr;
}

void goRailDeptBudget::SetFundingPercentage(int8_t percent) {
  goDepartmentBudget::SetFundingPercentage(percent);
  if (m_layer) m_layer->SetFundingPercentageRail(uint8_t(mFundingPercentage));
}

}  // namespace Tarnwick
