// tw-sim check-data's sounds: every sound file the data names (a "~...caf"
// reference in its text files) has a row in the sound tables, exists, opens
// through the sound library on its silent output as the row describes
// (mono, 22,050 Hz, its length and loop, PCM or IMA ADPCM), and is neither
// silent nor clipped.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "audx.h"
#include "audx_output.h"
#include "audx_sample.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "sgSound.h"
#include "tw_sim_checks.h"

namespace {

// Every "~data/sound/...caf" a text file below root names, with where.
// A folder listing's "." and "..": walking into them would never end.
bool isDotEntry(const std::string& path) {
  // With no slash in the path, find_last_of gives npos, and adding 1 wraps to 0, so the whole path
  // is taken as the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name == "." || name == "..";
}

// Walks the folder depth first and adds to the caller's map, so one map gathers the whole tree.
// The key is the sound's path without its "~", the value the file and line that named it.
void collectSoundNames(const std::string& folder, std::map<std::string, std::string>& names) {
  char (*list)[File::kMaxPath] = nullptr;
  const int count = File::scanDir((folder + "/").c_str(), &list);
  // The parentheses leave the "~" out of the match used as key: "~data/sound/sfx/a.caf" gives
  // "data/sound/sfx/a.caf", the form that the row keys and createSound use.
  static const std::regex ref("~(data/sound/[A-Za-z0-9_./-]+\\.caf)");
  for (int i = 0; i < count; ++i) {
    const std::string path = list[i];
    if (isDotEntry(path)) continue;
    if (File::isDirectory(path.c_str())) {
      collectSoundNames(path, names);
      continue;
    }
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".gvf") != 0) continue;
    std::ifstream in(path);
    std::string line;
    // Lines count from 1, as editors show them. emplace keeps the first place found, so a sound
    // named in many files is checked once and reported with that place.
    for (int n = 1; std::getline(in, line); ++n)
      for (std::sregex_iterator m(line.begin(), line.end(), ref), end; m != end; ++m)
        names.emplace((*m)[1].str(), path + ":" + std::to_string(n));
  }
  if (list) File::scanDirFree(list);
}

// The rows of every table below the folder, by output path.
void readSoundRows(const std::string& folder, std::map<std::string, sg::SoundRow>& rows,
                   const CheckReport& report) {
  char (*list)[File::kMaxPath] = nullptr;
  const int count = File::scanDir((folder + "/").c_str(), &list);
  for (int i = 0; i < count; ++i) {
    const std::string path = list[i];
    if (isDotEntry(path)) continue;
    if (File::isDirectory(path.c_str())) {
      readSoundRows(path, rows, report);
      continue;
    }
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".tab") != 0) continue;
    std::vector<sg::Line> lines;
    std::string error;
    if (!sg::readLines(path, path, lines, error)) report("sound table", error);
    for (const sg::Line& l : lines) {
      if (l.words[0] != "sound") continue;
      sg::SoundRow row;
      // The key is built to equal a name from collectSoundNames: file "a" becomes
      // "data/sound/sfx/a.caf". When two rows give the same file, the first one read stays.
      if (!sg::parseSoundRow(l, row, error)) report("sound table", l.where() + error);
      else rows.emplace("data/sound/sfx/" + row.file + ".caf", row);
    }
  }
  if (list) File::scanDirFree(list);
}

// The format tag of a RIFF WAVE file's "fmt " chunk, or 0.
unsigned waveTag(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(4096, '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  // Cut to what was really read: a file that does not open leaves no bytes, fails the RIFF test
  // below and gives 0.
  bytes.resize(size_t(in.gcount()));
  const size_t at = bytes.find("fmt ");
  if (bytes.compare(0, 4, "RIFF") || at == std::string::npos || at + 10 > bytes.size()) return 0;
  // The chunk's name and its size take 4 bytes each, so the tag starts 8 bytes on, low byte first:
  // 0x11 0x00 gives 0x11. The casts to uint8_t keep bytes above 0x7F from turning negative.
  return unsigned(uint8_t(bytes[at + 8])) | unsigned(uint8_t(bytes[at + 9])) << 8;
}

}  // namespace

