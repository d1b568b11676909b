// The music picker: the game's own list of the player's music, every file in
// the music folder and its subfolders that the sound library plays, one row
// each. "Play" hands the tracks to the device's music player to play in order
// from the chosen row, round and round; "Cancel" leaves without a choice. A
// folder with nothing playable says so and greys out "Play".
#pragma once

#include <string>
#include <vector>

#include "engine/ui/uiWindow.h"
#include "platform/state/State.h"

class uiList;

namespace Tarnwick {

class MusicPickerWindow : public uiWindow {
  HX_CLASS(MusicPickerWindow)
public:
  // Lists the music folder (its path in "...Folder"): a candidate is listed
  // once the sound library has opened it. Answers 0 without a list.
  e_evResult Init(const StateEvent* ev);
  // "Play" is enabled while there are rows.
  e_evResult Update(const StateEvent* ev);
  // The selected row's track (the first without a selection) and all the
  // rows go to the music player; nothing without rows.
  e_evResult Play(const StateEvent* ev);
  e_evResult Cancel(const StateEvent* ev);

  // Fills the list from `folder`: the files the sound library opens, in the
  // order of their paths. The rows show a track's path below the folder.
  void fill(const std::string& folder);
  const std::vector<std::string>& tracks() const { return m_tracks; }
  uiList* getList() const { return m_list; }

private:
  uiList* m_list = nullptr;
  std::vector<std::string> m_tracks;
};

}  // namespace Tarnwick
