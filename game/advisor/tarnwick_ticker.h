// The news ticker: the message table and the store of posted messages (seven
// queues by type, class statics reached through static functions). The strip
// that shows them is TickerStrip (tarnwick_tickerstrip.h); this header keeps
// clear of the interface headers so that simulation code can post.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "common/Map.h"
#include "common/Pool.h"
#include "math/RGBAf.h"
#include "math/Vec3f.h"
#include "platform/event/Event.h"
#include "platform/file/File.h"
#include "platform/object/ClassRef.h"
#include "platform/object/Object.h"
#include "platform/object/objVariable.h"

class uiButton;
class uiMultiValueText;
class uiSprite;

namespace Tarnwick {

struct TokenString;
class TickerStrip;

// The queue a message waits in, served from the first to the last. Alarms and
// warnings blink the warning sprite and sound as they pass the middle of the
// strip; an alarm is served even right after a line of its own id.
enum TickerType : uint8_t {
  kTickerAlarm = 0,
  kTickerWarning = 1,
  kTickerNews = 2,
  kTickerAside = 3,
  kTickerUnused = 4,   // no row of the table has it
  kTickerDefault = 5,  // also what a pair missing from the table gets
  kTickerGeneric = 6,  // a filler line, drawn at random when nothing else waits
};

class Ticker {
public:
  static constexpr int kQueueCount = 7;
  static constexpr int kQueueLimit = 10;  // messages a queue holds at most

  // A pair of the message table: the string group and the id within it.
  struct TickerKey {
    uint32_t mKey;
    uint32_t mId;
    bool operator<(const TickerKey& o) const { return mKey != o.mKey ? mKey < o.mKey : mId < o.mId; }
    bool operator==(const TickerKey& o) const { return mKey == o.mKey && mId == o.mId; }
  };
  // How a pair looks and behaves.
  struct TickerInfo {
    TickerType mType;
    bool mSelectable;
    RGBAf mColor;
    int8_t mRepeat;  // 0/1 once, n > 1 n times, -1 until removed
  };

  // A posted message; owns its tap event.
  class TickerMessage : public Object {
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    TickerMessage();
    ~TickerMessage() override;
    TickerMessage(const TickerMessage&) = delete;
    TickerMessage& operator=(const TickerMessage&) = delete;

    TickerInfo mInfo;
    uint32_t mId;
    uint32_t mKey;
    char mToken[32];
    List<const objVariable*> mValues;
    int mDisplayCount;
    int mRepeatsLeft;
    GlobalEvent* mEvent;
    uint32_t mUid;
  };

  // One line of the strip.
  struct ActiveMessage {
    ClassPtr<uiButton> mButton;
    ClassPtr<uiMultiValueText> mText;
    TickerMessage* mMessage;
    uint32_t mKey;
    uint32_t mId;
    bool mWarned;
    // Its pair's table entry makes it a warning line (an alarm or a warning,
    // shown 98 times or fewer): read once when the line is built.
    bool mMayWarn;
    // A line is only ever itself (removal of a line from the list).
    bool operator==(const ActiveMessage& o) const { return this == &o; }
  };

  // Empties the generic pool and builds the message table.
  static void Initialize();
  // Withdraws every message (those on lines too), frees the table and
  // numbers the next city's messages from 1.
  static void Shutdown();
  static bool IsRunning() { return s_running; }

  // Posts the message of the pair; its uid, or 0 when dropped (a tutorial
  // that is not a scenario drops unforced posts). The message owns event in
  // every case: a dropped post destroys it.
  static uint32_t AddMessage(uint32_t key, uint32_t id, GlobalEvent* event, bool force);
  // Posts a message of the token string's id, token and values under key.
  static uint32_t AddMessage(uint32_t key, const TokenString& text, GlobalEvent* event, bool force);
  // Withdraws the message of uid from its queue; its lines stop taking taps.
  static void RemoveMessage(uint32_t uid);
  // The condition the message of uid told of has ended: it is withdrawn
  // from its queue and its lines leave the strip at once.
  static void EndMessage(uint32_t uid);
  // The condition the pair told of has ended: its queued messages are
  // withdrawn and its lines leave the strip at once.
  static void EndPair(uint32_t key, uint32_t id);
  // Withdraws every queued message; lines keep scrolling.
  static void ClearAll();
  // The first queued message of id (any key), queues kTickerAlarm to
  // kTickerGeneric, head to tail.
  static TickerMessage* _GetMessage(uint32_t id);

  // The heads-up display's blinking sprite (a weak reference) and sound.
  static void SetTickerWarningSprite(uiSprite* sprite);
  static void SetTickerWarningSoundFile(HX_FILE_REF& file);

  // The number of live messages (queued or held by a line).
  static int GetMessageCount();
  // Whether a message of the pair waits in a queue or is held by a line.
  static bool IsShown(uint32_t key, uint32_t id);
  static const List<TickerMessage*>& GetQueue(int type) { return _s_messages[type]; }
  static const List<ActiveMessage>& GetActiveMessages() { return _s_activeMessages; }

  // The table entry of a pair; a missing pair gives kTickerDefault, not selectable,
  // white, repeat 1 and adds nothing.
  static void _GetTickerInfo(uint32_t key, uint32_t id, TickerInfo& out);
  static int GetInfoCount() { return _s_infoMap.getCount(); }
  static const Map<TickerKey, TickerInfo>& GetInfoMap() { return _s_infoMap; }
  static const Pool<TickerKey, MEM_OBJECT>& GetGenericMessages() { return _s_genericMessages; }
  // Fills out with a random generic message; false when the pool is empty.
  static bool _CreateRandomMessage(TickerMessage& out);

private:
  friend class TickerStrip;

  static void _AddInfo(uint32_t key, uint32_t id, TickerType type, const RGBAf& color, const RGBAf& color2,
                       bool selectable, int repeat);
  static void _BuildInfoMap();
  static TickerMessage* _NewMessage(uint32_t key, uint32_t id, GlobalEvent* event);
  static uint32_t _Enqueue(TickerMessage* m);
  static bool _Dropped(bool force);
  static void _Release(TickerMessage* m);
  static void _Detach(TickerMessage* m);

  static List<TickerMessage*> _s_messages[kQueueCount];
  static List<ActiveMessage> _s_activeMessages;
  static uint32_t _s_nextId;
  static ClassPtr<uiSprite> _s_tickerWarning;
  static HX_FILE_REF _s_tickerSoundFile;
  static Map<TickerKey, TickerInfo> _s_infoMap;
  static Pool<TickerKey, MEM_OBJECT> _s_genericMessages;
  static bool s_running;
};

}  // namespace Tarnwick
