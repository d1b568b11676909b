// Layouts: the element list of a frame, the flow along one axis with its
// alignment, and the stable sort by sort values.
#include "engine/ui/uiLayout.h"

#include <cmath>

#include "config/hxLang.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiText.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"

const cvtEnum<uiFlowLayout::e_Direction> uiFlowLayout::cvt_e_Direction(
    "e_Direction", uiFlowLayout::HORIZONTAL, {{"HORIZONTAL", uiFlowLayout::HORIZONTAL}, {"VERTICAL", uiFlowLayout::VERTICAL}});
const cvtEnum<uiFlowLayout::e_AlignH> uiFlowLayout::cvt_e_AlignH(
    "e_AlignH", uiFlowLayout::LEFT,
    {{"LEFT", uiFlowLayout::LEFT}, {"CENTER", uiFlowLayout::CENTER}, {"RIGHT", uiFlowLayout::RIGHT}});
const cvtEnum<uiFlowLayout::e_AlignV> uiFlowLayout::cvt_e_AlignV(
    "e_AlignV", uiFlowLayout::TOP,
    {{"TOP", uiFlowLayout::TOP}, {"MIDDLE", uiFlowLayout::MIDDLE}, {"BOTTOM", uiFlowLayout::BOTTOM}});

HX_CLASS_IMPL(uiLayout, enObject) {}

// name          member        converter / setter                                        default
HX_CLASS_IMPL(uiFlowLayout, uiLayout) {
  REG_ENUM_SET ("Direction", m_direction, cvt_e_Direction, &uiFlowLayout::_onParameterChanged, HORIZONTAL);
  REG_ENUM_SET ("AlignH",    m_alignH,    cvt_e_AlignH,    &uiFlowLayout::_onParameterChanged, LEFT);
  REG_ENUM_SET ("AlignV",    m_alignV,    cvt_e_AlignV,    &uiFlowLayout::_onParameterChanged, TOP);
  REG_VALUE_SET("Spacing",   m_spacing,   &uiFlowLayout::_setSpacingValue);
}

HX_CLASS_IMPL(uiSortLayout, uiFlowLayout) {}

// name     member    setter
HX_CLASS_IMPL(uiSortValue, objNode) {
  REG_VALUE_SET("Value", m_value, &uiSortValue::setValue);
}

// --- element list -----------------------------------------------------------

uiLayout::LayoutList::~LayoutList() { MemoryManager::Free(MEM_TEMP, items); }

bool uiLayout::LayoutList::reserveOne() {
  if (count < capacity) return true;
  // Doubling: the children are not counted first (a walk over all of them).
  const int grown = capacity ? capacity * 2 : 16;
  auto* bigger = static_cast<LayoutElement*>(MemoryManager::Alloc(MEM_TEMP, sizeof(LayoutElement) * (size_t)grown));
  if (!bigger) return false;
  for (int i = 0; i < count; ++i) bigger[i] = items[i];
  MemoryManager::Free(MEM_TEMP, items);
  items = bigger;
  capacity = grown;
  return true;
}

uiFrame* uiLayout::getFrame() const {
  objNode* p = getParent();
  return p && hxNodeIsA(p, &uiFrame::s_typeInfo) ? static_cast<uiFrame*>(p) : nullptr;
}

bool uiLayout::_includeElement(uiElement* e) {
  const Rectf& r = e->getTotalRect();
  return (r.x0 <= r.x1 || r.y0 <= r.y1) && e->getLayoutFlag() && e->isRendered();
}

void uiLayout::_getElementList(LayoutList& list) {
  uiFrame* frame = getFrame();
  if (!frame) return;
  // The flow layouts' own test is called directly: no virtual call per child.
  const Class* cls = getClass();
  const bool flow = cls == &uiFlowLayout::s_typeInfo || cls == &uiSortLayout::s_typeInfo;
  for (objNode* c = frame->getChildren(); c; c = c->getNext()) {
    if (!frame->_childIsElement(c)) continue;
    uiElement* e = static_cast<uiElement*>(c);
    if (!(flow ? static_cast<uiFlowLayout*>(this)->uiFlowLayout::_includeElement(e) : _includeElement(e))) continue;
    if (!list.reserveOne()) {
      list.count = 0;  // no memory: no run rather than part of one
      return;
    }
    LayoutElement& le = list.items[list.count++];
    le.element = e;
    e->getXformedRect(le.rect);
  }
}

// --- flow -------------------------------------------------------------------

uiFlowLayout::uiFlowLayout(e_Direction direction) : uiFlowLayout() {
  m_direction = direction;
  update();
}

bool uiFlowLayout::_includeElement(uiElement* e) {
  if (!uiLayout::_includeElement(e)) return false;
  return !e->hasLayoutFlag(m_direction == HORIZONTAL ? uiElement::LAYOUT_POS_X_REL : uiElement::LAYOUT_POS_Y_REL);
}

void uiFlowLayout::update() {
  LayoutList list;
  _getElementList(list);
  _layout(list);
}

bool uiFlowLayout::_onParameterChanged() {
  update();
  return true;
}

bool uiFlowLayout::_setSpacingValue(const float* v) { return v && setSpacing({v[0], v[1]}); }

