// The music picker's list window.
#include "game/window/tarnwick_musicpickerwindow.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiScrollFrame.h"
#include "engine/ui/uiText.h"
#include "game/core/Tarnwick.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/state/StateMachine.h"
#include "platform_linux/host/iPhoneHooks.h"

namespace Tarnwick {

// Shows a long track list through a handful of reused rows. The loader thread checks files and
// queues the results; each frame reads the player's selection, takes results into m_tracks, then
// moves the rows to the tracks in view. The choice is kept as a track index, because a row shows
// different tracks as the list scrolls. Play hands the whole track list over with that index.
HX_CLASS_IMPL_EX(MusicPickerWindow, "MusicPickerWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC,
                 0) {
  REG_EVENT_FUNC("Init", StateEvent, &MusicPickerWindow::Init);
  REG_EVENT_FUNC("Update", StateEvent, &MusicPickerWindow::Update);
  REG_EVENT_FUNC("Play", StateEvent, &MusicPickerWindow::Play);
  REG_EVENT_FUNC("Cancel", StateEvent, &MusicPickerWindow::Cancel);
}

// The thread reads this window through a raw pointer, so the loader is reset before the members
// go.
MusicPickerWindow::~MusicPickerWindow() { m_loader.reset(); }

e_evResult MusicPickerWindow::Init(const StateEvent*) {
  m_list = static_cast<uiList*>(_find(&uiList::s_typeInfo, this, nullptr));
  if (!m_list) return EV_RESULT_NONE;
  fill(UserMusic::musicFolder());
  return EV_RESULT_HANDLED;
}

void MusicPickerWindow::fill(const std::string& folder) {
  if (!m_list) m_list = static_cast<uiList*>(_find(&uiList::s_typeInfo, this, nullptr));
  // The loader comes first, because its thread reads m_folder, which is replaced on the next line.
  m_loader.reset();
  m_folder = folder;
  m_tracks.clear();
  m_leftOut = 0;
  // These pointers refer to rows that removeAllItems takes away below, and m_rowTrack must keep
  // the same length as m_rows.
  m_rows.clear();
  m_rowTrack.clear();
  m_chosen = 0;
  m_hasChoice = false;
  m_selectedRow = nullptr;
  if (m_list) {
    m_list->removeAllItems();
    m_list->setHeight(0.0f);
  }
  if (uiText* shown = GameWindow::find<uiText>(this, "...Folder")) {
    // A folder below the home shows as "~/...".
    const char* home = std::getenv("HOME");
    const size_t length = home ? std::strlen(home) : 0;
    // The slash test keeps similar names apart: with a home of /home/me, /home/me/Music shows as
    // ~/Music but /home/met/Music stays whole. A home of just "/" is not shortened.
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
    // The record is complete before it is appended, since the window may take and delete it at
    // once.
    self->m_loader.append(record);
  }
  return 0;
}

void MusicPickerWindow::_processQueue() {
  const auto start = std::chrono::steady_clock::now();
  bool changed = false;
  while (QueuedTrack* record = m_loader.take()) {
    changed = true;
    if (record->check == UserMusic::Check::Plays) m_tracks.push_back(std::move(record->path));
    else ++m_leftOut;
    delete record;
    // The clock is read after a record is handled, so every frame with a waiting record makes
    // progress even if one takes longer than the limit.
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kRowSecondsPerFrame) break;
  }
  // The end of the thread counts as a change, because the empty notice may only appear once
  // filling is over.
  if (m_loader.joinIfFinished()) changed = true;
  if (changed) _showCounts();
}

void MusicPickerWindow::_readChoice() {
  uiSelectItem* selected = m_list ? GameWindow::firstSelected(m_list) : nullptr;
  // A selection equal to m_selectedRow was already seen or was made by _placeRows, so it is not a
  // new choice.
  if (!selected || selected == m_selectedRow) return;
  for (size_t r = 0; r < m_rows.size(); ++r)
    if (m_rows[r] == selected && m_rowTrack[r] < m_tracks.size()) {
      m_chosen = m_rowTrack[r];
      m_hasChoice = true;
    }
  m_selectedRow = selected;
}

