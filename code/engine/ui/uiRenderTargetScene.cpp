// Render-target scenes: the view of the container's own size, the render
// target made for it and the render-side record.
#include "engine/ui/uiRenderTargetScene.h"

#include "engine/ui/uiRootFrame.h"
#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/gfxInterface.h"
#include "gfx/sg/sgRenderTarget.h"
#include "platform/log/logServer.h"

namespace {
// Renders a container's subtree through an orthographic view into a texture of the container's own
// size. The first unnamed view child is adopted; once the node is realised it is attached and
// sized, and a target is created for it. Changes of size, name or format mark the target for
// recreation, which happens at once or in _update. After a failure m_failureLogged holds further
// attempts back until _markRecreate clears it. The scene record receives the addresses of this
// object's members, the target and the inverse world matrix among them.
const gfx::BlendMode kBlendNone = {gfx::BLEND_ONE, gfx::BLEND_ZERO};
}  // namespace

// name                       member              setter / converter                                   default
HX_CLASS_IMPL(uiRenderTargetScene, uiContainer) {
  REG_FILE_SET  ("RenderTargetName",        m_renderTargetName, &uiRenderTargetScene::setRenderTargetName);
  REG_VALUE     ("RenderTargetPassThrough", m_passThrough,      false);
  REG_CUSTOM    ("BlendMode",               m_blendMode,        gfx::cvt_BlendMode,                  &kBlendNone);
  REG_VALUE_SET ("ExtraBufferCount",        m_extraBufferCount, &uiRenderTargetScene::setExtraBufferCount, 0);
  REG_ENUM_SET  ("ImageFormat",             m_imageFormat,      img::cvt_e_Format, &uiRenderTargetScene::_onImageFormatChanged, img::FMT_NONE);
  REG_CHILD_FILTER("enViewOrthoUI", CHILD_FILTER_ALLOW);
  REG_INTERFACE(IViewOwner);
}

uiRenderTargetScene::uiRenderTargetScene()
    : m_offsetA{0.0f, 0.0f, 0.0f},
      m_offsetB{0.0f, 0.0f, 0.0f},
      m_shift{0.0f, 0.0f, 0.0f},
      m_pass(0),
      m_renderTargetName(-1),
      m_passThrough(false),
      m_blendMode(kBlendNone),
      m_extraBufferCount(0),
      m_imageFormat(img::FMT_NONE),
      m_view(nullptr),
      m_viewData(nullptr),
      m_inverseWs(Mat4x4f::Identity),
      m_recreate(false),
      m_redraw(true),
      m_viewAdded(false),
      m_failureLogged(false),
      m_drawUnscaled(false) {}

uiRenderTargetScene::~uiRenderTargetScene() {}

void uiRenderTargetScene::destroy() {
  _releaseTarget();
  uiContainer::destroy();
}

// --- values -----------------------------------------------------------------------

void uiRenderTargetScene::_markRecreate() {
  m_recreate = true;
  m_failureLogged = false;  // a new attempt may fail for a new reason
  _addToWindowUpdateList();
}

bool uiRenderTargetScene::setRenderTargetName(HX_FILE_REF file) {
  if (file == m_renderTargetName) return true;
  m_renderTargetName = file;
  _markRecreate();
  return true;
}

bool uiRenderTargetScene::setImageFormat(img::e_Format format) {
  if (format == m_imageFormat) return true;
  m_imageFormat = format;
  return _onImageFormatChanged();
}

bool uiRenderTargetScene::_onImageFormatChanged() {
  _markRecreate();
  return true;
}

bool uiRenderTargetScene::setExtraBufferCount(int32_t count) {
  // The count is later narrowed to 16 bits for the factory: 70000 becomes 65535 here, where the
  // bare cast would turn it into 4464.
  m_extraBufferCount = count < 0 ? 0 : (count > 65535 ? 65535 : count);
  return true;
}

// --- view -------------------------------------------------------------------------

bool uiRenderTargetScene::transformWsPoint(Vec2f& out, const Vec2f& p) const {
  if (!m_view) return false;
  const Rectf& l = m_view->getLogicalRect();
  const Rectf& v = m_view->getViewport();
  // A zero-sized container would divide by 0.
  if (!(l.x1 > l.x0 && l.y1 > l.y0 && v.x1 > v.x0 && v.y1 > v.y0)) return false;
  // Points outside the logical rectangle are pulled to its edge before mapping: with a width of
  // 200, x = 250 is treated as 200. When the method answers false, out is not written.
  const float x = p.x < l.x0 ? l.x0 : (p.x > l.x1 ? l.x1 : p.x);
  const float y = p.y < l.y0 ? l.y0 : (p.y > l.y1 ? l.y1 : p.y);
  out = uiMapRectPoint({x, y}, l, v);
  return true;
}

