// Advice: the text references that advisors hand to the ticker and the
// advice windows, the saved advice records and the queue that posts, lists,
// reads and ages them.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/advisor/tarnwick_recordqueue.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_citytypes.h"
#include "game/core/tarnwick_stringgroups.h"
#include "platform/event/Event.h"
#include "platform/object/objNamedNode.h"
#include "platform/object/objTree.h"
#include "platform/object/objVariable.h"
#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

class goAdvisor;

// A localised text reference: the message id (0 when the text does not
// exist), the token "T( String_%08X_%08X )" (empty when it does not exist)
// and the token values, which belong to an advice or petition record. A copy
// shares the values (the pointers, not the variables).
struct TokenString {
  TokenString() : mId(0) { mToken[0] = '\0'; }
  TokenString(const TokenString& o);
  TokenString& operator=(const TokenString& o);

  // Sets id and token "T( String_%08X_%08X )" of group and id; values kept.
  void Set(uint32_t group, uint32_t id);
  // Id 0 and an empty token; values kept.
  void ClearText();
  // Appends the values of o, in order.
  void AppendValues(const List<const objVariable*>& values);

  uint32_t mId;
  char mToken[32];
  List<const objVariable*> mValues;
};

// The three queues of an advisor.
enum e_AdviceType : uint32_t {
  kAdvice = 0,            // "Advice"
  kAdvice_Help = 1,       // "Help"
  kAdvice_Ordinance = 2,  // "Ordinances"
};
extern const cvtEnum<e_AdviceType> s_cvt_e_AdviceType_;  // "e_AdviceType", default kAdvice

// One saved piece of advice; its objVariable children are its token values.
class Advice : public objTree {
  HX_CLASS(Advice)
public:
  Advice() {}

  // Id = messageID, token of group and messageID, the children appended as values.
  void GetString(TokenString& out, uint32_t group) const;

  int8_t adviceType = 0;  // 0 advice, 1 announcement, 3 help entry
  uint32_t messageID = 0;
  uint32_t tickerID = 0;
  uint32_t messageGroup = 0;
  uint16_t priority = 0;
  uint16_t waitTime = 0;
  uint16_t timeCounter = 0;
  bool seen = false;
  bool showOnce = false;
  bool showLimited = false;
  bool isCurrent = false;
};

// One of an advisor's three queues ("Advice", "Help" or "Ordinances"): its
// Advice children in order, oldest first, found by message id.
class AdviceQueue : public RecordQueue<Advice, &Advice::messageID> {
  HX_CLASS(AdviceQueue)
public:
  AdviceQueue() {}
  explicit AdviceQueue(const char* name) : RecordQueue(name) {}

  virtual void Clear() {}

  // Stores the type; types 0 to 2 also set the four string groups.
  void SetAdviceType(uint8_t type);
  uint8_t GetAdviceType() const { return mType; }
  void SetOwner(goAdvisor* owner) { mOwner = owner; }
  goAdvisor* GetOwner() const { return mOwner; }
  uint32_t GetTitleGroup() const { return mTitleGroup; }
  uint32_t GetMessageGroup() const { return mMessageGroup; }
  uint32_t GetHeaderGroup() const { return mHeaderGroup; }
  uint32_t GetTickerGroup() const { return mTickerGroup; }

  // Queues a new record (the queue owns it from here, queued or destroyed):
  // a record of a non-zero group replaces the first of the same group; one of
  // group 0 whose id is already queued is destroyed unposted.
  void RegisterAdviceWithQueue(Advice* a);
  // Posts the ticker line of the advice, with its values and an
  // advice-dialog event; its uid or 0.
  uint32_t SendMessageToTextTicker(const Advice* a);
  bool DoHousekeeping();
  bool ClearCurrentFlags();
  bool UpdateString(uint32_t id);
  bool CheckQueForString(uint32_t id) const;
  bool RemoveAdviceFromQueue(uint32_t id);
  // Gives the advice of id the value v (its child); a posted ticker line is
  // posted again with the advice's values. False (v not taken) without the advice.
  bool SetStringToken(uint32_t id, objVariable* v);
  bool GetTitleFromID(uint32_t id, TokenString& out) const;
  // Fills the body and marks the record read (seen, line withdrawn) when it
  // has a wait or is shown once or for a limited time.
  bool GetMessageFromID(uint32_t id, TokenString& out);
  // One header per unseen record: newest first for the advice queue, queue
  // order for the others.
  bool GetHeaders(List<TokenString>& out) const;
  // Deletes every record without touching the ticker.
  void RestoreAdvice() { DeleteAll(); }

private:
  goAdvisor* mOwner = nullptr;
  uint8_t mType = 0;
  uint32_t mTitleGroup = 0;
  uint32_t mMessageGroup = 0;
  uint32_t mHeaderGroup = 0;
  uint32_t mTickerGroup = 0;
};

// Fired by a tap on an advice's ticker line: open the advice dialog.
class evShowAdviceDialog : public GlobalEvent {
  HX_CLASS(evShowAdviceDialog)
public:
  evShowAdviceDialog() : messageID(0), advisor(nullptr) {}
  evShowAdviceDialog(uint32_t id, goAdvisor* a) : messageID(id), advisor(a) {}
  uint32_t messageID;
  goAdvisor* advisor;
};

}  // namespace Tarnwick