// Gathers the names and the rows first, then opens each name once. A fault goes to the report and
// the loop carries on; only a sound library that does not start ends the check early.
void checkSounds(const char* dataRoot, const char* tableRoot, const CheckReport& report) {
  std::map<std::string, std::string> names;
  collectSoundNames(dataRoot, names);
  std::map<std::string, sg::SoundRow> rows;
  readSoundRows(tableRoot, rows, report);
  if (names.empty()) report("sound", std::string("the data below ") + dataRoot + " names no sounds");
  AUDX::System* handle = nullptr;
  AUDX::SystemI* system = nullptr;
  // The order matters: each step runs only if the one before succeeded, and the output type has to
  // be chosen before init starts it.
  if (AUDX_System_Create(&handle) != AUDX_OK || AUDX::SystemI::validate(handle, &system) != AUDX_OK ||
      handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT) != AUDX_OK || handle->init(0, 0, nullptr) != AUDX_OK) {
    report("sound", "the sound library does not start on its silent output");
    if (handle) handle->release();
    return;
  }
  for (const auto& [name, where] : names) {
    if (name.rfind("data/sound/music/", 0) == 0) {
      // Music is written from the song tables (a tracker module each): it
      // must open as the stream the driver makes of it.
      AUDX::SoundI* song = nullptr;
      const AUDX_RESULT r = system->createSound(
          name.c_str(), AUDX::AUDX_CREATESTREAM | AUDX::AUDX_SOFTWARE | AUDX::AUDX_2D, nullptr, &song);
      if (r != AUDX_OK)
        report("sound", name + " (named at " + where + ") does not open: result " + std::to_string(int(r)));
      else
        song->release(true);
      continue;
    }
    const auto row = rows.find(name);
    if (row == rows.end()) {
      report("sound", name + " (named at " + where + ") has no row in the sound tables");
      continue;
    }
    // The plan holds what the row should produce: frames, loop and coding. The opened sound is
    // measured against it.
    const sg::SoundPlan plan = sg::planSound(row->second);
    AUDX::SoundI* sound = nullptr;
    const AUDX_RESULT r = system->createSound(name.c_str(), AUDX::AUDX_CREATESAMPLE | AUDX::AUDX_SOFTWARE | AUDX::AUDX_2D,
                                              nullptr, &sound);
    if (r != AUDX_OK) {
      report("sound", name + " (named at " + where + ") does not open: result " + std::to_string(int(r)));
      continue;
    }
    // Reports without leaving the loop, so one sound can show several faults in a single run.
    auto fault = [&](const std::string& what) { report("sound", name + ": " + what); };
    int type = 0, channels = 0, bits = 0;
    AUDX_SOUND_FORMAT format = AUDX_SOUND_FORMAT_NONE;
    sound->getFormat(&type, &format, &channels, &bits);
    unsigned int frames = 0, loopStart = 0, loopEnd = 0, mode = 0;
    sound->getLength(&frames, AUDX::AUDX_TIMEUNIT_PCM);
    sound->getLoopPoints(&loopStart, AUDX::AUDX_TIMEUNIT_PCM, &loopEnd, AUDX::AUDX_TIMEUNIT_PCM);
    sound->getMode(&mode);
    if (waveTag(name) != (plan.adpcm ? 0x11u : 0x01u)) fault(plan.adpcm ? "not IMA ADPCM" : "not 16-bit PCM");
    if (channels != 1 || std::lround(sound->mDefaultFrequency) != long(sg::kSoundRate))
      fault("not mono at 22,050 Hz");
    if (frames != plan.frames) fault(std::to_string(frames) + " frames, the table gives " + std::to_string(plan.frames));
    const bool loops = (mode & AUDX::AUDX_LOOP_NORMAL) != 0;
    // Loop points are compared only when the table wants a loop; those of a one-shot sound are
    // ignored.
    if (loops != plan.loop || (plan.loop && (loopStart != plan.loopStart || loopEnd != plan.loopEnd)))
      fault("its loop differs from the table's");
    // Peaks: neither silent (under -40 dB) nor clipped (full scale).
    int peak = 0;
    unsigned int bytes = 0;
    sound->getLength(&bytes, AUDX::AUDX_TIMEUNIT_PCMBYTES);
    // Only 16-bit samples are measured; with another format the peak stays 0 and the sound is
    // reported as silent.
    for (unsigned int at = 0; format == AUDX_SOUND_FORMAT_PCM16 && at < bytes;) {
      void *p1 = nullptr, *p2 = nullptr;
      unsigned int l1 = 0, l2 = 0;
      // A lock may return its range in two parts, so both are scanned. Stopping on zero bytes
      // keeps the loop from running forever, as the position would not advance.
      if (static_cast<AUDX::Sample*>(sound)->lock(at, bytes - at, &p1, &p2, &l1, &l2) != AUDX_OK || l1 + l2 == 0) break;
      // Lengths are in bytes, two to a sample. Widening to int before abs lets -32768 become
      // 32768, which 16 bits cannot hold.
      for (unsigned int i = 0; i < l1 / 2; ++i) peak = std::max(peak, std::abs(int(static_cast<int16_t*>(p1)[i])));
      for (unsigned int i = 0; p2 && i < l2 / 2; ++i) peak = std::max(peak, std::abs(int(static_cast<int16_t*>(p2)[i])));
      static_cast<AUDX::Sample*>(sound)->unlock(p1, p2, l1, l2);
      at += l1 + l2;
    }
    // -40 dB is a hundredth of full scale: 32768 / 100 = 327.68, rounded up to 328.
    if (peak < 328) fault("silent (peak " + std::to_string(peak) + ")");
    if (peak >= 32767) fault("clipped");
    sound->release(true);
  }
  system->closeEx(false);
}
