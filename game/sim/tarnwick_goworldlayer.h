// The world layer: the nation around the city (its population), the city's
// growth phases, and the workforce valve that turns working-age residents
// into commercial and industrial demand and jobs into residential demand.
#pragma once

#include <cstdint>
#include <vector>

#include "common/Map.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "platform/object/objNode.h"

namespace Tarnwick {

class goValveLayer;
class goResidentialLayer;
class goGraphInfo;

// Splits every workforce unit supplied between commercial and industrial
// demand by the phase ratios; every job demanded adds residential demand.
class goWorkforceValve : public goValve {
  HX_CLASS(goWorkforceValve)
public:
  bool Init(goCity* city, e_ValveId id, goCityLayer* layer) override;
  bool Shutdown() override;
  bool SimulationBegin() override;
  bool AddToSupplyValue(int32_t n) override;
  bool AddToDemandValue(int32_t n) override;
  void AddSupplyRun(const Run& run) override;
  void AddDemandRun(const Run& run) override;
  bool RunNeedsValues(bool, int64_t, int64_t) const override { return true; }
  int RunFeeds(bool supply, RunFeed* out) const override;
  bool EndOfMonth() override;

  void SetRatios(uint32_t commercial, uint32_t industrial);
  void SetJobToResFactor(uint8_t f) { m_jobToRes = f; }
  void SetExternalJobDemand(int32_t n) { m_externalJobDemand = n; }
  // The external demand once at the start: now when begun, else at the start.
  void GiveExternalDemandOnce();

  uint32_t CommercialAmmount = 0;
  uint32_t IndustrialAmmount = 0;
  uint32_t CommercialRatio = 1;
  uint32_t IndustrialRatio = 1;

private:
  goValveLayer* m_valveLayer = nullptr;
  goValve* m_res = nullptr;
  goValve* m_com = nullptr;
  goValve* m_ind = nullptr;
  uint8_t m_jobToRes = 1;
  int32_t m_externalJobDemand = 0;
  bool m_pending = false;
  bool m_begun = false;
  // The last split of an amount by the ratios: homes add the same amounts
  // month after month.
  struct Split {
    uint16_t n16;
    uint32_t commercialRatio, industrialRatio;
    int16_t c, i, rest;
  };
  Split m_lastSplit{0, 0, 0, 0, 0, 0};
  // The split's state while amounts are split: the amounts given so far and
  // the last split, with the ratios (their sum not 0).
  struct Splitter {
    uint32_t commercial, industrial;
    Split last;
    uint32_t commercialRatio, industrialRatio;
    uint64_t sum;
    float due;  // the commercial side's share of the ratios
    // The parts of one supplied amount, counted in the amounts.
    void split(int32_t n, int16_t& c, int16_t& i);
  };
  Splitter _splitter() const;
  void _keep(const Splitter& s);
  std::vector<int32_t> m_runA, m_runB;  // the parts of a run
};

class goWorldLayer : public cLayerAgent {
  HX_CLASS(goWorldLayer)
public:
  class PhaseEffect;
  static constexpr uint8_t kJobToResFactor = 2;
  static constexpr int32_t kExternalJobDemand = 150;

  goWorldLayer() : cLayerAgent(kExecutionInterval_Month) {}

  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool SimulationBegin() override;
  bool Simulate(tExecutionInterval k) override;
  void EndOfMonth();

  uint32_t GetWorldPopulation() const { return mWorldPopulation; }
  // The workforce split ratios for the residential supply, from the phases.
  void SetCurrentPhase();
  // The nation of a city of p people: x = p * 1500 (saturating), x + x mod 1663.
  static uint32_t WorldPopulationFor(uint32_t p);
  // Unemployment 0-100 of the last month.
  uint32_t GetUnemployment() const { return m_unemployment; }
  goWorkforceValve* GetWorkforceValve() const { return m_workforce; }

  uint32_t mWorldPopulation = 0;
  goGraphInfo* m_citySize = nullptr;     // "CitySizeHistory"
  goGraphInfo* m_nationalPop = nullptr;  // "NationalPopulationHistory"
  goGraphInfo* m_comSize = nullptr;      // "ComSizeHistory"
  goGraphInfo* m_indSize = nullptr;      // "IndSizeHistory"
  goGraphInfo* m_unemploymentHistory = nullptr;  // "UnemploymentHistory"

private:
  struct Phase {
    int64_t threshold;
    uint32_t commercial, industrial;
  };
  goValveLayer* m_valveLayer = nullptr;
  goResidentialLayer* m_residential = nullptr;
  goValve* m_res = nullptr;
  goValve* m_com = nullptr;
  goValve* m_ind = nullptr;
  goWorkforceValve* m_workforce = nullptr;
  bool m_newCity = false;
  uint32_t m_unemployment = 0;
  Map<int64_t, Phase> m_phases;
};

// A growth phase: from MinPopThousands thousand people, the commercial and
// industrial weights of the workforce split.
class goWorldLayer::PhaseEffect : public objNode {
  HX_CLASS(PhaseEffect)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  uint32_t MinPopThousands = 0;
  uint32_t Commercial = 50;
  uint32_t Industrial = 50;
};

}  // namespace Tarnwick
