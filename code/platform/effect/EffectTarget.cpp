// Effect targets: playing, stopping and counting effects by name, the lists of
// instances acting on a target, and the value stacks that effects write and
// give back. Effect maps: the link from a target to a shared effect asset.
#include "platform/effect/EffectTarget.h"

#include <strings.h>

#include "platform/effect/EffectsFactory.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"

// ---------------------------------------------------------------------------
// Registration

// name         member   default  (no values)
HX_CLASS_IMPL(EffectTarget, objNamedTree) {}

HX_CLASS_IMPL(EffectMap, objNamedNode) {
  // name          member       default
  REG_VALUE("Preload",  m_preload,   true);
  // Only a value above 0 changes an instance's speed, so the default of -1 leaves the effect at
  // its own length.
  REG_VALUE("Duration", m_duration,  -1.0f);
  REG_FILE_SET("File",  m_file,      &EffectMap::setFile);
}

namespace {

// Null and empty text count as the same name, and case is ignored.
bool namesMatch(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

}  // namespace

// ---------------------------------------------------------------------------
// EffectValue

EffectValue::EffectValue(const ClassValue* v, EffectTarget* t)
    : below(nullptr), above(nullptr), next(nullptr), value(v), target(t), owner(nullptr), hold(0) {
  // The storage is laid out for the value's type, so the destructor has to reset it with the same
  // type and memory category.
  data.setup(&v->getType(), MEM_MAIN);
}

EffectValue::~EffectValue() { data.reset(&value->getType(), MEM_MAIN); }

// ---------------------------------------------------------------------------
// EffectMap

EffectMap::EffectMap() : m_preload(true), m_duration(-1.0f), m_file(kNoFile) {}

EffectMap::~EffectMap() { _releaseAsset(); }

// Safe to repeat, since an empty handle returns at once. With the factory gone and the node not
// orphaned, the handle is only cleared.
void EffectMap::_releaseAsset() {
  if (m_asset.isEmpty()) return;
  if (m_asset.node->flags & AssetNode::FLAG_ORPHAN) {
    // The factory went first: only the node is left to free.
    AssetFactory::_releaseOrphan(&m_asset);
  } else if (EffectsFactory::get()) {
    m_asset.release();
  }
  m_asset.node = nullptr;
  m_asset.count = 0;
}

// The file is recorded before anything can fail, so _createInstance can try the load again later
// from m_file. The old asset is released even when the new file is invalid.
void EffectMap::setFile(HX_FILE_REF file) {
  m_file = file;
  _releaseAsset();
  if (!File::valid(file)) return;
  AssetFactory* factory = EffectsFactory::get();
  if (!factory) {
    TW_LOG_ERROR("^Y%s^^: no effects factory.\f", getName());
    return;
  }
  Effect::Info* info = new Effect::Info(file);
  if (!info) return;
  factory->create(info, &m_asset);
}

Effect* EffectMap::getEffect() const {
  Asset* asset = m_asset.getAsset();
  return asset ? static_cast<Effect*>(asset) : nullptr;
}

// Each instance made here accounts for one reference on m_asset, which _destroyInstance gives
// back. Null means no target, no loadable effect, a refused duplicate or a failed instantiation.
Effect::Instance* EffectMap::_createInstance(EffectTarget* target, const char* name, unsigned int seed) {
  if (!target) return nullptr;
  Effect* effect = getEffect();
  if (effect) {
    // The limit holds per map and target: an instance that is stopped or done no longer blocks a
    // new one, and another map may play the same effect.
    if (!effect->m_allowMultiple) {
      for (Effect::Instance* i = target->getFirstEffect(); i; i = i->getNextOnTarget())
        if (i->getMap() == this && !i->isDone() && !i->isStopped()) return nullptr;
    }
    m_asset.addRef();
  } else {
    // Not loaded yet: this request holds the instance's reference.
    if (!File::valid(m_file)) return nullptr;
    setFile(m_file);
    effect = getEffect();
    if (!effect) return nullptr;
  }
  Effect::Instance* instance = effect->createInstance(target, this, name, seed);
  if (!instance) {
    // The reference taken for this instance goes back, as no instance will exist to return it.
    if (AssetFactory* f = effect->getFactory()) f->removeReference(&m_asset);
    return nullptr;
  }
  // A map length stretches the instance to last that many seconds.
  const float computed = instance->getComputedDuration();
  // The factor is computed length over wanted length: a 2 second effect with a map duration of 4
  // gets 2 / 4 = 0.5 and runs at half speed. Unbounded effects (-1) and empty ones (0) are left
  // alone.
  if (m_duration > 0.0f && computed > 0.0f) instance->m_timeScale *= computed / m_duration;
  return instance;
}

void EffectMap::_destroyInstance(Effect::Instance* instance) {
  if (!instance) return;
  // Cleared first because destroy() goes through the map while the instance has one, which would
  // lead back here.
  instance->m_map = nullptr;
  AssetFactory* factory = nullptr;
  if (Effect* effect = getEffect()) factory = effect->getFactory();
  instance->destroy();
  // The reference is dropped only after the instance is gone, since its items belong to the effect
  // that the reference keeps loaded.
  if (factory && !m_asset.isEmpty()) factory->removeReference(&m_asset);
}

// ---------------------------------------------------------------------------
// EffectTarget

EffectTarget::EffectTarget() : m_items(nullptr), m_effects(nullptr), m_values(nullptr) {}

EffectTarget::~EffectTarget() {
  // Instances without a map may still play here when the target was deleted
  // without destroy(); they cannot outlive it.
  while (Effect::Instance* e = m_effects) {
    // Unlinking before destroy() moves m_effects on, so the loop makes progress whatever destroy()
    // does with an instance that has no target.
    _removeEffect(e);
    e->destroy();
  }
  while (EffectItem::Instance* item = m_items) {
    _removeItem(item);
    item->destroy();
  }
  for (EffectValue* base = m_values; base; base = base->next) {
    while (EffectValue* r = base->above) {
      // An owned record is also on its effect instance's list, so the owner must unlink and free
      // it; an ownerless one is taken off the stack here.
      if (r->owner) {
        r->owner->_removeValue(r);
      } else {
        base->above = r->above;
        if (r->above) r->above->below = base;
        delete r;
      }
    }
  }
  // The bases go last, once nothing is stacked on them. The originals are not written back, as the
  // target itself is going away.
  while (EffectValue* base = m_values) {
    m_values = base->next;
    delete base;
  }
}

// Effects end before the tree does, because the maps they give their references back to are
// children of this target.
void EffectTarget::destroy() {
  while (Effect::Instance* e = m_effects) {
    _removeEffect(e);
    e->destroy();
  }
  objNamedTree::destroy();
}

// New instances go to the head of the list, so the newest comes first. The hook runs only when the
// list was empty, after the instance is linked and has its target.
void EffectTarget::_addEffect(Effect::Instance* instance) {
  const bool wasEmpty = m_effects == nullptr;
  instance->m_nextOnTarget = m_effects;
  m_effects = instance;
  instance->m_target = this;
  if (wasEmpty) _onHasEffects();
}

// Walks the links rather than the nodes, so the head needs no special case. An instance that is
// not listed here keeps its target.
void EffectTarget::_removeEffect(Effect::Instance* instance) {
  for (Effect::Instance** link = &m_effects; *link; link = &(*link)->m_nextOnTarget) {
    if (*link == instance) {
      *link = instance->m_nextOnTarget;
      instance->m_nextOnTarget = nullptr;
      instance->m_target = nullptr;
      return;
    }
  }
}

// Unlike _addEffect, this does not set m_target, so the caller must have done so.
void EffectTarget::_addItem(EffectItem::Instance* instance) {
  const bool wasEmpty = m_items == nullptr;
  instance->m_nextItem = m_items;
  m_items = instance;
  if (wasEmpty) _onHasEffectItems();
}

void EffectTarget::_removeItem(EffectItem::Instance* instance) {
  for (EffectItem::Instance** link = &m_items; *link; link = &(*link)->m_nextItem) {
    if (*link == instance) {
      *link = instance->m_nextItem;
      instance->m_nextItem = nullptr;
      instance->m_target = nullptr;
      return;
    }
  }
}

EffectValue* EffectTarget::_findBaseValue(const ClassValue* value) const {
  for (EffectValue* b = m_values; b; b = b->next)
    if (b->value == value) return b;
  return nullptr;
}

// Each changed value has one base record, linked through next, that keeps the original; effect
// records stack on it through above and below. The original is read only when the base is made,
// since later reads would return what effects have written.
EffectValue* EffectTarget::_addValue(const ClassValue* value) {
  if (!value) return nullptr;
  EffectValue* base = _findBaseValue(value);
  if (!base) {
    base = new EffectValue(value, this);
    if (!base) return nullptr;
    value->get(this, &base->data, ~0u, MEM_MAIN);
    const bool wasEmpty = m_values == nullptr;
    base->next = m_values;
    m_values = base;
    if (wasEmpty) _onHasEffectValues();
  }
  EffectValue* record = new EffectValue(value, this);
  if (!record) return nullptr;
  EffectValue* top = base->top();
  top->above = record;
  record->below = top;
  return record;
}

// Shows the topmost active record of each stack, or the original when none is active. With
// original 1.0, A at 0.5 and B at 0.2 on top, 0.2 is written; if B is inactive, 0.5; once both
// records are gone, 1.0 returns and the base is freed.
void EffectTarget::_applyValues() {
  EffectValue** link = &m_values;
  while (EffectValue* base = *link) {
    if (!base->above) {
      // The last effect on this value is gone: the original comes back.
      base->value->set(this, base->data.data);
      *link = base->next;
      delete base;
      continue;
    }
    const EffectValue* shown = base;
    for (const EffectValue* r = base->top(); r != base; r = r->below) {
      if (r->isActive()) {
        shown = r;
        break;
      }
    }
    base->value->set(this, shown->data.data);
    // Only a kept base moves the link on; after a removal the link already leads to the next base.
    link = &base->next;
  }
}

void EffectTarget::_stepEffects(const DeltaTime& dt) {
  if (m_effects) {
    ClassPtr<Effect::Instance> next;
    for (Effect::Instance* e = m_effects; e;) {
      // The successor is read before the step, since a step can end e and leaving the list clears
      // its link. Effects added during the pass join at the head and wait for the next one.
      next = e->m_nextOnTarget;
      e->update(dt);
      e = next.get();
    }
  }
  // Values are written once, after all instances have stepped, so the stacks are settled by then.
  if (m_values) _applyValues();
}

void EffectTarget::_removeFinishedEffects() {
  for (Effect::Instance* e = m_effects; e;) {
    Effect::Instance* next = e->m_nextOnTarget;
    if (e->isDone()) e->destroy();
    e = next;
  }
}

Effect::Instance* EffectTarget::addEffect(const char* mapName, const char* instanceName) {
  if (!mapName || !*mapName) return nullptr;
  EffectMap* map = static_cast<EffectMap*>(_find(mapName, &EffectMap::s_typeInfo, this, nullptr));
  if (!map) return nullptr;
  Effect::Instance* instance = map->_createInstance(this, instanceName, 0);
  if (!instance) return nullptr;
  // Stepping and applying at once makes the new effect's values show without waiting for the next
  // _stepEffects.
  instance->update(DeltaTime(0.0f, 1.0f));
  _applyValues();
  return instance;
}

// A null or empty name is no filter, so with both empty every instance that has a map matches.
// Instances without a map are never touched. Without destroyNow, matches are only stopped and stay
// listed until they finish.
void EffectTarget::_removeEffect(const char* effectName, const char* instanceName, bool destroyNow) {
  const bool byEffect = effectName && *effectName;
  const bool byInstance = instanceName && *instanceName;
  for (Effect::Instance* e = m_effects; e;) {
    Effect::Instance* next = e->m_nextOnTarget;
    EffectMap* map = e->getMap();
    bool match = map != nullptr;
    if (match && byEffect) match = namesMatch(map->getName(), effectName);
    // An instance given an empty name matches any requested name, while one given no name at all
    // matches none.
    if (match && byInstance) match = e->hasName() && (!*e->getName() || namesMatch(e->getName(), instanceName));
    if (match) {
      if (destroyNow) e->destroy();
      else e->stop();
    }
    e = next;
  }
}

// Counts listed instances that have a map, including done ones not yet removed. Empty names filter
// nothing, and the flags leave out paused or stopped instances independently.
unsigned int EffectTarget::countEffects(const char* effectName, const char* instanceName,
                                        unsigned short flags) const {
  const bool byEffect = effectName && *effectName;
  const bool byInstance = instanceName && *instanceName;
  unsigned int count = 0;
  for (Effect::Instance* e = m_effects; e; e = e->m_nextOnTarget) {
    EffectMap* map = e->getMap();
    if (!map) continue;
    if (byEffect && !namesMatch(map->getName(), effectName)) continue;
    if (byInstance && !(e->hasName() && namesMatch(e->getName(), instanceName))) continue;
    if ((flags & COUNT_SKIP_PAUSED) && e->isPaused()) continue;
    if ((flags & COUNT_SKIP_STOPPED) && e->isStopped()) continue;
    ++count;
  }
  return count;
}

// Uses the same lookup as addEffect; true says that a map is found, not that its effect is loaded.
bool EffectTarget::isEffectMapped(const char* mapName) const {
  if (!mapName || !*mapName) return false;
  return _find(mapName, &EffectMap::s_typeInfo, this, nullptr) != nullptr;
}

bool EffectTarget::addEffectMap(EffectMap* map) { return map && _addChild(map, nullptr); }

// stop() leaves instances on the list, so it can be walked directly. The recursion goes through
// children that are targets themselves; a target below any other kind of child is not reached.
void EffectTarget::removeAllEffects(bool descendants) {
  for (Effect::Instance* e = m_effects; e; e = e->m_nextOnTarget) e->stop();
  if (!descendants) return;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (c->getClass()->isA(&EffectTarget::s_typeInfo)) static_cast<EffectTarget*>(c)->removeAllEffects(true);
}

// Each destroy() takes the head off the list, which is what ends the loop.
void EffectTarget::destroyAllEffects(bool descendants) {
  while (Effect::Instance* e = m_effects) e->destroy();
  if (!descendants) return;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (c->getClass()->isA(&EffectTarget::s_typeInfo)) static_cast<EffectTarget*>(c)->destroyAllEffects(true);
}

void EffectTarget::_destroyInstances(const EffectMap* map) {
  for (Effect::Instance* e = m_effects; e;) {
    Effect::Instance* next = e->m_nextOnTarget;
    if (e->getMap() == map) e->destroy();
    e = next;
  }
}

// A map's instances must end while the map is still in place, because their destruction runs
// through it to return the references.
void EffectTarget::_removeChild(objNode* child) {
  if (child && child->getParent() == this && child->getClass()->isA(&EffectMap::s_typeInfo))
    _destroyInstances(static_cast<EffectMap*>(child));
  objNamedTree::_removeChild(child);
}

void EffectTarget::_copyValue(const ValueTableEntry* entry, objSerial* destination, unsigned int flags) {
  if (entry && entry->value && destination) {
    if (const EffectValue* base = _findBaseValue(entry->value)) {
      // Copies show the value as it was before effects changed it.
      entry->value->set(destination, base->data.data);
      return;
    }
  }
  objNamedTree::_copyValue(entry, destination, flags);
}

// Playing instances are run-time state tied to this target, so a copy starts without them.
bool EffectTarget::_canCopyChild(objSerial* child, unsigned int flags) {
  if (child && child->getClass()->isA(&EffectObject::Instance::s_typeInfo)) return false;
  return objNamedTree::_canCopyChild(child, flags);
}
