// Effects: data-defined behaviours over time. The common base of effects and
// effect items (EffectObject), the item base (EffectItem), the effect asset
// (Effect) with its instance and the effect events. An effect is loaded once
// into a tree of items and shared; playing it on a target makes an instance
// tree that mirrors the items and runs on the target's clock.
#pragma once

#include "math/RandomState.h"
#include "platform/asset/Asset.h"
#include "platform/effect/DeltaTime.h"
#include "platform/event/EventHandler.h"
#include "platform/object/objNamedNode.h"

class EffectTarget;
class EffectMap;
class EffectValue;
class Effect;
class EffectItem;

// Base of Effect and of every effect item.
class EffectObject : public objNamedTree {
  HX_CLASS(EffectObject)
public:
  class Data;

  // Base of every instance: the target acted on, its own clock and two flags.
  // Children are sub-instances, kept in start-time order.
  class Instance : public objTree {
    HX_CLASS(Instance)
  public:
    enum { FLAG_STARTED = 1, FLAG_DONE = 2 };

    Instance() : m_target(nullptr), m_time(0.0f), m_flags(0) {}

    EffectTarget* getTarget() const { return m_target; }
    float getTime() const { return m_time; }
    bool isStarted() const { return (m_flags & FLAG_STARTED) != 0; }
    // Done: finished; the parent removes it at its next step.
    bool isDone() const { return (m_flags & FLAG_DONE) != 0; }

    // Start offset in the parent's clock (base 0).
    virtual float getStartTime() const { return 0.0f; }
    // Length in seconds; -1 unbounded (base 0).
    virtual float getDuration() const { return 0.0f; }
    virtual void start() { m_flags |= FLAG_STARTED; }
    virtual bool isStopped() const { return false; }
    virtual bool isPaused() const { return false; }
    // One step: adjust a copy of dt, advance the clock, then _update,
    // _updateSubInstances and _postUpdate with the copy.
    virtual void update(const DeltaTime& dt);
    virtual void _adjustDelta(DeltaTime&) {}
    virtual void _update(const DeltaTime&) {}
    // Removes done children, steps started ones and starts those that are due.
    virtual void _updateSubInstances(const DeltaTime& dt);
    // End-of-duration and no-children-left handling.
    virtual void _postUpdate(const DeltaTime& dt);
    // Set-up after the instance joined its parent; false refuses it.
    virtual bool _setup() { return true; }
    virtual void _onSubInstanceStart(Instance*) {}
    virtual void _onSubInstanceFinished(Instance*) {}
    virtual void _onDurationOver(const DeltaTime&) {}
    virtual void _onSubInstancesFinished() {}
    // The target handed to the children (base: this instance's target).
    virtual EffectTarget* _getSubTarget() { return m_target; }
    virtual void _setupData(Data*) {}

    // Adds child before the first child that starts later than it.
    void addInstance(Instance* child);
    // Children are sub-instances only: every step casts them to Instance, so
    // any other class (an item or a style read from a file, say) is refused.
    bool _addChild(objNode* child, objNode* after) override;
    // The clock advance and the three step hooks, without _adjustDelta.
    void _updateInstance(const DeltaTime& dt);

    EffectTarget* m_target;
    float m_time;
    unsigned char m_flags;
  };

  // Base of per-instance item data.
  class Data : public Object {
    HX_CLASS(Data)
  public:
    Data() {}
  };

  EffectObject() {}

  // Instantiates this object under parent on target at time (in the parent's
  // clock): allocate, set up, add to the parent, _setup, sub-instances. Null
  // when any step refuses.
  Instance* createInstance(Instance* parent, EffectTarget* target, float time);

  virtual Instance* _allocateInstance() const;
  virtual bool _setupInstance(Instance* instance, Instance* parent, EffectTarget* target, float time);
  // Instantiates the item children (except child-mapped ones); skips failures.
  virtual bool _createSubInstances(Instance* instance, float time) const;
  virtual EffectTarget* _getTarget(EffectTarget* target) const { return target; }
  virtual Data* _allocateData() const { return nullptr; }
};

// Base of effect items; a plain item finishes at its first step.
class EffectItem : public EffectObject {
  HX_CLASS(EffectItem)
public:
  class Data;

  class Instance : public EffectObject::Instance {
    HX_CLASS(Instance)
  public:
    Instance() : m_item(nullptr), m_effect(nullptr), m_startTime(0.0f), m_nextItem(nullptr) {}
    // Leaves its target's item list.
    ~Instance() override;

    float getStartTime() const override { return m_startTime; }
    bool isStopped() const override;
    bool isPaused() const override;
    void _update(const DeltaTime& dt) override { finish(dt.step); }
    // Stops, then destroys the node and its sub-tree.
    void destroy() override;
    virtual void finish(float step);
    // Marks the instance done.
    virtual void stop();

    const EffectItem* getItem() const { return m_item; }
    // The root Effect::Instance (typed; defined after Effect).
    auto getEffect() const;
    // The generator every draw of the instance uses.
    RandomState& getRandomState() const;

    const EffectItem* m_item;
    EffectObject::Instance* m_effect;  // the root Effect::Instance
    float m_startTime;
    Instance* m_nextItem;              // link of the target's item list
  };

  class Data : public EffectObject::Data {
    HX_CLASS(Data)
  public:
    Data() : m_item(nullptr), m_next(nullptr) {}
    const EffectItem* m_item;
    Data* m_next;
  };

  EffectItem() {}

  EffectObject::Instance* _allocateInstance() const override;
  bool _setupInstance(EffectObject::Instance* instance, EffectObject::Instance* parent, EffectTarget* target,
                      float time) override;
  // Start offset of a new item instance (base 0).
  virtual float _getStartTime(EffectItem::Instance*) const { return 0.0f; }
};

