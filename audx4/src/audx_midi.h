// The MIDI reader's state: its tracks, the sixteen MIDI channels, the voices
// that play DLS waves on the reader's private software channels, and the
// sequencer that moves them on block by block.
#pragma once

#include <cstdint>
#include <mutex>

#include "audx_channelgroupi.h"
#include "audx_channeli.h"
#include "audx_codec.h"
#include "audx_dls_collection.h"

namespace AUDX {

class ChannelPool;
class DSPI;
class SoundI;
class SystemI;
struct CodecMIDIReader;
struct CodecMIDIChannel;

// Milliseconds of the time-cents index k (0 to 127) and the linear gain of
// half-decibel steps from -96 dB (index 0) to 0 dB (index 192).
extern float gTimeCentsTable[128];
extern float gDBToLinearTable[193];

struct CodecMIDITrack {
  CodecMIDIReader* owner = nullptr;
  unsigned char* data = nullptr;
  unsigned int position = 0;
  unsigned int length = 0;
  int index = 0;
  bool deltaPending = false;
  double eventTime = 0.0;  // ticks (double: a long song's ticks stay exact)
  bool finished = false;
  uint8_t port = 0;
  uint8_t lastStatus = 0;

  AUDX_RESULT process(bool scanning);
  AUDX_RESULT readVarLen(unsigned int* value);
  // Copies (or, for a null destination, skips) min(n, bytes left).
  AUDX_RESULT read(void* destination, unsigned int n);
  void addTag(const char* name, unsigned int bytes, bool scanning);
};

// One stage list of an envelope: attack, decay, release.
struct CodecMIDIEnvelope {
  float duration[3];  // ms
  float start[3];
  float end[3];
  int stage;  // 3: finished
  float time;
  float sustain;
  bool enabled;
};

struct CodecMIDISubChannel {
  CodecMIDISubChannel* prev = nullptr;
  CodecMIDISubChannel* next = nullptr;
  CodecMIDIReader* owner = nullptr;
  int index = 0;
  ChannelI channel;
  const CodecDLSInstrument* instrument = nullptr;
  float lfoDelay = 0, lfoTime = 0, lfoFrequency = 0, lfoVolumeDepth = 0, lfoPitchDepth = 0, lfoPanDepth = 0;
  CodecMIDIEnvelope eg1 = {};
  CodecMIDIEnvelope eg2 = {};
  float eg2Depth = 0;
  int key = -1;  // -1 once released
  SoundI* wave = nullptr;
  int note = 0;
  int unityNote = 60;
  float fineTune = 0;
  int velocity = 0;
  int numConnections = 0;
  const DLS_CONNECTIONBLOCK* connections = nullptr;
  bool released = false;
  int keyScale = 12800;
  int keyGroup = 0;
  float attenuationGain = 1.0f;
  float volume = 0;  // the last volume given to the channel
  CodecMIDIChannel* midiChannel = nullptr;

  void setUpArticulators();
  AUDX_RESULT articulateDest(unsigned int mask, int destination, int* value) const;
  static float getTimeCentsFromlScale(int value);
  void updateVolume();
  void updatePitch();
  void stop();
  bool isReleasing() const { return eg1.stage == 2; }
};

struct CodecMIDIChannel {
  CodecMIDIReader* owner = nullptr;
  CodecMIDITrack* track = nullptr;  // non-null once the channel had a message
  CodecMIDISubChannel* voices = nullptr;
  uint8_t number = 1;
  uint8_t noteOffVelocity = 0, noteOnVelocity = 0, pressureKey = 0, pressureValue = 0, channelPressure = 0;
  uint32_t bank = 0;
  uint8_t program = 0;
  int parameter = -1;
  float volumeScale = 1.0f;
  int bend = 0;
  int bendRange = 0x200;
  bool sustain = false;
  int modulation = 0;
  int volume = 100;
  int pan = 64;
  int expression = 127;

