// The mod codec (sound type 12): 31-sample Amiga modules with a signature at
// 1080, read into the tracker song engine and played with the classic
// effect set on its voices.
#include <cstdio>
#include <cstring>

#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_music.h"

namespace AUDX {

namespace {

// Reads a 31-sample module into samples, an order list and pattern cells, then plays it on the
// song engine's voices. The opener checks the signature through the file before a song is made,
// and open parses the whole image from memory. During play, updateNote applies a row to every
// channel and updateEffects carries the running effects on between rows. Both change the voice's
// volume, period and pan, mark the changes in its control bits and hand them over with
// commitAmiga. Effect memory lives in the channel, so a zero parameter can reuse an earlier value.
class SongMOD : public MusicSong {
 public:
  SongMOD() : MusicSong(FormatMOD) {}
  AUDX_RESULT updateNote(bool audible) override;
  AUDX_RESULT updateEffects() override;
  AUDX_RESULT open(const unsigned char* data, unsigned int size, unsigned int mode, AUDX_CREATESOUNDEXINFO* info);

 private:
  // The channel's instrument is 0-based. A cell can name up to 255, so anything past the 31 loaded
  // samples plays the dummy instead of indexing beyond the table.
  MusicSample* sampleOf(const MusicChannel& c) {
    return c.instrument < 31 ? &mSamples[c.instrument] : dummySample();
  }
  // Notes are 1-based because 0 means no note in a cell, hence the step down by one.
  int notePeriod(int note, const MusicSample* s) const { return periodFor(note - 1, s->frequency); }
  void volumeSlide(MusicVirtualChannel* v, int parameter);
};

// The channel count a signature names; 0 for an unknown one.
int modChannelsOf(const unsigned char* sig) {
  auto is = [&](const char* t) { return std::memcmp(sig, t, 4) == 0; };
  auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  if (is("M.K.") || is("M!K!") || is("FLT4")) return 4;
  if (is("6CHN")) return 6;
  if (is("8CHN")) return 8;
  // Two digits give the count, so "16CH" yields 1 * 10 + 6 = 16. The result can reach 99, which is
  // why callers check the range themselves.
  if (digit(sig[0]) && digit(sig[1]) && sig[2] == 'C' && sig[3] == 'H') return (sig[0] - '0') * 10 + (sig[1] - '0');
  if (digit(sig[0]) && sig[1] == 'C' && sig[2] == 'H' && sig[3] == 'N') return sig[0] - '0';
  return 0;
}

// The 1-based note of an Amiga period; 0 for none.
uint8_t modNoteOf(int period) {
  if (period == 0) return 0;
  // Takes the first entry that the period reaches, so a period between two entries still gets a
  // note.
  for (int v = 0; v < 108; ++v)
    if (period >= gPeriodTable[v + 24]) return static_cast<uint8_t>(v + 1);
  return 0;
}

AUDX_RESULT SongMOD::open(const unsigned char* data, unsigned int size, unsigned int mode,
                          AUDX_CREATESOUNDEXINFO* info) {
  MusicBytes in{data, size};
  // A successful take proves that at least 1084 bytes exist. The title and the sample headers end
  // at 20 + 31 * 30 = 950, so their reads below are not tested again.
  const unsigned char* sig = (in.seek(1080), in.take(4));
  if (!sig) return AUDX_ERR_FORMAT;
  const int channels = modChannelsOf(sig);
  if (channels < 1 || channels > 32) return AUDX_ERR_FORMAT;
  mCodec->metaData(AUDX_TAGTYPE_AUDX, "Number of channels", &channels, 4, AUDX_TAGDATATYPE_INT, false);
  mDefaultSpeed = 6;
  mDefaultTempo = 125;
  mMasterSpeed = 1.0f;
  mPanSeparation = 0.8f;
  mRestart = 0;
  mLooping = true;
  mNumSamples = 31;
  // Gives the pans 0, 255, 255, 0 for channels 0 to 3 and repeats that for every further four.
  for (int i = 0; i < channels; ++i) mDefaultPan[i] = ((i + 1) & 2) ? 255 : 0;
  char title[21] = {};
  in.seek(0);
  std::memcpy(title, in.take(20), 20);

  mSamples = static_cast<MusicSample*>(AUDX_Memory_Calloc(sizeof(MusicSample) * 31));
  if (!mSamples) return AUDX_ERR_MEMORY;
  AUDX_RESULT r;
  for (int i = 0; i < 31; ++i) {
    MusicSample& s = mSamples[i];
    char name[22];
    std::memcpy(name, in.take(22), 22);
    // Bytes outside 32 to 127 become zero, which ends the name at the first of them.
    for (char& ch : name)
      if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 127) ch = 0;
    char tag[32];
    std::snprintf(tag, sizeof tag, "Sample name %d", i);
    mCodec->metaData(AUDX_TAGTYPE_AUDX, tag, name, 22, AUDX_TAGDATATYPE_STRING, false);
    // Lengths are stored in 16-bit words, so a stored 4000 is 8000 bytes. The header fields must
    // be read in this order, since each read moves the position on.
    const unsigned int length = in.u16be() * 2;
    Music_FineTune2Hz(static_cast<int>(in.u8()), &s.frequency);
    s.volume = static_cast<uint8_t>(in.u8());
    const unsigned int startWord = in.u16be();
    const unsigned int loopWords = in.u16be();
    // The loop start counts words, unless doubling it would reach the sample's end; then it is
    // taken as bytes. With a length of 8000, a stored 5000 would give 10000, so 5000 is used.
    s.loopStart = startWord * 2 < length ? startWord * 2 : startWord;
    s.loopLength = loopWords * 2;
    if (s.loopStart >= length)
      s.loopLength = 0;
    else if (s.loopStart + s.loopLength > length)
      s.loopLength = length - s.loopStart;
    unsigned int soundMode = AUDX_LOOP_NORMAL | AUDX_2D | AUDX_SOFTWARE;
    // A loop of one word or less means no loop. The range then spans the whole sample, because the
    // sample offset effect takes its limit from loopStart + loopLength.
    if (s.loopLength <= 2) {
      s.loopStart = 0;
      s.loopLength = length;
      soundMode = AUDX_LOOP_OFF | AUDX_2D | AUDX_SOFTWARE;
    }
    s.length = length;
    // An empty sample gets no sound; the loops over the sample data further down skip it for that
    // reason.
    if (length && (r = createSampleSound(&s, length, 1, soundMode, static_cast<int>(s.frequency))) != AUDX_OK)
      return r;
  }
  mNumOrders = static_cast<int>(in.u8());
  in.u8();
  const unsigned char* orders = in.take(128);
  if (!orders) return AUDX_ERR_FILE_EOF;
  std::memcpy(mOrderList, orders, 128);
  if (mNumOrders > 128) mNumOrders = 128;
  if (mNumOrders < 1) mNumOrders = 1;
  int highest = 0;
  // All 128 entries count, even those past the song's length, because the sample data follows
  // every stored pattern. A pattern missed here would put that start too early.
  for (int i = 0; i < 128; ++i)
    if (orders[i] > highest) highest = orders[i];
  mNumPatterns = highest + 1;
  // Steps over the signature, already checked, to reach the first pattern.
  in.take(4);
  if ((r = allocChannels(channels)) != AUDX_OK) return r;
  if ((r = allocPatterns(mNumPatterns)) != AUDX_OK) return r;
  for (int p = 0; p < mNumPatterns; ++p) {
    if ((r = allocPatternCells(p, 64)) != AUDX_OK) return r;
    for (int cell = 0; cell < 64 * channels; ++cell) {
      const unsigned char* b = in.take(4);
      if (!b) return AUDX_ERR_FILE_EOF;
      MusicNote& n = mPatterns[p].cells[cell];
      // The period has 12 bits: the low half of the first byte, then the second byte.
      n.note = modNoteOf(((b[0] & 0x0F) << 8) | b[1]);
      // The instrument number is split over two bytes: 0x10 and 0x2C give 0x10 + 2 = 18, leaving
      // effect 0xC.
      n.instrument = static_cast<uint8_t>((b[0] & 0xF0) + (b[2] >> 4));
      n.effect = b[2] & 0x0F;
      n.parameter = b[3];
    }
  }
  // Sample data: the rest of the file, or its end when the file holds less
  // than the headers name.
  unsigned int total = 0;
  for (int i = 0; i < 31; ++i)
    if (mSamples[i].sound) total += mSamples[i].length;
  // In a short file the samples are placed backwards from its end. With 100000 bytes, 60000 of
  // samples and patterns ending at 45000, reading starts at 40000. The test against 1080 keeps
  // that start behind the header.
  if (size > total && size - total > 1080 && size < in.pos + total) in.seek(size - total);
  for (int i = 0; i < 31; ++i) {
    MusicSample& s = mSamples[i];
    if (!s.sound) continue;
    unsigned int n = s.length;
    // A sample that runs past the end of the file is filled only with the bytes left.
    if (n > size - in.pos) n = size - in.pos;
    if ((r = fillSampleSound(&s, data + in.pos, n)) != AUDX_OK) return r;
    in.pos += n;
  }
  return finishOpen(title, mode, info, "AUDX MOD Target Unit");
}

// The upper half of the parameter wins: 0x52 raises the volume by 5 and ignores the 2. The result
// stays within 0 to 64.
void SongMOD::volumeSlide(MusicVirtualChannel* v, int parameter) {
  const int x = parameter >> 4, y = parameter & 0xF;
  if (x > 0) {
    v->volume += x;
    if (v->volume > 64) v->volume = 64;
  } else if (y > 0) {
    v->volume -= y;
    if (v->volume < 0) v->volume = 0;
  }
  v->control |= kMusicVolume;
}

AUDX_RESULT SongMOD::updateNote(bool audible) {
  MusicNote* row = rowCells();
  if (!row) return AUDX_OK;
  if (visitRow()) return AUDX_OK;
  bool jumped = false;
  for (int i = 0; i < mNumChannels; ++i) {
    const MusicNote& cell = row[i];
    MusicChannel& c = mChannels[i];
    MusicVirtualChannel* v = voiceOf(c);
    if (cell.instrument) c.instrument = static_cast<uint8_t>(cell.instrument - 1);
    MusicSample* sample = sampleOf(c);
    // Kept from before this row's changes, so that a delayed note can put them back until its tick
    // comes.
    v->savedVolume = v->volume;
    v->savedPeriod = v->period;
    // When a tremolo ends, its last offset becomes part of the volume; this must happen before the
    // offset is cleared below.
    if (c.lastEffect == 7 && cell.effect != 7) v->volume += v->volumeDelta;
    c.lastEffect = cell.effect;
    v->volumeDelta = 0;
    v->control = 0;
    // A tone portamento on a channel that sounds nothing starts its note.
    const bool idle = isDummy(v) || v->period == 0;
    if (cell.note) {
      v = spawnFor(c, v);
      c.note = cell.note;
      c.notePeriod = notePeriod(cell.note, sample);
      v->pan = c.defaultPan;
      resetOscillators(c);
      // With a tone portamento the sounding period stays, and the new note's period serves only as
      // the target.
      if ((cell.effect != 3 && cell.effect != 5) || idle) v->period = c.notePeriod;
      v->control = kMusicTrigger;
    }
    if (cell.note || cell.instrument) v->sample = sample;
    // A note without an instrument number keeps the voice's current volume.
    if (cell.instrument) v->volume = sample->volume;
    v->periodDelta = 0;
    v->control |= kMusicFrequency | kMusicVolume | kMusicPan;
    const int p = cell.parameter, x = p >> 4, y = p & 0xF;
    switch (cell.effect) {
      case 0x3:
        if (p) c.portaSpeed = static_cast<uint8_t>(p);
        [[fallthrough]];
      case 0x5:
        c.portaTarget = c.notePeriod;
        // A sliding voice goes on sounding: the new note neither restarts it nor sets its
        // frequency at once.
        if (!idle) v->control &= ~(kMusicTrigger | kMusicFrequency);
        break;
      case 0x4:
        if (x) c.vibratoSpeed = static_cast<uint8_t>(x);
        if (y) c.vibratoDepth = static_cast<uint8_t>(y);
        break;
      case 0x7:
        if (x) c.tremoloSpeed = static_cast<uint8_t>(x);
        if (y) c.tremoloDepth = static_cast<uint8_t>(y);
        v->control &= ~kMusicVolume;
        break;
      case 0x8:
        v->pan = 2 * p;
        v->control |= kMusicPan;
        break;
      case 0x9: {
        if (p) c.offsetMemory = static_cast<uint8_t>(p);
        // The offset counts steps of 256, so 0x10 starts at 4096. Past the end it is held to the
        // last position, and an empty sample skips that limit to avoid wrapping below zero.
        unsigned int offset = c.offsetMemory * 256u;
        const unsigned int end = sample->loopStart + sample->loopLength;
        if (end > 0 && offset > end - 1) offset = end - 1;
        v->startOffset = offset;
        break;
      }
      case 0xB:
        positionJump(p, jumped);
        break;
      case 0xC: v->volume = p; break;
      case 0xD:
        patternBreak(x, y, jumped);
        break;
      case 0xE:
        switch (x) {
          case 0x1: v->period -= 4 * y; break;
          case 0x2: v->period += 4 * y; break;
          case 0x4: c.waveControl = static_cast<uint8_t>((c.waveControl & 0xF0) | y); break;
          // Changes the sample itself, so every channel using it is affected. This row's note
          // period was worked out above and keeps the old tuning.
          case 0x5: Music_FineTune2Hz(y, &sample->frequency); break;
          case 0x6: patternLoop(c, y); break;
          case 0x7: c.waveControl = static_cast<uint8_t>((c.waveControl & 0x0F) | (y << 4)); break;
          case 0x8:
            v->pan = 16 * y;
            v->control |= kMusicPan;
            break;
          case 0xA:
            v->volume += y;
            if (v->volume > 64) v->volume = 64;
            break;
          case 0xB:
            v->volume -= y;
            if (v->volume < 0) v->volume = 0;
            break;
          // Takes back the row's volume and period and clears all flags, so nothing changes until
          // updateEffects starts the note at tick y. The channel's notePeriod stays set for that.
          case 0xD:
            v->volume = v->savedVolume;
            v->period = v->savedPeriod;
            v->control = 0;
            break;
          // The delay is held in ticks: 2 rows at speed 6 make 12.
          case 0xE: mPatternDelay = y * mSpeed; break;
          default: break;
        }
        break;
      case 0xF:
        speedOrTempo(p);
        break;
      default: break;
    }
    // When not audible, the row still updates channel and voice state but is not committed.
    if (audible) commitAmiga(c);
  }
  return AUDX_OK;
}

AUDX_RESULT SongMOD::updateEffects() {
  return eachChannelTick([this](const MusicNote& cell, MusicChannel& c, MusicVirtualChannel* v) {
    MusicSample* sample = sampleOf(c);
    const int p = cell.parameter, x = p >> 4, y = p & 0xF;
    switch (cell.effect) {
      case 0x0:
        if (p) {
          const int k = mTick % 3;
          // The arpeggio is an offset from the base note, going through base, x and y by tick. The
          // voice's own period is untouched, so earlier slides survive it.
          if (k) v->periodDelta = notePeriod(c.note + (k == 1 ? x : y), sample) - notePeriod(c.note, sample);
          v->control |= kMusicFrequency;
        }
        break;
      case 0x1:
        v->period -= 4 * p;
        // Keeps the period from falling below 56: 60 less 4 * 2 would be 52 and becomes 56.
        if (v->period <= 55) v->period = 56;
        v->control |= kMusicFrequency;
        break;
      case 0x2:
        v->period += 4 * p;
        v->control |= kMusicFrequency;
        break;
      case 0x3: portamento(c, v); break;
      case 0x4: vibrato(c, v, 4, true, true); break;
      case 0x5:
        // The parameter belongs to the volume slide here, so the portamento runs at the speed
        // remembered from effect 3.
        portamento(c, v);
        volumeSlide(v, p);
        break;
      case 0x6:
        vibrato(c, v, 4, true, true);
        volumeSlide(v, p);
        break;
      case 0x7: tremolo(c, v, false); break;
      case 0xA: volumeSlide(v, p); break;
      case 0xE:
        // The test for y > 0 must come before the remainder, which would otherwise divide by zero.
        if (x == 0x9 && y > 0 && mTick % y == 0) v->control |= kMusicTrigger | kMusicVolume | kMusicPan;
        if (x == 0xC && mTick == y) {
          v->volume = 0;
          v->control |= kMusicVolume;
        }
        if (x == 0xD && mTick == y) {
          // The delayed note may get another voice, so everything after this must be set on the
          // returned one.
          v = spawnFor(c, v);
          v->sample = sample;
          if (cell.instrument) {
            v->volume = sample->volume;
            v->control |= kMusicVolume;
          }
          v->pan = c.defaultPan;
          v->period = c.notePeriod;
          v->control |= kMusicFrequency | kMusicPan | kMusicTrigger;
        }
        break;
      default: break;
    }
    commitAmiga(c);
  });
}

AUDX_RESULT codecMODOpen(AUDX_CODEC_STATE* state, unsigned int* mode, AUDX_CREATESOUNDEXINFO* info) {
  Codec* codec = state->codec;
  File* file = codec->mFile;
  // The signature lies at 1080, so a file that cannot seek is refused before anything is read.
  if (!file || !(file->flags() & File::FLAG_CANSEEK)) return AUDX_ERR_FORMAT;
  codec->mType = AUDX_SOUND_TYPE_MOD;
  unsigned char sig[4];
  unsigned int got = 0;
  if (file->seek(1080, 0) != AUDX_OK || file->read(sig, 1, 4, &got) != AUDX_OK || got != 4) return AUDX_ERR_FORMAT;
  const int channels = modChannelsOf(sig);
  if (channels < 1 || channels > 32) return AUDX_ERR_FORMAT;
  return Music_OpenSong<SongMOD>(state, *mode, info);
}

}  // namespace

// Tells from the first bytes alone whether they begin a tracker module or a MIDI file. Each test
// first checks that the head is long enough, so a short one simply fails to match; a MOD needs
// 1084 bytes.
bool SongHead(const unsigned char* head, unsigned int length) {
  auto at = [&](unsigned int offset, const char* tag) {
    const unsigned int n = static_cast<unsigned int>(std::strlen(tag));
    return length >= offset + n && std::memcmp(head + offset, tag, n) == 0;
  };
  return at(0, "MThd") || at(0, "Extended Module: ") || at(0, "IMPM") || at(44, "SCRM") ||
         (length >= 1084 && modChannelsOf(head + 1080) > 0);
}

AUDX_CODEC_DESCRIPTION_EX* CodecMOD::getDescriptionEx() {
  // Built once at the first call; later calls return the same description.
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    MusicSong::describe(&x, "AUDX MOD Codec", AUDX_SOUND_TYPE_MOD);
    x.open = codecMODOpen;
    return x;
  }();
  return &d;
}

}  // namespace AUDX
