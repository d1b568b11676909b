// Builders for effects made in code (until effect files load through the data
// layer), a code-backed effect description for the effects factory, and a
// seeded fixture. Header-only so other test programs can build effects too.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "math/Math.h"
#include "platform/effect/EffectTarget.h"
#include "platform/effect/EffectsFactory.h"
#include "platform/effect/eiGroup.h"
#include "platform/effect/eiSequence.h"
#include "platform/effect/eiKeyframe.h"
#include "platform/effect/eiValue.h"
#include "platform/file/File.h"
#include "platform/reflect/Namespace.h"

namespace fxtest {

template <class T>
T* add(objNode* parent, const char* name = nullptr) {
  T* child = new T;
  if (name) child->_setName(name);
  EXPECT_TRUE(parent->_addChild(child, nullptr));
  return child;
}

inline void setText(char*& field, const char* text) {
  MemoryManager::Free(MEM_MAIN, field);
  field = ValueData::dupString(text, MEM_MAIN);
}

inline void setRange(float range[2], float a, float b) {
  range[0] = a;
  range[1] = b;
}

inline eiValueAnim* anim(objNode* parent, const char* valueName, bool loop = false) {
  eiValueAnim* a = add<eiValueAnim>(parent);
  setText(a->m_valueName, valueName);
  a->m_loop = loop;
  return a;
}

// A keyframe with fixed windows and a float (count 1) or float array target.
inline eiKeyframe* keyframe(eiValueAnim* a, float in, float hold, float out, const float* values, unsigned count,
                            eiKeyframe::e_Mode mode = eiKeyframe::NORMAL, const char* name = nullptr) {
  eiKeyframe* k = add<eiKeyframe>(a, name);
  setRange(k->m_durationIn, in, in);
  setRange(k->m_duration, hold, hold);
  setRange(k->m_durationOut, out, out);
  k->m_mode = mode;
  eiKeyframe::TargetValue* t = add<eiKeyframe::TargetValue>(k);
  ValueType type(VAL_FLOAT32, count);
  t->m_value.setup(&type, MEM_OBJECT);
  if (count <= 1) t->m_value.data.data.f32 = values[0];
  else memcpy(t->m_value.data.data.p, values, sizeof(float) * count);
  return k;
}

inline eiKeyframe* keyframe(eiValueAnim* a, float in, float hold, float out, float value,
                            eiKeyframe::e_Mode mode = eiKeyframe::NORMAL) {
  return keyframe(a, in, hold, out, &value, 1, mode);
}

// An effect description whose asset is an effect made in code.
class CodeInfo : public Effect::Info {
public:
  CodeInfo(HX_FILE_REF file, Effect* effect) : Effect::Info(file), m_effect(effect) {}
  Asset* _allocate() override { return m_effect; }
  Effect* m_effect;
};

// A map named `name` on target whose effect is `effect` (taken over by the
// effects factory under a made-up file name).
inline EffectMap* map(EffectTarget* target, const char* name, Effect* effect, float duration = -1.0f) {
  static int s_counter = 0;
  char path[64];
  snprintf(path, sizeof path, "fxtest/%s_%d.gvf", name, ++s_counter);
  EffectMap* m = new EffectMap;
  m->_setName(name);
  m->m_duration = duration;
  m->m_file = File::registerFilename(path, false);
  EXPECT_TRUE(EffectsFactory::get()->create(new CodeInfo(m->m_file, effect), &m->m_asset));
  EXPECT_TRUE(target->addEffectMap(m));
  return m;
}

// Steps a target as its owner does once a frame.
inline void frame(EffectTarget* target, float seconds) {
  target->_removeFinishedEffects();
  target->_updateEffects(DeltaTime(seconds, 1.0f));
}

// Registry ready, a seeded engine generator and a fresh effects factory.
class EffectFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    mt_srand(1234u, Effect::randomState());
    m_factory = new EffectsFactory;
  }
  void TearDown() override {
    m_factory->destroy();
    EXPECT_EQ(EffectsFactory::get(), nullptr);
  }
  EffectsFactory* m_factory = nullptr;
};

}  // namespace fxtest
