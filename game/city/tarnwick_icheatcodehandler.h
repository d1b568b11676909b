// Cheat codes: the event that carries a typed code to every listener, and
// the interface of the objects that answer codes (the city, the zone and
// budget layers, the advisors). A handler compares the text, ignoring case,
// with its own codes.
#pragma once

#include "game/core/Tarnwick.h"
#include "platform/event/Event.h"

namespace Tarnwick {

// A typed code; the event does not own the text.
class evCheatCode : public Event {
  HX_CLASS(evCheatCode)
public:
  evCheatCode() : m_code(nullptr) {}
  const char* m_code;  // UTF-8
};

class ICheatCodeHandler {
  HX_INTERFACE(ICheatCodeHandler)
public:
  virtual ~ICheatCodeHandler() {}
  // Handled when the code is one of the handler's; the first match acts.
  virtual e_evResult _processCheatCode(const evCheatCode* ev) = 0;

  // Whether the event's text equals code, ignoring letter case.
  static bool s_matches(const evCheatCode* ev, const char* code);
};

}  // namespace Tarnwick
