// The advisor base: a city layer and weekly agent of the layer simulator that
// gives its concrete advisor a pass once a game month, owns the advisor's
// three advice queues ("Advice", "Help", "Ordinances"), offers the advice
// loaders, forwards petitions to the petitioner manager, answers the advice
// windows and may veto offering a building.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/advisor/tarnwick_advicequeue.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/city/tarnwick_icheatcodehandler.h"
#include "game/core/tarnwick_citytypes.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "platform/file/File.h"

namespace Tarnwick {

class goPetitionerManager;
class YearBuildingRecord;
class geNewOrdinance;

extern const cvtEnum<e_AdvisorId> s_cvt_e_AdvisorId_;

// Dispatched by every advisor on itself at the end of its pass.
class geAdvisorUpdated : public GameEvent {
  HX_CLASS(geAdvisorUpdated)
public:
  geAdvisorUpdated() {}
};

class goAdvisor : public cLayerAgent, public ICheatCodeHandler {
  HX_CLASS(goAdvisor)
public:
  goAdvisor();
  ~goAdvisor() override;

  // Joins the layer simulator, then takes a snapshot and loads advice once
  // (left unmarked: the first pass marks what still holds).
  bool SimulationBegin() override;
  // Builds the three queues (help and ordinances afresh), takes the
  // petitioner manager, listens for cheat codes; a restored city's advice is
  // dropped.
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  // Week step (1): the pass, when the month step (2) armed it.
  bool Simulate(tExecutionInterval k) override;
  e_evResult _processCheatCode(const evCheatCode*) override { return EV_RESULT_NONE; }
  // Whether the advisor refuses to offer a building of the class and data file.
  virtual bool PreventBuildingPlacement(const Class* cls, const HX_FILE_REF& file) const {
    (void)cls;
    (void)file;
    return false;
  }
  virtual bool DoAdvisorSimulation() = 0;
  virtual e_AdvisorId GetAdvisorID() const = 0;
  virtual void GetSimulationData() {}
  virtual bool CheckOnAdvice() { return true; }
  // The player's answer to a petition this advisor raised.
  virtual bool PetitionerCallback(uint32_t id, uint32_t button) {
    (void)id;
    (void)button;
    return false;
  }

  // Advice loaders (false: not registered; the advice flag off or the id
  // already queued and now marked current).
  bool LoadAdvice(uint32_t id) { return _load(id, 0, 0, 0, false, false); }
  bool LoadAdvice(uint32_t id, uint32_t group) { return _load(id, group, 0, 0, false, false); }
  bool LoadAdvice(uint32_t id, uint32_t group, uint8_t wait) { return _load(id, group, wait, 0, false, false); }
  bool LoadAdviceOnce(uint32_t id, uint32_t group, uint8_t wait) { return _load(id, group, wait, 0, true, false); }
  bool LoadAdviceLimited(uint32_t id, uint32_t group, uint8_t wait) {
    return _load(id, group, wait, 0, true, true);
  }
  bool LoadAnnouncement(uint32_t id, uint32_t group, uint8_t wait) { return _load(id, group, wait, 1, true, true); }
  bool LoadHelp(uint32_t id);
  bool LoadOrdinanceHelp(uint32_t id);

  // The advice windows' queries; a type outside 0 to 2 answers false.
  bool CheckQueForMessage(e_AdviceType t, uint32_t id) const;
  bool GetMessageFromID(e_AdviceType t, uint32_t id, TokenString& out);
  bool GetTitleFromID(e_AdviceType t, uint32_t id, TokenString& out) const;
  bool GetHeaders(e_AdviceType t, List<TokenString>& out) const;
  bool CheckQueForAdvice(uint32_t id) const;
  bool UpdateAdvice(uint32_t id);
  // Hands v to the queued advice id (destroyed when there is none).
  bool SetAdvisorTokenData(uint32_t id, objVariable* v);
  // The id of an ordinance's help entry; 0 for any other value.
  static uint32_t GetOrdinanceAdviceId(goOrdinanceLayer::e_Ordinance o);
  // Posts a plain city-news line; its uid or 0.
  uint32_t LoadTNTNewstickerMessage(uint32_t id);
  bool CheckForCheatAdvice();

