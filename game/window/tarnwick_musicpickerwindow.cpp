// The music picker's list window.
#include "game/window/tarnwick_musicpickerwindow.h"

#include <cstdlib>
#include <cstring>

#include "common/LinkedList.h"
#include "engine/music/UserMusic.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiText.h"
#include "game/core/Tarnwick.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform/state/StateMachine.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(MusicPickerWindow, "MusicPickerWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC,
                 0) {
  REG_EVENT_FUNC("Init", StateEvent, &MusicPickerWindow::Init);
  REG_EVENT_FUNC("Update", StateEvent, &MusicPickerWindow::Update);
  REG_EVENT_FUNC("Play", StateEvent, &MusicPickerWindow::Play);
  REG_EVENT_FUNC("Cancel", StateEvent, &MusicPickerWindow::Cancel);
}

e_evResult MusicPickerWindow::Init(const StateEvent*) {
  m_list = static_cast<uiList*>(_find(&uiList::s_typeInfo, this, nullptr));
  if (!m_list) return EV_RESULT_NONE;
  fill(UserMusic::musicFolder());
  return EV_RESULT_HANDLED;
}

void MusicPickerWindow::fill(const std::string& folder) {
  if (!m_list) m_list = static_cast<uiList*>(_find(&uiList::s_typeInfo, this, nullptr));
  m_tracks.clear();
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
  for (const std::string& path : UserMusic::findCandidates(folder)) {
    if (!m_list || !UserMusic::opens(path)) continue;
    uiListItem* row = new uiListItem;
    if (!m_list->addItem(row)) {
      row->destroy();
      continue;
    }
    // The path below the folder: the subfolder tells tracks of the same name apart.
    std::string shownPath = path;
    if (shownPath.compare(0, folder.size(), folder) == 0 && shownPath.size() > folder.size() + 1)
      shownPath = shownPath.substr(folder.size() + (folder.back() == '/' ? 0 : 1));
    if (uiText* title = GameWindow::find<uiText>(row, "...Title")) title->print("%s", shownPath.c_str());
    m_tracks.push_back(path);
  }
  GameWindow::show(GameWindow::find<uiText>(this, "...Empty"), m_tracks.empty(), false);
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
