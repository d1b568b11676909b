#include "sgDLS.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace sg {

namespace {

constexpr int kDlsRate = 22050;
// At most this many one-shot instruments make the drum kit; more play as
// melodic instruments.
constexpr size_t kMaxDrums = 10;
// The collection covers General MIDI, so that any MIDI file sounds through
// the game's instruments: each family of eight programs plays the melodic
// instrument of this name (the first melodic instrument when the tables have
// none of that name) ...
constexpr const char* kFamilyInstrument[16] = {"keys", "keys", "pad",  "keys", "bass", "strings", "strings", "pad",
                                               "pad",  "pad",  "keys", "pad",  "pad",  "keys",    "keys",    "pad"};
// ... and each percussion key from 35 to 81 the drum of this name (kick for
// bass drums and toms, snare for snares and claps, hats for cymbals and the
// rest; the drums in table order when the kit has none of that name).
constexpr int kFirstDrumKey = 35, kLastDrumKey = 81;
const char* drumOfKey(int key) {
  switch (key) {
    case 35: case 36: case 41: case 43: case 45: case 47: case 48: case 50: return "kick";
    case 37: case 38: case 39: case 40: return "snare";
    default: return "hats";
  }
}
// A tracker tick at the default tempo: 20 ms.
constexpr double kTickSeconds = 0.02;

void le16(std::string& b, uint32_t v) {
  b.push_back(char(v & 0xFF));
  b.push_back(char((v >> 8) & 0xFF));
}
void le32(std::string& b, uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}

std::string riffChunk(const char* id, const std::string& body) {
  std::string b(id, 4);
  le32(b, uint32_t(body.size()));
  b += body;
  if (body.size() & 1) b.push_back(0);
  return b;
}

std::string riffList(const char* type, const std::string& body) { return riffChunk("LIST", std::string(type, 4) + body); }

std::string nameInfo(const std::string& name) { return riffList("INFO", riffChunk("INAM", name + std::string(1, '\0'))); }

// Time cents of `seconds` (0: the least time).
int32_t timeCents(double seconds) {
  if (seconds <= 0.001) return int32_t(0x80000000u);
  return int32_t(std::lround(1200.0 * std::log2(seconds) * 65536.0));
}

// The sustain level (0.1 % steps as the file holds them) of an amplitude.
int32_t sustainOf(double amplitude) {
  if (amplitude <= 0) return 0;
  const double db = std::max(-96.0, 20.0 * std::log10(amplitude));
  return int32_t(std::lround((db + 96.0) / 96.0 * 1000.0 * 65536.0));
}

struct Conn {
  uint16_t source, control, destination, transform;
  int32_t scale;
};

// The volume envelope, release and (for sustained sounds) a vibrato of an
// instrument as connection blocks.
std::vector<Conn> articulation(const XMInstrument& in) {
  std::vector<Conn> c;
  double attack = 0, decay = 0, sustain = 1;
  if (!in.envelope.empty()) {
    size_t peak = 0;
    for (size_t i = 0; i < in.envelope.size(); ++i)
      if (in.envelope[i].second > in.envelope[peak].second) peak = i;
    attack = in.envelope[peak].first * kTickSeconds;
    const size_t last = in.sustain >= 0 && size_t(in.sustain) < in.envelope.size() ? size_t(in.sustain) : in.envelope.size() - 1;
    if (last > peak) decay = (in.envelope[last].first - in.envelope[peak].first) * kTickSeconds;
    const int top = std::max(1, in.envelope[peak].second);
    sustain = double(in.envelope[last].second) / top;
  }
  const double release = in.fadeOut > 0 ? std::min(20.0, 65536.0 / in.fadeOut * kTickSeconds / 4) : 0.05;
  c.push_back({0, 0, 0x206, 0, timeCents(attack)});
  c.push_back({0, 0, 0x207, 0, timeCents(decay)});
  c.push_back({0, 0, 0x20A, 0, sustainOf(sustain)});
  c.push_back({0, 0, 0x209, 0, timeCents(release)});
  if (in.loop) {
    // A gentle vibrato after a third of a second: 5 Hz, 6 cents.
    c.push_back({0, 0, 0x104, 0, int32_t(std::lround((6900.0 + 1200.0 * std::log2(5.0 / 440.0)) * 65536.0))});
    c.push_back({0, 0, 0x105, 0, timeCents(0.33)});
    c.push_back({1, 0, 3, 0, 6 * 65536});
  }
  return c;
}

std::string art1(const std::vector<Conn>& conns) {
  std::string b;
  le32(b, 8);
  le32(b, uint32_t(conns.size()));
  for (const Conn& c : conns) {
    le16(b, c.source);
    le16(b, c.control);
    le16(b, c.destination);
    le16(b, c.transform);
    le32(b, uint32_t(c.scale));
  }
  return riffList("lart", riffChunk("art1", b));
}

// A "wsmp": unity note and fine tune, attenuation from the instrument's
// volume, and the loop when there is one.
std::string wsmp(int unity, int fine, int volume, const XMInstrument* loop) {
  std::string b;
  le32(b, 20);
  le16(b, uint32_t(unity));
  le16(b, uint32_t(uint16_t(int16_t(fine))));
  const double gain = std::max(1, volume) / 64.0;
  le32(b, uint32_t(int32_t(std::lround(200.0 * std::log10(gain) * 65536.0))));
  le32(b, 0);
  le32(b, loop ? 1 : 0);
  if (loop) {
    le32(b, 16);
    le32(b, 0);
    le32(b, loop->loopStart);
    le32(b, loop->loopLength);
  }
  return riffChunk("wsmp", b);
}

std::string region(int low, int high, int unity, int fine, int volume, uint32_t wave, const XMInstrument& in) {
  std::string rgnh;
  le16(rgnh, uint32_t(low));
  le16(rgnh, uint32_t(high));
  le16(rgnh, 0);
  le16(rgnh, 127);
  le16(rgnh, 0);
  le16(rgnh, 0);
  std::string wlnk;
  le16(wlnk, 0);
  le16(wlnk, 0);
  le32(wlnk, 1);
  le32(wlnk, wave);
  return riffList("rgn ", riffChunk("rgnh", rgnh) + wsmp(unity, fine, volume, in.loop ? &in : nullptr) +
                              riffChunk("wlnk", wlnk) + art1(articulation(in)));
}

std::string instrument(const std::string& name, uint32_t bank, uint32_t program, const std::vector<std::string>& regions) {
  std::string insh;
  le32(insh, uint32_t(regions.size()));
  le32(insh, bank);
  le32(insh, program);
  std::string lrgn;
  for (const std::string& r : regions) lrgn += r;
  return riffList("ins ", riffChunk("insh", insh) + riffList("lrgn", lrgn) + nameInfo(name));
}

// The MIDI note an instrument's sample sounds at its own rate, split into a
// whole note and cents.
void unityOf(const XMInstrument& in, int& unity, int& fine) {
  const double exact = 12.0 * std::log2(double(kDlsRate) / 8363.0) + 48 - in.relativeNote - in.finetune / 128.0 + 12;
  unity = int(std::lround(exact));
  fine = int(std::lround((unity - exact) * 100.0));
}

void be(std::string& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(char((v >> (8 * i)) & 0xFF));
}

void varLen(std::string& b, uint32_t v) {
  char tmp[5];
  int n = 0;
  tmp[n++] = char(v & 0x7F);
  while (v >>= 7) tmp[n++] = char((v & 0x7F) | 0x80);
  while (n) b.push_back(tmp[--n]);
}

struct TimedEvent {
  uint32_t tick;
  int order;  // note-offs before note-ons at one tick
  std::string bytes;
};

std::string trackOf(std::vector<TimedEvent> events, const std::string& name) {
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedEvent& a, const TimedEvent& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
  std::string body;
  varLen(body, 0);
  body += "\xFF\x03";
  varLen(body, uint32_t(name.size()));
  body += name;
  uint32_t at = 0;
  for (const TimedEvent& e : events) {
    varLen(body, e.tick - at);
    at = e.tick;
    body += e.bytes;
  }
  body += std::string("\x00\xFF\x2F\x00", 4);
  std::string chunk = "MTrk";
  be(chunk, uint32_t(body.size()), 4);
  return chunk + body;
}

std::string bytes3(int a, int b, int c) { return {char(a), char(b), char(c)}; }

}  // namespace

