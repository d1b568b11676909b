// The water layer's monthly pass: what every source can deliver, the groups
// of sources joined by pipes, and each group's water spreading ring by ring
// from its sources over the area around its pipes, draining the consumers it
// reaches until it runs out.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include "game/building/tarnwick_gowaterbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_bit1.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/core/tarnwick_random.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_layerhistory.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "math/Math.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

namespace {

// Works out the month's water in steps that can be interrupted and taken up again. _passSlice
// drives it: _beginPass rates the sources and prepares the working grids, then _beginGroup, the
// two Grow steps and _endGroup repeat for one seed after another, and _endPass publishes the wet
// map, the counts and the history. Progress lives in m_pass, so a later call goes on where the
// last one stopped. The grids hold one bit per cell: G is the area a group may wet, S what it has
// wetted, R the consumers still without water, W the new wet map.
const TutorialScript* activeScript() { return g_game ? g_game->GetTutorialScript() : nullptr; }

// Adds the new cells of one word of S (row z, cells x0..x0 + 31) and widens
// the band to the row, then serves the consumers among them in increasing x:
// one whose need the remaining water exceeds is served, a need equal to or
// above what is left empties the water.
inline void joinWord(const goPlumbingLayer& layer, uint32_t& s, uint32_t fresh, uint32_t* rWord, uint32_t x0,
                     uint32_t z, int64_t& remaining, uint32_t& rowMin, uint32_t& rowMax) {
  s |= fresh;
  rowMin = std::min(rowMin, z);
  rowMax = std::max(rowMax, z + 1);
  uint32_t served = fresh & *rWord;
  while (served && remaining > 0) {
    const uint32_t bit = uint32_t(std::countr_zero(served));
    served &= served - 1;
    const int64_t c = layer.BuildingConsumption(uint16_t(x0 + bit), uint16_t(z));
    // The consumer that empties the water keeps its bit in R and later counts as not watered,
    // though its cell is wet. With 10 left and needs of 4 and 6, the first is served and leaves 6;
    // 6 is not more than 6, so the water drops to 0.
    if (remaining > c) {
      *rWord &= ~(1u << bit);
      remaining -= c;
    } else {
      remaining = 0;
    }
  }
}

}  // namespace

// Grows S by one cell to the left and right inside G, over the rows of the band. The band is then
// rebuilt from the rows that gained a cell; if none did, it comes back as n to 0, which the min
// and max in _passSlice absorb. Cells go on joining after the water is gone, but nobody more is
// served.
int goPlumbingLayer::Bit1_SelectionGrowHorzwDrain(uint32_t* S, const uint32_t* G, uint32_t* R, uint32_t n,
                                                  int64_t& remaining, uint32_t& rowMin, uint32_t& rowMax) const {
  const uint32_t wpr = n / 32;
  const uint32_t begin = rowMin, end = std::min(rowMax, n);
  rowMin = n;
  rowMax = 0;
  int changed = 0;
  for (uint32_t z = begin; z < end; ++z) {
    uint32_t* s = S + z * wpr;
    const uint32_t* g = G + z * wpr;
    uint32_t* r = R + z * wpr;
    uint32_t prevOld = 0;  // the word to the left as it was before this step
    for (uint32_t w = 0; w < wpr; ++w) {
      const uint32_t old = s[w];
      const uint32_t next = w + 1 < wpr ? s[w + 1] : 0u;
      // A left shift moves a cell to x + 1, so bit 31 of the left word enters as bit 0, and bit 0
      // of the right word as bit 31. The left word's old value keeps the step to one cell; its new
      // value could carry water two cells across a word border.
      const uint32_t grown = old | (old << 1) | (old >> 1) | (prevOld >> 31) | (next << 31);
      const uint32_t fresh = grown & g[w] & ~old;
      prevOld = old;
      if (!fresh) continue;
      changed = 1;
      joinWord(*this, s[w], fresh, &r[w], w * 32, z, remaining, rowMin, rowMax);
    }
  }
  return changed;
}

