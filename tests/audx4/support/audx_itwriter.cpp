/*
 * Builds Impulse Tracker modules in memory, so that tests need no module files. A test fills the
 * writer's public fields, and write() lays them out as header, orders, offset table, instruments,
 * sample headers, patterns and sample data. The table is first written as zeros, and each entry is
 * patched once its block's position is known, so the table and the blocks must keep the same
 * order. Separate helpers make an echo plugin block and length-prefixed packed bits, and
 * GeneratedIT uses the writer to make a repeatable song from a seed.
 */
#include "audx_itwriter.h"

#include <cstring>

namespace audxtest {

namespace {

void put8(ModuleBytes& b, int v) { b.push_back(static_cast<unsigned char>(v & 0xFF)); }
// Low byte first. Only the low 16 bits are kept, so negative samples come out in two's complement:
// -2 becomes FE FF.
void put16(ModuleBytes& b, int v) {
  put8(b, v);
  put8(b, v >> 8);
}
void put32(ModuleBytes& b, unsigned int v) {
  put16(b, static_cast<int>(v & 0xFFFF));
  put16(b, static_cast<int>(v >> 16));
}
// Writes exactly n bytes, cutting a long string and padding a short one with zeros, so the fields
// behind it never shift.
void putText(ModuleBytes& b, const std::string& s, size_t n) {
  for (size_t i = 0; i < n; ++i) b.push_back(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
}
// Overwrites four bytes that are already there and adds none.
void set32(ModuleBytes& b, size_t at, unsigned int v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}
void putFloat(ModuleBytes& b, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  put32(b, bits);
}

// Takes 82 bytes whatever the node count: 6 of header, 25 slots of 3 and a closing zero. Nodes are
// given as tick and value but stored value first, so {8, 40} becomes 28 08 00. At most 25 nodes
// fit.
void putEnvelope(ModuleBytes& b, const ITEnvelopeSpec& e) {
  put8(b, e.flags);
  put8(b, static_cast<int>(e.nodes.size()));
  put8(b, e.loopStart);
  put8(b, e.loopEnd);
  put8(b, e.sustainStart);
  put8(b, e.sustainEnd);
  for (size_t i = 0; i < 25; ++i) {
    const std::pair<int, int> n = i < e.nodes.size() ? e.nodes[i] : std::pair<int, int>{0, 0};
    put8(b, n.second);
    put16(b, n.first);
  }
  put8(b, 0);
}

// Note and volume use a negative number for "none", because 0 is a real value for both.
bool hasContent(const ITCell& c) { return c.note >= 0 || c.instrument || c.volume >= 0 || c.effect || c.parameter; }

}  // namespace

ITWriter::ITWriter() {
  std::memset(pan, 32, sizeof pan);
  std::memset(volume, 64, sizeof volume);
}

// The three vectors grow together and share one index, which is returned.
int ITWriter::addPattern(int n) {
  rows.push_back(n);
  patterns.emplace_back(static_cast<size_t>(n) * 64);
  emptyPattern.push_back(false);
  return static_cast<int>(patterns.size()) - 1;
}

ModuleBytes ITWriter::write() const {
  ModuleBytes b;
  putText(b, "IMPM", 4);
  putText(b, name, 26);
  put16(b, 0x1004);
  put16(b, static_cast<int>(orders.size()));
  put16(b, static_cast<int>(instruments.size()));
  put16(b, static_cast<int>(samples.size()));
  put16(b, static_cast<int>(patterns.size()));
  put16(b, 0x0214);
  put16(b, compatible);
  // The bit of value 4 turns on instrument mode. Without it, the instrument numbers in the cells
  // would pick samples directly.
  put16(b, flags | (instruments.empty() ? 0 : 4));
  put16(b, special);
  put8(b, globalVolume);
  put8(b, mixVolume);
  put8(b, speed);
  put8(b, tempo);
  put8(b, 128);
  put8(b, 0);
  put16(b, 0);
  put32(b, 0);
  put32(b, 0);
  for (uint8_t p : pan) put8(b, p);
  for (uint8_t v : volume) put8(b, v);
  for (int o : orders) put8(b, o);
  // Two instruments, two samples and two patterns take 24 bytes here: instrument offsets at +0 and
  // +4, samples at +8 and +12, patterns at +16 and +20.
  const size_t tables = b.size();
  for (size_t i = 0; i < instruments.size() + samples.size() + patterns.size(); ++i) put32(b, 0);
  if (special & 2) put16(b, 0);
  b.insert(b.end(), extension.begin(), extension.end());
  size_t slot = tables;
  for (const ITInstrumentSpec& in : instruments) {
    set32(b, slot, static_cast<unsigned int>(b.size()));
    slot += 4;
    putText(b, "IMPI", 4);
    putText(b, "", 12);
    put8(b, 0);
    put8(b, in.newNoteAction);
    put8(b, in.duplicateType);
    put8(b, in.duplicateAction);
    put16(b, in.fadeOut);
    put8(b, in.pitchPanSeparation);
    put8(b, in.pitchPanCentre);
    put8(b, in.globalVolume);
    put8(b, in.defaultPan);
    put8(b, 0);
    put8(b, 0);
    put16(b, 0x214);
    put8(b, 1);
    put8(b, 0);
    putText(b, "instrument", 26);
    put8(b, in.cutoff);
    put8(b, in.resonance);
    put8(b, in.midiChannel);
    put8(b, 0);
    put16(b, 0);
    for (int n = 0; n < 120; ++n) {
      // A map that isn't empty must hold all 120 pairs. An empty one plays each note at its own
      // pitch with the instrument's one sample.
      if (!in.map.empty()) {
        put8(b, in.map[static_cast<size_t>(n)].first);
        put8(b, in.map[static_cast<size_t>(n)].second);
      } else {
        put8(b, n);
        put8(b, in.sample);
      }
    }
    putEnvelope(b, in.volume);
    putEnvelope(b, in.pan);
    putEnvelope(b, in.pitch);
    putText(b, "", 4);
  }
  std::vector<size_t> dataSlot;
  for (const ITSampleSpec& s : samples) {
    set32(b, slot, static_cast<unsigned int>(b.size()));
    slot += 4;
    // The length counts frames, so 2000 stereo values make 1000. Stored bytes are written as they
    // are and don't reveal their frame count, so the spec has to give it.
    const int frames = s.stored.empty() ? static_cast<int>(s.data.size()) / (s.stereo ? 2 : 1) : s.frames;
    putText(b, "IMPS", 4);
    putText(b, "", 12);
    put8(b, 0);
    put8(b, s.globalVolume);
    put8(b, 1 | (s.sixteen ? 2 : 0) | (s.stereo ? 4 : 0) | (s.compressed ? 8 : 0) | (s.loop ? 0x10 : 0) |
                (s.pingPong ? 0x40 : 0));
    put8(b, s.volume);
    putText(b, "sample", 26);
    put8(b, s.convert);
    put8(b, s.defaultPan);
    put32(b, static_cast<unsigned int>(frames));
    put32(b, static_cast<unsigned int>(s.loopBegin));
    put32(b, static_cast<unsigned int>(s.loopEnd));
    put32(b, static_cast<unsigned int>(s.c5));
    put32(b, 0);
    put32(b, 0);
    // Sample data comes after the patterns, so the place of its offset is kept until the last loop
    // can fill it in.
    dataSlot.push_back(b.size());
    put32(b, 0);
    put8(b, s.vibratoSpeed);
    put8(b, s.vibratoDepth);
    put8(b, s.vibratoSweep);
    put8(b, s.vibratoWave);
  }
  for (size_t p = 0; p < patterns.size(); ++p) {
    if (emptyPattern[p]) {
      // The offset stays 0, which the format reads as an empty pattern of 64 rows. The slot still
      // moves on, or later patterns would land in the wrong entry.
      slot += 4;
      continue;
    }
    set32(b, slot, static_cast<unsigned int>(b.size()));
    slot += 4;
    ModuleBytes packed;
    const int n = rows[p];
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < 64; ++c) {
        const ITCell& cell = patterns[p][static_cast<size_t>(r * 64 + c)];
        if (!hasContent(cell)) continue;
        const int mask = (cell.note >= 0 ? 1 : 0) | (cell.instrument ? 2 : 0) | (cell.volume >= 0 ? 4 : 0) |
                         (cell.effect || cell.parameter ? 8 : 0);
        // Channels count from 1, and the high bit says that a mask byte follows. Note 60 with
        // instrument 1 on the first channel packs as 81 03 3C 01. Sending the mask each time means
        // no cell depends on an earlier one.
        put8(packed, (c + 1) | 0x80);
        put8(packed, mask);
        if (mask & 1) put8(packed, cell.note);
        if (mask & 2) put8(packed, cell.instrument);
        if (mask & 4) put8(packed, cell.volume);
        if (mask & 8) {
          put8(packed, cell.effect);
          put8(packed, cell.parameter);
        }
      }
      // A zero ends the row, so a row without content takes one byte.
      put8(packed, 0);
    }
    // The length field has 16 bits, so the packed rows must stay below 65536 bytes.
    put16(b, static_cast<int>(packed.size()));
    put16(b, n);
    put32(b, 0);
    b.insert(b.end(), packed.begin(), packed.end());
  }
  for (size_t i = 0; i < samples.size(); ++i) {
    const ITSampleSpec& s = samples[i];
    set32(b, dataSlot[i], static_cast<unsigned int>(b.size()));
    if (!s.stored.empty()) {
      b.insert(b.end(), s.stored.begin(), s.stored.end());
      continue;
    }
    // Values are written in the order given, so a stereo spec must already be arranged as the
    // format wants. For 8-bit samples only the low byte survives.
    for (int16_t v : s.data) {
      if (s.sixteen)
        put16(b, v);
      else
        put8(b, v);
    }
  }
  return b;
}

