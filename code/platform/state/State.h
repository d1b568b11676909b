// A state of a data-driven state machine: five state functions that run at
// fixed points of its life, child states it can enter, and commands it
// answers by name. A state function is a list of steps, each calling one
// registered state-event function on the machine's listener of its class.
#pragma once

#include "platform/event/Event.h"
#include "platform/object/objNamedNode.h"
#include "platform/style/StyleTarget.h"

class StateMachine;
class StateLayer;
class StateNavNode;
class User;
class objVariable;

class State : public objNamedTree {
  HX_CLASS(State)
public:
  // A named list of steps.
  class Function : public objNamedTree {
    HX_CLASS(Function)
  public:
    // One call of a state-event function; its objVariable children are the parameters.
    class Step : public objTree {
      HX_CLASS(Step)
    public:
      Step() : m_function(nullptr) {}
      const EventFunction* getFunction() const { return m_function; }
      void setFunction(const EventFunction* fn) { m_function = fn; }
      // The step's variable of that name, else the machine's global of that
      // name (nearest StateMachine ancestor), else null.
      objVariable* getVariable(const char* name) const;

      const EventFunction* m_function;
    };

    Function() : m_nameHash(0) {}
    bool _hasSteps() const;
    // Keeps the case-folded hash of the name for fast command look-ups.
    void _setName(const char* name) override;
    unsigned int getNameHash() const { return m_nameHash; }
    // The hash that getNameHash answers for a name (case ignored).
    static unsigned int s_hashName(const char* name);

  private:
    unsigned int m_nameHash;
  };

  // A function that runs when a command of its name reaches the state.
  class Command : public Function {
    HX_CLASS(Command)
  public:
    Command() : m_inherited(false), m_hostOnly(false), m_enabled(true) {}
    bool isInherited() const { return m_inherited; }
    bool isHostOnly() const { return m_hostOnly; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    bool m_inherited;
    bool m_hostOnly;
    bool m_enabled;
  };

  enum e_Phase { PHASE_IDLE = -1, PHASE_START = 0, PHASE_SYNC = 1, PHASE_RUN = 2, PHASE_END = 3 };
  enum {
    FLAG_FIRST_UPDATE = 1,  // FirstUpdate still to run
    FLAG_INSTANT = 2,       // entered instantly (valid during Init)
    FLAG_RESUMED = 4,       // clear while a child state has taken over
    FLAG_COMMANDS = 8       // commands allowed
  };

  State();
  ~State() override;

  // Child changes drop the command index (rebuilt on the next look-up).
  bool _addChild(objNode* child, objNode* after) override;
  bool _addChildBefore(objNode* child, objNode* before) override;
  void _removeChild(objNode* child) override;
  void _moveChild(objNode* child, objNode* after) override;
  void _invalidateCommands();
  // The commands of that name (case ignored) in child order: the first when
  // `after` is null, else the one after `after`; null at the end.
  Command* _nextCommand(const char* name, unsigned int hash, const Command* after);

  // One frame of the state; false when a state function failed (it runs again
  // from its first step in the next frame).
  bool update();

  virtual bool ready() { return true; }
  virtual bool isSynced() { return true; }
  virtual void _setNav(const StateNavNode* node) { m_nav = node; }
  virtual Object* _getStateListenerFromClass(const Class* cls);
  virtual bool _isCommandSupported(const char* name, const Object* session, const State* from);
  virtual Command* _findCommand(const char* name, const State* from);
  virtual void _setCommandVisible(const char*, bool, bool) {}
  virtual void _setup() {}
  virtual bool _sync();
  virtual bool _init();
  virtual bool _update();
  virtual bool _term();
  virtual void _onLayerActivated() {}
  virtual void _onLayerDeactivated() {}

  // Runs the function's steps; true at once for none or no steps.
  bool _callFunc(Function* function);
  // Hands a command to this state's commands, then its parents', then the
  // machine's. `from` is the state on whose behalf the lookup is made.
  bool _processCommand(const ::Command* command, const Object* session, const State* from);
  void _setCommandEnabled(const char* name, bool enabled);
  void _setAllowCommands(bool allow);
  void _setCurrentState(State* state);

  // The "Style" setter.
  bool setStyle(const char* name);
  Style* getStyle() const override { return m_styleTarget.getStyle(); }
  StyleTarget& getStyleTarget() { return m_styleTarget; }
  void _getStyle(const Class* cls, const char* name, StylePtr& style) override;
  void _applyStyle() override;
  void _removeStyle() override;
  void _updateStyle() override { m_styleTarget._updateStyle(this); }
  bool _onNewParent() override;
  bool _onNewAncestor(objNode* ancestor) override;
  bool _getDefault(const ClassValue* value, ValueData* out, unsigned int index, int category) override;
  bool _isDefault(const ClassValue* value, unsigned int index) override;
  // Resets to the class default, never to the style's value.
  void _resetValue(const ClassValue* value, unsigned int index) override;

  int getPhase() const { return m_phase; }
  void setPhase(int phase) { m_phase = phase; }
  unsigned char getFlags() const { return m_flags; }
  void setFlags(unsigned char flags) { m_flags = flags; }
  StateLayer* getLayer() const { return m_layer; }
  void setLayer(StateLayer* layer) { m_layer = layer; }
  const User* getUser() const { return m_user; }
  void setUser(const User* user) { m_user = user; }
  StateMachine* getMachine() const { return m_machine; }
  const StateNavNode* getNav() const { return m_nav; }
  bool isUserOwnable() const { return m_userOwnable; }
  void setSyncPending(bool pending) { m_syncPending = pending; }
  // The parent when it is a State, else null.
  State* getParentState() const;

  Function* m_fnInit;
  Function* m_fnUpdate;
  Function* m_fnFirstUpdate;
  Function* m_fnResume;
  Function* m_fnTerm;
  char* m_style;
  bool m_userOwnable;

protected:
  // Rate limit of the failure logs of this state: true for the 1st, 2nd, 4th,
  // 8th... repetition of the same failure in a row (key), false in between.
  bool _logAllowed(unsigned int key);
  void _logSucceeded() { m_failKey = 0; m_failCount = 0; }
  void _refreshCommands();

  int m_phase;
  StateLayer* m_layer;
  const User* m_user;
  StateMachine* m_machine;
  const StateNavNode* m_nav;
  unsigned char m_flags;
  StyleTarget m_styleTarget;
  unsigned int m_failKey;
  unsigned int m_failCount;
  bool m_syncPending = false;  // a failed _sync is retried before the state runs
  struct CommandIndex;
  CommandIndex* m_commandIndex = nullptr;  // built on the first command look-up
};

// The argument of every state-event function.
class StateEvent : public Event {
  HX_CLASS(StateEvent)
public:
  StateEvent()
      : machine(nullptr), state(nullptr), function(nullptr), step(nullptr), user(nullptr), command(nullptr) {}
  // A parameter of the step (or a machine global) that counts as a single
  // text: null when absent or of another kind.
  const char* getString(const char* name) const;
  // A parameter that counts as one bool; false (out untouched) when absent.
  bool getBool(const char* name, bool& out) const;

  StateMachine* machine;
  State* state;
  State::Function* function;
  State::Function::Step* step;
  const User* user;
  const ::Command* command;
};
