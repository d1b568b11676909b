// The petitioner manager: the city's petitions. Once a game month it raises
// ordinance petitions by chance, ages the queue and raises the extra ids; it
// holds the petition table (text groups, pictures, advisors) and carries out
// the player's answers.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "common/Map.h"
#include "game/advisor/tarnwick_petitionerqueue.h"
#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goAdvisor;
class goAuraLayer;
class goBudgetLayer;
class goOrdinanceLayer;
class goResidentialLayer;

class goPetitionerManager : public cLayerAgent {
  HX_CLASS(goPetitionerManager)
public:
  // A row of the petition table.
  struct ExtraInfo {
    uint32_t mPicture;
    uint32_t mAdvisor;  // an e_AdvisorId
  };
  static constexpr int kYearRuleCount = 17;

  goPetitionerManager();
  ~goPetitionerManager() override;

  bool SimulationBegin() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  // The week step runs the pass the month step armed.
  bool Simulate(tExecutionInterval k) override;

  bool LoadPetitioner(uint32_t id, uint32_t group);
  bool LoadPetitioner(uint32_t id, uint32_t group, uint32_t wait);
  bool LoadPetitionerOnce(uint32_t id, uint32_t group);
  bool LoadPetitionerLimited(uint32_t id, uint32_t group, uint32_t wait);
  bool SetPetitionerTokenData(uint32_t id, objVariable* v);
  // The first group of the kind holding the string of id; 0 when none does.
  uint32_t GetPetitionerStringGroup(e_PetitionerStringType kind, uint32_t id) const;

  // The headline of every unseen petition, newest first; false without a queue.
  bool GetHeaders(List<TokenString>& out) const;
  // The number of unseen petitions.
  uint32_t GetPetitionerCount() const;
  // The dialog's texts, advisor and picture of an unseen petition.
  bool GetPetitionerStructureFromID(uint32_t id, PetitionData& d) const;
  // The player's answer (1 or 2) to petition id; true for the ids with an
  // effect. A petition not waiting for an answer gets none.
  bool PetitionerButtonPressed(uint32_t id, uint32_t button);
  bool PlayPetitionerResponseSound(uint32_t id, uint32_t button);

  bool CheckForNewPetitioners();
  bool DoAdvisorSimulation();
  void LoadPetitionerINI();

  PetitionerQueue* GetQueue() const { return mQueue; }
  const ExtraInfo* GetExtraInfo(uint32_t id) const { return mExtraInfo.find(id); }
  List<uint32_t>& GetExtraPetitionIds() { return mExtraIds; }

  PetitionerQueue* mQueue;
  goAdvisor* mAdvisors[7];
  goBudgetLayer* mBudgetLayer;
  goResidentialLayer* mResidentialLayer;
  goAuraLayer* mAuraLayer;
  goOrdinanceLayer* mOrdinanceLayer;

  uint32_t mGamblingPopulation;
  uint32_t mLifeExpectancyLimit;
  uint32_t mYears[kYearRuleCount];
  uint32_t mSheltersPopulation;
  uint32_t mReadingPopulation;
  int8_t mGamblingRating;
  int8_t mReadingRating;

  uint32_t mYear;
  uint32_t mPopulation;
  int8_t mRating;
  uint8_t mLifeExpectancy;
  bool mPassFlag;

private:
  void _snapshot();
  // Raises rule petition p: marks it current when queued, else with chance 1/100.
  void _raise(uint32_t p);
  bool _petitionsOn() const;
  bool _load(uint32_t id, uint32_t group, uint32_t wait, bool once, bool limited);
  bool _register(uint32_t id, uint32_t group, uint32_t wait, bool once, bool limited);

  List<uint32_t> mExtraIds;
  List<uint32_t> mGroups[kPetitionerStringTypeCount];
  Map<uint32_t, ExtraInfo> mExtraInfo;
};

}  // namespace Tarnwick
