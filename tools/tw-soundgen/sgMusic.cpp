// Instruments, songs and score rows compiled into XM files.
#include "sgMusic.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "sgSynth.h"
#include "sgXM.h"

namespace sg {

namespace {

// Rendering, loop points and tuning all use this rate. sgDLS.cpp writes the same samples under its
// own constant, so the two must stay equal or the collection plays out of tune.
constexpr uint32_t kInstrumentRate = 22050;

// One instrument row as read, with times still in seconds; makeInstrument turns them into frames.
struct InstrumentRow {
  std::string name;
  int note = 48;  // 0-based
  double length = 1, loopStart = 0, loopEnd = 0;
  bool loop = false;
  // `sustain` is an index into `envelope`, and -1 means no sustain point.
  int volume = 64, pan = 128, fade = 0, sustain = -1;
  uint64_t seed = 1;
  std::vector<std::pair<int, int>> envelope;
  std::vector<Voice> voices;
};

// Everything read for one song. `song.instruments` stays empty here; buildSong fills it in a copy
// from the names in `slots`.
struct SongRows {
  std::string name;
  XMSong song;
  // An empty name marks a slot that was skipped when a higher one was used first.
  std::vector<std::string> slots;  // instrument names by slot - 1
};

// The tables' instruments and songs, filled while the rows are read; a
// song's job compiles it once every row has been read.
std::map<std::string, InstrumentRow>& instruments() {
  static std::map<std::string, InstrumentRow> m;
  return m;
}
// The pointers are shared with each song's job, so score rows read after the song row still reach
// the job when it runs.
std::map<std::string, std::shared_ptr<SongRows>>& songs() {
  static std::map<std::string, std::shared_ptr<SongRows>> m;
  return m;
}

// A number outside the range is still left in `out`, so callers use it only after a true result.
bool wholeIn(const std::string& word, long long lo, long long hi, long long& out) {
  return parseWhole(word, out) && out >= lo && out <= hi;
}

// "C-4", "C#4": 0-based note index (octaves 0 to 7); -1 for anything else.
int noteOf(const std::string& w) {
  // Sharps only, in capitals. "C-4" gives 4 * 12 + 0 = 48, and the highest name, "B-7", gives 95.
  static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (w.size() != 3 || w[2] < '0' || w[2] > '7') return -1;
  for (int i = 0; i < 12; ++i)
    if (w.compare(0, 2, kNames[i]) == 0) return (w[2] - '0') * 12 + i;
  return -1;
}

// Names become part of output paths, so slashes, dots and spaces are refused along with capitals.
bool nameOk(const std::string& n) {
  return !n.empty() && n.size() <= 20 &&
         n.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
}

// Renders an instrument's sample: peaks at -1 dB, the loop's end blended
// into the sound before its start.
XMInstrument makeInstrument(const InstrumentRow& row) {
  XMInstrument in;
  in.name = row.name;
  const uint32_t frames = uint32_t(std::lround(row.length * kInstrumentRate));
  std::vector<double> s = renderVoices(row.voices, frames, kInstrumentRate, row.seed);
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::fabs(v));
  // A silent render has no peak to divide by and stays silent with a gain of 0.
  const double gain = peak > 0 ? 0.891 / peak : 0;
  for (double& v : s) v *= gain;
  if (row.loop) {
    const uint32_t start = uint32_t(std::lround(row.loopStart * kInstrumentRate));
    // Rounding, or the reader's small tolerance on the loop end, must not carry the loop past the
    // rendered frames.
    const uint32_t end = std::min(frames, uint32_t(std::lround(row.loopEnd * kInstrumentRate)));
    // The blend reads the frames just before the loop, so it cannot be longer than `start`; half
    // the loop is the other bound, which keeps the writes clear of the start. A loop of 0.5 to 1.0
    // s gives start 11025, end 22050 and a blend of min(11025, 5512, 2048) = 2048 frames.
    const uint32_t blend = std::min<uint32_t>(start, std::min<uint32_t>((end - start) / 2, 2048));
    for (uint32_t i = 0; i < blend; ++i) {
      // The weight rises towards 1, so the last loop frame is almost the frame before `start`, and
      // the jump back to `start` carries on the wave without a click. Reads stay below `start` and
      // writes above it, so no blended value is read again.
      const double t = double(i + 1) / double(blend + 1);
      const uint32_t at = end - blend + i;
      s[at] = s[at] * (1 - t) + s[start - blend + i] * t;
    }
    in.loop = true;
    in.loopStart = start;
    in.loopLength = end - start;
    // Nothing after the loop is kept, so the sample ends exactly at loopStart + loopLength.
    s.resize(end);
  }
  in.sample.reserve(s.size());
  for (double v : s) in.sample.push_back(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767)));
  in.volume = row.volume;
  in.pan = row.pan;
  in.fadeOut = row.fade;
  in.envelope = row.envelope;
  in.sustain = row.sustain;
  // The sample plays at its own rate on its note: with the linear table a
  // real note n sounds at 8363 x 2^((n - 48) / 12) Hz, fine-tuned by
  // 1/128 semitone.
  const double semitones = 12 * std::log2(double(kInstrumentRate) / 8363.0) + 48 - row.note;
  // Rounding down keeps the fine part positive, also for high notes where `semitones` is negative.
  // Note 48 gives about 16.784, so rel is 16 and fine is 100; note 95 gives about -30.216, so rel
  // is -31 and fine is again 100.
  int rel = int(std::floor(semitones));
  int fine = int(std::lround((semitones - rel) * 128));
  // A fraction such as 0.997 rounds to 128, one more than a signed byte holds, so it carries into
  // the next semitone.
  if (fine > 127) {
    ++rel;
    fine -= 128;
  }
  in.relativeNote = rel;
  in.finetune = fine;
  return in;
}

