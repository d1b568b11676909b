// The news ticker: the messages shown along the bottom of the city screen.
// It keeps the shown messages (group, id) with the ids it handed out; the
// scrolling text and the message table come with the advisors issue.
#pragma once

#include <cstdint>

#include "common/List.h"

namespace Tarnwick {

class Ticker {
public:
  struct Message {
    int id;
    uint32_t group;
    uint32_t stringId;
    bool operator==(const Message& o) const { return id == o.id; }
  };

  // Starts the ticker empty; Shutdown stops it and forgets every message.
  static void Initialize();
  static void Shutdown();
  static bool IsRunning() { return s_running; }
  // Shows the message "String_%08X_%08X" of group and id; the new message's
  // id (never 0), or 0 while the ticker is not running.
  static int AddMessage(uint32_t group, uint32_t id, const void* event, bool important);
  static void RemoveMessage(int messageId);
  static void ClearAll();
  static int GetMessageCount() { return s_messages.getCount(); }
  // Whether a message of group and id is shown.
  static bool IsShown(uint32_t group, uint32_t id);

private:
  static List<Message> s_messages;
  static int s_nextId;
  static bool s_running;
};

}  // namespace Tarnwick
