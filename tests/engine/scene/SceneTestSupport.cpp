// The scene-node test fixture: a graphics module, the queue and the tree as text.
#include "SceneTestSupport.h"

#include "platform/log/logServer.h"

// Lets tests compare scene graph work as strings. SetUp starts a graphics module and takes its
// graph; queue() reads the pending commands without running them, while sync() runs them and
// prints the render tree that results. Both name records through nameOf() and the shared known
// map, so a record can still be named once its node is gone.
HX_CLASS_IMPL_EX(scenetest::JournalNode, "scJournalNode", nullptr, &enSceneXform::s_typeInfo, HX_ALLOC, 0) { REG_VALUE("Alpha", m_alpha, 0.0f); }
HX_CLASS_IMPL_EX(scenetest::LayerRootNode, "scLayerRootNode", nullptr, &enSceneXform::s_typeInfo, HX_ALLOC, 0) {}

namespace scenetest {

void SceneFixture::SetUp() {
  fxtest::EffectFixture::SetUp();
  oldLevel = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  ASSERT_EQ(gfxInterface::s_module, nullptr);
  module = new gfxModule();
  ASSERT_TRUE(module->_initialize());
  graph = module->getSceneGraph();
  ASSERT_NE(graph, nullptr);
}

void SceneFixture::TearDown() {
  // Only parentless nodes are destroyed here. The pointers are weak, so a node that went earlier
  // in the loop reads null and is skipped.
  for (ClassPtr<enScene>& n : nodes)
    if (n && !n->getParent()) n->destroy();
  nodes.clear();
  // Runs the commands queued by the destroys above while the module is still up.
  if (graph) graph->sync();
  module->_terminate();
  module->destroy();
  logServer::s_setLogLevel(oldLevel);
  fxtest::EffectFixture::TearDown();
}

std::string SceneFixture::nameOf(const sg::Base::Data* data) const {
  // Refreshed on every lookup, so a record address used again takes its newest owner's name.
  for (const ClassPtr<enScene>& n : nodes)
    if (n && n->getSgData()) known[n->getSgData()] = n->getName();
  auto it = known.find(data);
  return it == known.end() ? "?" : it->second;
}

std::string SceneFixture::queue() const {
  std::string s;
  typedef gfxSceneGraph G;
  for (const G::_SceneGraphCmd* c = graph->getQueuedCommands(); c; c = c->next) {
    if (!s.empty()) s += ' ';
    if (c->kind == G::kRealize) {
      auto* r = static_cast<const G::_SceneGraphCmd_Realize*>(c);
      s += "R " + nameOf(r->data) + ">" + (r->parent ? nameOf(r->parent) : "-") + "@" +
           (r->after ? nameOf(r->after) : "-");
    } else if (c->kind == G::kForget) {
      s += "F " + nameOf(static_cast<const G::_SceneGraphCmd_Forget*>(c)->data);
    } else if (c->kind == G::kDestroyData) {
      s += "D " + nameOf(static_cast<const G::_SceneGraphCmd_Forget*>(c)->data);
    } else {
      s += "V";
    }
  }
  return s;
}

namespace {
// The caller passes nameOf as a member pointer because it is protected and this free function
// could not name it itself.
void treeText(const SceneFixture* f, const objNode* parent, std::string& s,
              std::string (SceneFixture::*name)(const sg::Base::Data*) const) {
  bool first = true;
  for (const objNode* c = parent->getChildren(); c; c = c->getNext()) {
    const sg::Base* b = hxCast<sg::Base>(const_cast<objNode*>(c));
    if (!b) continue;
    if (!first) s += ' ';
    first = false;
    s += (f->*name)(b->getData());
    if (b->getChildren()) {
      s += '(';
      treeText(f, b, s, name);
      s += ')';
    }
  }
}
}  // namespace

std::string SceneFixture::sync() {
  for (const ClassPtr<enScene>& n : nodes)
    if (n && n->getSgData()) known[n->getSgData()] = n->getName();
  graph->sync();
  std::string s;
  treeText(this, graph->getRoot(), s, &SceneFixture::nameOf);
  return s;
}

::testing::AssertionResult matNear(const Mat4x4f& a, const Mat4x4f& b, float tol) {
  // Written as a negated <= so that a NaN element fails; a plain > would let it pass.
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(a.m[i] - b.m[i]) <= tol))
      return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
  return ::testing::AssertionSuccess();
}

}  // namespace scenetest
