// Page views: scroll groups that also drive a page selection control (page
// dots) with the selected page's index and each page's enabled state.
#pragma once

#include "engine/ui/uiScrollGroup.h"

class uiPageView : public uiScrollGroup {
  HX_CLASS(uiPageView)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiPageView() : m_pageSelection(nullptr) {}

  void _onNewSelection(int index) override;
  e_evResult _onItemEnabled(const ceEnabled* event) override;
  e_evResult _onItemDisabled(const ceDisabled* event) override;

  uiValueControl* m_pageSelection;  // mapped child "PageSelection"

private:
  // Shows or hides the page selection's entry for an item.
  void _renderPage(const ControlEvent* event, bool render);
};
