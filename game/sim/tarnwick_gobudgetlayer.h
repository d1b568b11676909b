// The budget layer: the city's funds, withdrawals and prices. Funds,
// withdrawals and the preview mode work; the price tables, taxes, bonds and
// the month-end budget come with the simulation-layers issue.
#pragma once

#include <cstdint>

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goBudgetLayer : public cLayerAgent {
  HX_CLASS(goBudgetLayer)
public:
  goBudgetLayer();

  // Both fund figures become amount.
  void SetFunds(int64_t amount) { mTotalFunds = amount; mFunds2 = amount; }
  int64_t GetTotalFunds() const { return mTotalFunds; }
  int64_t GetSecondFunds() const { return mFunds2; }
  // A bond of amount: the city receives the money (repayment comes with the bonds).
  bool IssueBond(uint32_t amount);
  // 0, or anything in preview mode: true, nothing changes. An amount that
  // would take the funds below zero: false, nothing changes. Otherwise both
  // figures drop by amount.
  bool WithdrawFunds(uint32_t amount);
  // Development cost by id / placing price by class: 0 until the price tables exist.
  uint32_t GetCost(int32_t costId) const { (void)costId; return 0; }
  uint32_t GetCost(const Class* cls) const { (void)cls; return 0; }

  void BeginTemporaryMode() { m_temporaryMode = true; }
  void EndTemporaryMode() { m_temporaryMode = false; }
  bool IsTemporaryMode() const { return m_temporaryMode; }

  int64_t mTotalFunds;  // "TotalFunds"
  int64_t mFunds2;      // the second funds figure

private:
  bool m_temporaryMode;
};

}  // namespace Tarnwick