  AUDX_RESULT process(uint8_t status, bool haveData, uint8_t data1, bool scanning);
  AUDX_RESULT getSound(int key, SoundI** sound, const CodecDLSInstrument** instrument, int* unityNote, int* fineTune,
                       int* attenuation, int* keyGroup, int* numConnections, const DLS_CONNECTIONBLOCK** connections);
  void update();
  void startVoice(int key, int velocity, SoundI* wave, const CodecDLSInstrument* instrument, int unityNote, int fineTune,
                  int attenuation, int keyGroup, int numConnections, const DLS_CONNECTIONBLOCK* connections);
  bool hasInstrument(uint32_t bank, int program) const;
};

// A collection opened for MIDI sounds, shared by name.
struct CodecMIDIDLSCacheEntry {
  CodecMIDIDLSCacheEntry* next = nullptr;
  char name[256] = {};
  SoundI* sound = nullptr;
  int users = 0;
  std::mutex loading;  // held while a MIDI sound loads waves of the collection
};

struct CodecMIDIReader {
  static constexpr int kMinBlock = 512;

  SystemI* system = nullptr;
  Codec* codec = nullptr;
  ChannelGroupI group;
  DSPI* target = nullptr;
  ChannelPool* pool = nullptr;
  int numVoices = 32;
  CodecMIDISubChannel* voices = nullptr;
  CodecMIDIChannel channels[16];
  CodecMIDISubChannel* freeList = nullptr;

  uint32_t sequenceNumber = 0;
  int samplesLeft = 0;
  // The block update() last started: at most kMinBlock samples, ended early
  // at the sample of the next event, so every event is applied on its own
  // sample.
  int samplesPerBlock = kMinBlock;
  // The tempo map's last change: its tick and its exact sample; samples
  // per tick since then.
  double tempoTick = 0;
  double tempoSample = 0;
  double samplesPerTick = 1.0;
  unsigned int pcmPosition = 0;
  unsigned int blockCounter = 1;
  int numTracks = 0;  // slots
  int format = 0;
  int division = 96;
  uint8_t smpteOffset[5] = {};
  uint8_t timeSignature[4] = {};
  uint8_t keySignature[2] = {};
  CodecMIDITrack* tracks = nullptr;
  int tempo = 500000;
  double currentTick = 0;
  int tracksRead = 0;  // the slots holding a track, from the first
  float msPerBlock = 0;
  float msPerTick = 0;
  double elapsedMs = 0;
  bool scanning = false;
  int rate = 44100;
  AUDX_CODEC_WAVEFORMAT wave = {};

  CodecMIDIDLSCacheEntry* dlsEntry = nullptr;
  SoundI* dls = nullptr;
  const CodecDLSCollection* collection = nullptr;
  // One flag per wave of the collection, set by the pre-scan's note-ons for
  // the waves their regions play: the waves this sound loads and plays.
  uint8_t* waveNeeded = nullptr;
  int numWaveFlags = 0;

  AUDX_RESULT openInternal(unsigned int mode, const AUDX_CREATESOUNDEXINFO* info);
  AUDX_RESULT closeInternal();
  AUDX_RESULT readInternal(void* buffer, unsigned int bytes, unsigned int* read);
  AUDX_RESULT setPosition(unsigned int position);
  AUDX_RESULT play(bool first);
  // Applies the events due at the current sample, then moves on one block.
  AUDX_RESULT update();
  void setTempo(int microseconds);
  // The sample an event at `tick` is applied on, by the tempo map.
  long long sampleOfTick(double tick) const;
  // Loads the waves the pre-scan marked that the collection has not loaded.
  AUDX_RESULT loadNeededWaves();
  // Unlinks a voice from the list it is in and puts it at the front of `head`.
  static void moveVoice(CodecMIDISubChannel* v, CodecMIDISubChannel** from, CodecMIDISubChannel** to);
  int usedChannels() const;
  CodecMIDIChannel* usedChannel(int index);
};

// Collections the MIDI sounds hold open (for tests).
int CodecMIDI_DLSCacheCount();

}  // namespace AUDX
