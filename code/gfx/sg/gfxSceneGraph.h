// The render-side scene graph: the update side queues Realize, Forget,
// AddView, RemView and DestroyData for its render data records; once a frame
// sync executes them in arrival order and brings every live record's
// render-side values up to date. It keeps one render context per renderer,
// the root container of realized nodes and the sync-node registrations.
#pragma once

#include "gfx/sg/sgContext.h"
#include "platform/module/Module.h"
#include "platform/object/objContainer.h"

class gfxRenderer;

class gfxSceneGraph : public Module {
  HX_CLASS(gfxSceneGraph)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  enum CmdKind : uint32_t { kRealize = 0, kForget = 1, kAddView = 2, kRemView = 3, kDestroyData = 4 };
  struct _SceneGraphCmd {
    uint32_t kind;
    _SceneGraphCmd* next;
  };
  struct _SceneGraphCmd_Realize : _SceneGraphCmd {
    sg::Base::Data* data;
    sg::Base::Data* parent;
    sg::Base::Data* after;
  };
  struct _SceneGraphCmd_Forget : _SceneGraphCmd {
    sg::Base::Data* data;
  };
  struct _SceneGraphCmd_View : _SceneGraphCmd {
    sg::View::Data* view;
    sg::View::Data* parent;
    gfxRenderer* renderer;
    sg::View* node;  // a view made without a record (drawn by its class), or null
  };

  gfxSceneGraph();
  // Deletes the records of queued DestroyData commands and frees every command.
  ~gfxSceneGraph() override;

  bool _doExecute() const override { return false; }
  // The contexts, root and sync-node containers; false when one is refused.
  bool _initialize() override;
  bool _terminate() override;

  // Queueing: one command at the tail; false (nothing queued, the record
  // unchanged) when no command record can be had.
  bool realize(sg::Base::Data* data, sg::Base::Data* parent, sg::Base::Data* after);
  bool forget(sg::Base::Data* data);
  bool addView(sg::View::Data* view, sg::View::Data* parent, gfxRenderer* renderer);
  bool removeView(sg::View::Data* view, gfxRenderer* renderer);
  bool destroyData(sg::Base::Data* data);
  // A ready-made view node without a record (it draws itself) under parent,
  // or the renderer's context; RemView of such a node.
  bool addView(gfxRenderer* renderer, sg::View* view, sg::View* parent);
  bool removeView(gfxRenderer* renderer, sg::View* view);

  // The commands, then the value synchronisation; true.
  bool sync();
  // Draws the view with the renderer when it belongs to a context.
  bool render(sg::View* view, gfxRenderer* renderer);

  bool createContext(gfxRenderer* renderer, sg::Context* context);
  sg::Context* detachContext(gfxRenderer* renderer);
  // Drops the renderer's queued view commands and destroys its context.
  void releaseContext(gfxRenderer* renderer);
  sg::Context* findContext(gfxRenderer* renderer) const;

  objContainer* getRoot() const { return m_root; }
  objContainer* getSyncNodes() const { return m_syncNodes; }
  objContainer* getContexts() const { return m_contexts; }
  int getQueuedCount() const;
  // The first queued command (the queue in arrival order, through next).
  const _SceneGraphCmd* getQueuedCommands() const { return m_head; }

  bool _processSceneGraphCmds();
  bool _realize(_SceneGraphCmd_Realize* cmd);
  bool _rerealize(_SceneGraphCmd_Realize* cmd);
  bool _forget(_SceneGraphCmd_Forget* cmd);
  bool _addView(_SceneGraphCmd_View* cmd);
  bool _remView(_SceneGraphCmd_View* cmd);
  bool _addSyncNode(sg::Base* node);
  void _remSyncNode(sg::Base* node);

private:
  // Every render-side node below parent, a node before its subtree.
  void _syncViews(objNode* parent);
  void* _newCmd(unsigned long bytes, uint32_t kind);
  bool _attach(sg::Base* node, sg::Base* parent, sg::Base* after, const char* who);
  bool _resolve(_SceneGraphCmd_Realize* cmd, sg::Base* node, sg::Base*& parent, sg::Base*& after, const char* who);

  objContainer* m_contexts;
  objContainer* m_root;
  objContainer* m_syncNodes;
  _SceneGraphCmd* m_head;
  _SceneGraphCmd* m_tail;
};