// Works on a copy of the rows' song, so the same rows can be built again by a job and by
// buildSongs. Instruments are appended in slot order, which makes slot n of a cell instrument n -
// 1. The lookup by name succeeds because a use row accepts only instruments already defined.
bool buildSong(const SongRows& rows, XMSong& song, std::string& error) {
  song = rows.song;
  for (size_t i = 0; i < rows.slots.size(); ++i) {
    if (rows.slots[i].empty()) {
      error = "instrument slot " + std::to_string(i + 1) + " is not given (use)";
      return false;
    }
    song.instruments.push_back(makeInstrument(instruments().at(rows.slots[i])));
  }
  if (song.orders.empty()) {
    error = "the song has no order row";
    return false;
  }
  // Order rows may come before the patterns they name, so this can be checked only once all rows
  // are read. A pattern that no order names may stay without cells.
  for (int p : song.orders)
    if (p >= int(song.patterns.size()) || song.patterns[size_t(p)].cells.empty()) {
      error = "order names pattern " + std::to_string(p) + ", which has no pattern row";
      return false;
    }
  return true;
}

// An empty result means failure, with the reason in `error`; the job tests for just that.
std::string compileSong(const SongRows& rows, std::string& error) {
  XMSong song;
  if (!buildSong(rows, song, error)) return {};
  std::string bytes = writeXM(song);
  // Exactly 65536 bytes is still refused; 65537 is the least that passes.
  if (bytes.size() <= 65536) {
    error = "the song comes to " + std::to_string(bytes.size()) + " bytes; the game streams only files over 64 KiB";
    return {};
  }
  return bytes;
}

// The map keeps ownership of the rows returned.
SongRows* songOf(const std::string& name, std::string& reason) {
  auto it = songs().find(name);
  if (it == songs().end()) {
    reason = "unknown song \"" + name + "\" (a song row comes first)";
    return nullptr;
  }
  return it->second.get();
}