std::string writeCollection(const std::vector<XMInstrument>& instruments, CollectionMap& places) {
  std::string lins, wvpl, ptbl;
  std::vector<size_t> melodic, drums;  // instrument indexes
  std::vector<uint32_t> offsets;       // of each wave list within the pool
  for (size_t i = 0; i < instruments.size(); ++i)
    (instruments[i].loop || drums.size() >= kMaxDrums ? melodic : drums).push_back(i);
  auto named = [&](const std::vector<size_t>& among, const char* name, size_t otherwise) {
    for (size_t i : among)
      if (instruments[i].name == name) return i;
    return otherwise;
  };
  int count = 0;
  if (!melodic.empty()) {
    size_t family[16];
    for (int f = 0; f < 16; ++f) family[f] = named(melodic, kFamilyInstrument[f], melodic[0]);
    // An instrument no family names takes the last families, so that every
    // one has a program.
    int spare = 15;
    for (size_t i : melodic)
      if (std::find(std::begin(family), std::end(family), i) == std::end(family) && spare >= 0) family[spare--] = i;
    for (int program = 0; program < 128; ++program) {
      const size_t i = family[program / 8];
      const XMInstrument& in = instruments[i];
      int unity = 60, fine = 0;
      unityOf(in, unity, fine);
      // The game's songs play each instrument on its first program.
      places.emplace(in.name, CollectionPlace{false, program, 0});
      lins += instrument(in.name, 0, uint32_t(program), {region(0, 127, unity, fine, in.volume, uint32_t(i), in)});
      ++count;
    }
  }
  if (!drums.empty()) {
    std::vector<std::string> regions;
    for (int key = kFirstDrumKey; key <= kLastDrumKey; ++key) {
      const size_t i = named(drums, drumOfKey(key), drums[size_t(key) % drums.size()]);
      const XMInstrument& in = instruments[i];
      places.emplace(in.name, CollectionPlace{true, 0, key});
      // The drum sounds at its own pitch on its key.
      regions.push_back(region(key, key, key, 0, in.volume, uint32_t(i), in));
    }
    // A drum no key names sounds on the keys above General MIDI's.
    int extra = kLastDrumKey;
    for (size_t i : drums)
      if (places.emplace(instruments[i].name, CollectionPlace{true, 0, ++extra}).second)
        regions.push_back(region(extra, extra, extra, 0, instruments[i].volume, uint32_t(i), instruments[i]));
    lins += instrument("drum kit", 0x80000000u, 0, regions);
    ++count;
  }
  for (const XMInstrument& in : instruments) {
    int unity = 60, fine = 0;
    unityOf(in, unity, fine);
    std::string fmt;
    le16(fmt, 1);
    le16(fmt, 1);
    le32(fmt, kDlsRate);
    le32(fmt, kDlsRate * 2);
    le16(fmt, 2);
    le16(fmt, 16);
    std::string data;
    for (int16_t v : in.sample) le16(data, uint32_t(uint16_t(v)));
    offsets.push_back(uint32_t(wvpl.size()));
    wvpl += riffList("wave", riffChunk("fmt ", fmt) + wsmp(unity, fine, in.volume, in.loop ? &in : nullptr) +
                                 riffChunk("data", data) + nameInfo(in.name));
  }
  std::string colh;
  le32(colh, uint32_t(count));
  le32(ptbl, 8);
  le32(ptbl, uint32_t(instruments.size()));
  for (uint32_t o : offsets) le32(ptbl, o);
  std::string body = "DLS " + riffChunk("colh", colh) + riffList("lins", lins) + riffChunk("ptbl", ptbl) +
                     riffList("wvpl", wvpl) + nameInfo("Tarnwick instruments");
  return riffChunk("RIFF", body);
}

