// The MIDI reader: a Standard MIDI File read whole into memory and played
// block by block through a DLS collection shared by name among MIDI sounds.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "audx_codecs.h"
#include "audx_dspi.h"
#include "audx_file.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_midi.h"
#include "audx_readermix.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

namespace {

// Head of the singly linked list of open DLS collections, one entry per name. Every walk or change
// of it here happens under Global_Lock, and an entry stays on the list while its users count is
// above zero.
CodecMIDIDLSCacheEntry* gDLSCacheHead = nullptr;

// Multi-byte numbers in a MIDI file come high byte first, so 00 00 01 02 gives 258. The first byte
// is widened to unsigned before its shift, since a value of 0x80 or more moved up 24 bits would
// overflow a signed int.
uint32_t midiBE32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
uint16_t midiBE16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The byte count decides the result, not the file's own code: an end-of-file result with all n
// bytes delivered still counts as success, and a short read becomes AUDX_ERR_FILE_EOF.
AUDX_RESULT midiReadExact(File* file, void* buffer, unsigned int n) {
  unsigned int got = 0;
  AUDX_RESULT r = file->read(buffer, 1, n, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  return got == n ? AUDX_OK : AUDX_ERR_FILE_EOF;
}

// Takes the collection `name` from the cache, opening it on first use.
AUDX_RESULT acquireCollection(SystemI* system, const char* name, CodecMIDIDLSCacheEntry** out) {
  // The name is cut to 255 characters and the array starts zeroed, so key is terminated. The cut
  // name is what is looked up, opened and stored.
  char key[256] = {};
  std::strncpy(key, name, sizeof key - 1);
  {
    std::lock_guard<std::mutex> hold(Global_Lock());
    for (CodecMIDIDLSCacheEntry* e = gDLSCacheHead; e; e = e->next)
      if (std::strncmp(e->name, key, sizeof key) == 0) {
        ++e->users;
        *out = e;
        return AUDX_OK;
      }
  }
  // Opened outside the lock; a collection another thread opened meanwhile
  // wins and this one is released.
  // No wave is loaded yet: each MIDI sound loads those its notes use.
  SoundI* sound = nullptr;
  int none = -1;
  AUDX_CREATESOUNDEXINFO only{};
  only.cbsize = sizeof only;
  only.inclusionlist = &none;
  only.inclusionlistnum = 1;
  AUDX_RESULT r = system->createSound(key, AUDX_SOFTWARE | AUDX_2D | AUDX_CREATESAMPLE, &only, &sound);
  // A missing collection becomes a resource error, because a file-not-found result would read as
  // if the MIDI file itself were absent.
  if (r == AUDX_ERR_FILE_NOTFOUND) return AUDX_ERR_PLUGIN_RESOURCE;
  if (r != AUDX_OK) return r;
  if (!CodecDLS_Collection(sound)) {
    sound->release(true);
    return AUDX_ERR_PLUGIN_RESOURCE;
  }
  SoundI* loser = nullptr;
  {
    // The list is searched again because the lock was free while the collection was opening.
    // Without this second look, two threads asking for the same new name would each add an entry.
    std::lock_guard<std::mutex> hold(Global_Lock());
    for (CodecMIDIDLSCacheEntry* e = gDLSCacheHead; e; e = e->next)
      if (std::strncmp(e->name, key, sizeof key) == 0) {
        ++e->users;
        *out = e;
        loser = sound;
        break;
      }
    if (!loser) {
      void* mem = AUDX_Memory_Calloc(sizeof(CodecMIDIDLSCacheEntry));
      if (!mem) {
        // With no entry to hold it, the sound just opened has no owner, so it takes the same
        // release path as one that lost the race, but r carries the failure.
        loser = sound;
        r = AUDX_ERR_MEMORY;
      } else {
        CodecMIDIDLSCacheEntry* e = new (mem) CodecMIDIDLSCacheEntry();
        std::memcpy(e->name, key, sizeof key);
        e->sound = sound;
        e->users = 1;
        CodecMIDIDLSCacheEntry** tail = &gDLSCacheHead;
        while (*tail) tail = &(*tail)->next;
        *tail = e;
        *out = e;
      }
    }
  }
  // When another thread won, r is still AUDX_OK and *out already names the winner's entry, so the
  // caller sees plain success.
  if (loser) loser->release(true);
  return r;
}

// Gives back one use taken by acquireCollection. The last user unlinks and frees the entry while
// holding the lock, so no other thread can find it afterwards; the sound pointer is saved first
// and released once the lock is dropped.
void releaseCollection(CodecMIDIDLSCacheEntry* e) {
  SoundI* last = nullptr;
  {
    std::lock_guard<std::mutex> hold(Global_Lock());
    if (--e->users > 0) return;
    for (CodecMIDIDLSCacheEntry** p = &gDLSCacheHead; *p; p = &(*p)->next)
      if (*p == e) {
        *p = e->next;
        break;
      }
    last = e->sound;
    e->~CodecMIDIDLSCacheEntry();
    AUDX_Memory_Free(e);
  }
  if (last) last->release(true);
}

CodecMIDIReader* midiOf(AUDX_CODEC_STATE* s) { return s ? static_cast<CodecMIDIReader*>(s->plugindata) : nullptr; }

// Serves both a normal close and a failed open. A second call finds plugindata null and returns
// AUDX_OK. The waveformat pointer is cleared because it points into the reader being freed.
AUDX_RESULT codecMIDIClose(AUDX_CODEC_STATE* s) {
  CodecMIDIReader* m = midiOf(s);
  if (!m) return AUDX_OK;
  m->closeInternal();
  m->~CodecMIDIReader();
  AUDX_Memory_Free(m);
  s->plugindata = nullptr;
  s->waveformat = nullptr;
  return AUDX_OK;
}

AUDX_RESULT codecMIDIOpen(AUDX_CODEC_STATE* s, unsigned int* mode, AUDX_CREATESOUNDEXINFO* info) {
  void* mem = AUDX_Memory_Calloc(sizeof(CodecMIDIReader));
  if (!mem) return AUDX_ERR_MEMORY;
  CodecMIDIReader* m = new (mem) CodecMIDIReader();
  m->codec = s->codec;
  m->system = s->codec->mSystem;
  // Stored before openInternal runs, so that on failure codecMIDIClose can find the half-built
  // reader and free whatever it had acquired.
  s->plugindata = m;
  AUDX_RESULT r = m->openInternal(mode ? *mode : 0, info);
  if (r != AUDX_OK) {
    codecMIDIClose(s);
    return r;
  }
  s->waveformat = &m->wave;
  return AUDX_OK;
}

AUDX_RESULT codecMIDIRead(AUDX_CODEC_STATE* s, void* buffer, unsigned int size, unsigned int* read) {
  CodecMIDIReader* m = midiOf(s);
  if (!m) return AUDX_ERR_INVALID_PARAM;
  return m->readInternal(buffer, size, read);
}

AUDX_RESULT codecMIDISetPosition(AUDX_CODEC_STATE* s, int, unsigned int position, unsigned int) {
  CodecMIDIReader* m = midiOf(s);
  if (!m) return AUDX_ERR_INVALID_PARAM;
  return m->setPosition(position);
}

AUDX_RESULT codecMIDIGetNumChannels(AUDX_CODEC_STATE* s, int* count) {
  CodecMIDIReader* m = midiOf(s);
  if (!m || !count) return AUDX_ERR_INVALID_PARAM;
  *count = m->usedChannels();
  return AUDX_OK;
}

// The index counts channels the song uses, not MIDI channel numbers: if just channels[0],
// channels[3] and channels[9] are used, index 1 means channels[3]. The range test is written in
// the negative so that NaN, which fails both comparisons, is refused too.
AUDX_RESULT codecMIDISetChannelVolume(AUDX_CODEC_STATE* s, int index, float volume) {
  CodecMIDIReader* m = midiOf(s);
  if (!m || index < 0 || index > 15 || !(volume >= 0.0f && volume <= 1.0f)) return AUDX_ERR_INVALID_PARAM;
  if (CodecMIDIChannel* c = m->usedChannel(index)) c->volumeScale = volume;
  return AUDX_OK;
}

AUDX_RESULT codecMIDIGetChannelVolume(AUDX_CODEC_STATE* s, int index, float* volume) {
  CodecMIDIReader* m = midiOf(s);
  if (!m || index < 0 || index > 15 || !volume) return AUDX_ERR_INVALID_PARAM;
  if (CodecMIDIChannel* c = m->usedChannel(index)) *volume = c->volumeScale;
  return AUDX_OK;
}

}  // namespace

// Counts distinct open collections; ten MIDI sounds sharing one collection count as one.
int CodecMIDI_DLSCacheCount() {
  std::lock_guard<std::mutex> hold(Global_Lock());
  int n = 0;
  for (CodecMIDIDLSCacheEntry* e = gDLSCacheHead; e; e = e->next) ++n;
  return n;
}

// ---- Tracks ----

AUDX_RESULT CodecMIDITrack::read(void* destination, unsigned int n) {
  const unsigned int left = length - position;
  const unsigned int take = n < left ? n : left;
  if (destination && take) std::memcpy(destination, data + position, take);
  position += take;
  if (take < n) {
    finished = true;
    return AUDX_ERR_FILE_EOF;
  }
  return AUDX_OK;
}

// Each byte gives seven bits, high part first, and a set top bit means another follows: 0x81 0x48
// gives 1 * 128 + 72 = 200. If a fourth byte still asks for more, the data is taken as broken and
// the track ends. On failure *value is left alone.
AUDX_RESULT CodecMIDITrack::readVarLen(unsigned int* value) {
  unsigned int v = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char b = 0;
    if (read(&b, 1) != AUDX_OK) return AUDX_ERR_FILE_EOF;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      *value = v;
      return AUDX_OK;
    }
  }
  finished = true;
  return AUDX_ERR_FILE_EOF;
}