// Rows outside the band count as dry here, so the caller has to widen the band by one row on
// either side of the changed rows, or the outermost ones could not pass water on. It runs after
// the horizontal step on the same S, so on open ground one round turns a single cell into a 3 by 3
// square.
int goPlumbingLayer::Bit1_SelectionGrowVertwDrain(uint32_t* S, const uint32_t* G, uint32_t* R, uint32_t n,
                                                  int64_t& remaining, uint32_t& rowMin, uint32_t& rowMax) const {
  const uint32_t wpr = n / 32;
  const uint32_t begin = rowMin, end = std::min(rowMax, n);
  rowMin = n;
  rowMax = 0;
  int changed = 0;
  for (uint32_t w = 0; w < wpr; ++w) {
    uint32_t aboveOld = 0;  // the row above as it was before this step
    for (uint32_t z = begin; z < end; ++z) {
      uint32_t& s = S[z * wpr + w];
      const uint32_t old = s;
      const uint32_t above = z > begin ? aboveOld : 0u;
      const uint32_t below = z + 1 < end ? S[(z + 1) * wpr + w] : 0u;
      const uint32_t fresh = (above | below) & G[z * wpr + w] & ~old;
      aboveOld = old;
      if (!fresh) continue;
      changed = 1;
      joinWord(*this, s, fresh, &R[z * wpr + w], w * 32, z, remaining, rowMin, rowMax);
    }
  }
  return changed;
}

// Refreshes one entry from its building and rates it. The rating starts at FullCapacity and is cut
// in turn by the scenario's efficiency, the distance to water, the pollution at its cell and its
// age; a source without power, or whose building is out of work, stops early at 0.
void goPlumbingLayer::_capacityOf(Pump* p) {
  const int32_t ax = p->location.x >> 8, az = p->location.z >> 8;
  bool notWorking = false, aging = false;
  uint32_t age = 0, decline = 0, life = 0;
  const TutorialScript* script = activeScript();
  goOccupant* occ = nullptr;
  goPlumbingBuilding* b = nullptr;
  if (mSurface && mSurface->GetOccupant(p->location, &occ)) b = hxCast<goPlumbingBuilding>(occ);
  if (b) {
    p->Capacity = b->m_capacity;
    p->Production = b->m_production;
    p->PumpType = b->m_pumpType;
    p->FullCapacity = b->m_fullCapacity;
    p->WaterDistance = b->m_waterDistance;
    notWorking = b->m_defunct || !b->IsOccupied();
    aging = b->IsAging();
    age = uint32_t(std::max(b->GetAge(), 0));
    decline = b->m_declineAge;
    life = b->m_lifeSpan;
    const float halfLife = script ? script->m_waterInfrastructureHalfLifeMonths : 0.0f;
    if (halfLife >= 1.0f) {
      // The life is drawn once and kept in the building, so later months compare against the same
      // end. A u of 0.5 puts the end one half-life from now, 0.75 two. A result at or past the
      // normal span is dropped, so the draw can only shorten a life.
      if (!b->m_scenarioLifeDrawn) {
        b->m_scenarioLifeSpan = b->m_lifeSpan;
        const float u = float(RandomSint32RangeUniform(0, 99, Math::mtState)) / 100.0f;
        const float t = float(age) + halfLife * std::log2(1.0f / (1.0f - u));
        if (t < float(b->m_lifeSpan)) b->m_scenarioLifeSpan = uint32_t(t);
        b->m_scenarioLifeDrawn = true;
      }
      life = b->m_scenarioLifeSpan;
    }
    if (!notWorking && life <= age) {
      b->BecomeDefunctDueToAge();  // its removal marks the entry for deletion
      return;
    }
  }
  uint32_t cap = p->FullCapacity;
  if (script) cap = uint32_t(float(cap) * (script->m_waterInfrastructureEfficiencyPercent / 100.0f));
  bool powered = false;
  if (mPower && ax >= 0 && az >= 0) mPower->GetValue(uint32_t(ax), uint32_t(az), powered);
  if (!powered || notWorking) {
    p->Capacity = 0;
    p->Production = 0;
    return;
  }
  const int16_t x = int16_t(ax), z = int16_t(az);
  if (p->PumpType == goPlumbingBuilding::kPumpTypePump) {
    if (IsThereWater(x - 1, z - 1, x + 1, z + 1, false)) {
      p->WaterDistance = 0;
    } else if (IsThereWater(x - 2, z - 2, x + 2, z + 2, false)) {
      p->WaterDistance = 1;
      cap = cap * mWaterPumpDistanceFactor / 100;
    } else {
      p->WaterDistance = 3;
      cap = 0;
    }
  } else if (p->PumpType == goPlumbingBuilding::kPumpTypeDesalination) {
    // These squares are centred on the cell (x + 1, z + 1), not on the source's own. Unlike a
    // pump, this type loses nothing at distance 1 and takes the percentage at 2.
    if (IsThereWater(x - 1, z - 1, x + 3, z + 3, true)) {
      p->WaterDistance = 0;
    } else if (IsThereWater(x - 2, z - 2, x + 4, z + 4, false)) {
      p->WaterDistance = 1;
    } else if (IsThereWater(x - 3, z - 3, x + 5, z + 5, false)) {
      p->WaterDistance = 2;
      cap = cap * mWaterPumpDistanceFactor / 100;
    } else {
      p->WaterDistance = 3;
      cap = 0;
    }
  }
  if (mPollution && ax >= 0 && az >= 0) {
    uint32_t wp = 0;
    mPollution->GetWaterValue(uint32_t(ax), uint32_t(az), wp);
    m_pollutionSum += wp;
    ++m_pollutionSamples;
    const uint32_t M = goPollutionLayer::kMaxWaterPolluteForUI;
    if (M != 0) cap = wp >= M ? 0u : uint32_t(uint64_t(cap) * (M - wp) / M);
  }
  // For example, 1000 units with a decline age of 400, a life of 600 and an age of 450 lose 1000 *
  // 50 / 200 = 250 and keep 750.
  if (aging) {
    // Past its decline age a source loses output linearly until its end of
    // life; one whose life does not outlast its decline age gives nothing.
    cap = life > decline ? cap - uint32_t(uint64_t(cap) * std::min(age - std::min(age, decline), life - decline) /
                                          (life - decline))
                         : 0u;
    ++mNumPumpsAging;
  }
  p->Capacity = uint16_t(std::min<uint32_t>(cap, 0xFFFF));
  if (p->Capacity == 0) p->Production = 0;
}