// The pattern, channel and row of a score row, checked against the song.
XMCell* cellOf(SongRows& s, const std::vector<std::string>& w, size_t at, int row, std::string& reason) {
  long long pattern = 0, channel = 0;
  // A number skipped when a higher pattern was added exists in the vector but has no cells, and
  // counts as unknown too.
  if (!wholeIn(w[at], 0, 255, pattern) || pattern >= (long long)s.song.patterns.size() ||
      s.song.patterns[size_t(pattern)].cells.empty()) {
    reason = "unknown pattern \"" + w[at] + "\"";
    return nullptr;
  }
  if (!wholeIn(w[at + 1], 0, s.song.channels - 1, channel)) {
    reason = "channel \"" + w[at + 1] + "\" is not 0 to " + std::to_string(s.song.channels - 1);
    return nullptr;
  }
  XMPattern& p = s.song.patterns[size_t(pattern)];
  if (row < 0 || row >= p.rows) {
    reason = "row " + std::to_string(row) + " is past the pattern's " + std::to_string(p.rows) + " rows";
    return nullptr;
  }
  // Cells lie row by row: with 8 channels, row 5 and channel 2 is cell 5 * 8 + 2 = 42.
  return &p.cells[size_t(row * s.song.channels + channel)];
}

// Slots stay 1-based as in the cells, where 0 means no instrument. The use row must come before
// the rows that play its slot.
bool slotOf(const SongRows& s, const std::string& w, uint8_t& slot, std::string& reason) {
  long long n = 0;
  if (!wholeIn(w, 1, 128, n) || size_t(n) > s.slots.size() || s.slots[size_t(n - 1)].empty()) {
    reason = "unknown instrument \"" + w + "\"";
    return false;
  }
  slot = uint8_t(n);
  return true;
}

// Gives the volume column's byte: "0" becomes 0x10 (silent) and "64" becomes 0x50, while "-"
// becomes 0, which sets no volume at all.
bool volumeOf(const std::string& w, uint8_t& volume, std::string& reason) {
  long long v = 0;
  if (w == "-") {
    volume = 0;
    return true;
  }
  if (!wholeIn(w, 0, 64, v)) {
    reason = "the volume must be 0 to 64 or \"-\" (" + w + ")";
    return false;
  }
  volume = uint8_t(0x10 + v);
  return true;
}

// The effect number is the letter's place in kLetters, and two capital hex digits follow: "A0F"
// gives effect 10 and parameter 15. The digits are checked first, so std::stoi cannot throw.
bool effectOf(const std::string& w, uint8_t& effect, uint8_t& parameter, std::string& reason) {
  static const std::string kLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const std::string kKnown = "0123456789ABCDEFGHKLPRTX";
  const size_t e = w.size() == 3 ? kLetters.find(w[0]) : std::string::npos;
  if (e == std::string::npos || kKnown.find(w[0]) == std::string::npos ||
      w.find_first_not_of("0123456789ABCDEF", 1) != std::string::npos) {
    reason = "unknown effect \"" + w + "\"";
    return false;
  }
  effect = uint8_t(e);
  parameter = uint8_t(std::stoi(w.substr(1), nullptr, 16));
  return true;
}

}  // namespace

