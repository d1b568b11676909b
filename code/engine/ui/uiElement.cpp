// User-interface elements: layout values, rectangle and position rules, the
// local and world-space passes, colour and input inheritance, hit tests and
// cursor traces.
#include "engine/ui/uiElement.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "engine/scene/enSceneLayer.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiWindow.h"
#include "platform/log/logServer.h"

const RGBAf uiElement::sc_defaultColor = {1.0f, 1.0f, 1.0f, 1.0f};

// name                member          mask / setter                          default
HX_CLASS_IMPL(uiElement, enSceneXform) {
  REG_MASK_SET ("PosXRel",            m_layoutFlags, LAYOUT_POS_X_REL,        &uiElement::setFlag, false);
  REG_MASK_SET ("PosYRel",            m_layoutFlags, LAYOUT_POS_Y_REL,        &uiElement::setFlag, false);
  REG_VALUE_SET("Width",              m_width,       &uiElement::_setWidthValue, -1.0f);
  REG_MASK_SET ("WidthRel",           m_layoutFlags, LAYOUT_WIDTH_REL,        &uiElement::setFlag, false);
  REG_MASK_SET ("WidthRelHeight",     m_layoutFlags, LAYOUT_WIDTH_REL_HEIGHT, &uiElement::setFlag, false);
  REG_VALUE_SET("Height",             m_height,      &uiElement::_setHeightValue, -1.0f);
  REG_MASK_SET ("HeightRel",          m_layoutFlags, LAYOUT_HEIGHT_REL,       &uiElement::setFlag, false);
  REG_MASK_SET ("HeightRelWidth",     m_layoutFlags, LAYOUT_HEIGHT_REL_WIDTH, &uiElement::setFlag, false);
  REG_VALUE_SET("Anchor",             m_anchor,      &uiElement::_setAnchorValue);
  REG_MASK_SET ("AnchorXRel",         m_layoutFlags, LAYOUT_ANCHOR_X_REL,     &uiElement::setFlag, false);
  REG_MASK_SET ("AnchorYRel",         m_layoutFlags, LAYOUT_ANCHOR_Y_REL,     &uiElement::setFlag, false);
  REG_VALUE_SET("Color",              m_color,       &uiElement::_setColorValue, &sc_defaultColor.r);
  REG_VALUE_SET("InputFlag",          m_inputFlag,   &uiElement::setInputFlag, true);
  REG_VALUE_SET("LayoutFlag",         m_layoutFlag,  &uiElement::setLayoutFlag, true);
  REG_VALUE_SET("IgnoreFocusLocking", m_ignoreFocusLocking, &uiElement::setIgnoreFocusLocking, false);
  REG_CHILD_FILTER("uiSortValue", CHILD_FILTER_ALLOW);
}