// Tags are reported during the pre-scan and merely skipped in playback, so a replay or a seek
// doesn't report them again. The size handed on is limited to the bytes left in the track, while
// the final read asks for the full size so that an overlong tag finishes the track.
void CodecMIDITrack::addTag(const char* name, unsigned int bytes, bool scanning) {
  if (!scanning) {
    read(nullptr, bytes);
    return;
  }
  const unsigned int left = length - position;
  const unsigned int take = bytes < left ? bytes : left;
  owner->codec->metaData(AUDX_TAGTYPE_MIDI, name, data + position, take, AUDX_TAGDATATYPE_STRING, false);
  read(nullptr, bytes);
}

// Applies this track's events up to the reader's currentTick, then returns, keeping its place for
// the next call. Truncated data also returns AUDX_OK; the finished flag is what tells callers that
// the track is over.
AUDX_RESULT CodecMIDITrack::process(bool scanning) {
  if (!data) return AUDX_OK;
  CodecMIDIReader* m = owner;
  while (!finished) {
    if (eventTime > m->currentTick) return AUDX_OK;
    // When the flag is set, an earlier call already read this event's delta and added it to
    // eventTime, and position stands on the status byte. Reading a delta again would take that
    // status byte for a time.
    if (!deltaPending) {
      unsigned int delta = 0;
      if (readVarLen(&delta) != AUDX_OK) return AUDX_OK;
      eventTime += static_cast<double>(delta);
      if (eventTime > m->currentTick) {
        deltaPending = true;
        return AUDX_OK;
      }
    }
    deltaPending = false;
    unsigned char status = 0;
    if (read(&status, 1) != AUDX_OK) return AUDX_OK;
    if (status < 0xF0) {
      bool haveData = false;
      unsigned char first = 0;
      // Running status: a byte with its top bit clear is the first data byte of a message that
      // reuses the last status. After 90 3C 64, a later 3E 64 is read as 90 3E 64, with 3E passed
      // on as first.
      if (!(status & 0x80)) {
        if (!(lastStatus & 0x80) || lastStatus >= 0xF0) continue;  // a data byte with no status to run on
        first = status;
        status = lastStatus;
        haveData = true;
      }
      CodecMIDIChannel& c = m->channels[status & 0x0F];
      // Any channel message marks the channel as used, which is what usedChannels and usedChannel
      // go by. The low four bits of the status pick the channel.
      c.track = this;
      lastStatus = status;
      if (c.process(status, haveData, first, scanning) != AUDX_OK) finished = true;
      continue;
    }
    // Storing a status of 0xF0 or above ends running status, because the test above refuses to run
    // on such a value.
    lastStatus = status;
    if (status == 0xF0 || status == 0xF7) {
      unsigned int n = 0;
      if (readVarLen(&n) == AUDX_OK) read(nullptr, n);
      continue;
    }
    if (status != 0xFF) continue;
    unsigned char type = 0;
    unsigned int n = 0;
    if (read(&type, 1) != AUDX_OK || readVarLen(&n) != AUDX_OK) {
      finished = true;
      return AUDX_OK;
    }
    char name[32];
    switch (type) {
      case 0x00:
        if (n == 0) {
          m->sequenceNumber = static_cast<uint32_t>(index);
        } else if (n <= 4) {
          unsigned char b[4] = {};
          read(b, n);
          uint32_t v = 0;
          for (unsigned int i = 0; i < n; ++i) v = (v << 8) | b[i];
          m->sequenceNumber = v;
        } else {
          read(nullptr, n);
        }
        break;
      case 0x01:
        if (scanning) {
          // Clamped before the cast, since converting a double too large for an int is undefined.
          const int ms = m->elapsedMs < 2147483647.0 ? static_cast<int>(m->elapsedMs) : 2147483647;
          m->codec->metaData(AUDX_TAGTYPE_MIDI, "Text (Time Ms)", &ms, sizeof ms, AUDX_TAGDATATYPE_INT, false);
        }
        addTag("Text", n, scanning);
        break;
      case 0x02: addTag("Copyright", n, scanning); break;
      case 0x03:
        std::snprintf(name, sizeof name, "Track %d Name", index);
        addTag(name, n, scanning);
        break;
      case 0x04: addTag("Instrument", n, scanning); break;
      case 0x05: addTag("Lyric", n, scanning); break;
      case 0x06: addTag("Marker", n, scanning); break;
      case 0x07: addTag("Cue Point", n, scanning); break;
      case 0x08: addTag("Patch Name", n, scanning); break;
      case 0x09: addTag("Port Name", n, scanning); break;
      case 0x7F: addTag("Proprietory Data", n, scanning); break;
      case 0x20: read(nullptr, 1); break;
      case 0x21:
        if (n) read(&port, 1);
        break;
      case 0x2F: finished = true; break;
      case 0x51: {
        // The tempo is three bytes, high first, in microseconds per quarter note: 07 A1 20 is
        // 500000, or 120 beats a minute. Zero is ignored because it would make samplesPerTick
        // zero, and update divides by that.
        unsigned char b[3] = {};
        if (read(b, n < 3 ? n : 3) == AUDX_OK && n >= 3) {
          const int t = (b[0] << 16) | (b[1] << 8) | b[2];
          if (t > 0) m->setTempo(t);
        }
        if (n > 3) read(nullptr, n - 3);
        break;
      }
      case 0x54: read(m->smpteOffset, 5); break;
      case 0x58: read(m->timeSignature, 4); break;
      case 0x59: read(m->keySignature, 2); break;
      default: read(nullptr, n); break;
    }
  }
  return AUDX_OK;
}

