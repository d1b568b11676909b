// The music picker's list window.
#include "game/window/tarnwick_musicpickerwindow.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiText.h"
#include "game/core/Tarnwick.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/state/StateMachine.h"
#include "platform_linux/host/iPhoneHooks.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(MusicPickerWindow, "MusicPickerWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC,
                 0) {
  REG_EVENT_FUNC("Init", StateEvent, &MusicPickerWindow::Init);
  REG_EVENT_FUNC("Update", StateEvent, &MusicPickerWindow::Update);
  REG_EVENT_FUNC("Play", StateEvent, &MusicPickerWindow::Play);
  REG_EVENT_FUNC("Cancel", StateEvent, &MusicPickerWindow::Cancel);
}

MusicPickerWindow::~MusicPickerWindow() { m_loader.reset(); }

e_evResult MusicPickerWindow::Init(const StateEvent*) {
  m_list = static_cast<uiList*>(_find(&uiList::s_typeInfo, this, nullptr));
  if (!m_list) return EV_RESULT_NONE;
  fill(UserMusic::musicFolder());
  return EV_RESULT_HANDLED;
}

void MusicPickerWindow::fill(const std::string& folder) {
  if (!m_list) m_list = static_cast<uiList*>(_find(&uiList::s_typeInfo, this, nullptr));
  m_loader.reset();
  m_folder = folder;
  m_tracks.clear();
  m_leftOut = 0;
  if (m_list) m_list->removeAllItems();
  if (uiText* shown = GameWindow::find<uiText>(this, "...Folder")) {
    // A folder below the home shows as "~/...".
    const char* home = std::getenv("HOME");
    const size_t length = home ? std::strlen(home) : 0;
    if (length > 1 && folder.compare(0, length, home) == 0 && folder.size() > length && folder[length] == '/')
      shown->print("~%s", folder.c_str() + length);
    else
      shown->print("%s", folder.c_str());
  }
  m_loader.start(&MusicPickerWindow::_sc_listThread, this);
  _showCounts();
}

int MusicPickerWindow::_sc_listThread(void* window) {
  MusicPickerWindow* self = static_cast<MusicPickerWindow*>(window);
  for (const std::string& path : UserMusic::findCandidates(self->m_folder)) {
    if (self->m_loader.stopRequested()) break;
    QueuedTrack* record = new QueuedTrack;
    record->path = path;
    record->check = UserMusic::check(path);
    self->m_loader.append(record);
  }
  return 0;
}

void MusicPickerWindow::_processQueue() {
  const auto start = std::chrono::steady_clock::now();
  bool changed = false;
  while (QueuedTrack* record = m_loader.take()) {
    changed = true;
    if (record->check == UserMusic::Check::Plays) _addRow(record->path);
    else ++m_leftOut;
    delete record;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kRowSecondsPerFrame) break;
  }
  if (m_loader.joinIfFinished()) changed = true;
  if (changed) _showCounts();
}

void MusicPickerWindow::_addRow(const std::string& path) {
  if (!m_list) return;
  uiListItem* row = new uiListItem;
  if (!m_list->addItem(row)) {
    row->destroy();
    return;
  }
  // The path below the folder: the subfolder tells tracks of the same name apart.
  std::string shownPath = path;
  if (!m_folder.empty() && shownPath.compare(0, m_folder.size(), m_folder) == 0 && shownPath.size() > m_folder.size() + 1)
    shownPath = shownPath.substr(m_folder.size() + (m_folder.back() == '/' ? 0 : 1));
  GameWindow::setUtf8Text(GameWindow::find<uiText>(row, "...Title"), shownPath.c_str());
  m_tracks.push_back(path);
}

void MusicPickerWindow::_showCounts() {
  const bool done = !isFilling();
  GameWindow::show(GameWindow::find<uiText>(this, "...Empty"), done && m_tracks.empty(), false);
  GameWindow::publishUInt(this, "...LeftOut.Value", m_leftOut);
  GameWindow::show(GameWindow::find<uiText>(this, "...LeftOut"), m_leftOut > 0, false);
}

bool MusicPickerWindow::_update(float seconds) {
  _processQueue();
  return uiWindow::_update(seconds);
}

e_evResult MusicPickerWindow::Update(const StateEvent* ev) {
  if (ev && ev->machine) ev->machine->setCommandEnabled("Play", !m_tracks.empty());
  return EV_RESULT_HANDLED;
}

e_evResult MusicPickerWindow::Play(const StateEvent*) {
  if (m_tracks.empty() || !m_list) return EV_RESULT_HANDLED;
  int first = 0;
  if (uiSelectItem* selected = GameWindow::firstSelected(m_list)) {
    int index = 0;
    for (uiListItem* row = static_cast<uiListItem*>(m_list->_find(&uiListItem::s_typeInfo)); row;
         row = static_cast<uiListItem*>(m_list->_find(&uiListItem::s_typeInfo, row)), ++index)
      if (row == selected) first = index;
  }
  std::vector<const char*> paths;
  for (const std::string& track : m_tracks) paths.push_back(track.c_str());
  iphone_musicPicked(paths.data(), static_cast<int>(paths.size()), first);
  return EV_RESULT_HANDLED;
}

e_evResult MusicPickerWindow::Cancel(const StateEvent*) {
  iphone_musicPickerCancelled();
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
