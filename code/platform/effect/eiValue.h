// Value items: eiValue claims one named value of its target for the life of
// the item; eiValueAnim animates it through a chain of keyframes, optionally
// shaped by an interpolator (Bezier) and limited to chosen array elements.
#pragma once

#include "platform/effect/eiTargeted.h"

class EffectValue;
class ClassValue;

// Claims a named value of its target (through the effect instance's record).
class eiValue : public eiTargeted {
  HX_CLASS(eiValue)
public:
  class Instance : public eiTargeted::Instance {
    HX_CLASS(Instance)
  public:
    Instance() : m_value(nullptr), m_record(nullptr) {}
    // Marks started; takes over the value showing under the record.
    void start() override;
    // Claims the record: false without a value name, value or record.
    bool _setup() override;
    // Lets go of the record, then stops.
    void stop() override;
    // The value data showing under this instance's record.
    const ValueData* _getTopValue() const;

    const ClassValue* m_value;
    EffectValue* m_record;
  };

  eiValue() : m_valueName(nullptr) {}
  ~eiValue() override;
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }

  char* m_valueName;
};

// Animates the claimed value through its eiKeyframe children.
class eiValueAnim : public eiValue {
  HX_CLASS(eiValueAnim)
public:
  // One element of an array value to animate.
  class ValueIndex : public objNode {
    HX_CLASS(ValueIndex)
  public:
    ValueIndex() : m_index(0) {}
    unsigned int m_index;
  };

  // Shapes a blend between two values.
  class Interpolator : public objTree {
    HX_CLASS(Interpolator)
  public:
    // A control of a transition (a keyframe's In or Out child).
    class Control : public objNamedTree {
      HX_CLASS(Control)
    public:
      Control() {}
    };
    Interpolator() {}
    // The value at fraction t between a and b, with the leaving and entering controls.
    virtual float interpolate(float t, float a, float b, const Control* leaving, const Control* entering) const = 0;
  };

  // A cubic curve from a to b whose inner points lie at fractions of the way.
  class Bezier : public Interpolator {
    HX_CLASS(Bezier)
  public:
    class Control : public Interpolator::Control {
      HX_CLASS(Control)
    public:
      Control() : m_value(0.0f) {}
      float m_value;
    };
    Bezier() {}
    float interpolate(float t, float a, float b, const Interpolator::Control* leaving,
                      const Interpolator::Control* entering) const override;
  };

  class Instance : public eiValue::Instance {
    HX_CLASS(Instance)
  public:
    Instance() : m_duration(0.0f) {}
    float getDuration() const override { return m_duration; }
    void _update(const DeltaTime&) override {}
    bool _setup() override;
    void _onDurationOver(const DeltaTime&) override { finish(0.0f); }
    void _onSubInstancesFinished() override { finish(0.0f); }

    // A keyframe entering its out phase with `left` seconds to go: the current
    // keyframe makes the next batch start at its end.
    void keyframeOut(EffectItem::Instance* keyframe, float left);
    // Writes the blend at fraction f of from and to into the record and marks it active.
    void interpolate(float f, const ValueData* from, const ValueData* to, const Interpolator::Control* leaving,
                     const Interpolator::Control* entering);

    float m_duration;
    ClassPtr<EffectItem::Instance> m_current;  // the keyframe at which the next batch continues
  };

  eiValueAnim() : m_loop(false), m_interpolator(nullptr), m_indexCount(0) {}
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  // Creates the next batch of keyframes, chained one after another from time.
  bool _createSubInstances(EffectObject::Instance* instance, float time) const override;
  bool _addChild(objNode* child, objNode* after) override;
  void _removeChild(objNode* child) override;

  unsigned int getIndexCount() const { return m_indexCount; }

  bool m_loop;
  Interpolator* m_interpolator;
  unsigned int m_indexCount;
};
