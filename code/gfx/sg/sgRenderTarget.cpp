// The render-target node: the off-screen pass into its texture ring and the
// quad that shows the picture afterwards.
#include "gfx/sg/sgRenderTarget.h"

#include "gfx/asset/gfxAsset.h"
#include "gfx/gfxRenderTarget.h"
#include "gfx/resource/gfxResourceMgr.h"
#include "gfx/resource/gfxResourceTexture.h"
#include "gfx/submit/gfxSubmitter.h"
#include "platform/asset/Asset.h"
#include "platform_linux/Mutex.h"

namespace sg {

HX_CLASS_IMPL_EX(RenderTarget, "RenderTarget", &sg::s_typeInfo, &Xform::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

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
bool flagOf(const bool* p) { return p && *p; }
}  // namespace

gfxResourceTexture2d* RenderTarget::resolveTexture(gfxRenderer* renderer) const {
  auto* asset = m_texture ? dynamic_cast<gfxAsset*>(m_texture->asset) : nullptr;
  gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
  if (!asset || !mgr) return nullptr;
  return hxCast<gfxResourceTexture2d>(mgr->lookup(asset->getSlotIndex()));
}

gfxRenderTarget* RenderTarget::getRenderTarget(gfxRenderer* renderer, View::Data*, bool& draw) {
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
  if (const Vec3f* shift = d->shiftDst) target->setShift(int(shift->x), int(shift->y));
  target->setPass(d->passDst ? gfxRenderTarget::e_Pass(*d->passDst) : gfxRenderTarget::kPassShown);
  return target;
}

void RenderTarget::_submitEnter(gfxRenderer*, gfxSubmitter* submitter) {
  const Data* d = getTargetData();
  if (m_direct || !submitter || !d) return;
  if (!m_showing) {
    submitter->submit(gfx::CMD_MATRIX_PUSH_MUL, this, gfx::MM_VIEW, d->targetDst ? *d->targetDst : Mat4x4f::Identity);
    return;
  }
  Mat4x4f m = getWorld();
  const Vec3f a = d->offsetADst ? *d->offsetADst : Vec3f::Zero, b = d->offsetBDst ? *d->offsetBDst : Vec3f::Zero;
  m.m[12] += a.x * m.m[15] + b.x * m.m[15];
  m.m[13] += a.y * m.m[15] + b.y * m.m[15];
  m.m[14] += a.z * m.m[15] + b.z * m.m[15];
  submitter->submit(gfx::CMD_MATRIX_PUSH_MUL, this, gfx::MM_VIEW, m);
  submitter->submit(gfx::CMD_DRAW_RENDER_TARGET, this);
}

void RenderTarget::_traverseChildren(gfxRenderer* renderer, gfxSubmitter* submitter, View* view) {
  if (m_direct || (m_drawing && !m_showing)) Base::_traverseChildren(renderer, submitter, view);
}

void RenderTarget::_submitExit(gfxRenderer*, gfxSubmitter* submitter) {
  if (m_direct) return;
  if (submitter) submitter->submit(gfx::CMD_MATRIX_POP, this, gfx::MM_VIEW, Mat4x4f::Identity);
  m_showing = true;
  m_drawing = false;
}

void RenderTarget::_syncChildren() {
  const Data* d = getTargetData();
  if (d && flagOf(d->redrawDst)) Base::_syncChildren();
}

}  // namespace sg