bool uiRenderTargetScene::_addChild(objNode* child, objNode* after) {
  if (!uiContainer::_addChild(child, after)) return false;
  // A view that has a name is an ordinary child, and a second unnamed one is not adopted while the
  // first is held.
  if (!m_view && hxNodeIsA(child, &enViewOrthoUI::s_typeInfo) && !*static_cast<enViewOrthoUI*>(child)->getName())
    _onNewView(static_cast<enViewOrthoUI*>(child));
  return true;
}

void uiRenderTargetScene::_removeChild(objNode* child) {
  if (child == m_view) {
    // The view is taken out before the base class unlinks the child. m_viewData is cleared too,
    // because the scene record reads the view data through that member.
    if (m_viewAdded) m_view->removeView();
    m_viewAdded = false;
    m_view = nullptr;
    m_viewData = nullptr;
  }
  uiContainer::_removeChild(child);
}

void uiRenderTargetScene::_onNewView(enViewOrthoUI* view) {
  m_view = view;
  // This runs both when the child is added and again from _onRealize, so whichever comes last
  // attaches the view. m_viewAdded prevents a second attachment.
  if (getContext() && isRealized() && !m_viewAdded) {
    m_viewAdded = view->addView(static_cast<enView*>(IViewOwner::_getParentView(this))) && view->setRoot(this);
    m_viewData = view->getViewData();
    _updateView();
    // The base version is called by name because this class's override would run _updateView a
    // second time.
    uiContainer::_onRectChanged();
  }
  _markRecreate();
}

void uiRenderTargetScene::_updateView() {
  if (!m_view || !m_totalRect.isValid()) return;
  const Rectf size = {0.0f, 0.0f, m_totalRect.x1 - m_totalRect.x0, m_totalRect.y1 - m_totalRect.y0};
  // Compared before setViewport overwrites the old size. If the last attempt failed and the size
  // has not changed, the method stops below without clearing the failure mark.
  const bool sameSize = m_view->getViewport() == size;
  m_view->setViewport(size);
  m_view->setLogicalRect(size);
  if (sameSize && m_failureLogged) return;  // it would fail the same way
  _markRecreate();
  _createRenderTarget();
  if (m_target.isEmpty()) _addToWindowUpdateList();
}

void uiRenderTargetScene::_onRectChanged() {
  _updateView();
  uiContainer::_onRectChanged();
}

// --- target -----------------------------------------------------------------------

void uiRenderTargetScene::_releaseTarget() {
  if (!m_target.isEmpty()) gfxInterface::releaseAsset(&m_target);
  m_target = AssetRef();
}

bool uiRenderTargetScene::_createRenderTarget() {
  // The old target goes first, so the early returns below leave none behind. They also leave
  // m_recreate set, which is what keeps the creation pending.
  _releaseTarget();
  if (!m_view || !m_sgData) return true;  // tried again once realised
  const Rectf& v = m_view->getViewport();
  const float w = v.x1 - v.x0, h = v.y1 - v.y0;
  // Written as negated comparisons so that NaN is refused too. A side of 0.5 would be cut to 0
  // pixels by the casts below, whereas 640.7 becomes 640.
  if (!v.isValid() || !(w >= 1.0f) || !(h >= 1.0f)) return true;  // an empty viewport: kept pending
  // Without a format no target can be made; the factory is not asked.
  bool made = false;
  if (m_imageFormat != img::FMT_NONE) {
    // The factory takes the description, whatever the outcome.
    gfxAssetTexture2d::RenderTarget* info = new gfxAssetTexture2d::RenderTarget;
    info->m_image = m_renderTargetName;
    info->m_width = static_cast<uint32_t>(w);
    info->m_height = static_cast<uint32_t>(h);
    info->m_format = m_imageFormat;
    info->m_extraBuffers = static_cast<uint16_t>(m_extraBufferCount);
    made = gfxInterface::createAsset(info, &m_target);
  }
  if (!made) {
    m_target = AssetRef();
    // Logged once; the same size, name and format would fail again, so the
    // next attempt waits for one of them to change.
    if (!m_failureLogged)
      TW_LOG_ERROR("^R[ ^Y%s^^ ] no render target of %u x %u%s^^\f",
                            getName(), static_cast<unsigned>(w), static_cast<unsigned>(h),
                            m_imageFormat == img::FMT_NONE ? " without an ImageFormat" : "");
    m_failureLogged = true;
    return false;
  }
  if (m_sgData) static_cast<sg::RenderTarget::Data*>(m_sgData)->textureSrc = &m_target;
  m_recreate = false;
  m_failureLogged = false;
  return true;
}