// ---- Sequencer ----

void CodecMIDIReader::moveVoice(CodecMIDISubChannel* v, CodecMIDISubChannel** from, CodecMIDISubChannel** to) {
  if (v->prev) v->prev->next = v->next;
  else if (*from == v) *from = v->next;
  if (v->next) v->next->prev = v->prev;
  v->prev = nullptr;
  v->next = *to;
  if (*to) (*to)->prev = v;
  *to = v;
}

void CodecMIDIReader::setTempo(int microseconds) {
  // The change takes effect at the current tick's exact sample by the old
  // tempo, so rounding never accumulates across changes.
  tempoSample += (currentTick - tempoTick) * samplesPerTick;
  tempoTick = currentTick;
  tempo = microseconds;
  msPerTick = static_cast<float>(tempo) / static_cast<float>(division) / 1000.0f;
  // With 96 ticks a quarter note at 48000 Hz, a tempo of 500000 gives 250 samples a tick.
  samplesPerTick = static_cast<double>(tempo) / division / 1e6 * rate;
}

// Measures from the last tempo change, not from the start. At 250 samples a tick, a change at tick
// 96 sets tempoSample to 24000; if the new tempo gives 125 samples a tick, tick 100 falls on 24000
// + 4 * 125 = 24500.
long long CodecMIDIReader::sampleOfTick(double tick) const {
  return std::llround(tempoSample + (tick - tempoTick) * samplesPerTick);
}

