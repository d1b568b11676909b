// The window's world-space walk: which element classes take the direct
// (plain) path, the world matrix and basis it gives against the full product,
// and the walk in which the children of a moved element are visited.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "WindowTestSupport.h"
#include "engine/ui/uiClipFrame.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiText.h"

using namespace wintest;

namespace {

class WorldSpace : public WindowFixture {};

// A subclass without a class record of its own: it reports its parent's
// class, whose marks say nothing about its override.
class UnrecordedElement : public uiFrame {
public:
  void _updateWs() override {
    ++visits;
    uiFrame::_updateWs();
  }
  int visits = 0;
};

bool sameBits(const float* a, const float* b, size_t count) { return std::memcmp(a, b, count * sizeof(float)) == 0; }

// The world matrix and basis the element must have under its parent: the
// local matrix times the parent's world matrix (translation rounded with
// ClampToPixels), and the basis from the points (0, 0), (1, 0) and (0, 1).
void expectWorld(const uiElement* e) {
  const uiElement* parent = e->getParentElement();
  ASSERT_NE(parent, nullptr);
  Mat4x4f ws;
  ws.multiply(e->getLsXform(), parent->getWsXform());
  if (e->hasState(uiElement::STATE_CLAMP_TO_PIXELS))
    for (int i = 12; i < 15; ++i) ws[i] = uiElement::roundToPixel(ws[i]);
  EXPECT_TRUE(sameBits(ws.m, e->getWsXform().m, 16)) << e->getName();
  auto point = [&ws](float x, float y) {
    Vec2f p = {x * ws[0] + y * ws[4] + ws[12], x * ws[1] + y * ws[5] + ws[13]};
    if (ws[15] != 1.0f && ws[15] != 0.0f) p /= ws[15];
    return p;
  };
  const Vec2f o = point(0.0f, 0.0f);
  const Vec2f axes[2] = {point(1.0f, 0.0f) - o, point(0.0f, 1.0f) - o};
  float basis[4];
  for (int i = 0; i < 2; ++i) {
    const float len = axes[i].lengthSq();
    const Vec2f b = len == 1.0f ? axes[i] : len > 0.0f ? axes[i] / len : Vec2f::Zero;
    basis[i * 2] = b.x;
    basis[i * 2 + 1] = b.y;
  }
  EXPECT_TRUE(sameBits(basis, e->m_wsBasis, 4)) << e->getName();
}

}  // namespace

TEST_F(WorldSpace, PlainWorldSpacePathFollowsTheClass) {
  // Classes that keep every world-space hook take the direct path; an
  // override anywhere (or a class without a record of its own) does not.
  uiFrame* frame = add<uiFrame>("frame");
  uiListItem* item = add<uiListItem>("item");
  uiElement* element = add<uiElement>("element");
  uiClipFrame* clip = add<uiClipFrame>("clip");
  uiText* text = add<uiText>("text");
  WinElement* logging = add<WinElement>("logging");
  UnrecordedElement* unrecorded = add<UnrecordedElement>("unrecorded");
  const struct {
    uiElement* e;
    bool plain;
  } cases[] = {{frame, true},  {item, true},     {element, true},       {clip, false},
               {text, false},  {logging, false}, {unrecorded, false},   {window, false}};
  for (const auto& k : cases) EXPECT_EQ(k.e->_isPlainWs(), k.plain) << k.e->getName();
  // The override still runs when the parent moves.
  frames();
  const int before = unrecorded->visits;
  window->setPosition({3.0f, 4.0f, 0.0f});
  frames();
  EXPECT_GT(unrecorded->visits, before);
  expectWorld(unrecorded);
}

