// The scenario pages.
#include "game/window/tarnwick_newscenariowindow.h"

#include "engine/game/enSession.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiPageView.h"
#include "engine/ui/uiRadioGroup.h"
#include "engine/ui/uiRadioToggle.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "game/core/Tarnwick.h"
#include "game/shell/tarnwick_telemetry.h"
#include "game/window/tarnwick_frontend.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/object/objSerial.h"
#include "platform/state/StateMachine.h"

namespace Tarnwick {

// Shows scenarios as swipeable pages with a matching row of dots, built while a worker thread is
// still reading the saved cities. Init finds the layout elements, loads the list and starts the
// worker; _update takes queued records and turns each into a page and a dot. Three things must
// stay in step: the order of the pages in the select area, the numbers held by the dots, and the
// entries of m_pageScenario. The load events rely on that to get from the page on show to a
// scenario index.
HX_CLASS_IMPL_EX(NewScenarioWindow, "NewScenarioWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC,
                 0) {
  REG_FILE("ScenarioList", m_scenarioListFile);
  REG_EVENT_FUNC("Init", StateEvent, &NewScenarioWindow::Init);
  REG_EVENT_FUNC("Update", StateEvent, &NewScenarioWindow::Update);
  REG_EVENT_FUNC("LoadCity", StateEvent, &NewScenarioWindow::LoadCity);
  REG_EVENT_FUNC("LoadScript", StateEvent, &NewScenarioWindow::LoadScript);
}

namespace {

// Null text is written as an empty string. This matters for copied pages: the template already
// holds the first scenario's words when it is duplicated, and a skipped field would keep them.
void setPageText(objNode* page, const char* path, const unsigned short* text) {
  static const unsigned short kEmpty[] = {0};
  if (uiMultiValueText* t = GameWindow::find<uiMultiValueText>(page, path)) t->setText(text ? text : kEmpty);
}

// Stores the page number as a single int32, the one form pageOfDot reads back; any other type or
// count gives -1 there.
void setToggleIndex(uiRadioToggle* toggle, int index) {
  Value v;
  ValueType t(VAL_INT32, 1);
  v.setup(&t, MEM_TEMP);
  v.data.data.i32 = index;
  toggle->setValue(&v, static_cast<unsigned int>(-1));
  v.reset(MEM_TEMP);
}

// The page number a dot carries; -1 without a dot or a number.
int pageOfDot(const uiRadioToggle* dot) {
  if (!dot) return -1;
  const Value& v = dot->getValue();
  return v.getType() == VAL_INT32 && v.getCount() == 1 ? v.data.data.i32 : -1;
}

// Copies a node together with its children. A copy that turns out not to be a T is destroyed here,
// so the caller gets either a usable node it must place or destroy, or null.
template <class T>
T* duplicate(T* node) {
  objSerial* copy = node->_duplicate(node->getClass(), node->getClass(), COPY_CHILDREN);
  T* typed = hxCast<T>(copy);
  if (!typed && copy) copy->destroy();
  return typed;
}

}  // namespace

NewScenarioWindow::~NewScenarioWindow() {
  // The worker walks m_list, so it has to be stopped before the list goes.
  m_loader.reset();
  if (m_list) m_list->destroy();
  m_list = nullptr;
}

e_evResult NewScenarioWindow::Init(const StateEvent* ev) {
  m_pages = GameWindow::find<uiPageView>(this, "...Pages");
  m_selectArea = GameWindow::find<uiContainer>(this, "...SelectArea");
  m_templatePage = GameWindow::find<uiScrollGroupItem>(this, "...Page1");
  m_pageSelection = GameWindow::find<uiRadioGroup>(this, "...PageSelection");
  m_templateToggle = GameWindow::find<uiRadioToggle>(this, "...page_1");
  // All five elements are required, and this test comes before the loader and the list are
  // touched, so a layout lacking one starts no worker.
  if (!m_pages || !m_selectArea || !m_templatePage || !m_pageSelection || !m_templateToggle) return EV_RESULT_NONE;
  m_loader.reset();
  // The count and the vector are cleared together, since m_pageCount is also the position the next
  // entry of m_pageScenario will get. A count of 0 also makes the next record fill the template
  // page instead of a copy.
  m_pageCount = 0;
  m_pageScenario.clear();
  if (m_list) m_list->destroy();
  m_list = ScenarioList::s_load(m_scenarioListFile);
  if (!m_list) return EV_RESULT_NONE;
  m_user = ev ? ev->user : nullptr;
  GameWindow::listenOnce<&NewScenarioWindow::_onPageChosen>(m_pageSelection, this);
  m_loader.start(&NewScenarioWindow::_sc_refreshThreadCb, this);
  return EV_RESULT_HANDLED;
}

// Runs on the worker thread: it only appends records and asks whether to stop, and leaves building
// pages to _processQueue.
int NewScenarioWindow::_sc_refreshThreadCb(void* window) {
  NewScenarioWindow* self = static_cast<NewScenarioWindow*>(window);
  ScenarioLoading::walk(
      self->m_list, self->m_user, self,
      [](void* w, QueuedScenario* q) { static_cast<NewScenarioWindow*>(w)->m_loader.append(q); },
      [](void* w) { return static_cast<NewScenarioWindow*>(w)->m_loader.stopRequested(); });
  return 0;
}

// Builds at most one page per call. If records arrive for scenarios 0 and 2 only, m_pageScenario
// becomes {0, 2}: the dots carry 0 and 1, and choosing page 1 leads to scenario 2.
void NewScenarioWindow::_processQueue() {
  QueuedScenario* record = m_loader.take();
  if (!record) return;
  const Scenario* scenario = m_list ? m_list->scenarioAt(record->index) : nullptr;
  uiScrollGroupItem* page = m_templatePage;
  if (!scenario || !page) {
    delete record;
    return;
  }
  if (m_pageCount == 0) {
    setToggleIndex(m_templateToggle, 0);
  } else {
    page = duplicate(m_templatePage);
    if (!page) {
      delete record;
      return;
    }
    // _shownPage counts pages in child order, so a new page has to come after those already there.
    if (!m_selectArea->_addChild(page, m_selectArea->getLastChild())) {
      page->destroy();
      delete record;
      return;
    }
    uiRadioToggle* toggle = duplicate(m_templateToggle);
    if (!toggle || !m_pageSelection->_addChild(toggle, m_pageSelection->getLastChild())) {
      if (toggle) toggle->destroy();
      // A page needs its dot. If the dot fails, the page just added is removed again and the count
      // stays put, so the next record reuses this page number.
      page->destroy();
      delete record;
      return;
    }
    // The count is raised only at the end, so here it still equals the new page's number and its
    // position in m_pageScenario.
    setToggleIndex(toggle, m_pageCount);
  }
  setPageText(page, "...ScenarioName", scenario->m_scenarioName);
  setPageText(page, "...CityName", scenario->m_cityName);
  GameWindow::publishInt(page, "...Population.Value", record->population);
  setPageText(page, "...MyDesc", scenario->m_scenarioDesc);
  setPageText(page, "...MyGoal", scenario->m_scenarioGoal);
  m_pageScenario.push_back(record->index);
  ++m_pageCount;
  delete record;
}

bool NewScenarioWindow::_update(float seconds) {
  _processQueue();
  m_loader.joinIfFinished();
  return uiWindow::_update(seconds);
}

e_evResult NewScenarioWindow::Update(const StateEvent* ev) {
  const bool pages = m_selectArea && m_selectArea->_find(&uiScrollGroupItem::s_typeInfo) != nullptr;
  if (ev && ev->machine) ev->machine->setCommandEnabled("Load", pages);
  return EV_RESULT_HANDLED;
}

int NewScenarioWindow::_shownPage() const {
  const uiScrollGroupItem* shown = m_pages ? m_pages->getSelection() : nullptr;
  if (shown) {
    int page = 0;
    // Only uiScrollGroupItem children are counted; anything else in the select area must not shift
    // the page numbers.
    for (objNode* n = m_selectArea ? m_selectArea->getChildren() : nullptr; n; n = n->getNext()) {
      const uiScrollGroupItem* item = hxCast<uiScrollGroupItem>(n);
      if (!item) continue;
      if (item == shown) return page;
      ++page;
    }
  }
  // Without a page on show, the lit dot names the page.
  return pageOfDot(m_pageSelection ? m_pageSelection->getChosen() : nullptr);
}

e_evResult NewScenarioWindow::_onPageChosen(const ceValueChanged* ev) {
  const int page = pageOfDot(m_pageSelection ? m_pageSelection->getChosen() : nullptr);
  if (page < 0 || !m_pages) return EV_RESULT_HANDLED;
  const User* user = ev ? ev->user : nullptr;
  // Turns page by page towards the dot's, as a swipe would; at most one
  // pass over the pages.
  for (int step = 0; step < m_pageCount; ++step) {
    const int shown = _shownPage();
    if (shown < 0 || shown == page) break;
    if (shown < page) m_pages->_scrollRight(user, true);
    else m_pages->_scrollLeft(user, true);
  }
  return EV_RESULT_HANDLED;
}

int NewScenarioWindow::_chosenIndex() const {
  const int page = _shownPage();
  // The lower bound is tested first because _shownPage can return -1; the size is cast to int to
  // keep the comparison signed.
  return page >= 0 && page < static_cast<int>(m_pageScenario.size()) ? m_pageScenario[static_cast<size_t>(page)] : -1;
}

e_evResult NewScenarioWindow::LoadCity(const StateEvent* ev) {
  // With no page chosen, -1 goes straight into scenarioAt, so this depends on getting null back
  // for it.
  const Scenario* scenario = m_list ? m_list->scenarioAt(_chosenIndex()) : nullptr;
  if (!scenario) return EV_RESULT_HANDLED;
  return ScenarioLoading::loadCity(ev, this, scenario, false);
}

e_evResult NewScenarioWindow::LoadScript(const StateEvent*) {
  enSession* session = Frontend::windowSession(this);
  if (!session) return EV_RESULT_NONE;
  const int index = _chosenIndex();
  if (index < 0) return EV_RESULT_HANDLED;
  // The usage event names seven scenarios; another number is sent without a name.
  TW_MTXTelemetry_EventStartScenario(index);
  if (const Scenario* scenario = m_list ? m_list->scenarioAt(index) : nullptr)
    ScenarioLoading::setScript(session, scenario);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
