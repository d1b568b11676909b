// The instrument tables a DLS collection holds once its reader opened it:
// instruments with their regions and articulation, and the wave pool (each
// wave one subsound of the collection's sound).
#pragma once

#include <cstdint>

#include "audx_codec.h"

namespace AUDX {

class SoundI;

// One articulation connection, as in the file.
struct DLS_CONNECTIONBLOCK {
  uint16_t source;
  uint16_t control;
  uint16_t destination;
  uint16_t transform;
  int32_t scale;
};

// A "wsmp" record (zero when absent): only the first loop is kept.
struct CodecDLSSample {
  uint32_t size;
  uint16_t unityNote;
  int16_t fineTune;
  int32_t attenuation;
  uint32_t options;
  uint32_t loopCount;
  uint32_t loopSize;
  uint32_t loopType;
  uint32_t loopStart;
  uint32_t loopLength;
};

struct CodecDLSRegion {
  uint16_t keyLow, keyHigh, velocityLow, velocityHigh, options, keyGroup;
  CodecDLSSample sample;
  uint16_t linkOptions, phaseGroup;
  uint32_t channel;
  uint32_t waveIndex;
  int numConnections;
  DLS_CONNECTIONBLOCK* connections;
};

struct CodecDLSInstrument {
  char name[256];
  uint32_t numRegions;
  uint32_t bank;  // MSB << 8 | LSB, with 0x80000000 for a drum kit
  uint32_t program;
  CodecDLSRegion* regions;
  int numConnections;
  DLS_CONNECTIONBLOCK* connections;
};

struct CodecDLSWave {
  char name[256];
  unsigned int dataOffset;
  CodecDLSSample sample;
};

struct CodecDLSCollection {
  int numInstruments;
  int instrument;  // being parsed
  CodecDLSInstrument* instruments;
  int numWaves;
  int wave;  // being parsed
  CodecDLSWave* waves;
  AUDX_CODEC_WAVEFORMAT* formats;
  int region;  // being parsed, within the current instrument
  // What the sound itself is when the pool is empty: one silent sample.
  AUDX_CODEC_WAVEFORMAT silence;
};

// The tables of a sound opened by the DLS reader; null for any other sound.
const CodecDLSCollection* CodecDLS_Collection(const SoundI* sound);

}  // namespace AUDX
