// Items that play their children together: all at once (eiGroup), several
// copies at once (eiCloneGroup) or one chosen at random (eiRandomGroup).
#pragma once

#include "platform/effect/eiTargeted.h"

// Plays its children at once; with Loop, again when the longest one ends.
class eiGroup : public eiTargeted {
  HX_CLASS(eiGroup)
public:
  class Instance : public eiTargeted::Instance {
    HX_CLASS(Instance)
  public:
    Instance() : m_duration(0.0f) {}
    float getDuration() const override { return m_duration; }
    void _update(const DeltaTime&) override {}
    bool _setup() override;
    void _onSubInstanceFinished(EffectObject::Instance* sub) override;
    void _onDurationOver(const DeltaTime&) override;
    void _onSubInstancesFinished() override { finish(0.0f); }

    float m_duration;
    ClassPtr<EffectItem::Instance> m_last;  // the sub-instance that ends last (looping groups)
  };

  eiGroup() : m_loop(false) {}
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  bool _createSubInstances(EffectObject::Instance* instance, float time) const override;

  bool m_loop;

protected:
  // Instantiates one child under the group and accounts for its duration.
  void _addSub(Instance* group, const EffectObject* child, float time) const;
};

// A group that plays a drawn number of copies of its children.
class eiCloneGroup : public eiGroup {
  HX_CLASS(eiCloneGroup)
public:
  class Instance : public eiGroup::Instance {
    HX_CLASS(Instance)
  public:
    Instance() {}
  };

  eiCloneGroup() : m_cloneCount{1u, 1u} {}
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  bool _createSubInstances(EffectObject::Instance* instance, float time) const override;

  unsigned int m_cloneCount[2];
};

// A group that plays one child chosen at random.
class eiRandomGroup : public eiGroup {
  HX_CLASS(eiRandomGroup)
public:
  class Instance : public eiGroup::Instance {
    HX_CLASS(Instance)
  public:
    Instance() {}
  };
  // The child chosen last, per effect instance (only with NoRepeat).
  class Data : public EffectItem::Data {
    HX_CLASS(Data)
  public:
    Data() : m_previous(nullptr) {}
    const EffectObject* m_previous;
  };

  eiRandomGroup() : m_noRepeat(false) {}
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  bool _createSubInstances(EffectObject::Instance* instance, float time) const override;
  EffectObject::Data* _allocateData() const override;

  bool m_noRepeat;
};