int CodecMIDIReader::usedChannels() const {
  int n = 0;
  for (const CodecMIDIChannel& c : channels)
    if (c.track) ++n;
  return n;
}

CodecMIDIChannel* CodecMIDIReader::usedChannel(int index) {
  for (CodecMIDIChannel& c : channels)
    if (c.track && index-- == 0) return &c;
  return nullptr;
}

// Rewinds everything to tick 0 and the default tempo. With first set it also forgets which
// channels are used and their volume scales; later rewinds keep both, so volumes set by the caller
// survive a backward seek.
AUDX_RESULT CodecMIDIReader::play(bool first) {
  for (int i = 0; i < tracksRead; ++i) {
    CodecMIDITrack& t = tracks[i];
    t.position = 0;
    t.eventTime = 0;
    t.finished = false;
    t.lastStatus = 0;
    t.deltaPending = false;
  }
  // Sounding voices are stopped before their links are wiped below. The loop relies on stop()
  // taking the voice off the channel's list.
  for (CodecMIDIChannel& c : channels)
    while (c.voices) c.voices->stop();
  freeList = nullptr;
  // Pushed from last to first, so voice 0 ends at the head of the free list.
  for (int i = numVoices; i-- > 0;) {
    CodecMIDISubChannel& v = voices[i];
    v.prev = v.next = nullptr;
    v.instrument = nullptr;
    v.key = -1;
    v.released = false;
    v.midiChannel = nullptr;
    moveVoice(&v, &freeList, &freeList);
  }
  for (int i = 0; i < 16; ++i) {
    CodecMIDIChannel& c = channels[i];
    c.owner = this;
    c.number = static_cast<uint8_t>(i + 1);
    c.voices = nullptr;
    c.volume = 100;
    c.pan = 64;
    c.expression = 127;
    c.bank = 0;
    c.program = 0;
    c.bendRange = 0x200;
    c.parameter = -1;
    // A restart plays the song as from its start: no bend, pedal or
    // modulation left over from where it was.
    c.bend = 0;
    c.sustain = false;
    c.modulation = 0;
    if (first) {
      c.track = nullptr;
      c.volumeScale = 1.0f;
    }
  }
  currentTick = 0;
  pcmPosition = 0;
  samplesLeft = 0;
  elapsedMs = 0;
  tempoTick = tempoSample = 0;
  // Must follow the resets above: setTempo first adds the ticks since the last change to
  // tempoSample, and with currentTick and tempoTick both zero that adds nothing.
  setTempo(500000);
  return AUDX_OK;
}

