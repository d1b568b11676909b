// The music picker: the game's own list of the player's music, every file in
// the music folder and its subfolders that the sound library plays, one row
// each. A loader thread walks the folder and looks at each file's header
// (opened, measured and closed); the window adds the rows as the answers come,
// a few milliseconds' worth a frame, so the list fills while the game runs.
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
  // The longest a frame spends adding rows.
  static constexpr double kRowSecondsPerFrame = 0.004;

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
  // Files looked at and left out as they do not play.
  unsigned leftOut() const { return m_leftOut; }
  uiList* getList() const { return m_list; }

  bool _update(float seconds) override;
  bool _keepUpdating() const override { return true; }

private:
  static int _sc_listThread(void* window);
  // Rows for the queued answers, for at most kRowSecondsPerFrame.
  void _processQueue();
  void _addRow(const std::string& path);
  void _showCounts();

  uiList* m_list = nullptr;
  std::string m_folder;
  std::vector<std::string> m_tracks;
  unsigned m_leftOut = 0;
  WindowListLoader<QueuedTrack> m_loader;
};

}  // namespace Tarnwick
