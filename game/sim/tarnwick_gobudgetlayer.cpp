// The budget layer's funds and withdrawals.
#include "game/sim/tarnwick_gobudgetlayer.h"

namespace Tarnwick {

// name           member        default
HX_CLASS_IMPL_EX(goBudgetLayer, "goBudgetLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_VALUE("TotalFunds", mTotalFunds, (long long)0);
}

goBudgetLayer::goBudgetLayer()
    : cLayerAgent(kExecutionInterval_Day), mTotalFunds(0), mFunds2(0), m_temporaryMode(false) {}

bool goBudgetLayer::IssueBond(uint32_t amount) {
  mTotalFunds += amount;
  mFunds2 += amount;
  return true;
}

bool goBudgetLayer::WithdrawFunds(uint32_t amount) {
  if (amount == 0 || m_temporaryMode) return true;
  if (mTotalFunds - (int64_t)amount < 0) return false;
  mTotalFunds -= amount;
  mFunds2 -= amount;
  return true;
}

}  // namespace Tarnwick
