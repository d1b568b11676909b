// Containers and frames: an element meant to hold other elements, and the
// frame that keeps padding inside its rectangle and lets its uiLayout
// children arrange its other children.
#pragma once

#include "engine/ui/uiElement.h"

class uiContainer : public uiElement {
  HX_CLASS(uiContainer)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiContainer() {}
};

class uiFrame : public uiContainer {
  HX_CLASS(uiFrame)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiFrame() : m_padding{0.0f, 0.0f, 0.0f, 0.0f} {}

  // Stores the padding (left, top, right, bottom as x0, y0, x1, y1), empties
  // the rectangle and rebuilds the frame and its children's places, even when
  // the padding is the same. Non-finite values are refused (logged).
  virtual bool setPadding(const Rectf& padding);

  // The rectangle shrunk by the padding; an axis the padding overruns
  // collapses onto the old minimum, an empty axis stays as it is.
  void getInnerRect(Rectf& out) const override;
  void getPadding(Rectf& out) const override { out = {m_padding[0], m_padding[1], m_padding[2], m_padding[3]}; }
  // Without layouts as any element; with them the layouts run after the
  // rectangle is built, and a frame sized by its content builds it again.
  void _buildTotalRect() override;
  void _onChildRectChanged(const uiElement* child) override;
  void _onChildXformChanged(const uiElement* child) override;

  // Whether a uiLayout child exists.
  bool hasLayouts() const;

  bool _setPaddingValue(const float* v);

  float m_padding[4];

private:
  void _onChildLayoutChanged(const uiElement* child);
};
