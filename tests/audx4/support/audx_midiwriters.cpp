/*
 * Builds DLS collections and Standard MIDI Files in memory as byte vectors, which WriteFile can
 * then save. The two formats differ in byte order: the DLS side goes through midiPut16 and
 * midiPut32, low byte first, and the MIDI side through putBE, high byte first. DLS data is built
 * from the inside out, because chunk needs a finished body to know its size, so regions are
 * wrapped before instruments and instruments before the outer RIFF form. For MIDI, the event
 * helpers make single events, MidiTrack turns them into a track body with delta times, and
 * WriteMidi adds the headers.
 */
#include "audx_midiwriters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace audxtest {

namespace {

// Bits above the low 16 are dropped, so a negative int cast to unsigned is stored as its two's
// complement.
void midiPut16(MidiBytes& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void midiPut32(MidiBytes& b, uint32_t v) {
  midiPut16(b, v & 0xFFFF);
  midiPut16(b, v >> 16);
}
void putId(MidiBytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// The size field counts the body without the pad byte. A body of 5 bytes declares 5 but takes 8 +
// 5 + 1 = 14 bytes, which keeps the next chunk on an even offset.
MidiBytes chunk(const char* id, const MidiBytes& body) {
  MidiBytes b;
  putId(b, id);
  midiPut32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
  return b;
}

// The type id is part of the body, so the size covers it. The parts must already be whole chunks
// with their padding.
MidiBytes list(const char* type, const std::vector<MidiBytes>& parts) {
  MidiBytes body;
  putId(body, type);
  for (const MidiBytes& p : parts) body.insert(body.end(), p.begin(), p.end());
  return chunk("LIST", body);
}

// The leading 20 is the size of the fixed fields (4 + 2 + 2 + 4 + 4 + 4), and the 16 inside the
// loop record is likewise its own size. The body is therefore 20 bytes without a loop and 36 with
// one.
MidiBytes wsmp(int unity, int fine, int32_t attenuation, bool loop, uint32_t start, uint32_t length) {
  MidiBytes b;
  midiPut32(b, 20);
  midiPut16(b, static_cast<uint32_t>(unity));
  midiPut16(b, static_cast<uint16_t>(fine));
  midiPut32(b, static_cast<uint32_t>(attenuation));
  midiPut32(b, 0);
  midiPut32(b, loop ? 1 : 0);
  if (loop) {
    midiPut32(b, 16);
    midiPut32(b, 0);
    midiPut32(b, start);
    midiPut32(b, length);
  }
  return chunk("wsmp", b);
}

// The 8 covers only the size and count fields. Each connection then adds 12 bytes: four 16-bit
// words and a signed 32-bit scale.
MidiBytes art1(const std::vector<DlsConn>& conns) {
  MidiBytes b;
  midiPut32(b, 8);
  midiPut32(b, static_cast<uint32_t>(conns.size()));
  for (const DlsConn& c : conns) {
    midiPut16(b, c.source);
    midiPut16(b, c.control);
    midiPut16(b, c.destination);
    midiPut16(b, c.transform);
    midiPut32(b, static_cast<uint32_t>(c.scale));
  }
  return list("lart", {chunk("art1", b)});
}

// The closing zero counts in the INAM size: "sine" declares 5 bytes, and chunk then pads it to 6.
MidiBytes info(const std::string& name) {
  MidiBytes text(name.begin(), name.end());
  text.push_back(0);
  return list("INFO", {chunk("INAM", text)});
}

void putBE(MidiBytes& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Groups of seven bits are collected lowest first and then written in reverse, with the top bit
// set on all but the last byte. 200 becomes 0x81 0x48, and 0 still gives one byte. Five slots are
// enough for 32 bits.
void putVarLen(MidiBytes& b, uint32_t v) {
  unsigned char tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = static_cast<unsigned char>((v & 0x7F) | 0x80);
  while (n) b.push_back(tmp[--n]);
}

}  // namespace

// A colhCount of 0 or more changes only the number declared in colh; the lins list still holds
// every instrument.
MidiBytes WriteDls(const DlsSpec& spec) {
  MidiBytes colh;
  midiPut32(colh, spec.colhCount >= 0 ? static_cast<uint32_t>(spec.colhCount) : static_cast<uint32_t>(spec.instruments.size()));
  std::vector<MidiBytes> instruments;
  for (const DlsInstrumentSpec& in : spec.instruments) {
    MidiBytes insh;
    midiPut32(insh, static_cast<uint32_t>(in.regions.size()));
    midiPut32(insh, in.bank);
    midiPut32(insh, in.program);
    std::vector<MidiBytes> regions;
    for (const DlsRegionSpec& g : in.regions) {
      MidiBytes rgnh, wlnk;
      midiPut16(rgnh, static_cast<uint32_t>(g.keyLow));
      midiPut16(rgnh, static_cast<uint32_t>(g.keyHigh));
      midiPut16(rgnh, 0);
      midiPut16(rgnh, 127);
      midiPut16(rgnh, 0);
      midiPut16(rgnh, static_cast<uint32_t>(g.keyGroup));
      midiPut16(wlnk, 0);
      midiPut16(wlnk, 0);
      midiPut32(wlnk, 1);
      midiPut32(wlnk, g.wave);
      std::vector<MidiBytes> parts = {chunk("rgnh", rgnh)};
      if (g.wsmp) parts.push_back(wsmp(g.unity, g.fine, g.attenuation, false, 0, 0));
      parts.push_back(chunk("wlnk", wlnk));
      if (!g.art.empty()) parts.push_back(art1(g.art));
      regions.push_back(list("rgn ", parts));
    }
    std::vector<MidiBytes> parts = {chunk("insh", insh), list("lrgn", regions)};
    if (!in.art.empty()) parts.push_back(art1(in.art));
    parts.push_back(info(in.name));
    instruments.push_back(list("ins ", parts));
  }
  MidiBytes ptbl;
  // Unlike colhCount, this override also sets how many cues are written, so the table's count and
  // its length agree.
  const size_t cues = spec.ptblCount >= 0 ? static_cast<size_t>(spec.ptblCount) : spec.waves.size();
  midiPut32(ptbl, 8);
  midiPut32(ptbl, static_cast<uint32_t>(cues));
  for (size_t i = 0; i < cues; ++i) midiPut32(ptbl, 0);
  std::vector<MidiBytes> waves;
  for (const DlsWaveSpec& w : spec.waves) {
    MidiBytes fmt;
    const int bytes = w.bits / 8;
    midiPut16(fmt, 1);
    midiPut16(fmt, 1);
    midiPut32(fmt, static_cast<uint32_t>(w.rate));
    // Waves are mono, so one frame is `bytes` long and the byte rate is simply rate times that:
    // 44100 at 16 bits gives 88200.
    midiPut32(fmt, static_cast<uint32_t>(w.rate * bytes));
    midiPut16(fmt, static_cast<uint32_t>(bytes));
    midiPut16(fmt, static_cast<uint32_t>(w.bits));
    std::vector<MidiBytes> parts = {chunk("fmt ", fmt)};
    if (w.wsmp) parts.push_back(wsmp(w.unity, w.fine, 0, w.loop, w.loopStart, w.loopLength));
    parts.push_back(chunk("data", w.data));
    parts.push_back(info(w.name));
    waves.push_back(list("wave", parts));
  }
  MidiBytes body;
  putId(body, "DLS ");
  for (const MidiBytes& p : {chunk("colh", colh), list("lins", instruments), chunk("ptbl", ptbl), list("wvpl", waves)})
    body.insert(body.end(), p.begin(), p.end());
  MidiBytes file;
  putId(file, "RIFF");
  // The RIFF size counts the form type and the chunks, but not the 8 bytes of the RIFF id and the
  // size itself.
  midiPut32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

DlsWaveSpec DlsSineWave(int period, int periods, int unity) {
  DlsWaveSpec w;
  w.name = "sine";
  w.unity = unity;
  const int n = period * periods;
  for (int i = 0; i < n; ++i) {
    const int v = static_cast<int>(std::lround(20000.0 * std::sin(6.283185307179586 * i / period)));
    midiPut16(w.data, static_cast<uint32_t>(static_cast<uint16_t>(v)));
  }
  // The data is a whole number of periods, so the loop end runs into the start without a step. The
  // loop length is in samples, not bytes.
  w.loop = true;
  w.loopStart = 0;
  w.loopLength = static_cast<uint32_t>(n);
  return w;
}

MidiBytes MidiTrack(std::vector<MidiEvent> events) {
  // The stable sort keeps events on the same tick in the caller's order, so a note off listed
  // before a note on stays before it. Sorting also keeps the unsigned tick difference below from
  // wrapping.
  std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  MidiBytes b;
  uint32_t at = 0;
  for (const MidiEvent& e : events) {
    putVarLen(b, e.tick - at);
    at = e.tick;
    b.insert(b.end(), e.bytes.begin(), e.bytes.end());
  }
  // End-of-track has a delta of 0, so the track ends on the tick of its last event.
  b.insert(b.end(), {0x00, 0xFF, 0x2F, 0x00});
  return b;
}

// declaredTracks changes only the count in the header; all given tracks are still written.
MidiBytes WriteMidi(int division, const std::vector<MidiBytes>& tracks, int declaredTracks) {
  MidiBytes b = {'M', 'T', 'h', 'd'};
  putBE(b, 6, 4);
  putBE(b, 1, 2);
  putBE(b, static_cast<uint32_t>(declaredTracks >= 0 ? declaredTracks : static_cast<int>(tracks.size())), 2);
  putBE(b, static_cast<uint32_t>(division), 2);
  for (const MidiBytes& t : tracks) {
    b.insert(b.end(), {'M', 'T', 'r', 'k'});
    putBE(b, static_cast<uint32_t>(t.size()), 4);
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

// The channel is ORed into the status byte, so it must be 0 to 15 or it would change the kind of
// event.
MidiEvent NoteOn(uint32_t tick, int channel, int key, int velocity) {
  return {tick, {static_cast<unsigned char>(0x90 | channel), static_cast<unsigned char>(key), static_cast<unsigned char>(velocity)}};
}
MidiEvent NoteOff(uint32_t tick, int channel, int key) {
  return {tick, {static_cast<unsigned char>(0x80 | channel), static_cast<unsigned char>(key), 64}};
}
// The value is microseconds per quarter note in three bytes: 500000 is stored as 07 A1 20.
MidiEvent Tempo(uint32_t tick, int microseconds) {
  MidiEvent e{tick, {0xFF, 0x51, 0x03}};
  putBE(e.bytes, static_cast<uint32_t>(microseconds), 3);
  return e;
}
MidiEvent Control(uint32_t tick, int channel, int number, int value) {
  return {tick, {static_cast<unsigned char>(0xB0 | channel), static_cast<unsigned char>(number), static_cast<unsigned char>(value)}};
}

bool WriteFile(const std::string& path, const MidiBytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may only reach the disk at the close, so its result counts too. fclose comes
  // first in the expression so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace audxtest