// mInPass is raised during the loop because _capacityOf can retire a building, whose entry must
// then be marked as type 1 and not unlinked under the walk. The old flag is put back afterwards,
// so a call from inside a pass does not end it.
void goPlumbingLayer::CalculateCapaForAllPumps() {
  mNumPumpsAging = 0;
  m_pollutionSum = 0;
  m_pollutionSamples = 0;
  const bool wasInPass = mInPass;
  mInPass = true;
  for (auto* n = mPumps.getFirst(); n;) {
    auto* next = n->next;
    if (n->value->PumpType != 1) _capacityOf(n->value);
    n = next;
  }
  mInPass = wasInPass;
  mAverageWaterPollutionInPumps =
      m_pollutionSamples ? uint32_t(m_pollutionSum / m_pollutionSamples) : 0u;
}

bool goPlumbingLayer::do_plumbinglayer_monthly_sim() {
  _passSlice([] { return true; });
  return true;
}

bool goPlumbingLayer::SimulateSlice(tExecutionInterval k, const std::function<bool()>& more) {
  if (k == kExecutionInterval_Month) return _passSlice(more);
  Simulate(k);
  return true;
}

// Answers true when the pass is finished or the maps it needs are missing, and false when more()
// asked to stop. The stops lie where m_pass fully describes the next step: after a group is set
// up, between two rings, or between two groups.
bool goPlumbingLayer::_passSlice(const std::function<bool()>& more) {
  if (!m_pass.underWay) {
    if (!mWetMap || !mConductorMap || !mConsumerMap || !mWetChangeMap) return true;
    _beginPass();
    m_pass.underWay = true;
  }
  Pass& P = m_pass;
  const uint32_t n = mSide;
  while (P.G && P.S && P.R && (P.inGroup || P.seed)) {
    if (!P.inGroup) {
      _beginGroup();
      P.inGroup = true;
      if (!more()) return false;
    }
    // The group's water spreads ring by ring until it runs out.
    while (P.remaining > 0) {
      const int h = Bit1_SelectionGrowHorzwDrain(P.S, P.G, P.R, n, P.remaining, P.hMin, P.hMax);
      const int v = Bit1_SelectionGrowVertwDrain(P.S, P.G, P.R, n, P.remaining, P.vMin, P.vMax);
      if (!h && !v) break;
      // A row that gained nothing has no more to give, so the next round looks at the rows changed
      // in this one, plus a row above and below for the vertical step. Changes in rows 5 to 7
      // (hMin 5, hMax 8) give a vertical band from 4 up to, but not including, 9.
      P.hMin = std::min(P.hMin, P.vMin);
      P.hMax = std::max(P.hMax, P.vMax);
      P.vMin = P.hMin > 0 ? P.hMin - 1 : 0;
      P.vMax = std::min(P.hMax + 1, n);
      if (P.remaining > 0 && !more()) return false;
    }
    _endGroup();
    P.inGroup = false;
    if (P.seed && !more()) return false;
  }
  _endPass();
  return true;
}