// Plans the next block; it mixes nothing itself. On entry pcmPosition is the block's first sample
// and on return the sample just past its last, so readers must subtract samplesLeft to know where
// they are.
AUDX_RESULT CodecMIDIReader::update() {
  // Every event whose sample has come is applied; the block then runs to the
  // next event's sample or kMinBlock samples, whichever is nearer.
  constexpr double kNone = 1e300;
  double next = kNone;
  for (int pass = 0;; ++pass) {
    for (int i = 0; i < tracksRead; ++i) tracks[i].process(false);
    next = kNone;
    for (int i = 0; i < tracksRead; ++i)
      if (tracks[i].data && !tracks[i].finished && tracks[i].eventTime > currentTick && tracks[i].eventTime < next)
        next = tracks[i].eventTime;
    // Events at different ticks can round to the same sample, so the loop steps on to each such
    // tick and applies them all before the block starts. The pass limit bounds the time spent on a
    // dense song.
    if (next == kNone || sampleOfTick(next) > static_cast<long long>(pcmPosition) || pass > 1000) break;
    currentTick = next;
  }
  long long length = kMinBlock;
  bool atEvent = false;
  if (next != kNone) {
    const long long distance = sampleOfTick(next) - static_cast<long long>(pcmPosition);
    if (distance >= 1 && distance <= kMinBlock) {
      length = distance;
      atEvent = true;
    }
  }
  samplesPerBlock = static_cast<int>(length);
  msPerBlock = static_cast<float>(length) * 1000.0f / static_cast<float>(rate);
  for (CodecMIDIChannel& c : channels) c.update();
  pcmPosition += static_cast<unsigned int>(length);
  // At an event, currentTick is set to its exact tick: a value worked back from samples could land
  // slightly below eventTime and leave the event unapplied. Otherwise this is the inverse of
  // sampleOfTick.
  currentTick = atEvent ? next : tempoTick + (static_cast<double>(pcmPosition) - tempoSample) / samplesPerTick;
  return AUDX_OK;
}