// The root of an effect file and a shared asset.
class Effect : public EffectObject, public Asset {
  HX_CLASS(Effect)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // The random state every effect instance draws from (and the seeds of
  // instances started without one): the effects' own, so what plays and
  // for how long leaves the simulation's numbers as they were. The program
  // seeds it with its own seed; a city reseeds it when it starts or loads.
  static RandomState& randomState();
  // Seeds randomState() from `from`, which it leaves as it is.
  static void seedRandom(const RandomState& from);

  // The asset description: the effect file.
  class Info : public AssetInfo {
    HX_CLASS(Info)
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    Info() : m_file(kNoFile) {}
    explicit Info(HX_FILE_REF file) : m_file(file) {}
    // Loads the file as an Effect; null when missing or of another class.
    Asset* _allocate() override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;

    HX_FILE_REF m_file;
  };

  // A playing effect.
  class Instance : public EffectObject::Instance, public EventHandler {
    HX_CLASS(Instance)
  public:
    enum { FX_STOPPED = 1, FX_PAUSED = 2, FX_FINISHED_SENT = 4 };

    Instance();
    ~Instance() override;

    // Clears paused.
    void play() { m_fxFlags &= (unsigned char)~FX_PAUSED; }
    void pause() { m_fxFlags |= FX_PAUSED; }
    // No new cycles; items that would start after the end are dropped.
    void stop();
    // Leaves the target, goes through the map when it has one, then gives back
    // its records and item data and deletes the tree.
    void destroy() override;
    // Moves to a fraction (dt.step, 0..1) of the duration; false while looping
    // unstopped or unbounded.
    bool setCurrentOffset(DeltaTime& dt);

    float getDuration() const override;
    bool isStopped() const override { return (m_fxFlags & FX_STOPPED) != 0; }
    bool isPaused() const override { return (m_fxFlags & FX_PAUSED) != 0; }
    void update(const DeltaTime& dt) override;
    void _adjustDelta(DeltaTime& dt) override;
    void _update(const DeltaTime& dt) override;
    void _postUpdate(const DeltaTime& dt) override;
    void _onDurationOver(const DeltaTime& dt) override;
    void _onSubInstancesFinished() override;

    // The item data of an item, or null.
    EffectItem::Data* getItemData(const EffectObject* item) const;
    // The instance's record for a value of a target (claimed on first use).
    EffectValue* _addValue(const ClassValue* value, EffectTarget* target);
    // Gives a record back: off the list and the stack, then freed.
    void _removeValue(EffectValue* record);
    // duration = the latest end of the child item instances (-1 unbounded).
    void _calculateDuration();

    EffectMap* getMap() const { return m_map; }
    const Effect* getEffectObject() const { return m_effect; }
    // The instance name (a copy of the caller's text), or null when none was given.
    const char* getName() const override { return m_name ? m_name : ""; }
    bool hasName() const { return m_name != nullptr; }
    void setInstanceName(const char* name);
    float getTimeScale() const { return m_timeScale; }
    float getComputedDuration() const { return m_duration; }
    unsigned int getSeed() const { return m_seed; }
    RandomState& getRandomState() const { return *m_random; }
    Instance* getNextOnTarget() const { return m_nextOnTarget; }
    EffectValue* getFirstValue() const { return m_values; }

    EffectMap* m_map;
    char* m_name;
    const Effect* m_effect;
    EffectValue* m_values;
    float m_timeScale;
    float m_duration;
    unsigned char m_fxFlags;
    unsigned int m_seed;
    RandomState* m_random;
    EffectItem::Data* m_itemData;
    Instance* m_nextOnTarget;
    Instance* m_prevOfEffect;  // links of the effect's list of live instances
    Instance* m_nextOfEffect;

    // Destroys the item data list.
    void _destroyItemData();

  private:
    // Sends fxFinished once; done when no items are left and not paused.
    // False when a listener destroyed the instance.
    bool _finished();
  };

  Effect();
  // Instances still playing lose their items (which belong to this tree) and
  // end at their next step: an effect never leaves instances pointing into it.
  ~Effect() override;
  // Ends the playing instances' items first, then the tree.
  void destroy() override;

  // A new instance on target (seed 0: drawn from the engine generator); the
  // target lists it. Null without a target.
  Instance* createInstance(EffectTarget* target, EffectMap* map, const char* name, unsigned int seed) const;

  EffectObject::Instance* _allocateInstance() const override;
  // Replaces the instance's item data by fresh data of every item.
  void _createItemData(Instance* instance) const;
  // Seed, time scale, item data and sub-instances at time.
  void _setupInstance(Instance* instance, unsigned int seed, float time) const;

  float m_timescale[2];
  bool m_loop;
  bool m_allowMultiple;

private:
  friend class Instance;
  void _detachInstances();
  mutable Instance* m_instances;  // live instances of this effect
};

inline auto EffectItem::Instance::getEffect() const { return static_cast<Effect::Instance*>(m_effect); }
inline RandomState& EffectItem::Instance::getRandomState() const { return getEffect()->getRandomState(); }

// Base of effect events.
class fxEvent : public Event {
  HX_CLASS(fxEvent)
public:
  explicit fxEvent(Effect::Instance* source = nullptr) : m_source(source) {}
  Effect::Instance* getSource() const { return m_source; }

private:
  Effect::Instance* m_source;
};

// Sent once when an effect instance finishes; the source is the instance.
class fxFinished : public fxEvent {
  HX_CLASS(fxFinished)
public:
  explicit fxFinished(Effect::Instance* source = nullptr) : fxEvent(source) {}
};

// A draw of a float range [a, b] from the generator (equal bounds: no draw).
float fxDrawRange(const float range[2], RandomState& state);
