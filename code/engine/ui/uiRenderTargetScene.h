// A container whose children are drawn into an off-screen texture: it owns an
// orthographic view whose viewport and logical rectangle both equal its own
// size, makes a render target of that size through the graphics interface
// and hands its render-side node what the renderer needs.
#pragma once

#include <cstdint>

#include "engine/scene/enView.h"
#include "engine/ui/uiContainer.h"
#include "gfx/gfxTypes.h"
#include "gfx/img/imgData.h"
#include "math/Mat4x4f.h"
#include "math/Vec3f.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"

class uiRenderTargetScene : public uiContainer, public IViewOwner {
  HX_CLASS(uiRenderTargetScene)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiRenderTargetScene();
  ~uiRenderTargetScene() override;

  enView* getView() override { return m_view; }
  // Logical point (clamped into the logical rectangle) to the viewport; false
  // without a view or while either rectangle is empty.
  bool transformWsPoint(Vec2f& out, const Vec2f& p) const;
  using uiElement::transformWsPoint;

  // A new file marks the target for re-creation; true.
  bool setRenderTargetName(HX_FILE_REF file);
  bool setImageFormat(img::e_Format format);
  // The data reader's notice: "ImageFormat" holds a new format.
  bool _onImageFormatChanged();
  // Clamped to 0..65535.
  bool setExtraBufferCount(int32_t count);

  bool hasTarget() const { return !m_target.isEmpty(); }
  const AssetRef& getTarget() const { return m_target; }
  bool isRecreatePending() const { return m_recreate; }
  // The render-this-frame switch: while on, the children are drawn into the
  // target; while off, the last picture is shown.
  void setRedraw(bool on) { m_redraw = on; }
  bool getRedraw() const { return m_redraw; }
  // World to the picture's pixels as a redraw draws them.
  const Mat4x4f& getInverseWsXform() const { return m_inverseWs; }
  // A world point in the picture's pixels as a redraw draws them.
  Vec2f pictureFromWorld(const Vec2f& p) const;
  // While on, a redraw draws as at the node's own scale 1 while the picture
  // held is shown at the node's scale: a new picture drawn behind one shown
  // scaled.
  void setDrawUnscaled(bool on);

  // Makes the target for the view's viewport; false when creation failed.
  bool _createRenderTarget();
  void _updateView();

  void destroy() override;
  void _onRealize() override;
  void _onForget() override;
  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;
  bool _update(float seconds) override;
  void _updateWsXform() override;
  bool _keepUpdating() const override;
  void _onRectChanged() override;
  bool _addChild(objNode* child, objNode* after) override;
  void _removeChild(objNode* child) override;

  Vec3f m_offsetA;  // for subclasses
  Vec3f m_offsetB;
  // Whole pixels (x right, y down) the next redraw first moves the picture
  // it holds by; zero: kept where it is.
  Vec3f m_shift;
  // Where a redraw draws: a gfxRenderTarget::e_Pass, the shown picture
  // (0) unless a subclass draws a picture behind it.
  uint8_t m_pass;
  HX_FILE_REF m_renderTargetName;
  bool m_passThrough;
  gfx::BlendMode m_blendMode;
  int32_t m_extraBufferCount;
  img::e_Format m_imageFormat;

private:
  void _onNewView(enViewOrthoUI* view);
  void _updateInverse();
  void _releaseTarget();
  void _markRecreate();

  enViewOrthoUI* m_view;  // owned child
  sg::View::Data* m_viewData;
  Mat4x4f m_inverseWs;
  AssetRef m_target;
  bool m_recreate;
  bool m_redraw;
  bool m_viewAdded;
  bool m_failureLogged;
  bool m_drawUnscaled;
};
