// Effect objects, items and effects: instance creation, the instance clock and
// step, the effect instance's life cycle (cycles, pause, stop, offsets,
// finishing) and the effect asset's loading.
#include "platform/effect/Effect.h"

#include <cstring>

#include "math/Math.h"
#include "platform/effect/EffectTarget.h"
#include "platform/effect/EffectsFactory.h"
#include "platform/log/logServer.h"

// ---------------------------------------------------------------------------
// Registration

// name         member   default  (no values)
HX_CLASS_IMPL(EffectObject, objNamedTree) {}
HX_CLASS_IMPL_EX(EffectObject::Instance, "Instance", &EffectObject::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(EffectObject::Data, "Data", &EffectObject::s_typeInfo, &Object::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL(EffectItem, EffectObject) {}
// The base given here is what lets the class check in EffectObject::Instance::_addChild accept
// item instances.
HX_CLASS_IMPL_EX(EffectItem::Instance, "Instance", &EffectItem::s_typeInfo, &EffectObject::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(EffectItem::Data, "Data", &EffectItem::s_typeInfo, &EffectObject::Data::s_typeInfo, HX_ALLOC, 0) {}

// Equal ends make fxDrawRange return 1.0 without a draw.
static const float kDefTimescale[2] = {1.0f, 1.0f};

HX_CLASS_IMPL(Effect, EffectObject) {
  // name             member            default
  REG_VALUE("Timescale",     m_timescale,      kDefTimescale);
  REG_VALUE("Loop",          m_loop,           false);
  REG_VALUE("AllowMultiple", m_allowMultiple,  false);
  REG_CHILD_FILTER("eiDelayed", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(Effect::Info, "Info", &Effect::s_typeInfo, &AssetInfo::s_typeInfo, HX_ALLOC, 0) {
  // name   member   default
  REG_FILE("File", m_file);
}
HX_CLASS_IMPL_EX(Effect::Instance, "Instance", &Effect::s_typeInfo, &EffectObject::Instance::s_typeInfo, HX_ALLOC,
                 0) {}
HX_CLASS_IMPL(fxEvent, Event) {}
HX_CLASS_IMPL(fxFinished, fxEvent) {}

// Equal ends return at once and leave state untouched, so giving a fixed range some spread shifts
// every later draw from the same state.
float fxDrawRange(const float range[2], RandomState& state) {
  if (range[0] == range[1]) return range[0];
  return Math::random(range[0], range[1], state);
}

// ---------------------------------------------------------------------------
// EffectObject::Instance

void EffectObject::Instance::addInstance(Instance* child) {
  // Keeps the children sorted by start time, which _updateSubInstances relies on. The strict
  // comparison puts a new child behind those with the same start, so the start time must be final
  // before this call.
  const float start = child->getStartTime();
  for (objNode* n = getChildren(); n; n = n->getNext()) {
    if (static_cast<Instance*>(n)->getStartTime() > start) {
      _addChildBefore(child, n);
      return;
    }
  }
  _addChild(child, nullptr);
}

// The loops over children cast them to Instance without checking, so another class must not get
// into the list.
bool EffectObject::Instance::_addChild(objNode* child, objNode* after) {
  if (child && !child->getClass()->isA(&EffectObject::Instance::s_typeInfo)) {
    TW_LOG_ERROR("a child of class ^Y%s^^ is not an effect "
                          "instance.\f",
                          child->getClass()->getScopedName());
    return false;
  }
  return objTree::_addChild(child, after);
}

// Works on a copy, so a scale applied by _adjustDelta reaches this instance and its children but
// not the caller's step.
void EffectObject::Instance::update(const DeltaTime& dt) {
  DeltaTime d = dt;
  _adjustDelta(d);
  _updateInstance(d);
}

// The clock moves first, since starting children and detecting the end both compare against the
// new m_time. _postUpdate comes last, so it sees which children are left.
void EffectObject::Instance::_updateInstance(const DeltaTime& d) {
  m_time += d.step;
  _update(d);
  _updateSubInstances(d);
  _postUpdate(d);
}

void EffectObject::Instance::_updateSubInstances(const DeltaTime& d) {
  for (objNode* n = getChildren(); n;) {
    // Read before the child can be destroyed. A child that becomes done during its own update is
    // removed on the next walk, not on this one.
    objNode* next = n->getNext();
    Instance* child = static_cast<Instance*>(n);
    if (child->isDone()) {
      _onSubInstanceFinished(child);
      child->destroy();
    } else if (child->isStarted()) {
      child->update(d);
    } else {
      // Children are in start order: the first one not due ends the walk.
      if (child->getStartTime() > m_time) break;
      child->start();
      _onSubInstanceStart(child);
      // The first step covers only the time since the child was due: with the clock at 1.0 and a
      // start of 0.9 it gets 0.1, not the whole step.
      child->update(DeltaTime(m_time - child->getStartTime(), d.scale));
    }
    n = next;
  }
}

// A duration of -1 means no end. Otherwise the end is reported in the one step that crosses it:
// with duration 2.0 and a step of 0.5 reaching 2.2, the time before was 1.7 and the overshoot
// passed on is 0.2. Landing exactly on 2.0 leaves the report to the next step that moves the
// clock.
void EffectObject::Instance::_postUpdate(const DeltaTime& d) {
  const float duration = getDuration();
  if (duration != -1.0f && m_time > duration && m_time - d.step <= duration) {
    if (!isDone()) _onDurationOver(DeltaTime(m_time - duration, d.scale));
    return;
  }
  if (!getChildren()) _onSubInstancesFinished();
}

// ---------------------------------------------------------------------------
// EffectObject

EffectObject::Instance* EffectObject::createInstance(Instance* parent, EffectTarget* target, float time) {
  // _setupInstance runs before addInstance because it sets the start time the parent sorts by.
  // Sub-instances come last, when the instance already has its target and place. A failure at any
  // stage destroys the instance and returns null.
  Instance* instance = _allocateInstance();
  if (!instance) return nullptr;
  if (!_setupInstance(instance, parent, target, time)) {
    instance->destroy();
    return nullptr;
  }
  if (parent) parent->addInstance(instance);
  if (!instance->_setup() || !_createSubInstances(instance, 0.0f)) {
    instance->destroy();
    return nullptr;
  }
  return instance;
}

EffectObject::Instance* EffectObject::_allocateInstance() const { return new Instance; }

// The base version ignores parent and time; it fails when there is no target or _getTarget yields
// none.
bool EffectObject::_setupInstance(Instance* instance, Instance*, EffectTarget* target, float) {
  EffectTarget* t = target ? _getTarget(target) : nullptr;
  if (!t) return false;
  instance->m_target = t;
  return true;
}

bool EffectObject::_createSubInstances(Instance* instance, float time) const {
  // Items only: an effect read from a file inside another is not an item,
  // and its instance would stand where the steps expect item instances.
  for (objNode* n = getChildren(); n; n = n->getNext()) {
    if (!n->getClass()->isA(&EffectItem::s_typeInfo) || _isMappedChild(n)) continue;
    // The result is ignored on purpose of the loop's flow: an item that yields no instance does
    // not keep the following ones from being created.
    static_cast<EffectItem*>(n)->createInstance(instance, instance->_getSubTarget(), time);
  }
  return true;
}

// ---------------------------------------------------------------------------
// EffectItem

EffectItem::Instance::~Instance() {
  // Undoes the _addItem from EffectItem::_setupInstance, also for an instance whose setup failed
  // after that call.
  if (m_target) m_target->_removeItem(this);
}

// An item keeps no stopped or paused state of its own; without an effect it is neither.
bool EffectItem::Instance::isStopped() const { return m_effect && getEffect()->isStopped(); }
bool EffectItem::Instance::isPaused() const { return m_effect && getEffect()->isPaused(); }

void EffectItem::Instance::destroy() {
  stop();
  objTree::destroy();
}

// The time is ignored here: a plain item is done at once.
void EffectItem::Instance::finish(float) { stop(); }

void EffectItem::Instance::stop() { m_flags |= FLAG_DONE; }

EffectObject::Instance* EffectItem::_allocateInstance() const { return new EffectItem::Instance; }

bool EffectItem::_setupInstance(EffectObject::Instance* instance, EffectObject::Instance* parent,
                                EffectTarget* target, float time) {
  if (!EffectObject::_setupInstance(instance, parent, target, time)) return false;
  Instance* item = static_cast<Instance*>(instance);
  item->m_item = this;
  // Registered before the parent checks below. When one of them fails, createInstance destroys the
  // instance and its destructor takes it off the target again.
  item->m_target->_addItem(item);
  if (!parent) return false;
  if (parent->getClass()->isA(&Effect::Instance::s_typeInfo)) {
    item->m_effect = parent;
  } else if (parent->getClass()->isA(&EffectItem::Instance::s_typeInfo)) {
    // An item nested in another item takes over that item's effect, so the whole subtree follows
    // one stop and pause state.
    item->m_effect = static_cast<Instance*>(parent)->m_effect;
  } else {
    return false;
  }
  if (!item->m_effect) return false;
  // time shifts the start on the parent's clock: a start of 0.5 with time 0.1 is due at 0.6.
  item->m_startTime = _getStartTime(item) + time;
  return true;
}

// ---------------------------------------------------------------------------
// Effect::Info

Asset* Effect::Info::_allocate() {
  if (m_file == kNoFile) return nullptr;
  objSerial* loaded = objSerial::_load(m_file, &Effect::s_typeInfo);
  if (!loaded) return nullptr;
  // The loaded tree belongs to this method until it is returned, so a root of the wrong class is
  // destroyed here. The cast below depends on this check.
  if (!loaded->getClass()->isA(&Effect::s_typeInfo)) {
    TW_LOG_ERROR("the root of an effect file is not an ^YEffect^^.\f");
    loaded->destroy();
    return nullptr;
  }
  return static_cast<Effect*>(loaded);
}

void Effect::Info::_release(Asset* asset) {
  if (asset) static_cast<Effect*>(asset)->destroy();
}

const Class* Effect::Info::_getAssetClass() const { return &Effect::s_typeInfo; }

// ---------------------------------------------------------------------------
// Effect

Effect::Effect() : m_timescale{1.0f, 1.0f}, m_loop(false), m_allowMultiple(false), m_instances(nullptr) {}

Effect::~Effect() { _detachInstances(); }

// Instances are detached first, while the items that their sub-instances and item data point to
// still exist.
void Effect::destroy() {
  _detachInstances();
  EffectObject::destroy();
}

// Detached instances are not destroyed: they lose their children and item data and live on with a
// null m_effect. Each is taken off the list before its children go, and the null m_effect keeps
// its destructor from touching this effect.
void Effect::_detachInstances() {
  while (Instance* instance = m_instances) {
    m_instances = instance->m_nextOfEffect;
    if (m_instances) m_instances->m_prevOfEffect = nullptr;
    instance->m_prevOfEffect = instance->m_nextOfEffect = nullptr;
    instance->destroyChildren();
    instance->_destroyItemData();
    instance->m_effect = nullptr;
  }
}

EffectObject::Instance* Effect::_allocateInstance() const { return new Effect::Instance; }

// Puts the instance at the head of the effect's list and sets it up completely before the target
// learns of it. The duration is computed after _setupInstance because it is derived from the
// sub-instances made there.
Effect::Instance* Effect::createInstance(EffectTarget* target, EffectMap* map, const char* name,
                                         unsigned int seed) const {
  if (!target) return nullptr;
  Instance* instance = static_cast<Instance*>(_allocateInstance());
  if (!instance) return nullptr;
  instance->m_effect = this;
  instance->m_nextOfEffect = m_instances;
  if (m_instances) m_instances->m_prevOfEffect = instance;
  m_instances = instance;
  instance->m_target = target;
  instance->m_map = map;
  instance->setInstanceName(name);
  _createItemData(instance);
  _setupInstance(instance, seed, 0.0f);
  instance->_calculateDuration();
  target->_addEffect(instance);
  return instance;
}

void Effect::_createItemData(Instance* instance) const {
  // Old records go first, so getItemData finds one record per item after a rebuild.
  instance->_destroyItemData();
  // Depth first, parents before children.
  for (const objNode* n = getChildren(); n;) {
    if (n->getClass()->isA(&EffectObject::s_typeInfo)) {
      EffectObject::Data* data = static_cast<const EffectObject*>(n)->_allocateData();
      if (data) {
        if (data->getClass()->isA(&EffectItem::Data::s_typeInfo)) {
          EffectItem::Data* itemData = static_cast<EffectItem::Data*>(data);
          itemData->m_item = static_cast<const EffectItem*>(n);
          // Pushed at the head, so the list ends up in the reverse of the walk's order.
          itemData->m_next = instance->m_itemData;
          instance->m_itemData = itemData;
        } else {
          // Only EffectItem::Data has the item and next links that the list needs; other data is
          // dropped.
          data->destroy();
        }
      }
    }
    if (n->getChildren()) {
      n = n->getChildren();
      continue;
    }
    while (n && n != this && !n->getNext()) n = n->getParent();
    // The climb stops at this effect, so its own siblings are not visited when it is itself a
    // child in a larger tree.
    n = (n && n != this) ? n->getNext() : nullptr;
  }
}

// One generator shared by the instances, so draws made for one change what the next gets.
// constinit makes it usable before other static objects are constructed.
RandomState& Effect::randomState() {
  static constinit RandomState state;
  return state;
}

// Draws from a copy, so the caller's generator does not advance. The xor keeps the seed different
// from the number that from gives next.
void Effect::seedRandom(const RandomState& from) {
  RandomState copy = from;
  mt_srand(mt_rand(copy) ^ 0xEFFEC7u, randomState());
}

// A seed of 0 asks for a drawn one. The time scale is drawn before the sub-instances are created;
// changing that order would change the values they draw.
void Effect::_setupInstance(Instance* instance, unsigned int seed, float time) const {
  if (seed == 0) seed = mt_rand(randomState());
  instance->m_seed = seed;
  instance->m_random = &randomState();
  instance->m_timeScale = fxDrawRange(m_timescale, *instance->m_random);
  _createItemData(instance);
  _createSubInstances(instance, time);
}

// ---------------------------------------------------------------------------
// Effect::Instance

Effect::Instance::Instance()
    : EventHandler(nullptr),
      m_map(nullptr),
      m_name(nullptr),
      m_effect(nullptr),
      m_values(nullptr),
      m_timeScale(1.0f),
      m_duration(0.0f),
      m_fxFlags(0),
      m_seed(0),
      m_random(&Effect::randomState()),
      m_itemData(nullptr),
      m_nextOnTarget(nullptr),
      m_prevOfEffect(nullptr),
      m_nextOfEffect(nullptr) {
  setOwner(this);
}

Effect::Instance::~Instance() {
  // Normally emptied by destroy(); a plain delete still gives everything back.
  while (m_values) _removeValue(m_values);
  _destroyItemData();
  if (m_target) m_target->_removeEffect(this);
  // An instance without a predecessor is the list head, so the effect's own pointer moves on
  // instead. After _detachInstances m_effect is null and there is nothing to unlink.
  if (m_effect) {
    if (m_prevOfEffect) m_prevOfEffect->m_nextOfEffect = m_nextOfEffect;
    else if (m_effect->m_instances == this) m_effect->m_instances = m_nextOfEffect;
    if (m_nextOfEffect) m_nextOfEffect->m_prevOfEffect = m_prevOfEffect;
  }
  MemoryManager::Free(MEM_MAIN, m_name);
}

// The old name is freed before the new one is copied, so name must not point into the current
// name.
void Effect::Instance::setInstanceName(const char* name) {
  MemoryManager::Free(MEM_MAIN, m_name);
  m_name = name ? ValueData::dupString(name, MEM_MAIN) : nullptr;
  // dupString gives null for the empty text; an empty name is still a name.
  if (name && !m_name) {
    m_name = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, 1));
    if (m_name) m_name[0] = 0;
  }
}

void Effect::Instance::_destroyItemData() {
  while (EffectItem::Data* d = m_itemData) {
    m_itemData = d->m_next;
    d->destroy();
  }
}

EffectItem::Data* Effect::Instance::getItemData(const EffectObject* item) const {
  for (EffectItem::Data* d = m_itemData; d; d = d->m_next)
    if (d->m_item == item) return d;
  return nullptr;
}

// A looping effect reports no end until it is stopped; from then on the computed length counts and
// the ordinary end check can fire.
float Effect::Instance::getDuration() const {
  if (m_effect && m_effect->m_loop && !isStopped()) return -1.0f;
  return m_duration;
}

// The latest end among the children: one starting at 1.0 for 2.0 and one at 0.5 for 1.0 give 3.0.
// A single endless child makes the result -1, and no children give 0.
void Effect::Instance::_calculateDuration() {
  float duration = 0.0f;
  for (objNode* n = getChildren(); n; n = n->getNext()) {
    EffectObject::Instance* child = static_cast<EffectObject::Instance*>(n);
    const float d = child->getDuration();
    if (d == -1.0f) {
      duration = -1.0f;
      break;
    }
    const float end = child->getStartTime() + d;
    if (end > duration) duration = end;
  }
  m_duration = duration;
}

// Children are stepped through their parent, so returning here freezes the whole subtree.
void Effect::Instance::update(const DeltaTime& dt) {
  if (isPaused()) return;
  EffectObject::Instance::update(dt);
}

void Effect::Instance::_adjustDelta(DeltaTime& dt) {
  dt.step *= m_timeScale;
  dt.scale *= m_timeScale;
}

// Runs before the sub-instances are stepped. A value without holds is switched off, but its record
// stays in the list.
void Effect::Instance::_update(const DeltaTime&) {
  for (EffectValue* r = m_values; r; r = r->next)
    if (r->getHoldCount() == 0) r->setActive(false);
}

void Effect::Instance::_postUpdate(const DeltaTime& dt) {
  // A loop wraps at the duration itself, not only past it, and at most once per update. A zero
  // step never starts a new cycle.
  if (m_duration != -1.0f && m_time >= m_duration && dt.step != 0.0f && m_effect && m_effect->m_loop &&
      !isStopped()) {
    // Next cycle: the running items keep going in the new clock.
    for (objNode* n = getChildren(); n; n = n->getNext()) {
      // Shifting start and clock alike keeps an item's age: with duration 2.0, clock 2.1 and start
      // 1.5, the new values are 0.1 and -0.5, still 0.6 apart.
      if (hxNodeIsA(n, &EffectItem::Instance::s_typeInfo))
        static_cast<EffectItem::Instance*>(n)->m_startTime -= m_duration;
    }
    m_time -= m_duration;
    // Comes after the shift, so new items are sorted among the running ones in the same clock.
    // Seed 0 gives the cycle a new seed, and the time scale is drawn again. The duration is
    // recomputed last because the lines above need the old one.
    m_effect->_setupInstance(this, 0, m_time);
    _calculateDuration();
    return;
  }
  EffectObject::Instance::_postUpdate(dt);
}

// May run many times, but the event goes out once. While children remain or the effect is paused
// it is not marked done; a later update without children calls this again.
bool Effect::Instance::_finished() {
  if (!(m_fxFlags & FX_FINISHED_SENT)) {
    m_fxFlags |= FX_FINISHED_SENT;
    // Becomes null if a listener destroys this instance, in which case no member may be touched
    // any more.
    ClassPtr<Effect::Instance> self(this);
    fxFinished event(this);
    _dispatchEvent(&event);
    if (!self) return false;  // a listener destroyed it
  }
  if (!isPaused() && !getChildren()) m_flags |= FLAG_DONE;
  return true;
}

void Effect::Instance::_onDurationOver(const DeltaTime&) { _finished(); }

void Effect::Instance::_onSubInstancesFinished() { _finished(); }

// Stops further cycles and drops children that would start after the end. One starting exactly at
// the end stays only if its duration is 0. With an endless duration there is no end to compare
// with, so the children are left alone.
void Effect::Instance::stop() {
  m_fxFlags |= FX_STOPPED;
  if (m_duration == -1.0f) return;
  for (objNode* n = getChildren(); n;) {
    objNode* next = n->getNext();
    EffectObject::Instance* child = static_cast<EffectObject::Instance*>(n);
    const float start = child->getStartTime();
    if (start > m_duration || (start == m_duration && child->getDuration() != 0.0f)) child->destroy();
    n = next;
  }
}

void Effect::Instance::destroy() {
  if (m_target) m_target->_removeEffect(this);
  // An instance with a map is handed to the map for teardown; the steps below run only without
  // one.
  if (m_map) {
    m_map->_destroyInstance(this);
    return;
  }
  m_fxFlags &= (unsigned char)~FX_PAUSED;
  stop();
  destroyChildren();
  while (m_values) _removeValue(m_values);
  _destroyItemData();
  objTree::destroy();
}

// dt.step is a fraction of the duration here, not seconds: 0.5 of a 4.0 second effect aims at 2.0.
// Refused when there is no effect or no finite length.
bool Effect::Instance::setCurrentOffset(DeltaTime& dt) {
  if (!m_effect) return false;
  if ((m_effect->m_loop && !isStopped()) || m_duration == -1.0f) return false;
  const float goal = m_duration * dt.step;
  if (goal < m_time) {
    // Updates only run forward, so going back means rebuilding the sub-instances and starting
    // again from 0.
    destroyChildren();
    m_time = 0.0f;
    m_effect->_createItemData(this);
    m_effect->_setupInstance(this, m_seed, 0.0f);
    // The new draws may give another length.
    _calculateDuration();
  }
  float seconds = 0.0f;
  // Dividing cancels the factor _adjustDelta applies: 2.0 to go at scale 2 gives 1.0, which
  // becomes 2.0 again. A time scale of 0 gives a step of 0 and the clock stays put.
  if (goal != m_time && m_timeScale != 0.0f) seconds = (goal - m_time) / m_timeScale;
  DeltaTime d(seconds, dt.scale);
  _adjustDelta(d);
  // Skips update(), so the offset also takes effect while the effect is paused.
  _updateInstance(d);
  return true;
}

// One record per pair of value and target: asking again returns the existing one. The target makes
// the record, and this instance's list then holds it until _removeValue deletes it.
EffectValue* Effect::Instance::_addValue(const ClassValue* value, EffectTarget* target) {
  if (!value || !target) return nullptr;
  for (EffectValue* r = m_values; r; r = r->next)
    if (r->value == value && r->target == target) return r;
  EffectValue* r = target->_addValue(value);
  if (!r) return nullptr;
  r->owner = this;
  r->next = m_values;
  m_values = r;
  return r;
}

void Effect::Instance::_removeValue(EffectValue* record) {
  if (!record) return;
  // Walking the links rather than the records lets the head be removed like any other entry.
  for (EffectValue** link = &m_values; *link; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      break;
    }
  }
  // The records above and below are joined to each other before the delete, so neither keeps a
  // pointer to the freed one.
  if (record->below) record->below->above = record->above;
  if (record->above) record->above->below = record->below;
  delete record;
}
