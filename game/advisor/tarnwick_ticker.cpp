// The news ticker's list of shown messages.
#include "game/advisor/tarnwick_ticker.h"

namespace Tarnwick {

List<Ticker::Message> Ticker::s_messages;
int Ticker::s_nextId = 1;
bool Ticker::s_running = false;

void Ticker::Initialize() {
  s_messages.clear();
  s_running = true;
}

void Ticker::Shutdown() {
  s_messages.clear();
  s_running = false;
}

int Ticker::AddMessage(uint32_t group, uint32_t id, const void*, bool) {
  if (!s_running) return 0;
  const int messageId = s_nextId;
  s_nextId = s_nextId == 0x7FFFFFFF ? 1 : s_nextId + 1;
  return s_messages.append(Message{messageId, group, id}) ? messageId : 0;
}

void Ticker::RemoveMessage(int messageId) { s_messages.removeOne(Message{messageId, 0, 0}); }

void Ticker::ClearAll() { s_messages.clear(); }

bool Ticker::IsShown(uint32_t group, uint32_t id) {
  for (const Message& m : s_messages)
    if (m.group == group && m.stringId == id) return true;
  return false;
}

}  // namespace Tarnwick