// Picks the first working source without a group in this pass. _beginGroup stamps the one picked,
// so the groups come to an end.
goPlumbingLayer::Pump* goPlumbingLayer::_nextSeed() const {
  for (Pump* p : mPumps)
    if (p->PumpType != 1 && p->Capacity != 0 && p->stamp != mPassStamp) return p;
  return nullptr;
}

void goPlumbingLayer::_beginPass() {
  Pass& P = m_pass;
  P = Pass();
  const uint32_t n = mSide;
  mConservationOn = mOrdinance && mOrdinance->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_WaterConservation);
  mMetersOn = mOrdinance && mOrdinance->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_WaterMeters);
  ++mPassStamp;
  if (mConservationOn) P.factor = 1.0f - float(mWaterConservationFactor) / 100.0f;
  if (mMetersOn) P.factor -= float(mWaterMeterFactor) / 100.0f;

  mInPass = true;
  CalculateCapaForAllPumps();
  mInPass = true;
  ++mPassStamp;
  // Keeps last month's wet map, so that the XOR in _endPass leaves set just the cells that turned
  // wet or dry.
  Bit1_Copy(mWetChangeMap, mWetMap, n);

  P.seed = _nextSeed();
  if (P.seed) {
    P.G = _allocGrid();
    P.S = _allocGrid();
    P.R = _allocGrid();
    P.W = _allocGrid();
  }
  // Without a grid of its own the new map is made in place.
  Bit1_Clear(P.W ? P.W : mWetMap, n);
  // A cleared bit means served. R is filled once for the pass and not per group, so a consumer
  // reached by two groups is charged once.
  if (P.G && P.S && P.R) Bit1_Copy(P.R, mConsumerMap, n);
}

