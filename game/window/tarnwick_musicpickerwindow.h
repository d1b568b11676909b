// The music picker: the game's own list of the player's music, every file in
// the music folder and its subfolders that the sound library plays, one row
// each. A loader thread walks the folder and looks at each file's header
// (opened, measured and closed); the window takes the answers as they come, a
// few milliseconds' worth a frame, so the list fills while the game runs. The
// list is as tall as all its tracks' rows within a scroll frame, but only the
// rows in view are built: a few rows move along as the list scrolls and show
// the tracks there, so a long list costs its paths and no more.
// Files that do not play (empty, not sound, cut short) are left out, and a
// line says how many. "Play" hands the tracks to the device's music player to
// play in order from the chosen row, round and round; "Cancel" leaves without
// a choice. A folder with nothing playable says so and greys out "Play".
#pragma once

#include <string>
#include <vector>

#include "engine/music/UserMusic.h"
#include "engine/ui/uiWindow.h"
#include "game/window/tarnwick_windowlistloader.h"
#include "platform/state/State.h"

class uiList;
class uiListItem;
class uiSelectItem;

namespace Tarnwick {

class MusicPickerWindow : public uiWindow {
  HX_CLASS(MusicPickerWindow)
public:
  // One file looked at by the loader thread (memory category 1).
  struct QueuedTrack {
    HX_MEMORY_CATEGORY(MEM_TEMP)
  public:
    std::string path;
    UserMusic::Check check = UserMusic::Check::Plays;
    QueuedTrack* next = nullptr;
  };
  // The longest a frame spends taking answers.
  static constexpr double kRowSecondsPerFrame = 0.004;
  // A row's height with the gap below it, and the rows built: enough to fill
  // the list's frame with a row partly in view at either end.
  static constexpr float kRowPitch = 28.0f;
  static constexpr size_t kRowsBuilt = 9;

  MusicPickerWindow() {}
  ~MusicPickerWindow() override;

  // Starts listing the music folder (its path in "...Folder"). Answers 0
  // without a list.
  e_evResult Init(const StateEvent* ev);
  // "Play" is enabled while there are rows.
  e_evResult Update(const StateEvent* ev);
  // The selected row's track (the first without a selection) and all the
  // rows go to the music player; nothing without rows.
  e_evResult Play(const StateEvent* ev);
  e_evResult Cancel(const StateEvent* ev);

  // Starts filling the list from `folder` on the loader thread: the files
  // that play, in the order of their paths, their rows showing the path below
  // the folder (UTF-8; a byte that is not shows as a question mark).
  void fill(const std::string& folder);
  // Whether the loader thread runs or answers wait for their rows.
  bool isFilling() { return m_loader.isRunning() || !m_loader.isEmpty(); }
  const std::vector<std::string>& tracks() const { return m_tracks; }
  // The track the player chose (the first while none is chosen).
  size_t chosen() const { return m_chosen; }
  // Files looked at and left out as they do not play.
  unsigned leftOut() const { return m_leftOut; }
  uiList* getList() const { return m_list; }

  bool _update(float seconds) override;
  bool _keepUpdating() const override { return true; }

private:
  static int _sc_listThread(void* window);
  // Rows for the queued answers, for at most kRowSecondsPerFrame.
  void _processQueue();
  // The rows in view: placed at their tracks and showing them; the chosen
  // track's row selected when in view.
  void _placeRows();
  // A row the player selected makes its track the chosen one.
  void _readChoice();
  void _showCounts();

  uiList* m_list = nullptr;
  std::string m_folder;
  std::vector<std::string> m_tracks;
  unsigned m_leftOut = 0;
  // The built rows, each with the track it shows (SIZE_MAX: none).
  std::vector<uiListItem*> m_rows;
  std::vector<size_t> m_rowTrack;
  size_t m_chosen = 0;
  bool m_hasChoice = false;
  uiSelectItem* m_selectedRow = nullptr;  // the row this window selected
  WindowListLoader<QueuedTrack> m_loader;
};

}  // namespace Tarnwick
