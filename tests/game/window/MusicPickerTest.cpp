// The player's own music: where the folder is, which of its files the picker
// lists, what "Play" hands the device's music player, and the player going
// through the chosen tracks in order and round again.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/music/UserMusic.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiText.h"
#include "game/window/tarnwick_musicpickerwindow.h"
#include "platform/file/File.h"
#include "platform/state/State.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "snd_audx/sndHeadless.h"
#include "support/SmallMidi.h"

using namespace Tarnwick;

namespace {

namespace fs = std::filesystem;

void putLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A mono 16-bit PCM WAV of a sine: `seconds` long at 22,050 Hz.
void writeTone(const fs::path& path, float hz, float seconds) {
  const uint32_t rate = 22050, frames = static_cast<uint32_t>(seconds * rate);
  std::string data;
  for (uint32_t n = 0; n < frames; ++n)
    putLE(data, static_cast<uint16_t>(static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * hz * n / rate))), 2);
  std::string out = "RIFF";
  putLE(out, 36 + static_cast<uint32_t>(data.size()), 4);
  out += "WAVEfmt ";
  putLE(out, 16, 4), putLE(out, 1, 2), putLE(out, 1, 2), putLE(out, rate, 4), putLE(out, rate * 2, 4);
  putLE(out, 2, 2), putLE(out, 16, 2);
  out += "data";
  putLE(out, static_cast<uint32_t>(data.size()), 4);
  out += data;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << out;
}

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// What the picker hands the device's music player.
struct RecordingTarget : iPhoneMusicTarget {
  std::vector<std::string> picked;
  int first = -1, cancelled = 0;
  bool displayMusicPicker() override { return true; }
  void stopMusicPicker() override {}
  void musicPicked(const char* const* tracks, int count, int at) override {
    picked.assign(tracks, tracks + count);
    first = at;
  }
  void musicPickerCancelled() override { ++cancelled; }
};

// Fills the window from `folder` and runs its frames until the loader
// thread's answers all have their rows.
void fillAndWait(MusicPickerWindow* w, const fs::path& folder) {
  w->fill(folder.string());
  for (int i = 0; i < 20000 && w->isFilling(); ++i) {
    w->_update(0.0f);
    usleep(500);
  }
  w->_update(0.0f);
  ASSERT_FALSE(w->isFilling());
}

class MusicPicker : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tw_musicpicker_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    ASSERT_TRUE(sound.running());
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  snd::HeadlessSound sound;
};

}  // namespace

TEST(MusicFolder, TheUserDirsFileAndTheNamesThatPlay) {
  struct DirsCase {
    const char* text;
    const char* folder;
  };
  const DirsCase dirs[] = {
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/p/Music"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_MUSIC_DIR=\"/srv/tunes\"  \n", "/srv/tunes"},
      {"XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_MUSIC_DIR=\"$HOME/Songs\"\n", "/home/p/Songs"},
      {"XDG_MUSIC_DIR=\"$HOME/\"\n", ""},         // the home itself: switched off
      {"XDG_MUSIC_DIR=\"$HOME\"\n", ""},
      {"XDG_MUSIC_DIR=\"relative/music\"\n", ""},  // neither $HOME nor absolute
      {"XDG_MUSIC_DIR=$HOME/Music\n", ""},         // unquoted
      {"", ""},
  };
  for (const DirsCase& c : dirs) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UserMusic::parseUserDirs(c.text, "/home/p"), c.folder);
  }
  struct NameCase {
    const char* name;
    bool plays;
  };
  const NameCase names[] = {{"a.mp3", true},  {"b.OGG", true},  {"c.flac", true}, {"d.wav", true},
                            {"e.aif", true},  {"f.AIFF", true}, {"g.mod", true},  {"h.s3m", true},
                            {"i.xm", true},   {"j.it", true},   {"k.mid", true},  {"l.midi", true},
                            {"notes.txt", false}, {"wav", false}, {"x.wav.bak", false}, {"dir.xm/readme", false},
                            {"", false}};
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UserMusic::hasPlayableExtension(c.name), c.plays);
  }
  const std::vector<std::string> choice = {"/m/one.wav", "/m/sub dir/two.ogg"};
  EXPECT_EQ(UserMusic::splitChoice(UserMusic::joinChoice(choice)), choice);
  EXPECT_TRUE(UserMusic::splitChoice("").empty());
}

TEST(MusicFolder, TheEnvironmentComesBeforeTheUserDirsFileAndTheHomesMusic) {
  const fs::path home = fs::temp_directory_path() / ("tw_musichome_" + std::to_string(getpid()));
  fs::remove_all(home);
  writeText(home / "config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
  const char* saved[] = {"XDG_MUSIC_DIR", "XDG_CONFIG_HOME", "HOME"};
  std::vector<std::string> before;
  for (const char* name : saved) before.push_back(std::getenv(name) ? std::getenv(name) : "");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_MUSIC_DIR", "/srv/music/", 1);
  EXPECT_EQ(UserMusic::musicFolder(), "/srv/music");
  unsetenv("XDG_MUSIC_DIR");
  EXPECT_EQ(UserMusic::musicFolder(), (home / "Tunes").string());
  setenv("XDG_CONFIG_HOME", (home / "nothing").c_str(), 1);
  EXPECT_EQ(UserMusic::musicFolder(), (home / "Music").string());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].empty()) unsetenv(saved[i]);
    else setenv(saved[i], before[i].c_str(), 1);
  }
  fs::remove_all(home);
}

