// Game objects: stepping, initialisation, deferred destruction, ownership and
// the delivery of game events.
#include "engine/game/GameObject.h"

#include <typeinfo>

#include "engine/game/enGame.h"
#include "engine/game/enSession.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/reflect/Value.h"

// name          member       default               flags
HX_CLASS_IMPL_EX(GameObject, "GameObject", nullptr, &enObject::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_VALUE("__active",   m_active,   true);                REG_FLAGS(VALUE_FLAG_RECORDED | VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("__ownerId",  m_ownerId,  (signed char)-1);     REG_FLAGS(VALUE_FLAG_RECORDED | VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("__objectId", m_objectId, (unsigned short)0);   REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE_FLAG("Style", VALUE_FLAG_RECORDED | VALUE_FLAG_SYNC_SERVER, true);
}
HX_CLASS_IMPL_EX(GameObject::evAddChild, "evAddChild", &GameObject::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(GameObject::evRemoveChild, "evRemoveChild", &GameObject::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 0) {}

GameObject::GameObject()
    : EventHandler(nullptr),
      m_session(nullptr),
      m_previousValues(nullptr),
      m_loopNext(nullptr),
      m_flags(0),
      m_active(true),
      m_ownerId(-1),
      m_stepMarks(0),
      m_objectId(0) {
  setOwner(this);
}

GameObject::~GameObject() {
  for (Listener* l = getFirstListener(); l; l = getFirstListener()) __removeListener(l);
  _releasePreviousValues();
}

static inline bool isGameObject(const objNode* node) { return hxIsA<GameObject>(node); }

// The body of update, also inlined into the children loop for the classes
// that keep it; game is the game root of the object's session (null without
// either). The common path (a permitted, initialised, active object) runs
// straight through; the rest is laid out out of line. Hooks the class and the
// game root's class leave as GameObject and enGame have them (see the step
// marks) are not called: they would answer true.
[[gnu::always_inline]] inline bool GameObject::_updateBase(const DeltaTime& dt, unsigned char marks, enGame* game) {
  m_flags |= FLAG_UPDATING;
  if (!game ||
      (!(game->getStepMarks() & STEP_ANY_UPDATABLE) && !game->canUpdateGameObjects(this))) [[unlikely]]
    return _finishUpdate(true);
  if (!isInitialized()) [[unlikely]] {
    if (!initialize()) return _finishUpdate(false);
  }
  if (!m_active) [[unlikely]]
    return _finishUpdate(true);
  if ((!(marks & STEP_NO_UPDATE_HOST) && m_session->isHost() && !_updateHost(dt)) ||
      (!(marks & STEP_NO_UPDATE) && !_update(dt))) [[unlikely]] {
    TW_LOG_ERROR("^RFailed to update object type[ ^Y%s^^ ]^^\f",
                          getClass()->getScopedName());
    return _finishUpdate(false);
  }
  if (((marks & STEP_ALL_CHILDREN) || _updateGameObjectChildren()) && !_updateChildren(dt)) [[unlikely]]
    return _finishUpdate(false);
  return _finishUpdate(true);
}

bool GameObject::update(const DeltaTime& dt) {
  return _updateBase(dt, getStepMarks(), m_session ? m_session->getGame() : nullptr);
}

unsigned char GameObject::_takeStepMarks() {
  // The marks describe the registered C++ class; a subclass without a record
  // of its own answers its ancestor's, whose marks say nothing about it.
  const Class* cls = getClass();
  const std::type_info* type = cls->getCppType();
  unsigned char marks = STEP_MARKS_TAKEN;
  if (type && *type == typeid(*this)) marks |= (unsigned char)cls->getTypeMarks();
  m_stepMarks = marks;
  return marks;
}

bool GameObject::_updateChildList(const DeltaTime& dt) {
  // While this object updates, a game-object child asked to go is only marked
  // (see destroy), so no child is freed under the loop. The next child stays
  // in a register; a child removed from this object meanwhile moves
  // m_loopNext on and raises FLAG_LOOP_NEXT_MOVED (see _removeChild), and the
  // loop then takes m_loopNext instead.
  // Once a whole walk met game objects only, the next walks skip the class
  // test until a child is inserted (see _addChild), also in the middle of a walk.
  objNode* c = objTree::getChildren();
  objNode* const outerNext = m_loopNext;  // a loop of this object already running
  const unsigned char outerMoved = m_flags & FLAG_LOOP_NEXT_MOVED;
  const bool scanning = !(m_flags & FLAG_ALL_GAME_CHILDREN);
  m_flags = (unsigned char)((m_flags & ~FLAG_LOOP_NEXT_MOVED) | (scanning ? FLAG_CHILD_SCAN : 0));
  bool allGame = true;
  bool ok = true;
  enSession* const session = m_session;
  while (c) {
    objNode* next = c->getNext();
    m_loopNext = next;
    if ((m_flags & FLAG_ALL_GAME_CHILDREN) || isGameObject(c)) {
      GameObject* child = static_cast<GameObject*>(c);
      if (!child->isDestroyRequested()) {
        // A child whose marks are not taken yet (0) takes them in update.
        const unsigned char marks = child->m_stepMarks;
        bool stepped;
        // The game root is looked up through this object's session, which
        // the CPU has at hand, instead of through the child's.
        if ((marks & STEP_BASE_UPDATE) && child->m_session == session && session) {
          stepped = child->_updateBase(dt, marks, session->getGame());
        } else {
          stepped = child->update(dt);
        }
        if (!stepped) {
          ok = false;
          break;
        }
      }
      if (m_flags & FLAG_LOOP_NEXT_MOVED) [[unlikely]] {
        m_flags &= (unsigned char)~FLAG_LOOP_NEXT_MOVED;
        next = m_loopNext;
      }
    } else {
      allGame = false;
    }
    c = next;
  }
  if (scanning) {
    if (ok && allGame && (m_flags & FLAG_CHILD_SCAN)) m_flags |= FLAG_ALL_GAME_CHILDREN;
    m_flags &= (unsigned char)~FLAG_CHILD_SCAN;
  }
  m_loopNext = outerNext;
  m_flags = (unsigned char)((m_flags & ~FLAG_LOOP_NEXT_MOVED) | outerMoved);
  return ok;
}

void GameObject::_destroyDeferred() {
  if (m_flags & FLAG_CHILD_DEFERRED) {
    // Children whose destruction waited for this update.
    // A destruction may run listeners that remove more children: walk with
    // m_loopNext, which _removeChild keeps valid.
    m_flags &= (unsigned char)~FLAG_CHILD_DEFERRED;
    objNode* const outerNext = m_loopNext;
    const unsigned char outerMoved = m_flags & FLAG_LOOP_NEXT_MOVED;
    for (objNode* c = getChildren(); c;) {
      m_loopNext = c->getNext();
      if (isGameObject(c) && static_cast<GameObject*>(c)->isDestroyRequested() &&
          !static_cast<GameObject*>(c)->isUpdating())
        c->destroy();
      c = m_loopNext;
    }
    m_loopNext = outerNext;
    m_flags = (unsigned char)((m_flags & ~FLAG_LOOP_NEXT_MOVED) | outerMoved);
  }
  if (m_flags & FLAG_DESTROY_REQUESTED) destroy();
}

bool GameObject::initialize() {
  if (isInitialized()) return true;
  if (!_initialize()) {
    TW_LOG_ERROR("^RFailed to initialize object type[ ^Y%s^^ ]^^\f",
                          getClass()->getScopedName());
    return false;
  }
  bool ok = true;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (isGameObject(c) && !static_cast<GameObject*>(c)->initialize()) ok = false;
  if (!ok) return false;
  m_flags |= FLAG_INITIALIZED;
  return true;
}

void GameObject::destroy() {
  if (m_flags & FLAG_UPDATING) {
    m_flags |= FLAG_DESTROY_REQUESTED;
    return;
  }
  // A parent game object in the middle of its update holds pointers into its
  // children: it destroys this object when its update finishes.
  if (m_parent && isGameObject(m_parent) && static_cast<GameObject*>(m_parent)->isUpdating()) {
    m_flags |= FLAG_DESTROY_REQUESTED;
    static_cast<GameObject*>(m_parent)->m_flags |= FLAG_CHILD_DEFERRED;
    return;
  }
  if (m_session) m_session->removeFromObjTable(this);
  _releasePreviousValues();
  enObject::destroy();
}

void GameObject::_releasePreviousValues() {
  if (!m_previousValues) return;
  const Class* cls = getClass();
  const int count = cls->getFlag4Count();
  const ValueTableEntry* table = cls->getFlag4Table();
  for (int i = 0; i < count; ++i) m_previousValues[i].reset(&table[i].value->getType(), MEM_OBJECT);
  MemoryManager::Free(MEM_OBJECT, m_previousValues);
  m_previousValues = nullptr;
}

void GameObject::__setupPreviousValues() {
  if (m_previousValues) return;
  const Class* cls = getClass();
  const int count = cls->getFlag4Count();
  if (count <= 0) return;
  const ValueTableEntry* table = cls->getFlag4Table();
  void* block = MemoryManager::Alloc(MEM_OBJECT, sizeof(ValueData) * (unsigned long)count);
  if (!block) return;
  m_previousValues = static_cast<ValueData*>(block);
  for (int i = 0; i < count; ++i) {
    new (&m_previousValues[i]) ValueData();
    const ClassValue* v = table[i].value;
    m_previousValues[i].setup(&v->getType(), MEM_OBJECT);
    v->getDefault(&m_previousValues[i], (unsigned int)-1, MEM_OBJECT);
  }
}

bool GameObject::_addChild(objNode* child, objNode* after) {
  const bool added = enObject::_addChild(child, after);
  // Any child may be other than a game object now: walks test them again,
  // and a walk checking them meanwhile does not count.
  m_flags &= (unsigned char)~(FLAG_ALL_GAME_CHILDREN | FLAG_CHILD_SCAN);
  if (!added) return false;
  if (!isGameObject(child)) return true;
  GameObject* afterObject = isGameObject(after) ? static_cast<GameObject*>(after) : nullptr;
  evAddChild ev;
  ev.parent = this;
  ev.child = static_cast<GameObject*>(child);
  ev.after = afterObject;
  _dispatchEvent(&ev);
  if (m_session && m_objectId != 0)
    m_session->ReparentGameObject(static_cast<GameObject*>(child), this, afterObject);
  return true;
}

void GameObject::_removeChild(objNode* child) {
  if (child && child == m_loopNext && child->getParent() == this) {
    m_loopNext = child->getNext();
    m_flags |= FLAG_LOOP_NEXT_MOVED;
  }
  enObject::_removeChild(child);
  if (!isGameObject(child)) return;
  evRemoveChild ev;
  ev.parent = this;
  ev.child = static_cast<GameObject*>(child);
  _dispatchEvent(&ev);
  if (m_session) m_session->ReparentGameObject(static_cast<GameObject*>(child), nullptr, nullptr);
}

bool GameObject::_onNewAncestor(objNode* ancestor) {
  if (!enObject::_onNewAncestor(ancestor)) return false;
  if (!m_session) m_session = findAncestor<enSession>();
  return true;
}

bool GameObject::_canApplyStyle() const { return m_session && m_session->isHost(); }

Player* GameObject::getOwner() const { return m_session ? m_session->getPlayer(m_ownerId) : nullptr; }

bool GameObject::__setOwnerId(signed char id) {
  if (id == m_ownerId) return true;
  if (!m_session) return false;
  const Player* oldOwner = m_session->getPlayer(m_ownerId);
  const Player* newOwner = m_session->getPlayer(id);
  m_ownerId = id;
  _onChangeOwner(oldOwner, newOwner);
  return true;
}

e_evResult GameObject::_dispatchGameEvent(GameEvent* ev) {
  if (!ev) return EV_RESULT_NONE;
  ev->source = this;
  if (m_session && m_session->isHost() && m_session->isOnline()) m_session->_sendObjectEvent(this, ev);
  return _dispatchEvent(ev);
}