void MusicPickerWindow::_placeRows() {
  if (!m_list) return;
  const float height = m_tracks.empty() ? 0.0f : float(m_tracks.size()) * kRowPitch;
  if (m_list->getHeight() != height) m_list->setHeight(height);
  while (m_rows.size() < std::min(kRowsBuilt, m_tracks.size())) {
    uiListItem* row = new uiListItem;
    if (!m_list->addItem(row)) {
      row->destroy();
      break;
    }
    m_rows.push_back(row);
    // SIZE_MAX matches no track, which forces the new row to be placed and filled below.
    m_rowTrack.push_back(SIZE_MAX);
  }
  // The first track in view: the list's content scrolls up from 0.
  uiScrollFrame* scroll = GameWindow::find<uiScrollFrame>(this, "...Rows");
  const float top = scroll ? -scroll->getContentPosition().y : 0.0f;
  // A content position of -70 gives a top of 70, and 70 / 28 rounds down to track 2, the row
  // partly in view.
  size_t first = top > 0.0f ? size_t(top / kRowPitch) : 0;
  // With 100 tracks and 9 rows first stops at 91, so the last row shows track 99 and no index runs
  // past the end.
  if (m_tracks.size() > m_rows.size()) first = std::min(first, m_tracks.size() - m_rows.size());
  else first = 0;
  bool moved = false;
  for (size_t r = 0; r < m_rows.size(); ++r) {
    const size_t track = first + r;
    if (m_rowTrack[r] == track) continue;
    moved = true;
    m_rowTrack[r] = track;
    m_rows[r]->setPosition(Vec3f(0.0f, float(track) * kRowPitch, 0.0f));
    // The path below the folder: the subfolder tells tracks of the same name apart.
    std::string shown = m_tracks[track];
    if (!m_folder.empty() && shown.compare(0, m_folder.size(), m_folder) == 0 && shown.size() > m_folder.size() + 1)
      shown = shown.substr(m_folder.size() + (m_folder.back() == '/' ? 0 : 1));
    GameWindow::setUtf8Text(GameWindow::find<uiText>(m_rows[r], "...Title"), shown.c_str());
  }
  // With no row moved, the list's selection is left as the player made it.
  if (!moved) return;
  // The selection follows the chosen track, not the row that showed it.
  uiSelectItem* want = nullptr;
  // With track 12 chosen and first at 10, row 2 is selected. Once the track scrolls out of view
  // the selection is cleared, but m_chosen remembers it.
  if (m_hasChoice && m_chosen >= first && m_chosen - first < m_rows.size()) want = m_rows[m_chosen - first];
  if (want && GameWindow::firstSelected(m_list) != want) m_list->_selectItem(want, nullptr);
  else if (!want && GameWindow::firstSelected(m_list)) m_list->clearSelection();
  m_selectedRow = GameWindow::firstSelected(m_list);
}

void MusicPickerWindow::_showCounts() {
  const bool done = !isFilling();
  GameWindow::show(GameWindow::find<uiText>(this, "...Empty"), done && m_tracks.empty(), false);
  GameWindow::publishUInt(this, "...LeftOut.Value", m_leftOut);
  GameWindow::show(GameWindow::find<uiText>(this, "...LeftOut"), m_leftOut > 0, false);
}

bool MusicPickerWindow::_update(float seconds) {
  // The choice is read before _placeRows gives the rows other tracks, or a click would be credited
  // to the wrong one.
  _readChoice();
  _processQueue();
  _placeRows();
  return uiWindow::_update(seconds);
}

e_evResult MusicPickerWindow::Update(const StateEvent* ev) {
  if (ev && ev->machine) ev->machine->setCommandEnabled("Play", !m_tracks.empty());
  return EV_RESULT_HANDLED;
}

e_evResult MusicPickerWindow::Play(const StateEvent*) {
  if (m_tracks.empty() || !m_list) return EV_RESULT_HANDLED;
  // The selection may have changed since the last frame's update.
  _readChoice();
  const int first = int(m_chosen);
  std::vector<const char*> paths;
  // The pointers borrow the strings in m_tracks, which must stay unchanged during the call below.
  for (const std::string& track : m_tracks) paths.push_back(track.c_str());
  iphone_musicPicked(paths.data(), static_cast<int>(paths.size()), first);
  return EV_RESULT_HANDLED;
}

e_evResult MusicPickerWindow::Cancel(const StateEvent*) {
  iphone_musicPickerCancelled();
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