// The list holds the files the sound library opens, subfolders included, in
// the order of their paths; a file with a playable name that is not sound,
// a text file and a link back up the tree are left out. "Play" hands every
// track and the chosen row to the music player.
TEST_F(MusicPicker, ListsWhatPlaysAndHandsTheChoiceOn) {
  writeTone(root / "1 low.wav", 440.0f, 0.2f);
  writeTone(root / "sub/2 high.WAV", 880.0f, 0.2f);
  writeText(root / "3 broken.mp3", "this is not an MPEG stream at all, just words");
  // MIDI plays through the game's instruments.
  twtest::writeSmallMidi(root / "sub/4 tune.mid");
  twtest::InBundle bundle;
  writeText(root / "notes.txt", "not music");
  fs::create_directory_symlink(root, root / "sub/loop");

  MusicPickerWindow* w = new MusicPickerWindow;
  uiList* list = new uiList;
  list->_setName("List");
  ASSERT_TRUE(w->_addChild(list, nullptr));
  uiText* empty = new uiText;
  empty->_setName("Empty");
  ASSERT_TRUE(w->_addChild(empty, nullptr));
  fillAndWait(w, root);
  EXPECT_EQ(w->leftOut(), 1u);
  EXPECT_EQ(w->tracks(), (std::vector<std::string>{(root / "1 low.wav").string(), (root / "sub/2 high.WAV").string(),
                                                    (root / "sub/4 tune.mid").string()}));
  int rows = 0;
  for (objNode* r = list->_find(&uiListItem::s_typeInfo); r; r = list->_find(&uiListItem::s_typeInfo, r)) ++rows;
  EXPECT_EQ(rows, 3);
  EXPECT_FALSE(empty->isRenderOn());

  RecordingTarget target;
  iphone_setMusicTarget(&target);
  EXPECT_TRUE(iphone_isSDK3andAbove());
  StateEvent ev;
  EXPECT_EQ(w->Play(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(target.picked, w->tracks());
  EXPECT_EQ(target.first, 0);
  list->_selectItem(static_cast<uiSelectItem*>(list->_find(&uiListItem::s_typeInfo, list->_find(&uiListItem::s_typeInfo))),
                    nullptr);
  EXPECT_EQ(w->Play(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(target.first, 1);
  EXPECT_EQ(w->Cancel(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(target.cancelled, 1);

  // A folder with nothing that plays (or no folder) says so; "Play" passes
  // nothing on.
  writeText(root / "words/notes.txt", "not music");
  for (const fs::path& folder : {root / "words", root / "missing"}) {
    SCOPED_TRACE(folder.string());
    fillAndWait(w, folder);
    EXPECT_TRUE(w->tracks().empty());
    EXPECT_EQ(list->_find(&uiListItem::s_typeInfo), nullptr);
    EXPECT_TRUE(empty->isRenderOn());
    target.picked.clear();
    EXPECT_EQ(w->Play(&ev), EV_RESULT_HANDLED);
    EXPECT_TRUE(target.picked.empty());
  }
  iphone_setMusicTarget(nullptr);
  EXPECT_FALSE(iphone_isSDK3andAbove());
  w->destroy();
}

// What a look at a file's start says of it: the cases a music folder holds.
TEST_F(MusicPicker, FilesThatDoNotPlayAreToldByTheirHeader) {
  const std::string frame = std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\0');  // 128 kbit/s, 417 bytes
  std::string wav;
  writeTone(root / "tone.wav", 440.0f, 0.1f);
  {
    std::ifstream in(root / "tone.wav", std::ios::binary);
    wav.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string id3 = std::string("ID3\x03\0\0\0\0\x10\0", 10);  // a 2,048-byte tag
  struct Case {
    const char* name;
    std::string bytes;
    UserMusic::Check check;
  };
  const Case cases[] = {
      {"empty.mp3", "", UserMusic::Check::Empty},
      {"words.mp3", "This is a letter, not a song.\n", UserMusic::Check::NotSound},
      {"noise.flac", std::string(5000, '\x55'), UserMusic::Check::NotSound},
      {"whole.wav", wav, UserMusic::Check::Plays},
      {"cut.wav", wav.substr(0, wav.size() / 2), UserMusic::Check::CutShort},
      {"header only.wav", wav.substr(0, 44 - 8), UserMusic::Check::CutShort},
      {"frames.mp3", frame + frame + frame, UserMusic::Check::Plays},
      {"tagged.mp3", id3 + std::string(2048, '\0') + frame + frame, UserMusic::Check::Plays},
      {"one frame.mp3", frame, UserMusic::Check::CutShort},
      {"tag only.mp3", id3 + std::string(100, '\0'), UserMusic::Check::CutShort},
      {"stream.ogg", "OggS" + std::string(200, '\0'), UserMusic::Check::Plays},
      {"tune.mid", "MThd" + std::string(100, '\0'), UserMusic::Check::Plays},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(root / c.name, c.bytes);
    EXPECT_EQ(UserMusic::check((root / c.name).string()), c.check);
  }
  EXPECT_EQ(UserMusic::check((root / "missing.wav").string()), UserMusic::Check::NotSound);
}

// Names the engine's file table cannot keep as they are: two tracks whose
// names differ in case only, and a path longer than 511 characters. Each is
// listed, and the file the sound library reads by its reference is its own.
TEST_F(MusicPicker, NamesDifferingInCaseAndLongPathsPlayTheirOwnFiles) {
  const fs::path deep = root / std::string(120, 'd') / std::string(120, 'e') / std::string(120, 'f') /
                        std::string(120, 'g') / "long way down.wav";
  ASSERT_GT(deep.string().size(), 511u);
  const std::vector<fs::path> tracks = {root / "Song.wav", deep, root / "song.wav"};  // in path order
  float seconds = 0.1f;
  for (const fs::path& track : tracks) writeTone(track, 440.0f, seconds += 0.05f);

  MusicPickerWindow* w = new MusicPickerWindow;
  uiList* list = new uiList;
  list->_setName("List");
  ASSERT_TRUE(w->_addChild(list, nullptr));
  fillAndWait(w, root);
  std::vector<std::string> expected;
  for (const fs::path& track : tracks) expected.push_back(track.string());
  EXPECT_EQ(w->tracks(), expected);
  w->destroy();

  for (const fs::path& track : tracks) {
    SCOPED_TRACE(track.string());
    std::ifstream direct(track, std::ios::binary);
    const std::string own((std::istreambuf_iterator<char>(direct)), std::istreambuf_iterator<char>());
    HX_FILE* file = File::open(UserMusic::fileOf(track.string()), "rb", true);
    ASSERT_NE(file, nullptr);
    std::string read(File::length(file), '\0');
    EXPECT_EQ(File::read(read.data(), 1, read.size(), file), read.size());
    File::close(file);
    EXPECT_EQ(read, own);
    UserMusic player;
    EXPECT_TRUE(player.play({track.string()}, 0));
  }
}

// A long list builds only the rows in view: the tracks are all there, the
// rows a handful, and "Play" starts from the first while none is chosen.
TEST_F(MusicPicker, ALongListBuildsOnlyTheRowsInView) {
  for (int i = 0; i < 40; ++i) writeTone(root / ("Album/" + std::to_string(100 + i) + ".wav"), 440.0f, 0.01f);
  MusicPickerWindow* w = new MusicPickerWindow;
  uiList* list = new uiList;
  list->_setName("List");
  ASSERT_TRUE(w->_addChild(list, nullptr));
  fillAndWait(w, root);
  EXPECT_EQ(w->tracks().size(), 40u);
  int rows = 0;
  for (objNode* r = list->_find(&uiListItem::s_typeInfo); r; r = list->_find(&uiListItem::s_typeInfo, r)) ++rows;
  EXPECT_EQ(rows, int(MusicPickerWindow::kRowsBuilt));
  EXPECT_EQ(list->getHeight(), 40 * MusicPickerWindow::kRowPitch);
  RecordingTarget target;
  iphone_setMusicTarget(&target);
  StateEvent ev;
  w->Play(&ev);
  EXPECT_EQ(target.first, 0);
  EXPECT_EQ(target.picked.size(), 40u);
  iphone_setMusicTarget(nullptr);
  w->destroy();
}

// The player starts at the chosen track, plays each once and moves on at
// its end, back to the first after the last, passing over a track that no
// longer plays; a list where nothing plays does not start.
TEST_F(MusicPicker, ThePlayerGoesThroughTheTracksInOrderAndRoundAgain) {
  const std::string a = (root / "a.wav").string(), b = (root / "b.wav").string(), gone = (root / "gone.wav").string();
  writeTone(a, 440.0f, 0.15f);
  writeTone(b, 660.0f, 0.15f);
  UserMusic player;
  ASSERT_TRUE(player.play({a, gone, b}, 2));
  std::vector<size_t> order = {player.current()};
  for (int frame = 0; frame < 3000 && order.size() < 4; ++frame) {
    sound->_execute(1.0f / 30.0f);
    player.update();
    if (player.current() != order.back()) order.push_back(player.current());
  }
  EXPECT_EQ(order, (std::vector<size_t>{2, 0, 2, 0}));
  EXPECT_TRUE(player.isPlaying());
  player.stop();
  EXPECT_FALSE(player.isPlaying());
  EXPECT_FALSE(player.play({gone}, 0));
  EXPECT_FALSE(player.isPlaying());
}