AUDX_RESULT CodecMIDIReader::openInternal(unsigned int mode, const AUDX_CREATESOUNDEXINFO* info) {
  File* file = codec->mFile;
  codec->mType = AUDX_SOUND_TYPE_MIDI;
  codec->mNumSubSounds = 0;
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  unsigned int fileSize = 0;
  if ((r = file->getSize(&fileSize)) != AUDX_OK) return r;
  unsigned char head[14];
  r = midiReadExact(file, head, 14);
  // A file too short for the 14-byte header is reported as the wrong format rather than as a read
  // error.
  if (r != AUDX_OK) return r == AUDX_ERR_FILE_EOF ? AUDX_ERR_FORMAT : r;
  if (std::memcmp(head, "MThd", 4) != 0) return AUDX_ERR_FORMAT;
  format = midiBE16(head + 8);
  const int declared = midiBE16(head + 10);
  division = midiBE16(head + 12);
  if (division == 0) return AUDX_ERR_FORMAT;  // a tick of no length never ends
  system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (rate <= 0) rate = 44100;
  numVoices = info && info->maxpolyphony > 0 ? info->maxpolyphony : 32;

  r = acquireCollection(system, info && info->dlsname ? info->dlsname : "", &dlsEntry);
  if (r != AUDX_OK) return r;
  dls = dlsEntry->sound;
  collection = CodecDLS_Collection(dls);

  // There is one slot more than the header declares, so a count of 0 still gives a valid
  // allocation.
  numTracks = declared + 1;
  tracks = static_cast<CodecMIDITrack*>(AUDX_Memory_Calloc(sizeof(CodecMIDITrack) * static_cast<unsigned int>(numTracks)));
  voices = static_cast<CodecMIDISubChannel*>(
      AUDX_Memory_Calloc(sizeof(CodecMIDISubChannel) * static_cast<unsigned int>(numVoices)));
  if (!tracks || !voices) return AUDX_ERR_MEMORY;
  for (int i = 0; i < numTracks; ++i) new (&tracks[i]) CodecMIDITrack();
  for (int i = 0; i < numVoices; ++i) {
    CodecMIDISubChannel& v = voices[i];
    new (&v) CodecMIDISubChannel();
    v.owner = this;
    v.index = i;
    v.channel.init(nullptr, i);
    v.channel.mGroup = &group;
    v.channel.mFlags |= 0x800;
  }

  // The track chunks, in file order; any beyond the header's count are ignored.
  unsigned int offset = 14;
  int read = 0;
  // The strict comparison leaves at least one body byte, so fileSize - body below can't wrap.
  while (offset + 8 < fileSize) {
    if ((r = file->seek(static_cast<int>(offset), 0)) != AUDX_OK) return r;
    unsigned char chunk[8];
    if ((r = midiReadExact(file, chunk, 8)) != AUDX_OK) break;
    unsigned int size = midiBE32(chunk + 4);
    const unsigned int body = offset + 8;
    if (size > fileSize - body) size = fileSize - body;  // cut to the file
    // Other chunk types are stepped over by their size. An empty track chunk takes no slot, so the
    // next track gets its index.
    if (std::memcmp(chunk, "MTrk", 4) == 0 && read < numTracks && size > 0) {
      unsigned char* data = static_cast<unsigned char*>(AUDX_Memory_Alloc(size));
      if (!data) return AUDX_ERR_MEMORY;
      unsigned int got = 0;
      r = file->read(data, 1, size, &got);
      if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) {
        AUDX_Memory_Free(data);
        return r;
      }
      CodecMIDITrack& t = tracks[read];
      t.owner = this;
      t.data = data;
      // The count actually read, not the size the chunk claims, bounds later parsing.
      t.length = got;
      t.index = read;
      ++read;
    }
    const unsigned int next = body + size;
    if (next < offset) break;
    offset = next;
  }
  // A chunk header cut short just ends the list; the tracks already read are kept and the open
  // goes on.
  r = AUDX_OK;

  std::memset(&wave, 0, sizeof wave);
  if (info && info->format != AUDX_SOUND_FORMAT_NONE)
    wave.format = info->format;
  else
    wave.format = (mode & AUDX_SOFTWARE) ? AUDX_SOUND_FORMAT_PCMFLOAT : AUDX_SOUND_FORMAT_PCM16;
  if (wave.format != AUDX_SOUND_FORMAT_PCM16 && wave.format != AUDX_SOUND_FORMAT_PCMFLOAT &&
      wave.format != AUDX_SOUND_FORMAT_PCM8 && wave.format != AUDX_SOUND_FORMAT_PCM32)
    wave.format = AUDX_SOUND_FORMAT_PCM16;
  wave.channels = 2;
  wave.frequency = rate;
  wave.lengthbytes = fileSize;
  unsigned int frameBytes = 0;
  Codec_SamplesToBytes(1, 2, wave.format, &frameBytes);
  wave.blockalign = static_cast<int>(frameBytes);

  // The pre-scan: the song's length and its tags, in steps of ten ticks. A
  // song is measured for at most 2^22 steps (over eleven hours at 96 ticks a
  // quarter note), so a file of enormous deltas opens in bounded time.
  tracksRead = read;
  play(true);
  if (dls->mNumSubSounds > 0) {
    numWaveFlags = dls->mNumSubSounds;
    // One zeroed flag for each subsound of the collection. It has to exist before the scan, and
    // loadNeededWaves reads it afterwards.
    waveNeeded = static_cast<uint8_t*>(AUDX_Memory_Calloc(static_cast<unsigned int>(numWaveFlags)));
    if (!waveNeeded) return AUDX_ERR_MEMORY;
  }
  scanning = true;
  for (int step = 0; step < (1 << 22); ++step) {
    bool live = false;
    for (int i = 0; i < tracksRead; ++i) {
      tracks[i].process(true);
      if (tracks[i].data && !tracks[i].finished) live = true;
    }
    if (!live) break;
    // Ten ticks at the tempo now in force: 500000 at 96 ticks a quarter note adds 52.083 ms. A
    // song ending at tick 384 is seen to end at step 39, tick 390, so it measures 2031.25 ms, or
    // 89578 samples at 44100 Hz. Length is thus rounded up to the ten-tick grid.
    elapsedMs += static_cast<double>(tempo) / division / 1000.0 * 10.0;
    currentTick += 10.0;
  }
  scanning = false;
  const double length = elapsedMs / 1000.0 * rate;
  // Clamped because converting a double beyond the unsigned range is undefined.
  wave.lengthpcm = length < 4294967294.0 ? static_cast<unsigned int>(length) : 4294967294u;
  const int used = usedChannels();
  codec->metaData(AUDX_TAGTYPE_AUDX, "Number of channels", &used, sizeof used, AUDX_TAGDATATYPE_INT, true);
  if ((r = loadNeededWaves()) != AUDX_OK) return r;

  AUDX_DSP_DESCRIPTION_EX d{};
  std::strncpy(d.name, "AUDX MIDI Target Unit", sizeof d.name - 1);
  d.version = 0x10100;
  d.channels = wave.channels;
  d.format = wave.format;
  d.category = AUDX_DSP_CATEGORY_SOUNDCARD;
  if ((r = system->createDSP(&d, &target)) != AUDX_OK) return r;
  target->mDefaultFrequency = static_cast<float>(rate);
  // The voices' channels belong to this group and the pool's software channels are attached to the
  // same target, so the song mixes into a unit of its own, which readInternal pulls from.
  group.mDSPMixTarget = target;
  group.mVolume = group.mRealVolume = 1.0f;
  pool = Memory_New<ChannelPool>(__FILE__, __LINE__);
  if (!pool) return AUDX_ERR_MEMORY;
  if ((r = pool->init(system, numVoices)) != AUDX_OK) return r;
  for (int i = 0; i < numVoices; ++i) {
    ChannelSoftware* voice = Memory_New<ChannelSoftware>(__FILE__, __LINE__);
    if (!voice) return AUDX_ERR_MEMORY;
    if ((r = pool->setChannel(i, voice, target)) != AUDX_OK) return r;
  }
  // The scan left the tracks at their ends and the tempo at its last value. This rewinds them but
  // keeps the record of used channels that the scan built.
  play(false);
  codec->mNumSubSounds = 0;
  return AUDX_OK;
}

