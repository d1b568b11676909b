// The starter-city and tutorial list.
#include "game/window/tarnwick_newgamewindow.h"

#include "common/LinkedList.h"
#include "engine/game/enSession.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiTextEntry.h"
#include "engine/ui/uiValueText.h"
#include "game/core/Tarnwick.h"
#include "game/shell/tarnwick_context.h"
#include "game/shell/tarnwick_telemetry.h"
#include "game/window/tarnwick_frontend.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/object/objVariable.h"
#include "platform/state/StateMachine.h"

namespace Tarnwick {

// Runs a selectable list of starter cities that fills while the window is already on screen. Init
// loads the scenario list and starts a worker thread; the worker walks that list and queues
// records, and _update takes them off the queue on the window's side and turns them into rows. A
// row carries only its scenario's index, which rowScenario turns back into a scenario for the
// description texts and for the load events. The worker reads m_list and m_user, so the loader has
// to be stopped before either is replaced.
HX_CLASS_IMPL_EX(NewGameWindow, "NewGameWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("ScenarioList", m_scenarioListFile);
  REG_EVENT_FUNC("Init", StateEvent, &NewGameWindow::Init);
  REG_EVENT_FUNC("Update", StateEvent, &NewGameWindow::Update);
  REG_EVENT_FUNC("LoadCity", StateEvent, &NewGameWindow::LoadCity);
  REG_EVENT_FUNC("LoadScript", StateEvent, &NewGameWindow::LoadScript);
}

namespace {

// The cast is unchecked, so cls must be uiText or a class derived from it. A null text is written
// as an empty string, which clears whatever the element showed for the scenario before.
void setText(objNode* root, const char* path, const Class* cls, const unsigned short* text) {
  static const unsigned short kEmpty[] = {0};
  if (uiText* t = static_cast<uiText*>(GameWindow::find(root, path, cls))) t->setText(text ? text : kEmpty);
}

}  // namespace

NewGameWindow::~NewGameWindow() {
  // The worker may still be walking m_list, so the loader is reset before the list is destroyed.
  m_loader.reset();
  if (m_list) m_list->destroy();
  m_list = nullptr;
}

e_evResult NewGameWindow::Init(const StateEvent* ev) {
  m_uiList = static_cast<uiList*>(_find(&uiList::s_typeInfo, this, nullptr));
  if (!m_uiList) return EV_RESULT_NONE;
  // An Init on a window already in use must stop the old worker first: it still reads the list
  // destroyed below, and its leftover records hold indexes into that list.
  m_loader.reset();
  m_uiList->removeAllItems();
  if (m_list) m_list->destroy();
  m_list = ScenarioList::s_load(m_scenarioListFile);
  if (!m_list) return EV_RESULT_NONE;
  // Set before the thread starts, because the worker reads m_user as well as m_list.
  m_user = ev ? ev->user : nullptr;
  m_loader.start(&NewGameWindow::_sc_refreshThreadCb, this);
  return EV_RESULT_HANDLED;
}

// Runs on the worker thread and touches no UI. The lambdas capture nothing and get the window back
// through the void pointer: one hands each record to the loader's queue, the other lets the walk
// end early once a stop is requested.
int NewGameWindow::_sc_refreshThreadCb(void* window) {
  NewGameWindow* self = static_cast<NewGameWindow*>(window);
  ScenarioLoading::walk(
      self->m_list, self->m_user, self,
      [](void* w, QueuedScenario* q) { static_cast<NewGameWindow*>(w)->m_loader.append(q); },
      [](void* w) { return static_cast<NewGameWindow*>(w)->m_loader.stopRequested(); });
  return 0;
}

void NewGameWindow::_processQueue() {
  // At most one record is handled per call, and it belongs to this method once taken, so every
  // path below deletes it.
  QueuedScenario* record = m_loader.take();
  if (!record) return;
  Scenario* scenario = m_list ? m_list->scenarioAt(record->index) : nullptr;
  uiListItem* row = new uiListItem;
  // The list owns the row only after addItem succeeds; until then the row has to be destroyed
  // here.
  if (!scenario || !m_uiList || !m_uiList->addItem(row)) {
    row->destroy();
    delete record;
    return;
  }
  setText(row, "...CityName", &uiText::s_typeInfo, scenario->m_scenarioName);
  GameWindow::publishInt(row, "...Population.Value", record->population);
  // The row names its scenario by its index in the list.
  objVariable* ref = new objVariable;
  // One int32 is exactly the shape rowScenario accepts. A record with index 2 gives a row holding
  // 2, which leads back to scenario 2 even if it is only the second row because another scenario
  // got none.
  ValueType t(VAL_INT32, 1);
  ref->value().setup(&t, MEM_OBJECT);
  ref->value().data.data.i32 = record->index;
  // A row without its index could not be traced to a scenario, so it is taken down again although
  // it is already in the list.
  if (!row->addVariable(ref)) {
    delete ref;
    row->destroy();
  }
  delete record;
}

Scenario* NewGameWindow::rowScenario(const objNode* row) const {
  const objVariable* v = Frontend::firstVariable(row);
  if (!v || !m_list || v->value().getType() != VAL_INT32 || v->value().getCount() != 1) return nullptr;
  return m_list->scenarioAt(v->value().data.data.i32);
}

bool NewGameWindow::_update(float seconds) {
  _processQueue();
  m_loader.joinIfFinished();
  if (m_uiList) {
    LinkedList<uiSelectItem*, MEM_MAIN> selection;
    m_uiList->getSelection(&selection);
    for (uiSelectItem* item : selection) {
      const Scenario* s = rowScenario(item);
      // A row that yields no scenario is passed over, and the texts on screen stay as they are.
      if (!s) continue;
      setText(this, "...CustomDescription", &uiValueText::s_typeInfo, s->m_scenarioDesc);
      setText(this, "...CustomGoal", &uiValueText::s_typeInfo, s->m_scenarioGoal);
      setText(this, "...CustomName", &uiValueText::s_typeInfo, s->m_cityName);
      setText(this, "...MyDesc", &uiMultiValueText::s_typeInfo, s->m_scenarioDesc);
      setText(this, "...MyGoal", &uiMultiValueText::s_typeInfo, s->m_scenarioGoal);
      setText(this, "...Header", &uiMultiValueText::s_typeInfo, s->m_cityName);
    }
  }
  return uiWindow::_update(seconds);
}

e_evResult NewGameWindow::Update(const StateEvent* ev) {
  bool rows = false;
  // The scan stops at the first uiListItem, so "Load" becomes available with the first row and
  // does not wait for the worker to finish.
  for (objNode* c = m_uiList ? m_uiList->getChildren() : nullptr; c && !rows; c = c->getNext())
    rows = hxIsA<uiListItem>(c);
  if (ev && ev->machine) ev->machine->setCommandEnabled("Load", rows);
  return EV_RESULT_HANDLED;
}

Scenario* NewGameWindow::_selectedScenario() const {
  if (!m_uiList) return nullptr;
  LinkedList<uiSelectItem*, MEM_MAIN> selection;
  m_uiList->getSelection(&selection);
  for (uiSelectItem* item : selection)
    if (Scenario* s = rowScenario(item)) return s;
  return nullptr;
}

e_evResult NewGameWindow::LoadCity(const StateEvent* ev) {
  Scenario* scenario = _selectedScenario();
  if (!scenario) return EV_RESULT_HANDLED;
  // The usage event goes out before the load is tried, so it counts attempts, whatever loadCity
  // returns.
  if (scenario->m_layoutOnly) TW_MTXTelemetry_EventStartStarterCityBasic();
  else TW_MTXTelemetry_EventStartStarterCity();
  return ScenarioLoading::loadCity(ev, this, scenario, true);
}

e_evResult NewGameWindow::LoadScript(const StateEvent*) {
  enSession* session = Frontend::windowSession(this);
  if (!session) return EV_RESULT_NONE;
  uiTextEntry* entry = GameWindow::find<uiTextEntry>(this, "...NameEntry");
  // An empty entry leaves the session's "MayorName" untouched.
  if (entry && entry->getText() && *entry->getText()) SetSessionName(session, "MayorName", entry->getText());
  if (m_uiList) {
    LinkedList<uiSelectItem*, MEM_MAIN> selection;
    m_uiList->getSelection(&selection);
    for (uiSelectItem* item : selection)
      if (const Scenario* s = rowScenario(item)) ScenarioLoading::setScript(session, s);
  }
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
