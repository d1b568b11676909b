// The autoplay robot: drives a context's screens without a player. For each
// state of the hierarchy's state machine that it knows, it works through a
// list of steps, each issuing a named command to the active window or
// triggering a named control, as the player would.
#pragma once

#include "engine/ui/uiHierarchy.h"
#include "platform/event/Event.h"
#include "platform/object/ClassRef.h"
#include "platform/object/objNamedNode.h"

class User;

class enAutoplay : public objNamedTree {
  HX_CLASS(enAutoplay)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // The steps of one machine state.
  class StateNode : public objTree {
    HX_CLASS(StateNode)
    HX_MEMORY_CATEGORY(MEM_MAIN)
  public:
    // One step; its name is its argument. The base step is done at once.
    class Step : public objNamedTree {
      HX_CLASS(Step)
      HX_MEMORY_CATEGORY(MEM_MAIN)
    public:
      Step() {}
      // One attempt: true when done, false to try again next frame.
      virtual bool update(uiHierarchy* hierarchy, const User* user, float step);
    };
    // Issues the command named by the step's name to the active window.
    class Command : public Step {
      HX_CLASS(Command)
      HX_MEMORY_CATEGORY(MEM_MAIN)
    public:
      Command() {}
      bool update(uiHierarchy* hierarchy, const User* user, float step) override;
    };
    // Triggers the uiTrigger named by "Control" below the active window.
    class Trigger : public Step {
      HX_CLASS(Trigger)
      HX_MEMORY_CATEGORY(MEM_MAIN)
    public:
      Trigger() : m_control(nullptr) {}
      ~Trigger() override;
      bool update(uiHierarchy* hierarchy, const User* user, float step) override;
      char* m_control;
    };

    StateNode() : m_state(nullptr) {}
    ~StateNode() override;

    // Runs the current step (the first one when none); a finished step hands
    // over to the next, and after the last the steps start again.
    void update(uiHierarchy* hierarchy, const User* user, float step);
    Step* getCurrentStep() const { return m_current.get(); }
    const char* getState() const { return m_state; }

    char* m_state;  // name of the machine state it serves

  private:
    ClassPtr<Step> m_current;  // weak: a destroyed step restarts the list
  };

  enAutoplay() : m_user(nullptr) {}

  // Once a frame from the context: the node of the machine's current state
  // (first match, case ignored) takes a step while that state runs. The
  // context is the node whose first uiHierarchy child holds the screens.
  void update(objNode* context, float step);
  // The node serving a state name, or null.
  StateNode* findNode(const char* state) const;

  void setUser(User* user) { m_user = user; }
  User* getUser() const { return m_user; }

private:
  User* m_user;  // the user the robot acts for; none by default
};

// The command a Command step issues: a name and the robot's user.
class AutoCommand : public Command {
  HX_CLASS(AutoCommand)
public:
  explicit AutoCommand(const char* name = nullptr, const User* user = nullptr) : Command(name), m_user(user) {}
  const User* getUser() const override { return m_user; }

private:
  const User* m_user;
};
