// Elements: the rectangle rules (content and relative bounds, padding, the
// "WidthRel" reference), anchors and the resolved position, the colour
// product, whole-pixel rounding, hit tests, traces and refused layout values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "UiTestSupport.h"
#include "engine/ui/uiWindow.h"
#include "support/LogCapture.h"

using namespace uitest;

namespace {

// An element that counts the visits of both passes.
class CountingElement : public uiElement {
  HX_CLASS(CountingElement)
public:
  bool _update(float seconds) override {
    ++visits;
    return uiElement::_update(seconds);
  }
  void _updateWs() override {
    ++wsVisits;
    uiElement::_updateWs();
  }
  void _onRealize() override {
    ++realized;
    uiElement::_onRealize();
  }
  int visits = 0, wsVisits = 0, realized = 0;
};

}  // namespace

HX_CLASS_IMPL(CountingElement, uiElement) {}

namespace {

class Element : public UiFixture {};

TEST_F(Element, RectangleRules) {
  struct Case {
    const char* name;
    float x0, y0, x1, y1;
  };
  // Built side by side under the root, each a small tree of its own.
  uiElement* fixed = add(100, 40);
  add(300, 300, {}, fixed);  // children never widen a set size

  uiElement* emptyContent = add(-1, -1);

  uiFrame* padded = add<uiFrame>(-1, -1);
  padded->setPadding({5, 6, 7, 8});
  add(20, 10, {10, 5, 0}, padded);
  add(30, 30, {50, 0, 0}, padded);

  uiElement* ref200 = add(200, 50);
  uiElement* rel200 = add(0.5f, 10, {}, ref200);
  rel200->setFlag(uiElement::LAYOUT_WIDTH_REL, true);
  add(150, 5, {}, rel200);  // whatever its own content

  uiElement* ref150 = add(-1, 50);
  add(150, 10, {}, ref150);
  uiElement* wide = add(0.5f, 10, {}, ref150);
  wide->setFlag(uiElement::LAYOUT_WIDTH_REL, true);
  add(120, 5, {}, wide);
  uiElement* narrow = add(0.5f, 10, {}, ref150);
  narrow->setFlag(uiElement::LAYOUT_WIDTH_REL, true);
  add(60, 5, {}, narrow);

  uiElement* byWidth = add(80, 0.5f);
  byWidth->setFlag(uiElement::LAYOUT_HEIGHT_REL_WIDTH, true);
  uiElement* byWidthUnset = add(80, -1);
  byWidthUnset->setFlag(uiElement::LAYOUT_HEIGHT_REL_WIDTH, true);

  // Relative children of a content-sized parent: "PosXRel" adds nothing
  // along x; "WidthRel" counts only when no other child gives an extent.
  uiElement* posRel = add(-1, -1);
  add(40, 10, {0, 0, 0}, posRel);
  add(10, 10, {0.9f, 0, 0}, posRel)->setFlag(uiElement::LAYOUT_POS_X_REL, true);
  uiElement* onlyRel = add(-1, -1);
  uiElement* relChild = add(0.5f, 10, {}, onlyRel);
  relChild->setFlag(uiElement::LAYOUT_WIDTH_REL, true);
  add(30, 5, {}, relChild);
  uiElement* mixed = add(-1, -1);
  uiElement* relChild2 = add(0.5f, 10, {}, mixed);
  relChild2->setFlag(uiElement::LAYOUT_WIDTH_REL, true);
  add(30, 5, {}, relChild2);
  add(20, 10, {}, mixed);

  uiElement* negative = add(-5, 10);

  settle();
  const std::pair<const uiElement*, Case> cases[] = {
      {fixed, {"set size", 0, 0, 100, 40}},
      {emptyContent, {"no content", 0, 0, 0, 0}},
      {padded, {"content grown by the padding", 10, 0, 92, 44}},
      {rel200, {"WidthRel of a set Width 200", 0, 0, 100, 10}},
      {wide, {"WidthRel, Width -1, content 120", 0, 0, 120, 10}},
      {narrow, {"WidthRel, Width -1, content 60", 0, 0, 75, 10}},
      {byWidth, {"HeightRelWidth", 0, 0, 80, 40}},
      {posRel, {"PosXRel child", 0, 0, 40, 10}},
      {onlyRel, {"only a WidthRel child", 0, 0, 30, 10}},
      {relChild, {"WidthRel inside it", 0, 0, 30, 10}},
      {mixed, {"WidthRel beside another child", 0, 0, 20, 10}},
  };
  for (const auto& [e, c] : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(rectIs(e->getTotalRect(), c.x0, c.y0, c.x1, c.y1));
  }
  EXPECT_GT(byWidthUnset->getTotalRect().y0, byWidthUnset->getTotalRect().y1) << "Height -1 stays empty";
  EXPECT_GT(negative->getTotalRect().x0, negative->getTotalRect().x1) << "negative sizes give nothing";
}

TEST_F(Element, RelativeChildFollowsItsReferenceAtOnce) {
  uiElement* ref = add(200, 50);
  uiElement* rel = add(0.25f, 0.5f, {0.5f, 0, 0}, ref);
  rel->setFlag(uiElement::LAYOUT_WIDTH_REL | uiElement::LAYOUT_HEIGHT_REL | uiElement::LAYOUT_POS_X_REL, true);
  settle();
  EXPECT_TRUE(rectIs(rel->getTotalRect(), 0, 0, 50, 25));
  EXPECT_FLOAT_EQ(rel->getLsXform()[12], 100.0f);
  ref->setWidth(400);
  ASSERT_TRUE(root->update(DeltaTime(0.0f)));  // one frame
  EXPECT_TRUE(rectIs(rel->getTotalRect(), 0, 0, 100, 25));
  EXPECT_FLOAT_EQ(rel->getLsXform()[12], 200.0f);
}

TEST_F(Element, AnchorsAndPosition) {
  uiElement* centred = add(100, 40, {200, 100, 7});
  centred->setAnchorPoint({0.5f, 0.5f});
  centred->setFlag(uiElement::LAYOUT_ANCHOR_X_REL | uiElement::LAYOUT_ANCHOR_Y_REL, true);
  uiElement* absolute = add(100, 40, {200, 100, 0});
  absolute->setAnchorPoint({10, 20});
  uiElement* emptyRel = add(-5, -5, {5, 5, 0});  // an empty rectangle
  emptyRel->setAnchorPoint({0.5f, 0.5f});
  emptyRel->setFlag(uiElement::LAYOUT_ANCHOR_X_REL | uiElement::LAYOUT_ANCHOR_Y_REL, true);
  settle();
  const Mat4x4f& c = centred->getWsXform();
  EXPECT_FLOAT_EQ(c[12], 150.0f);
  EXPECT_FLOAT_EQ(c[13], 80.0f);
  EXPECT_FLOAT_EQ(c[14], 0.0f) << "the third coordinate never reaches an element";
  EXPECT_FLOAT_EQ(absolute->getWsXform()[12], 190.0f);
  EXPECT_FLOAT_EQ(absolute->getWsXform()[13], 80.0f);
  EXPECT_FLOAT_EQ(emptyRel->getWsXform()[12], 5.0f);  // 0..0: offset 0
  EXPECT_FLOAT_EQ(emptyRel->getWsXform()[13], 5.0f);
}

TEST_F(Element, PaddingPlacesChildrenAndOverrunCollapses) {
  uiFrame* frame = add<uiFrame>(100, 50);
  frame->setPadding({10, 4, 0, 0});
  uiElement* child = add(10, 10, {1, 1, 0}, frame);
  uiElement* outside = add(10, 10, {1, 1, 0}, frame);
  outside->setLayoutFlag(false);
  settle();
  EXPECT_EQ(edges(child).x, 11.0f);
  EXPECT_EQ(edges(child).y, 5.0f);
  EXPECT_EQ(edges(outside).x, 1.0f);

  frame->setPadding({80, 0, 40, 0});  // wider than the frame
  settle();
  Rectf inner;
  frame->getInnerRect(inner);
  EXPECT_TRUE(rectIs(inner, 0, 0, 0, 50));
}

TEST_F(Element, ColourIsClampedAndMultipliedDown) {
  uiElement* parent = add(10, 10);
  uiElement* child = add(10, 10, {}, parent);
  EXPECT_TRUE(parent->setColor({12, -1, 0.5f, 1}));
  EXPECT_TRUE(child->setColor({0.5f, 0.5f, 0.5f, 0.5f}));
  settle();
  const RGBAf stored = parent->getColor();
  EXPECT_EQ(stored, (RGBAf{10, 0, 0.5f, 1}));
  EXPECT_EQ(child->getCurrentColor(), (RGBAf{5, 0, 0.25f, 0.5f}));
  EXPECT_EQ(*child->_getColor(), child->getCurrentColor());

  // A NaN would pass the clamp and spread below: it becomes 0.
  EXPECT_TRUE(parent->setColor({NAN, 1, INFINITY, 1}));
  settle();
  EXPECT_EQ(parent->getColor(), (RGBAf{0, 1, 0, 1}));
  EXPECT_EQ(child->getCurrentColor(), (RGBAf{0, 0.5f, 0, 0.5f}));
}

TEST_F(Element, WholePixelsRoundHalvesAwayFromZero) {
  EXPECT_EQ(uiElement::roundToPixel(2.5f), 3.0f);
  EXPECT_EQ(uiElement::roundToPixel(-2.5f), -3.0f);
  EXPECT_EQ(uiElement::roundToPixel(2.4f), 2.0f);
  root->clamp = true;
  root->_updateClamp();  // a window's setting holds before its elements join
  uiElement* a = add(10, 10, {2.5f, -2.5f, 0});
  uiElement* rel = add(0.25f, 10, {}, a);  // 2.5 wide before rounding
  rel->setFlag(uiElement::LAYOUT_WIDTH_REL, true);
  settle();
  EXPECT_EQ(a->getLsXform()[12], 3.0f);
  EXPECT_EQ(a->getLsXform()[13], -3.0f);
  EXPECT_EQ(rel->getTotalRect().x1, 3.0f);
}

TEST_F(Element, HitTests) {
  PixelFrame* e = add<PixelFrame>(100, 50, {10, 20, 0});
  uiElement* thin = add(0, 50);
  settle();
  struct Case {
    float x, y;
    bool hit, focusedHit;
  };
  const Case cases[] = {
      {10, 20, true, true},    // corner: the border counts
      {110, 70, true, true},   // far corner
      {111, 45, false, true},  // inside 40 % of the width while focused
      {150, 45, false, true},
      {151, 45, false, false},
      {60, 0, false, true},    // 20 above: inside 40 % of the height
      {60, -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    e->setFocus(false);
    EXPECT_EQ(e->hitTest({c.x, c.y}), c.hit);
    e->setFocus(true);
    EXPECT_EQ(e->hitTest({c.x, c.y}), c.focusedHit);
  }
  EXPECT_FALSE(thin->hitTest({0, 10})) << "zero width never hits";
  e->setRender(false, false);
  EXPECT_FALSE(e->hitTest({50, 40})) << "not drawn";
}

TEST_F(Element, TraceRules) {
  root->setWidth(480);
  root->setHeight(320);
  uiElement* under = add(100, 100);
  uiElement* over = add(50, 50);          // later sibling: drawn on top
  uiElement* content = add(-1, -1, {200, 0, 0});  // takes its size from its child
  uiElement* inner = add(20, 20, {}, content);
  add(10, 10, {30, 0, 0}, content);
  uiElement* clear = add(100, 100, {300, 0, 0});
  add(10, 10, {}, clear);
  uiElement* deaf = add(100, 100, {0, 200, 0});
  settle();
  clear->setColor({1, 1, 1, 0});
  deaf->setInputFlag(false);
  settle();
  struct Case {
    Vec2f p;
    const uiElement* expect;
  };
  const Case cases[] = {
      {{10, 10}, over},        // the last hit in order wins
      {{80, 80}, under},
      {{210, 10}, inner},      // a content-sized element passes to its child...
      {{1000, 1000}, nullptr},
      {{305, 5}, root},        // ...a transparent one and its children are skipped
      {{50, 250}, root},       // input disabled
      {{225, 5}, root},        // inside the content-sized element, on no child
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
    EXPECT_EQ(root->trace(c.p), c.expect);
  }
  EXPECT_TRUE(clear->hitTest({305, 5})) << "hit tests still answer for it";
  EXPECT_TRUE(content->hitTest({225, 5}));
  EXPECT_EQ(content->trace({225, 5}), nullptr) << "Width -1 is never the answer itself";
}

TEST_F(Element, NonFiniteLayoutValuesAreRefused) {
  uiElement* e = add(10, 20);
  e->setAnchorPoint({1, 2});
  twtest::LogCapture log;
  EXPECT_FALSE(e->setWidth(NAN));
  EXPECT_FALSE(e->setHeight(INFINITY));
  EXPECT_FALSE(e->setAnchorPoint({NAN, 0}));
  EXPECT_EQ(e->getWidth(), 10.0f);
  EXPECT_EQ(e->getHeight(), 20.0f);
  EXPECT_EQ(e->getAnchorPoint(), (Vec2f{1, 2}));
  EXPECT_NE(log.text().find("Width"), std::string::npos);
  // Through the value system, as data files set it.
  const ClassValue* width = e->getClass()->getValue("Width");
  ASSERT_NE(width, nullptr);
  u_ValueData d;
  d.word = 0;
  d.f32 = NAN;
  EXPECT_FALSE(width->set(e, d));
  EXPECT_EQ(e->getWidth(), 10.0f);
}

// Outside windows a settled subtree is skipped by both passes; a change is
// visited with the elements above it, and results still follow at once.
TEST_F(Element, PassesSkipSettledSubtreesOutsideWindows) {
  auto* a = add<CountingElement>(-1, -1);  // sized by its content
  auto* a1 = add<CountingElement>(40, 10, {5, 5, 0}, a);
  auto* b = add<CountingElement>(30, 30, {100, 0, 0});
  settle();
  auto visits = [&] {
    std::string out;
    for (CountingElement* e : {a, a1, b}) {
      out += std::to_string(e->visits) + "/" + std::to_string(e->wsVisits) + " ";
      e->visits = e->wsVisits = 0;
    }
    return out;
  };
  visits();
  settle();
  EXPECT_EQ(visits(), "0/0 0/0 0/0 ") << "nothing changed: nothing visited";

  a1->setWidth(60);
  ASSERT_TRUE(root->update(DeltaTime(1.0f / 30.0f)));
  EXPECT_TRUE(rectIs(a->getTotalRect(), 5, 5, 65, 15)) << "the content-sized parent follows";
  EXPECT_EQ(a1->visits, 1);
  EXPECT_EQ(a->visits, 1) << "the way down to the change";
  EXPECT_EQ(b->visits + b->wsVisits, 0) << "the sibling is left alone";
  visits();

  // A new child marks its way up; the colour reaches the whole subtree.
  auto* b1 = add<CountingElement>(10, 10, {}, b);
  b->setColor({0.5f, 0.5f, 0.5f, 1.0f});
  settle();
  EXPECT_GT(b->visits, 0);
  EXPECT_GT(b1->visits, 0);
  EXPECT_EQ(b1->getCurrentColor(), (RGBAf{0.5f, 0.5f, 0.5f, 1.0f}));
  visits();
  b1->visits = b1->wsVisits = 0;
  settle();
  EXPECT_EQ(visits(), "0/0 0/0 0/0 ") << "settled again";
  EXPECT_EQ(b1->visits + b1->wsVisits, 0);
}

// A window a few plain elements below the root is visited by both passes
// every frame, settled or not: a change inside it shows at the next update.
TEST_F(Element, AWindowDeepBelowIsUpdatedEveryFrame) {
  auto* f1 = add<uiFrame>(200, 200, {10, 0, 0});
  auto* f2 = add<uiFrame>(200, 200, {0, 20, 0}, f1);
  auto* w = add<uiWindow>(200, 200, {}, f2);
  auto* e = add<uiElement>(10, 10, {}, w);
  settle();
  settle();
  ASSERT_TRUE(e->setPosition({7, 0, 0}));
  ASSERT_TRUE(root->update(DeltaTime(1.0f / 30.0f)));
  EXPECT_EQ(wsOrigin(e), "17 20");
}

}  // namespace

// Realizing a settled element outside windows runs its realize hooks at the
// next update (a graphics module without a device takes the records).
#include "engine/scene/SceneTestSupport.h"

namespace {

class RealisedElements : public scenetest::SceneFixture {};

TEST_F(RealisedElements, ASettledElementRunsItsRealizeHooksAtTheNextUpdate) {
  auto* top = node<CountingElement>("Top");
  auto* child = new CountingElement;
  child->_setName("Child");
  ASSERT_TRUE(top->_addChild(child, nullptr));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(top->update(DeltaTime(1.0f / 30.0f)));
  ASSERT_EQ(child->realized, 0);
  ASSERT_TRUE(top->realize());
  ASSERT_TRUE(top->update(DeltaTime(1.0f / 30.0f)));
  EXPECT_EQ(top->realized, 1);
  EXPECT_EQ(child->realized, 1);
}

}  // namespace