  // Petitions, forwarded to the petitioner manager (id 0: false).
  bool LoadPetitioner(uint32_t id, uint32_t group);
  bool LoadPetitioner(uint32_t id, uint32_t group, uint32_t wait);
  bool LoadPetitionerLimited(uint32_t id, uint32_t group, uint32_t wait);
  bool LoadPetitionerOnce(uint32_t id, uint32_t group);
  bool UpdatePetitioner(uint32_t id);
  bool CheckPetitionersForUnseenPetitioner(uint32_t id) const;
  uint32_t CheckPetitionersForMessageGroup(uint32_t group) const;
  bool RemovePetitioner(uint32_t id);
  bool SetPetitionerTokenData(uint32_t id, objVariable* v);

  // The advice id the advice dialog shows when asked for one not queued.
  uint32_t GetDefaultAdviceID() const { return mDefaultAdviceID; }
  // The advisor's name reference, "T( String_%08X_%08X )".
  const char* GetAdvisorTypeToken() const { return mAdvisorTypeToken; }

  AdviceQueue* GetQueue(e_AdviceType t) const;
  goPetitionerManager* GetPetitionerManager() const { return mPetitionerManager; }
  List<uint32_t>& GetCheatAdviceIds() { return mCheatAdviceIds; }
  bool IsPassArmed() const { return mPassFlag; }

  AdviceQueue* mAdviceQueue;
  AdviceQueue* mHelpQueue;
  AdviceQueue* mOrdinanceQueue;

protected:
  // Sets the default advice id and the name token (group StringGroup::kSimNames).
  void _setIdentity(uint32_t defaultAdviceId, uint32_t nameId);
  // The pass's common steps around the advisor's own: snapshot, advice,
  // housekeeping, petitions, cheat advice, the updated event; clears the flag.
  template <class A, class P>
  bool _runPass(A announcements, P petitions);
  bool _adviceOn() const;
  // The city's calendar year (0 without a city).
  uint32_t _year() const;

  // Petition n at k %, wait w: marked current when queued, else drawn and
  // loaded in group g.
  void _petitionAt(uint32_t n, uint32_t k, uint32_t wait, uint32_t group = 0);

  // Ordinance help: the advisor answers geNewOrdinance for the ordinances of
  // its field with their help entries.
  virtual bool _givesOrdinanceHelp(uint32_t ordinance) const {
    (void)ordinance;
    return false;
  }
  e_evResult onNewOrdinance(const geNewOrdinance* ev);
  void _listenOrdinances(bool on);

  // The warning line: while the condition holds, its text exists and no line
  // of id waits in the ticker, one is posted that opens advice id; once it
  // no longer holds, the line leaves the strip.
  void _warningLine(bool condition, uint32_t id);

  // Year-gated records of class recordClass among the children.
  YearBuildingRecord* _record(const Class* recordClass, const Class* building) const;
  bool _recordAvailable(const Class* recordClass, const Class* building) const;
  bool _recordPrevents(const Class* recordClass, const Class* building) const;
  // Every record whose year has come becomes available, silently.
  void _recordsFromYear(const Class* recordClass, uint32_t year);
  // With a draw below 10, the first record due becomes available and is announced.
  void _announceNewBuilding(const Class* recordClass, uint32_t year);

  uint32_t mDefaultAdviceID;
  char mAdvisorTypeToken[32];
  goPetitionerManager* mPetitionerManager;
  bool mPassFlag;

private:
  bool _load(uint32_t id, uint32_t group, uint8_t wait, int8_t type, bool once, bool limited);
  AdviceQueue* _makeQueue(AdviceQueue* existing, const char* name, uint8_t type);
  GameObject* _game() const;

  List<uint32_t> mCheatAdviceIds;
};

template <class A, class P>
bool goAdvisor::_runPass(A announcements, P petitions) {
  if (mPassFlag) {
    GetSimulationData();
    CheckOnAdvice();
    announcements();
    if (mAdviceQueue) {
      mAdviceQueue->DoHousekeeping();
      mAdviceQueue->ClearCurrentFlags();
    }
    petitions();
    CheckForCheatAdvice();
    geAdvisorUpdated ev;
    _dispatchGameEvent(&ev);
  }
  mPassFlag = false;
  return true;
}

}  // namespace Tarnwick