// Fills a local row and stores it only after the last check, so a refused row leaves the table
// unchanged. Settings of the instrument itself must come before the first osc; from there on each
// setting goes to the latest voice.
bool readInstrumentRow(const Line& line, std::vector<Job>&, std::string& reason) {
  const std::vector<std::string>& w = line.words;
  if (w.size() < 6) {
    reason = "an instrument needs NAME NOTE LENGTH LOOP and at least one voice";
    return false;
  }
  InstrumentRow row;
  row.name = w[1];
  if (!nameOk(row.name)) {
    reason = "bad instrument name \"" + row.name + "\"";
    return false;
  }
  if (instruments().count(row.name)) {
    reason = "instrument \"" + row.name + "\" is defined twice";
    return false;
  }
  row.note = noteOf(w[2]);
  if (row.note < 0) {
    reason = "unknown note \"" + w[2] + "\"";
    return false;
  }
  if (!parseNumber(w[3], row.length) || row.length < 0.05 || row.length > 4) {
    reason = "the length must be 0.05 to 4 seconds (" + w[3] + ")";
    return false;
  }
  if (w[4] != "-") {
    const size_t colon = w[4].find(':');
    row.loop = true;
    // The least start, 0.02 s, leaves makeInstrument 441 frames before the loop to blend from.
    if (colon == std::string::npos || !parseNumber(w[4].substr(0, colon), row.loopStart) ||
        !parseNumber(w[4].substr(colon + 1), row.loopEnd) || row.loopStart < 0.02 ||
        row.loopEnd > row.length + 1e-9 || row.loopEnd - row.loopStart < 0.05) {
      reason = "the loop must lie within the instrument, start after 0.02 s and last 0.05 s or more (" + w[4] + ")";
      return false;
    }
  }
  for (size_t i = 5; i < w.size(); ++i) {
    const size_t eq = w[i].find('=');
    if (eq == std::string::npos) {
      reason = "a setting is key=value (\"" + w[i] + "\")";
      return false;
    }
    const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
    long long n = 0;
    // The new voice then receives the osc value itself through setVoice below.
    if (key == "osc") {
      row.voices.emplace_back();
    } else if (!row.voices.empty()) {
      // Voice settings follow their voice.
    } else if (key == "vol" || key == "pan" || key == "fade" || key == "sus" || key == "seed") {
      // The limit of 11 for sus is the last index of a 12-point envelope.
      const long long hi = key == "vol" ? 64 : key == "pan" ? 255 : key == "fade" ? 4095 : key == "sus" ? 11 : 1 << 30;
      if (!wholeIn(value, 0, hi, n)) {
        reason = "bad value \"" + value + "\" for " + key;
        return false;
      }
      if (key == "seed")
        row.seed = uint64_t(n);
      else
        (key == "vol" ? row.volume : key == "pan" ? row.pan : key == "fade" ? row.fade : row.sustain) = int(n);
      continue;
    } else if (key == "env") {
      size_t at = 0;
      // With <= an empty value or a trailing comma still yields an empty point, which is refused
      // for want of a colon. "0:64,6:20" takes two passes: `at` goes from 0 to 5, then to 10, past
      // the end.
      while (at <= value.size()) {
        const size_t comma = std::min(value.find(',', at), value.size());
        const std::string point = value.substr(at, comma - at);
        const size_t colon = point.find(':');
        long long t = 0, v = 0;
        if (colon == std::string::npos || !wholeIn(point.substr(0, colon), 0, 65535, t) ||
            !wholeIn(point.substr(colon + 1), 0, 64, v) ||
            (!row.envelope.empty() && t <= row.envelope.back().first) || row.envelope.size() >= 12) {
          reason = "bad envelope \"" + value + "\" (up to 12 points TICK:LEVEL, ticks rising, levels 0 to 64)";
          return false;
        }
        row.envelope.emplace_back(int(t), int(v));
        at = comma + 1;
      }
      continue;
    } else {
      reason = "unknown setting \"" + key + "\"";
      return false;
    }
    if (!setVoice(row.voices.back(), key, value, reason)) return false;
  }
  if (row.voices.empty()) {
    reason = "an instrument needs at least one voice";
    return false;
  }
  // Checked after the whole row because sus may stand before env. The default -1 passes even with
  // no envelope.
  if (row.sustain >= int(row.envelope.size())) {
    reason = "the sustain point is past the envelope";
    return false;
  }
  instruments()[row.name] = row;
  return true;
}