std::string writeMidiSong(const ScoredSong& scored, const CollectionMap& places) {
  const XMSong& song = scored.song;
  constexpr int kDivision = 96, kTicksPerRow = 24;  // four rows a beat
  auto tempoOf = [](int speed, int bpm) { return uint32_t(std::lround(4.0 * speed * 2.5 / bpm * 1e6)); };
  std::vector<TimedEvent> conductor;
  auto tempoEvent = [&](uint32_t tick, uint32_t us) {
    std::string e = "\xFF\x51\x03";
    be(e, us, 3);
    conductor.push_back({tick, 0, e});
  };
  int speed = song.speed, bpm = song.tempo;
  tempoEvent(0, tempoOf(speed, bpm));
  // A MIDI channel for each melodic slot (channel 10 left to the drums).
  std::vector<int> channelOf(scored.slots.size(), 9);
  int next = 0;
  std::vector<std::vector<TimedEvent>> tracks(size_t(song.channels));
  for (size_t s = 0; s < scored.slots.size(); ++s) {
    auto it = places.find(scored.slots[s]);
    if (it == places.end() || it->second.drum) continue;
    if (next == 9) ++next;
    channelOf[s] = std::min(next++, 15);
    tracks[0].push_back({0, 0, bytes3(0xC0 | channelOf[s], it->second.program, 0).substr(0, 2)});
    tracks[0].push_back({0, 0, bytes3(0xB0 | channelOf[s], 7, 127)});
  }
  tracks[0].push_back({0, 0, bytes3(0xB9, 7, 127)});
  struct Sounding {
    int channel = -1, key = 0;
  };
  std::vector<Sounding> sounding(size_t(song.channels));
  std::vector<int> lastSlot(size_t(song.channels), 0);
  uint32_t tick = 0;
  auto release = [&](int c, uint32_t at) {
    Sounding& s = sounding[size_t(c)];
    if (s.channel < 0) return;
    tracks[size_t(c)].push_back({at, 0, bytes3(0x80 | s.channel, s.key, 64)});
    s.channel = -1;
  };
  for (int order : song.orders) {
    const XMPattern& p = song.patterns[size_t(order)];
    for (int row = 0; row < p.rows; ++row) {
      for (int c = 0; c < song.channels; ++c) {
        const XMCell& cell = p.cells[size_t(row * song.channels + c)];
        if (cell.effect == 0xF && cell.parameter) {
          if (cell.parameter < 32) speed = cell.parameter;
          else bpm = cell.parameter;
          tempoEvent(tick, tempoOf(speed, bpm));
        }
        if (cell.instrument) lastSlot[size_t(c)] = cell.instrument;
        if (cell.note == 97) release(c, tick);
        if (cell.note == 0 || cell.note > 96 || lastSlot[size_t(c)] == 0) continue;
        const size_t slot = size_t(lastSlot[size_t(c)] - 1);
        if (slot >= scored.slots.size()) continue;
        auto it = places.find(scored.slots[slot]);
        if (it == places.end()) continue;
        release(c, tick);
        const int volume = cell.volume >= 0x10 && cell.volume <= 0x50 ? cell.volume - 0x10 : 64;
        // The synthesiser's gain goes with the velocity squared.
        const int velocity = std::clamp(int(std::lround(127.0 * std::sqrt(volume / 64.0))), 1, 127);
        const int channel = it->second.drum ? 9 : channelOf[slot];
        const int key = it->second.drum ? it->second.key : std::clamp(cell.note + 11, 0, 127);
        tracks[size_t(c)].push_back({tick, 1, bytes3(0x90 | channel, key, velocity)});
        sounding[size_t(c)] = {channel, key};
      }
      tick += kTicksPerRow;
    }
  }
  for (int c = 0; c < song.channels; ++c) release(c, tick);
  std::string file = "MThd";
  be(file, 6, 4);
  be(file, 1, 2);
  be(file, uint32_t(song.channels + 1), 2);
  be(file, kDivision, 2);
  file += trackOf(conductor, song.title);
  for (int c = 0; c < song.channels; ++c) file += trackOf(tracks[size_t(c)], song.title + " " + std::to_string(c + 1));
  return file;
}

}  // namespace sg
