// The scenarios as pages, one per scenario with a readable saved city, and a
// row of dots below them (the page view's page selection) that lights the
// page on show; a tapped dot turns to its page. The first scenario fills the layout's template page; each
// further one gets a copy of the page and of the template dot. A dot's value
// is its page's number; the window keeps each page's scenario index, so a
// scenario without a page never shifts a later page onto the wrong scenario.
// Play starts the scenario of the page on show.
#pragma once

#include <vector>

#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiWindow.h"
#include "game/window/tarnwick_scenariolist.h"
#include "game/window/tarnwick_windowlistloader.h"
#include "platform/state/State.h"

class uiContainer;
class uiPageView;
class uiRadioGroup;
class uiRadioToggle;
class uiScrollGroupItem;

namespace Tarnwick {

class NewScenarioWindow : public uiWindow {
  HX_CLASS(NewScenarioWindow)
public:
  NewScenarioWindow() {}
  ~NewScenarioWindow() override;

  e_evResult Init(const StateEvent* ev);
  e_evResult Update(const StateEvent* ev);
  e_evResult LoadCity(const StateEvent* ev);
  e_evResult LoadScript(const StateEvent* ev);

  void _processQueue();
  bool _update(float seconds) override;
  bool _keepUpdating() const override { return true; }
  static int _sc_refreshThreadCb(void* window);

  int getPageCount() const { return m_pageCount; }
  bool isLoading() { return m_loader.isRunning() || !m_loader.isEmpty(); }

  // A tapped dot turns to its page.
  e_evResult _onPageChosen(const ceValueChanged* ev);

  HX_FILE_REF m_scenarioListFile = kNoFile;  // "ScenarioList"

private:
  // The number of the page on show (the lit dot's without one; -1 without
  // either).
  int _shownPage() const;
  // The scenario index of the page on show (-1 without one).
  int _chosenIndex() const;

  uiPageView* m_pages = nullptr;
  uiContainer* m_selectArea = nullptr;
  uiScrollGroupItem* m_templatePage = nullptr;
  uiRadioGroup* m_pageSelection = nullptr;
  uiRadioToggle* m_templateToggle = nullptr;
  int m_pageCount = 0;
  std::vector<int> m_pageScenario;  // each page's scenario index
  ScenarioList* m_list = nullptr;
  const User* m_user = nullptr;
  WindowListLoader<QueuedScenario> m_loader;
};

}  // namespace Tarnwick
