// The saved-city list.
#include "game/window/tarnwick_loadwindow.h"

#include <strings.h>

#include <cstring>

#include "common/LinkedList.h"
#include "engine/game/GameData.h"
#include "engine/game/enSession.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiText.h"
#include "game/core/Tarnwick.h"
#include "game/shell/tarnwick_context.h"
#include "game/shell/tarnwick_session.h"
#include "game/window/tarnwick_frontend.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objVariable.h"
#include "platform/profile/Profile.h"
#include "platform/state/StateMachine.h"
#include "platform/user/User.h"

namespace Tarnwick {

// Lists a player's saves without holding up the frame. A loader thread reads each save's header
// and queues plain copies, and the frame update turns queued records into list rows one at a time.
// Each finished row carries its save id in a variable, which is how loading and deleting get from
// a selected row back to a save. Init has to come first, because it sets the list and the user
// that the other steps rely on. A successful delete starts the whole listing again.
HX_CLASS_IMPL_EX(LoadWindow, "LoadWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("Init", StateEvent, &LoadWindow::Init);
  REG_EVENT_FUNC("DeleteCity", StateEvent, &LoadWindow::DeleteCity);
  REG_EVENT_FUNC("LoadCity", StateEvent, &LoadWindow::LoadCity);
  REG_EVENT_FUNC("Update", StateEvent, &LoadWindow::Update);
  REG_EVENT_FUNC("InitDelete", StateEvent, &LoadWindow::InitDelete);
}

namespace {

const int kCityMode = 0;
const char kAutosaveId[] = "00000000-0000-0000-0000-000000000000";
const char kUnnamedCity[] = "LOAD_UNNAMED";
const char kDamagedSave[] = "LOAD_DAMAGED";

// The selected rows of the list, oldest selection first.
template <class F>
void forSelectedRows(uiList* list, F&& f) {
  if (!list) return;
  LinkedList<uiSelectItem*, MEM_MAIN> selection;
  list->getSelection(&selection);
  // The walk stops at the first row for which f answers true: LoadCity uses that to settle on one
  // save, while DeleteCity answers false to visit the whole selection.
  for (uiSelectItem* item : selection)
    if (f(item)) return;
}

}  // namespace

// The thread works through a raw pointer to this window, so the loader is reset while the members
// are still intact.
LoadWindow::~LoadWindow() { m_loader.reset(); }

bool LoadWindow::s_isAutosaveId(const char* id) { return id && strcasecmp(id, kAutosaveId) == 0; }

bool LoadWindow::s_copyId(const char* text, char (&out)[kIdLength + 1]) {
  // The bound of 37 is enough to refuse a longer text without reading on: 35 characters give 35,
  // 50 give 37, and only 36 passes. On false, out is left untouched.
  if (!text || strnlen(text, kIdLength + 1) != static_cast<size_t>(kIdLength)) return false;
  std::memcpy(out, text, kIdLength);
  out[kIdLength] = 0;
  return true;
}

// A missing user is not a failure here: the thread then finds no profile and the list stays empty.
e_evResult LoadWindow::Init(const StateEvent* ev) {
  m_list = static_cast<uiList*>(_find(&uiList::s_typeInfo, this, nullptr));
  if (!m_list) return EV_RESULT_NONE;
  m_user = ev ? ev->user : nullptr;
  _refresh();
  return EV_RESULT_HANDLED;
}

// Needs m_list, which both callers check. The loader is reset before the rows are removed, or
// records from the earlier reading could still add rows to the new list.
void LoadWindow::_refresh() {
  m_loader.reset();
  m_list->removeAllItems();
  m_loader.start(&LoadWindow::_sc_refreshThreadCb, this);
}

// Runs on the loader thread. It reads m_user and appends to m_loader, and leaves m_list and its
// rows to the frame update.
int LoadWindow::_sc_refreshThreadCb(void* window) {
  LoadWindow* self = static_cast<LoadWindow*>(window);
  Profile* profile = self->m_user ? self->m_user->getProfile() : nullptr;
  int count = 0;
  // The first call passes no buffer and only asks for the count; with no saves the thread ends
  // here.
  if (!profile || !profile->savegameEnumerateUniqueIds(kCityMode, nullptr, count) || count <= 0) return 0;
  char(*ids)[37] = static_cast<char(*)[37]>(MemoryManager::Alloc(MEM_TEMP, sizeof(char[37]) * count));
  if (!ids) return 0;
  int filled = count;
  if (profile->savegameEnumerateUniqueIds(kCityMode, ids, filled)) {
    // A save added between the two calls makes the count grow: the buffer
    // holds the first `count`.
    const int n = filled < count ? filled : count;
    // With room for 3 ids, a second answer of 4 reads 3 and an answer of 2 reads 2. A stop request
    // is noticed between saves, and the buffer is still freed below.
    for (int i = 0; i < n && !self->m_loader.stopRequested(); ++i) {
      char id[kIdLength + 1];
      if (!s_copyId(ids[i], id)) continue;
      objNode* record = nullptr;
      int fault = Profile::SAVE_FAULT_NONE;
      // A header that reads well but holds another class of object counts as damaged too. The
      // static_cast in _enqueueSavegame relies on this check.
      if (profile->savegameHeader(kCityMode, ids[i], &record, &fault) && !hxIsA<Session::GameData>(record))
        fault = Profile::SAVE_FAULT_CONTENT;
      if (fault == Profile::SAVE_FAULT_NONE) self->_enqueueSavegame(record, id);
      else self->_enqueueDamaged(fault, id);
      // The queued record holds copies only, so the header can go before its row is built.
      if (record) record->destroy();
    }
  }
  MemoryManager::Free(MEM_TEMP, ids);
  return 0;
}

void LoadWindow::_enqueueSavegame(const objNode* record, const char (&id)[kIdLength + 1]) {
  const Session::GameData* data = static_cast<const Session::GameData*>(record);
  QueuedSavegame* q = new QueuedSavegame;
  // The array starts zeroed and has one unit more than the loop can fill, so the name stays
  // terminated even at 64 units. A null name leaves it empty, which the row later shows as
  // unnamed.
  if (const unsigned short* name = data->m_cityName)
    for (int i = 0; i < kMaxCityName && name[i]; ++i) q->cityName[i] = name[i];
  if (data->m_dateString) std::strncpy(q->date, data->m_dateString, kMaxDate);
  // strncpy writes no terminator when the text has 32 bytes or more.
  q->date[kMaxDate] = 0;
  q->population = data->m_population;
  std::memcpy(q->id, id, sizeof q->id);
  // The queue takes the record over; _processQueue deletes it.
  m_loader.append(q);
}

void LoadWindow::_enqueueDamaged(int fault, const char (&id)[kIdLength + 1]) {
  QueuedSavegame* q = new QueuedSavegame;
  // Name, date and population keep their empty defaults; a nonzero fault decides which kind of row
  // is built.
  q->fault = fault;
  std::memcpy(q->id, id, sizeof q->id);
  m_loader.append(q);
}

void LoadWindow::_processQueue() {
  // At most one record is taken per call, so 20 saves need at least 20 frames to appear.
  QueuedSavegame* record = m_loader.take();
  if (!record) return;
  uiListItem* row = new uiListItem;
  if (!m_list || !m_list->addItem(row)) {
    // A row the list refused has no other owner, so it is released here along with the record.
    row->destroy();
    delete record;
    return;
  }
  const RGBAf hidden{1.0f, 1.0f, 1.0f, 0.0f};
  if (!s_isAutosaveId(record->id))
    if (uiText* marker = GameWindow::find<uiText>(row, "...Autosave")) marker->setColor(hidden);
  if (record->fault != Profile::SAVE_FAULT_NONE) {
    // A damaged save keeps its row, so it can be deleted; the row says what
    // is wrong in place of its date and population.
    if (uiText* name = GameWindow::find<uiText>(row, "...CityName")) {
      name->setText(kDamagedSave);
      name->setColor({0.75f, 0.2f, 0.15f, 1.0f});
    }
    if (uiText* date = GameWindow::find<uiText>(row, "...Date")) date->setText(SaveFaultKey(record->fault, true));
    if (uiText* population = GameWindow::find<uiText>(row, "...Population")) population->setColor(hidden);
  } else {
    // A city founded without a typed name saves none: its row says so rather
    // than showing a blank line.
    if (uiText* name = GameWindow::find<uiText>(row, "...CityName")) {
      if (record->cityName[0]) name->setText(record->cityName);
      else name->setText(kUnnamedCity);  // the string table's key, translated at the next update
    }
    if (uiText* date = GameWindow::find<uiText>(row, "...Date")) date->setText(record->date);
    GameWindow::publishInt(row, "...Population.Value", record->population);
  }
  objVariable* idVar = new objVariable;
  ValueType t(VAL_STRING, 0);
  idVar->value().setup(&t, MEM_OBJECT);
  // The variable needs its own string, as the record is deleted below.
  idVar->value().data.data.str = ValueData::dupString(record->id, MEM_OBJECT);
  if (!row->addVariable(idVar)) {
    delete idVar;
    // A row without its id could be neither loaded nor deleted, so it is dropped.
    row->destroy();
  }
  delete record;
}

bool LoadWindow::_update(float seconds) {
  _processQueue();
  m_loader.joinIfFinished();
  return uiWindow::_update(seconds);
}

bool LoadWindow::_rowId(const objNode* row, char (&out)[kIdLength + 1]) {
  const objVariable* v = Frontend::firstVariable(row);
  // The type is tested before the string member is read, and out is valid only when this answers
  // true.
  return v && v->value().getType() == VAL_STRING && s_copyId(v->value().data.data.str, out);
}

e_evResult LoadWindow::Update(const StateEvent* ev) {
  // This asks for any row, not for a selection, so the commands come on with the first row while
  // others may still be loading.
  const bool rows = m_list && m_list->_find(&uiListItem::s_typeInfo) != nullptr;
  if (ev && ev->machine) {
    ev->machine->setCommandEnabled("Delete", rows);
    ev->machine->setCommandEnabled("Load", rows);
  }
  return EV_RESULT_HANDLED;
}

e_evResult LoadWindow::LoadCity(const StateEvent* ev) {
  char id[kIdLength + 1];
  bool found = false;
  forSelectedRows(m_list, [&](const objNode* row) { return found = _rowId(row, id); });
  // With no usable selection the event is handled and no outcome is fired.
  return found ? _LoadCity(ev, id) : EV_RESULT_HANDLED;
}

e_evResult LoadWindow::_LoadCity(const StateEvent* ev, const char (&id)[kIdLength + 1]) {
  enSession* session = Frontend::windowSession(this);
  Profile* profile = ev && ev->user ? ev->user->getProfile() : nullptr;
  if (!session || !profile) return EV_RESULT_NONE;
  // The pessimistic outcome stands unless a branch below replaces it, so a record of the wrong
  // class or one the session refuses also reports a corrupt save.
  const char* outcome = "SavegameCorrupt";
  objNode* record = nullptr;
  if (!profile->savegameExists(kCityMode, id, &record)) {
    if (profile->getLastSaveFault() == Profile::SAVE_FAULT_MISSING) outcome = "NoSavegameExists";
    if (record) record->destroy();
  } else if (::GameData* data = hxCast<::GameData>(record)) {
    if (session->setGameData(data, true)) {  // the session owns the record now
      outcome = "SavegameExists";
      Frontend::setSessionBool(session, "NewGame", false);
    }
  } else if (record) {
    record->destroy();
  }
  return GameWindow::fireOutcome(ev, outcome);
}

e_evResult LoadWindow::DeleteCity(const StateEvent* ev) {
  Profile* profile = ev && ev->user ? ev->user->getProfile() : nullptr;
  bool removed = false;
  forSelectedRows(m_list, [&](const objNode* row) {
    char id[kIdLength + 1];
    if (profile && _rowId(row, id) && profile->savegameReset(kCityMode, id)) removed = true;
    return false;
  });
  // The list is read again, so a deleted save's row goes with its file.
  if (removed && m_list) _refresh();
  return EV_RESULT_HANDLED;
}

e_evResult LoadWindow::InitDelete(const StateEvent* ev) {
  uiWindow* dialog = GameWindow::stateWindow<uiWindow>(ev);
  if (!dialog) return EV_RESULT_NONE;
  uiSelectItem* row = m_list ? m_list->getOldestSelected() : nullptr;
  if (!row) return EV_RESULT_HANDLED;
  uiText* rowName = GameWindow::find<uiText>(row, "...CityName");
  uiText* dialogName = GameWindow::find<uiText>(dialog, "...CityName");
  if (rowName && dialogName) dialogName->setText(rowName->getText());
  uiText* rowPop = GameWindow::find<uiText>(row, "...Population");
  uiText* dialogPop = GameWindow::find<uiText>(dialog, "...Population");
  const objVariable* from = rowPop ? Frontend::firstVariable(rowPop) : nullptr;
  objVariable* to = dialogPop ? Frontend::firstVariable(dialogPop) : nullptr;
  if (from && to) {
    const Value& v = from->value();
    // -1 means no usable number. A signed 5000 is copied as unsigned 5000, while a negative or
    // differently typed value leaves the dialog's own value alone.
    long long n = -1;
    if (v.getCount() == 1 && v.getType() == VAL_UINT32) n = v.data.data.u32;
    else if (v.getCount() == 1 && v.getType() == VAL_INT32 && v.data.data.i32 >= 0) n = v.data.data.i32;
    if (n >= 0) {
      to->value().reset(MEM_OBJECT);
      ValueType t(VAL_UINT32, 1);
      to->value().setup(&t, MEM_OBJECT);
      to->value().data.data.u32 = static_cast<unsigned int>(n);
    }
  }
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