std::vector<unsigned char> ITEchoBlock(int slot, unsigned int inputRouting, float mix, float feedback, float left,
                                       float right, float panDelay) {
  ModuleBytes b;
  putText(b, "FX", 2);
  put8(b, '0' + slot / 10);
  put8(b, '0' + slot % 10);
  // The size counts what follows it: 128 bytes of description, the 4-byte length of the settings
  // and 24 bytes of settings make 156.
  put32(b, 156);
  put32(b, 0x45636F00);
  put32(b, 0);
  put32(b, inputRouting);
  put32(b, 0);
  for (int i = 0; i < 4; ++i) put32(b, 0);
  putText(b, "echo", 32);
  putText(b, "Echo", 64);
  put32(b, 24);
  put32(b, 0);
  putFloat(b, mix);
  putFloat(b, feedback);
  putFloat(b, left);
  putFloat(b, right);
  putFloat(b, panDelay);
  return b;
}

// Bits fill each byte from the lowest up, and a new byte starts at every eighth bit. Putting 5 in
// 3 bits and then 3 in 2 bits gives 0x1D.
void ITBitWriter::put(unsigned int value, int width) {
  for (int i = 0; i < width; ++i, ++bits) {
    if ((bits & 7) == 0) block.push_back(0);
    if ((value >> i) & 1) block.back() = static_cast<unsigned char>(block.back() | (1 << (bits & 7)));
  }
}

