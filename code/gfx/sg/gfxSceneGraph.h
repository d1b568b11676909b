// The render-side scene graph: it owns one render context per renderer and
// executes the update side's queued view commands during the module's sync.
// Records, their synchronisation and the traversal into the submitter come
// with the scene graph's own work.
#pragma once

#include "platform/module/Module.h"

class gfxRenderer;
namespace sg {
class Context;
class View;
}

class gfxSceneGraph : public Module {
  HX_CLASS(gfxSceneGraph)
  HX_MEMORY_CATEGORY(MEM_GFX_SGR)
public:
  gfxSceneGraph();
  ~gfxSceneGraph() override;

  bool _doExecute() const override { return false; }

  // Executes the queued commands in arrival order; true.
  bool sync();
  // Draws a realized view (its subtree) with the renderer.
  bool render(sg::View* view, gfxRenderer* renderer);

  // Attaches context (a new one when null) to the renderer; false when none
  // can be made.
  bool createContext(gfxRenderer* renderer, sg::Context* context);
  // Takes the renderer's context away (kept, with its views) and answers it.
  sg::Context* detachContext(gfxRenderer* renderer);
  // Drops the renderer's queued commands and destroys its context.
  void releaseContext(gfxRenderer* renderer);

  // Queue AddView (under parent, else the renderer's context) and RemView.
  bool addView(gfxRenderer* renderer, sg::View* view, sg::View* parent);
  bool removeView(gfxRenderer* renderer, sg::View* view);
  int getQueuedCount() const { return m_count; }

private:
  enum CmdType { kAddView, kRemView };
  struct Cmd {
    CmdType type;
    gfxRenderer* renderer;
    sg::View* view;
    sg::View* parent;
  };
  bool _queue(const Cmd& cmd);

  Cmd* m_cmds;
  int m_count;
  int m_capacity;
};
