// Writes IT songs field by field (little-endian) from a compiled song.
#include "sgIT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "../tool_files.h"
#include "sgMusic.h"

namespace sg {

namespace {

void putFloat(std::string& b, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  put(b, bits, 4);
}
void set32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// An envelope: flags (file bits), nodes of (tick, value), loop and sustain.
void putEnvelope(std::string& b, int flags, const std::vector<std::pair<int, int>>& nodes, int sustain) {
  const size_t n = std::min<size_t>(nodes.size(), 25);
  b.push_back(char(n >= 2 ? flags : 0));
  b.push_back(char(n));
  b.push_back('\0');
  b.push_back('\0');
  b.push_back(char(sustain < 0 ? 0 : sustain));
  b.push_back(char(sustain < 0 ? 0 : sustain));
  for (size_t i = 0; i < 25; ++i) {
    b.push_back(char(i < n ? int8_t(nodes[i].second) : 0));
    put(b, i < n ? uint32_t(nodes[i].first) : 0, 2);
  }
  b.push_back('\0');
}

// XM notes (1 = C-0, 97 key off) as IT notes (60 = C-5 plays the sample's
// C5 speed, as XM's C-4 plays its own rate).
int noteOf(uint8_t xm) {
  if (xm == 97) return 255;
  if (xm >= 1 && xm <= 96) return xm - 1 + 12;
  return -1;
}

// The XM effects the scores use, as IT effects (letters 1 = A ...).
void effectOf(const XMCell& c, int& effect, int& parameter) {
  effect = parameter = 0;
  switch (c.effect) {
    case 0x0: if (c.parameter) { effect = 10; parameter = c.parameter; } break;   // arpeggio: J
    case 0x1: effect = 6; parameter = std::min<int>(c.parameter, 0xDF); break;    // up: F
    case 0x2: effect = 5; parameter = std::min<int>(c.parameter, 0xDF); break;    // down: E
    case 0x3: effect = 7; parameter = c.parameter; break;                          // G
    case 0x4: effect = 8; parameter = c.parameter; break;                          // H
    case 0xA: effect = 4; parameter = c.parameter; break;                          // D
    case 0xB: effect = 2; parameter = c.parameter; break;                          // B
    case 0xD: effect = 3; parameter = (c.parameter >> 4) * 10 + (c.parameter & 15); break;  // C
    case 0xF: effect = c.parameter < 32 ? 1 : 20; parameter = c.parameter; break;  // A or T
    default: break;
  }
}

}  // namespace

std::string writeIT(const XMSong& song) {
  const size_t instruments = song.instruments.size();
  const size_t patterns = song.patterns.size();
  std::string b;
  putText(b, "IMPM", 4);
  putText(b, song.title, 26);
  put(b, 0x1004, 2);
  put(b, uint32_t(song.orders.size() + 1), 2);
  put(b, uint32_t(instruments), 2);
  put(b, uint32_t(instruments), 2);
  put(b, uint32_t(patterns), 2);
  put(b, 0x0214, 2);
  put(b, 0x0214, 2);
  put(b, 0x1 | 0x4 | 0x8, 2);  // stereo, instruments, linear slides
  put(b, 0x2, 2);              // special: an edit history follows the tables
  b.push_back(char(128));
  b.push_back(char(64));
  b.push_back(char(song.speed));
  b.push_back(char(song.tempo));
  b.push_back(char(128));
  b.push_back('\0');
  put(b, 0, 2);
  put(b, 0, 4);
  put(b, 0, 4);
  // Channels alternate a little left and right of the middle.
  for (int c = 0; c < 64; ++c) b.push_back(char(c < song.channels ? (c % 2 ? 40 : 24) : 0x80 | 32));
  for (int c = 0; c < 64; ++c) b.push_back(char(64));
  for (int o : song.orders) b.push_back(char(o));
  b.push_back(char(255));
  const size_t tables = b.size();
  b.append((2 * instruments + patterns) * 4, '\0');
  put(b, 0, 2);  // no edit-history entries

  // The echo plug-in in slot 1 (a quarter of the signal, 3/16 s left and
  // 1/4 s right, feedback 30 %).
  putText(b, "FX00", 4);
  put(b, 156, 4);
  put(b, 0x45636F00, 4);
  put(b, 0, 4);
  put(b, 0, 4);  // input routing: not a master effect
  put(b, 0, 4);
  b.append(16, '\0');
  putText(b, "echo", 32);
  putText(b, "Echo", 64);
  put(b, 24, 4);
  put(b, 0, 4);
  putFloat(b, 0.25f);
  putFloat(b, 0.3f);
  putFloat(b, 0.09375f);
  putFloat(b, 0.125f);
  putFloat(b, 0.0f);

  size_t slot = tables;
  for (size_t i = 0; i < instruments; ++i) {
    const XMInstrument& in = song.instruments[i];
    set32(b, slot, uint32_t(b.size()));
    slot += 4;
    putText(b, "IMPI", 4);
    putText(b, "", 12);
    b.push_back('\0');
    b.push_back(char(3));  // new note: the old one fades in the background
    b.push_back('\0');
    b.push_back('\0');
    put(b, uint32_t(in.fadeOut > 0 ? std::max(1, std::min(1024, in.fadeOut / 32)) : 8), 2);
    b.push_back('\0');
    b.push_back(char(60));
    b.push_back(char(128));
    b.push_back(char(in.pan >> 2));
    b.push_back('\0');
    b.push_back('\0');
    put(b, 0x214, 2);
    b.push_back(char(1));
    b.push_back('\0');
    putText(b, in.name, 26);
    b.push_back(char(0x80 | 96));  // cutoff, swept by the filter envelope
    b.push_back(char(0x80 | 24));  // resonance
    b.push_back(char(i == 0 ? 0x81 : 0));  // the first instrument plays into plug-in 1
    b.push_back('\0');
    put(b, 0, 2);
    for (int n = 0; n < 120; ++n) {
      b.push_back(char(n));
      b.push_back(char(i + 1));
    }
    std::vector<std::pair<int, int>> volume = in.envelope;
    putEnvelope(b, 1 | (in.sustain >= 0 ? 4 : 0), volume, in.sustain);
    putEnvelope(b, 0, {}, -1);
    // The filter opens on the attack and settles a little lower.
    putEnvelope(b, 1 | 0x80, {{0, 32}, {6, 20}, {40, 8}}, -1);
    putText(b, "", 4);
  }
  std::vector<size_t> dataAt;
  for (size_t i = 0; i < instruments; ++i) {
    const XMInstrument& in = song.instruments[i];
    set32(b, slot, uint32_t(b.size()));
    slot += 4;
    putText(b, "IMPS", 4);
    putText(b, "", 12);
    b.push_back('\0');
    b.push_back(char(64));
    b.push_back(char(1 | 2 | (in.loop ? 0x10 : 0)));
    b.push_back(char(in.volume));
    putText(b, in.name, 26);
    b.push_back(char(1));
    b.push_back('\0');
    put(b, uint32_t(in.sample.size()), 4);
    put(b, in.loop ? in.loopStart : 0, 4);
    put(b, in.loop ? in.loopStart + in.loopLength : 0, 4);
    const double semitones = in.relativeNote + in.finetune / 128.0;
    put(b, uint32_t(std::lround(8363.0 * std::pow(2.0, semitones / 12.0))), 4);
    put(b, 0, 4);
    put(b, 0, 4);
    dataAt.push_back(b.size());
    put(b, 0, 4);
    b.append(4, '\0');
  }
  for (size_t p = 0; p < patterns; ++p) {
    const XMPattern& pattern = song.patterns[p];
    set32(b, slot, uint32_t(b.size()));
    slot += 4;
    std::string packed;
    for (int r = 0; r < pattern.rows; ++r) {
      for (int c = 0; c < song.channels; ++c) {
        const size_t at = size_t(r * song.channels + c);
        if (at >= pattern.cells.size()) continue;
        const XMCell& x = pattern.cells[at];
        const int note = noteOf(x.note);
        int effect = 0, parameter = 0;
        effectOf(x, effect, parameter);
        const int volume = x.volume >= 0x10 && x.volume <= 0x50 ? x.volume - 0x10 : -1;
        const int mask = (note >= 0 ? 1 : 0) | (x.instrument ? 2 : 0) | (volume >= 0 ? 4 : 0) | (effect ? 8 : 0);
        if (!mask) continue;
        packed.push_back(char((c + 1) | 0x80));
        packed.push_back(char(mask));
        if (mask & 1) packed.push_back(char(note));
        if (mask & 2) packed.push_back(char(x.instrument));
        if (mask & 4) packed.push_back(char(volume));
        if (mask & 8) {
          packed.push_back(char(effect));
          packed.push_back(char(parameter));
        }
      }
      packed.push_back('\0');
    }
    put(b, uint32_t(packed.size()), 2);
    put(b, uint32_t(pattern.rows), 2);
    put(b, 0, 4);
    b += packed;
  }
  for (size_t i = 0; i < instruments; ++i) {
    set32(b, dataAt[i], uint32_t(b.size()));
    for (int16_t v : song.instruments[i].sample) put(b, uint16_t(v), 2);
  }
  return b;
}

bool writeITSongs(const std::string& folder, std::string& error) {
  std::vector<XMSong> songs;
  if (!buildSongs(songs, error)) return false;
  for (const XMSong& song : songs) {
    const std::string path = folder + "/" + song.title + ".it";
    twToolMakeFolders(path);
    const std::string bytes = writeIT(song);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f.write(bytes.data(), std::streamsize(bytes.size()))) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace sg
