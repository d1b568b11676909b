// The base of every object of the game's update-side tree: it belongs to one
// engine session, carries the 16-bit id of the session's object table, its
// owner's player id and an active flag, is initialised once and stepped by its
// parent, defers destruction requested while the tree is being stepped, and is
// the event handler on which game events are delivered.
#pragma once

#include <type_traits>

#include "engine/game/GameEvent.h"
#include "engine/object/enObject.h"
#include "platform/effect/DeltaTime.h"
#include "platform/event/EventHandler.h"

class enGame;
class enSession;
class Player;
class ValueData;

class GameObject : public enObject, public EventHandler {
  HX_CLASS(GameObject)
public:
  class evAddChild;
  class evRemoveChild;

  enum : unsigned char {
    FLAG_INITIALIZED = 1,
    FLAG_UPDATING = 2,
    FLAG_DESTROY_REQUESTED = 4,
    FLAG_CHILD_DEFERRED = 8,  // a child's destruction waits for this object's update
    // Bookkeeping of the children loop (not part of the object's state):
    FLAG_LOOP_NEXT_MOVED = 16,    // a removal moved m_loopNext on since the loop stored it
    FLAG_ALL_GAME_CHILDREN = 32,  // every child is a game object (known from a full walk)
    FLAG_CHILD_SCAN = 64          // a walk is checking the children; an insertion clears it
  };

  // Step marks: which step hooks the object's class leaves as GameObject has
  // them, so that stepping skips their calls (the defaults do nothing and
  // answer true) and calls GameObject::update directly. Derived from the C++
  // class at registration (hxTypeMarks below) and taken per object on its
  // first step; an object whose class has no record of its own gets none.
  enum : unsigned char {
    STEP_BASE_UPDATE = 1,          // update
    STEP_NO_UPDATE_HOST = 2,       // _updateHost
    STEP_NO_UPDATE = 4,            // _update
    STEP_ALL_CHILDREN = 8,         // _updateGameObjectChildren (true)
    STEP_ANY_UPDATABLE = 16,       // enGame::canUpdateGameObjects (true)
    STEP_MARKS_TAKEN = 128         // the object's marks are known
  };

  GameObject();
  // Removes every listener still registered on the object before the bases go.
  ~GameObject() override;

  // One game step of the object and its game-object children, parent first.
  // False when this object or a child failed (the rest of the step is skipped).
  virtual bool update(const DeltaTime& dt);
  // Initialises the object and its direct game-object children once; a failure
  // leaves it uninitialised, to be tried again on the next update.
  virtual bool initialize();
  virtual bool _initialize() { return true; }
  virtual bool _updateHost(const DeltaTime&) { return true; }
  virtual bool _update(const DeltaTime&) { return true; }
  virtual void _onChangeOwner(const Player* oldOwner, const Player* newOwner) {
    (void)oldOwner;
    (void)newOwner;
  }
  // Called once on every object of a game read back from a saved game.
  virtual bool _restore() { return true; }
  virtual bool _updateGameObjectChildren() const { return true; }

  // Destroys the object now, or, while it or its parent game object is being
  // updated, marks it and lets that update destroy it when it finishes.
  void destroy() override;
  // Tree insertion: raises evAddChild on this object for a game-object child.
  bool _addChild(objNode* child, objNode* after) override;
  // Raises evRemoveChild on this object for a game-object child.
  void _removeChild(objNode* child) override;
  // Takes the nearest engine session above as its session when it has none.
  bool _onNewAncestor(objNode* ancestor) override;
  // Styles apply only on the host of a session.
  bool _canApplyStyle() const override;

  bool addChild(GameObject* child, GameObject* after) { return _addChild(child, after); }
  // The session's player whose id is the owner id, or null.
  Player* getOwner() const;
  // Changes the owner and calls _onChangeOwner; false (nothing changed) without a session.
  bool __setOwnerId(signed char id);
  // Makes this object the event's source and delivers it to the listeners of
  // this object only (never to parents or children).
  e_evResult _dispatchGameEvent(GameEvent* ev);
  // One value record per replicated value (flag 4) of the class, at its default.
  void __setupPreviousValues();
  ValueData* getPreviousValues() const { return m_previousValues; }

