// Dialogs: the title, the title-bar drag, the resize handles and "Open".
#include "engine/ui/uiDialog.h"

#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiText.h"
#include "platform/app/Application.h"
#include "platform/memory/MemoryManager.h"
#include "platform/reflect/Value.h"

// name                  member               setter / callback          default
HX_CLASS_IMPL(uiDialog, uiWindow) {
  REG_VALUE_SET    ("Title",             m_title,             &uiDialog::setTitle);
  REG_VALUE_SET    ("EnableResize",      m_enableResize,      &uiDialog::setEnableResize, true);
  REG_VALUE_SET    ("Open",              m_open,              &uiDialog::setOpen,         true);   REG_FLAGS(3);
  REG_CHILD_MAP_SET("TitleBar",          m_titleBar,          &uiDialog::_addTitleBar);
  REG_CHILD_MAP_SET("ResizeTop",         m_resizeTop,         &uiDialog::_addResize);
  REG_CHILD_MAP_SET("ResizeRight",       m_resizeRight,       &uiDialog::_addResize);
  REG_CHILD_MAP_SET("ResizeBottom",      m_resizeBottom,      &uiDialog::_addResize);
  REG_CHILD_MAP_SET("ResizeLeft",        m_resizeLeft,        &uiDialog::_addResize);
  REG_CHILD_MAP_SET("ResizeTopLeft",     m_resizeTopLeft,     &uiDialog::_addResize);
  REG_CHILD_MAP_SET("ResizeTopRight",    m_resizeTopRight,    &uiDialog::_addResize);
  REG_CHILD_MAP_SET("ResizeBottomRight", m_resizeBottomRight, &uiDialog::_addResize);
  REG_CHILD_MAP_SET("ResizeBottomLeft",  m_resizeBottomLeft,  &uiDialog::_addResize);
}

