// A short Standard MIDI File for the sound tests (a program change, four
// notes, then a bass drum, a snare and a cymbal on the drum channel), and
// the bundle's folder as the working folder while a test plays one: MIDI
// plays through the game's instrument collection, which the game opens as
// data/sound/music/instruments.dls from the bundle it runs in.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace twtest {

inline void writeSmallMidi(const std::filesystem::path& path, int program = 0) {
  std::string track;
  auto event = [&track](uint32_t delta, std::initializer_list<int> bytes) {
    std::string v(1, char(delta & 0x7F));
    while (delta >>= 7) v.insert(v.begin(), char((delta & 0x7F) | 0x80));
    track += v;
    for (int b : bytes) track.push_back(char(b));
  };
  event(0, {0xC0, program});
  for (int note : {60, 64, 67, 72}) {
    event(0, {0x90, note, 100});
    event(240, {0x80, note, 0});
  }
  for (int key : {36, 38, 49}) {
    event(0, {0x99, key, 110});
    event(240, {0x89, key, 0});
  }
  event(0, {0xFF, 0x2F, 0x00});
  auto be = [](std::string& s, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  std::string file = "MThd";
  be(file, 6, 4), be(file, 0, 2), be(file, 1, 2), be(file, 480, 2);
  file += "MTrk";
  be(file, uint32_t(track.size()), 4);
  file += track;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << file;
}

// The working folder is the bundle (the folder holding TARNWICK_DATA) while
// this lives.
class InBundle {
public:
  InBundle() : m_old(std::filesystem::current_path()) {
    if (const char* data = std::getenv("TARNWICK_DATA"); data && *data)
      std::filesystem::current_path(std::filesystem::path(data).parent_path());
  }
  ~InBundle() { std::filesystem::current_path(m_old); }
  InBundle(const InBundle&) = delete;
  InBundle& operator=(const InBundle&) = delete;

private:
  std::filesystem::path m_old;
};

}  // namespace twtest
