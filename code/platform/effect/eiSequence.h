// Items that play their children one after another: in order (eiSequence)
// or in a shuffled order drawn again each pass (eiRandomSequence).
#pragma once

#include "common/List.h"
#include "platform/effect/eiTargeted.h"

// Plays its children one after another.
class eiSequence : public eiTargeted {
  HX_CLASS(eiSequence)
public:
  class Instance : public eiTargeted::Instance {
    HX_CLASS(Instance)
  public:
    Instance() : m_duration(0.0f) {}
    float getDuration() const override { return m_duration; }
    void _update(const DeltaTime&) override {}
    bool _setup() override;
    void _onSubInstanceStart(EffectObject::Instance* sub) override;
    void _onSubInstanceFinished(EffectObject::Instance* sub) override;
    void _onDurationOver(const DeltaTime&) override { finish(0.0f); }
    void _onSubInstancesFinished() override { finish(0.0f); }

    float m_duration;
    ClassPtr<EffectItem::Instance> m_current;  // where the next batch continues
  };

  eiSequence() : m_loop(false) {}
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  bool _createSubInstances(EffectObject::Instance* instance, float time) const override;

  bool m_loop;

protected:
  // Creates one batch over entries (the children or a shuffled order) from
  // index `from`, one after another from time on; hadCurrent tells whether
  // the sequence continues an earlier batch.
  bool _runBatch(Instance* sequence, float time, const EffectObject* const* entries, int count, int from,
                 bool hadCurrent) const;
};

// A sequence over its children in a shuffled order, drawn again each pass.
class eiRandomSequence : public eiSequence {
  HX_CLASS(eiRandomSequence)
public:
  class Instance : public eiSequence::Instance {
    HX_CLASS(Instance)
  public:
    Instance() {}
    List<const EffectObject*, 0> m_order;
  };
  class Data : public EffectItem::Data {
    HX_CLASS(Data)
  public:
    Data() : m_previous(nullptr) {}
    const EffectObject* m_previous;
  };

  eiRandomSequence() : m_noRepeat(false) {}
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  bool _createSubInstances(EffectObject::Instance* instance, float time) const override;
  EffectObject::Data* _allocateData() const override;
  // Shuffles the direct eiTargeted children into the instance's order.
  void _buildRandomList(Instance* instance) const;

  bool m_noRepeat;
};