namespace {
bool isScene(const objNode* n) { return n && hxNodeIsA(n, &enScene::s_typeInfo); }
// A size value that is set (not -1).
bool isSet(float v) { return v != -1.0f; }
void extendX(Rectf& r, float x) {
  if (x < r.x0) r.x0 = x;
  if (x > r.x1) r.x1 = x;
}
void extendY(Rectf& r, float y) {
  if (y < r.y0) r.y0 = y;
  if (y > r.y1) r.y1 = y;
}
// A point through a matrix as a row vector, divided by m15 when that is not 1.
Vec2f xformPoint(const Mat4x4f& m, float x, float y) {
  Vec2f out = {x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
  if (m[15] != 1.0f && m[15] != 0.0f) out /= m[15];
  return out;
}
// A row of a matrix, four floats worked on at once.
typedef float Row __attribute__((vector_size(16)));
// out = a · b with each entry summed in the order of Mat4x4f::multiply (the
// same sums, so the same bits), a row of b at a time; the rows stay in r.
void multiplyRows(Mat4x4f& out, Row r[4], const Mat4x4f& a, const Mat4x4f& b) {
  Row br[4];
  __builtin_memcpy(br, b.m, sizeof br);
  for (int i = 0; i < 4; ++i) {
    const float* ra = a.m + i * 4;
    r[i] = ra[0] * br[0] + ra[1] * br[1] + ra[2] * br[2] + ra[3] * br[3];
  }
  __builtin_memcpy(out.m, r, sizeof(Row) * 4);
}
// The world-to-local basis of a world matrix given by its rows 0, 1 and 3
// and element 15: the points (0, 0), (1, 0) and (0, 1) through it as
// xformPoint takes them, the axes from the first point to the others, each
// over its squared length (a unit axis, no scale or rotation, as it is).
void basisOf(const Row& r0, const Row& r1, const Row& r3, float m15, float out[4]) {
  Row o = (0.0f * r0 + 0.0f * r1) + r3;
  Row px = (1.0f * r0 + 0.0f * r1) + r3;
  Row py = (0.0f * r0 + 1.0f * r1) + r3;
  if (m15 != 1.0f && m15 != 0.0f) {
    o /= m15;
    px /= m15;
    py /= m15;
  }
  const Vec2f axes[2] = {Vec2f{px[0], px[1]} - Vec2f{o[0], o[1]}, Vec2f{py[0], py[1]} - Vec2f{o[0], o[1]}};
  for (int i = 0; i < 2; ++i) {
    const float len = axes[i].lengthSq();
    const Vec2f b = len == 1.0f ? axes[i] : len > 0.0f ? axes[i] / len : Vec2f::Zero;
    out[i * 2] = b.x;
    out[i * 2 + 1] = b.y;
  }
}
// The bounds of a rectangle's corners through a matrix; an empty axis uses 0.
Rectf xformRect(const Rectf& r, const Mat4x4f& m) {
  const float x0 = uiValidX(r) ? r.x0 : 0.0f, x1 = uiValidX(r) ? r.x1 : 0.0f;
  const float y0 = uiValidY(r) ? r.y0 : 0.0f, y1 = uiValidY(r) ? r.y1 : 0.0f;
  Rectf out = Rectf::empty();
  if (m[15] == 1.0f) {
    // The common matrix: the corners without the division, in the same
    // order and with the same sums as xformPoint.
    out.extend(x0 * m[0] + y0 * m[4] + m[12], x0 * m[1] + y0 * m[5] + m[13]);
    out.extend(x0 * m[0] + y1 * m[4] + m[12], x0 * m[1] + y1 * m[5] + m[13]);
    out.extend(x1 * m[0] + y0 * m[4] + m[12], x1 * m[1] + y0 * m[5] + m[13]);
    out.extend(x1 * m[0] + y1 * m[4] + m[12], x1 * m[1] + y1 * m[5] + m[13]);
    return out;
  }
  const float xs[2] = {x0, x1}, ys[2] = {y0, y1};
  for (float x : xs)
    for (float y : ys) {
      const Vec2f p = xformPoint(m, x, y);
      out.extend(p.x, p.y);
    }
  return out;
}

// The reference element a walk over relative children measures against,
// read once for the walk: its rectangle when read, its inner rectangle and
// padding. A reading holds while the rectangle is the same and no padding
// has changed since (getInnerRect and getPadding read nothing else).
struct RefReading {
  const uiElement* ref = nullptr;
  unsigned paddingCount = 0;
  Rectf total, inner, pad;
};
RefReading g_reading;
// Counts padding changes of any element: elements that a loader thread builds
// count too, so the count is atomic (the readings stay on the UI's thread).
std::atomic<unsigned> g_paddingChanges{0};
bool readingHolds(const uiElement* e) {
  return e == g_reading.ref && g_reading.paddingCount == g_paddingChanges.load(std::memory_order_relaxed) &&
         std::memcmp(&e->m_totalRect, &g_reading.total, sizeof(Rectf)) == 0;
}
void readInnerRect(const uiElement* e, Rectf& out) {
  if (readingHolds(e)) out = g_reading.inner;
  else e->getInnerRect(out);
}
void readPadding(const uiElement* e, Rectf& out) {
  if (readingHolds(e)) out = g_reading.pad;
  else e->getPadding(out);
}
}  // namespace

uiElement::uiElement()
    : m_width(-1.0f),
      m_height(-1.0f),
      m_anchor{0.0f, 0.0f},
      m_totalRect(Rectf::empty()),
      m_state(STATE_RECT_DIRTY | STATE_RELATIVE_ROOT | STATE_COLOR_DIRTY | STATE_INPUT_ENABLED |
              STATE_ONLY_ELEMENT_CHILDREN),
      m_wsBasis{0.0f, 0.0f, 0.0f, 0.0f},
      m_layoutFlags(0),
      m_inputFlag(true),
      m_layoutFlag(true),
      m_ignoreFocusLocking(false),
      m_window(nullptr),
      m_traverseId(0),
      m_color{sc_defaultColor.r, sc_defaultColor.g, sc_defaultColor.b, sc_defaultColor.a},
      m_currentColor(sc_defaultColor) {}

uiElement::~uiElement() {}

// --- values -----------------------------------------------------------------

bool uiElement::_refuseValue(const char* function, const char* key) const {
  TW_LOG_ERROR("uiElement::%s(): ^R[ ^Y%s:%s^^ ] refused a non-finite %s^^\f", function,
                        getClass()->getScopedName(), getName(), key);
  return false;
}

bool uiElement::setFlag(unsigned int mask, bool on) {
  mask &= 0xffu;
  m_layoutFlags = on ? (m_layoutFlags | mask) : (m_layoutFlags & ~mask);
  _setUpdateLsXform(true);
  _markRectDirty();
  _onLayoutFlagsChanged();
  return true;
}

bool uiElement::_setSize(float& member, float value, const char* function, const char* key) {
  if (!std::isfinite(value)) return _refuseValue(function, key);
  if (value != member) {
    member = value;
    _markRectDirty();
  }
  return true;
}

bool uiElement::setWidth(float width) { return _setSize(m_width, width, "setWidth", "Width"); }

bool uiElement::setHeight(float height) { return _setSize(m_height, height, "setHeight", "Height"); }

bool uiElement::setDimensions(const Vec2f& size) {
  if (!std::isfinite(size.x) || !std::isfinite(size.y)) return _refuseValue("setDimensions", "size");
  return setWidth(size.x) && setHeight(size.y);
}

bool uiElement::setAnchorPoint(const Vec2f& anchor) {
  if (!std::isfinite(anchor.x) || !std::isfinite(anchor.y)) return _refuseValue("setAnchorPoint", "Anchor");
  if (anchor.x != m_anchor[0] || anchor.y != m_anchor[1]) {
    m_anchor[0] = anchor.x;
    m_anchor[1] = anchor.y;
    _setUpdateLsXform(true);
  }
  return true;
}

bool uiElement::_setAnchorValue(const float* v) {
  float c[2];
  if (!v) return false;
  _clampLoaded("Anchor", v, c, 2);
  return setAnchorPoint({c[0], c[1]});
}

bool uiElement::_setWidthValue(float width) {
  _clampLoaded("Width", &width, &width, 1);
  return setWidth(width);
}

bool uiElement::_setHeightValue(float height) {
  _clampLoaded("Height", &height, &height, 1);
  return setHeight(height);
}

bool uiElement::_setColorValue(const float* v) { return v && setColor({v[0], v[1], v[2], v[3]}); }

bool uiElement::setInputFlag(bool on) {
  m_inputFlag = on;
  _updateInputFlag();
  return true;
}

bool uiElement::setLayoutFlag(bool on) {
  m_layoutFlag = on;
  _setUpdateLsXform(true);
  return true;
}

bool uiElement::setIgnoreFocusLocking(bool on) {
  m_ignoreFocusLocking = on;
  return true;
}

bool uiElement::setColor(const RGBAf& color) {
  const float in[4] = {color.r, color.g, color.b, color.a};
  float c[4];
  for (int i = 0; i < 4; ++i) {
    // A NaN would pass any clamp and spread to every colour below.
    const float v = std::isfinite(in[i]) ? in[i] : 0.0f;
    c[i] = v < 0.0f ? 0.0f : (v > 10.0f ? 10.0f : v);
  }
  if (c[0] == m_color[0] && c[1] == m_color[1] && c[2] == m_color[2] && c[3] == m_color[3]) return true;
  for (int i = 0; i < 4; ++i) m_color[i] = c[i];
  m_state |= STATE_COLOR_DIRTY;
  _addToWindowUpdateWsList();
  return true;
}

// --- tree queries -----------------------------------------------------------

void uiElement::_seeParent(const objNode* parent) const {
  m_parentSeen = parent;
  m_parentIsElement = uiIsElement(parent);
}

uiElement* uiElement::getRelativeRoot() const {
  for (uiElement* e = getParentElement(); e; e = e->getParentElement())
    if (e->hasState(STATE_RELATIVE_ROOT)) return e;
  return nullptr;
}

uiHierarchy* uiElement::getHierarchy() const { return findAncestor<uiHierarchy>(); }

uiHierarchy* uiElement::getRootHierarchy() const {
  uiHierarchy* h = getHierarchy();
  while (h && !h->isRootHierarchy()) h = h->getHierarchy();
  return h;
}

// --- rectangle --------------------------------------------------------------

// The hot paths of the rectangle and local passes are flattened (their
// helpers inlined): one call per element and step instead of four or five.
__attribute__((flatten)) void uiElement::getXformedRect(Rectf& out, const Mat4x4f& m) const { out = xformRect(m_totalRect, m); }

void uiElement::_buildTotalRect() { _buildElementRect(); }

void uiElement::_paddingChanged() { g_paddingChanges.fetch_add(1, std::memory_order_relaxed); }

__attribute__((flatten)) void uiElement::_buildElementRect() {
  const uiElement* ref = getRelativeRoot();
  Rectf refRect = Rectf::empty();
  if (ref) {
    if (m_layoutFlag) readInnerRect(ref, refRect);
    else refRect = ref->m_totalRect;
  }
  m_totalRect = Rectf::empty();
  const float refW = ref ? ref->m_width : -1.0f, refH = ref ? ref->m_height : -1.0f;
  const bool refValidX = ref && uiValidX(ref->m_totalRect), refValidY = ref && uiValidY(ref->m_totalRect);

  // Whether an axis reads the content: a relative size without a usable
  // reference or against a content-sized one, or no size at all. A size
  // taken from the other axis or a negative one never does.
  auto readsContent = [&](bool rel, float size, bool refValid, float refSet) {
    if (isSet(size) && size < 0.0f) return false;
    if (rel) return !ref || !refValid || (isSet(size) && !isSet(refSet));
    return !isSet(size);
  };
  const bool contentX = !hasLayoutFlag(LAYOUT_WIDTH_REL_HEIGHT) &&
                        readsContent(hasLayoutFlag(LAYOUT_WIDTH_REL), m_width, refValidX, refW);
  const bool contentY = hasLayoutFlag(LAYOUT_HEIGHT_REL) ? readsContent(true, m_height, refValidY, refH)
                                                         : !hasLayoutFlag(LAYOUT_HEIGHT_REL_WIDTH) && !isSet(m_height);

  // Content bounds: primary, and the relative children's as a fallback.
  // Walking the children is skipped when neither axis reads them.
  Rectf content = Rectf::empty();
  if (contentX || contentY) {
    Rectf relative = Rectf::empty();
    for (objNode* n = getChildren(); n; n = n->getNext()) {
      if (!_childIsElement(n)) continue;
      const uiElement* c = static_cast<const uiElement*>(n);
      if (!c->m_layoutFlag || c->m_totalRect.isEmpty() || !c->isRendered()) continue;
      Rectf b;
      c->getXformedRect(b);
      const bool own = c->getRelativeRoot() == this;
      if (!(own && c->hasLayoutFlag(LAYOUT_POS_X_REL))) {
        Rectf& dst = own && c->hasLayoutFlag(LAYOUT_WIDTH_REL) ? relative : content;
        extendX(dst, b.x0);
        extendX(dst, b.x1);
      }
      if (!(own && c->hasLayoutFlag(LAYOUT_POS_Y_REL))) {
        Rectf& dst = own && c->hasLayoutFlag(LAYOUT_HEIGHT_REL) ? relative : content;
        extendY(dst, b.y0);
        extendY(dst, b.y1);
      }
    }
    if (!uiValidX(content)) content.x0 = relative.x0, content.x1 = relative.x1;
    if (!uiValidY(content)) content.y0 = relative.y0, content.y1 = relative.y1;
  }
  if (uiValidX(content) || uiValidY(content)) {
    Rectf pad;
    getPadding(pad);
    if (uiValidX(content)) content.x0 -= pad.x0, content.x1 += pad.x1;
    if (uiValidY(content)) content.y0 -= pad.y0, content.y1 += pad.y1;
  }

  const bool clamp = hasState(STATE_CLAMP_TO_PIXELS);
  // One axis: "Rel" against the reference, a set size, the content, or 0..0.
  // Negative sizes other than -1 leave the axis empty.
  auto resolve = [&](bool rel, float size, float refSize, bool refValid, float refSet, float c0, float c1,
                     float& o0, float& o1) {
    o0 = FLT_MAX, o1 = -FLT_MAX;
    if (isSet(size) && size < 0.0f) return;
    if (rel) {
      if (!ref || !refValid) {
        o0 = c0, o1 = c1;
        return;
      }
      if (!isSet(size)) return;
      const float extent = size * refSize;
      if (isSet(refSet)) o0 = 0.0f, o1 = extent;
      else o0 = c0 < 0.0f ? c0 : 0.0f, o1 = extent > c1 ? extent : c1;
      if (clamp) o1 = roundToPixel(o1);
    } else if (isSet(size)) {
      o0 = 0.0f, o1 = size;
    } else if (c0 <= c1) {
      o0 = c0, o1 = c1;
    } else {
      o0 = 0.0f, o1 = 0.0f;
    }
  };
  // A size that is a fraction of the other, resolved axis.
  auto fromOther = [&](float size, float other0, float other1, float& o0, float& o1) {
    o0 = FLT_MAX, o1 = -FLT_MAX;
    if (other0 > other1 || !isSet(size) || size < 0.0f) return;
    o0 = 0.0f, o1 = size * (other1 - other0);
    if (clamp) o1 = roundToPixel(o1);
  };

  Rectf& r = m_totalRect;
  if (!hasLayoutFlag(LAYOUT_WIDTH_REL_HEIGHT))
    resolve(hasLayoutFlag(LAYOUT_WIDTH_REL), m_width, refRect.width(), refValidX, refW, content.x0, content.x1, r.x0,
            r.x1);
  if (hasLayoutFlag(LAYOUT_HEIGHT_REL))
    resolve(true, m_height, refRect.height(), refValidY, refH, content.y0, content.y1, r.y0, r.y1);
  else if (hasLayoutFlag(LAYOUT_HEIGHT_REL_WIDTH))
    fromOther(m_height, r.x0, r.x1, r.y0, r.y1);
  else
    resolve(false, m_height, 0.0f, false, -1.0f, content.y0, content.y1, r.y0, r.y1);
  if (hasLayoutFlag(LAYOUT_WIDTH_REL_HEIGHT)) fromOther(m_width, r.y0, r.y1, r.x0, r.x1);
}

void uiElement::updateTotalRect() { _updateTotalRect(false); }

void uiElement::_updateTotalRect(bool lsNow) {
  const Rectf old = m_totalRect;
  _buildTotalRect();
  m_state &= (unsigned short)~STATE_RECT_DIRTY;
  if (old != m_totalRect) {
    _updateRelativeChildren();
    _onRectChanged();
    // The local matrix reads the rectangle only through a relative anchor.
    if (hasLayoutFlag(LAYOUT_ANCHOR_X_REL | LAYOUT_ANCHOR_Y_REL)) {
      if (lsNow) _setUpdateLsXformNow();
      else _setUpdateLsXform(true);
    }
  } else {
    _onRectUpdated();
  }
}

__attribute__((flatten)) void uiElement::_updateRelativeChildren() {
  objNode* n = getChildren();
  if (!n) return;
  // The children measure against this element: its rectangles are read once.
  const RefReading outer = g_reading;
  g_reading.ref = this;
  g_reading.paddingCount = g_paddingChanges.load(std::memory_order_relaxed);
  g_reading.total = m_totalRect;
  getInnerRect(g_reading.inner);
  getPadding(g_reading.pad);
  for (; n; n = n->getNext()) {
    if (!_childIsElement(n)) continue;
    uiElement* c = static_cast<uiElement*>(n);
    const bool now = !m_window || c->m_traverseId != 0;
    if (c->hasLayoutFlag(LAYOUT_WIDTH_REL | LAYOUT_HEIGHT_REL) || c->hasState(STATE_RECT_DIRTY)) {
      if (now) c->_updateTotalRect(true);
      else c->_markRectDirty();
    }
    if (c->hasLayoutFlag(LAYOUT_POS_X_REL | LAYOUT_POS_Y_REL) || (c->m_xformFlags & XFORM_LS_DIRTY)) {
      if (now) {
        c->_setUpdateLsXformNow();
        c->updateLsXform();
      } else {
        c->_setUpdateLsXform(true);
      }
    }
    if (!c->hasState(STATE_RELATIVE_ROOT)) c->_updateRelativeChildren();
  }
  g_reading = outer;
}

void uiElement::_onRectChanged() {
  if (uiElement* p = getParentElement()) p->_onChildRectChanged(this);
}

void uiElement::_onChildRectChanged(const uiElement* child) {
  if (!child || !child->m_layoutFlag) return;
  const bool x = (!isSet(m_width) || hasLayoutFlag(LAYOUT_WIDTH_REL)) && !child->hasLayoutFlag(LAYOUT_POS_X_REL);
  const bool y = (!isSet(m_height) || hasLayoutFlag(LAYOUT_HEIGHT_REL)) && !child->hasLayoutFlag(LAYOUT_POS_Y_REL);
  if (x || y) _markRectDirty();
}

void uiElement::_onChildXformChanged(const uiElement* child) { uiElement::_onChildRectChanged(child); }

// --- local transform --------------------------------------------------------

Vec2f uiElement::_getPosition() const {
  const uiElement* ref = getRelativeRoot();
  Rectf refRect = Rectf::empty();
  if (ref) {
    if (m_layoutFlag) readInnerRect(ref, refRect);
    else refRect = ref->m_totalRect;
  }
  const uiElement* parent = getParentElement();
  Rectf pad = {0.0f, 0.0f, 0.0f, 0.0f};
  if (parent) readPadding(parent, pad);
  return _positionIn(ref, refRect, parent, pad);
}

Vec2f uiElement::_positionIn(const uiElement* ref, const Rectf& refRect, const uiElement* parent, const Rectf& pad) const {
  Vec2f out = {0.0f, 0.0f};
  if (hasLayoutFlag(LAYOUT_POS_X_REL)) {
    if (ref && uiValidX(ref->m_totalRect)) out.x = refRect.x0 + m_position.x * refRect.width();
  } else {
    out.x = m_position.x + (parent && m_layoutFlag ? pad.x0 : 0.0f);
  }
  if (hasLayoutFlag(LAYOUT_POS_Y_REL)) {
    if (ref && uiValidY(ref->m_totalRect)) out.y = refRect.y0 + m_position.y * refRect.height();
  } else {
    out.y = m_position.y + (parent && m_layoutFlag ? pad.y0 : 0.0f);
  }
  return out;
}

__attribute__((flatten)) void uiElement::updateLsXform() {
  if (!(m_xformFlags & XFORM_LS_DIRTY)) return;
  _buildLsXform(_getPosition(), true);
}

__attribute__((flatten)) void uiElement::_updateLsXformInLayout(const uiElement* frame, const Rectf& inner, const Rectf& pad, bool notify) {
  if (!(m_xformFlags & XFORM_LS_DIRTY)) return;
  // The frame is the parent and the reference: its rectangles are the
  // layout's, the same for every element it places.
  _buildLsXform(_positionIn(frame, m_layoutFlag ? inner : frame->m_totalRect, frame, pad), notify);
}

void uiElement::_buildLsXform(Vec2f pos, bool notify) {
  const Rectf& r = m_totalRect;
  Vec3f offset = {0.0f, 0.0f, 0.0f};
  if (hasLayoutFlag(LAYOUT_ANCHOR_X_REL)) offset.x = uiValidX(r) ? -(r.x0 + m_anchor[0] * r.width()) : 0.0f;
  else offset.x = -m_anchor[0];
  if (hasLayoutFlag(LAYOUT_ANCHOR_Y_REL)) offset.y = uiValidY(r) ? -(r.y0 + m_anchor[1] * r.height()) : 0.0f;
  else offset.y = -m_anchor[1];

  uiElement* parent = getParentElement();
  if (parent && parent->hasState(STATE_CLAMP_TO_PIXELS)) pos = {roundToPixel(pos.x), roundToPixel(pos.y)};
  // Translation by the offset, then S · R · T: the offset goes through the
  // first two rows and adds to the translation.
  Mat4x4f& m = m_lsXform;
  if (m_rotation == Vec3f::Zero && m_scale == sc_defaultScale) {
    // A translation: the offset times a scale of 1 is the offset itself.
    m = Mat4x4f::Identity;
    m[12] = pos.x + offset.x;
    m[13] = pos.y + offset.y;
  } else if (m_rotation == Vec3f::Zero) {
    // Scale and translation only: the offset scales along its own axis.
    m = Mat4x4f::Identity;
    m[0] = m_scale.x, m[5] = m_scale.y, m[10] = m_scale.z;
    m[12] = pos.x + offset.x * m_scale.x;
    m[13] = pos.y + offset.y * m_scale.y;
  } else {
    s_buildLocal(m, m_scale, m_rotation, {pos.x, pos.y, 0.0f});
    for (int i = 0; i < 3; ++i) m[12 + i] += offset.x * m[i] + offset.y * m[4 + i];
  }

  // _setUpdateLsXform(false): clearing queues nothing.
  m_xformFlags &= (unsigned char)~XFORM_LS_DIRTY;
  _setUpdateWsXform(true);
  if (parent && notify) parent->_onChildXformChanged(this);
}

void uiElement::_updateLsXform() { updateLsXform(); }

void uiElement::updateChildLsXforms() {
  for (objNode* n = getChildren(); n; n = n->getNext())
    if (_childIsElement(n)) static_cast<uiElement*>(n)->_setUpdateLsXform(true);
}

void uiElement::_setUpdateLsXform(bool on) {
  enSceneXform::_setUpdateLsXform(on);
  if (on) _addToWindowUpdateList();
}

void uiElement::_setUpdateWsXform(bool on) {
  enSceneXform::_setUpdateWsXform(on);
  if (on) _addToWindowUpdateWsList();
}

// Elements inside a window are updated through its update lists; elements
// outside any window are updated through update(), depth first, into the
// subtrees their pass flags mark.
void uiElement::_addToWindowUpdateList() {
  if (m_window) {
    if (!hasState(STATE_ON_UPDATE_LIST)) m_window->updateElement(this);
    else m_window->_noteElementWork(this);
  } else if (!(m_passFlags & PASS_UPDATE)) {
    _requestPass(PASS_UPDATE, PASS_UPDATE_BELOW);
  }
}

void uiElement::_addToWindowUpdateWsList() {
  if (m_window) {
    if (!hasState(STATE_ON_WS_UPDATE_LIST)) m_window->updateElementWs(this);
  } else if (!(m_passFlags & PASS_WS)) {
    _requestPass(PASS_WS, PASS_WS_BELOW);
  }
}

bool uiElement::_onNewAncestor(objNode* ancestor) {
  if (!m_window) {
    m_window = findAncestor<uiWindow>();
    if (m_window) m_window->addElement(this);
  }
  return enSceneXform::_onNewAncestor(ancestor);
}

void uiElement::_onLeaveAncestor(objNode* ancestor) {
  if (m_window) {
    bool leaving = false;
    for (const objNode* n = ancestor; n && !leaving; n = n->getParent()) leaving = n == m_window;
    if (leaving) {
      m_window->removeElement(this);
      m_window = nullptr;
      m_traverseId = 0;
      // Whatever the window's lists held is to be done outside it: the new
      // parent picks the flags up when the subtree is attached.
      m_passFlags |= PASS_UPDATE | PASS_UPDATE_BELOW | PASS_WS | PASS_WS_BELOW;
    }
  }
  enSceneXform::_onLeaveAncestor(ancestor);
}

// --- update passes ----------------------------------------------------------

bool uiElement::update(const DeltaTime& dt) {
  if (!_updateUI(dt, true)) return false;
  if (!m_window) _updateWs();
  return true;
}


bool uiElement::_updateUI(const DeltaTime& dt, bool recurse) {
  // Outside windows the visit takes the element's flags; what still (or
  // newly) needs a visit asks again and passes that up.
  const bool outside = !m_window;
  if (outside) m_passFlags &= (unsigned char)~(PASS_UPDATE | PASS_UPDATE_BELOW);
  if (getFirstEffect()) _removeFinishedEffects();
  if (hasState(STATE_ENSURE_VISIBILITY) && !m_totalRect.isEmpty()) _ensureVisibility();
  if (!_update(dt.step)) return false;
  _updateEffects(dt);
  bool always = false;
  if (recurse || hasState(STATE_HAS_SCENE_CHILDREN)) {
    const bool onlyElements = hasState(STATE_ONLY_ELEMENT_CHILDREN);
    for (objNode* n = getChildren(); n;) {
      objNode* next = n->getNext();
      if (onlyElements || _childIsElement(n)) {
        uiElement* c = static_cast<uiElement*>(n);
        if (recurse) {
          always |= (c->m_passFlags & PASS_ALWAYS) != 0;
          if (c->_visitInPass() && !c->_updateUI(dt, true)) return false;
        }
      } else if (isScene(n) && !static_cast<enScene*>(n)->update(dt)) {
        return false;
      }
      n = next;
    }
  }
  if (outside) {
    _postUpdate(dt.step);
    if (_keepUpdating()) _requestPass(PASS_UPDATE, PASS_UPDATE_BELOW);
    // A child visited every frame (a window) keeps the way down to it open.
    if (always) _requestPass(PASS_UPDATE_BELOW, PASS_UPDATE_BELOW);
  }
  return true;
}

void uiElement::_postUpdate(float seconds) {
  if (hasState(STATE_RECT_DIRTY)) updateTotalRect();
  if (m_xformFlags & XFORM_LS_DIRTY) updateLsXform();
  enSceneXform::_postUpdate(seconds);
}

bool uiElement::_keepUpdating() const {
  return getFirstEffect() || getFirstItem() || _visualNeedsUpdate() || isRealizePending() ||
         (m_xformFlags & XFORM_LS_DIRTY) ||
         hasState(STATE_RECT_DIRTY | STATE_ENSURE_VISIBILITY | STATE_HAS_SCENE_CHILDREN);
}

void uiElement::_takeWsMarks() {
  // The marks describe the registered C++ class; a subclass without a record
  // of its own answers its ancestor's, whose marks say nothing about it.
  const Class* cls = getClass();
  const std::type_info* type = cls->getCppType();
  const bool plain = type && *type == typeid(*this) && (cls->getTypeMarks() & WS_PLAIN);
  m_state |= (unsigned short)(STATE_WS_MARKS_TAKEN | (plain ? STATE_PLAIN_WS : 0));
}

namespace {
// Flags a child for a world update after its parent's world matrix changed
// and queues it: a plain child of the same window goes on the list right
// after `queued`, the child queued before it (see uiWindow::_queueWs); any
// other child through its _setUpdateWsXform.
void queueChildWs(const uiElement* parent, uiElement* c, uiWindow::UpdateNode*& queued) {
  if (c->m_window && c->m_window == parent->m_window && c->_isPlainWs()) {
    c->enSceneXform::_setUpdateWsXform(true);
    if (!c->hasState(uiElement::STATE_ON_WS_UPDATE_LIST)) c->m_window->_queueWs(c, queued);
  } else {
    c->_setUpdateWsXform(true);
    queued = nullptr;  // an override may have changed the list
  }
}
}  // namespace

void uiElement::_updateWsPlain() {
  // The usual visit, a new world matrix under an element parent with no
  // colour to pass on and only element children, in _updateWs's steps with
  // the matrix rows kept for the basis; anything else takes the whole pass.
  const objNode* p = getParent();
  if (!(m_xformFlags & XFORM_WS_DIRTY) || !m_window || p != m_parentSeen || !m_parentIsElement ||
      (m_state & (STATE_COLOR_DIRTY | STATE_HAS_SCENE_CHILDREN)) || !(m_state & STATE_ONLY_ELEMENT_CHILDREN)) {
    uiElement::_updateWs();
    return;
  }
  const uiElement* parent = static_cast<const uiElement*>(p);
  if (m_state & STATE_CLAMP_TO_PIXELS) {
    uiElement::_updateWsXform();
    _updateWsBasis();
  } else {
    Row r[4];
    multiplyRows(m_wsXform, r, m_lsXform, parent->m_wsXform);
    m_xformFlags &= (unsigned char)~XFORM_WS_DIRTY;
    basisOf(r[0], r[1], r[3], r[3][3], m_wsBasis);
  }
  _setState(STATE_CLAMP_TO_PIXELS, parent->hasState(STATE_CLAMP_TO_PIXELS));  // _updateClamp
  uiWindow::UpdateNode* queued = nullptr;
  for (objNode* n = objTree::getChildren(); n; n = n->getNext()) queueChildWs(this, static_cast<uiElement*>(n), queued);
}

void uiElement::_updateWs() {
  const bool outside = !m_window;
  const bool below = (m_passFlags & PASS_WS_BELOW) != 0;
  if (outside) m_passFlags &= (unsigned char)~(PASS_WS | PASS_WS_BELOW);
  bool changed = false;
  if (m_xformFlags & XFORM_WS_DIRTY) {
    _updateWsXform();
    _updateWsBasis();
    changed = true;
  }
  if (hasState(STATE_COLOR_DIRTY)) _updateColor();
  _updateClamp();
  const bool colorDirty = hasState(STATE_COLOR_DIRTY);
  bool always = false;
  if (hasState(STATE_HAS_SCENE_CHILDREN) || (outside && below) || changed || colorDirty) {
    const bool onlyElements = hasState(STATE_ONLY_ELEMENT_CHILDREN);
    // Where the last child queued on this window's world-space list went:
    // the next child's place is searched from there.
    uiWindow::UpdateNode* queued = nullptr;
    for (objNode* n = getChildren(); n; n = n->getNext()) {
      if (onlyElements || uiIsElement(n)) {
        uiElement* c = static_cast<uiElement*>(n);
        if (outside && !c->m_window) {
          // Walked now: the flags are set in place rather than passed up.
          if (changed) c->m_xformFlags |= XFORM_WS_DIRTY;
          if (colorDirty) c->m_state |= STATE_COLOR_DIRTY;
          always |= (c->m_passFlags & PASS_ALWAYS) != 0;
          if (changed || colorDirty || (c->m_passFlags & (PASS_WS | PASS_WS_BELOW | PASS_ALWAYS))) c->_updateWs();
          continue;
        }
        if (changed) queueChildWs(this, c, queued);
        if (colorDirty) {
          c->m_state |= STATE_COLOR_DIRTY;
          c->_addToWindowUpdateWsList();
        }
        if (outside) {
          c->_updateWs();
          queued = nullptr;
        }
      } else if (hxNodeIsA(n, &enSceneXform::s_typeInfo)) {
        enSceneXform* x = static_cast<enSceneXform*>(n);
        if (changed) x->_setUpdateWsXform(true);
        x->_updateWsXform();
        queued = nullptr;
      }
    }
  }
  m_state &= (unsigned short)~STATE_COLOR_DIRTY;
  if (outside && _keepUpdatingWs()) _requestPass(PASS_WS, PASS_WS_BELOW);
  // A window below is walked by this pass every frame, so the way down to it
  // stays open: after the window's own update this pass runs its world-space
  // list again, and what the first walk queued behind its cursor (the
  // children of an element moved in the post-update) follows in this frame.
  if (outside && always) _requestPass(PASS_WS_BELOW, PASS_WS_BELOW);
}

void uiElement::_updateWsXform() {
  if (!(m_xformFlags & XFORM_WS_DIRTY)) return;
  objNode* p = getParent();
  if (const uiElement* parent = getParentElement()) {
    // An element parent's world matrix is read in place.
    Row rows[4];
    multiplyRows(m_wsXform, rows, m_lsXform, parent->m_wsXform);
  } else if (p && hxNodeIsA(p, &enSceneXform::s_typeInfo)) {
    Mat4x4f parentWs;
    static_cast<enSceneXform*>(p)->copyWsXform(parentWs);
    m_wsXform.multiply(m_lsXform, parentWs);
  } else {
    m_wsXform = m_lsXform;
  }
  if (hasState(STATE_CLAMP_TO_PIXELS))
    for (int i = 12; i < 15; ++i) m_wsXform[i] = roundToPixel(m_wsXform[i]);
  _setUpdateWsXform(false);
}

void uiElement::_updateWsBasis() {
  Row r[4];
  __builtin_memcpy(r, m_wsXform.m, sizeof r);
  basisOf(r[0], r[1], r[3], m_wsXform[15], m_wsBasis);
}

void uiElement::_updateClamp() {
  const uiElement* p = getParentElement();
  _setState(STATE_CLAMP_TO_PIXELS, (p && p->hasState(STATE_CLAMP_TO_PIXELS)) || _clampToPixels());
}

void uiElement::_updateColor() {
  const uiElement* p = getParentElement();
  const RGBAf& pc = p ? p->m_currentColor : sc_defaultColor;
  const RGBAf c = {pc.r * m_color[0], pc.g * m_color[1], pc.b * m_color[2], pc.a * m_color[3]};
  if (c == m_currentColor) {
    m_state &= (unsigned short)~STATE_COLOR_DIRTY;
    return;
  }
  m_currentColor = c;
  _onColorChanged();
}

void uiElement::_updateInputFlag() {
  const uiElement* p = getParentElement();
  const bool on = m_inputFlag && (!p || p->isInputEnabled());
  if (on == isInputEnabled()) return;
  _setState(STATE_INPUT_ENABLED, on);
  if (on) _onInputEnabled();
  else _onInputDisabled();
  for (objNode* n = getChildren(); n; n = n->getNext())
    if (uiIsElement(n)) static_cast<uiElement*>(n)->_updateInputFlag();
}

void uiElement::_onInputDisabled() {
  if (hasCursorFocus()) _removeCursorFocus(this);
}

// --- points, hits and traces ------------------------------------------------

bool uiElement::transformDvPoint(Vec2f& out, const Vec2f& p) const {
  uiHierarchy* root = getRootHierarchy();
  Vec2f world;
  if (!root || !root->transformDvPoint(world, p)) {
    out = {-FLT_MAX, -FLT_MAX};
    return false;
  }
  transformWsPoint(out, world);
  return true;
}

bool uiElement::hitTest(const Vec2f& p) const { return isVisible() && hitTestWsBasis(p, nullptr); }

uiElement* uiElement::_trace(const Vec2f& p, ObjectFilter<uiElement>* filter) const {
  if (!isInputEnabled() || !(m_currentColor.a > 0.0f) || !hitTest(p)) return nullptr;
  uiElement* hit = nullptr;
  const bool onlyElements = hasState(STATE_ONLY_ELEMENT_CHILDREN);
  for (objNode* n = getChildren(); n; n = n->getNext()) {
    if (onlyElements || uiIsElement(n)) {
      const uiElement* c = static_cast<const uiElement*>(n);
      // Most children miss: the shared part of every trace rejects them
      // before any virtual call.
      if (!c->_mayTrace(p)) continue;
      const char* layer = c->getLayerName();
      if (layer && *layer) continue;  // traced where its layer is drawn
      if (uiElement* h = c->_trace(p, filter)) hit = h;
    } else if (hxNodeIsA(n, &enSceneLayer::s_typeInfo)) {
      for (const auto* l = static_cast<const enSceneLayer*>(n)->getLayerChildren().getHead(); l && l->value();
           l = l->next())
        if (uiIsElement(l->value())) {
          const uiElement* c = static_cast<const uiElement*>(l->value());
          if (!c->_mayTrace(p)) continue;
          if (uiElement* h = c->_trace(p, filter)) hit = h;
        }
    }
  }
  if (hit) return hit;
  if (!isSet(m_width) || !isSet(m_height)) return nullptr;
  if (filter && !filter->accept(this)) return nullptr;
  return const_cast<uiElement*>(this);
}

// --- visibility and cursor focus --------------------------------------------

void uiElement::ensureVisibility() {
  m_state |= STATE_ENSURE_VISIBILITY;
  _addToWindowUpdateList();
}

bool uiElement::_ensureVisibility(const uiElement* element, const Rectf& worldRect) {
  uiElement* up = findAncestor<uiElement>();
  return !up || up->_ensureVisibility(element, worldRect);
}

void uiElement::_ensureVisibility() {
  const Rectf world = xformRect(m_totalRect, m_wsXform);
  uiElement* up = findAncestor<uiElement>();
  if (!up || up->_ensureVisibility(this, world)) m_state &= (unsigned short)~STATE_ENSURE_VISIBILITY;
}

void uiElement::_setLockCursorFocus(bool lock) {
  if (lock && !hasCursorFocus()) _addCursorFocus(this);
  _setState(STATE_CURSOR_FOCUS_LOCKED, lock);
}

void uiElement::_addCursorFocus(uiElement* element) {
  if (uiElement* p = getParentElement()) p->_addCursorFocus(element);
}

void uiElement::_removeCursorFocus(uiElement* element) {
  if (element == this) m_state &= (unsigned short)~STATE_CURSOR_FOCUS_LOCKED;
  if (uiElement* p = getParentElement()) p->_removeCursorFocus(element);
}

const User* uiElement::_getUser() const {
  const uiElement* p = getParentElement();
  return p ? p->_getUser() : nullptr;
}

void uiElement::_onCursorEnter() {
  if (!isCursorFocusLocked()) addEffect("Hover", "Cursor");
}

void uiElement::_onCursorLeave() {
  if (!isCursorFocusLocked()) removeEffect("Hover", "Cursor");
}

void uiElement::_onCursorFocusLose() { removeEffect("Hover", "Cursor"); }

// --- tree events ------------------------------------------------------------

bool uiElement::_addChild(objNode* child, objNode* after) {
  if (!enSceneXform::_addChild(child, after)) return false;
  if (!uiIsElement(child)) {
    // The first child that is not an element is known by name; a second
    // one leaves the class test to each walk.
    m_soleOtherChild = hasState(STATE_ONLY_ELEMENT_CHILDREN) ? child : nullptr;
    m_state &= (unsigned short)~STATE_ONLY_ELEMENT_CHILDREN;
  }
  if (uiIsElement(child)) {
    uiElement* c = static_cast<uiElement*>(child);
    _markRectDirty();
    c->_setState(STATE_CLAMP_TO_PIXELS, hasState(STATE_CLAMP_TO_PIXELS));
    // The passes reach what the child (or its subtree) still has to do.
    if (c->m_passFlags & (PASS_UPDATE | PASS_UPDATE_BELOW | PASS_ALWAYS))
      _requestPass(PASS_UPDATE_BELOW, PASS_UPDATE_BELOW);
    if (c->m_passFlags & (PASS_WS | PASS_WS_BELOW | PASS_ALWAYS)) _requestPass(PASS_WS_BELOW, PASS_WS_BELOW);
  } else if (isScene(child) && !hasState(STATE_HAS_SCENE_CHILDREN)) {
    m_state |= STATE_HAS_SCENE_CHILDREN;
    _addToWindowUpdateList();
    _addToWindowUpdateWsList();
  }
  return true;
}

void uiElement::_removeChild(objNode* child) {
  const bool element = uiIsElement(child), scene = !element && isScene(child);
  enSceneXform::_removeChild(child);
  if (!element && !hasState(STATE_ONLY_ELEMENT_CHILDREN)) {
    // The last other child may have gone (also when an add is undone), or
    // one may be left.
    int others = 0;
    const objNode* other = nullptr;
    for (objNode* n = getChildren(); n && others < 2; n = n->getNext())
      if (n != child && !uiIsElement(n)) ++others, other = n;
    _setState(STATE_ONLY_ELEMENT_CHILDREN, others == 0);
    m_soleOtherChild = others == 1 ? other : nullptr;
  }
  if (element) {
    _markRectDirty();
  } else if (scene) {
    bool any = false;
    for (objNode* n = getChildren(); n && !any; n = n->getNext())
      any = n != child && isScene(n) && !uiIsElement(n);
    _setState(STATE_HAS_SCENE_CHILDREN, any);
  }
}

bool uiElement::_onNewParent() {
  _forgetParentSeen();
  if (!enSceneXform::_onNewParent()) return false;
  _updateInputFlag();
  return true;
}

namespace {
// Drops the cursor focus of a detached subtree whose hierarchy is out of reach.
void dropFocus(uiElement* e) {
  for (objNode* n = e->getChildren(); n; n = n->getNext()) {
    if (!uiIsElement(n)) continue;
    uiElement* c = static_cast<uiElement*>(n);
    c->m_state &= (unsigned short)~uiElement::STATE_CURSOR_FOCUS_LOCKED;
    if (c->hasCursorFocus()) {
      c->_onCursorFocusLose();
      c->m_state &= (unsigned short)~uiElement::STATE_CURSOR_FOCUS;
    }
    dropFocus(c);
  }
}
}  // namespace

void uiElement::_onLeaveParent() {
  enSceneXform::_onLeaveParent();
  if (hasCursorFocus()) _removeCursorFocus(this);
  if (hasCursorFocus()) {
    dropFocus(this);
    _onCursorFocusLose();
    m_state &= (unsigned short)~STATE_CURSOR_FOCUS;
  }
  // The next parent may come to live where this one was.
  _forgetParentSeen();
}

void uiElement::_onShow() {
  enSceneXform::_onShow();
  if (uiElement* p = getParentElement()) p->_onChildRectChanged(this);
}

void uiElement::_onHide() {
  if (hasCursorFocus()) _removeCursorFocus(this);
  enSceneXform::_onHide();
  if (uiElement* p = getParentElement()) p->_onChildRectChanged(this);
}

void uiElement::_onRealize() { _addToWindowUpdateList(); }

void uiElement::destroy() {
  destroyAllEffects(false);
  destroyChildren();
  enSceneXform::destroy();
}
