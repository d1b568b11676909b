// Keyframes: one stop of a value animation that brings the value in to its
// target, holds it, and leads it out to the next keyframe or back to the
// value underneath. Targets are exact or drawn; modes replace, add or multiply.
#pragma once

#include "platform/effect/eiValue.h"

class eiKeyframe : public EffectItem {
  HX_CLASS(eiKeyframe)
public:
  enum e_Mode { NORMAL = 0, ADD = 1, MULTIPLY = 2 };
  static const cvtEnum<e_Mode> cvt_Mode;

  // The value a keyframe leads to.
  class Target : public objNode {
    HX_CLASS(Target)
  public:
    Target() {}
    // Fills out (set up for type) with the target value; false when it does not fit.
    virtual bool getValue(const ValueType* type, ValueData& out, RandomState& state) const = 0;
  };

  class TargetValue : public Target {
    HX_CLASS(TargetValue)
  public:
    TargetValue() {}
    ~TargetValue() override;
    bool getValue(const ValueType* type, ValueData& out, RandomState& state) const override;
    Value m_value;
  };

  class TargetRange : public Target {
    HX_CLASS(TargetRange)
  public:
    TargetRange() {}
    ~TargetRange() override;
    bool getValue(const ValueType* type, ValueData& out, RandomState& state) const override;
    Value m_min;
    Value m_max;
  };

  class Instance : public EffectItem::Instance {
    HX_CLASS(Instance)
  public:
    enum { PHASE_IN = 0, PHASE_HOLD = 1, PHASE_OUT = 2 };

    Instance();
    ~Instance() override;

    // Relinks the neighbours around this keyframe, then destroys it.
    void destroy() override;
    float getDuration() const override;
    void _update(const DeltaTime& dt) override;
    bool _setup() override;
    void finish(float step) override;
    void stop() override;

    const eiKeyframe* getKeyframe() const { return static_cast<const eiKeyframe*>(m_item); }
    // Recomputes an ADD or MULTIPLY effective value from the value underneath.
    void _updateEffective();

    ClassPtr<eiValueAnim::Instance> m_anim;
    ClassPtr<Instance> m_prev;
    ClassPtr<Instance> m_next;
    const ClassValue* m_value;
    int m_phase;
    float m_in, m_hold, m_out;
    float m_local;
    ValueData m_targetValue;
    ValueData m_owned;       // the effective value of ADD and MULTIPLY
    ValueData* m_effective;  // m_targetValue (NORMAL) or m_owned; null once released

  private:
    void _release();
    bool m_targetSet;
  };

  eiKeyframe();
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  // The first Target child, or null.
  const Target* getTarget() const;

  e_Mode m_mode;
  bool m_loop;
  float m_durationIn[2];
  float m_duration[2];
  float m_durationOut[2];
  eiValueAnim::Interpolator::Control* m_inControl;
  eiValueAnim::Interpolator::Control* m_outControl;
};
