// Small writers of DLS collections and Standard MIDI Files for the MIDI
// tests, written chunk by chunk and field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audxtest {

using MidiBytes = std::vector<unsigned char>;

struct DlsConn {
  uint16_t source, control, destination, transform;
  int32_t scale;
};

struct DlsWaveSpec {
  std::string name;
  int bits = 16;
  int rate = 44100;
  MidiBytes data;  // as stored in the file
  bool wsmp = true;
  int unity = 60;
  int fine = 0;
  bool loop = false;
  uint32_t loopStart = 0, loopLength = 0;
};

struct DlsRegionSpec {
  int keyLow = 0, keyHigh = 127;
  int keyGroup = 0;
  uint32_t wave = 0;
  bool wsmp = false;  // the region's own sample data
  int unity = 60, fine = 0;
  int32_t attenuation = 0;
  std::vector<DlsConn> art;
};

struct DlsInstrumentSpec {
  std::string name;
  uint32_t bank = 0, program = 0;
  std::vector<DlsRegionSpec> regions;
  std::vector<DlsConn> art;  // after the regions: the instrument's own
};

struct DlsSpec {
  std::vector<DlsInstrumentSpec> instruments;
  std::vector<DlsWaveSpec> waves;
  int colhCount = -1;  // -1: the real counts
  int ptblCount = -1;
};

MidiBytes WriteDls(const DlsSpec& spec);

// A 16-bit sine wave of `period` samples, `periods` long, looped whole.
DlsWaveSpec DlsSineWave(int period, int periods, int unity);

// One event at an absolute tick (status and data bytes as written).
struct MidiEvent {
  uint32_t tick;
  MidiBytes bytes;
};

// A track body from events sorted by tick, ended by end-of-track.
MidiBytes MidiTrack(std::vector<MidiEvent> events);
MidiBytes WriteMidi(int division, const std::vector<MidiBytes>& tracks, int declaredTracks = -1);
MidiEvent NoteOn(uint32_t tick, int channel, int key, int velocity);
MidiEvent NoteOff(uint32_t tick, int channel, int key);
MidiEvent Tempo(uint32_t tick, int microseconds);
MidiEvent Control(uint32_t tick, int channel, int number, int value);

bool WriteFile(const std::string& path, const MidiBytes& bytes);

}  // namespace audxtest
