// The scene graph's render contexts and view commands.
#include "gfx/sg/gfxSceneGraph.h"

#include <cstring>

#include "gfx/gfxRenderer.h"
#include "gfx/sg/sgContext.h"
#include "platform/log/logServer.h"

HX_CLASS_IMPL_EX(gfxSceneGraph, "gfxSceneGraph", nullptr, &Module::s_typeInfo, HX_ALLOC, CLASS_FLAG_NOT_SAVED) {}

gfxSceneGraph::gfxSceneGraph() : Module("SceneGraph"), m_cmds(nullptr), m_count(0), m_capacity(0) {}

gfxSceneGraph::~gfxSceneGraph() { MemoryManager::Free(MEM_GFX_SGR, m_cmds); }

bool gfxSceneGraph::_queue(const Cmd& cmd) {
  if (m_count == m_capacity) {
    const int capacity = m_capacity ? m_capacity * 2 : 16;
    auto* cmds = static_cast<Cmd*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(Cmd) * capacity));
    if (!cmds) return false;
    if (m_count) std::memcpy(cmds, m_cmds, sizeof(Cmd) * m_count);
    MemoryManager::Free(MEM_GFX_SGR, m_cmds);
    m_cmds = cmds;
    m_capacity = capacity;
  }
  m_cmds[m_count++] = cmd;
  return true;
}

bool gfxSceneGraph::addView(gfxRenderer* renderer, sg::View* view, sg::View* parent) {
  return renderer && view && _queue({kAddView, renderer, view, parent});
}

bool gfxSceneGraph::removeView(gfxRenderer* renderer, sg::View* view) {
  return view && _queue({kRemView, renderer, view, nullptr});
}

bool gfxSceneGraph::sync() {
  for (int i = 0; i < m_count; ++i) {
    const Cmd& c = m_cmds[i];
    if (c.type == kAddView) {
      objNode* parent = c.parent ? static_cast<objNode*>(c.parent) : c.renderer->getRenderContext();
      if (!parent || !parent->_addChild(c.view, parent->getLastChild()))
        logServer::s_logError("gfxSceneGraph::sync(): ^RAddView refused^^\f");
    } else if (c.view->getParent()) {
      c.view->_detatchFromParent();
    }
  }
  m_count = 0;
  return true;
}

bool gfxSceneGraph::render(sg::View* view, gfxRenderer* renderer) {
  if (!view || !view->isRealized()) return true;
  view->render(renderer);
  return true;
}

bool gfxSceneGraph::createContext(gfxRenderer* renderer, sg::Context* context) {
  if (!renderer) return false;
  if (!context) context = new sg::Context();
  if (!context) return false;
  renderer->setRenderContext(context);
  return true;
}

sg::Context* gfxSceneGraph::detachContext(gfxRenderer* renderer) {
  if (!renderer) return nullptr;
  sg::Context* context = renderer->getRenderContext();
  renderer->setRenderContext(nullptr);
  return context;
}

void gfxSceneGraph::releaseContext(gfxRenderer* renderer) {
  int kept = 0;
  for (int i = 0; i < m_count; ++i)
    if (m_cmds[i].renderer != renderer) m_cmds[kept++] = m_cmds[i];
  m_count = kept;
  if (sg::Context* context = detachContext(renderer)) context->destroy();
}
