// Clip frames: the clip rectangles in world and device coordinates and the
// movable content frame.
#include "engine/ui/uiClipFrame.h"

#include <algorithm>

#include "engine/ui/uiHierarchy.h"

// Keeps a frame's clip rectangle in world and device coordinates and hands added children on to an
// inner content frame, which scrolls by being moved. A changed rectangle sets m_clipDirty and
// queues a world update; _updateWs or _updateWsXform then rebuilds the world rectangle, cut by the
// clip the parent reports, and maps it to the device one. m_content may be null, and the methods
// that use it allow for that.
HX_CLASS_IMPL(uiClipFrame, uiFrame) {
  REG_CONTAINER_MAP(m_content);
}

uiClipFrame::uiClipFrame()
    : m_wsClipRect{0.0f, 0.0f, 0.0f, 0.0f},
      m_dvClipRect{0.0f, 0.0f, 0.0f, 0.0f},
      m_clipDirty(true),
      m_content(nullptr),
      m_hierarchy(nullptr) {
  uiFrame* content = new uiFrame;
  // Children of the content measure relative values against the clip frame,
  // and the content never counts in the clip frame's own size.
  content->m_state &= (unsigned short)~STATE_RELATIVE_ROOT;
  content->setLayoutFlag(false);
  // If the tree refuses the content, m_content stays null and later children go straight into the
  // clip frame.
  if (uiFrame::_addChild(content, nullptr)) m_content = content;
  else content->destroy();
}

uiClipFrame::~uiClipFrame() {}

void uiClipFrame::getContentRect(Rectf& out) const {
  out = m_content ? m_content->getTotalRect() : Rectf::empty();
}

void uiClipFrame::getContentPosition(Vec3f& out) const {
  if (m_content) out = m_content->getPosition();
}

void uiClipFrame::setContentPosition(const Vec3f& position) {
  if (m_content) m_content->setPosition(position);
}

bool uiClipFrame::setPadding(const Rectf& padding) {
  // The content is asked first, so when it refuses a value this frame keeps its old padding too.
  if (m_content && !m_content->setPadding(padding)) return false;
  return uiFrame::setPadding(padding);
}

bool uiClipFrame::_addChild(objNode* child, objNode* after) {
  // The content frame itself must take the base path, or it would be added to itself. A sibling
  // outside the content cannot mark a place in it, so null is passed instead.
  if (m_content && child && child != m_content && !_isMappedChild(child))
    return m_content->_addChild(child, after && after->getParent() == m_content ? after : nullptr);
  return uiFrame::_addChild(child, after);
}

void uiClipFrame::_removeChild(objNode* child) {
  uiFrame::_removeChild(child);
  if (child == m_content && child->getParent() != this) m_content = nullptr;
}

// --- clip rectangles ----------------------------------------------------------

void uiClipFrame::_updateWsClipRect() {
  m_hierarchy = getRootHierarchy();
  Rectf r;
  getXformedRect(r, m_wsXform);
  if (const uiElement* up = getParentElement()) {
    if (const Rectf* outer = up->_getWsClipRect()) {
      r.x0 = std::max(r.x0, outer->x0);
      r.y0 = std::max(r.y0, outer->y0);
      r.x1 = std::min(r.x1, outer->x1);
      r.y1 = std::min(r.y1, outer->y1);
      // Rectangles that do not meet give an inverted span, closed here to zero width: 0..10 inside
      // 20..30 gives x0 20 and x1 10, then x1 20.
      if (r.x1 < r.x0) r.x1 = r.x0;
      if (r.y1 < r.y0) r.y1 = r.y0;
    }
  }
  m_wsClipRect = r;
  _updateDvClipRect();
  m_clipDirty = false;
}

void uiClipFrame::_updateDvClipRect() {
  if (!m_hierarchy) return;
  const Rectf& w = m_wsClipRect;
  const Vec2f corners[4] = {{w.x0, w.y0}, {w.x1, w.y0}, {w.x0, w.y1}, {w.x1, w.y1}};
  Rectf d = Rectf::empty();
  for (const Vec2f& c : corners) {
    Vec2f p;
    // On failure the previous device rectangle stays whole, because the new one is built in a
    // local.
    if (!m_hierarchy->transformWsPoint(p, c)) return;
    d.extend(p.x, p.y);
  }
  m_dvClipRect = d;
}

void uiClipFrame::_updateWsXform() {
  // Read before the base call, which may clear the flag.
  const bool dirty = (m_xformFlags & XFORM_WS_DIRTY) != 0;
  uiFrame::_updateWsXform();
  if (dirty || m_clipDirty) _updateWsClipRect();
}

void uiClipFrame::_updateWs() {
  // A new rectangle under an unchanged transform still needs its clip.
  if (m_clipDirty && !(m_xformFlags & XFORM_WS_DIRTY)) _updateWsClipRect();
  uiFrame::_updateWs();
}

bool uiClipFrame::_update(float seconds) {
  // The mapping belongs to the hierarchy and can change while the frame stands still, so it is
  // redone on each update.
  _updateDvClipRect();
  return uiFrame::_update(seconds);
}

void uiClipFrame::_onRectChanged() {
  m_clipDirty = true;
  _addToWindowUpdateWsList();
  uiFrame::_onRectChanged();
}

void uiClipFrame::_onRectUpdated() { uiFrame::_onRectChanged(); }

// Replaces uiFrame's layout test, which would ignore the content frame because the constructor
// turns its layout flag off.
void uiClipFrame::_onChildRectChanged(const uiElement*) { _markRectDirty(); }

void uiClipFrame::_onChildXformChanged(const uiElement*) { _markRectDirty(); }
