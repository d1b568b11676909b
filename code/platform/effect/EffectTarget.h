// Objects that play effects (EffectTarget), the named links from a target to
// its effect files (EffectMap), and the value records through which effects
// change a target's named values and give them back (EffectValue).
#pragma once

#include "platform/effect/Effect.h"
#include "platform/reflect/ClassValue.h"

// One record of a value's stack. A base record holds the target's own value
// (below null); a stacked record holds one effect instance's version of it.
// The target shows the topmost active record, or the base value when none is.
class EffectValue {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  enum : unsigned short { HOLD_MASK = 0x7FFF, ACTIVE = 0x8000 };

  EffectValue(const ClassValue* value, EffectTarget* target);
  // Releases the value data.
  ~EffectValue();
  EffectValue(const EffectValue&) = delete;
  EffectValue& operator=(const EffectValue&) = delete;

  bool isBase() const { return below == nullptr; }
  bool isActive() const { return (hold & ACTIVE) != 0; }
  void setActive(bool on) { hold = on ? (unsigned short)(hold | ACTIVE) : (unsigned short)(hold & HOLD_MASK); }
  unsigned short getHoldCount() const { return hold & HOLD_MASK; }
  void addHold() {
    if ((hold & HOLD_MASK) != HOLD_MASK) ++hold;
  }
  void removeHold() {
    if (hold & HOLD_MASK) --hold;
  }
  // The record at the top of this record's stack.
  EffectValue* top() {
    EffectValue* r = this;
    while (r->above) r = r->above;
    return r;
  }

  ValueData data;
  EffectValue* below;           // null for a base record
  EffectValue* above;
  EffectValue* next;            // base: next base record of the target; stacked: next record of the owner
  const ClassValue* value;      // the value animated
  EffectTarget* target;         // the target whose value it is
  Effect::Instance* owner;      // stacked records: the owning instance
  unsigned short hold;          // hold count (low 15 bits) and active mark (bit 15)
};

// A named link from a target to an effect file.
class EffectMap : public objNamedNode {
  HX_CLASS(EffectMap)
public:
  EffectMap();
  // Releases the map's reference while the effects factory exists.
  ~EffectMap() override;

  // Stores the file and requests its effect from the effects factory (the
  // old reference is released first); an invalid file leaves no effect.
  void setFile(HX_FILE_REF file);
  HX_FILE_REF getFile() const { return m_file; }
  // The loaded effect, or null.
  Effect* getEffect() const;
  // A new instance of the map's effect on target; null when there is no
  // effect, or when AllowMultiple is off and the target plays one already.
  Effect::Instance* _createInstance(EffectTarget* target, const char* name, unsigned int seed);
  // Clears the instance's map, destroys it and drops its reference.
  void _destroyInstance(Effect::Instance* instance);

  bool m_preload;
  float m_duration;
  HX_FILE_REF m_file;
  AssetRef m_asset;

private:
  void _releaseAsset();
};

// An object that plays effects and whose values effects may change.
class EffectTarget : public objNamedTree {
  HX_CLASS(EffectTarget)
public:
  EffectTarget();
  // Destroys the item instances acting on it, gives back every stacked
  // record and frees the base records. (destroy() ends the effect instances.)
  ~EffectTarget() override;

  // Plays the effect of the map found by name below this target; the new
  // instance has taken its first step (of 0) and its values show. Null when
  // no map, no effect, or a refused second instance.
  Effect::Instance* addEffect(const char* mapName, const char* instanceName = nullptr);
  // Stops the matching instances (they finish on their own).
  void removeEffect(const char* effectName, const char* instanceName = nullptr) {
    _removeEffect(effectName, instanceName, false);
  }
  // Destroys the matching instances at once.
  void destroyEffect(const char* effectName, const char* instanceName = nullptr) {
    _removeEffect(effectName, instanceName, true);
  }
  void removeAllEffects(bool descendants);
  void destroyAllEffects(bool descendants);
  enum { COUNT_SKIP_PAUSED = 1, COUNT_SKIP_STOPPED = 2 };
  unsigned int countEffects(const char* effectName, const char* instanceName, unsigned short flags) const;
  bool isEffectMapped(const char* mapName) const;
  // Adds the map as the last child.
  bool addEffectMap(EffectMap* map);

  // Once a frame: destroy done instances first, step the rest later. A
  // target with neither effects nor animated values has nothing to step.
  void _updateEffects(const DeltaTime& dt) {
    if (hasEffectWork()) _stepEffects(dt);
  }
  void _stepEffects(const DeltaTime& dt);
  void _removeFinishedEffects();
  // Writes every animated value (or its base value, freeing unused bases).
  void _applyValues();

  void _addEffect(Effect::Instance* instance);
  void _removeEffect(Effect::Instance* instance);
  void _removeEffect(const char* effectName, const char* instanceName, bool destroy);
  void _addItem(EffectItem::Instance* instance);
  void _removeItem(EffectItem::Instance* instance);
  // A new stacked record on the value's stack (the base record made first).
  EffectValue* _addValue(const ClassValue* value);

  Effect::Instance* getFirstEffect() const { return m_effects; }
  // Whether _updateEffects has anything to step.
  bool hasEffectWork() const { return m_effects || m_values; }
  EffectItem::Instance* getFirstItem() const { return m_items; }
  // The base record of a value, or null when no effect touches it.
  EffectValue* _findBaseValue(const ClassValue* value) const;

  void destroy() override;
  void _removeChild(objNode* child) override;
  void _copyValue(const ValueTableEntry* entry, objSerial* destination, unsigned int flags) override;
  bool _canCopyChild(objSerial* child, unsigned int flags) override;

  // Called when the first item instance, or effect instance, joins an empty list.
  virtual void _onHasEffectItems() {}
  virtual void _onHasEffects() {}
  // Called when the first animated value joins the target's empty list.
  virtual void _onHasEffectValues() {}

private:
  void _destroyInstances(const EffectMap* map);

  EffectItem::Instance* m_items;
  Effect::Instance* m_effects;
  EffectValue* m_values;
};
