// Containers and frames: padding, the inner rectangle and running layouts.
#include "engine/ui/uiContainer.h"

#include <cmath>

#include "engine/ui/uiLayout.h"

// Works out a frame's rectangle, the inner rectangle left by its padding, and when its layout
// children run. Storing a padding empties the rectangle and marks it dirty; _buildTotalRect then
// measures, runs the layouts and, for a frame sized by its content, measures again. When the frame
// has layouts, a change in a child that takes part in them marks the rectangle dirty as well.
HX_CLASS_IMPL(uiContainer, uiElement) {
  REG_CHILD_FILTER("uiElement", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("enPhyVisualizer", CHILD_FILTER_ALLOW);
  // uiControl allows uiTooltipData again in its own registration.
  REG_CHILD_FILTER("uiListItem", CHILD_FILTER_DENY);
  REG_CHILD_FILTER("uiTooltipData", CHILD_FILTER_DENY);
}

// name       member     setter
HX_CLASS_IMPL(uiFrame, uiContainer) {
  REG_VALUE_SET("Padding", m_padding, &uiFrame::_setPaddingValue);
  REG_CHILD_FILTER("uiLayout", CHILD_FILTER_ALLOW);
}

bool uiFrame::_setPaddingValue(const float* v) {
  float c[4];
  if (!v) return false;
  _clampLoaded("Padding", v, c, 4);
  return setPadding({c[0], c[1], c[2], c[3]});
}

bool uiFrame::setPadding(const Rectf& padding) {
  const float p[4] = {padding.x0, padding.y0, padding.x1, padding.y1};
  // All four values are checked before one is stored, so a refusal keeps the old padding whole.
  for (float v : p)
    if (!std::isfinite(v)) return _refuseValue("setPadding", "Padding");
  for (int i = 0; i < 4; ++i) m_padding[i] = p[i];
  _paddingChanged();
  m_totalRect = Rectf::empty();
  _markRectDirty();
  updateChildLsXforms();
  return true;
}

void uiFrame::getInnerRect(Rectf& out) const {
  out = m_totalRect;
  if (out.x0 <= out.x1) {
    const float x0 = out.x0;
    out.x0 += m_padding[0];
    out.x1 -= m_padding[2];
    // For example, 0..10 with 6 on both sides gives 6 and 4, so both ends return to 0.
    if (out.x0 > out.x1) out.x0 = out.x1 = x0;
  }
  if (out.y0 <= out.y1) {
    const float y0 = out.y0;
    out.y0 += m_padding[1];
    out.y1 -= m_padding[3];
    if (out.y0 > out.y1) out.y0 = out.y1 = y0;
  }
}

bool uiFrame::hasLayouts() const {
  // Layouts are among the children that are not elements.
  if (hasState(STATE_ONLY_ELEMENT_CHILDREN)) return false;
  if (const objNode* other = _soleOtherChild()) return hxNodeIsA(other, &uiLayout::s_typeInfo);
  for (objNode* n = getChildren(); n; n = n->getNext())
    if (hxNodeIsA(n, &uiLayout::s_typeInfo)) return true;
  return false;
}

void uiFrame::_buildTotalRect() {
  _buildElementRect();
  if (!hasLayouts()) return;
  // hasLayouts has just answered true, so a sole child that is not an element must be a layout and
  // the cast holds.
  if (const objNode* other = _soleOtherChild()) {
    // The one layout: no class test of every child.
    static_cast<uiLayout*>(const_cast<objNode*>(other))->update();
  } else {
    for (objNode* n = getChildren(); n;) {
      // Read before update runs, so the walk survives a layout that leaves the list.
      objNode* next = n->getNext();
      if (hxNodeIsA(n, &uiLayout::s_typeInfo)) static_cast<uiLayout*>(n)->update();
      n = next;
    }
  }
  // A size of -1 is taken from the content, which the layouts may just have moved: width 200 with
  // height -1 measures again, 200 by 100 does not.
  if (m_width == -1.0f || m_height == -1.0f) _buildElementRect();
}

void uiFrame::_onChildLayoutChanged(const uiElement* child) {
  // hasLayouts is asked last because it may walk the children.
  if (child && child->getLayoutFlag() && !hasState(STATE_RECT_DIRTY) && hasLayouts()) _markRectDirty();
}

void uiFrame::_onChildRectChanged(const uiElement* child) {
  uiElement::_onChildRectChanged(child);
  _onChildLayoutChanged(child);
}

void uiFrame::_onChildXformChanged(const uiElement* child) {
  uiElement::_onChildXformChanged(child);
  _onChildLayoutChanged(child);
}
