// The s3m codec (sound type 17): "SCRM" modules with a channel map, packed
// patterns and unsigned 8- or 16-bit samples, played with the effect
// letters A to X on the tracker song engine.
#include <cstdio>
#include <cstring>

#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_music.h"

namespace AUDX {

namespace {

// Loads a tracker module and plays it through callbacks of the shared song engine. Opening checks
// the signature, then reads the header, channel map, orders, instrument headers, packed patterns
// and sample data, in that order, because each step uses counts or offsets from the ones before.
// During play, updateNote applies a row's cells to the channels and their voices, and
// updateEffects carries running effects on between rows. The two meet in per-channel memories such
// as volumeSlideMemory and portaMemory, which the row sets and the ticks use. Changes are gathered
// as control bits on a voice and handed on by commitAmiga.
enum : int { kS3MMaxInstruments = 99, kS3MMaxPatterns = 256 };

// Adds no fields to MusicSong: open fills the inherited tables, and the update methods work on the
// inherited channels.
class SongS3M : public MusicSong {
 public:
  SongS3M() : MusicSong(FormatS3M) {}
  AUDX_RESULT updateNote(bool audible) override;
  AUDX_RESULT updateEffects() override;
  AUDX_RESULT open(const unsigned char* data, unsigned int size, unsigned int mode, AUDX_CREATESOUNDEXINFO* info);

