// The player's own music: the folder it is kept in, the files there that the
// sound library plays, and the device's music player, which plays a chosen
// list of them in order and round again, at the music group's volume, while
// the game's own music group stands paused.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file/File.h"

namespace snd {
class Handle;
}

class UserMusic {
public:
  UserMusic() = default;
  ~UserMusic();
  UserMusic(const UserMusic&) = delete;
  UserMusic& operator=(const UserMusic&) = delete;

  // The music folder: $XDG_MUSIC_DIR, else the XDG_MUSIC_DIR line of the
  // user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, else
  // ~/.config/user-dirs.dirs; "$HOME" in it is expanded), else ~/Music.
  // Empty when there is no home either.
  static std::string musicFolder();
  // The XDG_MUSIC_DIR of a user-dirs file's text, "$HOME" expanded to
  // `home`; empty when the text names none (or names the home itself, which
  // XDG reads as the folder being switched off).
  static std::string parseUserDirs(const std::string& text, const std::string& home);
  // Whether the name ends in the extension of a format the sound library
  // reads: mp3, ogg, flac, wav, aif/aiff, mod, s3m, xm, it, mid/midi (any case).
  static bool hasPlayableExtension(const std::string& name);
  // The files with such an extension in `folder` and its subfolders (links to
  // folders are not followed; unreadable folders are skipped), sorted by
  // their path below the folder. Names with a line break are left out: a
  // choice is kept one path a line.
  static std::vector<std::string> findCandidates(const std::string& folder);
  // What a look at a file's header and size says of it: the sound library
  // reads it, it is empty, its start is of no sound format the library reads,
  // or its header names more sound than the file holds. The file is opened,
  // read from its start (a WAV's and an AIFF's chunks walked) and closed;
  // safe on any thread.
  enum class Check { Plays, Empty, NotSound, CutShort };
  static Check check(const std::string& path);
  // The engine's file reference the sound library opens the file by. The
  // engine's file names keep 511 characters and are told apart without ASCII
  // case: a path it cannot keep as it is (longer, or "Song.wav" after a
  // "song.wav" taken earlier) is reached through a link named after the
  // path's hash in a folder of the user's own under the temporary folder.
  // -1 when neither can be had.
  static HX_FILE_REF fileOf(const std::string& path);

  // A choice as kept in the device defaults: one path a line, the first the
  // one to start with; and back (empty lines dropped).
  static std::string joinChoice(const std::vector<std::string>& tracks);
  static std::vector<std::string> splitChoice(const std::string& text);

  // Plays `tracks` from `first`, each once, then the next, and after the last
  // the first again. A track the sound library refuses is passed over; when a
  // whole round plays nothing the player stops (logged). False when nothing
  // could be started.
  bool play(const std::vector<std::string>& tracks, size_t first);
  // Stops the track playing and forgets the list.
  void stop();
  // A frame: follows the music group's volume and moves on at a track's end.
  void update();

  bool isPlaying() const { return m_handle != nullptr; }
  const std::vector<std::string>& tracks() const { return m_tracks; }
  // The index of the track playing (meaningful while playing).
  size_t current() const { return m_current; }
  // How many tracks have been started since play (a restart counts too).
  unsigned startedCount() const { return m_started; }

private:
  // Starts the first playable track from `index` on; false when none plays.
  bool _startFrom(size_t index);
  void _release();
  static float _musicVolume();

  std::vector<std::string> m_tracks;
  size_t m_current = 0;
  snd::Handle* m_handle = nullptr;
  float m_volume = -1.0f;
  unsigned m_started = 0;
};