// Registers an empty song and queues the job that compiles it; the score rows that follow fill it.
bool readSongRow(const Line& line, std::vector<Job>& jobs, std::string& reason) {
  const std::vector<std::string>& w = line.words;
  long long tempo = 0, speed = 0, channels = 0, restart = 0;
  if (w.size() != 6) {
    reason = "a song needs NAME TEMPO SPEED CHANNELS RESTART";
    return false;
  }
  if (!nameOk(w[1]) || songs().count(w[1])) {
    reason = "bad or repeated song name \"" + w[1] + "\"";
    return false;
  }
  if (!wholeIn(w[2], 32, 255, tempo) || !wholeIn(w[3], 1, 31, speed) || !wholeIn(w[4], 1, 32, channels) ||
      !wholeIn(w[5], 0, 255, restart)) {
    reason = "TEMPO 32 to 255, SPEED 1 to 31, CHANNELS 1 to 32 and RESTART 0 to 255 expected";
    return false;
  }
  auto rows = std::make_shared<SongRows>();
  rows->name = w[1];
  rows->song.title = w[1];
  rows->song.tempo = int(tempo);
  rows->song.speed = int(speed);
  rows->song.channels = int(channels);
  rows->song.restart = int(restart);
  songs()[w[1]] = rows;
  Job j;
  j.output = "data/sound/music/" + w[1] + ".caf";
  // The order list is still empty when the song row is read, so the restart position is checked
  // when the job runs. A song with no orders fails here even with restart 0.
  j.make = [rows](std::string& bytes, std::string& error) {
    if (rows->song.restart >= int(rows->song.orders.size())) {
      error = "the restart order is past the order list";
      return false;
    }
    bytes = compileSong(*rows, error);
    return !bytes.empty();
  };
  jobs.push_back(std::move(j));
  return true;
}

// Songs come out in name order. On failure `out` keeps those built before the bad one.
bool buildSongs(std::vector<XMSong>& out, std::string& error) {
  for (const auto& [name, rows] : songs()) {
    XMSong song;
    if (!buildSong(*rows, song, error)) {
      error = name + ": " + error;
      return false;
    }
    out.push_back(std::move(song));
  }
  return true;
}

