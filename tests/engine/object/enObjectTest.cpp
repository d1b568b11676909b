// Engine objects: effects play on them, without a style that sets a value
// the registered default stands, and they find their context, its window and
// its session from anywhere below it.
#include <gtest/gtest.h>

#include "engine/context/enContext.h"
#include "engine/game/enSession.h"
#include "engine/object/enObject.h"
#include "engine/ui/uiHierarchy.h"
#include "platform/effect/EffectTestSupport.h"

using namespace fxtest;

namespace {

class enTestObject : public enObject {
  HX_CLASS(enTestObject)
public:
  enTestObject() {}
  float m_size = 3.0f;
  float m_alpha = 0.0f;
};

}  // namespace

HX_CLASS_IMPL(enTestObject, enObject) {
  // name      member    default
  REG_VALUE("Size",  m_size,   3.0f);
  REG_VALUE("Alpha", m_alpha,  0.0f);
}

namespace {

class enObjectTest : public EffectFixture {};

TEST_F(enObjectTest, UnstyledValuesUseTheRegisteredDefault) {
  enTestObject* parent = new enTestObject;
  enTestObject* obj = new enTestObject;
  ASSERT_TRUE(parent->_addChild(obj, nullptr));  // takes its style on joining
  EXPECT_EQ(obj->getStyle(), nullptr);
  EXPECT_TRUE(obj->setStyle("Big"));
  EXPECT_EQ(obj->getStyle(), nullptr);  // no style map above it
  const ClassValue* size = enTestObject::s_typeInfo.getValue("Size");
  ASSERT_NE(size, nullptr);
  ValueData out;
  ASSERT_TRUE(obj->_getDefault(size, &out, ~0u, MEM_MAIN));
  EXPECT_FLOAT_EQ(out.data.f32, 3.0f);
  EXPECT_TRUE(obj->_isDefault(size, ~0u));
  obj->m_size = 4.0f;
  EXPECT_FALSE(obj->_isDefault(size, ~0u));
  // The style name is a value of the object.
  ValueData name;
  enTestObject::s_typeInfo.getValue("Style")->get(obj, &name, ~0u, MEM_MAIN);
  EXPECT_STREQ(name.data.str, "Big");
  MemoryManager::Free(MEM_MAIN, name.data.str);
  parent->destroy();
}

TEST_F(enObjectTest, PlaysEffects) {
  enTestObject* obj = new enTestObject;
  Effect* fx = new Effect;
  keyframe(anim(fx, "Alpha"), 1.0f, 0.0f, 0.0f, 1.0f);
  map(obj, "Show", fx);
  ASSERT_NE(obj->addEffect("Show"), nullptr);
  frame(obj, 0.5f);
  EXPECT_FLOAT_EQ(obj->m_alpha, 0.5f);
  obj->destroy();
}

TEST_F(enObjectTest, FindsItsContextWindowAndSessionAbove) {
  enTestObject* loose = new enTestObject;
  EXPECT_EQ(loose->getContext(), nullptr);
  EXPECT_EQ(loose->getGfxWindow(), nullptr);
  EXPECT_EQ(loose->getSession(), nullptr);

  enContext* ctx = new enContext;
  uiHierarchy* screens = new uiHierarchy;
  ASSERT_TRUE(ctx->_addChild(screens, nullptr));
  ASSERT_TRUE(screens->_addChild(loose, nullptr));
  EXPECT_EQ(loose->getContext(), ctx);
  EXPECT_EQ(screens->getContext(), ctx);
  EXPECT_EQ(loose->getGfxWindow(), nullptr);  // the context has no graphics interface
  EXPECT_EQ(loose->getSession(), nullptr);
  enSession* session = new enSession;
  ASSERT_TRUE(ctx->_addChild(session, nullptr));
  EXPECT_EQ(loose->getSession(), session);
  session->destroy();
  EXPECT_EQ(loose->getSession(), nullptr);
  ctx->destroy();
}

}  // namespace
