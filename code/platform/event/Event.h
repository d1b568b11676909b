// Events: small registered objects that emitters deliver to listeners, and the
// command events that carry a name (and the user who issued them).
#pragma once

#include "platform/object/Base.h"
#include "platform/reflect/Register.h"

class User;

// Result of a listener function: 1 (handled) stops delivery to the rest of
// that receiver's listeners for this event; any other value lets it go on.
enum e_evResult : int { EV_RESULT_NONE = 0, EV_RESULT_HANDLED = 1 };

// Listener functions that answer whether they did their work.
namespace evListener {
inline constexpr e_evResult kDone = EV_RESULT_HANDLED;
inline constexpr e_evResult kFail = EV_RESULT_NONE;
inline e_evResult answer(bool ok) { return ok ? kDone : kFail; }
}  // namespace evListener

// A slot a poster can hand in with a posted event: the dispatch result and
// whether the event was delivered. The poster allocates and owns it.
struct evResult {
  e_evResult result;
  bool processed;
  evResult() : result(EV_RESULT_NONE), processed(false) {}
};

// Base of every event. Posted events come from the heap (category 0) and
// belong to the queue once posted; events dispatched at once may live on the
// caller's stack.
class Event : public Base {
  HX_CLASS(Event)
public:
  Event() {}
};

// Base of the events sent through the global event manager.
class GlobalEvent : public Event {
  HX_CLASS(GlobalEvent)
public:
  GlobalEvent() {}
};

// An event that carries a name (a constant text, not owned).
class Command : public Event {
  HX_CLASS(Command)
public:
  explicit Command(const char* name = nullptr) : m_name(name) {}
  const char* getName() const { return m_name ? m_name : ""; }
  void setName(const char* name) { m_name = name; }
  // The user who issued the command; null for plain commands.
  virtual const User* getUser() const { return nullptr; }

private:
  const char* m_name;
};

// A command issued by a user.
class UserCommand : public Command {
  HX_CLASS(UserCommand)
public:
  explicit UserCommand(const char* name = nullptr, const User* user = nullptr) : Command(name), m_user(user) {}
  const User* getUser() const override { return m_user; }
  void setUser(const User* user) { m_user = user; }

private:
  const User* m_user;
};

// Asks the user-interface hierarchy to refresh the state of its commands.
class evRefreshCommands : public Event {
  HX_CLASS(evRefreshCommands)
public:
  evRefreshCommands() {}
};