namespace {
// The edges a handle moves: -1 the low edge (left, top), 1 the high edge
// (right, bottom), 0 neither.
struct HandleEdges {
  int x, y;
};
// The handles' child-map members in the order of e_Handle.
uiControl* uiDialog::* const kHandles[uiDialog::HANDLE_COUNT] = {
    &uiDialog::m_resizeTop,         &uiDialog::m_resizeRight,      &uiDialog::m_resizeBottom,
    &uiDialog::m_resizeLeft,        &uiDialog::m_resizeTopLeft,    &uiDialog::m_resizeTopRight,
    &uiDialog::m_resizeBottomRight, &uiDialog::m_resizeBottomLeft,
};
// Indexed by e_Handle like kHandles, so both tables and the enum must keep one order.
// HANDLE_TOP_RIGHT is 5 and gives {1, -1}: it moves the right and the top edge.
constexpr HandleEdges kEdges[uiDialog::HANDLE_COUNT] = {
    {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1},
};

// Null and an empty string count as the same text. Otherwise the loop stops at the first
// difference or at the common end: "Save" against "Save as" stops at the terminator against a
// space, which differ.
bool sameText(const unsigned short* a, const unsigned short* b) {
  if (!a || !*a || !b || !*b) return (!a || !*a) && (!b || !*b);
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
}  // namespace

uiDialog::uiDialog()
    : m_title(nullptr), m_enableResize(true), m_open(true), m_titleBar(nullptr), m_resizeTop(nullptr),
      m_resizeRight(nullptr), m_resizeBottom(nullptr), m_resizeLeft(nullptr), m_resizeTopLeft(nullptr),
      m_resizeTopRight(nullptr), m_resizeBottomRight(nullptr), m_resizeBottomLeft(nullptr), m_titleDirty(false),
      m_resizeDirty(false) {}

uiDialog::~uiDialog() { MemoryManager::Free(MEM_MAIN, m_title); }

// The index isn't checked, so handle must be below HANDLE_COUNT. The result is null while that
// child is absent.
uiControl* uiDialog::getHandle(e_Handle handle) const { return this->*kHandles[handle]; }

bool uiDialog::setOpen(bool open) {
  if (open == m_open) return true;
  // Stored before setRender, so whatever runs from there already sees the new state through
  // isOpen().
  m_open = open;
  setRender(open, true);
  return true;
}

bool uiDialog::setEnableResize(bool enable) {
  if (enable == m_enableResize) return true;
  m_enableResize = enable;
  m_resizeDirty = true;
  _addToWindowUpdateList();
  return true;
}

bool uiDialog::setTitle(const unsigned short* title) {
  if (sameText(title, m_title)) return true;
  // Copied before the old title is freed, so the argument may point into the current title. An
  // empty text is stored as null, which makes _updateTitle fall back to the name.
  unsigned short* copy = (title && *title) ? ValueData::dupUtf16(title, MEM_MAIN) : nullptr;
  MemoryManager::Free(MEM_MAIN, m_title);
  m_title = copy;
  _markTitleDirty();
  return true;
}

void uiDialog::_markTitleDirty() {
  m_titleDirty = true;
  _addToWindowUpdateList();
}

void uiDialog::_addTitleBar(uiControl* titleBar) {
  if (!titleBar) {
    // The bar leaves (the map still holds it): its drags and its text go with it.
    if (m_titleBar) m_titleBar->removeListener<&uiDialog::_dragTitleBar>(this);
    m_titleText.set(nullptr);
    return;
  }
  titleBar->addUniqueListener<&uiDialog::_dragTitleBar>(this);
  _markTitleDirty();
}

void uiDialog::_addResize(uiControl* handle) {
  if (!handle) return;
  handle->addUniqueListener<&uiDialog::_dragResize>(this);
  // A new handle gets its enabled state from _updateResize in a later _update, not here.
  m_resizeDirty = true;
  _addToWindowUpdateList();
}

void uiDialog::_onLayoutFlagsChanged() {
  m_resizeDirty = true;
  uiWindow::_onLayoutFlagsChanged();
}

bool uiDialog::_canResize(e_Handle handle) const {
  const HandleEdges e = kEdges[handle];
  const Vec2f anchor = getAnchorPoint();
  // An edge on an axis moves when the size is its own and the anchor sits on
  // the opposite side (or the position is absolute).
  auto axisFree = [&](int edge, float size, unsigned sizeRel, unsigned sizeRelOther, unsigned posRel,
                      unsigned anchorRel, float a) {
    // A side handle doesn't move the other axis, so that axis can't veto it; a corner needs both
    // axes free.
    if (edge == 0) return true;
    // A size of -1 is unset and a relative one is a fraction, so a drag distance can't be added to
    // either.
    if (size == -1.0f || hasLayoutFlag(sizeRel | sizeRelOther)) return false;
    if (!hasLayoutFlag(posRel)) return true;
    // With a relative position the dialog can't shift to compensate, so the anchor must hold the
    // opposite edge: a left edge needs anchor 1, a right edge anchor 0. A centred dialog (0.5)
    // fails for both.
    return hasLayoutFlag(anchorRel) && a == (edge < 0 ? 1.0f : 0.0f);
  };
  return axisFree(e.x, getWidth(), LAYOUT_WIDTH_REL, LAYOUT_WIDTH_REL_HEIGHT, LAYOUT_POS_X_REL, LAYOUT_ANCHOR_X_REL,
                  anchor.x) &&
         axisFree(e.y, getHeight(), LAYOUT_HEIGHT_REL, LAYOUT_HEIGHT_REL_WIDTH, LAYOUT_POS_Y_REL,
                  LAYOUT_ANCHOR_Y_REL, anchor.y);
}

void uiDialog::_updateResize() {
  for (int i = 0; i < HANDLE_COUNT; ++i)
    if (uiControl* handle = getHandle((e_Handle)i)) handle->setEnabled(m_enableResize && _canResize((e_Handle)i));
  m_resizeDirty = false;
}

void uiDialog::_updateTitle() {
  uiText* text =
      m_titleBar ? static_cast<uiText*>(m_titleBar->_find(&uiText::s_typeInfo, m_titleBar, nullptr)) : nullptr;
  m_titleText.set(text);
  if (text) {
    if (m_title) text->setText(m_title);
    else text->print("%s", getName() ? getName() : "");  // a name is never a format
  }
  m_titleDirty = false;
}

bool uiDialog::_update(float seconds) {
  // A missing text counts as work too, so one that appears under the bar later is still found and
  // filled.
  if (m_titleDirty || !m_titleText.get()) _updateTitle();
  if (m_resizeDirty) _updateResize();
  return uiWindow::_update(seconds);
}

bool uiDialog::_keepUpdating() const {
  // Must cover the conditions that _update tests, or updates could stop with title or handle work
  // left.
  return uiWindow::_keepUpdating() || m_titleDirty || !m_titleText.get() || m_resizeDirty;
}

bool uiDialog::_onNewAncestor(objNode* ancestor) {
  if (ancestor && hxNodeIsA(ancestor, &Application::s_typeInfo)) loadSettings();
  return uiWindow::_onNewAncestor(ancestor);
}

Vec2f uiDialog::_dragVector(const ceDrag* drag) const {
  Vec2f d = drag->delta;
  // The position is relative to the element above, so the drag is turned into that space; without
  // such an element the delta is used as it is.
  if (const uiElement* above = findAncestor<uiElement>()) above->transformWsVector(d, drag->delta);
  return d;
}

e_evResult uiDialog::_dragTitleBar(const ceDrag* drag) {
  const Vec2f d = _dragVector(drag);
  Vec3f p = getPosition();
  // A relative coordinate is a fraction of the reference, not a distance, so that axis stays put.
  if (!hasLayoutFlag(LAYOUT_POS_X_REL)) p.x += d.x;
  if (!hasLayoutFlag(LAYOUT_POS_Y_REL)) p.y += d.y;
  setPosition(p);
  return EV_RESULT_HANDLED;
}

e_evResult uiDialog::_dragResize(const ceDrag* drag) {
  int handle = 0;
  while (handle < HANDLE_COUNT && getHandle((e_Handle)handle) != drag->source) ++handle;
  if (handle == HANDLE_COUNT) return EV_RESULT_HANDLED;
  const Vec2f d = _dragVector(drag);
  const Vec2f anchor = getAnchorPoint();
  // A fixed anchor doesn't shift when the size changes, which equals a fraction of 0.
  const float ax = hasLayoutFlag(LAYOUT_ANCHOR_X_REL) ? anchor.x : 0.0f;
  const float ay = hasLayoutFlag(LAYOUT_ANCHOR_Y_REL) ? anchor.y : 0.0f;
  float w = getWidth(), h = getHeight();
  Vec3f p = getPosition();
  const HandleEdges e = kEdges[handle];
  // The position takes a share of the drag set by the anchor, so the opposite edge stays still.
  // With anchor 0.5 and a right-edge drag of 10, the width grows by 10 and the position by 5; the
  // left edge, at position minus half the width, doesn't move.
  if (e.x < 0) w -= d.x, p.x += d.x * (1.0f - ax);
  if (e.x > 0) w += d.x, p.x += d.x * ax;
  if (e.y < 0) h -= d.y, p.y += d.y * (1.0f - ay);
  if (e.y > 0) h += d.y, p.y += d.y * ay;
  // getPosition() still gives the old value, as setPosition comes later, so this undoes the shift
  // on a relative axis.
  if (hasLayoutFlag(LAYOUT_POS_X_REL)) p.x = getPosition().x;
  if (hasLayoutFlag(LAYOUT_POS_Y_REL)) p.y = getPosition().y;
  setDimensions({w, h});
  setPosition(p);
  return EV_RESULT_HANDLED;
}
