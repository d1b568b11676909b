// The module writers of the tracker tests, field by field.
#include "audx_modulewriters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audx_codecfixtures.h"

namespace audxtest {

namespace {
// Longer text is cut at `width` and then has no closing zero; shorter text is filled up with
// zeros. An empty text is thus a way to write a blank field.
void PutName(ModuleBytes& b, const char* text, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < std::strlen(text) ? static_cast<unsigned char>(text[i]) : 0);
}
// Only ever grows the buffer; one already past `at` is left alone.
void PadTo(ModuleBytes& b, size_t at) {
  if (b.size() < at) b.resize(at, 0);
}
}  // namespace

// `amplitude` has to fit 16 bits, since the rounded value is cast without clamping.
std::vector<int16_t> SineWave(int length, int period, int amplitude) {
  std::vector<int16_t> out(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i)
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * i / period)));
  return out;
}

// The file has no pointers, so each part is found by its position: the title, 31 sample headers of
// 30 bytes, the order table and the signature come to 1084 bytes, then follow the patterns and the
// sample data.
ModuleBytes ModWriter::write() const {
  static const int kAmiga[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                 428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  // The Amiga period of a 1-based note (note 49 is 428).
  auto periodOf = [](int note) {
    // The note is moved by octaves into the table's range of 60 to 95, and the period is then
    // shifted back by as many octaves. Note 49 gives e = 72 and entry 12, 428. Note 25 gives 48,
    // moves up once and doubles 856 to 1712. Note 73 gives 96, moves down once and halves 214 to
    // 107.
    int e = note + 23, shift = 0;
    while (e < 60) {
      e += 12;
      ++shift;
    }
    while (e > 95) {
      e -= 12;
      --shift;
    }
    const int p = kAmiga[e - 60];
    return shift >= 0 ? p << shift : p >> -shift;
  };
  ModuleBytes b;
  PutName(b, "test song", 20);
  for (int i = 0; i < 31; ++i) {
    // All 31 headers must be present, so slots without a sample get an empty one with length 0 and
    // a loop length of one word.
    const ModSample* s = i < static_cast<int>(samples.size()) ? &samples[static_cast<size_t>(i)] : nullptr;
    PutName(b, "", 22);
    // Lengths are stored in words, so sample data needs an even number of bytes: the loop at the
    // end writes every byte, and an odd one would shift the samples after it.
    PutBE(b, s ? static_cast<uint32_t>(s->data.size() / 2) : 0, 2);
    b.push_back(s ? static_cast<unsigned char>(s->finetune) : 0);
    b.push_back(s ? static_cast<unsigned char>(s->volume) : 0);
    PutBE(b, s ? static_cast<uint32_t>(s->loopStartWords) : 0, 2);
    PutBE(b, s ? static_cast<uint32_t>(s->loopLengthWords) : 1, 2);
  }
  b.push_back(static_cast<unsigned char>(orders.size()));
  b.push_back(127);
  for (int i = 0; i < 128; ++i)
    b.push_back(i < static_cast<int>(orders.size()) ? static_cast<unsigned char>(orders[static_cast<size_t>(i)]) : 0);
  PutName(b, signature.c_str(), 4);
  for (const std::vector<ModCell>& p : patterns)
    for (const ModCell& c : p) {
      const int period = c.note ? periodOf(c.note) : 0;
      // The sample number is split over two bytes, its high nibble sharing a byte with the top
      // four bits of the 12-bit period. Sample 0x12, period 428 (0x1AC), effect 0xC and parameter
      // 0x20 become 11 AC 2C 20.
      b.push_back(static_cast<unsigned char>((c.sample & 0xF0) | ((period >> 8) & 0x0F)));
      b.push_back(static_cast<unsigned char>(period & 0xFF));
      b.push_back(static_cast<unsigned char>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
      b.push_back(static_cast<unsigned char>(c.parameter));
    }
  for (const ModSample& s : samples)
    for (int8_t v : s.data) b.push_back(static_cast<unsigned char>(v));
  return b;
}

S3MWriter::S3MWriter() {
  // The first four channels get 0, 9, 2 and 11, so they alternate between the left (0 to 7) and
  // right (8 to 15) settings. 255 marks the others as unused.
  for (int i = 0; i < 32; ++i) settings[i] = i < 4 ? static_cast<uint8_t>(i % 2 ? 8 + i : i) : 255;
}

// Positions are known only as the blocks are laid down, so the pointer table and the sample
// headers are reserved as zeros first and filled in later. The sample data comes last, after the
// patterns.
ModuleBytes S3MWriter::write() const {
  ModuleBytes b;
  PutName(b, "test s3m", 28);
  b.push_back(0x1A);
  b.push_back(16);
  PutLE(b, 0, 2);
  PutLE(b, static_cast<uint32_t>(orders.size()), 2);
  PutLE(b, static_cast<uint32_t>(samples.size()), 2);
  PutLE(b, static_cast<uint32_t>(patterns.size()), 2);
  PutLE(b, static_cast<uint32_t>(flags), 2);
  PutLE(b, 0x1320, 2);
  PutLE(b, 2, 2);
  PutText(b, "SCRM");
  b.push_back(static_cast<unsigned char>(globalVolume));
  b.push_back(static_cast<unsigned char>(speed));
  b.push_back(static_cast<unsigned char>(tempo));
  b.push_back(stereo ? 0xB0 : 0x30);
  b.push_back(0);
  b.push_back(0);
  PadTo(b, 64);
  for (uint8_t s : settings) b.push_back(s);
  for (int o : orders) b.push_back(static_cast<unsigned char>(o));
  const size_t pointers = b.size();
  b.resize(b.size() + 2 * (samples.size() + patterns.size()), 0);
  // Pointers count units of 16 bytes, so each block they name has to start on such a boundary. A
  // size of 97 is padded to 112, and one already on a boundary stays as it is.
  auto align = [&] { PadTo(b, (b.size() + 15) / 16 * 16); };
  std::vector<size_t> headerAt;
  for (size_t i = 0; i < samples.size(); ++i) {
    align();
    // The header's place is remembered because its contents include the position of the sample
    // data, which is not known until the patterns are written.
    headerAt.push_back(b.size());
    b[pointers + 2 * i] = static_cast<unsigned char>((b.size() / 16) & 0xFF);
    b[pointers + 2 * i + 1] = static_cast<unsigned char>((b.size() / 16) >> 8);
    b.resize(b.size() + 80, 0);
  }
  for (size_t p = 0; p < patterns.size(); ++p) {
    align();
    const size_t at = b.size();
    b[pointers + 2 * (samples.size() + p)] = static_cast<unsigned char>((at / 16) & 0xFF);
    b[pointers + 2 * (samples.size() + p) + 1] = static_cast<unsigned char>((at / 16) >> 8);
    PutLE(b, 0, 2);
    for (int row = 0; row < 64; ++row) {
      for (int ch = 0; ch < 32; ++ch) {
        const S3MCell& c = patterns[p][static_cast<size_t>(row * 32 + ch)];
        // The low five bits hold the channel and the top three say which fields follow. A cell on
        // channel 2 with only a volume is written as 0x42 and the volume byte.
        unsigned char w = static_cast<unsigned char>(ch);
        // Note and instrument share one flag, so an instrument alone is written with note 255,
        // which means no note.
        if (c.note != 255 || c.instrument) w |= 0x20;
        if (c.volume >= 0) w |= 0x40;
        if (c.effect) w |= 0x80;
        // An empty cell takes no bytes. A parameter without an effect counts as empty too.
        if (w == ch) continue;
        b.push_back(w);
        if (w & 0x20) {
          b.push_back(static_cast<unsigned char>(c.note));
          b.push_back(static_cast<unsigned char>(c.instrument));
        }
        if (w & 0x40) b.push_back(static_cast<unsigned char>(c.volume));
        if (w & 0x80) {
          b.push_back(static_cast<unsigned char>(c.effect));
          b.push_back(static_cast<unsigned char>(c.parameter));
        }
      }
      // Zero ends the row. It can't be confused with channel 0, since a cell that is written has
      // at least one flag bit set.
      b.push_back(0);
    }
  }
  for (size_t i = 0; i < samples.size(); ++i) {
    align();
    const size_t data = b.size() / 16;
    const S3MSample& s = samples[i];
    ModuleBytes h;
    h.push_back(1);
    PutName(h, "", 12);
    // The position in 16-byte units is split with its top byte first and the low 16 bits after it:
    // unit 0x1234 is stored as 00 34 12.
    h.push_back(static_cast<unsigned char>(data >> 16));
    PutLE(h, static_cast<uint32_t>(data & 0xFFFF), 2);
    PutLE(h, static_cast<uint32_t>(s.data.size()), 4);
    PutLE(h, static_cast<uint32_t>(s.loopStart), 4);
    PutLE(h, static_cast<uint32_t>(s.loopEnd), 4);
    h.push_back(static_cast<unsigned char>(s.volume));
    h.push_back(0);
    h.push_back(0);
    h.push_back(s.loop ? 1 : 0);
    PutLE(h, static_cast<uint32_t>(s.c2spd), 4);
    // The fields so far take 36 bytes; these 12, the name's 28 and the 4-byte tag bring the header
    // to exactly the 80 reserved for it.
    h.resize(h.size() + 12, 0);
    PutName(h, "sample", 28);
    PutText(h, "SCRS");
    std::copy(h.begin(), h.end(), b.begin() + static_cast<long>(headerAt[i]));
    b.insert(b.end(), s.data.begin(), s.data.end());
  }
  return b;
}

// Set `channels` before calling this, because it fixes the size of the new pattern. `rows` and
// `patterns` grow together, as write() reads both by the same index.
int XMWriter::addPattern(int n) {
  rows.push_back(n);
  patterns.emplace_back(static_cast<size_t>(n * channels));
  return static_cast<int>(patterns.size()) - 1;
}

ModuleBytes XMWriter::write() const {
  ModuleBytes b;
  PutText(b, "Extended Module: ");
  PutName(b, "test xm", 20);
  b.push_back(0x1A);
  PutName(b, "writer", 20);
  PutLE(b, 0x104, 2);
  // The header size counts from this field itself: 4 bytes, eight 16-bit words and the 256 orders
  // make 276.
  PutLE(b, 276, 4);
  PutLE(b, static_cast<uint32_t>(orders.size()), 2);
  PutLE(b, static_cast<uint32_t>(restart), 2);
  PutLE(b, static_cast<uint32_t>(channels), 2);
  PutLE(b, static_cast<uint32_t>(patterns.size()), 2);
  PutLE(b, static_cast<uint32_t>(instruments.size()), 2);
  PutLE(b, linear ? 1 : 0, 2);
  PutLE(b, static_cast<uint32_t>(speed), 2);
  PutLE(b, static_cast<uint32_t>(tempo), 2);
  for (int i = 0; i < 256; ++i)
    b.push_back(i < static_cast<int>(orders.size()) ? static_cast<unsigned char>(orders[static_cast<size_t>(i)]) : 0);
  for (size_t p = 0; p < patterns.size(); ++p) {
    ModuleBytes packed;
    for (const XMCell& c : patterns[p]) {
      // The top bit marks a packed cell and the low five tell which fields follow. Zero fields are
      // left out, so note 49 with instrument 1 becomes 83 31 01, while an empty cell still costs
      // the byte 0x80.
      unsigned char m = 0x80;
      if (c.note) m |= 1;
      if (c.instrument) m |= 2;
      if (c.volume) m |= 4;
      if (c.effect) m |= 8;
      if (c.parameter) m |= 16;
      packed.push_back(m);
      if (c.note) packed.push_back(static_cast<unsigned char>(c.note));
      if (c.instrument) packed.push_back(static_cast<unsigned char>(c.instrument));
      if (c.volume) packed.push_back(static_cast<unsigned char>(c.volume));
      if (c.effect) packed.push_back(static_cast<unsigned char>(c.effect));
      if (c.parameter) packed.push_back(static_cast<unsigned char>(c.parameter));
    }
    // The 9 is the pattern header's own length (4 + 1 + 2 + 2); the packed data is counted
    // separately.
    PutLE(b, 9, 4);
    b.push_back(0);
    PutLE(b, static_cast<uint32_t>(rows[p]), 2);
    PutLE(b, static_cast<uint32_t>(packed.size()), 2);
    b.insert(b.end(), packed.begin(), packed.end());
  }
  for (const XMInstrument& in : instruments) {
    PutLE(b, 263, 4);
    PutName(b, "instrument", 22);
    b.push_back(0);
    PutLE(b, 1, 2);
    PutLE(b, 40, 4);
    // The 96 zeros are the note map: every note plays sample 0, the only one an instrument has
    // here.
    b.resize(b.size() + 96, 0);
    // Both envelopes take twelve slots whatever they hold. Use at most twelve points: more would
    // be dropped here but still counted in the size bytes below.
    for (const XMEnvelope* e : {&in.volumeEnvelope, &in.panEnvelope})
      for (int i = 0; i < 12; ++i) {
        const bool has = i < static_cast<int>(e->points.size());
        PutLE(b, has ? static_cast<uint32_t>(e->points[static_cast<size_t>(i)].first) : 0, 2);
        PutLE(b, has ? static_cast<uint32_t>(e->points[static_cast<size_t>(i)].second) : 0, 2);
      }
    b.push_back(static_cast<unsigned char>(in.volumeEnvelope.points.size()));
    b.push_back(static_cast<unsigned char>(in.panEnvelope.points.size()));
    for (const XMEnvelope* e : {&in.volumeEnvelope, &in.panEnvelope}) {
      b.push_back(static_cast<unsigned char>(e->sustain));
      b.push_back(static_cast<unsigned char>(e->loopStart));
      b.push_back(static_cast<unsigned char>(e->loopEnd));
    }
    b.push_back(static_cast<unsigned char>(in.volumeEnvelope.type));
    b.push_back(static_cast<unsigned char>(in.panEnvelope.type));
    b.push_back(static_cast<unsigned char>(in.vibratoType));
    b.push_back(static_cast<unsigned char>(in.vibratoSweep));
    b.push_back(static_cast<unsigned char>(in.vibratoDepth));
    b.push_back(static_cast<unsigned char>(in.vibratoRate));
    PutLE(b, static_cast<uint32_t>(in.fadeOut), 2);
    b.resize(b.size() + 22, 0);  // to the header size of 263
    const int width = in.sixteen ? 2 : 1;
    ModuleBytes data;
    // rawData goes into the file as given, without delta coding.
    if (!in.rawData.empty()) {
      data = in.rawData;
    } else {
      int previous = 0;
      for (int16_t v : in.data) {
        // Samples are stored as differences from the one before, kept to the sample's width. In 8
        // bits, going from 127 to -128 gives -255, stored as 1, and a reader's wrapping sum
        // arrives at -128 again.
        const int d = in.sixteen ? v - previous : static_cast<int8_t>(v) - static_cast<int8_t>(previous);
        previous = v;
        data.push_back(static_cast<unsigned char>(d & 0xFF));
        if (in.sixteen) data.push_back(static_cast<unsigned char>((d >> 8) & 0xFF));
      }
    }
    // Length and loop points are stored in bytes while the instrument gives its loop in frames,
    // hence the factor: 512 frames of 16 bits become 1024.
    PutLE(b, static_cast<uint32_t>(data.size()), 4);
    PutLE(b, static_cast<uint32_t>(in.loopStart * width), 4);
    PutLE(b, static_cast<uint32_t>(in.loopLength * width), 4);
    b.push_back(static_cast<unsigned char>(in.volume));
    b.push_back(static_cast<unsigned char>(static_cast<int8_t>(in.finetune)));
    b.push_back(static_cast<unsigned char>(in.loopKind | (in.sixteen ? 0x10 : 0)));
    b.push_back(static_cast<unsigned char>(in.pan));
    b.push_back(static_cast<unsigned char>(static_cast<int8_t>(in.relativeNote)));
    b.push_back(0);
    PutName(b, "sample", 22);
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

namespace {
// A linear congruential generator in wrapping unsigned arithmetic, so a seed gives the same song
// on every run. next(n) returns 0 to n - 1, needs n above 0, and uses the upper half of the state
// because the low bits repeat quickly. From state 1 the upper half is 16838, so next(10) is 8.
struct Sequence {
  unsigned int state;
  int next(int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<unsigned int>(n));
  }
};
// A looping 8-bit sine: `period` samples per cycle, peak `amplitude`.
std::vector<int8_t> Sine8(int length, int period, int amplitude) {
  // Taking the phase from i % period makes every cycle identical to the byte, so a loop of whole
  // cycles has no seam.
  std::vector<int8_t> d(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i)
    d[static_cast<size_t>(i)] = static_cast<int8_t>(std::lround(amplitude * std::sin(2 * M_PI * (i % period) / period)));
  return d;
}
// An effect and parameter for a cell: mostly none, else one of the common ones.
// `allowed` masks the kinds by bit (1 arpeggio, 2 and 4 portamento up and
// down, 8 vibrato, 16 volume slide, 32 set volume).
std::pair<int, int> CommonEffect(Sequence& r, int allowed) {
  const int k = r.next(10);
  // A kind that is masked out returns before its parameter is drawn. A different mask can
  // therefore change the notes that follow too, not just the effects.
  if (k < 6 && !(allowed & (1 << k))) return {0, 0};
  switch (k) {
    case 0: return {0x0, 0x37};
    case 1: return {0x1, 1 + r.next(4)};
    case 2: return {0x2, 1 + r.next(4)};
    case 3: return {0x4, 0x44 + r.next(3)};
    case 4: return {0xA, r.next(2) ? 0x02 : 0x20};
    case 5: return {0xC, 16 + r.next(48)};
    default: return {0, 0};
  }
}
}  // namespace

ModuleBytes GeneratedMod(unsigned int seed, int effects) {
  Sequence r{seed};
  ModWriter m;
  // The loop is given in words: 128 words are all 256 bytes, or eight cycles of 32 samples.
  m.samples.push_back({Sine8(256, 32, 100), 0, 64, 0, 128});
  m.samples.push_back({Sine8(256, 32, 70), 0, 48, 0, 128});
  m.samples.push_back({Sine8(256, 32, 85), 0, 56, 0, 128});
  m.patterns.assign(3, std::vector<ModCell>(256));
  m.orders = {0, 1, 2, 1};
  for (int p = 0; p < 3; ++p)
    for (int row = 0; row < 64; ++row)
      for (int ch = 0; ch < 4; ++ch) {
        ModCell& c = m.at(p, row, ch);
        // A quarter of the cells get a note. Each channel has its own range of nine, from 30 to 38
        // on channel 0 up to 57 to 65 on channel 3.
        if (r.next(4) == 0) {
          // Arpeggios stay inside the period table.
          c.note = 30 + 9 * ch + r.next(9);
          c.sample = 1 + r.next(3);
        }
        const std::pair<int, int> e = CommonEffect(r, effects);
        c.effect = e.first;
        c.parameter = e.second;
        // A tone portamento keeps the playing sample: players differ on
        // whether a sample number beside it swaps the sample.
        if (c.note && r.next(6) == 0) {
          // This replaces whatever CommonEffect gave the cell. The draw deciding it is made only
          // for cells with a note, so the order of the two tests is part of the sequence.
          c.effect = 3;
          c.parameter = 8;
          c.sample = 0;
        }
      }
  return m.write();
}

ModuleBytes GeneratedS3M(unsigned int seed, int effects) {
  Sequence r{seed};
  S3MWriter w;
  // The index of a letter is also its bit in `effects`: J is 1, E 2, F 4, H 8 and D 16. The
  // closing 0 stands for no effect.
  const int letters[] = {10, 5, 6, 8, 4, 0};  // J, E, F, H, D
  auto toUnsigned = [](const std::vector<int8_t>& d) {
    std::vector<uint8_t> u;
    // Shifts signed samples to unsigned ones with silence at 128: -100 becomes 28.
    for (int8_t v : d) u.push_back(static_cast<uint8_t>(v + 128));
    return u;
  };
  w.samples.push_back({toUnsigned(Sine8(256, 32, 100)), 8363, 64, true, 0, 256});
  w.samples.push_back({toUnsigned(Sine8(256, 32, 70)), 8363, 48, true, 0, 256});
  w.patterns.assign(2, std::vector<S3MCell>(64 * 32));
  w.orders = {0, 1, 0};
  for (int p = 0; p < 2; ++p)
    for (int row = 0; row < 64; ++row)
      for (int ch = 0; ch < 4; ++ch) {
        S3MCell& c = w.at(p, row, ch);
        if (r.next(4) == 0) {
          const int n = 48 + 6 * ch + r.next(6);
          // The octave goes in the high nibble and the semitone in the low one: 50 is octave 4,
          // semitone 2, stored as 0x42.
          c.note = ((n / 12) << 4) | (n % 12);
          c.instrument = 1 + r.next(2);
        }
        if (r.next(5) == 0) c.volume = 20 + r.next(44);
        const int k = r.next(6);
        const int e = letters[k];
        // The mask is tested after the draw, so unlike in GeneratedMod it removes effects without
        // changing the notes or volumes.
        if (e && r.next(3) == 0 && (effects & (1 << k))) {
          c.effect = e;
          c.parameter = e == 10 ? 0x47 : e == 8 ? 0x43 : e == 4 ? 0x03 : 2;
        }
      }
  return w.write();
}

ModuleBytes GeneratedXM(unsigned int seed, int channels, bool linear, int effects) {
  Sequence r{seed};
  XMWriter x;
  x.channels = channels;
  x.linear = linear;
  // The row counts have to match the pattern sizes set on the next line, since write() stores them
  // without checking.
  x.rows = {64, 64};
  x.patterns.assign(2, std::vector<XMCell>(static_cast<size_t>(64 * channels)));
  x.orders = {0, 1, 0};
  XMInstrument a;
  a.data = SineWave(512, 32, 16000);
  a.sixteen = true;
  a.loopKind = 1;
  a.loopLength = 512;
  a.volumeEnvelope = {{{0, 64}, {8, 40}, {40, 20}, {80, 0}}, 1, 0, 0, 0};
  a.fadeOut = 256;
  // The second instrument starts as a copy, so it keeps the 16-bit format, the loop and the
  // fade-out; only the waveform, envelope and pan differ.
  XMInstrument b = a;
  b.data = SineWave(512, 32, 11000);
  b.volumeEnvelope = {{{0, 0}, {2, 64}, {10, 48}, {30, 48}}, 3, 2, 0, 0};
  b.pan = 64;
  x.instruments = {a, b};
  for (int p = 0; p < 2; ++p)
    for (int row = 0; row < 64; ++row)
      for (int ch = 0; ch < channels; ++ch) {
        XMCell& c = x.at(p, row, ch);
        if (r.next(4) == 0) {
          // One note in eight is a key off (97), written without an instrument. The others lie in
          // a range of six per channel, from 37 to 42 on channel 0 to 79 to 84 on channel 7, and
          // ch % 8 starts over from there.
          c.note = r.next(8) == 0 ? 97 : 37 + 6 * (ch % 8) + r.next(6);
          if (c.note != 97) c.instrument = 1 + r.next(2);
        }
        // Gives 0x10 to 0x50, the volume column's codes for volumes 0 to 64.
        if (r.next(6) == 0) c.volume = 0x10 + r.next(65);
        const std::pair<int, int> e = CommonEffect(r, effects);
        // An arpeggio is effect 0 with a parameter, so write() stores only the parameter for it,
        // under its own flag.
        c.effect = e.first;
        c.parameter = e.second;
      }
  return x.write();
}

}  // namespace audxtest