// Handles use, order, pattern, notes and drums by name and takes any other kind as fx. Rows take
// effect at once, so a pattern must precede the rows that write its cells.
bool readScoreRow(const Line& line, std::vector<Job>&, std::string& reason) {
  const std::vector<std::string>& w = line.words;
  const std::string& kind = w[0];
  if (w.size() < 2) {
    reason = "a " + kind + " row names its song";
    return false;
  }
  SongRows* s = songOf(w[1], reason);
  if (!s) return false;
  long long a = 0, b = 0;
  if (kind == "use") {
    if (w.size() != 4 || !wholeIn(w[2], 1, 128, a)) {
      reason = "use needs SONG SLOT INSTRUMENT (slots 1 to 128)";
      return false;
    }
    if (!instruments().count(w[3])) {
      reason = "unknown instrument \"" + w[3] + "\"";
      return false;
    }
    // Slots may be given in any order; growing the list leaves empty names in the gaps. A later
    // use of the same slot replaces the earlier one.
    if (s->slots.size() < size_t(a)) s->slots.resize(size_t(a));
    s->slots[size_t(a - 1)] = w[3];
    return true;
  }
  if (kind == "order") {
    // Further order rows of a song add to its list, up to 256 entries in all.
    for (size_t i = 2; i < w.size(); ++i) {
      if (!wholeIn(w[i], 0, 255, a) || s->song.orders.size() >= 256) {
        reason = "order entries are pattern numbers 0 to 255 (" + w[i] + ")";
        return false;
      }
      s->song.orders.push_back(int(a));
    }
    return true;
  }
  if (kind == "pattern") {
    if (w.size() != 4 || !wholeIn(w[2], 0, 255, a) || !wholeIn(w[3], 1, 256, b)) {
      reason = "pattern needs SONG NUMBER (0 to 255) ROWS (1 to 256)";
      return false;
    }
    if (s->song.patterns.size() <= size_t(a)) s->song.patterns.resize(size_t(a) + 1);
    XMPattern& p = s->song.patterns[size_t(a)];
    // A given pattern has at least one row and one channel, so having no cells reliably means not
    // given yet.
    if (!p.cells.empty()) {
      reason = "pattern " + w[2] + " is given twice";
      return false;
    }
    p.rows = int(b);
    p.cells.assign(size_t(b * s->song.channels), XMCell{});
    return true;
  }
  if (kind == "notes") {
    long long row = 0, step = 0;
    uint8_t slot = 0, volume = 0;
    if (w.size() < 9 || !wholeIn(w[4], 0, 255, row) || !wholeIn(w[5], 1, 64, step)) {
      reason = "notes needs SONG PATTERN CHANNEL ROW STEP SLOT VOLUME NOTE...";
      return false;
    }
    if (!slotOf(*s, w[6], slot, reason) || !volumeOf(w[7], volume, reason)) return false;
    for (size_t i = 8; i < w.size(); ++i) {
      // The first note word is w[8]. With ROW 4 and STEP 2 the third one lands on row 4 + 2 * 2 =
      // 8.
      const int at = int(row + step * (long long)(i - 8));
      // A dot leaves its cell as it was and skips the row check, so dots may run past the
      // pattern's end.
      if (w[i] == ".") continue;
      XMCell* c = cellOf(*s, w, 2, at, reason);
      if (!c) return false;
      if (w[i] == "off") {
        c->note = 97;
        continue;
      }
      const int n = noteOf(w[i]);
      if (n < 0 || n > 95) {
        reason = "unknown note \"" + w[i] + "\"";
        return false;
      }
      // Cells count notes from 1 because 0 means no note, and 97 is the key off.
      c->note = uint8_t(n + 1);
      c->instrument = slot;
      c->volume = volume;
    }
    return true;
  }
  if (kind == "drums") {
    long long row = 0;
    uint8_t slot = 0, volume = 0;
    if (w.size() != 8 || !wholeIn(w[4], 0, 255, row)) {
      reason = "drums needs SONG PATTERN CHANNEL ROW SLOT VOLUME HITS";
      return false;
    }
    if (!slotOf(*s, w[5], slot, reason) || !volumeOf(w[6], volume, reason)) return false;
    for (size_t i = 0; i < w[7].size(); ++i) {
      const char h = w[7][i];
      if (h == '.') continue;
      if (h != 'x' && h != 'o') {
        reason = "a hit is x, o or . (\"" + std::string(1, h) + "\")";
        return false;
      }
      XMCell* c = cellOf(*s, w, 2, int(row + (long long)i), reason);
      if (!c) return false;
      // The 1-based form of C-4 (index 48); drums are always struck on this note.
      c->note = 49;
      c->instrument = slot;
      // An "o" hit plays at five eighths of the volume: 64 gives 0x10 + 40. With "-" there is no
      // volume to scale, so both hits are alike.
      c->volume = h == 'x' || !volume ? volume : uint8_t(0x10 + (volume - 0x10) * 5 / 8);
    }
    return true;
  }
  // fx
  if (w.size() != 6 || !wholeIn(w[4], 0, 255, a)) {
    reason = "fx needs SONG PATTERN CHANNEL ROW EFFECT";
    return false;
  }
  // Only the effect fields change here, and notes and drums leave those alone, so fx rows may come
  // before or after them.
  XMCell* c = cellOf(*s, w, 2, int(a), reason);
  return c && effectOf(w[5], c->effect, c->parameter, reason);
}

// Renders the instruments in name order, not in the order of their rows.
std::vector<XMInstrument> tableInstruments() {
  std::vector<XMInstrument> out;
  for (const auto& [name, row] : instruments()) out.push_back(makeInstrument(row));
  return out;
}

// Copies the songs as read, with no instruments rendered; the slot names go along so that
// writeMidiSong can look each one up in its CollectionMap.
std::vector<ScoredSong> tableSongs() {
  std::vector<ScoredSong> out;
  for (const auto& [name, rows] : songs()) out.push_back({rows->song, rows->slots});
  return out;
}

}  // namespace sg
