// The scene graph's command FIFO, its execution, the value synchronisation
// and the render contexts.
#include "gfx/sg/gfxSceneGraph.h"

#include "gfx/gfxRenderer.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Namespace.h"

// Carries changes from the update side to the render-side node tree through a linked command
// queue. The queueing methods append a command and mostly flip the record's realized flag at once,
// while the nodes change later, when sync drains the queue. Realized nodes hang under the root
// container or under each other, and views hang under the context of their renderer or under
// another view. After the commands, sync updates the values of the views and then those of the
// registered sync nodes, so a node made in this pass already has its values when it is drawn.
HX_CLASS_IMPL_EX(gfxSceneGraph, "gfxSceneGraph", nullptr, &Module::s_typeInfo, HX_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("sg::Base", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("sg::View", CHILD_FILTER_DENY);
}

namespace {
const char* nameOf(const objNode* node) { return node ? node->getClass()->getScopedName() : "null"; }
// These two kinds enter through addView and createContext, so Realize refuses them.
bool isViewOrContext(const objNode* node) { return hxIsA<sg::View>(node) || hxIsA<sg::Context>(node); }
}  // namespace

gfxSceneGraph::gfxSceneGraph()
    : Module("SceneGraph"), m_contexts(nullptr), m_root(nullptr), m_syncNodes(nullptr), m_head(nullptr), m_tail(nullptr) {}

gfxSceneGraph::~gfxSceneGraph() {
  while (_SceneGraphCmd* cmd = m_head) {
    m_head = cmd->next;
    // Commands still queued are not executed. A DestroyData command is the last holder of its
    // record, while the other kinds only point at records that belong to someone else.
    if (cmd->kind == kDestroyData) delete static_cast<_SceneGraphCmd_Forget*>(cmd)->data;
    MemoryManager::Free(MEM_GFX_SYS, cmd);
  }
  m_tail = nullptr;
}

// Containers already present are skipped and a field is set only after its container was accepted,
// so a call after a partial failure makes just what is absent. sync and createContext call this on
// demand.
bool gfxSceneGraph::_initialize() {
  objContainer** fields[3] = {&m_contexts, &m_root, &m_syncNodes};
  for (objContainer** field : fields) {
    if (*field) continue;
    auto* container = new objContainer();
    if (!_addChild(container, getLastChild())) {
      container->destroy();
      return false;
    }
    *field = container;
  }
  return true;
}

bool gfxSceneGraph::_terminate() {
  objContainer** fields[3] = {&m_contexts, &m_root, &m_syncNodes};
  for (objContainer** field : fields) {
    if (*field) (*field)->destroy();
    *field = nullptr;
  }
  return true;
}

// --- Queueing ----------------------------------------------------------------------

void* gfxSceneGraph::_newCmd(unsigned long bytes, uint32_t kind) {
  auto* cmd = static_cast<_SceneGraphCmd*>(MemoryManager::Alloc(MEM_GFX_SYS, bytes));
  if (!cmd) return nullptr;
  // Zeroing ends the list at this command and nulls each pointer the caller leaves unset; _addView
  // and _remView tell a record from a ready-made node by those nulls. The size must be that of the
  // struct belonging to the kind, since execution casts by kind.
  std::memset(static_cast<void*>(cmd), 0, bytes);
  cmd->kind = kind;
  if (m_tail) m_tail->next = cmd;
  else m_head = cmd;
  m_tail = cmd;
  return cmd;
}

bool gfxSceneGraph::realize(sg::Base::Data* data, sg::Base::Data* parent, sg::Base::Data* after) {
  auto* cmd = static_cast<_SceneGraphCmd_Realize*>(_newCmd(sizeof(_SceneGraphCmd_Realize), kRealize));
  if (!cmd) return false;
  cmd->data = data;
  cmd->parent = parent;
  cmd->after = after;
  // The flag tells what the update side wants last, not whether a node exists. Realize then Forget
  // before a sync leaves it false, so no node is made; Realize, Forget, Realize leaves it true, so
  // the node is made, destroyed and made again.
  if (data) data->realized = true;
  return true;
}

bool gfxSceneGraph::forget(sg::Base::Data* data) {
  auto* cmd = static_cast<_SceneGraphCmd_Forget*>(_newCmd(sizeof(_SceneGraphCmd_Forget), kForget));
  if (!cmd) return false;
  cmd->data = data;
  // Without g_mtEnabled, traversal tests this flag, so a child stops being drawn at once although
  // its node lives until the next sync.
  if (data) data->realized = false;
  return true;
}

// On true the record belongs to the queue. Commands queued earlier may still name it, later ones
// must not, because it is deleted when this command runs.
bool gfxSceneGraph::destroyData(sg::Base::Data* data) {
  auto* cmd = static_cast<_SceneGraphCmd_Forget*>(_newCmd(sizeof(_SceneGraphCmd_Forget), kDestroyData));
  if (!cmd) return false;
  cmd->data = data;
  return true;
}

bool gfxSceneGraph::addView(sg::View::Data* view, sg::View::Data* parent, gfxRenderer* renderer) {
  auto* cmd = static_cast<_SceneGraphCmd_View*>(_newCmd(sizeof(_SceneGraphCmd_View), kAddView));
  if (!cmd) return false;
  cmd->view = view;
  cmd->parent = parent;
  cmd->renderer = renderer;
  if (view) view->realized = true;
  return true;
}

bool gfxSceneGraph::removeView(sg::View::Data* view, gfxRenderer* renderer) {
  auto* cmd = static_cast<_SceneGraphCmd_View*>(_newCmd(sizeof(_SceneGraphCmd_View), kRemView));
  if (!cmd) return false;
  cmd->view = view;
  cmd->renderer = renderer;
  if (view) view->realized = false;
  return true;
}

bool gfxSceneGraph::addView(gfxRenderer* renderer, sg::View* view, sg::View* parent) {
  if (!renderer || !view) return false;
  auto* cmd = static_cast<_SceneGraphCmd_View*>(_newCmd(sizeof(_SceneGraphCmd_View), kAddView));
  if (!cmd) return false;
  cmd->renderer = renderer;
  cmd->node = view;
  cmd->parent = parent ? parent->getViewData() : nullptr;
  return true;
}

bool gfxSceneGraph::removeView(gfxRenderer* renderer, sg::View* view) {
  if (!view) return false;
  auto* cmd = static_cast<_SceneGraphCmd_View*>(_newCmd(sizeof(_SceneGraphCmd_View), kRemView));
  if (!cmd) return false;
  cmd->renderer = renderer;
  cmd->node = view;
  return true;
}

int gfxSceneGraph::getQueuedCount() const {
  int n = 0;
  for (const _SceneGraphCmd* c = m_head; c; c = c->next) ++n;
  return n;
}

// --- Execution ---------------------------------------------------------------------

bool gfxSceneGraph::_processSceneGraphCmds() {
  while (_SceneGraphCmd* cmd = m_head) {
    m_head = cmd->next;
    // The command is unlinked before it runs. With the tail left pointing at it, the next _newCmd
    // would link through freed memory.
    if (!m_head) m_tail = nullptr;
    switch (cmd->kind) {
      case kRealize: {
        auto* c = static_cast<_SceneGraphCmd_Realize*>(cmd);
        // A null record goes to _realize as well, which logs it. When _realize fails, the flag is
        // cleared so that the record does not claim a place in the tree.
        if (!c->data || c->data->realized) {
          if (!_realize(c) && c->data) c->data->realized = false;
        } else if (c->data) {
          // Forgotten before it existed: later Realizes meant to follow it
          // follow its own "after" instead.
          for (_SceneGraphCmd* later = m_head; later; later = later->next) {
            if (later->kind != kRealize) continue;
            auto* l = static_cast<_SceneGraphCmd_Realize*>(later);
            // With A after P and B after A queued, then A forgotten, B now follows P. Left alone,
            // B would be refused by _resolve because A has no node. If P is not realized either,
            // null puts B last under its parent.
            if (l->after == c->data) l->after = (c->after && c->after->realized) ? c->after : nullptr;
          }
          // A node left from a Realize that found no parent would hang nowhere.
          if (sg::Base* orphan = c->data->node; orphan && !orphan->getParent()) {
            c->data->node = nullptr;
            orphan->destroy();
          }
        }
        break;
      }
      case kForget: {
        auto* c = static_cast<_SceneGraphCmd_Forget*>(cmd);
        // No node is a normal case here: the Realize was cancelled by this very Forget, or it
        // failed.
        if (c->data && c->data->node) _forget(c);
        break;
      }
      case kAddView: {
        auto* c = static_cast<_SceneGraphCmd_View*>(cmd);
        // Unlike Realize, this runs even if removeView has cleared the flag since; the RemView
        // queued behind it then takes the view out again.
        if (!_addView(c) && c->view) c->view->realized = false;
        break;
      }
      case kRemView: _remView(static_cast<_SceneGraphCmd_View*>(cmd)); break;
      case kDestroyData: {
        sg::Base::Data* data = static_cast<_SceneGraphCmd_Forget*>(cmd)->data;
        if (data) {
          // A node still alive (one that hangs nowhere because its Realize
          // found no parent) would keep a dangling record: it goes first.
          if (sg::Base* node = data->node) {
            // The registration goes before the node, and the node before the record, because the
            // node's destructor still reads its record.
            if (node->isSyncNode() || node->getParent() == m_root) _remSyncNode(node);
            node->destroy();
          }
          delete data;
        }
        break;
      }
      default: break;
    }
    MemoryManager::Free(MEM_GFX_SYS, cmd);
  }
  return true;
}

bool gfxSceneGraph::_resolve(_SceneGraphCmd_Realize* cmd, sg::Base* node, sg::Base*& parent, sg::Base*& after,
                             const char* who) {
  // A parent that was not named differs from one that has no node: the first gives null and true,
  // which _attach takes as the root, the second fails. The node serves only for the log text.
  parent = cmd->parent ? cmd->parent->node : nullptr;
  after = cmd->after ? cmd->after->node : nullptr;
  if (cmd->parent && !parent) {
    TW_LOG_WARNING("gfxSceneGraph::%s(): ^RFailed to add child type[ ^Y%s^^ ] to scene graph. Parent is not realized.^^\f",
                            who, nameOf(node));
    return false;
  }
  if (cmd->after && !after) {
    TW_LOG_WARNING("gfxSceneGraph::%s(): ^RFailed to add child type[ ^Y%s^^ ] to scene graph. After is not realized.^^\f",
                            who, nameOf(node));
    return false;
  }
  return true;
}

bool gfxSceneGraph::_attach(sg::Base* node, sg::Base* parent, sg::Base* after, const char* who) {
  // A child of the root is always registered, since no node above it would pass on the
  // synchronisation. The after node plays no part here; the node goes last.
  if (!parent) {
    if (!m_root || !m_root->_addChild(node, m_root->getLastChild())) {
      TW_LOG_WARNING("gfxSceneGraph::%s(): ^RFailed to add child type[ ^Y%s^^ ] to scene graph root.^^\f", who,
                              nameOf(node));
      return false;
    }
    _addSyncNode(node);
    return true;
  }
  if (!parent->_addChild(node, after ? static_cast<objNode*>(after) : parent->getLastChild())) {
    TW_LOG_WARNING("gfxSceneGraph::%s(): ^RFailed to add child type[ ^Y%s^^ ] to scene graph.^^\f", who,
                            nameOf(node));
    logServer::s_logPush();
    TW_LOG_WARNING("^RParent type[ ^Y%s^^ ]^^\f", nameOf(parent));
    if (after) TW_LOG_WARNING("^RAfter type[ ^Y%s^^ ]^^\f", nameOf(after));
    logServer::s_logPop();
    return false;
  }
  // Deeper nodes are reached through their parent's _syncChildren, which skips sync nodes, so only
  // those need an entry of their own.
  if (node->isSyncNode()) _addSyncNode(node);
  return true;
}

bool gfxSceneGraph::_realize(_SceneGraphCmd_Realize* cmd) {
  if (!cmd->data) {
    TW_LOG_WARNING("^RFailed to add unknown child type to scene graph.^^");
    return false;
  }
  // A record that already has a node keeps it; the node is moved instead of built again.
  if (cmd->data->node) return _rerealize(cmd);
  sg::Base* node = cmd->data->_alloc();
  if (!node) {
    TW_LOG_WARNING("^RFailed to allocate child.^^\f");
    return false;
  }
  cmd->data->node = node;
  if (isViewOrContext(node)) {
    TW_LOG_WARNING("^RUnable to realize type[ ^Y%s^^ ].^^\f", nameOf(node));
    cmd->data->node = nullptr;
    node->destroy();
    return false;
  }
  sg::Base *parent = nullptr, *after = nullptr;
  // On failure the new node stays with the record but outside the tree. A later Realize can still
  // attach it through _rerealize, and a cancelled Realize or DestroyData destroys it.
  if (!_resolve(cmd, node, parent, after, "_realize")) return false;
  return _attach(node, parent, after, "_realize");
}

bool gfxSceneGraph::_rerealize(_SceneGraphCmd_Realize* cmd) {
  sg::Base* node = cmd->data->node;
  if (isViewOrContext(node)) {
    TW_LOG_WARNING("^RUnable to re-realize type[ ^Y%s^^ ].^^\f", nameOf(node));
    return false;
  }
  sg::Base *parent = nullptr, *after = nullptr;
  if (!_resolve(cmd, node, parent, after, "_rerealize")) return false;
  // Runs after _resolve, so an unknown parent leaves place and registration as they were. Without
  // this removal, _attach could add a second entry and the node would be synchronised twice a
  // frame.
  if (node->isSyncNode() || node->getParent() == m_root) _remSyncNode(node);
  return _attach(node, parent, after, "_rerealize");
}

bool gfxSceneGraph::_forget(_SceneGraphCmd_Forget* cmd) {
  sg::Base* node = cmd->data->node;
  // Only a node whose nearest container is the root is taken out; one that hangs nowhere is left
  // to the other commands.
  if (!m_root || node->findAncestor<objContainer>() != m_root) return false;
  if (node->isSyncNode() || node->getParent() == m_root) _remSyncNode(node);
  for (objNode* c = node->getChildren(); c;) {
    // Children have records of their own and must outlive this node, so they move to the root. The
    // next sibling is read first because the move changes the links.
    objNode* next = c->getNext();
    if (hxIsA<sg::Base>(c)) m_root->_addChild(c, m_root->getLastChild());
    c = next;
  }
  cmd->data->node = nullptr;
  node->destroy();
  return true;
}

sg::Context* gfxSceneGraph::findContext(gfxRenderer* renderer) const {
  // The null test matters because detachContext sets a context's renderer to null; such a context
  // must not match.
  if (!m_contexts || !renderer) return nullptr;
  for (auto* c = m_contexts->findChild<sg::Context>(); c; c = m_contexts->findChild<sg::Context>(c))
    if (c->getRenderer() == renderer) return c;
  return nullptr;
}

bool gfxSceneGraph::_addView(_SceneGraphCmd_View* cmd) {
  // A view comes either from a record, which builds it here, or ready-made in the command. Parent
  // and context are checked before anything is allocated, so those refusals leave nothing to undo.
  // A context is required even when the view goes under a parent view.
  if (!cmd->view && !cmd->node) {
    TW_LOG_WARNING("^RView does not exist.^^");
    return false;
  }
  if (cmd->view && cmd->view->node) {
    TW_LOG_WARNING("^RFailed to add type[ ^Y%s^^ ] to scene graph. Already realized!^^\f",
                            nameOf(cmd->view->node));
    return false;
  }
  sg::View* parent = cmd->parent ? hxCast<sg::View>(cmd->parent->node) : nullptr;
  if (cmd->parent && !parent) {
    TW_LOG_WARNING("^RFailed to add child type[ ^Y%s^^ ] to scene graph. Parent is not realized.^^\f",
                            cmd->node ? nameOf(cmd->node) : "sg::View");
    return false;
  }
  sg::Context* context = findContext(cmd->renderer);
  if (!context) {
    TW_LOG_ERROR("^RNo context found for this renderer!^^\f");
    return false;
  }
  sg::Base* made = cmd->node ? cmd->node : cmd->view->_alloc();
  if (!made) {
    TW_LOG_ERROR("^RFailed to allocate view.^^\f");
    return false;
  }
  sg::View* view = hxCast<sg::View>(made);
  if (!view) {
    TW_LOG_ERROR("^RUnable to add view of type[ ^Y%s^^ ]. Expected a View type.^^\f",
                          nameOf(made));
    // The record must forget the node before it is destroyed, or a later AddView would report it
    // as already realized.
    if (cmd->view) cmd->view->node = nullptr;
    made->destroy();
    return false;
  }
  if (!parent) {
    if (context->addView(view)) return true;
    TW_LOG_WARNING("^RFailed to add child type[ ^Y%s^^ ] to renderer context.^^\f",
                            nameOf(view));
    return false;
  }
  if (parent->addView(view)) return true;
  TW_LOG_WARNING("^RFailed to add child type[ ^Y%s^^ ] to parent view.^^\f",
                          nameOf(view));
  return false;
}

bool gfxSceneGraph::_remView(_SceneGraphCmd_View* cmd) {
  if (!cmd->view && !cmd->node) {
    TW_LOG_WARNING("^RView does not exist.^^");
    return false;
  }
  sg::Base* node = cmd->node ? cmd->node : cmd->view->node;
  if (!node) {
    TW_LOG_WARNING("^RRemove attempted on unrealized View!^^\f");
    return false;
  }
  sg::Context* context = findContext(cmd->renderer);
  if (!context) {
    TW_LOG_ERROR("^RNo context found for this renderer!^^\f");
    return false;
  }
  sg::View* view = hxCast<sg::View>(node);
  if (!view) {
    TW_LOG_ERROR("^RUnable to remove type[ ^Y%s^^ ]. Expected a View type.^^\f",
                          nameOf(node));
    return false;
  }
  // Mirrors _addView: the view leaves through whichever of context or parent view took it in.
  if (view->getParent() == context) context->removeView(view);
  else if (auto* parent = hxCast<sg::View>(view->getParent())) parent->removeView(view);
  if (cmd->view) cmd->view->node = nullptr;
  // A ready-made view is destroyed too, so its maker must not use the pointer once the command has
  // run.
  view->destroy();
  return true;
}

bool gfxSceneGraph::_addSyncNode(sg::Base* node) {
  auto* entry = new sg::SyncNode();
  entry->node = node;
  // Entries are appended, so sync visits the nodes in the order of registration.
  if (m_syncNodes && m_syncNodes->_addChild(entry, m_syncNodes->getLastChild())) return true;
  TW_LOG_WARNING("^RFailed to add sync node of type[ ^Y%s^^ ] to sync node bucket.^^\f",
                          nameOf(node));
  entry->destroy();
  return false;
}

// A node without an entry is no error; callers need not know whether one was made.
void gfxSceneGraph::_remSyncNode(sg::Base* node) {
  if (!m_syncNodes) return;
  for (auto* e = m_syncNodes->findChild<sg::SyncNode>(); e; e = m_syncNodes->findChild<sg::SyncNode>(e))
    if (e->node.get() == node) {
      e->destroy();
      return;
    }
}

void gfxSceneGraph::_syncViews(objNode* parent) {
  for (objNode* c = parent->getChildren(); c; c = c->getNext()) {
    // Nodes that have no record, or are no sg::Base, are still descended into, so views below them
    // get their values.
    if (auto* b = hxCast<sg::Base>(c))
      if (b->getData()) b->getData()->_sync();
    _syncViews(c);
  }
}

bool gfxSceneGraph::sync() {
  if (!m_root) _initialize();
  // Commands come first: a fresh record has a null or zeroed render flag until its _sync, and its
  // node would not be drawn this frame.
  _processSceneGraphCmds();
  // Every view of every context, nested views included, in pre-order.
  if (m_contexts) _syncViews(m_contexts);
  if (m_syncNodes)
    for (auto* e = m_syncNodes->findChild<sg::SyncNode>(); e; e = m_syncNodes->findChild<sg::SyncNode>(e))
      if (sg::Base* node = e->node.get()) {
        // The entry covers the node and its subtree down to the next sync node. With A under the
        // root, B and sync node S under A, A's entry updates A and B, and S's entry updates S.
        if (node->getData()) node->getData()->_sync();
        node->_syncChildren();
      }
  return true;
}

bool gfxSceneGraph::render(sg::View* view, gfxRenderer* renderer) {
  // A view outside any context is skipped quietly; the result is true whether or not something was
  // drawn.
  if (!view || !renderer || !view->findAncestor<sg::Context>()) return true;
  view->render(renderer);
  return true;
}

// --- Contexts ----------------------------------------------------------------------

bool gfxSceneGraph::createContext(gfxRenderer* renderer, sg::Context* context) {
  if (!renderer) return false;
  if (!m_contexts) _initialize();
  if (!context) context = new sg::Context();
  if (!context) return false;
  if (!m_contexts || !m_contexts->_addChild(context, m_contexts->getLastChild())) {
    // A refused context is destroyed even if the caller made it. With a null renderer, by
    // contrast, it stays the caller's.
    context->destroy();
    return false;
  }
  context->setRenderer(renderer);
  context->setSceneGraph(this);
  renderer->setRenderContext(context);
  return true;
}

// The context survives and passes to the caller, who may give it to createContext again. View
// commands still queued for the renderer stay, and fail if it has no context when they run.
sg::Context* gfxSceneGraph::detachContext(gfxRenderer* renderer) {
  sg::Context* context = findContext(renderer);
  if (!context) return nullptr;
  m_contexts->_removeChild(context);
  context->setRenderer(nullptr);
  // The renderer may have been given another context since, which must stay.
  if (renderer->getRenderContext() == context) renderer->setRenderContext(nullptr);
  return context;
}

// View commands go because they hold the renderer's pointer and would find no context. The loop at
// the end removes every context of the renderer and relies on destroy unlinking each one at once,
// as findContext starts over from the first.
void gfxSceneGraph::releaseContext(gfxRenderer* renderer) {
  // That renderer's view commands go; every other command keeps its place.
  _SceneGraphCmd* prev = nullptr;
  for (_SceneGraphCmd* cmd = m_head; cmd;) {
    _SceneGraphCmd* next = cmd->next;
    const bool drop = (cmd->kind == kAddView || cmd->kind == kRemView) &&
                      static_cast<_SceneGraphCmd_View*>(cmd)->renderer == renderer;
    if (drop) {
      if (prev) prev->next = next;
      else m_head = next;
      // Dropping the last command moves the tail back to the one kept before it, or to null when
      // the queue is now empty, which _newCmd takes as the sign to set the head.
      if (m_tail == cmd) m_tail = prev;
      MemoryManager::Free(MEM_GFX_SYS, cmd);
    } else {
      prev = cmd;
    }
    cmd = next;
  }
  while (sg::Context* context = findContext(renderer)) context->destroy();
  if (renderer) renderer->setRenderContext(nullptr);
}
