// The render side of the scene graph as far as renderers draw it: a render
// context per renderer holding the top-level views, and views that may hold
// dependent views drawn into their own targets. The command queue, the
// records and the traversal come with the scene graph.
#pragma once

#include "platform/object/objTree.h"
#include "platform/reflect/Register.h"

class gfxRenderer;
class gfxRenderTarget;

HX_NAMESPACE_DECLARE(sg)

namespace sg {

class Context : public objTree {
  HX_CLASS(Context)
  HX_MEMORY_CATEGORY(MEM_GFX_SGR)
public:
  Context() {}
};

class View : public objTree {
  HX_CLASS(View)
  HX_MEMORY_CATEGORY(MEM_GFX_SGR)
public:
  View() : m_target(nullptr), m_realized(true) {}

  // The target a dependent view draws into for the renderer (null: skipped).
  virtual gfxRenderTarget* getRenderTarget(gfxRenderer* renderer, bool flag);
  void setRenderTarget(gfxRenderTarget* target) { m_target = target; }
  bool isRealized() const { return m_realized; }
  void setRealized(bool on) { m_realized = on; }
  // Draws the view's content through the renderer's render state (the
  // scene graph calls it for a realized view); base: nothing.
  virtual void render(gfxRenderer* renderer);

protected:
  gfxRenderTarget* m_target;
  bool m_realized;
};

}  // namespace sg
