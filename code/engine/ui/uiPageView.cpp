// Page views: the page index and the pages' enabled state on the page selection.
#include "engine/ui/uiPageView.h"

#include "engine/ui/uiScrollGroupItem.h"

// Mirrors a scroll group onto a mapped control: a new selection sends its index as that control's
// value, and an item turning enabled or disabled shows or hides the entry for that item's index.
// Both paths build a temporary value, pass it on and reset it, and do nothing when the child is
// not mapped.
HX_CLASS_IMPL(uiPageView, uiScrollGroup) {
  REG_CHILD_MAP("PageSelection", m_pageSelection);
}

namespace {
// A one-element INT32 value; the caller resets it.
Value indexValue(int index) {
  Value v;
  const ValueType t(VAL_INT32, 1);
  v.setup(&t, MEM_OBJECT);
  v.data.data.i32 = index;
  return v;
}
}  // namespace

void uiPageView::_onNewSelection(int index) {
  if (!m_pageSelection) return;
  Value v = indexValue(index);
  m_pageSelection->setValue(&v, (unsigned int)-1);
  v.reset(MEM_OBJECT);
}

void uiPageView::_renderPage(const ControlEvent* event, bool render) {
  if (!m_pageSelection || !event || !event->source || !hxNodeIsA(event->source, &uiScrollGroupItem::s_typeInfo))
    return;
  const int index = _getItemIndex(static_cast<const uiScrollGroupItem*>(event->source));
  // An item the group reports as -1 has no index, so no entry is touched.
  if (index == -1) return;
  Value v = indexValue(index);
  m_pageSelection->_setValueRender(&v, render, true);
  v.reset(MEM_OBJECT);
}

e_evResult uiPageView::_onItemEnabled(const ceEnabled* event) {
  _renderPage(event, true);
  return uiScrollGroup::_onItemEnabled(event);
}

e_evResult uiPageView::_onItemDisabled(const ceDisabled* event) {
  _renderPage(event, false);
  return uiScrollGroup::_onItemDisabled(event);
}