AUDX_RESULT CodecMIDIReader::loadNeededWaves() {
  AUDX_RESULT r = AUDX_OK;
  {
    // The collection's reader serves one load at a time, whichever MIDI
    // sound asks.
    std::lock_guard<std::mutex> hold(dlsEntry->loading);
    for (int i = 0; i < numWaveFlags && r == AUDX_OK; ++i) {
      SoundI* wave = nullptr;
      // A wave already loaded, perhaps for another MIDI sound sharing the collection, is not
      // loaded again. The first failed load ends the loop and is returned.
      if (!waveNeeded[i] || (dls->getSubSound(i, &wave) == AUDX_OK && wave)) continue;
      r = dls->loadSubSound(i, AUDX_SOFTWARE | AUDX_CREATESAMPLE);
    }
  }
  return r;
}

// Also cleans up after an open that failed part way, so each resource is tested first. Order
// matters: voices stop while the pool and target still exist, and the collection is given back
// after them, since its waves are what the voices play.
AUDX_RESULT CodecMIDIReader::closeInternal() {
  if (voices) {
    for (CodecMIDIChannel& c : channels)
      while (c.voices) c.voices->stop();
  }
  if (pool) pool->release();
  pool = nullptr;
  if (target) target->release(true);
  target = nullptr;
  if (waveNeeded) AUDX_Memory_Free(waveNeeded);
  waveNeeded = nullptr;
  if (dlsEntry) releaseCollection(dlsEntry);
  dlsEntry = nullptr;
  dls = nullptr;
  collection = nullptr;
  if (tracks) {
    // Goes over numTracks, not tracksRead, since a failed open may not have set the latter; slots
    // never filled hold null data.
    for (int i = 0; i < numTracks; ++i)
      if (tracks[i].data) AUDX_Memory_Free(tracks[i].data);
    AUDX_Memory_Free(tracks);
  }
  tracks = nullptr;
  if (voices) {
    for (int i = 0; i < numVoices; ++i) voices[i].~CodecMIDISubChannel();
    AUDX_Memory_Free(voices);
  }
  voices = nullptr;
  return AUDX_OK;
}

