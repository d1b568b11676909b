// The player's own music folder and the device's music player.
#include "engine/music/UserMusic.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "audx.h"
#include "platform/effect/DeltaTime.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "snd/sndHandle.h"
#include "snd/sndModule.h"

namespace {

// An unset variable and one set to nothing both come back as the empty string, so callers need
// only test empty().
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string();
}

// The size test keeps the root: "/" stays "/", while "/home/a//" becomes "/home/a".
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder of the tracks' links (see UserMusic::fileOf), the user's own
// below the temporary folder.
std::filesystem::path linkFolder() {
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  return temp / ("tarnwick-music-" + std::to_string(getuid()));
}

// FNV-1a over the path's bytes.
uint64_t pathHash(const std::string& path) {
  uint64_t h = 14695981039346656037ull;
  // The bytes are taken as unsigned, since a sign-extended byte above 0x7F would change the upper
  // bits too. The product wraps modulo 2^64, which the hash relies on.
  for (unsigned char c : path) h = (h ^ c) * 1099511628211ull;
  return h;
}

// A link to `path` in the links' folder, named after the path's hash with the
// path's extension; empty when it cannot be made.
std::string linkTo(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path folder = linkFolder();
  std::error_code error;
  fs::create_directories(folder, error);
  char name[32];
  std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(pathHash(path)));
  std::string extension = fs::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const fs::path link = folder / (name + extension);
  // An existing link is reused only when it points at exactly this path; a missing one or one with
  // another target is made anew below. A failure to create the folder is not tested above, as
  // making the link then fails as well.
  if (fs::read_symlink(link, error) == fs::path(path) && !error) return link.string();
  // Made under a name of this process's own and moved into place, so that a
  // second game running links the same path the same way.
  const fs::path made = folder / (std::string(name) + "." + std::to_string(getpid()) + ".new");
  // create_symlink refuses a name that exists, so a leftover from an earlier process with the same
  // id has to go first.
  fs::remove(made, error);
  fs::create_symlink(path, made, error);
  // The rename replaces an old link in one step, so another process finds either the old link or
  // the new one, never a gap.
  if (!error) fs::rename(made, link, error);
  if (error) {
    fs::remove(made, error);
    TW_LOG_WARNING("no link to '%s' could be made in '%s'\f", path.c_str(), folder.c_str());
    return {};
  }
  return link.string();
}

