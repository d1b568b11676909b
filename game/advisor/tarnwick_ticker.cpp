// The news ticker: the message table, the message store and the strip.
#include "game/advisor/tarnwick_ticker.h"
#include "game/advisor/tarnwick_tickerstrip.h"
#include "game/core/tarnwick_runtimestyles.h"

#include <cstdlib>
#include <cstring>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiSprite.h"
#include "game/advisor/tarnwick_advicequeue.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/shell/tarnwick_game.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "math/Math.h"
#include "platform/event/GlobalEventManager.h"

namespace Tarnwick {

// Posted news is kept as messages in one queue per ticker type and shown as buttons that scroll
// leftwards across the strip. A table of key and id ranges gives a message its type, colour,
// repeat count and whether it can be tapped; Initialize has to build it before messages are
// posted, or they get the plain fallback look. AddMessage queues a message, and the strip's update
// takes one when there is room, shows it and requeues it while repeats remain. Queues and lines
// share the same message pointers, so a message may be deleted only after every line has let it
// go.
HX_CLASS_IMPL_EX(TickerStrip, "Ticker", &Tarnwick::s_typeInfo, &uiFrame::s_typeInfo, HX_ALLOC, 0) {}

// Indexed by TickerType. A queued message belongs to its queue; once taken out for its last
// showing it lives on only through the lines that hold it.
List<Ticker::TickerMessage*> Ticker::_s_messages[Ticker::kQueueCount];
// Lines in the order they were shown, so the last one is the newest, which _roomFor relies on.
List<Ticker::ActiveMessage> Ticker::_s_activeMessages;
// Zero means no line has been numbered yet; _Enqueue then starts at 1.
uint32_t Ticker::_s_nextId = 0;
ClassPtr<uiSprite> Ticker::_s_tickerWarning;
HX_FILE_REF Ticker::_s_tickerSoundFile = kNoFile;
Map<Ticker::TickerKey, Ticker::TickerInfo> Ticker::_s_infoMap;
Pool<Ticker::TickerKey, MEM_OBJECT> Ticker::_s_genericMessages(64, 32);
bool Ticker::s_running = false;

// ---------------------------------------------------------------------------
// The message table

namespace {

constexpr float kByte = 1.0f / 255.0f;
const RGBAf kOrange{255 * kByte, 198 * kByte, 26 * kByte, 255 * kByte};
const RGBAf kGreen{32 * kByte, 255 * kByte, 47 * kByte, 255 * kByte};
const RGBAf kYellow{255 * kByte, 248 * kByte, 0 * kByte, 255 * kByte};
const RGBAf kRed{255 * kByte, 0 * kByte, 0 * kByte, 255 * kByte};
const RGBAf kMagenta{255 * kByte, 0 * kByte, 255 * kByte, 255 * kByte};

// How a row looks: type, colour, selectable, repeat.
struct RowLook {
  TickerType type;
  const RGBAf* color;
  bool selectable;
  // Number of showings: 1 or 0 gives one, 2 gives two, and a negative count repeats until the
  // message is removed. _AddInfo narrows it to int8_t, so it must stay within -128 to 127.
  int repeat;
};

// Rows whose ids lie in `ranges` ("a-b,c,...") take `look`.
struct RowRule {
  const char* ranges;
  RowLook look;
};

// A key block: every id of `ids` takes the first matching exception, else `look`.
struct KeyBlock {
  uint32_t key;
  const char* ids;
  RowLook look;
  // Tried in order, so the first match wins if ranges overlap. Unused entries have null ranges and
  // are skipped. The city news block fills all ten, so another exception there needs a larger
  // array.
  RowRule exceptions[10];
};

// Shared by the refused and agreed blocks, so an edit changes the rows of both.
const char* const kPetitionAnswerIds =
    "16-18,97-100,102-107,109-120,123-124,127-128,132-136,139-143,148-150,155-160,162-168,170,172-173,175,177,"
    "179-181,185-187,189,191-197,199,202,204-206,210,212-216,220-226,228-229,241-248";
const char* const kAdviceTextIds = "401-411,413";

// An exception only restyles ids that the block's own list contains. Id 36 of the advice ticker
// lies in the exception "30-37" but not in "14-35,37-39", so it gets no row and falls back to the
// default look.
const KeyBlock kBlocks[] = {
    {StringGroup::kPetitionRefused, kPetitionAnswerIds, {kTickerNews, &kOrange, false, 1}, {}},
    {StringGroup::kPetitionAgreed, kPetitionAnswerIds, {kTickerNews, &kOrange, false, 1}, {}},
    {StringGroup::kAdviceTicker,
     "1-11,14-35,37-39,43,56-58,60-62,64-66,68-69,71,73-74,79-83,86,89-92,94-107,109-112,114-116,118-120,123-124,"
     "126-128,130-132,134-135,140-141,143-144,147,150,154-160,162-165,167-174,177,179-197,200-203,205-206,208-211,"
     "215-222,224-229,234-237,239-244,248-252,254-260,269-273,280,283-286,293,296,304,310-312,314,401-411,413",
     {kTickerNews, &kGreen, true, 1},
     {{"1-2,30-37,43,99-100,114-116,134-135,272", {kTickerAside, &kGreen, true, 1}},
      {"9-11,15,74,97,101,106,159,167,205,254-255,260,270-271,273,280,296,405,409", {kTickerWarning, &kRed, true, 2}},
      {"206,285", {kTickerAlarm, &kRed, true, -1}},
      {"404", {kTickerDefault, &kGreen, true, 0}}}},
    {StringGroup::kGenericNews, "34-152,154-273,275-282", {kTickerGeneric, &kOrange, false, 0}, {}},
    {StringGroup::kAdviceTitle,
     kAdviceTextIds,
     {kTickerNews, &kGreen, true, 1},
     {{"404", {kTickerDefault, &kGreen, true, 0}}, {"405,409", {kTickerWarning, &kRed, true, 2}}}},
    {StringGroup::kDisasterNews,
     "100-146,200-271",
     {kTickerNews, &kOrange, false, 0},
     {{"103-105,115-117,126-128,141-142,211-213,225-227,239-241,253-255,267-269", {kTickerAlarm, &kRed, true, -1}},
      {"111,208,222,236,250,264", {kTickerNews, &kOrange, false, -1}}}},
    {StringGroup::kCityNews,
     "100-114,500-648,655-663,665-733,748-833",
     {kTickerNews, &kOrange, false, 0},
     {{"100-101,103-104,106,110-111,113", {kTickerWarning, &kOrange, false, -1}},
      {"102,105,107-109,112,114", {kTickerWarning, &kYellow, false, -1}},
      {"500-501,503", {kTickerDefault, &kOrange, false, 0}},
      {"549-552,561,575-578,590-593,681-693,711-719", {kTickerAside, &kOrange, false, 0}},
      {"564-566,587-589,605-607,620-622,636-641", {kTickerAlarm, &kRed, true, -1}},
      {"748,805-833", {kTickerAlarm, &kYellow, false, 0}},
      {"749-760", {kTickerWarning, &kOrange, false, 0}},
      {"761", {kTickerWarning, &kYellow, false, 99}},
      {"762-800,802-804", {kTickerAlarm, &kYellow, false, -1}},
      {"801", {kTickerAlarm, &kOrange, false, -1}}}},
    {StringGroup::kAdviceMessage,
     kAdviceTextIds,
     {kTickerNews, &kGreen, true, 1},
     {{"404", {kTickerDefault, &kGreen, true, 0}}, {"405,409", {kTickerWarning, &kRed, true, 2}}}},
    {StringGroup::kPetitionTicker,
     "1-2,4-7,10-13,15-22,24-29,31,34-35,39-42,47,50,52,55-57,59-62,65-69,73-77,80,82-83,89-100,102-107,109-120,"
     "123-124,127-129,132-136,138-144,148-151,153-160,162-168,170,172-173,175,177,179-181,185-187,189,191-197,"
     "199-200,202,204-207,210-216,220-231,239-249",
     {kTickerAside, &kGreen, true, 1},
     {{"2,5-6,11-15,17,19-69,74-96,109,150-151,155-164,168-170,175-177,194-195,199,204-205,207,211,231,240",
       {kTickerNews, &kGreen, true, 1}},
      {"200,227,230,239,248", {kTickerWarning, &kRed, true, 2}}}},
};

// Calls fn(a, b) for each range of a list "a-b,c,..." from the last range
// to the first, so that ids come highest first.
template <class F>
void forEachRangeDescending(const char* list, F fn) {
  struct Range {
    uint32_t a, b;
  };
  // Room for 128 ranges; parsing stops there and later ranges of a longer list are left out.
  Range ranges[128];
  int n = 0;
  const char* p = list;
  while (*p && n < 128) {
    char* end = nullptr;
    // strtoul leaves end on the first character after the number, so a single id becomes a range
    // of one. For example "34-152,154" gives {34,152} and then {154,154}.
    const uint32_t a = (uint32_t)strtoul(p, &end, 10);
    uint32_t b = a;
    p = end;
    if (*p == '-') b = (uint32_t)strtoul(p + 1, &end, 10), p = end;
    ranges[n++] = {a, b};
    if (*p == ',') ++p;
  }
  // Descending order holds only if the list itself is written in ascending order.
  for (int i = n - 1; i >= 0; --i) fn(ranges[i].a, ranges[i].b);
}

// Both bounds are inclusive: "405,409" matches 405 and 409 but not 406. The list is parsed again
// on each call, which _BuildInfoMap does once per id and exception tried.
bool inRanges(const char* list, uint32_t id) {
  bool found = false;
  forEachRangeDescending(list, [&](uint32_t a, uint32_t b) { found = found || (id >= a && id <= b); });
  return found;
}

}  // namespace

// The second colour is accepted but not used. When insert yields no row, the pair is left out of
// the generic pool as well.
void Ticker::_AddInfo(uint32_t key, uint32_t id, TickerType type, const RGBAf& color, const RGBAf&, bool selectable,
                      int repeat) {
  TickerInfo* info = _s_infoMap.insert(TickerKey{key, id});
  if (!info) return;
  info->mType = type;
  info->mSelectable = selectable;
  info->mColor = color;
  info->mRepeat = (int8_t)repeat;
  // Generic rows are also pooled, because _CreateRandomMessage picks them by index. The order in
  // which rows are added therefore decides which news a given random number selects.
  if (type == kTickerGeneric) {
    if (TickerKey* slot = _s_genericMessages.allocAt(_s_genericMessages.getCount())) *slot = TickerKey{key, id};
  }
}

void Ticker::_BuildInfoMap() {
  for (const KeyBlock& block : kBlocks) {
    forEachRangeDescending(block.ids, [&](uint32_t a, uint32_t b) {
      // Counts down from b to a inclusive without an unsigned underflow in the test: a=34, b=36
      // gives 36, 35, 34, and a=0 still ends after id 0.
      for (uint32_t id = b + 1; id-- > a;) {
        const RowLook* look = &block.look;
        for (const RowRule& rule : block.exceptions) {
          if (rule.ranges && inRanges(rule.ranges, id)) {
            look = &rule.look;
            break;
          }
        }
        _AddInfo(block.key, id, look->type, *look->color, kMagenta, look->selectable, look->repeat);
      }
    });
  }
}

// A pair without a row still gets a usable look: white, not selectable and shown once. Generic
// news 153 is such a pair, as it falls between the ranges 34-152 and 154-273.
void Ticker::_GetTickerInfo(uint32_t key, uint32_t id, TickerInfo& out) {
  if (const TickerInfo* info = _s_infoMap.find(TickerKey{key, id})) {
    out = *info;
    return;
  }
  out.mType = kTickerDefault;
  out.mSelectable = false;
  out.mColor = RGBAf::White;
  out.mRepeat = 1;
}

// ---------------------------------------------------------------------------
// Messages

Ticker::TickerMessage::TickerMessage()
    : mInfo{kTickerDefault, false, RGBAf::White, 1}, mId(0), mKey(0), mDisplayCount(0), mRepeatsLeft(0),
      mEvent(nullptr), mUid(0) {
  mToken[0] = '\0';
}

// The message owns its event from the moment it is posted, so deleting the message also disposes
// of the event.
Ticker::TickerMessage::~TickerMessage() {
  if (mEvent) mEvent->destroy();
}

void Ticker::Initialize() {
  // The pool has to be ready before the map is built, since _AddInfo writes generic rows into it.
  _s_genericMessages.initialize();
  _BuildInfoMap();
  s_running = true;
}

// ClearAll deletes the queued messages and takes them off their lines, so the messages still found
// on lines afterwards are those no queue holds. _Detach clears every line of such a message before
// the delete, so one shown on two lines is deleted once.
void Ticker::Shutdown() {
  ClearAll();
  for (ActiveMessage& line : _s_activeMessages) {
    if (TickerMessage* m = line.mMessage) _Detach(m), delete m;
  }
  _s_infoMap.clear();
  _s_genericMessages.initialize();
  // The uids are the city's: its advice records keep those of their lines
  // (saved with them), so the next city numbers its lines from 1 again and
  // saves what the same city saves in a process of its own. No line of this
  // city is left to take a uid of the next.
  _s_nextId = 0;
  s_running = false;
}

// Unforced posts are dropped while a tutorial script that is not a scenario is present. Without a
// game nothing is dropped.
bool Ticker::_Dropped(bool force) {
  if (force || !g_game) return false;
  const TutorialScript* script = g_game->GetTutorialScript();
  return script && !script->IsScenario();
}

Ticker::TickerMessage* Ticker::_NewMessage(uint32_t key, uint32_t id, GlobalEvent* event) {
  TickerMessage* m = new TickerMessage;
  m->mId = id;
  m->mKey = key;
  _GetTickerInfo(key, id, m->mInfo);
  // The countdown is kept apart from mInfo.mRepeat, which stays unchanged because _showMessage
  // later reads it to decide whether the line may warn.
  m->mRepeatsLeft = m->mInfo.mRepeat;
  m->mEvent = event;
  return m;
}

uint32_t Ticker::_Enqueue(TickerMessage* m) {
  // Uid 0 is reserved for "no message": dropped posts return it, RemoveMessage ignores it, and a
  // record queue treats a zero tickerID as having no line. The first uid is 1, and if the counter
  // wraps to 0 numbering resumes at 1.
  const uint32_t uid = _s_nextId ? _s_nextId : 1;
  _s_nextId = uid + 1;
  m->mUid = uid;
  // A type outside the queues goes to the default one. Before the append, messages are removed
  // from the head until at most kQueueLimit - 1 are left, so the queue never ends above
  // kQueueLimit. Dropped messages are also taken off their lines.
  List<TickerMessage*>& queue = _s_messages[m->mInfo.mType < kQueueCount ? m->mInfo.mType : kTickerDefault];
  while (queue.getCount() > kQueueLimit - 1) RemoveMessage(queue.getFirst()->value->mUid);
  queue.append(m);
  return uid;
}

uint32_t Ticker::AddMessage(uint32_t key, uint32_t id, GlobalEvent* event, bool force) {
  if (_Dropped(force)) {
    // The caller has given the event away, so a dropped post must destroy it here.
    if (event) event->destroy();
    return 0;
  }
  TickerMessage* m = _NewMessage(key, id, event);
  FormatStringName(m->mToken, key, id, StringForm::kToken);
  const uint32_t uid = _Enqueue(m);
  // A line of the same pair on the strip takes the new message.
  for (ActiveMessage& line : _s_activeMessages) {
    uiButton* button = line.mButton.get();
    if (!button || line.mKey != key || line.mId != id) continue;
    // The line and its button have to forget the old message before _Release, which may delete it;
    // the button's value holds the bare pointer.
    if (TickerMessage* old = line.mMessage) {
      line.mMessage = nullptr;
      button->clearValue();
      button->m_value.reset(MEM_OBJECT);
      _Release(old);
    }
    // An earlier tap or a RemoveMessage may have disabled this button, so it is switched on again
    // for the new message.
    button->setEnabled(true);
    Value v;
    const ValueType t(VAL_OBJECT, 1);
    v.setup(&t, MEM_OBJECT);
    v.data.data.object = m;
    button->setValue(&v, ~0u);
    line.mMessage = m;
    // mDisplayCount is the number of lines holding the message. Here the message is on a line and
    // in its queue at once, which is why _Release searches the queues before deleting.
    ++m->mDisplayCount;
  }
  return uid;
}

// Posts text that is already prepared, with its values. Unlike the overload taking an id, it
// leaves lines already on the strip with their old message.
uint32_t Ticker::AddMessage(uint32_t key, const TokenString& text, GlobalEvent* event, bool force) {
  if (_Dropped(force)) {
    if (event) event->destroy();
    return 0;
  }
  TickerMessage* m = _NewMessage(key, text.mId, event);
  memcpy(m->mToken, text.mToken, sizeof m->mToken);
  // The copied token may fill the whole buffer, so the last byte is forced to be the terminator.
  m->mToken[sizeof m->mToken - 1] = '\0';
  for (const objVariable* v : text.mValues) m->mValues.append(v);
  return _Enqueue(m);
}

// Takes the message off every line holding it.
void Ticker::_Detach(TickerMessage* m) {
  for (ActiveMessage& line : _s_activeMessages) {
    if (line.mMessage != m) continue;
    line.mMessage = nullptr;
    --m->mDisplayCount;
    if (uiButton* button = line.mButton.get()) {
      // The button's value points at the message, which the callers delete right after this. Left
      // in place, it would let a tap in _onMessageSelected read freed memory.
      button->clearValue();
      button->m_value.reset(MEM_OBJECT);
    }
  }
}

// A line let the message go: deleted when no line holds it and no queue
// either (a post of a pair on the strip binds a queued message to its line).
void Ticker::_Release(TickerMessage* m) {
  // Gives up one line's hold. The caller must drop that line's pointer itself, as the message may
  // be gone when this returns.
  --m->mDisplayCount;
  if (m->mDisplayCount > 0) return;
  for (const List<TickerMessage*>& queue : _s_messages) {
    for (const TickerMessage* q : queue) {
      if (q == m) return;
    }
  }
  delete m;
}

// Withdraws a message while its line finishes scrolling, untappable. A message that only lines
// still hold is not deleted here; the strip releases it when the line expires.
void Ticker::RemoveMessage(uint32_t uid) {
  if (!uid) return;
  for (ActiveMessage& line : _s_activeMessages) {
    uiButton* button = line.mButton.get();
    // Has to come before _Detach, which clears the mMessage pointers that this match by uid
    // depends on.
    if (button && line.mMessage && line.mMessage->mUid == uid) button->setEnabled(false);
  }
  for (List<TickerMessage*>& queue : _s_messages) {
    TickerMessage* found = nullptr;
    for (TickerMessage* m : queue) {
      if (m->mUid == uid) {
        found = m;
        break;
      }
    }
    if (!found) continue;
    queue.removeOne(found);
    _Detach(found);
    delete found;
  }
}

// Takes the line off the strip at once instead of letting it scroll out. The buttons go first
// because RemoveMessage clears the pointers by which the lines are found.
void Ticker::EndMessage(uint32_t uid) {
  if (!uid) return;
  // The strip lets a line go once its button is gone (and the message with it
  // when no queue holds it).
  for (ActiveMessage& line : _s_activeMessages) {
    if (!line.mMessage || line.mMessage->mUid != uid) continue;
    if (uiButton* button = line.mButton.get()) button->destroy();
  }
  RemoveMessage(uid);
}

void Ticker::EndPair(uint32_t key, uint32_t id) {
  // The strip lets a line go once its button is gone (and the message with it
  // when nothing else holds it).
  for (ActiveMessage& line : _s_activeMessages) {
    // Matches the line's own key and id, so generic lines and lines whose message was already
    // withdrawn are ended too.
    if (line.mKey != key || line.mId != id) continue;
    if (uiButton* button = line.mButton.get()) button->destroy();
  }
  // Finds one uid per pass and removes it outside the scan, because RemoveMessage changes the
  // queues being walked. Each pass takes one message away, so the loop ends when no queued message
  // has the pair.
  for (;;) {
    uint32_t uid = 0;
    for (const List<TickerMessage*>& queue : _s_messages) {
      for (const TickerMessage* m : queue) {
        if (!uid && m->mKey == key && m->mId == id) uid = m->mUid;
      }
    }
    if (!uid) return;
    RemoveMessage(uid);
  }
}

// Empties the queues only. Lines go on scrolling without a message, and messages held just by
// lines are left alone.
void Ticker::ClearAll() {
  for (List<TickerMessage*>& queue : _s_messages) {
    TickerMessage* m = nullptr;
    while (queue.removeFirst(&m)) {
      _Detach(m);
      delete m;
    }
  }
}

// Compares the id alone, not the key, and returns the first match in queue order.
Ticker::TickerMessage* Ticker::_GetMessage(uint32_t id) {
  for (List<TickerMessage*>& queue : _s_messages) {
    for (TickerMessage* m : queue) {
      if (m->mId == id) return m;
    }
  }
  return nullptr;
}

void Ticker::SetTickerWarningSprite(uiSprite* sprite) { _s_tickerWarning.set(sprite); }
void Ticker::SetTickerWarningSoundFile(HX_FILE_REF& file) { _s_tickerSoundFile = file; }

int Ticker::GetMessageCount() {
  int count = 0;
  for (const List<TickerMessage*>& queue : _s_messages) count += queue.getCount();
  for (const ActiveMessage& line : _s_activeMessages) {
    const TickerMessage* m = line.mMessage;
    // Generic lines hold no message and are not counted.
    if (!m || _GetMessage(m->mId) == m) continue;
    // Held by lines only: count it once, at its first line.
    bool first = true;
    for (const ActiveMessage& other : _s_activeMessages) {
      if (&other == &line) break;
      if (other.mMessage == m) first = false;
    }
    if (first) ++count;
  }
  return count;
}

// A message still waiting in a queue counts as shown. A line counts only while it holds a message,
// so generic and withdrawn lines do not.
bool Ticker::IsShown(uint32_t key, uint32_t id) {
  for (const List<TickerMessage*>& queue : _s_messages) {
    for (const TickerMessage* m : queue) {
      if (m->mKey == key && m->mId == id) return true;
    }
  }
  for (const ActiveMessage& line : _s_activeMessages) {
    if (line.mMessage && line.mKey == key && line.mId == id) return true;
  }
  return false;
}

// Fills the caller's message with a random generic row, or returns false when the pool is empty.
// It sets no event and no uid. Each draw advances Math::mtState.
bool Ticker::_CreateRandomMessage(TickerMessage& out) {
  const int count = _s_genericMessages.getCount();
  if (count <= 0) return false;
  const int index = RandomSint32RangeUniform(0, count, Math::mtState);
  const TickerKey key = *_s_genericMessages.get(index);
  FormatStringName(out.mToken, key.mKey, key.mId, StringForm::kToken);
  out.mId = key.mId;
  out.mKey = key.mKey;
  out.mDisplayCount = 0;
  _GetTickerInfo(key.mKey, key.mId, out.mInfo);
  out.mRepeatsLeft = out.mInfo.mRepeat;
  return true;
}

// ---------------------------------------------------------------------------
// The strip

TickerStrip::TickerStrip()
    : mShownSinceGeneric(0), mLastId(0), mBlinking(false), mBlinkLit(false), mBlinkTime(0.0f), mPhaseTime(0.0f) {}

TickerStrip::~TickerStrip() {
  // A message only the lines held goes with them: none is left behind.
  for (Ticker::ActiveMessage& line : Ticker::_s_activeMessages) {
    Ticker::TickerMessage* m = line.mMessage;
    line.mMessage = nullptr;
    if (m) Ticker::_Release(m);
  }
  Ticker::_s_activeMessages.clear();
  mWarnedButton.set(nullptr);
}

// With hold false the message is a local of _nextLine that dies when that returns, so neither the
// line nor the button may keep its address. Everything the line needs later is copied here.
void TickerStrip::_showMessage(Ticker::Ticker::TickerMessage* message, const Vec3f& position, bool hold) {
  if (hold) ++message->mDisplayCount;
  mLastId = message->mId;
  uiButton* button = new uiButton;
  uiMultiValueText* text = new uiMultiValueText;
  _addChild(button, nullptr);
  button->_addChild(text, nullptr);
  // A generic line holds no message: its button keeps no value.
  if (hold) {
    Value v;
    const ValueType t(VAL_OBJECT, 1);
    v.setup(&t, MEM_OBJECT);
    v.data.data.object = message;
    button->setValue(&v, ~0u);
  }
  // A selectable line gets a tinted underline and a tap listener; any other has its button
  // disabled.
  if (message->mInfo.mSelectable) {
    uiSprite* line = new uiSprite;
    button->_addChild(line, nullptr);
    line->setSprite(File::registerFilename("data/game/ui/white.png", true));
    line->setFlag(uiElement::LAYOUT_WIDTH_REL | uiElement::LAYOUT_POS_Y_REL | uiElement::LAYOUT_ANCHOR_Y_REL, true);
    line->setWidth(1.0f);
    line->setHeight(1.0f);
    line->setAnchorPoint(Vec2f{0.0f, 1.0f});
    line->setPosition(Vec3f{0.0f, 1.0f, 0.0f});
    line->setColor(message->mInfo.mColor);
    // The underline ignores input so that it does not take taps meant for the button.
    line->setInputFlag(false);
    button->addUniqueListener<&TickerStrip::_onMessageSelected>(this);
  } else {
    button->setEnabled(false);
  }
  button->setFlag(uiElement::LAYOUT_HEIGHT_REL | uiElement::LAYOUT_POS_X_REL, true);
  button->setHeight(1.0f);
  button->setPosition(position);
  text->setStyle(RuntimeStyle::kTickerMessage);
  text->setText(message->mToken);
  // The line's own copies of the message's values, which its text asks for.
  for (const objVariable* v : message->mValues) {
    // Duplicated because the text takes the value as its own child, and the message may be deleted
    // while the line is still scrolling. A copy the text refuses has no owner and is destroyed.
    objVariable* copy = v ? hxCast<objVariable>(const_cast<objVariable*>(v)->_duplicate(v->getClass(), v->getClass(),
                                                                                         COPY_CHILDREN))
                          : nullptr;
    if (copy && !text->addVariable(copy)) copy->destroy();
  }
  text->setColor(message->mInfo.mColor);
  text->setBoldFont(true);
  text->setFlag(uiElement::LAYOUT_HEIGHT_REL, true);
  text->setHeight(1.0f);
  button->update(DeltaTime(0.0f));
  // Starts hidden; _roomFor makes it visible on a later update, once its rectangle has a width.
  button->setRender(false, false);
  Ticker::ActiveMessage line;
  line.mButton.set(button);
  line.mText.set(text);
  line.mMessage = hold ? message : nullptr;
  // Kept apart from the message so that EndPair and a repeated post can still find the line after
  // its message has been withdrawn.
  line.mKey = message->mKey;
  line.mId = message->mId;
  line.mWarned = false;
  // A repeat of 99 suppresses the warning: city news 761 is a warning row but never blinks, while
  // rows repeating endlessly with -1 still pass this test.
  line.mMayWarn = message->mInfo.mType <= kTickerWarning && message->mInfo.mRepeat <= 98;
  Ticker::_s_activeMessages.append(line);
  if (g_city) g_city->_trace("day %u ticker shows %08X %u", g_city->GetSimDate().DayNumber(), line.mKey, line.mId);
}

namespace {

// A rectangle of zero width is not empty by this test, so _roomFor checks the width separately.
bool rectEmpty(const Rectf& r) { return r.x1 < r.x0 || r.y1 < r.y0; }

}  // namespace

// Only the newest line matters, as the others are ahead of it. Without one, or when its button is
// gone, the next line starts at the right edge, x = 1.0.
bool TickerStrip::_roomFor(Vec3f& position) {
  const List<Ticker::ActiveMessage>::Node* newest = Ticker::_s_activeMessages.getLast();
  uiButton* button = newest ? newest->value.mButton.get() : nullptr;
  if (!button) {
    position = Vec3f{1.0f, 0.0f, 0.0f};
    return true;
  }
  const Rectf& r = button->getTotalRect();
  if (rectEmpty(r) || !(r.x1 - r.x0 > 0.0f)) return false;
  // Shows the newest line now that it is measured, unless it is in the dark phase of its blink,
  // when showing it would undo the blinking.
  if (!(mBlinking && !mBlinkLit && mWarnedButton.get() == button)) button->setRender(true, false);
  const float width = getTotalRect().x1 - getTotalRect().x0;
  // There is room once the tail of the newest line is inside the strip. On a strip from 0 to 1000
  // with a rectangle from 0 to 300, position 0.65 puts the tail at 950 and allows a new line; 0.75
  // puts it at 1050 and does not. The new line starts at 1.1, a tenth of the width beyond the
  // edge.
  if (r.x1 + button->getPosition().x * width < getTotalRect().x1) {
    position = Vec3f{1.1f, 0.0f, 0.0f};
    return true;
  }
  return false;
}

// Does not make the warned button visible again, because it is called when that button is gone or
// about to be destroyed.
void TickerStrip::_endBlink() {
  mBlinking = false;
  mWarnedButton.set(nullptr);
  if (uiSprite* sprite = Ticker::_s_tickerWarning.get()) sprite->setRender(false, false);
}

// Alternates about 0.3 seconds lit with 0.2 dark for two seconds. mBlinkTime measures the whole
// blink and mPhaseTime the current phase.
void TickerStrip::_blink(float dt) {
  if (!mBlinking) return;
  mBlinkTime += dt;
  mPhaseTime += dt;
  uiSprite* sprite = Ticker::_s_tickerWarning.get();
  uiButton* warned = mWarnedButton.get();
  if (mBlinkTime > 2.0f) {
    mBlinking = false;
    // Whichever phase the blink stops in, the sprite ends hidden and the line visible: a lit phase
    // has only the sprite to hide, a dark one only the button to show.
    if (mBlinkLit) {
      if (sprite) sprite->setRender(false, false);
    } else if (warned) {
      warned->setRender(true, true);
    }
    mWarnedButton.set(nullptr);
  } else if (mBlinkLit && mPhaseTime > 0.3f) {
    if (sprite) sprite->setRender(false, false);
    if (warned) warned->setRender(false, false);
    mBlinkLit = false;
    mPhaseTime = 0.0f;
  } else if (!mBlinkLit && mPhaseTime > 0.2f) {
    if (sprite) sprite->setRender(true, true);
    if (warned) warned->setRender(true, true);
    mBlinkLit = true;
    mPhaseTime = 0.0f;
  }
}

// Shows at most one line, trying the queues in type order from kTickerAlarm.
void TickerStrip::_nextLine(const Vec3f& position) {
  for (int type = kTickerAlarm; type < Ticker::kQueueCount; ++type) {
    List<Ticker::TickerMessage*>& queue = Ticker::_s_messages[type];
    Ticker::TickerMessage* offered = nullptr;
    for (Ticker::TickerMessage* m : queue) {
      // An alarm may follow itself directly. Other types pass over a message with the id shown
      // last, so a repeating message alone in its queue gives way to something else.
      if (type == kTickerAlarm || m->mId != mLastId) {
        offered = m;
        break;
      }
    }
    if (!offered) {
      // Generic news normally waits for its own type's turn, but after five queued lines in a row
      // it steps in as soon as the news queue has nothing to offer.
      if ((type == kTickerNews && mShownSinceGeneric > 4) || type == kTickerGeneric) {
        Ticker::TickerMessage generic;
        if (Ticker::_CreateRandomMessage(generic)) {
          _showMessage(&generic, position, false);
          mShownSinceGeneric = 0;
          return;
        }
      }
      continue;
    }
    _showMessage(offered, position, true);
    ++mShownSinceGeneric;
    queue.removeOne(offered);
    // The message goes to the tail so that others of its type get a turn. With a repeat of 2 the
    // first showing leaves 1 and requeues it; the second leaves 0, and from then on only its line
    // holds it. A negative count is never lowered.
    if (offered->mRepeatsLeft > 0) --offered->mRepeatsLeft;
    if (offered->mRepeatsLeft != 0) queue.append(offered);
    return;
  }
}

void TickerStrip::_scroll(float dt) {
  const Rectf& strip = getTotalRect();
  const float left = strip.x0, right = strip.x1, width = right - left;
  List<Ticker::ActiveMessage>::Node* node = Ticker::_s_activeMessages.getFirst();
  while (node) {
    // Fetched first because an expired line's node is removed below.
    List<Ticker::ActiveMessage>::Node* next = node->next;
    Ticker::ActiveMessage& line = node->value;
    uiButton* button = line.mButton.get();
    bool expire = false;
    if (!button) {
      expire = true;
      if (!mWarnedButton.get()) _endBlink();
    } else {
      const Rectf& r = button->getTotalRect();
      if (!rectEmpty(r)) {
        const float x = button->getPosition().x * width;
        // A line warns once, when its left edge passes the middle of the strip, which is x = 500
        // on a strip from 0 to 1000. While another blink runs, mWarned stays false, so the line
        // gets its warning afterwards.
        if (!mBlinking && !line.mWarned && line.mMayWarn && r.x0 + x < (left + right) * 0.5f) {
          line.mWarned = true;
          mBlinking = mBlinkLit = true;
          mBlinkTime = mPhaseTime = 0.0f;
          mWarnedButton.set(button);
          if (uiSprite* sprite = Ticker::_s_tickerWarning.get()) sprite->setRender(true, false);
          if (g_city) {
            g_city->_trace("day %u ticker warns %08X %u", g_city->GetSimDate().DayNumber(), line.mKey, line.mId);
            g_city->playManagedSound(Ticker::_s_tickerSoundFile);
          }
        }
        if (r.x1 + x < left) {
          expire = true;
          // The blink is ended before the button is destroyed, while mWarnedButton can still be
          // compared with it.
          if (mWarnedButton.get() == button) _endBlink();
          button->destroy();
        }
      }
    }
    if (expire) {
      if (Ticker::TickerMessage* m = line.mMessage) Ticker::_Release(m);
      Ticker::_s_activeMessages.removeOne(line);
    } else {
      const Vec3f& p = button->getPosition();
      // Positions are fractions of the strip's width, so the speed is 0.14 widths per second,
      // about 7 seconds to cross one width on any strip size.
      button->setPosition(Vec3f{p.x - 0.14f * dt, p.y, p.z});
    }
    node = next;
  }
}

bool TickerStrip::_update(float dt) {
  // The strip stands while a damage pass is pending: a generic line draws
  // from the city's random state.
  if (g_city && g_city->IsPassPending()) return uiFrame::_update(dt);
  Vec3f position{0.0f, 0.0f, 0.0f};
  // Room is judged before _blink runs, so _roomFor sees the blink state of the last update and
  // _blink has the final say on whether the warned line is visible. The new line is added before
  // _scroll, which moves it in the same update.
  const bool room = _roomFor(position);
  _blink(dt);
  if (room) _nextLine(position);
  _scroll(dt);
  return uiFrame::_update(dt);
}

// Dispatches the event of the tapped line's message.
e_evResult TickerStrip::_onMessageSelected(const ceSelected* event) {
  uiButton* button = event && event->source ? hxCast<uiButton>(event->source) : nullptr;
  if (!button) return EV_RESULT_NONE;
  // A line takes a single tap, even if nothing is dispatched; a new post of the same pair through
  // AddMessage enables it again.
  button->setEnabled(false);
  const Value& v = button->getValue();
  // A line whose message was withdrawn has had its value cleared, so there is no message to read.
  if (v.getType() != VAL_OBJECT || !v.data.data.object) return EV_RESULT_NONE;
  const Ticker::TickerMessage* m = static_cast<const Ticker::TickerMessage*>(static_cast<Object*>(v.data.data.object));
  if (g_city) g_city->_trace("day %u ticker tap %08X %u", g_city->GetSimDate().DayNumber(), m->mKey, m->mId);
  if (!m->mEvent || !GlobalEventManager::__s_mgr) return EV_RESULT_NONE;
  return GlobalEventManager::__s_mgr->_dispatchEvent(m->mEvent);
}

}  // namespace Tarnwick