bool uiFlowLayout::setSpacing(const Vec2f& spacing) {
  if (!std::isfinite(spacing.x) || !std::isfinite(spacing.y)) {
    TW_LOG_ERROR("^R[ ^Y%s:%s^^ ] refused a non-finite Spacing^^\f",
                          getClass()->getScopedName(), getName());
    return false;
  }
  if (spacing.x == m_spacing[0] && spacing.y == m_spacing[1]) return true;
  m_spacing[0] = spacing.x;
  m_spacing[1] = spacing.y;
  update();
  return true;
}

void uiFlowLayout::_layout(LayoutList& list) {
  uiFrame* frame = getFrame();
  if (!frame || !list.count) return;
  const bool horizontal = m_direction == HORIZONTAL;
  const int axis = horizontal ? 0 : 1;
  auto valid = [&](const Rectf& r) { return horizontal ? r.x0 <= r.x1 : r.y0 <= r.y1; };
  auto length = [&](const Rectf& r) { return horizontal ? r.width() : r.height(); };

  Rectf inner, pad;
  frame->getInnerRect(inner);
  frame->getPadding(pad);
  float cursor = horizontal ? pad.x0 : pad.y0;

  float total = 0.0f;
  for (int i = 0; i < list.count; ++i) {
    if (!valid(list.items[i].rect)) continue;
    total += length(list.items[i].rect);
    if (i != list.count - 1) total += m_spacing[axis];
  }
  // Only along the flow axis, and only inside a frame of set size.
  const float room = (horizontal ? inner.width() : inner.height()) - total;
  if (horizontal && frame->getWidth() != -1.0f) {
    if (m_alignH == CENTER) cursor += room * 0.5f;
    else if (m_alignH == RIGHT) cursor += room;
  } else if (!horizontal && frame->getHeight() != -1.0f) {
    if (m_alignV == MIDDLE) cursor += room * 0.5f;
    else if (m_alignV == BOTTOM) cursor += room;
  }

  // Elements whose reference is the frame are placed against the rectangles
  // read above, the same for each. A plain frame already marked for a
  // rebuild would take no more from the word of each move, so it is spared.
  const bool direct = frame->hasState(uiElement::STATE_RELATIVE_ROOT);
  const bool plainFrame = frame->getClass() == &uiFrame::s_typeInfo;

  // Texts drawn with the device font in these languages advance by their
  // measured width.
  const hxLang::e_Id lang = File::getLanguage();
  const bool deviceFont = horizontal && (lang == hxLang::JAPANESE || lang == hxLang::KOREAN || lang == hxLang::SCHINESE);
  for (int i = 0; i < list.count; ++i) {
    const Rectf& r = list.items[i].rect;
    if (!valid(r)) continue;
    uiElement* e = list.items[i].element;
    Vec3f p = e->getPosition();
    if (horizontal) p.x = cursor + (p.x - r.x0);
    else p.y = cursor + (p.y - r.y0);
    e->_moveInLayout(p);
    if (direct) e->_updateLsXformInLayout(frame, inner, pad, !(plainFrame && frame->hasState(uiElement::STATE_RECT_DIRTY)));
    else e->updateLsXform();
    float advance = length(r);
    if (deviceFont && hxNodeIsA(e, &uiText::s_typeInfo)) advance = (float)static_cast<uiText*>(e)->getTextWidth();
    cursor += advance + m_spacing[axis];
  }
}

// --- sort -------------------------------------------------------------------

namespace {
int sortValueOf(const uiElement* e) {
  const uiSortValue* v = e->findChild<uiSortValue>();
  return v ? v->getValue() : 0;
}
}  // namespace

int uiSortLayout::s_sort(const LayoutElement& a, const LayoutElement& b) {
  const int va = sortValueOf(a.element), vb = sortValueOf(b.element);
  return va < vb ? -1 : (va > vb ? 1 : 0);
}

void uiSortLayout::update() {
  LayoutList list;
  _getElementList(list);
  // Insertion: each record goes before the first sorted one that is greater,
  // so equal values keep their child order.
  for (int i = 1; i < list.count; ++i) {
    const LayoutElement rec = list.items[i];
    int at = 0;
    while (at < i && s_sort(list.items[at], rec) <= 0) ++at;
    for (int j = i; j > at; --j) list.items[j] = list.items[j - 1];
    list.items[at] = rec;
  }
  _layout(list);
}

// --- sort values ------------------------------------------------------------

bool uiSortValue::setValue(int value) {
  if (value == m_value) return true;
  m_value = value;
  _updateLayout();
  return true;
}

void uiSortValue::_updateLayout() {
  objNode* element = getParent();
  objNode* frame = element ? element->getParent() : nullptr;
  if (!frame || !hxNodeIsA(frame, &uiFrame::s_typeInfo)) return;
  if (uiSortLayout* layout = frame->findChild<uiSortLayout>()) layout->update();
}

bool uiSortValue::_onNewParent() {
  _updateLayout();
  return objNode::_onNewParent();
}

void uiSortValue::_onLeaveParent() {
  const int value = m_value;
  m_value = 0;
  _updateLayout();
  m_value = value;
  objNode::_onLeaveParent();
}