// --- scene node -------------------------------------------------------------------

sg::Base::Data* uiRenderTargetScene::_allocSgData() { return new sg::RenderTarget::Data; }

void uiRenderTargetScene::_mapSgData() {
  uiContainer::_mapSgData();
  if (!m_sgData) return;
  sg::RenderTarget::Data* d = static_cast<sg::RenderTarget::Data*>(m_sgData);
  // The record gets pointers, not values, so later changes of these members are seen without
  // mapping again. It also means that they must stay at their addresses while the record is in
  // use.
  d->redrawSrc = &m_redraw;
  d->directSrc = &m_passThrough;
  d->viewSrc = &m_viewData;
  d->targetSrc = &m_inverseWs;
  d->offsetASrc = &m_offsetA;
  d->offsetBSrc = &m_offsetB;
  d->shiftSrc = &m_shift;
  d->passSrc = &m_pass;
  d->colourSrc = _getColor();
  d->blendSrc = &m_blendMode;
  d->clipSrc = _getDvClipRect();
  d->textureSrc = &m_target;
}

void uiRenderTargetScene::_onRealize() {
  uiContainer::_onRealize();
  if (m_view) _onNewView(m_view);
}

void uiRenderTargetScene::_onForget() {
  if (m_view && m_viewAdded) m_view->removeView();
  // m_view itself is kept: with the mark cleared, the next _onRealize attaches the same view
  // again.
  m_viewAdded = false;
  uiContainer::_onForget();
}

bool uiRenderTargetScene::_update(float seconds) {
  if (!uiContainer::_update(seconds)) return false;
  // A target that cannot be made does not end the window's update: the
  // rest of the window goes on, and the attempt is repeated once the size,
  // name or format changed.
  if (m_recreate && !m_failureLogged) _createRenderTarget();
  return true;
}

void uiRenderTargetScene::_updateWsXform() {
  // Read before the base call, which may clear the flag while it rebuilds the matrix.
  const bool dirty = (m_xformFlags & XFORM_WS_DIRTY) != 0;
  uiContainer::_updateWsXform();
  if (dirty) _updateInverse();
}

void uiRenderTargetScene::_updateInverse() {
  Mat4x4f ws = m_wsXform;
  // The node's own scale is the first step of its world matrix: its rows
  // of x and y.
  const Vec3f& s = getScale();
  // Taking the scale out makes the inverse lead to unscaled coordinates. With scale 2 and offset
  // 100, local x = 30 lies at world 160; the plain inverse gives 30 back, the one without scale
  // gives 60. A zero scale is left in, as it cannot be divided out.
  if (m_drawUnscaled && s.x != 0.0f && s.y != 0.0f)
    for (int i = 0; i < 4; ++i) {
      ws.m[i] /= s.x;
      ws.m[4 + i] /= s.y;
    }
  // A matrix that cannot be inverted, such as one with a zero scale, falls back to the identity so
  // that no stale or partial result stays.
  if (!m_inverseWs.inverse(ws)) m_inverseWs = Mat4x4f::Identity;
}

void uiRenderTargetScene::setDrawUnscaled(bool on) {
  if (on == m_drawUnscaled) return;
  m_drawUnscaled = on;
  // The world matrix has not changed, so _updateWsXform would not refresh the inverse by itself.
  _updateInverse();
}

Vec2f uiRenderTargetScene::pictureFromWorld(const Vec2f& p) const {
  Vec2f out;
  if (!m_drawUnscaled) {
    transformWsPoint(out, p);
    return out;
  }
  // The inverse already has the scale removed in this mode, so the result is in the picture's
  // unscaled coordinates. Unlike the other branch, it is not clamped to the rectangle.
  const Vec4f q = m_inverseWs.transform(Vec4f{p.x, p.y, 0.0f, 1.0f});
  return Vec2f{q.x, q.y};
}

bool uiRenderTargetScene::_keepUpdating() const {
  // A failed attempt stops asking for updates; _markRecreate clears the failure and puts the node
  // back on the update list.
  return uiContainer::_keepUpdating() || (m_recreate && !m_failureLogged);
}
