// The render-target node: the off-screen pass into its texture ring and the
// quad that shows the picture afterwards.
#include "gfx/sg/sgRenderTarget.h"

#include <algorithm>

#include "gfx/asset/gfxAsset.h"
#include "gfx/gfxRenderTarget.h"
#include "gfx/resource/gfxResourceMgr.h"
#include "gfx/resource/gfxResourceTexture.h"
#include "gfx/submit/gfxSubmitter.h"
#include "platform/asset/Asset.h"
#include "platform_linux/Mutex.h"

namespace sg {

// Draws a subtree into a texture and shows that picture as a quad, using the same submit hooks for
// both jobs. The record's _sync copies the owner's values; getRenderTarget, which has to run
// before the hooks, then picks direct mode, a redraw or just showing. In a redraw _submitEnter
// pushes the target matrix, the children are traversed, and _submitExit pops it and sets
// m_showing, so the next visit submits the quad instead.
HX_CLASS_IMPL_EX(RenderTarget, "RenderTarget", &sg::s_typeInfo, &Xform::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

// Each Dst allocated here has its free in the destructor and its line in _sync; a new pair needs
// all three.
RenderTarget::Data::Data() {
  s_allocCopy(redrawDst);
  s_allocCopy(directDst);
  s_allocCopy(viewDst);
  s_allocCopy(targetDst);
  s_allocCopy(offsetADst);
  s_allocCopy(offsetBDst);
  s_allocCopy(shiftDst);
  s_allocCopy(passDst);
  s_allocCopy(colourDst);
  s_allocCopy(blendDst);
  s_allocCopy(clipDst);
}

RenderTarget::Data::~Data() {
  s_freeCopy(redrawDst);
  s_freeCopy(directDst);
  s_freeCopy(viewDst);
  s_freeCopy(targetDst);
  s_freeCopy(offsetADst);
  s_freeCopy(offsetBDst);
  s_freeCopy(shiftDst);
  s_freeCopy(passDst);
  s_freeCopy(colourDst);
  s_freeCopy(blendDst);
  s_freeCopy(clipDst);
}

Base* RenderTarget::Data::_alloc() { return node = new RenderTarget(this); }

void RenderTarget::Data::_sync() {
  Xform::Data::_sync();
  s_syncPair(redrawSrc, redrawDst);
  s_syncPair(directSrc, directDst);
  s_syncPair(viewSrc, viewDst);
  s_syncPair(targetSrc, targetDst);
  s_syncPair(offsetASrc, offsetADst);
  s_syncPair(offsetBSrc, offsetBDst);
  s_syncPair(shiftSrc, shiftDst);
  s_syncPair(passSrc, passDst);
  s_syncPair(colourSrc, colourDst);
  s_syncPair(blendSrc, blendDst);
  s_syncPair(clipSrc, clipDst);
  auto* target = hxCast<RenderTarget>(node);
  if (textureSrc && target && target->m_texture != textureSrc->node) target->m_texture = textureSrc->node;
}

namespace {
// A null flag counts as false: without a redraw flag nothing is redrawn, without a direct flag the
// node works off-screen.
bool flagOf(const bool* p) { return p && *p; }
}  // namespace

gfxResourceTexture2d* RenderTarget::resolveTexture(gfxRenderer* renderer) const {
  auto* asset = m_texture ? dynamic_cast<gfxAsset*>(m_texture->asset) : nullptr;
  gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
  if (!asset || !mgr) return nullptr;
  return hxCast<gfxResourceTexture2d>(mgr->lookup(asset->getSlotIndex()));
}

// Returns null both when no redraw is due and when there is no usable target. Off-screen, draw is
// overwritten with the redraw flag; in direct mode the caller's value stands. With draw false
// m_showing is left alone, so the picture held from the last redraw is shown.
gfxRenderTarget* RenderTarget::getRenderTarget(gfxRenderer* renderer, View::Data* view, bool& draw) {
  const Data* d = getTargetData();
  gfxRenderTarget* target = nullptr;
  if (gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr) {
    MutexLock lock(mgr->getPoolMutex());
    if (gfxResourceTexture2d* texture = resolveTexture(renderer)) target = texture->getRenderTarget();
  }
  if (!target || !d) {
    m_direct = true;
    return nullptr;
  }
  if (flagOf(d->directDst)) {
    m_direct = true;
  } else {
    m_direct = false;
    draw = flagOf(d->redrawDst);
  }
  m_drawing = true;
  if (!draw) return nullptr;
  m_showing = false;
  // Only a whole picture cleared to alpha 0 can become blank; a pass into
  // the picture behind the shown one leaves it unknown.
  const bool shown = !d->passDst || *d->passDst == gfxRenderTarget::kPassShown;
  m_passClears = shown && view && flagOf(view->clearColourDst) && view->colourDst && view->colourDst->a == 0.0f;
  if (!shown) m_blank = false;
  if (const Vec3f* shift = d->shiftDst) target->setShift(int(shift->x), int(shift->y));
  target->setPass(d->passDst ? gfxRenderTarget::e_Pass(*d->passDst) : gfxRenderTarget::kPassShown);
  return target;
}

void RenderTarget::_submitEnter(gfxRenderer*, gfxSubmitter* submitter) {
  const Data* d = getTargetData();
  if (m_direct || !submitter || !d) return;
  if (!m_showing) {
    // _submitExit compares this with the count after the children: 40 and 40 means the pass drew
    // nothing.
    m_drawsBefore = submitter->getDrawsRecorded();
    submitter->submit(gfx::CMD_MATRIX_PUSH_MUL, this, gfx::MM_VIEW, d->targetDst ? *d->targetDst : Mat4x4f::Identity);
    return;
  }
  submitter->submit(gfx::CMD_MATRIX_PUSH_MUL, this, gfx::MM_VIEW, _shownWorld());
  submitter->submit(gfx::CMD_DRAW_RENDER_TARGET, this);
}

void RenderTarget::_traverseChildren(gfxRenderer* renderer, gfxSubmitter* submitter, View* view) {
  if (m_direct || (m_drawing && !m_showing)) Base::_traverseChildren(renderer, submitter, view);
}

void RenderTarget::_submitExit(gfxRenderer*, gfxSubmitter* submitter) {
  // Direct mode pushed no matrix, so there is none to pop.
  if (m_direct) return;
  // Has to come before m_showing is set: a visit that only shows the quad must keep the verdict of
  // the last redraw.
  if (!m_showing) m_blank = m_passClears && submitter && submitter->getDrawsRecorded() == m_drawsBefore;
  if (submitter) submitter->submit(gfx::CMD_MATRIX_POP, this, gfx::MM_VIEW, Mat4x4f::Identity);
  m_showing = true;
  m_drawing = false;
}

Mat4x4f RenderTarget::_shownWorld() const {
  const Data* d = getTargetData();
  Mat4x4f m = getWorld();
  const Vec3f a = d && d->offsetADst ? *d->offsetADst : Vec3f::Zero;
  const Vec3f b = d && d->offsetBDst ? *d->offsetBDst : Vec3f::Zero;
  // Scaling by m.m[15] keeps the offsets true when that element is not 1. When it is 1, a
  // translation of 100 with offsets 5 and -2 gives 103.
  m.m[12] += a.x * m.m[15] + b.x * m.m[15];
  m.m[13] += a.y * m.m[15] + b.y * m.m[15];
  m.m[14] += a.z * m.m[15] + b.z * m.m[15];
  return m;
}

// Answers false whenever cover is not proven: a wrong yes would drop something visible, a wrong no
// costs one needless draw.
bool RenderTarget::coversOpaque(gfxRenderer* renderer, const Rectf& world) const {
  const Data* d = getTargetData();
  // Drawn this frame as its parent's traversal draws its children.
  if (!d || !d->isRendered() || !(g_mtEnabled || d->realized)) return false;
  if (m_direct || !m_showing || !d->blendDst || d->blendDst->src != gfx::BLEND_ONE ||
      d->blendDst->dst != gfx::BLEND_ZERO || d->clipDst || (d->colourDst && d->colourDst->a == 0.0f))
    return false;
  const View::Data* view = d->viewDst ? *d->viewDst : nullptr;
  if (!view || !view->viewportDst) return false;
  gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
  if (!mgr) return false;
  {
    MutexLock lock(mgr->getPoolMutex());
    if (!resolveTexture(renderer)) return false;
  }
  // The quad, (0, 0) to the viewport's size, through the shown world.
  const Rectf& viewport = *view->viewportDst;
  const Mat4x4f m = _shownWorld();
  if (m.m[1] != 0.0f || m.m[4] != 0.0f || m.m[15] != 1.0f) return false;
  // Two corners are enough once turned quads are ruled out. With m.m[0] 2, a viewport 200 wide and
  // m.m[12] 10, the quad spans 10 to 410 and so covers 20 to 400.
  const float xa = m.m[12], xb = m.m[0] * (viewport.x1 - viewport.x0) + m.m[12];
  const float ya = m.m[13], yb = m.m[5] * (viewport.y1 - viewport.y0) + m.m[13];
  return std::min(xa, xb) <= world.x0 && std::max(xa, xb) >= world.x1 && std::min(ya, yb) <= world.y0 &&
         std::max(ya, yb) >= world.y1;
}

bool RenderTarget::showsNothing() const {
  const Data* d = getTargetData();
  const gfx::BlendMode blend = d && d->blendDst ? *d->blendDst : gfx::DefaultBlendMode;
  // At alpha 0 the source factor is 0 and the destination factor is 1 in both accepted modes, so
  // the screen keeps its value.
  return m_blank && blend.src == gfx::BLEND_SRC_ALPHA &&
         (blend.dst == gfx::BLEND_ONE_MINUS_SRC_ALPHA || blend.dst == gfx::BLEND_ONE);
}

void RenderTarget::_syncChildren() {
  const Data* d = getTargetData();
  // The flag is tested in direct mode too, so a direct node also needs it set for its children to
  // be synchronised.
  if (d && flagOf(d->redrawDst)) Base::_syncChildren();
}

}  // namespace sg
