// Render contexts and views: the view's set-up, its scene root and the
// orthographic user-interface projection.
#include "gfx/sg/sgContext.h"

#include "gfx/gfxRenderer.h"
#include "gfx/sg/sgRenderTarget.h"
#include "gfx/submit/gfxSubmitter.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Namespace.h"

namespace sg {

// Sets up views and draws their scenes: a view's record holds the camera as source and destination
// pairs, _sync carries the values across, and the drawing methods read only the destination side.
// render starts a traversal in which _submitEnter records the set-up and _submitExit draws the
// scene root and flushes the submitter. The root is reached through the record and is not a child
// of the view. ViewOrthoUI rebuilds its two matrices in _submitEnter, before the set-up is
// recorded. Contexts and views attach child views by one shared routine.
HX_CLASS_IMPL_EX(Context, "Context", &sg::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("sg::View", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(View, "View", &sg::s_typeInfo, &Base::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("sg::View", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(ViewOrthoUI, "ViewOrthoUI", &sg::s_typeInfo, &View::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

namespace {
// Shared by the context and the view: the view appended as the last child.
bool addViewTo(objNode* parent, View* view, const char* who) {
  if (!view) {
    TW_LOG_ERROR("%s: ^RView does not exist!^^\f", who);
    return false;
  }
  // A view already under this parent keeps its place among the children; adding it again does not
  // move it to the end.
  if (view->getParent() == parent) return true;
  if (objNode* old = view->getParent())
    TW_LOG_WARNING("%s: ^RView already has a parent[ ^Y%s^^ ]: Reparenting...^^\f", who,
                            old->getClass()->getScopedName());
  if (parent->_addChild(view, parent->getLastChild())) return true;
  TW_LOG_ERROR("%s: ^RFailed to add child [ ^Y%s^^ ]^^\f", who, view->getClass()->getScopedName());
  return false;
}
}  // namespace

bool Context::addView(View* view) { return addViewTo(this, view, "sg::Context"); }

void Context::removeView(View* view) {
  if (view && view->getParent() == this) _removeChild(view);
}

// --- View ------------------------------------------------------------------------

View::Data::Data() {
  // Each pair allocated here has its release in the destructor and its line in _sync; a pair added
  // to the record has to appear in all three.
  s_allocCopy(flagDst);
  s_allocCopy(clearColourDst);
  s_allocCopy(colourDst);
  s_allocCopy(clearDepthDst);
  s_allocCopy(depthDst);
  s_allocCopy(clearStencilDst);
  s_allocCopy(stencilDst);
  s_allocCopy(viewportDst);
  s_allocCopy(nearDst);
  s_allocCopy(farDst);
  s_allocCopy(rootDst);
}

View::Data::~Data() {
  s_freeCopy(flagDst);
  s_freeCopy(clearColourDst);
  s_freeCopy(colourDst);
  s_freeCopy(clearDepthDst);
  s_freeCopy(depthDst);
  s_freeCopy(clearStencilDst);
  s_freeCopy(stencilDst);
  s_freeCopy(viewportDst);
  s_freeCopy(nearDst);
  s_freeCopy(farDst);
  s_freeCopy(rootDst);
}

Base* View::Data::_alloc() { return node = new View(this); }

void View::Data::_sync() {
  Base::Data::_sync();
  s_syncPair(flagSrc, flagDst);
  s_syncPair(clearColourSrc, clearColourDst);
  s_syncPair(colourSrc, colourDst);
  s_syncPair(clearDepthSrc, clearDepthDst);
  s_syncPair(depthSrc, depthDst);
  s_syncPair(clearStencilSrc, clearStencilDst);
  s_syncPair(stencilSrc, stencilDst);
  s_syncPair(viewportSrc, viewportDst);
  s_syncPair(nearSrc, nearDst);
  s_syncPair(farSrc, farDst);
  s_syncPair(rootSrc, rootDst);
}

View::View(Data* data) : Base(data), m_projection(Mat4x4f::Identity), m_view(Mat4x4f::Identity) {}

void View::destroy() {
  // Runs before Base::destroy, while the child list can still be walked. A record whose node is
  // null is passed over by _submitExit when it serves as a scene root.
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (View* child = hxCast<View>(c))
      if (child->m_data) child->m_data->node = nullptr;
  Base::destroy();
}

Rectf View::getViewport() const {
  const Data* d = getViewData();
  return d && d->viewportDst ? *d->viewportDst : Rectf{0.0f, 0.0f, 0.0f, 0.0f};
}

bool View::addView(View* view) { return addViewTo(this, view, "sg::View"); }

void View::removeView(View* view) {
  if (view && view->getParent() == this) _removeChild(view);
}

void View::_submitEnter(gfxRenderer*, gfxSubmitter* submitter) {
  if (submitter) submitter->_submit_general(gfx::CMD_VIEW, this);
}

void View::_submitExit(gfxRenderer* renderer, gfxSubmitter* submitter) {
  const Data* d = getViewData();
  Base::Data* rootData = d && d->rootDst ? *d->rootDst : nullptr;
  Base* root = rootData ? rootData->node : nullptr;
  // A root without a node or not yet realized is skipped, but the flush below still runs, so the
  // view's recorded set-up goes out even with no scene.
  if (root && root->getData() && root->getData()->realized) root->traverse(renderer, submitter, this);
  if (submitter) submitter->flush();
}

gfxRenderTarget* View::getRenderTarget(gfxRenderer* renderer, bool draw) {
  const Data* d = getViewData();
  Base::Data* rootData = d && d->rootDst ? *d->rootDst : nullptr;
  auto* target = rootData ? hxCast<RenderTarget>(rootData->node) : nullptr;
  if (!target) return nullptr;
  return target->getRenderTarget(renderer, getViewData(), draw);
}

void View::render(gfxRenderer* renderer) {
  if (!renderer || !m_data || !m_data->realized) return;
  traverse(renderer, renderer->getSubmitter(), this);
}

// --- Orthographic user-interface view --------------------------------------------

ViewOrthoUI::Data::Data() { s_allocCopy(logicalDst); }
ViewOrthoUI::Data::~Data() { s_freeCopy(logicalDst); }
Base* ViewOrthoUI::Data::_alloc() { return node = new ViewOrthoUI(this); }
void ViewOrthoUI::Data::_sync() {
  View::Data::_sync();
  s_syncPair(logicalSrc, logicalDst);
}

void ViewOrthoUI::_calcOrthoUIProjMatrix(gfxRenderer* renderer) {
  const auto* d = static_cast<const Data*>(m_data);
  const Rectf L = d && d->logicalDst ? *d->logicalDst : Rectf{0, 0, 0, 0};
  const Rectf V = getViewport();
  const float n = d && d->nearDst ? *d->nearDst : 0.0f, f = d && d->farDst ? *d->farDst : 1.0f;
  Mat4x4f& p = m_projection;
  p = Mat4x4f::Zero;
  // Maps the logical width and height to 2 units of clip space. For a rectangle of 0, 0, 800, 600
  // this gives 2 / 800 = 0.0025 across and 2 / (0 - 600), about -0.0033, down; the negative sign
  // turns y downwards.
  p.m[0] = 2.0f / (L.x1 - L.x0);
  p.m[5] = 2.0f / (L.y0 - L.y1);
  p.m[15] = 1.0f;
  if (renderer && renderer->isProjection0to1()) {
    p.m[10] = 1.0f / (n - f);
    p.m[14] = n / (n - f);
    // Shifts by half a pixel: clip space is 2 units wide, so in a viewport 800 pixels wide a pixel
    // takes 0.0025 and the shift is -0.00125.
    p.m[12] = -1.0f / (V.x1 - V.x0);
    p.m[13] = 1.0f / (V.y1 - V.y0);
  } else {
    p.m[10] = -2.0f / (f - n);
  }
}

void ViewOrthoUI::_calcMatrices(gfxRenderer* renderer) {
  _calcOrthoUIProjMatrix(renderer);
  const auto* d = static_cast<const Data*>(m_data);
  const Rectf L = d && d->logicalDst ? *d->logicalDst : Rectf{0, 0, 0, 0};
  const float n = d && d->nearDst ? *d->nearDst : 0.0f, f = d && d->farDst ? *d->farDst : 1.0f;
  m_view = renderer ? renderer->getModelViewBasis() : Mat4x4f::Identity;
  // Overwrites the translation of the basis so that the centre of the logical rectangle lands on
  // the origin, about which the projection scales. For 0, 0, 800, 600 the offsets are -400 and
  // -300.
  m_view.m[12] = -(L.x0 + L.x1) * 0.5f;
  m_view.m[13] = -(L.y0 + L.y1) * 0.5f;
  m_view.m[14] = -(f + n) / (f - n);
}

void ViewOrthoUI::_submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) {
  // Rebuilt on each entry, so the renderer's adjustments below start from fresh matrices and do
  // not add up from frame to frame.
  _calcMatrices(renderer);
  if (renderer) {
    const auto* d = static_cast<const Data*>(m_data);
    const Rectf V = getViewport();
    const Rectf L = d && d->logicalDst ? *d->logicalDst : Rectf{0, 0, 0, 0};
    renderer->adjustProjMatrix(m_projection);
    renderer->adjustViewMatrix(m_view, &V, &L);
  }
  View::_submitEnter(renderer, submitter);
}

}  // namespace sg
