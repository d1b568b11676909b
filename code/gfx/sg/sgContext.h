// The render side as renderers draw it: a render context per renderer
// holding its top-level views, views that may hold dependent views (drawn
// into their own targets) and that draw one scene root each, and the
// orthographic user-interface view.
#pragma once

#include "gfx/sg/sgBase.h"
#include "math/Mat4x4f.h"
#include "math/RGBAf.h"
#include "math/Rectf.h"

class gfxRenderTarget;
class gfxSceneGraph;

namespace sg {

class View;

class Context : public objTree {
  HX_CLASS(Context)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  Context() : m_renderer(nullptr), m_sceneGraph(nullptr) {}

  // Appends the view as the last child (moved from another parent with a
  // warning); false, logged, for a null view or when the tree refuses it.
  bool addView(View* view);
  // Takes the view out when it is a child of this context (not destroyed).
  void removeView(View* view);

  gfxRenderer* getRenderer() const { return m_renderer; }
  void setRenderer(gfxRenderer* renderer) { m_renderer = renderer; }
  gfxSceneGraph* getSceneGraph() const { return m_sceneGraph; }
  void setSceneGraph(gfxSceneGraph* graph) { m_sceneGraph = graph; }

private:
  gfxRenderer* m_renderer;
  gfxSceneGraph* m_sceneGraph;
};

class View : public Base {
  HX_CLASS(View)
public:
  // The owner's camera: value pairs in this order.
  class Data : public Base::Data {
  public:
    Data();
    ~Data() override;
    Base* _alloc() override;
    void _sync() override;

    const bool* flagSrc = nullptr;
    bool* flagDst = nullptr;
    const bool* clearColourSrc = nullptr;
    bool* clearColourDst = nullptr;
    const RGBAf* colourSrc = nullptr;
    RGBAf* colourDst = nullptr;
    const bool* clearDepthSrc = nullptr;
    bool* clearDepthDst = nullptr;
    const float* depthSrc = nullptr;
    float* depthDst = nullptr;
    const bool* clearStencilSrc = nullptr;
    bool* clearStencilDst = nullptr;
    const unsigned* stencilSrc = nullptr;
    unsigned* stencilDst = nullptr;
    const Rectf* viewportSrc = nullptr;
    Rectf* viewportDst = nullptr;
    const float* nearSrc = nullptr;
    float* nearDst = nullptr;
    const float* farSrc = nullptr;
    float* farDst = nullptr;
    Base::Data* const* rootSrc = nullptr;
    Base::Data** rootDst = nullptr;
  };

  explicit View(Data* data = nullptr);

  // Clears the node field of every direct child view's record, then destroys.
  void destroy() override;
  // Child views are drawn by the renderer as views of their own.
  void _traverseChildren(gfxRenderer*, gfxSubmitter*, View*) override {}
  // Records the view's set-up.
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  // Draws the scene root, then replays the view.
  void _submitExit(gfxRenderer* renderer, gfxSubmitter* submitter) override;

  // As Context::addView, under this view.
  bool addView(View* view);
  void removeView(View* view);
  // The target this dependent view draws into this frame (the scene root's
  // render target), or null with draw false.
  virtual gfxRenderTarget* getRenderTarget(gfxRenderer* renderer, bool draw);
  // Draws the view with the renderer: a realized record's traversal into the
  // renderer's submitter. Views without a record are drawn by subclasses.
  virtual void render(gfxRenderer* renderer);

  // The record's value, or its default when the owner mapped none.
  Rectf getViewport() const;
  View::Data* getViewData() const { return static_cast<View::Data*>(m_data); }

  Mat4x4f m_projection;
  Mat4x4f m_view;
};

class ViewOrthoUI : public View {
  HX_CLASS(ViewOrthoUI)
public:
  class Data : public View::Data {
  public:
    Data();
    ~Data() override;
    Base* _alloc() override;
    void _sync() override;
    const Rectf* logicalSrc = nullptr;
    Rectf* logicalDst = nullptr;
  };

  explicit ViewOrthoUI(Data* data = nullptr) : View(data) {}
  // Computes both matrices, then records the view's set-up.
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  // The projection of the logical rectangle (y downwards).
  void _calcOrthoUIProjMatrix(gfxRenderer* renderer);
  // Both matrices before the renderer's adjustments.
  void _calcMatrices(gfxRenderer* renderer);

  ClassPtr<sg::Base> m_ref;
};

}  // namespace sg
