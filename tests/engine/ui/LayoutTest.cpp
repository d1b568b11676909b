// Layouts: the flow along one axis with spacing and alignment only inside a
// frame of set size, the elements a run leaves alone, the stable sort by sort
// values and the re-runs that value changes cause at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/ui/uiLayout.h"
#include "engine/ui/uiWindow.h"

using namespace uitest;

namespace {

class Layout : public UiFixture {
protected:
  // A frame of the given width holding a horizontal flow and three 40 by 20
  // elements with Spacing (10, 0).
  uiFrame* row(float width, uiFlowLayout::e_AlignH align, std::vector<uiElement*>& items) {
    uiFrame* frame = add<uiFrame>(width, 50);
    for (int i = 0; i < 3; ++i) items.push_back(add(40, 20, {0, 5, 3}, frame));
    uiFlowLayout* flow = new uiFlowLayout;
    EXPECT_TRUE(frame->_addChild(flow, nullptr));
    flow->m_alignH = align;
    flow->setSpacing({10, 0});
    return frame;
  }
  static std::string lefts(const std::vector<uiElement*>& items) {
    std::string out;
    for (const uiElement* e : items) out += std::to_string((int)edges(e).x) + " ";
    return out;
  }
  static std::string tops(const std::vector<uiElement*>& items) {
    std::string out;
    for (const uiElement* e : items) out += std::to_string((int)edges(e).y) + " ";
    return out;
  }
};

TEST_F(Layout, FlowAlignsAlongItsAxisInsideASetSize) {
  struct Case {
    float width;
    uiFlowLayout::e_AlignH align;
    const char* lefts;
  };
  const Case cases[] = {
      {200, uiFlowLayout::CENTER, "30 80 130 "},
      {200, uiFlowLayout::RIGHT, "60 110 160 "},
      {200, uiFlowLayout::LEFT, "0 50 100 "},
      {-1, uiFlowLayout::CENTER, "0 50 100 "},  // sized by content: no offset
      {-1, uiFlowLayout::RIGHT, "0 50 100 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.align));
    std::vector<uiElement*> items;
    uiFrame* frame = row(c.width, c.align, items);
    settle();
    EXPECT_EQ(lefts(items), c.lefts);
    for (const uiElement* e : items) {
      EXPECT_EQ(e->getPosition().y, 5.0f) << "the cross axis stays";
      EXPECT_EQ(e->getPosition().z, 3.0f);
    }
    if (c.width == -1) {
      EXPECT_TRUE(rectIs(frame->getTotalRect(), 0, 0, 140, 50));
    }
    frame->destroy();
  }
}

TEST_F(Layout, ElementsOutOfTheRunAreNotMovedAndTakeNoRoom) {
  std::vector<uiElement*> items;
  uiFrame* frame = row(200, uiFlowLayout::LEFT, items);
  uiElement* free = add(40, 20, {7, 0, 0}, frame);
  free->setLayoutFlag(false);
  uiElement* empty = add(-5, -5, {9, 0, 0}, frame);  // empty on both axes
  uiElement* rel = add(40, 20, {0.5f, 0, 0}, frame);
  rel->setFlag(uiElement::LAYOUT_POS_X_REL, true);
  frame->_moveChild(items[2], rel);  // last in child order
  settle();
  EXPECT_EQ(lefts(items), "0 50 100 ");
  EXPECT_EQ(free->getPosition().x, 7.0f);
  EXPECT_EQ(empty->getPosition().x, 9.0f);
  EXPECT_EQ(edges(rel).x, 100.0f);
}

// The frame knows its one child that is not an element without a class test
// of each child: layouts and elements stay apart as such children come and go.
TEST_F(Layout, EachLayoutRunsAsTheFramesOtherChildrenComeAndGo) {
  std::vector<uiElement*> items;
  uiFrame* frame = row(200, uiFlowLayout::LEFT, items);
  for (uiElement* e : items) e->setPosition({0, 0, 0});
  uiFlowLayout* across = frame->findChild<uiFlowLayout>();
  uiFlowLayout* down = new uiFlowLayout(uiFlowLayout::VERTICAL);
  ASSERT_TRUE(frame->_addChild(down, nullptr));
  down->setSpacing({0, 5});
  settle();
  EXPECT_EQ(lefts(items), "0 50 100 ");
  EXPECT_EQ(tops(items), "0 25 50 ");

  across->destroy();  // the other layout is the one left
  down->setSpacing({0, 10});
  items[0]->setWidth(60);
  settle();
  EXPECT_EQ(lefts(items), "0 50 100 ") << "only the vertical run is left";
  EXPECT_EQ(tops(items), "0 30 60 ");

  down->destroy();  // elements only: the content is the elements' bounds
  frame->setDimensions({-1, -1});
  settle();
  EXPECT_TRUE(rectIs(frame->getTotalRect(), 0, 0, 140, 80));
}

// A run that places an element where it already is leaves it alone; a move
// inside a window queues the element, outside one it is rebuilt at once.
TEST_F(Layout, AnElementPlacedWhereItIsStaysClean) {
  uiWindow* window = add<uiWindow>(300, 100);
  for (uiElement* parent : {(uiElement*)root, (uiElement*)window}) {
    SCOPED_TRACE(parent == root ? "outside a window" : "inside a window");
    uiFrame* frame = add<uiFrame>(200, 50, {}, parent);
    std::vector<uiElement*> items;
    for (int i = 0; i < 3; ++i) items.push_back(add(40, 20, {}, frame));
    uiFlowLayout* flow = new uiFlowLayout;
    ASSERT_TRUE(frame->_addChild(flow, nullptr));
    flow->setSpacing({10, 0});
    settle();
    ASSERT_EQ(lefts(items), "0 50 100 ");
    // The local matrix is rebuilt; the items from `moved` on are queued
    // inside the window; outside, no pass is asked for.
    auto clean = [&](size_t moved) {
      for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_FALSE(items[i]->getXformFlags() & enSceneXform::XFORM_LS_DIRTY) << i;
        if (parent == window) EXPECT_EQ(items[i]->hasState(uiElement::STATE_ON_UPDATE_LIST), i >= moved) << i;
        else EXPECT_FALSE(items[i]->getPassFlags() & uiElement::PASS_UPDATE) << i;
      }
    };
    flow->update();
    clean(items.size());
    flow->setSpacing({20, 0});
    EXPECT_EQ(lefts(items), "0 60 120 ");
    clean(1);
    settle();
    clean(items.size());
    frame->destroy();
  }
}

TEST_F(Layout, ParameterChangesRunTheLayoutAtOnce) {
  std::vector<uiElement*> items;
  uiFrame* frame = row(200, uiFlowLayout::LEFT, items);
  settle();
  uiFlowLayout* flow = frame->findChild<uiFlowLayout>();
  ASSERT_NE(flow, nullptr);
  flow->setSpacing({20, 0});
  EXPECT_EQ(lefts(items), "0 60 120 ");
  flow->m_alignH = uiFlowLayout::RIGHT;  // as the value system stores it
  EXPECT_TRUE(flow->_onParameterChanged());
  EXPECT_EQ(lefts(items), "40 100 160 ");
}

TEST_F(Layout, SortIsStableAndFollowsSortValuesAtOnce) {
  uiFrame* frame = add<uiFrame>(-1, -1);
  const char* names[] = {"two", "oneA", "none", "oneB"};
  const int values[] = {2, 1, -100, 1};  // -100: no sort value
  std::vector<uiElement*> items;
  std::vector<uiSortValue*> sortValues;
  for (int i = 0; i < 4; ++i) {
    uiElement* e = add(40, 20, {}, frame);
    e->_setName(names[i]);
    items.push_back(e);
    uiSortValue* v = nullptr;
    if (values[i] != -100) {
      v = new uiSortValue;
      v->setValue(values[i]);
      EXPECT_TRUE(e->_addChild(v, nullptr));
    }
    sortValues.push_back(v);
  }
  EXPECT_TRUE(frame->_addChild(new uiSortLayout, nullptr));
  settle();
  auto order = [&] {
    std::vector<std::pair<float, std::string>> placed;
    for (const uiElement* e : items) placed.push_back({edges(e).x, e->getName()});
    std::sort(placed.begin(), placed.end());
    std::string out;
    for (const auto& p : placed) out += p.second + " ";
    return out;
  };
  EXPECT_EQ(order(), "none oneA oneB two ");
  sortValues[0]->setValue(0);  // re-sorted at once; ties keep child order
  EXPECT_EQ(order(), "two none oneA oneB ");
  items[3]->_removeChild(sortValues[3]);  // counts as 0 while it leaves
  EXPECT_EQ(order(), "two none oneB oneA ");
  sortValues[3]->destroy();
}

}  // namespace
