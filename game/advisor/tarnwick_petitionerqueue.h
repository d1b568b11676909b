// Citizens' petitions: the saved petition records, the queue that posts their
// ticker lines, lists them and ages them, and the details the petition
// dialog shows.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/advisor/tarnwick_advicequeue.h"
#include "game/advisor/tarnwick_recordqueue.h"
#include "platform/event/Event.h"
#include "platform/object/objNamedNode.h"
#include "platform/object/objTree.h"

namespace Tarnwick {

class goPetitionerManager;

// The kinds of petition text.
enum e_PetitionerStringType : uint32_t {
  kPetitionerString_AdvisorComment = 0,
  kPetitionerString_Label1 = 1,
  kPetitionerString_Label2 = 2,
  kPetitionerString_Header = 3,
  kPetitionerString_Body = 4,
  kPetitionerString_Name = 5,
  kPetitionerString_Response1 = 6,
  kPetitionerString_Response2 = 7,
  kPetitionerString_Ticker = 8,
  kPetitionerString_TickerAnswer1 = 9,
  kPetitionerString_TickerAnswer2 = 10,
  kPetitionerStringTypeCount = 11,
};

// What the petition dialog shows of a petition.
struct PetitionData {
  TokenString mName;
  TokenString mHeader;
  TokenString mBody;
  TokenString mLabel1;
  TokenString mLabel2;
  TokenString mResponse1;
  TokenString mResponse2;
  TokenString mAdvisorComment;
  uint32_t mAdvisorId = kAdvisor_Unknown;  // an e_AdvisorId
  uint32_t mPicture = 0;
};

// One saved petition; its objVariable children are its token values.
class Petitioner : public objTree {
  HX_CLASS(Petitioner)
public:
  Petitioner() {}

  // Appends the children, in order, to the values of out.
  void GetTokens(TokenString& out) const;
  // The text of a kind: id, token and values; false (id 0, empty token) when
  // the string does not exist.
  bool GetString(TokenString& out, e_PetitionerStringType kind, const goPetitionerManager* m) const;

  uint32_t petitionerID = 0;
  uint32_t messageGroup = 0;
  uint32_t tickerID = 0;
  uint32_t advisorID = 0;
  int8_t priority = 0;
  uint16_t waitTime = 0;
  uint16_t timeCounter = 0;
  bool seen = false;
  bool showOnce = false;
  bool showLimited = false;
  bool isCurrent = false;
};

// The petitioner manager's queue: its Petitioner children in order, found by
// petition id.
class PetitionerQueue : public RecordQueue<Petitioner, &Petitioner::petitionerID> {
  HX_CLASS(PetitionerQueue)
public:
  PetitionerQueue() {}
  explicit PetitionerQueue(const char* name) : RecordQueue(name) {}

  virtual void Clear() {}

  void SetOwner(goPetitionerManager* owner) { mOwner = owner; }
  goPetitionerManager* GetOwner() const { return mOwner; }

  // Posts the headline (unless seen), marks it current and appends it; the
  // queue owns p from here.
  void RegisterPetitionerWithQueue(Petitioner* p);
  uint32_t SendMessageToTextTicker(uint32_t id, e_PetitionerStringType kind, const Petitioner* p);
  bool ReplaceMessageInTextTicker(uint32_t id, e_PetitionerStringType kind);
  bool LoadTickerMessageForButton(uint32_t id, uint32_t button);
  bool DoHouseKeeping();
  bool CleanPetitionerFlags();
  bool UpdatePetitionerQueue(uint32_t id);
  uint32_t GetIDForPetitoner(uint32_t id) const;
  bool CheckQueueForPetitioner(uint32_t id) const;
  uint32_t CheckQueueForMessageGroup(uint32_t group) const;
  bool SetStringToken(uint32_t id, objVariable* v);
  bool SetPetitionerSeen(uint32_t id);
  bool SetPetitionerUsed(uint32_t id);
  bool RemovePetitionerFromQueue(uint32_t id);
  uint32_t GetPetitionerCount() const;
  // One headline per unseen petition, newest first.
  bool GetHeaders(List<TokenString>& out) const;
  bool GetPetitionerStructureFromID(uint32_t id, PetitionData& d) const;
  // Deletes every record without touching the ticker.
  void RestorePetitioners() { DeleteAll(); }
  // Drops every read record of petition id 0.
  bool _postLoadObject(gvFileIter* it, bool settings) override;

  Petitioner* FindUnseen(uint32_t id) const;

private:
  goPetitionerManager* mOwner = nullptr;
};

// Fired by a tap on a petition's headline: open the petition dialog.
class evShowPetitionerDialog : public GlobalEvent {
  HX_CLASS(evShowPetitionerDialog)
public:
  evShowPetitionerDialog() : petitionerID(0) {}
  explicit evShowPetitionerDialog(uint32_t id) : petitionerID(id) {}
  uint32_t petitionerID;
};

}  // namespace Tarnwick