// Fills the buffer from as many blocks as it takes. A block may outlast a call: with 300 samples
// planned and 100 wanted, 200 stay in samplesLeft for the next read. A null buffer advances the
// song without mixing.
AUDX_RESULT CodecMIDIReader::readInternal(void* buffer, unsigned int bytes, unsigned int* read) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  if (out) std::memset(out, 0, bytes);
  const unsigned int frameBytes = static_cast<unsigned int>(wave.blockalign > 0 ? wave.blockalign : 1);
  const unsigned int wanted = bytes / frameBytes;
  unsigned int done = 0;
  while (done < wanted) {
    if (samplesLeft <= 0) {
      AUDX_RESULT r = update();
      if (r != AUDX_OK) return r;
      samplesLeft = samplesPerBlock;
    }
    unsigned int n = static_cast<unsigned int>(samplesLeft);
    if (n > wanted - done) n = wanted - done;
    if (out) {
      AUDX_RESULT r = ReaderMix_Target(system, target, out + static_cast<size_t>(done) * frameBytes, n, wave.channels,
                                       frameBytes, &blockCounter);
      if (r != AUDX_OK) return r;
    }
    done += n;
    samplesLeft -= static_cast<int>(n);
  }
  // The full size is reported even after the last track has finished, because update keeps
  // supplying blocks. Bytes too few for a whole frame stay zero from the memset.
  if (read) *read = bytes;
  return AUDX_OK;
}

// What sounds at a point depends on the events before it, so a backward seek replays from the
// start and a forward one runs on from here, both without mixing. A target inside the current
// block just shortens samplesLeft.
AUDX_RESULT CodecMIDIReader::setPosition(unsigned int position) {
  const unsigned int at = pcmPosition - static_cast<unsigned int>(samplesLeft > 0 ? samplesLeft : 0);
  if (position == at) return AUDX_OK;
  if (position < at) play(false);
  while (pcmPosition < position) {
    // Stops before the unsigned sample count could wrap to a small number, which would keep the
    // loop running.
    if (pcmPosition + static_cast<unsigned int>(samplesPerBlock) < pcmPosition) break;  // past any length
    AUDX_RESULT r = update();
    if (r != AUDX_OK) return r;
  }
  if (pcmPosition < position) position = pcmPosition;
  // Blocks rarely end on the target. If the last one ends at 1100 and 1000 was asked for,
  // samplesLeft becomes 100 and the next read starts with those samples.
  samplesLeft = static_cast<int>(pcmPosition - position);
  return AUDX_OK;
}

AUDX_CODEC_DESCRIPTION_EX* CodecMIDI::getDescriptionEx() {
  // Built once, on the first call, and shared by later ones, so the returned pointer stays valid.
  // Fields not set here are zero from the braces.
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX MIDI Codec";
    x.version = 0x00010100;
    x.defaultasstream = 1;
    x.timeunits = AUDX_TIMEUNIT_PCM;
    x.open = codecMIDIOpen;
    x.close = codecMIDIClose;
    x.read = codecMIDIRead;
    x.setposition = codecMIDISetPosition;
    x.getmusicnumchannels = codecMIDIGetNumChannels;
    x.setmusicchannelvolume = codecMIDISetChannelVolume;
    x.getmusicchannelvolume = codecMIDIGetChannelVolume;
    x.type = AUDX_SOUND_TYPE_MIDI;
    x.size = sizeof(CodecMIDI);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
