// Clip frames: a frame that shows its children only inside its own rectangle
// and holds them in a content frame that can be moved (scrolled).
#pragma once

#include "engine/ui/uiContainer.h"
#include "math/Vec3f.h"

class uiHierarchy;

class uiClipFrame : public uiFrame {
  HX_CLASS(uiClipFrame)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Creates the content frame as the first child (null if the tree refuses it).
  uiClipFrame();
  ~uiClipFrame() override;

  uiFrame* getContent() const { return m_content; }
  // The content frame's rectangle; empty without a content frame.
  void getContentRect(Rectf& out) const;
  // The content frame's Position (left unchanged without a content frame).
  void getContentPosition(Vec3f& out) const;
  // Moves the content; (0, 0) shows its top left corner, scrolling is negative.
  void setContentPosition(const Vec3f& position);
  const Rectf& getWsClipRect() const { return m_wsClipRect; }
  const Rectf& getDvClipRect() const { return m_dvClipRect; }

  // Gives the padding to the content frame, then keeps it itself.
  bool setPadding(const Rectf& padding) override;
  // Children other than the content frame and mapped children go into the
  // content frame (by the given sibling when that is the content's).
  bool _addChild(objNode* child, objNode* after) override;
  void _removeChild(objNode* child) override;

  const Rectf* _getWsClipRect() const override { return &m_wsClipRect; }
  const Rectf* _getDvClipRect() const override { return &m_dvClipRect; }
  void _getClipRects(const Rectf*& ws, const Rectf*& dv) const override {
    ws = &m_wsClipRect;
    dv = &m_dvClipRect;
  }
  bool _update(float seconds) override;
  void _updateWs() override;
  void _updateWsXform() override;
  bool _keepUpdating() const override { return true; }
  bool _keepUpdatingWs() const override { return uiFrame::_keepUpdatingWs() || m_clipDirty; }
  void _onRectChanged() override;
  void _onRectUpdated() override;
  void _onChildRectChanged(const uiElement* child) override;
  void _onChildXformChanged(const uiElement* child) override;

  // The world clip rectangle from the frame's corners, inside any ancestor's
  // clip rectangle; then the device one.
  void _updateWsClipRect();
  // The world clip rectangle mapped to device coordinates (needs a hierarchy).
  void _updateDvClipRect();

  Rectf m_wsClipRect;
  Rectf m_dvClipRect;
  bool m_clipDirty;
  uiFrame* m_content;        // owned child
  uiHierarchy* m_hierarchy;  // not owned; found at the last clip update
};