uint32_t bigEndian32(const unsigned char* b) {
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
uint32_t littleEndian32(const unsigned char* b) {
  return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

// An MPEG audio frame's header at b: the sync, a layer, a bit rate other
// than free and bad, and a sample rate; its length in bytes (0 when it is
// none).
size_t mpegFrameLength(const unsigned char* b) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return 0;
  // Version 3 is MPEG-1, 2 is MPEG-2, 0 is MPEG-2.5 and 1 is reserved. The layer field runs
  // backwards: 3 is layer I, 1 is layer III and 0 is reserved.
  const int version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;
  const int rateIndex = b[2] >> 4, frequencyIndex = (b[2] >> 2) & 3, padding = (b[2] >> 1) & 1;
  if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || frequencyIndex == 3) return 0;
  // Kilobits per second, by MPEG-1 or later, then layer, then rate index. Fifteen columns are
  // enough because index 15 has been turned away above.
  static const int kRates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int kFrequencies[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int layerIndex = 3 - layer;  // 0: layer I
  // MPEG-2 halves the MPEG-1 sample rates and MPEG-2.5 quarters them: 44100 becomes 22050 or
  // 11025.
  const int frequency = kFrequencies[frequencyIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const int rate = kRates[mpeg1 ? 0 : 1][layerIndex][rateIndex] * 1000;
  if (layerIndex == 0) return size_t((12 * rate / frequency + padding) * 4);
  // MPEG-1 layer III at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or 418
  // with padding. Layer III of the later versions holds half the samples per frame, hence 72.
  return size_t((layerIndex == 2 && !mpeg1 ? 72 : 144) * rate / frequency + padding);
}

// A RIFF WAV's or IFF AIFF's chunks from `at`: the sound chunk `want` must
// lie whole within the file.
UserMusic::Check walkChunks(std::FILE* f, long size, long at, const char* want, bool bigEndian) {
  unsigned char chunk[8];
  while (at + 8 <= size) {
    if (std::fseek(f, at, SEEK_SET) != 0 || std::fread(chunk, 1, 8, f) != 8) break;
    const uint32_t length = bigEndian ? bigEndian32(chunk + 4) : littleEndian32(chunk + 4);
    if (std::memcmp(chunk, want, 4) == 0)
      return length > 0 && at + 8 + long(length) <= size ? UserMusic::Check::Plays : UserMusic::Check::CutShort;
    // Chunks start at even offsets: one of 5 bytes takes 8 + 5 + 1 = 14. The header's 8 bytes move
    // the walk on even past an empty chunk.
    at += 8 + long(length) + long(length & 1);
  }
  // The caller has already recognised the container, so a sound chunk that is never reached counts
  // as cut short, not as an unknown format.
  return UserMusic::Check::CutShort;
}

}  // namespace

// Formats with a fixed signature are tried first; the search for MPEG frames comes last because it
// has no magic at a fixed place to go by. A file that cannot be opened is reported as NotSound.
UserMusic::Check UserMusic::check(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Check::NotSound;
  unsigned char head[4096] = {};
  // Stays -1 when the seek fails, which keeps an unmeasurable file (NotSound) apart from one of 0
  // bytes (Empty).
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  const size_t got = size > 0 ? std::fread(head, 1, sizeof head, f) : 0;
  Check verdict = Check::NotSound;
  // Compares only within the bytes really read, so a signature that would lie beyond a short
  // file's end does not match.
  auto starts = [&](size_t at, const char* magic) {
    const size_t n = std::strlen(magic);
    return at + n <= got && std::memcmp(head + at, magic, n) == 0;
  };
  static const char* const kModSignatures[] = {"M.K.", "M!K!", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN", "OKTA", "CD81"};
  if (size <= 0) {
    verdict = size == 0 ? Check::Empty : Check::NotSound;
  } else if (starts(0, "RIFF") && starts(8, "WAVE")) {
    // The chunks begin after 12 bytes: the container's id, its size and the form type, four bytes
    // each.
    verdict = walkChunks(f, size, 12, "data", false);
  } else if (starts(0, "FORM") && (starts(8, "AIFF") || starts(8, "AIFC"))) {
    verdict = walkChunks(f, size, 12, "SSND", true);
  } else if (starts(0, "OggS") || starts(0, "fLaC") || starts(0, "MThd") || starts(0, "IMPM") ||
             starts(0, "Extended Module: ") || starts(44, "SCRM")) {
    verdict = got >= 64 ? Check::Plays : Check::CutShort;
  } else if (std::any_of(std::begin(kModSignatures), std::end(kModSignatures),
                         [&](const char* sig) { return starts(1080, sig); }) ||
             (got >= 1084 && std::isdigit(head[1080]) && (starts(1081, "CHN") || starts(1082, "CH")))) {
    // Besides the listed signatures, a digit followed by "CHN" ("5CHN") or two characters and "CH"
    // starting with a digit ("12CH") gets here. The signature alone decides; the length is not
    // checked.
    verdict = Check::Plays;
  } else {
    // MPEG audio: after an ID3v2 tag, two frames in a row (the first found
    // within the header's first kilobytes).
    long at = 0;
    // The tag's size is stored in four bytes of seven bits each and leaves out its own 10-byte
    // header: 00 00 02 01 is 2 * 128 + 1 = 257, so the audio starts at 267.
    if (starts(0, "ID3") && got >= 10)
      at = 10 + (long(head[6] & 0x7F) << 21 | long(head[7] & 0x7F) << 14 | long(head[8] & 0x7F) << 7 | (head[9] & 0x7F));
    if (at > 0 && at + 4 > size) {
      verdict = Check::CutShort;
    } else {
      unsigned char frames[8192];
      size_t n = 0;
      if (std::fseek(f, at, SEEK_SET) == 0) n = std::fread(frames, 1, sizeof frames, f);
      // Starts are tried in the first 4096 bytes of an 8192-byte window. The longest frame the
      // tables allow is 2881 bytes, so a full window also holds the header after it. A lone match
      // followed by no second header is passed over as chance.
      for (size_t i = 0; i + 4 <= n && i < 4096 && verdict == Check::NotSound; ++i) {
        const size_t length = mpegFrameLength(frames + i);
        if (!length) continue;
        if (at + long(i + length) >= size) verdict = Check::CutShort;  // one frame and no more
        else if (i + length + 4 <= n && mpegFrameLength(frames + i + length)) verdict = Check::Plays;
      }
    }
  }
  std::fclose(f);
  return verdict;
}

HX_FILE_REF UserMusic::fileOf(const std::string& path) {
  if (path.empty()) return -1;
  if (path.size() < File::kMaxPath) {
    const HX_FILE_REF ref = File::registerFilename(path.c_str(), false);
    const char* kept = File::getFilename(ref);
    // The name is read back and compared with case, because the reference may belong to a path
    // registered earlier in another spelling, which would open the wrong file.
    if (kept && path == kept) return ref;
  }
  const std::string link = linkTo(path);
  // The temporary folder's own path may be long, so the link's length is tested too.
  return link.empty() || link.size() >= File::kMaxPath ? -1 : File::registerFilename(link.c_str(), false);
}

UserMusic::~UserMusic() { _release(); }

std::string UserMusic::parseUserDirs(const std::string& text, const std::string& home) {
  std::istringstream lines(text);
  std::string line, found;
  while (std::getline(lines, line)) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '#') continue;
    const std::string key = "XDG_MUSIC_DIR=";
    if (line.compare(at, key.size(), key) != 0) continue;
    std::string value = line.substr(at + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // XDG's form: "$HOME/Music" or an absolute path.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      // Without a home the line is skipped, and a value found on an earlier line stands.
      if (home.empty()) continue;
      value = home + value.substr(5);
    } else if (value.empty() || value.front() != '/') {
      continue;
    }
    found = value;  // the last line wins
  }
  // Compared without trailing slashes, so "$HOME/" counts as the home itself.
  if (!found.empty() && withoutTrailingSlash(found) == withoutTrailingSlash(home)) return {};
  return found;
}

