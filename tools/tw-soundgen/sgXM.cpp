// Writes XM songs field by field.
#include "sgXM.h"

#include <algorithm>
#include <cmath>

namespace sg {

void put(std::string& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
}
void putText(std::string& b, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? text[i] : '\0');
}

std::string writeXM(const XMSong& song) {
  std::string b;
  putText(b, "Extended Module: ", 17);
  putText(b, song.title, 20);
  b.push_back('\x1A');
  putText(b, "tw-soundgen", 20);
  put(b, 0x0104, 2);
  put(b, 276, 4);
  put(b, uint32_t(song.orders.size()), 2);
  put(b, uint32_t(song.restart), 2);
  put(b, uint32_t(song.channels), 2);
  put(b, uint32_t(song.patterns.size()), 2);
  put(b, uint32_t(song.instruments.size()), 2);
  put(b, 1, 2);  // linear frequency table
  put(b, uint32_t(song.speed), 2);
  put(b, uint32_t(song.tempo), 2);
  for (size_t i = 0; i < 256; ++i) b.push_back(char(i < song.orders.size() ? song.orders[i] : 0));

  for (const XMPattern& p : song.patterns) {
    std::string packed;
    for (const XMCell& c : p.cells) {
      uint8_t mask = 0x80;
      if (c.note) mask |= 1;
      if (c.instrument) mask |= 2;
      if (c.volume) mask |= 4;
      if (c.effect) mask |= 8;
      if (c.parameter) mask |= 16;
      packed.push_back(char(mask));
      if (c.note) packed.push_back(char(c.note));
      if (c.instrument) packed.push_back(char(c.instrument));
      if (c.volume) packed.push_back(char(c.volume));
      if (c.effect) packed.push_back(char(c.effect));
      if (c.parameter) packed.push_back(char(c.parameter));
    }
    put(b, 9, 4);
    b.push_back('\0');
    put(b, uint32_t(p.rows), 2);
    put(b, uint32_t(packed.size()), 2);
    b += packed;
  }

  for (const XMInstrument& in : song.instruments) {
    put(b, 263, 4);
    putText(b, in.name, 22);
    b.push_back('\0');
    put(b, 1, 2);
    put(b, 40, 4);
    b.append(96, '\0');  // every note plays the one sample
    for (size_t i = 0; i < 12; ++i) {
      const bool has = i < in.envelope.size();
      put(b, has ? uint32_t(in.envelope[i].first) : 0, 2);
      put(b, has ? uint32_t(in.envelope[i].second) : 0, 2);
    }
    b.append(48, '\0');  // no panning envelope
    b.push_back(char(std::min<size_t>(in.envelope.size(), 12)));
    b.push_back('\0');
    b.push_back(char(in.sustain < 0 ? 0 : in.sustain));
    b.push_back('\0');  // volume loop start and end
    b.push_back('\0');
    b.append(3, '\0');  // panning sustain and loop
    b.push_back(char(in.envelope.empty() ? 0 : in.sustain < 0 ? 1 : 3));
    b.push_back('\0');
    b.append(4, '\0');  // no automatic vibrato
    put(b, uint32_t(in.fadeOut), 2);
    b.append(22, '\0');
    put(b, uint32_t(in.sample.size() * 2), 4);
    put(b, in.loop ? in.loopStart * 2 : 0, 4);
    put(b, in.loop ? in.loopLength * 2 : 0, 4);
    // The tuning is written in sixteenths of a semitone (finetunes in steps
    // of 8): a player that reads the finetune at that coarser step plays
    // the song at the same pitch as one that reads all of it.
    int fine = int(std::lround(in.finetune / 8.0)) * 8, relative = in.relativeNote;
    if (fine > 127) {
      fine -= 128;
      ++relative;
    }
    b.push_back(char(in.volume));
    b.push_back(char(int8_t(fine)));
    b.push_back(char((in.loop ? 1 : 0) | 0x10));
    b.push_back(char(in.pan));
    b.push_back(char(int8_t(relative)));
    b.push_back('\0');
    putText(b, in.name, 22);
    int16_t previous = 0;
    for (int16_t v : in.sample) {
      put(b, uint16_t(v - previous), 2);
      previous = v;
    }
  }
  return b;
}

}  // namespace sg