// Writes the block behind its 16-bit length and resets, so the next one starts on a fresh byte. A
// block must stay below 65536 bytes.
void ITBitWriter::flush(std::vector<unsigned char>& out) {
  out.push_back(static_cast<unsigned char>(block.size() & 0xFF));
  out.push_back(static_cast<unsigned char>(block.size() >> 8));
  out.insert(out.end(), block.begin(), block.end());
  block.clear();
  bits = 0;
}

ModuleBytes GeneratedIT(unsigned int seed, int channels, bool filter) {
  unsigned int state = seed * 2654435761u + 1;
  // Draws from 0 to n - 1, using the upper bits because the low bits of such a generator repeat
  // quickly. Each draw moves the shared state, so adding or reordering one changes the rest of the
  // song.
  auto next = [&](unsigned int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % n);
  };
  ITWriter w;
  w.rows = {64, 64};
  w.patterns.assign(2, std::vector<ITCell>(64 * 64));
  w.emptyPattern = {false, false};
  w.orders = {0, 1, 0};
  w.mixVolume = 48;
  // Channels in use alternate between 16 and 48, left and right of the centre at 32. The high bit
  // switches the others off.
  for (int c = 0; c < 64; ++c) w.pan[c] = static_cast<uint8_t>(c < channels ? (c % 2 ? 48 : 16) : 0x80 | 32);
  ITSampleSpec a;
  a.data = SineWave(512, 64, 16000);
  a.sixteen = true;
  a.loop = true;
  a.loopEnd = 512;
  ITSampleSpec b = a;
  // A square wave with a period of 64, so the 512-frame loop holds 8 whole periods and joins
  // without a break.
  for (size_t i = 0; i < b.data.size(); ++i) b.data[i] = static_cast<int16_t>((i % 64) < 32 ? 9000 : -9000);
  w.samples = {a, b};
  ITInstrumentSpec ia;
  // Action 3 fades the old note when a new one starts, so voices overlap.
  ia.newNoteAction = 3;
  ia.fadeOut = 64;
  ia.volume = {1, {{0, 64}, {8, 40}, {40, 20}, {80, 0}}};
  ITInstrumentSpec ib = ia;
  ib.sample = 2;
  // The sustain loop starts and ends at node 2, which holds the level at 48 from tick 10 until the
  // note is released.
  ib.volume = {1 | 4, {{0, 0}, {2, 64}, {10, 48}, {30, 48}}, 0, 0, 2, 2};
  if (filter) {
    // The high bit enables the value in the low seven. Both instruments are set, as ib was copied
    // earlier, and before they are copied into the writer.
    ia.cutoff = 0x80 | 100;
    ib.cutoff = 0x80 | 80;
    ib.resonance = 0x80 | 16;
  }
  w.instruments = {ia, ib};
  for (int p = 0; p < 2; ++p)
    for (int row = 0; row < 64; ++row)
      for (int ch = 0; ch < channels; ++ch) {
        ITCell& c = w.at(p, row, ch);
        if (next(4) == 0) {
          // One note in eight is a note-off, 255, which gets no instrument. The others stay in an
          // octave set by the channel: 36 to 47 on channel 0, 84 to 95 on channel 4.
          c.note = next(8) == 0 ? 255 : 36 + 12 * (ch % 5) + next(12);
          if (c.note != 255) c.instrument = 1 + next(2);
        }
        if (next(6) == 0) c.volume = next(65);
        if (next(10) == 0) {
          // Effect 4 is the volume slide, where 0x02 slides down and 0x20 up.
          c.effect = 4;
          c.parameter = next(2) ? 0x02 : 0x20;
        }
      }
  return w.write();
}

}  // namespace audxtest