std::string UserMusic::musicFolder() {
  std::string folder = environment("XDG_MUSIC_DIR");
  if (!folder.empty()) return withoutTrailingSlash(folder);
  const std::string home = environment("HOME");
  std::string config = environment("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs");
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      folder = parseUserDirs(text.str(), home);
      if (!folder.empty()) return withoutTrailingSlash(folder);
    }
  }
  return home.empty() ? std::string() : home + "/Music";
}

bool UserMusic::hasPlayableExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  // A slash after the last dot means the dot belongs to a folder: "a.b/song" has no extension.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  return AUDX_PlayableExtension(name.c_str() + dot);
}

std::vector<std::string> UserMusic::findCandidates(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code error;
  if (folder.empty() || !fs::is_directory(folder, error)) return found;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    // A separate error code lets one unreadable entry be skipped; in the loop's own it would end
    // the whole walk.
    if (!it->is_regular_file(typeError)) continue;
    const std::string path = it->path().string();
    if (path.find('\n') != std::string::npos || path.find('\r') != std::string::npos) continue;
    if (hasPlayableExtension(it->path().filename().string())) found.push_back(path);
  }
  if (error) TW_LOG_WARNING("'%s': %s\f", folder.c_str(), error.message().c_str());
  // Directory order is unspecified, so sorting makes the list repeatable. It goes by bytes:
  // "B.mp3" comes before "a.mp3".
  std::sort(found.begin(), found.end());
  return found;
}

std::string UserMusic::joinChoice(const std::vector<std::string>& tracks) {
  std::string text;
  for (const std::string& track : tracks) {
    // A path with a line break would come back from splitChoice as two tracks, so it is dropped.
    if (track.empty() || track.find('\n') != std::string::npos) continue;
    text += track;
    text += '\n';
  }
  return text;
}

std::vector<std::string> UserMusic::splitChoice(const std::string& text) {
  std::vector<std::string> tracks;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) tracks.push_back(line);
  return tracks;
}

float UserMusic::_musicVolume() {
  if (!g_snd) return 0.0f;
  const float v = g_snd->getHandleGroupVol(snd::Module::MUSIC);
  // Keeps the result within 0 to 1; a NaN fails the comparison and gives 0.
  return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

void UserMusic::_release() {
  if (m_handle && g_snd) g_snd->releaseHandle(m_handle);
  m_handle = nullptr;
}

bool UserMusic::_startFrom(size_t index) {
  _release();
  if (!g_snd || m_tracks.empty()) return false;
  for (size_t tried = 0; tried < m_tracks.size(); ++tried) {
    // Wraps round so that each track is tried once: with three tracks and index 2 the order is 2,
    // 0, 1.
    const size_t i = (index + tried) % m_tracks.size();
    snd::Handle* handle = g_snd->createHandle(fileOf(m_tracks[i]), snd::Module::ALL);
    if (!handle) continue;
    m_volume = _musicVolume();
    // Repeating is the list's job: update() waits for the handle to be done before it starts the
    // next track.
    handle->setLoop(false);
    handle->setVolume(m_volume, 0.0f);
    if (!handle->play()) {
      g_snd->releaseHandle(handle);
      continue;
    }
    // Stored only once playing has begun, so isPlaying() never reports a refused track.
    m_handle = handle;
    m_current = i;
    ++m_started;
    return true;
  }
  TW_LOG_WARNING("none of the %u chosen tracks plays\f", static_cast<unsigned>(m_tracks.size()));
  return false;
}

bool UserMusic::play(const std::vector<std::string>& tracks, size_t first) {
  // Releases the old handle before the list changes. It also empties the list, so the argument
  // must not be this player's own tracks().
  stop();
  m_tracks = tracks;
  m_started = 0;
  if (m_tracks.empty()) return false;
  if (_startFrom(first < m_tracks.size() ? first : 0)) return true;
  // A list is kept only while a handle is held; update() depends on this when it divides by the
  // list's size.
  m_tracks.clear();
  return false;
}

void UserMusic::stop() {
  _release();
  m_tracks.clear();
}

void UserMusic::update() {
  if (!m_handle) return;
  if (!g_snd) {
    // The sound module ended with the handle (its driver freed it).
    m_handle = nullptr;
    m_tracks.clear();
    return;
  }
  if (m_handle->isDone()) {
    // A list of one starts itself again, as (0 + 1) % 1 is 0.
    if (!_startFrom((m_current + 1) % m_tracks.size())) m_tracks.clear();
    return;
  }
  const float volume = _musicVolume();
  if (volume != m_volume) {
    m_volume = volume;
    m_handle->setVolume(volume, 0.0f);
  }
}
