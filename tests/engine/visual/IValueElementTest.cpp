// Value elements: the source found lazily by path, the value by name, a
// refresh only when the value changed, and a reset while nothing resolves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/uiElement.h"
#include "engine/visual/IValueElement.h"
#include "platform/object/objNamedNode.h"
#include "platform/reflect/ClassValue.h"

namespace {
// The node that the element under test looks for by path. Its registered values are what
// _setValue() names, so a test changes a member directly and then calls update() to see whether
// the element noticed.
class ValTestSource : public objNamedTree {
  HX_CLASS(ValTestSource)
public:
  float m_score = 0.0f;
  // Owned by the node: the destructor frees it from MEM_MAIN, so a test must allocate it there, as
  // ValueData::dupString("hello", MEM_MAIN) does.
  char* m_label = nullptr;
  int m_count = 0;
  int m_other = 0;
  ~ValTestSource() override { MemoryManager::Free(MEM_MAIN, m_label); }
};

class ValTestFrame : public uiElement, public IValueElement {
  HX_CLASS(ValTestFrame)
public:
  // Each call adds one entry, so the length of `shown` is the number of refreshes and its order is
  // their history. A null string is noted as an empty one, and a type outside the three handled
  // here as "?".
  void _refresh(const Value* value) override {
    if (value->getType() == VAL_FLOAT32) shown.push_back(std::to_string(value->data.data.f32));
    else if (value->getType() == VAL_STRING) shown.push_back(value->data.data.str ? value->data.data.str : "");
    else if (value->getType() == VAL_INT32) shown.push_back(std::to_string(value->data.data.i32));
    else shown.push_back("?");
  }
  void _reset() override { ++resets; }
  // With alwaysRefresh set, the || skips the base class's comparison altogether, so an unchanged
  // value is shown as well.
  bool _needsRefresh(const Value* value) override { return alwaysRefresh || IValueElement::_needsRefresh(value); }
  bool alwaysRefresh = false;
  int resets = 0;
  std::vector<std::string> shown;
};
}  // namespace

// name       member     default
HX_CLASS_IMPL(ValTestSource, objNamedTree) {
  REG_VALUE("Score", m_score, 0.0f);
  REG_VALUE("Label", m_label);
  REG_VALUE("Count", m_count, 0);
  REG_VALUE("Other", m_other, 0);
}
HX_CLASS_IMPL(ValTestFrame, uiElement) {
  REG_INTERFACE(IValueElement);
}

namespace {
class ValueElement : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    frame = new ValTestFrame;
    frame->_setName("Frame");
  }
  void TearDown() override { frame->destroy(); }
  ValTestSource* addSource(objNode* parent, const char* name, float score) {
    ValTestSource* s = new ValTestSource;
    s->_setName(name);
    s->m_score = score;
    EXPECT_TRUE(parent->_addChild(s, nullptr));
    return s;
  }
  // The frame is also the node passed in. The tests add their sources below it, so "Data" names a
  // child of the frame and "Data.Inner" a child of that child.
  void update() { frame->_updateValue(frame); }
  ValTestFrame* frame = nullptr;
};

TEST_F(ValueElement, MissingSourceResetsEachUpdateUntilItAppears) {
  frame->_setSource("Data.Inner");
  frame->_setValue("score");  // names compare without case
  update();
  update();
  EXPECT_EQ(frame->resets, 2);
  EXPECT_TRUE(frame->shown.empty());
  // "Data" holds 1.0 and "Inner" 7.5, so the number shown proves that the whole path was followed
  // and not just its first name.
  ValTestSource* data = addSource(frame, "Data", 1.0f);
  addSource(data, "Inner", 7.5f);
  update();
  EXPECT_EQ(frame->shown, (std::vector<std::string>{std::to_string(7.5f)}));
  EXPECT_EQ(frame->resets, 2);
}

TEST_F(ValueElement, RefreshesOnlyWhenTheValueChanges) {
  ValTestSource* src = addSource(frame, "Data", 3.0f);
  frame->_setSource("Data");
  frame->_setValue("Score");
  update();
  update();
  update();
  EXPECT_EQ(frame->shown.size(), 1u);
  src->m_score = 4.0f;
  update();
  update();
  EXPECT_EQ(frame->shown, (std::vector<std::string>{std::to_string(3.0f), std::to_string(4.0f)}));
  frame->alwaysRefresh = true;  // the element may ask for a refresh of an unchanged value
  update();
  EXPECT_EQ(frame->shown.size(), 3u);
}

TEST_F(ValueElement, IntegersRefreshOnEachChangeOnly) {
  ValTestSource* src = addSource(frame, "Data", 0.0f);
  src->m_count = 5;
  src->m_other = 5;
  frame->_setSource("Data");
  frame->_setValue("Count");
  update();
  update();
  // The second -5 must add nothing. The smallest int is written as a subtraction because
  // 2147483648 does not fit an int: negating it would give a wider type, and a braced list in a
  // range-for needs one type throughout.
  for (int v : {-5, -5, 0, 2147483647, -2147483647 - 1, 5}) {
    src->m_count = v;
    update();
  }
  // Another integer value holding the same number is not shown again; one
  // holding another number is.
  frame->_setValue("Other");
  // "Count" ended on 5 and "Other" holds 5, so this update adds no entry. The change to 6 adds the
  // first "6" and the forced refresh the second.
  update();
  src->m_other = 6;
  update();
  frame->alwaysRefresh = true;
  update();
  EXPECT_EQ(frame->shown, (std::vector<std::string>{"5", "-5", "0", "2147483647", "-2147483648", "5", "6", "6"}));
  EXPECT_EQ(frame->getCachedValue().getType(), VAL_INT32);
  EXPECT_EQ(frame->getCachedValue().data.data.i32, 6);
}

TEST_F(ValueElement, StringValuesAndNameChangesResolveAgain) {
  ValTestSource* src = addSource(frame, "Data", 1.0f);
  src->m_label = ValueData::dupString("hello", MEM_MAIN);
  frame->_setSource("Data");
  frame->_setValue("Label");
  update();
  frame->_setValue("Score");
  update();
  frame->_setValue("Nope");  // no such value: nothing to show
  update();
  EXPECT_EQ(frame->shown, (std::vector<std::string>{"hello", std::to_string(1.0f)}));
  // The unknown name caused this one reset and also emptied the cache. Clearing the name with null
  // has the same effect and makes it two.
  EXPECT_EQ(frame->resets, 1);
  EXPECT_EQ(frame->getCachedValue().getType(), VAL_UNKNOWN);
  frame->_setValue(nullptr);
  update();
  EXPECT_EQ(frame->resets, 2);
}

TEST_F(ValueElement, LostSourceIsFoundAgain) {
  ValTestSource* src = addSource(frame, "Data", 2.0f);
  frame->_setSource("Data");
  frame->_setValue("Score");
  update();
  // Destroys the source while the element still refers to it. The next update must notice the
  // loss, reset and report no source, not read the old node.
  src->destroy();
  update();
  EXPECT_EQ(frame->resets, 1);
  EXPECT_EQ(frame->getSource(), nullptr);
  addSource(frame, "Data", 2.0f);
  update();  // the cache was emptied: the same number shows again
  EXPECT_EQ(frame->shown, (std::vector<std::string>{std::to_string(2.0f), std::to_string(2.0f)}));
  frame->_setSource("");
  update();
  EXPECT_EQ(frame->getSource(), nullptr);
  EXPECT_EQ(frame->resets, 2);
}
}  // namespace