void goPlumbingLayer::_beginGroup() {
  Pass& P = m_pass;
  const uint32_t n = mSide;
  Pump* seed = P.seed;
  const uint32_t sx = uint32_t(seed->location.x >> 8), sz = uint32_t(seed->location.z >> 8);
  Bit1_Clear(P.G, n);
  Bit1_PixelSet(P.G, n, sx, sz);
  uint32_t gBegin = sz, gEnd = sz + 1;
  Bit1_SelectionGrow(P.G, mConductorMap, n, kGroupGrowRounds, gBegin, gEnd);

  Bit1_Clear(P.S, n);
  P.hMin = sz;
  P.hMax = sz + 1;
  P.sum = 0;
  for (Pump* p : mPumps) {
    if (p->PumpType == 1 || p->Capacity == 0) continue;
    const uint32_t px = uint32_t(p->location.x >> 8), pz = uint32_t(p->location.z >> 8);
    if (px >= n || pz >= n || !Bit1_PixelTest(P.G, n, px, pz)) continue;
    p->stamp = mPassStamp;
    p->group = P.g;
    P.sum += p->Capacity;
    Bit1_PixelSet(P.S, n, px, pz);
    P.hMin = std::min(P.hMin, pz);
    P.hMax = std::max(P.hMax, pz + 1);
  }
  seed->stamp = mPassStamp;  // a seed outside its own network still ends its group
  localSellerDeal[0] = localSellerDeal[1] = localBuyerDeal[0] = localBuyerDeal[1] = 0;
  lastCapacity = lastWaterUsage = 0;
  // Widened after the sources are gathered; doing it earlier could join groups that lie close
  // together without a pipe between them.
  Bit1_Grow(P.G, n, mWaterFromPipe);

  P.vMin = P.hMin > 0 ? P.hMin - 1 : 0;
  P.vMax = std::min(P.hMax + 1, n);
  // The ordinance savings go into the supply, and consumers are charged their full need. With a
  // factor of 0.75, a sum of 750 becomes 1000.
  P.remaining = int64_t(float(P.sum) / P.factor);
}

void goPlumbingLayer::_endGroup() {
  Pass& P = m_pass;
  const uint32_t n = mSide;
  // Turns the rest back into real units: 200 left of those 1000 are 150, so 600 of the 750 were
  // used. A source of 250 then gets a Production of 250 * 600 / 750 = 200.
  P.remaining = int64_t(float(P.remaining) * P.factor);
  P.T += int64_t(P.sum);
  P.U += P.remaining;
  Bit1_SelectionSet(P.W ? P.W : mWetMap, P.S, n);
  for (Pump* p : mPumps)
    if (p->PumpType != 1 && p->stamp == mPassStamp && p->group == P.g)
      p->Production = P.sum ? uint16_t(int64_t(p->Capacity) * (int64_t(P.sum) - P.remaining) / int64_t(P.sum))
                            : p->Capacity;
  ++P.g;
  P.seed = _nextSeed();
}

void goPlumbingLayer::_endPass() {
  Pass& P = m_pass;
  const uint32_t n = mSide;
  // With W, mWetMap shows last month's state up to here, so whatever runs between slices does not
  // see a half-made map.
  if (P.W) Bit1_Copy(mWetMap, P.W, n);
  mInPass = false;
  for (auto* node = mPumps.getFirst(); node;) {
    auto* next = node->next;
    if (node->value->PumpType == 1) {
      Pump* dead = node->value;
      mPumps.removeOne(dead);
      delete dead;
    }
    node = next;
  }
  const uint32_t notWatered = Bit1_Count(P.R ? P.R : mConsumerMap, n);
  HowManyBuildingsNotWatered = notWatered;
  const uint32_t consumers = Bit1_Count(mConsumerMap, n);
  if (notWatered != 0) HowManyBuildings = consumers;
  else if (consumers != 0) HowManyBuildings = 100;
  MemoryManager::Free(MEM_MAIN, P.G);
  MemoryManager::Free(MEM_MAIN, P.S);
  MemoryManager::Free(MEM_MAIN, P.R);
  MemoryManager::Free(MEM_MAIN, P.W);
  Bit1_Xor(mWetChangeMap, mWetMap, n);

  unsigned month = 1, day = 1, year = 0;
  if (m_city) m_city->GetDate(month, day, year);
  // The history gets the share left unused: a T of 750 and a U of 150 give 20. No capacity gives
  // 0.
  const int64_t p = P.T ? P.U * 100 / P.T : 0;
  lastCapacity = P.T;
  lastWaterUsage = P.T - P.U;
  // Clears underWay and the freed pointers, so the next call starts a new pass; the totals have to
  // be read out before.
  P = Pass();
  PushLayerHistory(mWaterUsage, uint32_t(p < 0 ? 0 : p), month, year);
  SaveCapaForAllPumps();
  geUpdated ev;
  _dispatchGameEvent(&ev);
}

}  // namespace Tarnwick