  enSession* getSession() const { return m_session; }
  void _setSession(enSession* session) { m_session = session; }
  bool isActive() const { return m_active; }
  void setActive(bool active) { m_active = active; }
  signed char getOwnerId() const { return m_ownerId; }
  unsigned short getObjectId() const { return m_objectId; }
  void _setObjectId(unsigned short id) { m_objectId = id; }
  bool isInitialized() const { return (m_flags & FLAG_INITIALIZED) != 0; }
  bool isUpdating() const { return (m_flags & FLAG_UPDATING) != 0; }
  bool isDestroyRequested() const { return (m_flags & FLAG_DESTROY_REQUESTED) != 0; }
  // The object's step marks (STEP_*), taken from its class on first use.
  unsigned char getStepMarks() { return m_stepMarks ? m_stepMarks : _takeStepMarks(); }

protected:
  // Updates the direct game-object children in order. The next child is
  // looked up before each child updates; when a child's update removes that
  // next child from this object, the loop moves on to the one after it.
  // False at the first failure.
  bool _updateChildren(const DeltaTime& dt) { return objTree::getChildren() ? _updateChildList(dt) : true; }
  // Ends an update: clears the updating flag, destroys children whose
  // destruction was deferred, then the object itself when requested.
  // Answers result; the object may be gone afterwards.
  bool _finishUpdate(bool result) {
    m_flags &= (unsigned char)~FLAG_UPDATING;
    if (m_flags & (FLAG_CHILD_DEFERRED | FLAG_DESTROY_REQUESTED)) _destroyDeferred();
    return result;
  }
  void _destroyDeferred();
  void _releasePreviousValues();
  // The loop of _updateChildren over a non-empty child list.
  bool _updateChildList(const DeltaTime& dt);
  unsigned char _takeStepMarks();
  // update without the virtual call, for an object with these step marks.
  bool _updateBase(const DeltaTime& dt, unsigned char marks, enGame* game);

  enSession* m_session;
  ValueData* m_previousValues;
  objNode* m_loopNext;  // the child the running children loop takes next
  unsigned char m_flags;
  bool m_active;
  signed char m_ownerId;
  unsigned char m_stepMarks;  // STEP_*, 0 until taken
  unsigned short m_objectId;
};

// The step marks of a game-object class: a hook counts as left alone when the
// class's member is still the one declared by GameObject (or enGame), which
// is what taking its address names; an override anywhere below, or an
// overload that makes the name ambiguous, leaves the mark off.
template <class X>
  requires std::is_base_of_v<GameObject, X>
struct hxTypeMarks<X> {
  static constexpr unsigned short value =
      (requires { requires std::is_same_v<decltype(&X::update), bool (GameObject::*)(const DeltaTime&)>; }
           ? GameObject::STEP_BASE_UPDATE : 0) |
      (requires { requires std::is_same_v<decltype(&X::_updateHost), bool (GameObject::*)(const DeltaTime&)>; }
           ? GameObject::STEP_NO_UPDATE_HOST : 0) |
      (requires { requires std::is_same_v<decltype(&X::_update), bool (GameObject::*)(const DeltaTime&)>; }
           ? GameObject::STEP_NO_UPDATE : 0) |
      (requires { requires std::is_same_v<decltype(&X::_updateGameObjectChildren), bool (GameObject::*)() const>; }
           ? GameObject::STEP_ALL_CHILDREN : 0) |
      (requires {
        requires std::is_same_v<decltype(&X::canUpdateGameObjects), bool (enGame::*)(GameObject*) const>;
      } ? GameObject::STEP_ANY_UPDATABLE : 0);
};

// Raised on the parent when a game-object child was added.
class GameObject::evAddChild : public Event {
  HX_CLASS(evAddChild)
public:
  evAddChild() : parent(nullptr), child(nullptr), after(nullptr) {}
  GameObject* parent;
  GameObject* child;
  GameObject* after;  // the game object the child follows, or null
};

// Raised on the parent when a game-object child was removed.
class GameObject::evRemoveChild : public Event {
  HX_CLASS(evRemoveChild)
public:
  evRemoveChild() : parent(nullptr), child(nullptr) {}
  GameObject* parent;
  GameObject* child;
};
