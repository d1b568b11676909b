// Petition records and the petitioner queue.
#include "game/advisor/tarnwick_petitionerqueue.h"

#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/advisor/tarnwick_ticker.h"

namespace Tarnwick {

// name             member        default
HX_CLASS_IMPL_EX(Petitioner, "Petitioner", &Tarnwick::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("petitionerID", petitionerID, 0u);                REG_FLAGS(1);
  REG_VALUE("messageGroup", messageGroup, 0u);                REG_FLAGS(1);
  REG_VALUE("tickerID",     tickerID,     0u);                REG_FLAGS(1);
  REG_VALUE("advisorID",    advisorID,    0u);                REG_FLAGS(1);
  REG_VALUE("priority",     priority,     (signed char)0);    REG_FLAGS(1);
  REG_VALUE("waitTime",     waitTime,     (unsigned short)0); REG_FLAGS(1);
  REG_VALUE("timeCounter",  timeCounter,  (unsigned short)0); REG_FLAGS(1);
  REG_VALUE("seen",         seen,         false);             REG_FLAGS(1);
  REG_VALUE("showOnce",     showOnce,     false);             REG_FLAGS(1);
  REG_VALUE("showLimited",  showLimited,  false);             REG_FLAGS(1);
  REG_VALUE("isCurrent",    isCurrent,    false);             REG_FLAGS(1);
}

HX_CLASS_IMPL_EX(PetitionerQueue, "PetitionerQueue", &Tarnwick::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("Tarnwick::Petitioner", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(evShowPetitionerDialog, "evShowPetitionerDialog", &Tarnwick::s_typeInfo, &GlobalEvent::s_typeInfo,
                 HX_NO_ALLOC, 2) {}

// ---------------------------------------------------------------------------
// Petitioner

void Petitioner::GetTokens(TokenString& out) const {
  // Values are taken in child order, so the order in which they were attached decides which token
  // each one fills.
  for (const objVariable* v = findChild<objVariable>(); v; v = findChild<objVariable>(v)) out.mValues.append(v);
}

bool Petitioner::GetString(TokenString& out, e_PetitionerStringType kind, const goPetitionerManager* m) const {
  // Without a manager the group is 0 and the text counts as missing.
  const uint32_t group = m ? m->GetPetitionerStringGroup(kind, petitionerID) : 0u;
  // Cleared before the test, so a missing string leaves an empty text and not the one from an
  // earlier use of out.
  out.ClearText();
  if (!StringExists(group, petitionerID)) return false;
  out.Set(group, petitionerID);
  GetTokens(out);
  return true;
}

// ---------------------------------------------------------------------------
// PetitionerQueue

Petitioner* PetitionerQueue::FindUnseen(uint32_t id) const {
  // Seen records are passed over, not treated as a miss, so an unseen record with the same id
  // further on is still found.
  for (Petitioner* p = First(); p; p = Next(p)) {
    if (p->petitionerID == id && !p->seen) return p;
  }
  return nullptr;
}

void PetitionerQueue::RegisterPetitionerWithQueue(Petitioner* p) {
  if (!p) return;
  // The record is passed along because it is not in the queue yet and could not be found by id for
  // its tokens. A petition already seen gets no line.
  p->tickerID = p->seen ? 0u : SendMessageToTextTicker(p->petitionerID, kPetitionerString_Ticker, p);
  // Keeps the petition through the next housekeeping, which would otherwise drop a plain one at
  // once.
  p->isCurrent = true;
  Append(p);
}

// Returns the id of the new ticker line, or 0 when the kind has no text for this petition.
uint32_t PetitionerQueue::SendMessageToTextTicker(uint32_t id, e_PetitionerStringType kind, const Petitioner* p) {
  const uint32_t group = mOwner ? mOwner->GetPetitionerStringGroup(kind, id) : 0u;
  if (!StringExists(group, id)) return 0;
  TokenString work;
  work.Set(group, id);
  if (p) p->GetTokens(work);
  // Only the petition's own line carries the event for its dialog; the lines that report an answer
  // have none.
  GlobalEvent* event = kind == kPetitionerString_Ticker ? new evShowPetitionerDialog(id) : nullptr;
  return Ticker::AddMessage(group, work, event, false);
}

bool PetitionerQueue::ReplaceMessageInTextTicker(uint32_t id, e_PetitionerStringType kind) {
  const uint32_t group = mOwner ? mOwner->GetPetitionerStringGroup(kind, id) : 0u;
  if (!StringExists(group, id)) return false;
  // Both tests come before the removal, so when there is no replacement text or no unseen petition
  // the old line stays.
  Petitioner* p = FindUnseen(id);
  if (!p) return false;
  Ticker::RemoveMessage(p->tickerID);
  TokenString work;
  p->GetString(work, kind, mOwner);
  GlobalEvent* event = kind == kPetitionerString_Ticker ? new evShowPetitionerDialog(id) : nullptr;
  // The new id must be stored, or a later removal would aim at the line that is already gone.
  p->tickerID = Ticker::AddMessage(group, work, event, false);
  return true;
}

// The result says only that the button is 1 or 2, not that a line was replaced.
bool PetitionerQueue::LoadTickerMessageForButton(uint32_t id, uint32_t button) {
  if (button == 1) {
    ReplaceMessageInTextTicker(id, kPetitionerString_TickerAnswer1);
    return true;
  }
  if (button == 2) {
    ReplaceMessageInTextTicker(id, kPetitionerString_TickerAnswer2);
    return true;
  }
  return false;
}

// Ages each petition by one pass, by the first rule that fits: once, limited, then plain. Only
// plain petitions depend on the current mark, so this must run after the rules have marked theirs
// and before CleanPetitionerFlags.
bool PetitionerQueue::DoHouseKeeping() {
  Sweep([](Petitioner* p) {
    // A wait of 0 means no time limit. With a wait of 3 the counter goes from 0 to 3 in three
    // passes, and the fourth ends the wait.
    const bool counting = p->waitTime == 0 || p->timeCounter < p->waitTime;
    if (p->showOnce) {
      if (counting) {
        ++p->timeCounter;
      } else {
        // A show-once petition is not dropped when its wait ends. It stays as a seen record, so
        // lookups still find the id and it is not registered again.
        p->seen = true;
        RemoveLine(p);
      }
    } else if (p->showLimited) {
      // The wait is compared directly, so 0 is not endless here as it is for the other kinds.
      if (p->timeCounter < p->waitTime)
        ++p->timeCounter;
      else
        Drop(p);
    } else if (!p->isCurrent) {
      // Applies to seen and unseen plain petitions alike: without a mark since the last pass the
      // cause is taken to be over, whatever wait is left.
      Drop(p);
    } else if (p->seen) {
      // Once answered, a plain petition stays queued for its wait and so blocks its own return;
      // after the drop it may be raised again. An unseen one does not count and stays while it is
      // marked.
      if (counting)
        ++p->timeCounter;
      else
        Drop(p);
    }
  });
  return true;
}

bool PetitionerQueue::CleanPetitionerFlags() {
  // Run before DoHouseKeeping, this would make it drop every plain petition.
  ClearCurrent();
  return true;
}

// Seen petitions count too, so true means that the id is already held and must not be registered
// again.
bool PetitionerQueue::UpdatePetitionerQueue(uint32_t id) {
  Petitioner* p = Find(id);
  if (!p) return false;
  p->isCurrent = true;
  return true;
}

// Includes seen petitions, which lets the response sound be chosen after the answer has been
// marked.
uint32_t PetitionerQueue::GetIDForPetitoner(uint32_t id) const { return Find(id) ? id : 0u; }

bool PetitionerQueue::CheckQueueForPetitioner(uint32_t id) const {
  const Petitioner* p = Find(id);
  return p && !p->seen;
}

uint32_t PetitionerQueue::CheckQueueForMessageGroup(uint32_t group) const {
  for (const Petitioner* p = First(); p; p = Next(p)) {
    // Seen petitions match as well, and the first in queue order wins. Rule petitions are
    // registered with group 0, so asking for 0 can find one of those.
    if (p->messageGroup == group) return p->petitionerID;
  }
  return 0;
}

// False means that v was not attached; the manager then destroys it.
bool PetitionerQueue::SetStringToken(uint32_t id, objVariable* v) { return AddValue(id, v) != nullptr; }

bool PetitionerQueue::SetPetitionerSeen(uint32_t id) {
  Petitioner* p = Find(id);
  return p && MarkRead(p);
}

bool PetitionerQueue::SetPetitionerUsed(uint32_t id) {
  Petitioner* p = Find(id);
  if (!p) return false;
  // Moves the petition to the show-once rules, so housekeeping no longer drops it when its cause
  // ends.
  p->showOnce = true;
  return MarkRead(p);
}

bool PetitionerQueue::RemovePetitionerFromQueue(uint32_t id) { return Remove(id); }

uint32_t PetitionerQueue::GetPetitionerCount() const {
  uint32_t n = 0;
  for (const Petitioner* p = First(); p; p = Next(p)) n += p->seen ? 0 : 1;
  return n;
}

bool PetitionerQueue::GetHeaders(List<TokenString>& out) const {
  CollectUnseen(out, true, [this](const Petitioner& p, TokenString& work) {
    p.GetString(work, kPetitionerString_Header, mOwner);
  });
  return true;
}

// Works for unseen petitions only. A text that does not exist leaves its field empty and does not
// make the call fail.
bool PetitionerQueue::GetPetitionerStructureFromID(uint32_t id, PetitionData& d) const {
  const Petitioner* p = FindUnseen(id);
  if (!p) return false;
  p->GetString(d.mName, kPetitionerString_Name, mOwner);
  p->GetString(d.mHeader, kPetitionerString_Header, mOwner);
  p->GetString(d.mBody, kPetitionerString_Body, mOwner);
  p->GetString(d.mLabel1, kPetitionerString_Label1, mOwner);
  p->GetString(d.mLabel2, kPetitionerString_Label2, mOwner);
  p->GetString(d.mResponse1, kPetitionerString_Response1, mOwner);
  p->GetString(d.mResponse2, kPetitionerString_Response2, mOwner);
  p->GetString(d.mAdvisorComment, kPetitionerString_AdvisorComment, mOwner);
  return true;
}

bool PetitionerQueue::_postLoadObject(gvFileIter* it, bool settings) {
  Sweep([](Petitioner* p) {
    // Id 0 stands for "none" in the lookups above, so a loaded record with that id could not be
    // addressed and is removed before the base class finishes loading.
    if (p->petitionerID == 0) p->destroy();
  });
  return objNamedTree::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
