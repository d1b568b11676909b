// A data-driven state machine: an object tree of states and machine-level
// commands, run in a stack of layers. Each frame the owner calls update,
// which advances the current layer's state through its phases and along its
// navigation chain. States call registered state-event functions on the
// machine's state listeners and branch on the commands those fire.
#pragma once

#include "platform/event/EventHandler.h"
#include "platform/object/objNamedNode.h"
#include "platform/state/State.h"
#include "platform/state/StateLayer.h"
#include "platform/style/StyleRoot.h"

class objVariable;

class StateMachine : public objNamedTree, public EventHandler, public StyleRoot {
  HX_CLASS(StateMachine)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // A machine-level command: answers a name no state of the current chain answers.
  class Command : public State::Command {
    HX_CLASS(Command)
  public:
    Command() {}
  };

  // Dispatched on the machine whenever the current state of the current layer changes.
  class evStateChange : public Event {
    HX_CLASS(evStateChange)
  public:
    evStateChange() : machine(nullptr), state(nullptr) {}
    StateMachine* machine;
    State* state;  // the new current state, or null
  };

  // The session layer sits above this library: it installs the test that
  // tells whether a Session listener is the host. Without it every session
  // counts as the host.
  typedef bool (*SessionIsHostFunc)(const Object* session);
  static void setSessionIsHostFunc(SessionIsHostFunc fn) { s_sessionIsHost = fn; }
  static bool s_isHostSession(const Object* session);

  enum { NAV_CLEAR = 1, NAV_INSTANT = 2, NAV_BASE_LAYER = 8 };

  StateMachine();
  // Destroys the layers (no Term runs), the queued requests and the listener
  // entries, and drops every event listener registered on the machine.
  ~StateMachine() override;
  // Destroys the layers (no Term runs), then the tree.
  void destroy() override;

  // Creates the base layer and starts navigation to "InitialState" (or the
  // first State child). False when no initial navigation could be made.
  bool initialize();
  // One frame: false when a state's update failed or the last layer has gone.
  virtual bool update();
  virtual bool isReady();

  // Navigation (see the .cpp for how chains are built).
  virtual bool navigate(const char* name, unsigned int flags, const User* user);
  virtual bool pushState(const char* name, const User* user);
  virtual bool setState(const char* name, const User* user);
  virtual bool popState();
  virtual bool forceState(const char* name);
  virtual void terminateObject();
  virtual bool pushStateLayer(const char* name, const User* user);
  virtual bool popStateLayer(const char* command, const User* user);
  virtual bool queueStateLayer(const char* name, const User* user);
  virtual Command* _findCommand(const char* name);
  virtual bool _isCommandSupported(const char* name, const Object* session);
  bool _processCommand(const ::Command* command, const Object* session);
  // Moves the current layer to `state` (null: back to the parent, or empty).
  void _setCurrentState(State* state);

  // Commands from outside (user interface, contexts): on the current state.
  // False (nothing done) without a current state.
  bool processCommand(const ::Command* command);
  bool isCommandSupported(const char* name);
  void setCommandEnabled(const char* name, bool enabled);

  // Listeners whose state-event functions the machine may call. The machine
  // itself is the first one. A destroyed listener leaves the list by itself.
  void addStateListener(Object* listener);
  void removeStateListener(Object* listener);
  // The most recently added listener of the class (or derived); null when none.
  Object* _getStateListener(const Class* cls);
  template <class T>
  bool _getStateListener(T** out) {
    *out = static_cast<T*>(_getStateListener(&T::s_typeInfo));
    return *out != nullptr;
  }
  // The first listener that is a Session, or null.
  const Object* _getSession();
  int getStateListenerCount() const;

  void setGlobal(objVariable* variable);
  objVariable* getGlobal(const char* name) const;

  bool setStyleMap(HX_FILE_REF file);
  void _getStyle(const Class* cls, const char* name, StylePtr& style) override;
  void _updateStyleMap() override { StyleRoot::_updateStyleMap(this); }

  StateLayer* getCurrentLayer() const { return m_currentLayer; }
  StateLayer* getNavLayer() const { return m_navLayer; }
  StateLayer* getBaseLayer() const { return m_layerTail; }
  StateLayer* getTopLayer() const { return m_layerHead; }
  int getLayerCount() const;
  int getQueuedLayerCount() const;
  // The current state of the current layer, or null.
  State* getCurrentState() const;
  const char* getInitialState() const { return m_initialState; }
  // A State by a path relative to the machine ("a.b", "...x"), or null.
  State* findState(const char* path) const;
  State* findState(const char* path, const objNode* root) const;

  char* m_initialState;
  char* m_initialStateDebug;
  HX_FILE_REF m_styleMapFile;

protected:
  struct ListenerEntry;
  class ListenerRef : public ClassRef {
  public:
    void set(Object* o) override;
    ListenerEntry* m_entry = nullptr;
    StateMachine* m_machine = nullptr;
  };
  struct ListenerEntry {
    HX_MEMORY_CATEGORY(MEM_MAIN)
  public:
    ListenerRef ref;
    ListenerEntry* next = nullptr;
    ListenerEntry* prev = nullptr;
  };

  // The end state of a layer: the state of its last chain node, or its current state.
  static State* _getEndState(const StateLayer* layer);
  // Sets flag 8 on the layer's last node, then hands on the current layer's first node.
  void _finishRequest(StateLayer* layer);
  void _handOn();
  void _dispatchStateChange(StateLayer* layer);
  void _linkLayerFront(StateLayer* layer);
  void _unlinkLayer(StateLayer* layer);
  void _destroyLayers();
  void _removeListenerEntry(ListenerEntry* entry);
  bool _hasLayer(const StateLayer* layer) const;

  StateLayer* m_currentLayer;
  StateLayer* m_navLayer;
  StateLayer* m_layerHead;
  StateLayer* m_layerTail;
  StateLayer::Queue* m_queueHead;
  StateLayer::Queue* m_queueTail;
  ListenerEntry* m_listeners;

private:
  static SessionIsHostFunc s_sessionIsHost;

  // State-event functions on the machine's own class.
  e_evResult sef_navigate(const StateEvent* ev);
  e_evResult sef_pushState(const StateEvent* ev);
  e_evResult sef_setState(const StateEvent* ev);
  e_evResult sef_popState(const StateEvent* ev);
  e_evResult sef_setupState(const StateEvent* ev);
  e_evResult sef_isReady(const StateEvent* ev);
  e_evResult sef_terminateState(const StateEvent* ev);
  e_evResult sef_pushStateLayer(const StateEvent* ev);
  e_evResult sef_popStateLayer(const StateEvent* ev);
  e_evResult sef_queueStateLayer(const StateEvent* ev);
  e_evResult sef_setGlobals(const StateEvent* ev);
  e_evResult sef_enableCommand(const StateEvent* ev);
  e_evResult sef_disableCommand(const StateEvent* ev);
  e_evResult sef_showCommand(const StateEvent* ev);
  e_evResult sef_hideCommand(const StateEvent* ev);
  e_evResult sef_fireCommand(const StateEvent* ev);
  e_evResult sef_debug_force_break(const StateEvent* ev);

  friend class State;
};