 private:
  // A cell can name an instrument past the file's table; the dummy sample stands in, so callers
  // use the result without a null test.
  MusicSample* sampleOf(const MusicChannel& c) {
    return c.instrument < mNumSamples ? &mSamples[c.instrument] : dummySample();
  }
  void volumeSlide(MusicChannel& c, MusicVirtualChannel* v);
  AUDX_RESULT readPattern(MusicBytes& in, int pattern, const int* map);
  AUDX_RESULT readSampleData(const unsigned char* data, unsigned int size, MusicSample& s, unsigned int at,
                             bool sixteen, bool stereo);
};

// Unpacks 64 rows. Each entry starts with a byte whose low 5 bits give the file channel and whose
// bits 0x20, 0x40 and 0x80 say which fields follow; a zero byte ends the row. Running out of data
// inside a row fails the open.
AUDX_RESULT SongS3M::readPattern(MusicBytes& in, int pattern, const int* map) {
  AUDX_RESULT r = allocPatternCells(pattern, 64);
  if (r != AUDX_OK) return r;
  // The two bytes before the packed rows are skipped, since the row count alone ends the loop.
  in.take(2);
  for (int row = 0; row < 64; ++row) {
    for (;;) {
      const unsigned int w = in.u8();
      if (in.shortRead) return AUDX_ERR_FILE_EOF;
      if (w == 0) break;
      MusicNote cell{};
      if (w & 0x20) {
        const unsigned int note = in.u8();
        cell.instrument = static_cast<uint8_t>(in.u8());
        // 254 is stored as 255, which updateNote takes as a cut to volume 0; 255 leaves the note
        // at 0, meaning none.
        if (note == 254) {
          cell.note = 255;
        } else if (note != 255) {
          // The high nibble is the octave and the low one the step, counted from 1 so that 0 can
          // mean no note: 0x45 gives 12 * 4 + 5 + 1 = 54.
          const unsigned int n = 12 * (note >> 4) + (note & 0xF) + 1;
          // Notes past the period table are ignored.
          cell.note = n <= 132 ? static_cast<uint8_t>(n) : 0;
        }
      }
      if (w & 0x40) {
        unsigned int vol = in.u8();
        if (vol > 64) vol = 64;
        // Stored one higher so that 0 means no volume given, while a written volume of 0 is kept
        // as 1.
        cell.volume = static_cast<uint8_t>(vol + 1);
      }
      if (w & 0x80) {
        cell.effect = static_cast<uint8_t>(in.u8());
        cell.parameter = static_cast<uint8_t>(in.u8());
      }
      // A channel the map leaves out has had its bytes read all the same, which keeps the cursor
      // in step; its cell is then dropped.
      const int song = map[w & 31];
      if (song >= 0) mPatterns[pattern].cells[row * mNumChannels + song] = cell;
    }
  }
  return AUDX_OK;
}

// Builds a signed, interleaved copy of one sample, passes it to fillSampleSound and frees it
// whatever the result. The length in s must already be cut to the file by open.
AUDX_RESULT SongS3M::readSampleData(const unsigned char* data, unsigned int size, MusicSample& s, unsigned int at,
                                    bool sixteen, bool stereo) {
  const unsigned int width = sixteen ? 2 : 1;
  const unsigned int frames = s.length;
  const unsigned int bytes = frames * width * (stereo ? 2 : 1);
  unsigned char* pcm = static_cast<unsigned char*>(AUDX_Memory_Calloc(bytes ? bytes : 1));
  if (!pcm) return AUDX_ERR_MEMORY;
  // The test of at comes first so that size - at cannot wrap; bytes past the file read as 0.
  auto fileByte = [&](unsigned int i) -> unsigned char { return at <= size && i < size - at ? data[at + i] : 0; };
  for (unsigned int f = 0; f < frames; ++f) {
    for (unsigned int ch = 0; ch < (stereo ? 2u : 1u); ++ch) {
      // The file holds the whole left channel, then the whole right one.
      const unsigned int src = (ch * frames + f) * width;
      // With 100 frames of 16-bit stereo, frame 3 of the right channel comes from byte (100 + 3) *
      // 2 = 206 and goes to byte (3 * 2 + 1) * 2 = 14.
      const unsigned int dst = (f * (stereo ? 2 : 1) + ch) * width;
      if (sixteen) {
        pcm[dst] = fileByte(src);
        // Flipping the top bit turns unsigned samples into signed ones; in little-endian 16-bit
        // data that bit is in the second byte.
        pcm[dst + 1] = static_cast<unsigned char>(fileByte(src + 1) ^ 0x80);
      } else {
        pcm[dst] = static_cast<unsigned char>(fileByte(src) ^ 0x80);
      }
    }
  }
  AUDX_RESULT r = fillSampleSound(&s, pcm, bytes);
  AUDX_Memory_Free(pcm);
  return r;
}

AUDX_RESULT SongS3M::open(const unsigned char* data, unsigned int size, unsigned int mode,
                          AUDX_CREATESOUNDEXINFO* info) {
  MusicBytes in{data, size};
  // One byte longer than the field, so a title that fills all 28 bytes still ends in a zero.
  char title[29] = {};
  const unsigned char* t = in.take(28);
  if (!t) return AUDX_ERR_FORMAT;
  std::memcpy(title, t, 28);
  in.seek(32);
  const unsigned int orderCount = in.u16le();
  const unsigned int instruments = in.u16le();
  const unsigned int patterns = in.u16le();
  const unsigned int flags = in.u16le();
  const unsigned int version = in.u16le();
  in.seek(48);
  mDefaultGlobalVolume = static_cast<uint8_t>(in.u8());
  if (mDefaultGlobalVolume > 64) mDefaultGlobalVolume = 64;
  mDefaultSpeed = static_cast<int>(in.u8());
  mDefaultTempo = static_cast<int>(in.u8());
  // A zero speed or tempo in the header falls back to 6 ticks a row and 125.
  if (mDefaultSpeed == 0) mDefaultSpeed = 6;
  if (mDefaultTempo == 0) mDefaultTempo = 125;
  const unsigned int master = in.u8();
  in.u8();
  const unsigned int panMarker = in.u8();
  if (in.shortRead) return AUDX_ERR_FILE_EOF;
  // These limits also bound the fixed offset arrays further down, so they must be tested before
  // those arrays are filled.
  if (instruments > kS3MMaxInstruments || patterns > kS3MMaxPatterns) return AUDX_ERR_FORMAT;
  mMasterSpeed = 1.0f;
  mPanSeparation = 0.8f;
  mRestart = 0;
  mLooping = false;
  // Bit 1 makes plain volume slides act on the row itself as well as on the ticks after it;
  // updateNote tests it under effect 4.
  mFormatFlags = ((flags & 0x40) || (version & 0xFFF) == 0x12C) ? 1 : 0;

  in.seek(64);
  const unsigned char* settings = in.take(32);
  if (!settings) return AUDX_ERR_FILE_EOF;
  int map[32];
  int channels = 0;
  for (int i = 0; i < 32; ++i) {
    map[i] = -1;
    // Settings below 16 are channels in use, and they are packed together: settings 0, 255, 8 give
    // the map 0, -1, 1 and two song channels, panned 0 and 255.
    if (settings[i] < 16) {
      mDefaultPan[channels] = settings[i] < 8 ? 0 : 255;
      map[i] = channels++;
    }
  }
  mCodec->metaData(AUDX_TAGTYPE_AUDX, "Number of channels", &channels, 4, AUDX_TAGDATATYPE_INT, false);
  AUDX_RESULT r = allocChannels(channels);
  if (r != AUDX_OK) return r;

  in.seek(96);
  int highest = 0;
  for (unsigned int i = 0; i < orderCount; ++i) {
    const unsigned int o = in.u8();
    // Entries 254 and 255 are markers, not patterns, and are left out. They are still read, as are
    // orders past 256, because the offset tables start right after the last one.
    if (o >= 254 || mNumOrders >= 256) continue;
    mOrderList[mNumOrders++] = static_cast<uint8_t>(o);
    if (static_cast<int>(o) > highest) highest = static_cast<int>(o);
  }
  mNumPatterns = highest + 1;
  if (mNumOrders == 0) mNumOrders = 1;
  unsigned int instrumentAt[kS3MMaxInstruments] = {};
  unsigned int patternAt[kS3MMaxPatterns] = {};
  // Offsets are stored in units of 16 bytes, so 0x0123 points at byte 0x1230.
  for (unsigned int i = 0; i < instruments; ++i) instrumentAt[i] = in.u16le() * 16u;
  for (unsigned int i = 0; i < patterns; ++i) patternAt[i] = in.u16le() * 16u;
  // The optional pan table replaces the left and right defaults for channels whose byte has bit
  // 0x10: 0x1F gives 0x1F0 & 255 = 240.
  if (panMarker == 252) {
    const unsigned char* pans = in.take(32);
    for (int i = 0; pans && i < 32; ++i)
      if ((pans[i] & 0x10) && map[i] >= 0) mDefaultPan[map[i]] = static_cast<uint8_t>((pans[i] * 16) & 255);
  }
  if (in.shortRead) return AUDX_ERR_FILE_EOF;
  // Without the top bit of the master byte the song is mono. This runs last so that the centre pan
  // overrides both earlier sources.
  if (!(master & 0x80))
    for (uint8_t& p : mDefaultPan) p = 128;

  mNumSamples = static_cast<int>(instruments);
  // Zeroed memory matters here: an empty sample keeps a null sound, which the data pass at the end
  // uses to skip it.
  mSamples = static_cast<MusicSample*>(AUDX_Memory_Calloc(sizeof(MusicSample) * (instruments ? instruments : 1)));
  if (!mSamples) return AUDX_ERR_MEMORY;
  unsigned int dataAt[kS3MMaxInstruments] = {};
  bool sixteenOf[kS3MMaxInstruments] = {}, stereoOf[kS3MMaxInstruments] = {};
  for (unsigned int i = 0; i < instruments; ++i) {
    MusicSample& s = mSamples[i];
    in.seek(instrumentAt[i]);
    in.take(13);
    // The high byte comes before the low word in the file, and a separate statement fixes the
    // order of the two reads. The largest result, 0xFFFFFF * 16, still fits 32 bits.
    const unsigned int hi = in.u8();
    dataAt[i] = (hi * 65536u + in.u16le()) * 16u;
    unsigned int length = in.u32le();
    unsigned int loopStart = in.u32le();
    unsigned int loopEnd = in.u32le();
    s.volume = static_cast<uint8_t>(in.u8());
    if (s.volume > 64) s.volume = 64;
    in.take(2);
    const unsigned int sflags = in.u8();
    s.frequency = in.u16le();
    in.take(2 + 12);
    char name[28];
    const unsigned char* n = in.take(28);
    std::memcpy(name, n ? n : reinterpret_cast<const unsigned char*>(""), n ? 28 : 1);
    if (!n) std::memset(name, 0, sizeof name);
    in.take(4);
    if (in.shortRead) return AUDX_ERR_FILE_EOF;
    char tag[32];
    std::snprintf(tag, sizeof tag, "Sample name %u", i);
    mCodec->metaData(AUDX_TAGTYPE_AUDX, tag, name, 28, AUDX_TAGDATATYPE_STRING, false);
    const bool sixteen = (sflags & 4) != 0, stereo = (sflags & 2) != 0;
    sixteenOf[i] = sixteen;
    stereoOf[i] = stereo;
    // Lengths and loops past the file or the sample are cut to them.
    const unsigned int frameBytes = (sixteen ? 2u : 1u) * (stereo ? 2u : 1u);
    // The cuts run from length to loop end to loop start, so the loop length cannot go negative.
    // In a 1000-byte file with 16-bit stereo data at 900, 25 frames are left; a length of 40 and a
    // loop from 30 to 40 all become 25, and the empty loop is dropped below.
    const unsigned int available = dataAt[i] < size ? (size - dataAt[i]) / frameBytes : 0;
    if (length > available) length = available;
    if (loopEnd > length) loopEnd = length;
    if (loopStart > loopEnd) loopStart = loopEnd;
    s.loopStart = loopStart;
    s.loopLength = loopEnd - loopStart;
    unsigned int soundMode = AUDX_LOOP_NORMAL | AUDX_2D | AUDX_SOFTWARE;
    // Without the loop flag, or with a loop of 2 frames or fewer, the whole sample plays once.
    if (!(sflags & 1) || s.loopLength <= 2) {
      s.loopStart = 0;
      s.loopLength = length;
      soundMode = AUDX_LOOP_OFF | AUDX_2D | AUDX_SOFTWARE;
    }
    s.length = length;
    const unsigned int bytes = length * frameBytes;
    if (bytes &&
        (r = createSampleSound(&s, bytes, sixteen ? 2 : 1, soundMode, static_cast<int>(s.frequency), stereo ? 2 : 1)) !=
            AUDX_OK)
      return r;
  }

  mPatternsAllocated = 0;
  // Orders may name patterns beyond those stored, so the table covers the larger of the two
  // counts. Such patterns, and those with offset 0, become 64 empty rows.
  const int table = static_cast<int>(patterns) > mNumPatterns ? static_cast<int>(patterns) : mNumPatterns;
  if ((r = allocPatterns(table)) != AUDX_OK) return r;
  for (int p = 0; p < table; ++p) {
    if (p < static_cast<int>(patterns) && patternAt[p]) {
      in.seek(patternAt[p]);
      r = readPattern(in, p, map);
    } else {
      r = allocPatternCells(p, 64);
    }
    if (r != AUDX_OK) return r;
  }
  for (unsigned int i = 0; i < instruments; ++i)
    if (mSamples[i].sound &&
        (r = readSampleData(data, size, mSamples[i], dataAt[i], sixteenOf[i], stereoOf[i])) != AUDX_OK)
      return r;
  return finishOpen(title, mode, info, "AUDX S3M Target Unit");
}

// The slide between rows. 0x30 adds 3 a tick and 0x04 takes off 4; with both nibbles set, as in
// the fine slide 0xF2, nothing changes here because updateNote has already applied it.
void SongS3M::volumeSlide(MusicChannel& c, MusicVirtualChannel* v) {
  const int m = c.volumeSlideMemory;
  if ((m & 0xF) == 0)
    v->volume += m >> 4;
  else if (m < 16)
    v->volume -= m & 0xF;
  if (v->volume < 0) v->volume = 0;
  if (v->volume > 64) v->volume = 64;
  v->control |= kMusicVolume;
}

int clampVolume(int v) { return v < 0 ? 0 : v > 64 ? 64 : v; }

// Handles the first tick of a row. For each channel the order is note, instrument volume, volume
// column, then effect, so each later source overrides the earlier ones.
AUDX_RESULT SongS3M::updateNote(bool audible) {
  MusicNote* row = rowCells();
  if (!row) return AUDX_OK;
  if (visitRow()) return AUDX_OK;
  // Lives outside the channel loop, so all position jumps and pattern breaks of one row are handed
  // the same flag.
  bool jumped = false;
  for (int i = 0; i < mNumChannels; ++i) {
    const MusicNote& cell = row[i];
    MusicChannel& c = mChannels[i];
    MusicVirtualChannel* v = voiceOf(c);
    // A cell without an instrument keeps the channel's last one, which a bare note then plays.
    if (cell.instrument) c.instrument = static_cast<uint8_t>(cell.instrument - 1);
    const bool hasNote = cell.note >= 1 && cell.note <= 254;
    if (hasNote) c.note = static_cast<uint8_t>(cell.note - 1);
    MusicSample* sample = sampleOf(c);
    // Kept before the row changes anything, since a delayed note (effect 19, x = 0xD) falls back
    // to the saved values until its tick comes.
    v->savedVolume = v->volume;
    v->savedPeriod = v->period;
    // When a tremolo ends, its last offset is folded into the volume before the offset is cleared.
    if (c.lastEffect == 18 && cell.effect != 18) v->volume += v->volumeDelta;
    c.lastEffect = cell.effect;
    v->volumeDelta = 0;
    v->control = 0;
    // A tone portamento on a channel that sounds nothing starts its note.
    const bool idle = isDummy(v) || v->period == 0;
    if (hasNote) {
      v = spawnFor(c, v);
      c.notePeriod = periodFor(c.note, sample->frequency);
      v->pan = c.defaultPan;
      // A tone portamento on a sounding voice leaves the period alone, so the ticks can slide from
      // the old pitch to the new note.
      if ((cell.effect != 7 && cell.effect != 12) || idle) v->period = c.notePeriod;
      v->control = kMusicTrigger;
    }
    if (hasNote || cell.instrument) v->sample = sample;
    // An instrument number alone reloads the sample's volume and resets the oscillators without
    // restarting the sound.
    if (cell.instrument) {
      v->volume = sample->volume;
      c.tremorCount = 0;
      resetOscillators(c);
    }
    v->periodDelta = 0;
    v->control |= kMusicFrequency | kMusicVolume | kMusicPan;
    if (cell.volume) v->volume = cell.volume - 1;
    if (cell.note == 255) v->volume = 0;
    const int p = cell.parameter, x = p >> 4, y = p & 0xF;
    switch (cell.effect) {
      case 1:
        if (p) mSpeed = p;
        break;
      case 2:
        positionJump(p, jumped);
        break;
      case 3:
        patternBreak(x, y, jumped);
        break;
      case 4: {
        if (p) c.volumeSlideMemory = static_cast<uint8_t>(p);
        const int m = c.volumeSlideMemory, mx = m >> 4, my = m & 0xF;
        // Fine slides act once, on the row: 0x3F adds 3 and 0xF3 takes off 3. The low nibble is
        // tested first, so 0xFF goes up.
        if (my == 0xF)
          v->volume += mx;
        else if (mx == 0xF)
          v->volume -= my;
        if (mFormatFlags & 1) {
          if (my == 0) v->volume += mx;
          if (mx == 0) v->volume -= my;
        }
        v->volume = clampVolume(v->volume);
        break;
      }
      case 5:
      case 6: {
        if (p) c.portaMemory = static_cast<uint8_t>(p);
        const int m = c.portaMemory, sign = cell.effect == 5 ? 1 : -1;
        // Slides from 0xE0 up act here and not on the ticks: 0xF3 moves the period by 12, 0xE3 by
        // 3. Effect 5 raises the period and effect 6 lowers it.
        if (m >= 0xF0)
          v->period += sign * 4 * (m & 0xF);
        else if ((m >> 4) == 0xE)
          v->period += sign * (m & 0xF);
        break;
      }
      case 7:
        if (p) c.portaSpeed = static_cast<uint8_t>(p);
        [[fallthrough]];
      case 12:
        // Effect 12 has a volume slide as its parameter; the portamento speed stays the one effect
        // 7 last set.
        if (cell.effect == 12 && p) c.volumeSlideMemory = static_cast<uint8_t>(p);
        c.portaTarget = c.notePeriod;
        // Clearing both bits keeps a sounding voice running with its current sample and period; an
        // idle one keeps them and starts.
        if (!idle) v->control &= ~(kMusicTrigger | kMusicFrequency);
        break;
      case 8:
      case 21:
        // Each nibble has its own memory, so a zero speed or depth keeps the earlier value of that
        // half.
        if (x) c.vibratoSpeed = static_cast<uint8_t>(x);
        if (y) c.vibratoDepth = static_cast<uint8_t>(y);
        break;
      case 9:
        if (p) {
          c.tremorOn = static_cast<uint8_t>(x + 1);
          c.tremorOff = static_cast<uint8_t>(y + 1);
        }
        tremorStep(c, v);
        break;
      case 10:
        if (p) c.arpeggioMemory = static_cast<uint8_t>(p);
        break;
      case 11:
        if (p) c.volumeSlideMemory = static_cast<uint8_t>(p);
        break;
      case 15: {
        const unsigned int offset = static_cast<unsigned int>(p) * 256u;
        sampleOffset(v, sample, offset);
        break;
      }
      case 17:
        // A nonzero parameter sets both values, so 0x03 also puts the mode back to 0, unlike the
        // per-nibble memory of vibrato.
        if (p) {
          c.retrigMode = static_cast<uint8_t>(x);
          c.retrigInterval = static_cast<uint8_t>(y);
        }
        break;
      case 18:
        if (x) c.tremoloSpeed = static_cast<uint8_t>(x);
        if (y) c.tremoloDepth = static_cast<uint8_t>(y);
        break;
      case 19:
        switch (x) {
          // The address of the sample's own rate is passed, so a change reaches every channel that
          // uses the sample, from the next period worked out; this row's was computed above.
          case 0x2: Music_FineTune2Hz(y, &sample->frequency); break;
          case 0x3: c.waveControl = static_cast<uint8_t>((c.waveControl & 0xF0) | y); break;
          case 0x4: c.waveControl = static_cast<uint8_t>((c.waveControl & 0x0F) | (y << 4)); break;
          case 0x8:
            v->pan = 16 * y;
            v->control |= kMusicPan;
            break;
          case 0xA:
            // The nibble is read as signed and then centred: 0 gives 128, 7 gives 240, 8 gives 0
            // and 15 gives 112.
            v->pan = ((y >= 8 ? y - 16 : y) + 8) * 16;
            v->control |= kMusicPan;
            break;
          case 0xB: patternLoop(c, y); break;
          case 0xD:
            v->volume = v->savedVolume;
            v->period = v->savedPeriod;
            // Dropping these bits holds the new note back; updateEffects starts it when the tick
            // reaches y.
            v->control &= ~(kMusicFrequency | kMusicPan | kMusicVolume | kMusicTrigger);
            break;
          // Counted in ticks at the speed in force at this point, which an earlier channel of the
          // same row may just have set: y = 2 at speed 6 gives 12.
          case 0xE: mPatternDelay = y * mSpeed; break;
          default: break;
        }
        break;
      case 20:
        if (p > 31) setBPM(p);
        break;
      case 22: mGlobalVolume = p > 64 ? 64 : p; break;
      case 24:
        v->pan = 2 * p;
        v->control |= kMusicPan;
        break;
      default: break;
    }
    // Rows passed over silently still update all channel state but are not sent to the voices.
    if (audible) commitAmiga(c);
  }
  return AUDX_OK;
}

// Runs the effects that move between rows, using the memories the row left in the channel; fine
// slides do nothing here.
AUDX_RESULT SongS3M::updateEffects() {
  return eachChannelTick([this](const MusicNote& cell, MusicChannel& c, MusicVirtualChannel* v) {
    MusicSample* sample = sampleOf(c);
    const int p = cell.parameter, x = p >> 4, y = p & 0xF;
    switch (cell.effect) {
      case 4: volumeSlide(c, v); break;
      case 5:
      case 6: {
        const int m = c.portaMemory;
        // Below 0xE0 the slide moves four period units per step on each tick. An upward slide that
        // brings the period to 0 or less stops the voice.
        if (m < 0xE0) {
          v->period += (cell.effect == 5 ? 4 : -4) * m;
          if (cell.effect == 6 && v->period <= 0)
            v->control |= kMusicStop;
          else
            v->control |= kMusicFrequency;
        }
        break;
      }
      case 7: portamento(c, v); break;
      case 8: vibrato(c, v, 4, true, true); break;
      case 9: tremorStep(c, v); break;
      case 10:
        if (c.arpeggioMemory) {
          // Cycles through the base note and two offsets: memory 0x47 gives 4 semitones up when k
          // is 1 and 7 when k is 2. The shift goes into periodDelta, so the voice's own period is
          // untouched.
          const int k = mTick % 3;
          const int ax = c.arpeggioMemory >> 4, ay = c.arpeggioMemory & 0xF;
          if (k)
            v->periodDelta =
                periodFor(c.note + (k == 1 ? ax : ay), sample->frequency) - periodFor(c.note, sample->frequency);
          v->control |= kMusicFrequency;
        }
        break;
      case 11:
        vibrato(c, v, 4, true, true);
        volumeSlide(c, v);
        break;
      case 12:
        portamento(c, v);
        volumeSlide(c, v);
        break;
      case 17:
        // The interval is tested first because a zero would divide by zero.
        if (c.retrigInterval && mTick % c.retrigInterval == 0) {
          v->volume = retriggerVolume(v->volume, c.retrigMode);
          if (c.retrigMode) v->volume = clampVolume(v->volume);
          v->pan = c.defaultPan;
          v->period = c.notePeriod;
          v->periodDelta = 0;
          v->control |= kMusicVolume | kMusicPan | kMusicFrequency | kMusicTrigger;
        }
        break;
      case 18: tremolo(c, v, true); break;
      case 19:
        if (x == 0xC && mTick == y) {
          v->volume = 0;
          v->control |= kMusicVolume;
        }
        if (x == 0xD && mTick == y) {
          // The delayed note starts here from the notePeriod updateNote stored. The instrument's
          // volume is applied first so that the cell's volume column can override it.
          v = spawnFor(c, v);
          v->sample = sample;
          if (cell.instrument) {
            v->volume = sample->volume;
            resetOscillators(c);
            c.tremorCount = 0;
            v->control |= kMusicVolume;
          }
          v->pan = c.defaultPan;
          v->period = c.notePeriod;
          v->periodDelta = 0;
          v->control |= kMusicFrequency | kMusicPan;
          if (cell.volume) {
            v->volume = cell.volume - 1;
            v->control |= kMusicVolume;
          }
          v->control |= kMusicTrigger;
        }
        break;
      case 21: vibrato(c, v, 1, true, true); break;
      default: break;
    }
    commitAmiga(c);
  });
}

// The signature is checked at byte 44 before a song is built, and a failed or short read counts as
// a wrong format, as does a mismatch.
AUDX_RESULT codecS3MOpen(AUDX_CODEC_STATE* state, unsigned int* mode, AUDX_CREATESOUNDEXINFO* info) {
  Codec* codec = state->codec;
  File* file = codec->mFile;
  if (!file || !file->flags()) return AUDX_ERR_FORMAT;
  codec->mType = AUDX_SOUND_TYPE_S3M;
  unsigned char sig[4];
  unsigned int got = 0;
  if (file->seek(44, 0) != AUDX_OK || file->read(sig, 1, 4, &got) != AUDX_OK || got != 4 ||
      std::memcmp(sig, "SCRM", 4) != 0)
    return AUDX_ERR_FORMAT;
  return Music_OpenSong<SongS3M>(state, *mode, info);
}

}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecS3M::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    // describe fills in the entries common to the song codecs; the open function is set after it.
    MusicSong::describe(&x, "AUDX S3M Codec", AUDX_SOUND_TYPE_S3M);
    x.open = codecS3MOpen;
    return x;
  }();
  return &d;
}

}  // namespace AUDX
