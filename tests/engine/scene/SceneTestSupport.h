// Scene-node tests: a graphics module whose scene graph queue is read as text
// before each sync (the order of Realize, Forget and DestroyData is the point)
// and whose render-side tree is read as text after it; a transform node that
// journals its hooks; a layer root standing for a window or the root frame.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>

#include "engine/scene/enSceneLayer.h"
#include "engine/scene/enSceneXform.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/sg/gfxSceneGraph.h"
#include "platform/effect/EffectTestSupport.h"

namespace scenetest {

// A transform node that journals its hooks into a shared text.
class JournalNode : public enSceneXform {
  HX_CLASS(JournalNode)
public:
  void _onRealize() override { note("realize"); }
  void _onForget() override { note("forget"); }
  void _onShow() override {
    note("show");
    enSceneXform::_onShow();
  }
  void _onHide() override { note("hide"); }
  void _onIdle() override {
    note("idle");
    enSceneXform::_onIdle();
  }
  void _onHidden() override {
    note("hidden");
    enSceneXform::_onHidden();
  }
  bool _update(float seconds) override {
    note("update");
    const bool ok = enSceneXform::_update(seconds);
    return ok && !fail;
  }
  void note(const char* what) {
    if (!journal) return;
    if (!journal->empty()) *journal += ' ';
    *journal += getName();
    *journal += ':';
    *journal += what;
  }
  std::string* journal = nullptr;
  bool fail = false;
  float m_alpha = 0.0f;
};

// A transform node with a layer table, as windows and the root frame have.
class LayerRootNode : public enSceneLayerRootScene<enSceneXform> {
  HX_CLASS(LayerRootNode)
};

class SceneFixture : public fxtest::EffectFixture {
protected:
  void SetUp() override;
  void TearDown() override;

  // A node of class T named name under parent (null: none), tracked for
  // the text forms and destroyed at the end when still loose.
  template <class T>
  T* node(const char* name, enScene* parent = nullptr) {
    T* n = new T;
    n->_setName(name);
    if constexpr (std::is_base_of_v<JournalNode, T>) n->journal = &journal;
    nodes.emplace_back(n);
    if (parent) {
      EXPECT_TRUE(parent->_addChild(n, nullptr));
    }
    return n;
  }
  // The queued commands: "R a>p@s" (realize a under p after s; '-' none),
  // "F a", "D a", space separated; a record of no tracked node reads '?'.
  std::string queue() const;
  // Runs the queue; then the render-side tree below the scene graph's root:
  // "a(b c) d".
  std::string sync();
  // The name of the tracked node owning a record, or "?".
  std::string nameOf(const sg::Base::Data* data) const;

  gfxModule* module = nullptr;
  int oldLevel = 0;
  gfxSceneGraph* graph = nullptr;
  std::string journal;
  std::list<ClassPtr<enScene>> nodes;  // weak: destroyed nodes read null
  // Names of every record seen, kept after their node is gone.
  mutable std::map<const sg::Base::Data*, std::string> known;
};

// True when every element of two matrices is within tol.
::testing::AssertionResult matNear(const Mat4x4f& a, const Mat4x4f& b, float tol = 1e-5f);

}  // namespace scenetest