TEST_F(WorldSpace, MovedParentGivesChildrenTheFullProduct) {
  // Rotated, scaled and plain children under a parent that is moved, turned
  // and scaled, with and without whole pixels: the bits of the full product.
  for (bool clamp : {false, true}) {
    window->setClampToPixelsValue(clamp);
    uiFrame* parent = add<uiFrame>("parent", nullptr, 10.25f, 20.5f, 100.0f, 100.0f);
    uiFrame* kids[4];
    for (int i = 0; i < 4; ++i) {
      kids[i] = add<uiFrame>(("kid" + std::to_string(i)).c_str(), parent, i * 1.3f - 2.0f, i * -7.7f, 5.0f, 5.0f);
      uiFrame* grandchild = add<uiFrame>("grandchild", kids[i], 0.5f, 0.25f, 2.0f, 2.0f);
      (void)grandchild;
    }
    kids[1]->setRotation({0.0f, 0.0f, 33.0f});
    kids[2]->setScale({1.5f, -0.5f, 1.0f});
    kids[3]->setScale({0.0f, 1.0f, 1.0f});  // a zero axis
    const struct {
      Vec3f position, rotation, scale;
    } moves[] = {
        {{-0.0f, -13.37f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
        {{2047.7f, -4095.3f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
        {{1.1f, 2.2f, 0.0f}, {0.0f, 0.0f, 30.0f}, {1.0f, 1.0f, 1.0f}},
        {{-1.1f, 0.3f, 0.0f}, {0.0f, 0.0f, 30.0f}, {2.0f, 0.75f, 1.0f}},
        {{-9.9f, 0.0f, 0.0f}, {0.0f, 0.0f, 30.0f}, {2.0f, 0.75f, 1.0f}},
    };
    for (const auto& m : moves) {
      parent->setPosition(m.position);
      parent->setRotation(m.rotation);
      parent->setScale(m.scale);
      frames(3);
      for (objNode* n = parent->getChildren(); n; n = n->getNext()) {
        const uiElement* kid = static_cast<const uiElement*>(n);
        EXPECT_EQ(kid->hasState(uiElement::STATE_CLAMP_TO_PIXELS), clamp);
        expectWorld(kid);
        expectWorld(static_cast<const uiElement*>(kid->getChildren()));
      }
    }
    EXPECT_TRUE(window->getWsUpdateList().isEmpty());
    window->destroyChildren();
  }
}

TEST_F(WorldSpace, ChildrenOfAMovedElementJoinTheWalkInTraverseOrder) {
  // P moves in the post-update; its world update queues its children in
  // traverse order. Those before the next element already on the list wait
  // for the next walk; those past it are visited in this one.
  WinElement* p = add<WinElement>("p", nullptr, 0.0f, 0.0f, 100.0f, 100.0f);
  uiFrame* a = add<uiFrame>("a", p, 1.0f, 1.0f);
  WinElement* e = add<WinElement>("e", a, 1.0f, 1.0f);
  WinElement* b = add<WinElement>("b", p, 2.0f, 2.0f);
  uiFrame* c = add<uiFrame>("c", p, 3.0f, 3.0f);
  frames();
  e->busy = true;  // stays on the world-space list
  e->_addToWindowUpdateWsList();
  frames(1);
  WinElement::logging = true;
  g_log.clear();
  p->setPosition({0.5f, 0.25f, 0.0f});
  frames(1);
  // p, then e (already listed, between a and b); a was queued before e and
  // waits, b and c after it are visited now.
  EXPECT_EQ(g_log, "u:p p:p w:p w:e w:b ");
  EXPECT_EQ(a->getXformFlags() & enSceneXform::XFORM_WS_DIRTY, enSceneXform::XFORM_WS_DIRTY);
  EXPECT_EQ(c->getXformFlags() & enSceneXform::XFORM_WS_DIRTY, 0);
  expectWorld(b);
  expectWorld(c);
  // The list holds a, then e; the next walk visits a and then e (a moved,
  // so e is flagged and still listed).
  std::string listed;
  for (const uiWindow::UpdateNode* n = window->getWsUpdateList().head; n; n = n->next)
    listed += std::string(n->element->getName()) + " ";
  EXPECT_EQ(listed, "a e ");
  g_log.clear();
  frames(1);
  EXPECT_EQ(g_log, "w:e ");
  expectWorld(a);
  expectWorld(e);
  e->busy = false;
  frames(2);
  EXPECT_TRUE(window->getWsUpdateList().isEmpty());
}
