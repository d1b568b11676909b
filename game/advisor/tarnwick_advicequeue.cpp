// Advice records and the advice queue.
#include "game/advisor/tarnwick_advicequeue.h"

#include <cstring>

#include "game/advisor/tarnwick_ticker.h"
#include "platform/strings/StrTable.h"

namespace Tarnwick {

// Keeps advice records in a queue and turns them into text on demand. RegisterAdviceWithQueue
// settles duplicates, posts a ticker line and appends the record; DoHousekeeping then ages it by
// its flags and counters. Lookups by message id build a TokenString from the record's id, its
// child variables and one of the string groups chosen by SetAdviceType. A record's tickerID ties
// it to its posted line, with 0 meaning that none was posted.
const cvtEnum<e_AdviceType> s_cvt_e_AdviceType_("e_AdviceType", kAdvice,
                                                {{"kAdvice", kAdvice},
                                                 {"kAdvice_Help", kAdvice_Help},
                                                 {"kAdvice_Ordinance", kAdvice_Ordinance}});

// name            member        default
HX_CLASS_IMPL_EX(Advice, "Advice", &Tarnwick::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("adviceType",   adviceType,   (signed char)0); REG_FLAGS(1);
  REG_VALUE("messageID",    messageID,    0u);             REG_FLAGS(1);
  REG_VALUE("tickerID",     tickerID,     0u);             REG_FLAGS(1);
  REG_VALUE("messageGroup", messageGroup, 0u);             REG_FLAGS(1);
  REG_VALUE("priority",     priority,     (unsigned short)0); REG_FLAGS(1);
  REG_VALUE("waitTime",     waitTime,     (unsigned short)0); REG_FLAGS(1);
  REG_VALUE("timeCounter",  timeCounter,  (unsigned short)0); REG_FLAGS(1);
  REG_VALUE("seen",         seen,         false);          REG_FLAGS(1);
  REG_VALUE("showOnce",     showOnce,     false);          REG_FLAGS(1);
  REG_VALUE("showLimited",  showLimited,  false);          REG_FLAGS(1);
  REG_VALUE("isCurrent",    isCurrent,    false);          REG_FLAGS(1);
}

HX_CLASS_IMPL_EX(AdviceQueue, "AdviceQueue", &Tarnwick::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("Tarnwick::Advice", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(evShowAdviceDialog, "evShowAdviceDialog", &Tarnwick::s_typeInfo, &GlobalEvent::s_typeInfo,
                 HX_NO_ALLOC, 2) {}

// ---------------------------------------------------------------------------
// TokenString

TokenString::TokenString(const TokenString& o) : mId(o.mId) {
  memcpy(mToken, o.mToken, sizeof mToken);
  // Only the pointers are copied: both strings refer to the same variables, which must outlive
  // them.
  AppendValues(o.mValues);
}

TokenString& TokenString::operator=(const TokenString& o) {
  // Without this test, self-assignment would empty mValues before copying from it.
  if (this == &o) return *this;
  mId = o.mId;
  memcpy(mToken, o.mToken, sizeof mToken);
  mValues.clear();
  AppendValues(o.mValues);
  return *this;
}

void TokenString::Set(uint32_t group, uint32_t id) {
  // The values are left alone here, and in ClearText too.
  mId = id;
  FormatStringName(mToken, group, id, StringForm::kToken);
}

void TokenString::ClearText() {
  mId = 0;
  mToken[0] = '\0';
}

void TokenString::AppendValues(const List<const objVariable*>& values) {
  for (const objVariable* v : values) mValues.append(v);
}

// ---------------------------------------------------------------------------
// Advice

void Advice::GetString(TokenString& out, uint32_t group) const {
  // Values are added after those already in out, so pass one with an empty list to get this
  // advice's alone. They point at the advice's own children and must not be used once it is
  // destroyed.
  out.Set(group, messageID);
  for (const objVariable* v = findChild<objVariable>(); v; v = findChild<objVariable>(v)) out.mValues.append(v);
}

// ---------------------------------------------------------------------------
// AdviceQueue

void AdviceQueue::SetAdviceType(uint8_t type) {
  mType = type;
  // Any other type leaves the groups as they were.
  if (type == kAdvice) {
    mTitleGroup = StringGroup::kAdviceTitle;
    mMessageGroup = StringGroup::kAdviceMessage;
    mHeaderGroup = StringGroup::kAdviceTitle;
    mTickerGroup = StringGroup::kAdviceTicker;
  } else if (type == kAdvice_Help || type == kAdvice_Ordinance) {
    mTitleGroup = StringGroup::kHelpTitle;
    mMessageGroup = StringGroup::kHelpPage;
    mHeaderGroup = StringGroup::kHelpTitle;
    // Group 0 keeps help and ordinance advice off the ticker, as SendMessageToTextTicker returns
    // early on it.
    mTickerGroup = 0;
  }
}

uint32_t AdviceQueue::SendMessageToTextTicker(const Advice* a) {
  if (!a || !mTickerGroup || !StringExists(mTickerGroup, a->messageID)) return 0;
  TokenString line;
  a->GetString(line, mTickerGroup);
  return Ticker::AddMessage(mTickerGroup, line, new evShowAdviceDialog(a->messageID, mOwner), false);
}

void AdviceQueue::RegisterAdviceWithQueue(Advice* a) {
  if (!a) return;
  // A non-zero group holds one message at a time: if id 10 of group 5 is queued and id 11 of group
  // 5 arrives, 10 is dropped and 11 appended. With group 0 the id decides instead, and the
  // newcomer is the one destroyed, so the caller must not use its pointer after this call.
  if (a->messageGroup) {
    for (Advice* q = First(); q; q = Next(q)) {
      if (q->messageGroup == a->messageGroup) {
        Drop(q);
        // The search must end here, because Next(q) would step from a record that has just been
        // dropped.
        break;
      }
    }
  } else if (Find(a->messageID)) {
    // Already queued: the duplicate is discarded before it posts a line.
    a->destroy();
    return;
  }
  a->tickerID = SendMessageToTextTicker(a);
  Append(a);
}

bool AdviceQueue::DoHousekeeping() {
  Sweep([](Advice* a) {
    // The first matching branch wins. With waitTime 3, three calls raise the counter from 0 to 3
    // and the fourth marks the record seen and removes its line, but the record stays queued.
    if (a->adviceType == 1 || a->showOnce) {
      if (a->timeCounter < a->waitTime) {
        ++a->timeCounter;
      } else {
        a->seen = true;
        RemoveLine(a);
      }
    } else if (a->showLimited) {
      // The same wait as above, but at its end the record itself leaves the queue.
      if (a->timeCounter < a->waitTime)
        ++a->timeCounter;
      else
        Drop(a);
    } else if (a->isCurrent) {
      // A current record becomes unseen again after a pause. The counter is raised before the
      // test, so with waitTime 3 the third call resets it.
      if (a->seen) {
        ++a->timeCounter;
        if (a->timeCounter >= a->waitTime) {
          a->timeCounter = 0;
          a->seen = false;
        }
      }
    } else if (a->adviceType == 0) {
      // Advice of type 0 with none of these flags lasts only until the first sweep that reaches
      // it.
      Drop(a);
    }
  });
  return true;
}

bool AdviceQueue::ClearCurrentFlags() {
  ClearCurrent();
  return true;
}

bool AdviceQueue::UpdateString(uint32_t id) {
  Advice* a = Find(id);
  if (!a) return false;
  // Marking a record current also keeps it from the final drop in DoHousekeeping. A showLimited
  // record is dropped instead, so false means that nothing was marked, not that the id was
  // unknown.
  if (!a->showLimited) {
    a->isCurrent = true;
    return true;
  }
  Drop(a);
  return false;
}

bool AdviceQueue::CheckQueForString(uint32_t id) const { return Find(id) != nullptr; }

bool AdviceQueue::RemoveAdviceFromQueue(uint32_t id) { return Remove(id); }

bool AdviceQueue::SetStringToken(uint32_t id, objVariable* v) {
  Advice* a = AddValue(id, v);
  if (!a) return false;
  // A posted line shows the advice's values: it is posted again with them.
  if (a->tickerID) {
    // The old line goes first, while tickerID still names it; the new post then overwrites that
    // id. An advice without a line is not posted here.
    RemoveLine(a);
    a->tickerID = SendMessageToTextTicker(a);
  }
  return true;
}

bool AdviceQueue::GetTitleFromID(uint32_t id, TokenString& out) const {
  const Advice* a = Find(id);
  if (!a) return false;
  a->GetString(out, mTitleGroup);
  return true;
}

bool AdviceQueue::GetMessageFromID(uint32_t id, TokenString& out) {
  Advice* a = Find(id);
  if (!a) return false;
  a->GetString(out, mMessageGroup);
  // Fetching the message counts as reading it, whereas GetTitleFromID leaves the record unchanged.
  MarkRead(a);
  return true;
}

bool AdviceQueue::GetHeaders(List<TokenString>& out) const {
  CollectUnseen(out, mType == kAdvice, [this](const Advice& a, TokenString& work) { a.GetString(work, mHeaderGroup); });
  // True even when nothing was collected, so callers must look at the list itself.
  return true;
}

}  // namespace Tarnwick
