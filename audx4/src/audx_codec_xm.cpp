// The xm codec (sound type 21): extended modules with packed patterns,
// instruments of up to 16 delta-coded or Ogg Vorbis samples, envelopes,
// automatic vibrato and the linear or Amiga frequency table, played on the
// tracker song engine.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audx_codecs.h"
#include "audx_dspconnectioni.h"
#include "audx_file.h"
#include "audx_music.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {

// The pattern, instrument and row limits bound what a file may claim; open and readPattern return
// a format error above them. The key-off value lies outside the 0 to 96 that cells use for "no
// note" and the notes, so readPattern can store the file's 97 as 255 and the note tests skip it.
enum : int {
  kXMMaxPatterns = 256,
  kXMMaxInstruments = 128,
  kXMMaxRows = 256,
  kXMKeyOff = 255,
};
// Effect numbers above 15 continue the hexadecimal digits through the alphabet: G is 16, H is 17,
// and so on to X at 33. readPattern stores the effect byte as it stands, so these values are
// compared directly with the cell.
enum : int { kEffG = 16, kEffH = 17, kEffK = 20, kEffL = 21, kEffP = 25, kEffR = 27, kEffT = 29, kEffX = 33 };

// Reads a song into the tables of MusicSong and plays it in two steps: updateNote handles a new
// row, updateEffects the ticks between rows. Both collect their changes as bits in the voice's
// control field, and updateFlags turns those bits into channel calls at the end of the channel's
// turn.
class SongXM : public MusicSong {
 public:
  SongXM() : MusicSong(FormatXM) { mPanSeparation = 1.0f; }
  AUDX_RESULT updateNote(bool audible) override;
  AUDX_RESULT updateEffects() override;
  // The kept row is dropped before the base class starts, or a row left from an earlier play would
  // decide where a later pattern begins.
  AUDX_RESULT play(bool restart) override {
    mBreakRow = 0;
    return MusicSong::play(restart);
  }
  AUDX_RESULT open(const unsigned char* data, unsigned int size, unsigned int mode, AUDX_CREATESOUNDEXINFO* info);

  int periodOf(int realNote, int finetune) const;
  int frequencyOf(int period) const;
  static int amigaPeriod(int note, int finetune);

 private:
  // The row the next pattern starts on: a pattern break's row, and after a
  // pattern loop's jump its start row, which the pattern's end also takes
  // when no break follows; cleared when a pattern starts.
  int mBreakRow = 0;
  // The instrument of a number the song does not hold (empty: its notes
  // play the dummy sample); the song's own, as the song's other stand-ins.
  MusicInstrument mDummyInstrument = {};

  MusicInstrument* instrumentOf(const MusicChannel& c) {
    return c.instrument < mNumInstruments ? &mInstruments[c.instrument] : &mDummyInstrument;
  }
  // The map comes unchecked from the file, so this is where a value above 15 is kept from indexing
  // past the 16 samples. A mapped slot beyond the instrument's sample count is still zeroed memory
  // from open, which means a sample without a sound.
  MusicSample* sampleOf(MusicInstrument* inst, const MusicChannel& c) {
    return c.note < 96 && inst->map[c.note] <= 15 ? &inst->sample[inst->map[c.note]] : dummySample();
  }
  AUDX_RESULT readPattern(MusicBytes& in, int pattern);
  AUDX_RESULT readInstrument(MusicBytes& in, const unsigned char* data, int index);
  // Starts the instrument's envelopes, fade-out and auto-vibrato again.
  static void restartInstrument(MusicVirtualChannel* v);
  void processNote(const MusicNote& cell, MusicChannel& c, MusicVirtualChannel* v, MusicInstrument* inst,
                   MusicSample* sample);
  void volumeByte(MusicChannel& c, MusicVirtualChannel* v, int byte, bool row);
  void instrumentVibrato(MusicChannel& c, MusicInstrument* inst);
  void updateFlags(MusicChannel& c, MusicInstrument* inst);
  void slideVolume(MusicVirtualChannel* v, int m);
  void rowEffect(const MusicNote& cell, MusicChannel& c, MusicVirtualChannel* v, MusicInstrument* inst,
                 MusicSample* sample, bool hold, bool& jumped);
  void tickEffect(const MusicNote& cell, MusicChannel& c, MusicVirtualChannel*& v, MusicInstrument* inst,
                  MusicSample* sample);
};

