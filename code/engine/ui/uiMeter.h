// Meters: frames bound to an integer value, shown by seeking the paused effect
// "Value" on "Meter" to the value's place between Min and Max.
#pragma once

#include "engine/ui/uiContainer.h"
#include "engine/visual/IValueElement.h"
#include "platform/effect/Effect.h"
#include "platform/object/ClassRef.h"

class uiMeter : public uiFrame, public IValueElement {
  HX_CLASS(uiMeter)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiMeter() : m_source(nullptr), m_value(nullptr), m_index(-1), m_cappedTop(false), m_cappedBottom(false) {}
  ~uiMeter() override;

  // Each answers true; null or empty: none.
  bool setSource(const char* path);
  bool setValue(const char* name);
  Effect::Instance* getEffectInstance() const { return m_effect.get(); }

  // The fraction the value stands for between Min and Max, after capping;
  // false when the value or the bounds are not integers of one element.
  bool _fraction(const Value* value, float& out) const;

  void _refresh(const Value* value) override;
  // A meter whose source goes keeps its last position.
  void _reset() override {}
  bool _update(float seconds) override;
  bool _keepUpdating() const override { return true; }

  char* m_source;  // "Source"; owned, MEM_MAIN
  char* m_value;   // "Value"; owned, MEM_MAIN
  int m_index;     // "Index"; the meter acts only at -1
  Value m_min;     // "Min"; data in MEM_OBJECT
  Value m_max;     // "Max"; data in MEM_OBJECT
  bool m_cappedTop;
  bool m_cappedBottom;
  ClassPtr<Effect::Instance> m_effect;
};