int clampTo(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// One step of an envelope: the value moves towards the next point, holds at
// the sustain point until key off, and returns to the loop start at its end.
void envelopeStep(MusicEnvelopeState& e, const MusicEnvelope& env, MusicVirtualChannel* v, uint8_t bit) {
  // The index names the point the envelope is heading for, and values run in 16.16 fixed point.
  // With points (0, 64) and (10, 32), the first call sets value 64 and a delta of -32 * 65536 / 10
  // = -209715; the second adds it once and gives 60.8, so current becomes 60.
  const int count = env.count;
  if (e.index < count) {
    // A new segment is set up on the first tick and when the tick reaches the awaited point.
    // Between those the delta is added, and the clamp keeps the sum within 0 to 64.
    if (e.tick != 0 && e.tick != env.tick[e.index]) {
      e.value = clampTo(e.value + e.delta, 0, 64 << 16);
    } else {
      // Points at one tick are passed in one step (bounded for looping ones).
      for (int guard = 0; guard <= count + 1; ++guard) {
        int i = e.index;
        // The loop is tested before the last point, so a loop that ends on the last point goes
        // round instead of ending the envelope. Tick and index move together; otherwise the tick
        // would no longer match the points.
        if ((env.type & 4) && i == env.loopEnd) {
          i = e.index = env.loopStart;
          e.tick = env.tick[i];
        }
        // No segment follows the last point, so its value is held and the ended flag tells callers
        // to stop stepping until the envelope is restarted or repositioned.
        if (i >= count - 1) {
          e.current = env.value[count - 1];
          e.value = e.current << 16;
          e.ended = true;
          v->control |= bit;
          return;
        }
        // Returning here leaves the tick where it is, so the next call comes back to this same
        // point and holds again. Once keyOff is set, the test fails and the segment after the
        // sustain point is set up.
        if ((env.type & 2) && i == env.sustain && !v->keyOff) {
          e.current = env.value[i];
          v->control |= bit;
          return;
        }
        // Two points on one tick have no slope, and the zero delta avoids a division by zero.
        // Multiplying by 65536 instead of shifting keeps falling segments, whose difference is
        // negative, well defined.
        const int dt = env.tick[i + 1] - env.tick[i];
        e.delta = dt ? (env.value[i + 1] - env.value[i]) * 65536 / dt : 0;
        e.value = env.value[i] * 65536;
        e.index = i + 1;
        if (!(e.tick == env.tick[e.index] && e.index < count)) break;
      }
    }
  }
  e.current = e.value >> 16;
  ++e.tick;
  v->control |= bit;
}

// After key off the fade-out volume drops by the instrument's fade-out.
void fadeStep(MusicVirtualChannel* v, const MusicInstrument* inst) {
  if (!v->keyOff) return;
  // The fade starts at 65536 and stops at 0. A file value of 1024 is stored doubled as 2048, so
  // the note is silent after 32 steps.
  v->fadeVolume = v->fadeVolume - inst->fadeOut < 0 ? 0 : v->fadeVolume - inst->fadeOut;
  v->control |= kMusicVolume;
}

// Interpolates in 128ths of the distance to the neighbouring note: finetune 64 lies halfway to the
// next note, -64 halfway to the one before. The clamp to 130 keeps note + 1 at 131 or below. Note
// 0 has no lower neighbour, so a negative finetune there extends the step above it downwards.
int SongXM::amigaPeriod(int note, int finetune) {
  note = clampTo(note, 0, 130);
  const int base = gPeriodTable[note];
  if (note > 0 && finetune < 0) return base - ((-finetune) * (base - gPeriodTable[note - 1])) / 128;
  return base + (finetune * (gPeriodTable[note + 1] - base)) / 128;
}

int SongXM::periodOf(int realNote, int finetune) const {
  // A semitone is 64 period units and 128 finetune steps, and a higher note has a smaller period.
  // Note 48 without finetune gives 7680 - 3072 = 4608, the period that frequencyOf turns into 8363
  // Hz.
  if (mFormatFlags & 1) return 7680 - 64 * realNote - finetune / 2;
  return amigaPeriod(realNote, finetune);
}

int SongXM::frequencyOf(int p) const {
  if (mFormatFlags & 1) {
    // An octave is 12 * 64 = 768 units, so the exponent counts octaves from period 4608. Note 60
    // has period 3840, which gives 2^1 * 8363 = 16726 Hz.
    const float e = static_cast<float>(4608 - p) / 768.0f;
    const double power = std::pow(2.0, static_cast<double>(e));
    const float f = static_cast<float>(power) * 8363.0f;
    // Slides can drive the period far below zero, and converting a float beyond the int range is
    // undefined. The limit is the largest float below 2^31, and the result is kept at 1 Hz or
    // more.
    const int hz = f >= 2147483520.0f ? 2147483520 : static_cast<int>(f);
    return hz < 1 ? 1 : hz;
  }
  // In the Amiga table the frequency is inverse to the period: 1712 gives 8362 Hz. A period of 0
  // or less counts as 1, which avoids a division by zero.
  return 14317056 / (p < 1 ? 1 : p);
}

AUDX_RESULT SongXM::readPattern(MusicBytes& in, int pattern) {
  // The header's length and packing type are stepped over without being used; the cells are taken
  // to start right after the packed size.
  in.take(4);
  in.u8();
  int rows = static_cast<int>(in.u16le());
  const unsigned int packed = in.u16le();
  if (in.shortRead) return AUDX_ERR_FILE_EOF;
  if (rows > kXMMaxRows) return AUDX_ERR_FORMAT;
  // A pattern of no rows is one empty row.
  if (rows == 0) rows = 1;
  AUDX_RESULT r = allocPatternCells(pattern, rows);
  if (r != AUDX_OK) return r;
  const unsigned char* p = in.take(packed);
  if (!p) return AUDX_ERR_FILE_EOF;
  // The cells get a reader of their own that ends at the packed size, so a damaged cell cannot run
  // on into the next pattern. The outer reader already stands at the next pattern, however many
  // cells are decoded here.
  MusicBytes cells{p, packed};
  const int total = rows * mNumChannels;
  // Data that ends early leaves the remaining cells as allocPatternCells made them, and data
  // beyond the last cell is ignored.
  for (int i = 0; i < total && cells.pos < cells.size; ++i) {
    MusicNote& n = mPatterns[pattern].cells[i];
    const unsigned int b = cells.u8();
    unsigned int note = 0, ins = 0, vol = 0, eff = 0, par = 0;
    // With the top bit set, the byte is a mask of the fields that follow; without it, the byte is
    // the note and the four other fields follow. So 0x80 alone is an empty cell, 0x81 0x31 is note
    // 49 and nothing else, and 0x31 needs four more bytes.
    if (b & 0x80) {
      if (b & 1) note = cells.u8();
      if (b & 2) ins = cells.u8();
      if (b & 4) vol = cells.u8();
      if (b & 8) eff = cells.u8();
      if (b & 16) par = cells.u8();
    } else {
      note = b;
      ins = cells.u8();
      vol = cells.u8();
      eff = cells.u8();
      par = cells.u8();
    }
    // Notes 1 to 96 stay as they are, 97 becomes the key-off value and anything above counts as no
    // note. An instrument number above 128 likewise becomes 0, meaning none.
    n.note = note == 97 ? kXMKeyOff : note <= 96 ? static_cast<uint8_t>(note) : 0;
    n.instrument = ins > 128 ? 0 : static_cast<uint8_t>(ins);
    n.volume = static_cast<uint8_t>(vol);
    n.effect = static_cast<uint8_t>(eff);
    n.parameter = static_cast<uint8_t>(par);
  }
  return AUDX_OK;
}

// Expects 48 bytes: 12 points of a little-endian tick and a little-endian value. Values are held
// to 0 to 64, the range envelopeStep and the volume calculation rely on.
void readEnvelope(MusicEnvelope& env, const unsigned char* points) {
  for (int i = 0; i < 12; ++i) {
    env.tick[i] = static_cast<uint16_t>(points[i * 4] | (points[i * 4 + 1] << 8));
    env.value[i] = static_cast<uint16_t>(clampTo(points[i * 4 + 2] | (points[i * 4 + 3] << 8), 0, 64));
  }
}

// Brings the file's counts and point numbers into the arrays, since envelopeStep indexes with them
// unchecked. A segment needs two points, so an envelope with fewer loses its flags, the enabling
// bit included. With a count of 0 the last index is taken as 0 instead of wrapping to 255.
void fixEnvelope(MusicEnvelope& env) {
  if (env.count > 12) env.count = 12;
  if (env.count < 2) env.type = 0;
  const uint8_t last = env.count ? env.count - 1 : 0;
  if (env.sustain > last) env.sustain = last;
  if (env.loopStart > last) env.loopStart = last;
  if (env.loopEnd > last) env.loopEnd = last;
}

// Works in two passes because the file stores the headers of an instrument's samples together and
// their data after them. On success the reader is left at the next instrument.
AUDX_RESULT SongXM::readInstrument(MusicBytes& in, const unsigned char* data, int index) {
  MusicInstrument& inst = mInstruments[index];
  const unsigned int start = in.pos;
  const unsigned int headerSize = in.u32le();
  // Comparing with the remaining size, not with the sum, avoids a wrap for huge header sizes; the
  // later seeks to start + headerSize depend on this.
  if (start > in.size || headerSize > in.size - start) return AUDX_ERR_FILE_EOF;
  in.take(22);
  in.u8();
  const unsigned int samples = in.u16le();
  if (in.shortRead) return AUDX_ERR_FILE_EOF;
  if (samples > 16) return AUDX_ERR_FORMAT;
  inst.sampleCount = static_cast<int>(samples);
  if (samples == 0) {
    // An instrument without samples may have a short header, so the map and envelopes are not read
    // and stay zero from the allocation.
    in.seek(start + headerSize);
    return AUDX_OK;
  }
  // The stored size of the sample headers is skipped; the loop below reads a fixed 40 bytes for
  // each of them.
  in.u32le();
  const unsigned char* map = in.take(96);
  const unsigned char* vol = in.take(48);
  const unsigned char* pan = in.take(48);
  if (!map || !vol || !pan) return AUDX_ERR_FILE_EOF;
  std::memcpy(inst.map, map, 96);
  readEnvelope(inst.volume, vol);
  readEnvelope(inst.pan, pan);
  inst.volume.count = static_cast<uint8_t>(in.u8());
  inst.pan.count = static_cast<uint8_t>(in.u8());
  inst.volume.sustain = static_cast<uint8_t>(in.u8());
  inst.volume.loopStart = static_cast<uint8_t>(in.u8());
  inst.volume.loopEnd = static_cast<uint8_t>(in.u8());
  inst.pan.sustain = static_cast<uint8_t>(in.u8());
  inst.pan.loopStart = static_cast<uint8_t>(in.u8());
  inst.pan.loopEnd = static_cast<uint8_t>(in.u8());
  inst.volume.type = static_cast<uint8_t>(in.u8());
  inst.pan.type = static_cast<uint8_t>(in.u8());
  inst.vibratoType = static_cast<uint8_t>(in.u8());
  inst.vibratoSweep = static_cast<uint8_t>(in.u8());
  inst.vibratoDepth = static_cast<uint8_t>(in.u8());
  inst.vibratoRate = static_cast<uint8_t>(in.u8());
  // Doubled to match a fade volume that starts at 65536, not 32768.
  inst.fadeOut = static_cast<int>(in.u16le()) * 2;
  if (in.shortRead) return AUDX_ERR_FILE_EOF;
  fixEnvelope(inst.volume);
  fixEnvelope(inst.pan);

  // The stored header size decides where the sample headers begin, so extra bytes after the known
  // fields are passed over.
  in.seek(start + headerSize);
  // The type bytes are kept aside because the data pass needs them after the last header has been
  // read.
  unsigned int typeOf[16] = {};
  for (unsigned int i = 0; i < samples; ++i) {
    MusicSample& s = inst.sample[i];
    std::memset(&s, 0, sizeof s);
    s.dataLength = in.u32le();
    s.loopStart = in.u32le();
    s.loopLength = in.u32le();
    s.volume = static_cast<uint8_t>(clampTo(static_cast<int>(in.u8()), 0, 64));
    // Finetune and relative note are signed bytes: 0xF4 in the file means -12.
    s.finetune = static_cast<int8_t>(in.u8());
    typeOf[i] = in.u8();
    s.pan = static_cast<uint8_t>(in.u8());
    s.relativeNote = static_cast<int8_t>(in.u8());
    in.u8();
    char name[22];
    const unsigned char* n = in.take(22);
    if (!n) return AUDX_ERR_FILE_EOF;
    // The name may fill its 22 bytes without a terminator, so the tag is sent with an explicit
    // length. The tag's number is the instrument's index, shared by the samples of that
    // instrument.
    std::memcpy(name, n, 22);
    char tag[32];
    std::snprintf(tag, sizeof tag, "Sample name %d", index);
    mCodec->metaData(AUDX_TAGTYPE_AUDX, tag, name, 22, AUDX_TAGDATATYPE_STRING, false);
    ++mNumSamples;
  }
  // The data follows the headers, sample after sample; what the file does
  // not hold is cut from the sample and its loop.
  for (unsigned int i = 0; i < samples; ++i) {
    MusicSample& s = inst.sample[i];
    const unsigned int type = typeOf[i];
    s.bytesPerSample = (type & 0x10) ? 2 : 1;
    const unsigned int channels = (type & 0x20) ? 2 : 1;
    const unsigned int frameBytes = static_cast<unsigned int>(s.bytesPerSample);
    unsigned int n = s.dataLength;
    // The length is cut to what is left before the bytes are taken, so a truncated file gives a
    // shorter sample instead of an error.
    if (n > in.size - in.pos) n = in.size - in.pos;
    const unsigned char* bytes = in.take(n);
    // A 16-bit sample with an odd length loses its last byte. The reader has already moved past
    // that byte, so the next sample still starts at the right place.
    n -= n % frameBytes;
    const unsigned int length = n / frameBytes;
    // The file gives loop points in bytes. A 16-bit mono loop start of 1000 becomes 500.
    unsigned int loopStart = s.loopStart / frameBytes / channels;
    unsigned int loopLength = s.loopLength / frameBytes / channels;
    if (loopStart > length) loopStart = length;
    // The loop is trimmed to the data: with length 1000, start 900 and loop length 300, 100
    // remain. Subtracting first keeps the comparison from overflowing.
    if (loopLength > length - loopStart) loopLength = length - loopStart;
    const unsigned int kind = type & 3;
    unsigned int soundMode = AUDX_2D | AUDX_SOFTWARE |
                             (kind == 0 ? AUDX_LOOP_OFF : kind == 1 ? AUDX_LOOP_NORMAL : AUDX_LOOP_BIDI);
    // Without a loop, or with one trimmed to nothing, the fields span the whole sample and the
    // mode plays it once.
    if (kind == 0 || loopLength == 0) {
      loopStart = 0;
      loopLength = length;
      soundMode = AUDX_2D | AUDX_SOFTWARE | AUDX_LOOP_OFF;
    }
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    s.length = length;
    s.frequency = 8363;
    // An empty sample keeps its null sound from the memset, while its length and loop fields are
    // already valid.
    if (n == 0 || !bytes) continue;
    AUDX_RESULT r;
    // More than 8 bytes are needed before the four at offset 4 may be compared.
    if (n > 8 && std::memcmp(bytes + 4, "OggS", 4) == 0) {
      // An Ogg Vorbis image after a 4-byte word; one that does not decode
      // leaves the sample silent.
      AUDX_CREATESOUNDEXINFO info{};
      info.cbsize = sizeof info;
      // The leading word is not part of the image, so 4 is taken off; if the file was cut short,
      // the bytes present count instead of the header's length.
      info.length = s.dataLength <= n ? s.dataLength - 4 : n - 4;
      SoundI* sound = nullptr;
      if (mSystem->createSound(reinterpret_cast<const char*>(bytes + 4), soundMode | AUDX_OPENMEMORY | AUDX_CREATESAMPLE,
                               &info, &sound) == AUDX_OK) {
        s.sound = sound;
        s.mode = soundMode;
        // The length so far counted compressed bytes, so the decoded length replaces it.
        s.length = sound->mLength;
        if (s.loopStart > s.length) s.loopStart = 0;
        // A loop that does not fit the decoded length gives way to the whole sample. Otherwise the
        // loop is passed on with an inclusive end, hence the - 1.
        if (kind == 0 || s.loopLength == 0 || s.loopStart + s.loopLength > s.length) {
          s.loopStart = 0;
          s.loopLength = s.length;
        } else if (sound->setLoopPoints(s.loopStart, AUDX_TIMEUNIT_PCM, s.loopStart + s.loopLength - 1,
                                        AUDX_TIMEUNIT_PCM) != AUDX_OK) {
          // A loop the sample will not take leaves it silent; the rest plays.
          sound->release(true);
          // The sound has just been released, so the pointer is cleared and the lengths go to 0 to
          // match a sample without sound.
          s.sound = nullptr;
          s.length = s.loopStart = s.loopLength = 0;
        }
      }
      continue;
    }
    // This buffer holds the decoded samples until fillSampleSound has taken them, and is freed
    // below on success and failure alike.
    unsigned char* pcm = static_cast<unsigned char*>(AUDX_Memory_Alloc(n + 72));
    if (!pcm) return AUDX_ERR_MEMORY;
    if (s.bytesPerSample == 2) {
      // The stored values are differences from the value before, and the sum is meant to wrap at
      // 16 bits. Stored 1, 2, 0xFFFF decode to 1, 3, 2, written back low byte first.
      uint16_t sum = 0;
      for (unsigned int k = 0; k + 1 < n; k += 2) {
        sum = static_cast<uint16_t>(sum + (bytes[k] | (bytes[k + 1] << 8)));
        pcm[k] = static_cast<unsigned char>(sum & 0xFF);
        pcm[k + 1] = static_cast<unsigned char>(sum >> 8);
      }
    } else {
      // The same running sum with an 8-bit wrap: 10, 5, 0xFB give 10, 15, 10.
      unsigned char sum = 0;
      for (unsigned int k = 0; k < n; ++k) pcm[k] = sum = static_cast<unsigned char>(sum + bytes[k]);
    }
    r = createSampleSound(&s, n, s.bytesPerSample, soundMode, 44100);
    if (r == AUDX_OK) r = fillSampleSound(&s, pcm, n);
    // Freed before the result is looked at, so an error return does not leak the buffer.
    AUDX_Memory_Free(pcm);
    if (r != AUDX_OK) return r;
  }
  (void)data;
  return AUDX_OK;
}

AUDX_RESULT SongXM::open(const unsigned char* data, unsigned int size, unsigned int mode,
                         AUDX_CREATESOUNDEXINFO* info) {
  MusicBytes in{data, size};
  // codecXMOpen has already compared the 17 signature bytes. The 20-byte title and the 0x1A marker
  // follow, and the extra zero in the buffer ends a title that fills its field.
  in.seek(17);
  char title[21] = {};
  const unsigned char* t = in.take(20);
  if (!t || in.u8() != 0x1A) return AUDX_ERR_FORMAT;
  std::memcpy(title, t, 20);
  in.seek(60);
  const unsigned int headerSize = in.u32le();
  // The header holds at least its own fields and order table, and lies in
  // the file (a larger size would wrap the offset after it).
  if (size < 60 || headerSize < 20 || headerSize > size - 60) return AUDX_ERR_FORMAT;
  unsigned int orders = in.u16le();
  const unsigned int restart = in.u16le();
  const unsigned int channels = in.u16le();
  const unsigned int patterns = in.u16le();
  const unsigned int instruments = in.u16le();
  mFormatFlags = static_cast<uint16_t>(in.u16le());
  mDefaultSpeed = static_cast<int>(in.u16le());
  mDefaultTempo = static_cast<int>(in.u16le());
  const unsigned char* table = in.take(256);
  if (!table) return AUDX_ERR_FILE_EOF;
  if (channels < 1 || channels > static_cast<unsigned int>(kMaxChannels) || patterns > kXMMaxPatterns ||
      instruments > kXMMaxInstruments)
    return AUDX_ERR_FORMAT;
  // The table has 256 bytes whatever the count says. A count of 0 still plays the first entry, so
  // that mNumOrders is at least 1 and a restart position outside the orders can fall back to 0.
  if (orders > 256) orders = 256;
  std::memcpy(mOrderList, table, 256);
  mNumOrders = orders ? static_cast<int>(orders) : 1;
  mRestart = restart < static_cast<unsigned int>(mNumOrders) ? static_cast<int>(restart) : 0;
  mMasterSpeed = 1.0f;
  mPanSeparation = 1.0f;
  mDefaultGlobalVolume = 64;
  mLooping = false;
  // 128 is the centre, the value updateFlags subtracts before it sets a channel's pan.
  for (uint8_t& p : mDefaultPan) p = 128;
  const int count = static_cast<int>(channels);
  mCodec->metaData(AUDX_TAGTYPE_AUDX, "Number of channels", &count, 4, AUDX_TAGDATATYPE_INT, false);
  AUDX_RESULT r = allocChannels(count);
  if (r != AUDX_OK) return r;

  in.seek(60 + headerSize);
  int highest = 0;
  for (int i = 0; i < mNumOrders; ++i)
    if (mOrderList[i] > highest) highest = mOrderList[i];
  mNumPatterns = highest + 1;
  // Orders may name patterns the file does not hold, and the file may hold patterns no order
  // names. With 3 stored patterns and a highest order of 5, the table has 6 and the last three are
  // made with 64 rows. With 10 stored, all 10 are read, since the instruments follow them.
  const int tableSize = static_cast<int>(patterns) > mNumPatterns ? static_cast<int>(patterns) : mNumPatterns;
  if ((r = allocPatterns(tableSize)) != AUDX_OK) return r;
  for (int p = 0; p < tableSize; ++p) {
    r = p < static_cast<int>(patterns) ? readPattern(in, p) : allocPatternCells(p, 64);
    if (r != AUDX_OK) return r;
  }
  mNumInstruments = static_cast<int>(instruments);
  // Zeroed memory is required: skipped fields, unused sample slots and instruments without samples
  // count on reading as 0. At least one instrument is allocated, so a song without any does not
  // ask for zero bytes.
  mInstruments = static_cast<MusicInstrument*>(AUDX_Memory_Calloc(sizeof(MusicInstrument) * (instruments ? instruments : 1)));
  if (!mInstruments) return AUDX_ERR_MEMORY;
  for (int i = 0; i < mNumInstruments; ++i)
    if ((r = readInstrument(in, data, i)) != AUDX_OK) return r;
  return finishOpen(title, mode, info, "AUDX XM Target Unit");
}

// The upper digit raises the volume and wins over the lower one, which lowers it: 0x30 adds 3,
// 0x04 takes off 4, and 0x34 adds 3. The result stays within 0 to 64.
void SongXM::slideVolume(MusicVirtualChannel* v, int m) {
  const int x = m >> 4, y = m & 0xF;
  if (x > 0)
    v->volume = v->volume + x > 64 ? 64 : v->volume + x;
  else if (y > 0)
    v->volume = v->volume - y < 0 ? 0 : v->volume - y;
  v->control |= kMusicVolume;
}

// Runs once from processNote with row set, then from updateEffects without it. The upper digit
// picks the command; bytes below 0x10 do nothing.
void SongXM::volumeByte(MusicChannel& c, MusicVirtualChannel* v, int byte, bool row) {
  const int y = byte & 0xF;
  switch (byte >> 4) {
    case 1: case 2: case 3: case 4: case 5:
      // 0x10 to 0x50 set volumes 0 to 64, so 0x30 sets 32; 0x51 to 0x5F are ignored.
      if (row && byte <= 0x50) {
        v->volume = byte - 16;
        v->control |= kMusicVolume;
      }
      break;
    // Commands 6, 7, D and E do not look at row, so they act on the row as well as on the ticks
    // after it; 8 and 9 are their one-time counterparts for volume.
    case 6:
      v->volume = v->volume - y < 0 ? 0 : v->volume - y;
      v->control |= kMusicVolume;
      break;
    case 7:
      v->volume = v->volume + y > 64 ? 64 : v->volume + y;
      v->control |= kMusicVolume;
      break;
    case 8:
      if (row) {
        v->volume = v->volume - y < 0 ? 0 : v->volume - y;
        v->control |= kMusicVolume;
      }
      break;
    case 9:
      if (row) {
        v->volume = v->volume + y > 64 ? 64 : v->volume + y;
        v->control |= kMusicVolume;
      }
      break;
    case 0xA:
      if (row) c.vibratoSpeed = static_cast<uint8_t>(y);
      break;
    case 0xB:
      // The depth is replaced even by 0, unlike effect 4, which keeps its old depth then. The
      // oscillator is run from here on the later ticks.
      c.vibratoDepth = static_cast<uint8_t>(y);
      if (!row) vibrato(c, v, 4, false, true);
      break;
    case 0xC:
      if (row) {
        v->pan = 16 * y;
        v->control |= kMusicPan;
      }
      break;
    case 0xD:
      v->pan = v->pan - y < 0 ? 0 : v->pan - y;
      v->control |= kMusicPan;
      break;
    case 0xE:
      v->pan = v->pan + y > 255 ? 255 : v->pan + y;
      v->control |= kMusicPan;
      break;
    case 0xF:
      if (row) {
        // 0xF3 sets a speed of 48, and 0xF0 keeps the last speed. updateNote has set the trigger
        // by now; clearing it lets the sounding note go on and slide to the new period, which the
        // ticks do through portamento.
        if (y) c.portaSpeed = static_cast<uint8_t>(16 * y);
        c.portaTarget = c.notePeriod;
        v->control &= ~kMusicTrigger;
      } else {
        portamento(c, v);
      }
      break;
    default: break;
  }
}

// Full volume envelope, centred pan envelope and full fade-out are also the neutral values, so an
// instrument without envelopes plays at its plain volume and pan.
void SongXM::restartInstrument(MusicVirtualChannel* v) {
  v->envVolume = MusicEnvelopeState{0, 0, 64 << 16, 64, 0, false};
  v->envPan = MusicEnvelopeState{0, 0, 32 << 16, 32, 0, false};
  v->fadeVolume = 65536;
  v->keyOff = false;
  v->autoVibratoSweep = v->autoVibratoPosition = 0;
}

// The order matters: the instrument's defaults come first, the volume byte may override them, key
// off comes after the restart that clears it, and the envelopes then step with the final key-off
// state. tickEffect calls this again when a delayed note starts.
void SongXM::processNote(const MusicNote& cell, MusicChannel& c, MusicVirtualChannel* v, MusicInstrument* inst,
                         MusicSample* sample) {
  if (cell.instrument) {
    // The defaults are taken whenever the cell names an instrument, even without a note.
    v->volume = sample->volume;
    v->pan = sample->pan;
    restartInstrument(v);
    c.tremorCount = 0;
    resetOscillators(c);
    v->control |= kMusicVolume | kMusicPan;
  }
  if (cell.volume) volumeByte(c, v, cell.volume, true);
  if (cell.note == kXMKeyOff || cell.effect == kEffK) v->keyOff = true;
  // With a volume envelope, key off releases the sustain point and starts the fade. Without one,
  // the envelope level drops to 0, which silences the note at once.
  if ((inst->volume.type & 1) && !v->envVolume.ended)
    envelopeStep(v->envVolume, inst->volume, v, kMusicVolume);
  else if (!(inst->volume.type & 1) && v->keyOff)
    v->envVolume.current = v->envVolume.value = 0;
  if ((inst->pan.type & 1) && !v->envPan.ended) envelopeStep(v->envPan, inst->pan, v, kMusicPan);
  fadeStep(v, inst);
}

void SongXM::instrumentVibrato(MusicChannel& c, MusicInstrument* inst) {
  // The voice is read from the channel again, as the row may have given it a new one.
  MusicVirtualChannel* v = c.voice;
  if (!v) return;
  const int p = v->autoVibratoPosition;
  int w;
  // The shapes run from -64 to 64 over 256 positions: type 0 is a sine, 1 a square, 2 a falling
  // ramp and 3 a rising one. The ramps start at 0 and jump halfway: at positions 0, 64 and 128,
  // type 3 gives 0, 32 and 64, then drops to -64.
  switch (inst->vibratoType) {
    case 0: w = gFineSineTable[p & 255]; break;
    case 1: w = p <= 127 ? 64 : -64; break;
    case 2: w = (128 - ((p + 128) % 256)) >> 1; break;
    case 3: w = (128 - ((384 - p) % 256)) >> 1; break;
    default: w = 0; break;
  }
  int a = w * inst->vibratoDepth;
  // The sweep fades the vibrato in over that many ticks. With w 64, depth 8 and 5 of 10 sweep
  // ticks done, 512 becomes 256 and the shift leaves 4 period units. The test keeps a sweep of 0
  // from dividing by zero.
  if (inst->vibratoSweep) a = a * v->autoVibratoSweep / inst->vibratoSweep;
  // The offset goes into periodDelta, so the note's own period does not drift and other offsets of
  // the tick add to it.
  v->periodDelta += a >> 6;
  if (++v->autoVibratoSweep > inst->vibratoSweep) v->autoVibratoSweep = inst->vibratoSweep;
  v->autoVibratoPosition += inst->vibratoRate;
  // The rate is at most 255, so one subtraction brings the position back into 0 to 255.
  if (v->autoVibratoPosition > 255) v->autoVibratoPosition -= 256;
  v->control |= kMusicFrequency;
}

void SongXM::updateFlags(MusicChannel& c, MusicInstrument* inst) {
  MusicVirtualChannel* v = c.voice;
  if (!v) return;
  // A sum of 0 is no usable pitch, so the channel keeps the frequency it has.
  if (v->period + v->periodDelta == 0) v->control &= ~kMusicFrequency;
  // A started voice takes its sound's default pan: the note's pan goes to
  // it again.
  if (v->control & kMusicTrigger) {
    playSound(v->sample, v);
    v->control |= kMusicPan;
  }
  ChannelI& ch = v->channel;
  // A change of the note's volume takes the voice's short ramp.
  const int level = v->envVolume.current * v->fadeVolume;
  const float gain = static_cast<float>(v->volume + v->volumeDelta) * static_cast<float>(mGlobalVolume) * c.hostVolume;
  // This must come before sentGain and sentLevel are overwritten below, as it compares the new
  // gain with the one last sent.
  const bool glide = startLevelGlide(v, inst->volume.type & 1, level, gain == v->sentGain);
  if (v->control & kMusicVolume) {
    v->sentLevel = level;
    v->sentGain = gain;
    // The level reaches 64 * 65536 = 2^22 and volume times global volume 64 * 64 = 2^12. Dividing
    // by 2^35 gives 0.5 for a full note before the host's volume is applied.
    ch.setVolume(static_cast<float>(level) * gain * (1.0f / 34359738368.0f), false);
  }
  if (v->control & kMusicPan) {
    int pan = clampTo(v->pan, 0, 255);
    // The panning envelope moves the pan around its centre 32, as far as
    // the pan leaves room towards the nearer side.
    if (inst->pan.type & 1) {
      // Pan 192 leaves room 64, so an envelope value of 48 moves it by 16 * 64 / 32 = 32 to 224.
      // At the centre the room is 128 and the envelope reaches both sides; at pan 0 it moves
      // nothing.
      const int room = 128 - (pan > 128 ? pan - 128 : 128 - pan);
      pan = clampTo(pan + (v->envPan.current - 32) * room / 32, 0, 255);
    }
    panVoice(ch, static_cast<float>(pan - 128) * mPanSeparation / 127.0f);
  }
  if (v->control & kMusicFrequency) ch.setFrequency(static_cast<float>(frequencyOf(v->period + v->periodDelta)));
  endLevelGlide(v, glide);
  // A stop comes last, after the other bits have been applied, and clears the start offset so that
  // it does not carry over to a later note.
  if (v->control & kMusicStop) {
    ch.stopEx(4);
    mSystem->flushDSPConnectionRequests(true);
    v->startOffset = 0;
  }
}

// Runs after processNote, so an effect can override the note's defaults and the volume byte.
// Effects that work over time mostly store their parameter here for tickEffect, and a parameter of
// 0 usually keeps the stored one.
void SongXM::rowEffect(const MusicNote& cell, MusicChannel& c, MusicVirtualChannel* v, MusicInstrument* inst,
                       MusicSample* sample, bool hold, bool& jumped) {
  const int p = cell.parameter, x = p >> 4, y = p & 0xF;
  switch (cell.effect) {
    case 0x1:
      if (p) c.portaUpMemory = static_cast<uint8_t>(p);
      break;
    case 0x2:
      if (p) c.portaDownMemory = static_cast<uint8_t>(p);
      break;
    case 0x3:
      if (p) c.portaSpeed = static_cast<uint8_t>(p);
      // updateNote has put the new note's period in notePeriod but left the held voice's own
      // period alone; the gap between them is what the ticks slide across. Without hold there is
      // no sounding note to slide from, and the trigger stays as it was.
      c.portaTarget = c.notePeriod;
      if (hold) v->control &= ~kMusicTrigger;
      v->control &= ~kMusicFrequency;
      break;
    case 0x4:
      if (x) c.vibratoSpeed = static_cast<uint8_t>(x);
      if (y) c.vibratoDepth = static_cast<uint8_t>(y);
      vibrato(c, v, 4, false, false);
      break;
    case 0x5:
      c.portaTarget = c.notePeriod;
      if (p) c.volumeSlideMemory = static_cast<uint8_t>(p);
      if (hold) v->control &= ~kMusicTrigger;
      v->control &= ~kMusicFrequency;
      break;
    case 0x6:
      if (p) c.volumeSlideMemory = static_cast<uint8_t>(p);
      vibrato(c, v, 4, false, false);
      break;
    case 0x7:
      if (x) c.tremoloSpeed = static_cast<uint8_t>(x);
      if (y) c.tremoloDepth = static_cast<uint8_t>(y);
      break;
    case 0x8:
      v->pan = p;
      v->control |= kMusicPan;
      break;
    case 0x9: {
      if (p) c.offsetMemory = static_cast<uint8_t>(p);
      // The offset counts in steps of 256: parameter 0x10 gives 4096.
      const unsigned int offset = c.offsetMemory * 256u;
      sampleOffset(v, sample, offset);
      break;
    }
    case 0xA:
      if (p) c.volumeSlideMemory = static_cast<uint8_t>(p);
      break;
    case 0xB:
      // A jump past the order list ends the song.
      if (p >= mNumOrders) mFinished = true;
      positionJump(p, jumped);
      break;
    case 0xC:
      v->volume = p;
      v->control |= kMusicVolume;
      break;
    case 0xD:
      patternBreak(x, y, jumped);
      break;
    case 0xE:
      switch (x) {
        case 0x1:
          if (y) c.finePortaUpMemory = static_cast<uint8_t>(y);
          // One step is 4 units, a sixteenth of a semitone in the linear table. The extra fine
          // slides of effect X use the stored number unscaled, a quarter of this.
          v->period -= 4 * c.finePortaUpMemory;
          break;
        case 0x2:
          if (y) c.finePortaDownMemory = static_cast<uint8_t>(y);
          v->period += 4 * c.finePortaDownMemory;
          break;
        // The low digit holds the vibrato waveform and the high digit the tremolo one, so E4 and
        // E7 must each keep the other's half.
        case 0x4: c.waveControl = static_cast<uint8_t>((c.waveControl & 0xF0) | y); break;
        // This changes the sample itself, so it holds for later notes on other channels too. The
        // current row's period was worked out before this point.
        case 0x5: sample->finetune = y; break;
        case 0x6:
          patternLoop(c, y);
          // A loop count still running means the song jumps back, and the loop's first row is then
          // kept for the next pattern. With y 0 nothing is kept.
          if (y && c.loopCount) mBreakRow = c.loopRow;
          break;
        case 0x7: c.waveControl = static_cast<uint8_t>((c.waveControl & 0x0F) | (y << 4)); break;
        case 0x8:
          v->pan = 16 * y;
          v->control |= kMusicPan;
          break;
        case 0xA:
          if (y) c.fineVolumeMemory = static_cast<uint8_t>(y);
          v->volume = v->volume + c.fineVolumeMemory > 64 ? 64 : v->volume + c.fineVolumeMemory;
          v->control |= kMusicVolume;
          break;
        case 0xB:
          if (y) c.fineVolumeMemory = static_cast<uint8_t>(y);
          v->volume = v->volume - c.fineVolumeMemory < 0 ? 0 : v->volume - c.fineVolumeMemory;
          v->control |= kMusicVolume;
          break;
        // A delayed note must not be heard on the row, so the saved volume, period and pan return
        // and the bits are cleared. tickEffect starts the note when the tick equals y.
        case 0xD:
          v->volume = v->savedVolume;
          v->period = v->savedPeriod;
          v->pan = v->savedPan;
          v->control &= ~(kMusicFrequency | kMusicVolume | kMusicPan | kMusicTrigger);
          break;
        // The delay is counted in ticks: 2 rows at speed 6 are 12.
        case 0xE: mPatternDelay = y * mSpeed; break;
        default: break;
      }
      break;
    case 0xF:
      speedOrTempo(p);
      break;
    case kEffG:
      // Channels earlier in the row have already sent their volume and take the new global value
      // the next time they send one.
      mGlobalVolume = p > 64 ? 64 : p;
      v->control |= kMusicVolume;
      break;
    case kEffH:
      if (p) mGlobalSlideMemory = static_cast<uint8_t>(p);
      break;
    case kEffL:
      // Moves the volume envelope to tick p by finding the segment that holds it. With points (0,
      // 0), (10, 64) and (30, 24) and p 15, the segment starts at tick 10, delta is -2 per tick,
      // and the value becomes 64 - 5 * 2 = 54 with point 2 next. A position past the last point
      // ends the envelope on its last value.
      if (inst->volume.type & 1) {
        const MusicEnvelope& env = inst->volume;
        MusicEnvelopeState& e = v->envVolume;
        int j = 0;
        while (j < env.count && j + 1 < env.count && env.tick[j + 1] < p) ++j;
        if (j + 1 >= env.count) {
          e.index = env.count;
          e.current = env.count ? env.value[env.count - 1] : 0;
          e.value = e.current << 16;
          e.ended = true;
        } else {
          e.ended = false;
          e.tick = p;
          const int dt = env.tick[j + 1] - env.tick[j];
          e.delta = dt ? (env.value[j + 1] - env.value[j]) * 65536 / dt : 0;
          e.value = clampTo(env.value[j] * 65536 + e.delta * (p - env.tick[j]), 0, 64 << 16);
          e.current = e.value >> 16;
          e.index = j + 1;
        }
      }
      break;
    case kEffP:
      if (p) c.panSlideMemory = static_cast<uint8_t>(p);
      v->control |= kMusicPan;
      break;
    case kEffR:
      if (p) {
        c.retrigMode = static_cast<uint8_t>(x);
        c.retrigInterval = static_cast<uint8_t>(y);
      }
      break;
    case kEffT:
      if (p) {
        // The digits are stored one higher, so 0x21 means 3 ticks on and 2 off, and 0 still means
        // one tick.
        c.tremorOn = static_cast<uint8_t>(x + 1);
        c.tremorOff = static_cast<uint8_t>(y + 1);
      }
      tremorStep(c, v);
      break;
    case kEffX:
      if (x == 1) {
        if (y) c.extraFineUpMemory = static_cast<uint8_t>(y);
        v->period -= c.extraFineUpMemory;
      } else if (x == 2) {
        if (y) c.extraFineDownMemory = static_cast<uint8_t>(y);
        v->period += c.extraFineDownMemory;
      }
      break;
    default: break;
  }
}

// The voice is taken by reference because a delayed note replaces it during the tick.
void SongXM::tickEffect(const MusicNote& cell, MusicChannel& c, MusicVirtualChannel*& v, MusicInstrument* inst,
                        MusicSample* sample) {
  const int p = cell.parameter, x = p >> 4, y = p & 0xF;
  switch (cell.effect) {
    case 0x0:
      if (p) {
        // The arpeggio cycles over three ticks: parameter 0x47 plays the note, then 4 and 7
        // semitones above it. In the linear table 4 semitones are -256 units; in the Amiga table
        // the distance depends on the note and is taken from two table periods.
        const int k = mTick % 3;
        const int step = k == 1 ? x : k == 2 ? y : 0;
        if (step) {
          if (mFormatFlags & 1)
            v->periodDelta = -64 * step;
          else
            v->periodDelta = amigaPeriod(c.realNote + step, sample->finetune) - amigaPeriod(c.realNote, sample->finetune);
        }
        v->control |= kMusicFrequency;
      }
      break;
    case 0x1:
      v->periodDelta = 0;
      v->period -= 4 * c.portaUpMemory;
      // A rising slide lowers the period, and the floor of 56 stops it before it reaches 0 or
      // turns negative.
      if (v->period <= 55) v->period = 56;
      v->control |= kMusicFrequency;
      break;
    case 0x2:
      v->periodDelta = 0;
      v->period += 4 * c.portaDownMemory;
      v->control |= kMusicFrequency;
      break;
    case 0x3:
      v->periodDelta = 0;
      portamento(c, v);
      break;
    case 0x4: vibrato(c, v, 4, false, true); break;
    // Effects 5 and 6 carry on a portamento or a vibrato with its stored settings, so their own
    // parameter is free for the volume slide.
    case 0x5:
      v->periodDelta = 0;
      portamento(c, v);
      slideVolume(v, c.volumeSlideMemory);
      break;
    case 0x6:
      vibrato(c, v, 4, false, true);
      slideVolume(v, c.volumeSlideMemory);
      break;
    case 0x7: tremolo(c, v, false); break;
    case 0xA: slideVolume(v, c.volumeSlideMemory); break;
    case 0xE:
      // Testing y first keeps the remainder from dividing by zero. E93 fires when the tick is a
      // multiple of 3. updateEffects has already stepped the envelopes on this tick, and the
      // restart discards that step.
      if (x == 0x9 && y > 0 && mTick % y == 0) {
        // A retriggered note starts its instrument again: the envelopes
        // take their first step from their start on this tick.
        v->control |= kMusicTrigger | kMusicVolume | kMusicFrequency;
        restartInstrument(v);
        if (inst->volume.type & 1) envelopeStep(v->envVolume, inst->volume, v, kMusicVolume);
        if (inst->pan.type & 1) envelopeStep(v->envPan, inst->pan, v, kMusicPan);
      }
      // The cut sets the volume to 0 but does not stop the voice, so a later volume command can
      // make it audible again.
      if (x == 0xC && mTick == y) {
        v->volume = 0;
        v->control |= kMusicVolume;
      }
      if (x == 0xD) {
        if (mTick == y) {
          // The delayed note gets its voice now, and processNote runs the row's instrument, volume
          // byte and key off on it. On the other ticks the bits are cleared, so the envelope and
          // volume changes made earlier in the tick are not sent.
          v = spawnFor(c, v);
          v->sample = sample;
          v->period = c.notePeriod;
          v->control |= kMusicFrequency | kMusicTrigger;
          processNote(cell, c, v, inst, sample);
        } else {
          v->control &= ~(kMusicFrequency | kMusicVolume | kMusicPan | kMusicTrigger);
        }
      }
      break;
    case kEffH: {
      const int m = mGlobalSlideMemory, mx = m >> 4, my = m & 0xF;
      if (mx > 0)
        mGlobalVolume = mGlobalVolume + mx > 64 ? 64 : mGlobalVolume + mx;
      else if (my > 0)
        mGlobalVolume = mGlobalVolume - my < 0 ? 0 : mGlobalVolume - my;
      break;
    }
    case kEffP: {
      const int m = c.panSlideMemory, mx = m >> 4, my = m & 0xF;
      if (mx > 0)
        v->pan = v->pan + mx > 255 ? 255 : v->pan + mx;
      else if (my > 0)
        v->pan = v->pan - my < 0 ? 0 : v->pan - my;
      v->control |= kMusicPan;
      break;
    }
    case kEffR:
      // An interval of 0 means no retrigger and would divide by zero. Unlike E9, this restarts the
      // sample but not the envelopes.
      if (c.retrigInterval && mTick % c.retrigInterval == 0) {
        v->volume = retriggerVolume(v->volume, c.retrigMode);
        if (c.retrigMode) v->volume = clampTo(v->volume, 0, 64);
        v->control |= kMusicVolume | kMusicTrigger;
      }
      break;
    case kEffT: tremorStep(c, v); break;
    default: break;
  }
}

AUDX_RESULT SongXM::updateNote(bool) {
  MusicNote* row = rowCells();
  if (!row) return AUDX_OK;
  if (visitRow()) return AUDX_OK;
  bool jumped = false;
  for (int i = 0; i < mNumChannels; ++i) {
    const MusicNote& cell = row[i];
    MusicChannel& c = mChannels[i];
    MusicVirtualChannel* v = voiceOf(c);
    // A tone portamento keeps the sounding voice, with its instrument, note and sample, and
    // changes just the target. On a dummy voice there is nothing to slide from, so the cell is
    // played as an ordinary note.
    const bool hold = (cell.effect == 3 || cell.effect == 5 || cell.volume >= 0xF0) && !isDummy(v);
    if (!hold) {
      if (cell.instrument) c.instrument = static_cast<uint8_t>(cell.instrument - 1);
      if (cell.note >= 1 && cell.note <= 96) c.note = static_cast<uint8_t>(cell.note - 1);
    }
    // Looked up after the channel's instrument and note are updated, since sampleOf picks the
    // sample by both.
    MusicInstrument* inst = instrumentOf(c);
    MusicSample* sample = sampleOf(inst, c);
    if (!hold) v->sample = sample;
    // Saved before the row changes anything, for the note delay in rowEffect to put back.
    v->savedVolume = v->volume;
    v->savedPeriod = v->period;
    v->savedPan = v->pan;
    // When a tremolo ends, its last offset becomes part of the note's volume, so the level does
    // not jump back; the offset is then cleared.
    if (c.lastEffect == 7 && cell.effect != 7) v->volume += v->volumeDelta;
    c.lastEffect = cell.effect;
    v->volumeDelta = 0;
    v->control = 0;
    if (cell.note >= 1 && cell.note <= 96) {
      // A sum below 0 wraps to a high number: note 1 with relative note -12 gives -12, stored as
      // 244, which the range test below rejects for the Amiga table.
      const int real = static_cast<uint8_t>(cell.note + sample->relativeNote - 1);
      // With the Amiga table, notes past its ends are ignored.
      if ((mFormatFlags & 1) || (real >= 1 && real <= 130)) {
        if (!hold) {
          v = spawnFor(c, v);
          v->sample = sample;
        }
        c.realNote = static_cast<uint8_t>(real);
        // Set even for a held note, as this is the portamento's target; the voice's own period
        // changes just when the note is started anew.
        c.notePeriod = periodOf(real, sample->finetune);
        if (!hold) v->period = c.notePeriod;
        v->control = kMusicTrigger;
      }
    }
    v->periodDelta = 0;
    v->control |= kMusicFrequency | kMusicVolume;
    // These four calls keep their order: the note sets the base values, the effect changes them,
    // the vibrato adds its offset, and updateFlags sends the result. A bit set after updateFlags
    // would be lost, as the next row clears the field.
    processNote(cell, c, v, inst, sample);
    rowEffect(cell, c, v, inst, sample, hold, jumped);
    instrumentVibrato(c, inst);
    updateFlags(c, inst);
  }
  if (mNextOrder >= 0) {
    // A break or a jump chose the next pattern and its row.
    mBreakRow = 0;
  } else if (mNextRow == -1 && mRow + 1 >= rowsAt(mOrder)) {
    // The pattern's end: the next one starts on the kept row.
    const int next = mOrder + 1 >= mNumOrders ? mRestart : mOrder + 1;
    mNextOrder = next;
    // A kept row the next pattern does not have falls back to 0: row 40 into a pattern of 32 rows
    // starts at its top.
    mNextRow = mBreakRow < rowsAt(next) ? mBreakRow : 0;
    mBreakRow = 0;
  }
  return AUDX_OK;
}

// Follows the row's order for the ticks between rows: envelopes and fade first, then volume byte
// and effect, which may override them, then vibrato and the channel update.
AUDX_RESULT SongXM::updateEffects() {
  return eachChannelTick([this](const MusicNote& cell, MusicChannel& c, MusicVirtualChannel* v) {
    MusicInstrument* inst = instrumentOf(c);
    MusicSample* sample = sampleOf(inst, c);
    if ((inst->volume.type & 1) && !v->envVolume.ended) envelopeStep(v->envVolume, inst->volume, v, kMusicVolume);
    if ((inst->pan.type & 1) && !v->envPan.ended) envelopeStep(v->envPan, inst->pan, v, kMusicPan);
    fadeStep(v, inst);
    if (cell.volume) volumeByte(c, v, cell.volume, false);
    tickEffect(cell, c, v, inst, sample);
    instrumentVibrato(c, inst);
    updateFlags(c, inst);
  });
}

AUDX_RESULT codecXMOpen(AUDX_CODEC_STATE* state, unsigned int* mode, AUDX_CREATESOUNDEXINFO* info) {
  Codec* codec = state->codec;
  File* file = codec->mFile;
  if (!file || !(file->flags() & File::FLAG_CANSEEK)) return AUDX_ERR_FORMAT;
  codec->mType = AUDX_SOUND_TYPE_XM;
  unsigned char sig[17];
  unsigned int got = 0;
  // A failed seek or read, a short file and a wrong signature all give the same format error. The
  // signature has no terminator in the buffer, so it is compared by length.
  if (file->seek(0, 0) != AUDX_OK || file->read(sig, 1, 17, &got) != AUDX_OK || got != 17 ||
      std::memcmp(sig, "Extended Module: ", 17) != 0)
    return AUDX_ERR_FORMAT;
  return Music_OpenSong<SongXM>(state, *mode, info);
}

AUDX_RESULT codecXMUpdate(AUDX_CODEC_STATE* state) {
  MusicSong* s = MusicSong::fromState(state);
  return s ? s->update(true) : AUDX_ERR_INVALID_PARAM;
}

}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecXM::getDescriptionEx() {
  // Filled in once, on the first call, and kept for the life of the program, so the returned
  // pointer stays valid and callers share one description.
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    MusicSong::describe(&x, "AUDX XM Codec", AUDX_SOUND_TYPE_XM);
    x.open = codecXMOpen;
    x.gethardwaremusicchannel = MusicSong::cbGetHardwareMusicChannel;
    x.update = codecXMUpdate;
    return x;
  }();
  return &d;
}

}  // namespace AUDX
