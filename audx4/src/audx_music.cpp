// The tracker song engine: tables, the song's working objects, tempo, play
// and stop, notes on the song's voices, the tick driver behind read, seek
// and length, the shared oscillators and the channel for a whole song.
#include "audx_music.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audx_dspconnectioni.h"
#include "audx_dspi.h"
#include "audx_dspresampler.h"
#include "audx_file.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_readermix.h"
#include "audx_sample.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

// ---- Tables ----

namespace {
// Three octaves of twelve semitones, falling as the pitch rises: the same note an octave up has
// half the period, 856, 428, 214.
constexpr int kProtrackerPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                        428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                        214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
// Widens the three listed octaves to eleven. The list fills entries 60 to 95, lower entries double
// the one an octave above and higher entries halve the one an octave below, so entry 48 is 1712
// and entry 96 is 107. Entries 132 and 133 stay 0.
struct PeriodTable {
  int v[134] = {};
  constexpr PeriodTable() {
    for (int i = 0; i < 36; ++i) v[60 + i] = kProtrackerPeriods[i];
    // Runs downwards because entry i needs entry i + 12 already filled: 59 comes from 71 (453
    // gives 906), and 47 later from 59.
    for (int i = 59; i >= 0; --i) v[i] = v[i + 12] * 2;
    // Runs upwards for the same reason. The integer halving drops fractions and the loss carries
    // on through the octaves: 113, 56, 28, 14.
    for (int i = 96; i < 132; ++i) v[i] = v[i - 12] / 2;
  }
};
// Worked out by the compiler, so the public array below is filled from constants and doesn't
// depend on the order in which objects are initialised at start-up.
constexpr PeriodTable kPeriods;
}  // namespace

// The last two entries are 0; periodFor clamps its index to 131 and so never returns them.
const int gPeriodTable[134] = {
#define P(i) kPeriods.v[i]
    P(0),   P(1),   P(2),   P(3),   P(4),   P(5),   P(6),   P(7),   P(8),   P(9),   P(10),  P(11),  P(12),  P(13),
    P(14),  P(15),  P(16),  P(17),  P(18),  P(19),  P(20),  P(21),  P(22),  P(23),  P(24),  P(25),  P(26),  P(27),
    P(28),  P(29),  P(30),  P(31),  P(32),  P(33),  P(34),  P(35),  P(36),  P(37),  P(38),  P(39),  P(40),  P(41),
    P(42),  P(43),  P(44),  P(45),  P(46),  P(47),  P(48),  P(49),  P(50),  P(51),  P(52),  P(53),  P(54),  P(55),
    P(56),  P(57),  P(58),  P(59),  P(60),  P(61),  P(62),  P(63),  P(64),  P(65),  P(66),  P(67),  P(68),  P(69),
    P(70),  P(71),  P(72),  P(73),  P(74),  P(75),  P(76),  P(77),  P(78),  P(79),  P(80),  P(81),  P(82),  P(83),
    P(84),  P(85),  P(86),  P(87),  P(88),  P(89),  P(90),  P(91),  P(92),  P(93),  P(94),  P(95),  P(96),  P(97),
    P(98),  P(99),  P(100), P(101), P(102), P(103), P(104), P(105), P(106), P(107), P(108), P(109), P(110), P(111),
    P(112), P(113), P(114), P(115), P(116), P(117), P(118), P(119), P(120), P(121), P(122), P(123), P(124), P(125),
    P(126), P(127), P(128), P(129), P(130), P(131), 0,      0,
#undef P
};

// Half a sine wave without sign, peaking at 255 in entry 16. The oscillators index it with the
// position's low five bits and take the sign from the position itself.
const uint8_t gSineTable[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
                                255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// A whole signed sine cycle in 256 steps with an amplitude of 64; the second half is the first one
// negated.
const int8_t gFineSineTable[256] = {
    0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 16, 17, 19, 20, 22, 23,
    24, 26, 27, 29, 30, 32, 33, 34, 36, 37, 38, 39, 41, 42, 43, 44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 56, 57, 58, 59,
    59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64,
    64, 64, 64, 64, 64, 64, 63, 63, 63, 62, 62, 62, 61, 61, 60, 60,
    59, 59, 58, 57, 56, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
    45, 44, 43, 42, 41, 39, 38, 37, 36, 34, 33, 32, 30, 29, 27, 26,
    24, 23, 22, 20, 19, 17, 16, 14, 12, 11, 9, 8, 6, 5, 3, 2,
    0, -2, -3, -5, -6, -8, -9, -11, -12, -14, -16, -17, -19, -20, -22, -23,
    -24, -26, -27, -29, -30, -32, -33, -34, -36, -37, -38, -39, -41, -42, -43, -44,
    -45, -46, -47, -48, -49, -50, -51, -52, -53, -54, -55, -56, -56, -57, -58, -59,
    -59, -60, -60, -61, -61, -62, -62, -62, -63, -63, -63, -64, -64, -64, -64, -64,
    -64, -64, -64, -64, -64, -64, -63, -63, -63, -62, -62, -62, -61, -61, -60, -60,
    -59, -59, -58, -57, -56, -56, -55, -54, -53, -52, -51, -50, -49, -48, -47, -46,
    -45, -44, -43, -42, -41, -39, -38, -37, -36, -34, -33, -32, -30, -29, -27, -26,
    -24, -23, -22, -20, -19, -17, -16, -14, -12, -11, -9, -8, -6, -5, -3, -2,
};

// A linear congruential step on a seed held in the global state, so all songs draw from one
// sequence. Bits 16 to 23 are returned because the lowest bits of such a generator repeat after
// very few steps.
int Music_RandomByte() {
  gGlobal->randomSeed = gGlobal->randomSeed * 214013u + 2531011u;
  return static_cast<int>((gGlobal->randomSeed >> 16) & 0xFF);
}

// The index is a signed four-bit finetune read as 0 to 15: 0 to 7 rise from 8363 to 8757 Hz, while
// 8 to 15 stand for -8 to -1 and run from 7895 to 8280 Hz. A value outside the range gives the
// untuned 8363.
AUDX_RESULT Music_FineTune2Hz(int finetune, unsigned int* frequency) {
  static const unsigned int kHz[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                       7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};
  if (!frequency) return AUDX_ERR_INVALID_PARAM;
  *frequency = finetune >= 0 && finetune < 16 ? kHz[finetune] : 8363;
  return AUDX_OK;
}

// ---- Bounded reads of a module image ----

unsigned int MusicBytes::u8() {
  // A read past the end yields 0, which looks like a real zero byte; shortRead is what tells the
  // two apart. The wider reads below behave the same way.
  const unsigned char* p = take(1);
  return p ? p[0] : 0;
}
unsigned int MusicBytes::u16le() {
  const unsigned char* p = take(2);
  return p ? p[0] | (p[1] << 8) : 0;
}
unsigned int MusicBytes::u16be() {
  const unsigned char* p = take(2);
  return p ? (p[0] << 8) | p[1] : 0;
}
unsigned int MusicBytes::u32le() {
  const unsigned char* p = take(4);
  // The top byte is made unsigned before its shift, since a value of 128 or more shifted by 24
  // doesn't fit a signed int.
  return p ? p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned int>(p[3]) << 24) : 0;
}
// Hands out the next n bytes as a pointer into the image, or null if fewer are left. The pointer
// is borrowed and lives only as long as the image does.
const unsigned char* MusicBytes::take(unsigned int n) {
  // Comparing n with what is left, rather than pos + n with size, keeps a huge n from wrapping
  // round. The first test keeps size - pos itself from going below zero.
  if (pos > size || n > size - pos) {
    shortRead = true;
    // Parking at the end makes each later read of at least one byte fail too, so a loader may read
    // a run of fields and test shortRead once afterwards.
    pos = size;
    return nullptr;
  }
  const unsigned char* p = data + pos;
  pos += n;
  return p;
}
// A seek to exactly the end is allowed and only the next read fails; one beyond it is clamped to
// the end and flagged at once.
void MusicBytes::seek(unsigned int at) {
  if (at > size) {
    shortRead = true;
    at = size;
  }
  pos = at;
}

// ---- Virtual channels ----

void MusicVirtualChannel::clearState() {
  // Clears the note's state only. The owner, inUse, alternate and the channel object are left
  // alone; play resets those itself.
  sample = nullptr;
  control = 0;
  period = volume = volumeDelta = periodDelta = 0;
  // The centre: commitAmiga subtracts 128 before scaling.
  pan = 128;
  startOffset = 0;
  envVolume = envPan = envPitch = MusicEnvelopeState{};
  fadeVolume = 0;
  // No level has been sent yet. startLevelGlide wants a positive one, so a fresh voice never
  // glides.
  sentLevel = -1;
  sentGain = 0.0f;
  autoVibratoPosition = autoVibratoSweep = 0;
  keyOff = false;
  savedVolume = savedPeriod = savedPan = 0;
}

// Gives the virtual channel back once its channel no longer plays; while it still plays nothing
// changes and the result is still AUDX_OK. A caller that needs the link gone in any case must
// clear it itself, as stop does.
AUDX_RESULT MusicVirtualChannel::cleanUp() {
  bool playing = false;
  channel.isPlaying(&playing);
  if (playing) return AUDX_OK;
  // The owner may have moved on to another virtual channel, so its pointer is cleared only if it
  // still leads here.
  if (owner && owner->voice == this) owner->voice = nullptr;
  owner = nullptr;
  control = 0;
  inUse = false;
  return AUDX_OK;
}

// ---- Song life ----

MusicSong::~MusicSong() {
  // Stopping comes first because it needs the channels, the pool and the system. The pool goes
  // before the target its voices were given, and the sample sounds go after the voices that played
  // them. Each part is tested for null, so a song whose opening failed half-way can be destroyed
  // as well.
  stop();
  if (mPool) mPool->release();
  mPool = nullptr;
  if (mTarget) mTarget->release(true);
  mTarget = nullptr;
  auto releaseSample = [](MusicSample& s) {
    if (s.sound) s.sound->release(true);
    s.sound = nullptr;
  };
  if (mSamples) {
    for (int i = 0; i < mNumSamples; ++i) releaseSample(mSamples[i]);
    AUDX_Memory_Free(mSamples);
  }
  mSamples = nullptr;
  if (mInstruments) {
    for (int i = 0; i < mNumInstruments; ++i)
      for (MusicSample& s : mInstruments[i].sample) releaseSample(s);
    AUDX_Memory_Free(mInstruments);
  }
  mInstruments = nullptr;
  if (mVirtual) {
    // These objects were constructed in place in plain allocated memory, so their destructors are
    // called by hand before the block is freed.
    for (int i = 0; i < mNumVirtual; ++i) mVirtual[i].~MusicVirtualChannel();
    AUDX_Memory_Free(mVirtual);
  }
  mVirtual = nullptr;
  if (mPatterns) {
    for (int i = 0; i < mPatternsAllocated; ++i)
      if (mPatterns[i].cells) AUDX_Memory_Free(mPatterns[i].cells);
    AUDX_Memory_Free(mPatterns);
  }
  mPatterns = nullptr;
  if (mChannels) AUDX_Memory_Free(mChannels);
  mChannels = nullptr;
  if (mVisited) AUDX_Memory_Free(mVisited);
  mVisited = nullptr;
}

// Reads the whole file from its start into one block that doubles from 64 KB. On success the
// caller owns the block and frees it with AUDX_Memory_Free; on failure nothing is handed out.
AUDX_RESULT MusicSong::readImage(Codec* codec, unsigned char** data, unsigned int* size) {
  constexpr unsigned int kMax = 64u << 20;
  *data = nullptr;
  *size = 0;
  File* file = codec->mFile;
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  unsigned int capacity = 0, used = 0;
  unsigned char* buffer = nullptr;
  for (;;) {
    if (used == capacity) {
      // Ten doublings of 65536 land exactly on the 64 MB limit. Reading ends there, and the bytes
      // read so far are returned as the image with AUDX_OK.
      if (capacity >= kMax) break;
      unsigned int grown = capacity ? capacity * 2 : 65536;
      unsigned char* more = static_cast<unsigned char*>(AUDX_Memory_ReAlloc(buffer, grown));
      if (!more) {
        // The old block is still held when growing fails, so it has to be freed here.
        if (buffer) AUDX_Memory_Free(buffer);
        return AUDX_ERR_MEMORY;
      }
      buffer = more;
      capacity = grown;
    }
    unsigned int got = 0;
    r = file->read(buffer + used, 1, capacity - used, &got);
    // Counted before the result is looked at, because the read that reports the end of the file
    // may also have delivered the last bytes.
    used += got;
    // A read that succeeds with no bytes counts as the end too; otherwise the loop would never
    // finish.
    if (r == AUDX_ERR_FILE_EOF || (r == AUDX_OK && got == 0)) break;
    if (r != AUDX_OK) {
      AUDX_Memory_Free(buffer);
      return r;
    }
  }
  *data = buffer;
  *size = used;
  return AUDX_OK;
}

AUDX_RESULT MusicSong::allocChannels(int count) {
  // Set before the allocation, so after a failure the count can be positive with no array behind
  // it; stop tests mChannels for that case. The count must also be known before allocPatternCells,
  // which sizes its rows by it.
  mNumChannels = count;
  mChannels = static_cast<MusicChannel*>(AUDX_Memory_Calloc(sizeof(MusicChannel) * (count > 0 ? count : 1)));
  if (!mChannels) return AUDX_ERR_MEMORY;
  for (int i = 0; i < count; ++i) mChannels[i].hostVolume = 1.0f;
  return AUDX_OK;
}

AUDX_RESULT MusicSong::allocPatterns(int count) {
  mPatterns = static_cast<MusicPattern*>(AUDX_Memory_Calloc(sizeof(MusicPattern) * (count > 0 ? count : 1)));
  if (!mPatterns) return AUDX_ERR_MEMORY;
  // Recorded only once the array exists, since rowsAt and rowCells index mPatterns for any pattern
  // below this number without a null test.
  mPatternsAllocated = count;
  return AUDX_OK;
}

// Cells lie row by row with mNumChannels notes in each and start zeroed. The pattern index must be
// below the allocated count. Call it once per pattern, as an earlier block isn't freed.
AUDX_RESULT MusicSong::allocPatternCells(int pattern, int rows) {
  MusicPattern& p = mPatterns[pattern];
  p.rows = rows;
  p.cells = static_cast<MusicNote*>(
      AUDX_Memory_Calloc(sizeof(MusicNote) * static_cast<unsigned int>(rows) * static_cast<unsigned int>(mNumChannels)));
  return p.cells ? AUDX_OK : AUDX_ERR_MEMORY;
}

// Makes an empty user-filled sound of the given size and records its mode and length in the
// sample; fillSampleSound then writes the audio into it. The loop fields of the sample must be set
// before the call.
AUDX_RESULT MusicSong::createSampleSound(MusicSample* sample, unsigned int bytes, int format, unsigned int mode,
                                         int frequency, int channels) {
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = bytes;
  info.numchannels = channels;
  info.defaultfrequency = frequency;
  info.format = static_cast<AUDX_SOUND_FORMAT>(format);
  SoundI* sound = nullptr;
  AUDX_RESULT r = mSystem->createSound(nullptr, mode | AUDX_OPENUSER, &info, &sound);
  // Loop ends are inclusive, hence the - 1: a start of 100 and a length of 50 loop over frames 100
  // to 149.
  if (r == AUDX_OK && (mode & (AUDX_LOOP_NORMAL | AUDX_LOOP_BIDI)) && sample->loopLength > 0)
    r = sound->setLoopPoints(sample->loopStart, AUDX_TIMEUNIT_PCM, sample->loopStart + sample->loopLength - 1,
                             AUDX_TIMEUNIT_PCM);
  if (r != AUDX_OK) {
    if (sound) sound->release(true);
    // Only a want of memory fails the song: a sample the system will not
    // take (no rate, a loop of one frame) stays silent and the rest plays.
    if (r == AUDX_ERR_MEMORY) return r;
    // A null sound marks the silent sample: fillSampleSound skips it, and playSound stops the
    // channel instead of starting a note.
    sample->sound = nullptr;
    sample->length = 0;
    sample->loopStart = sample->loopLength = 0;
    return AUDX_OK;
  }
  sample->sound = sound;
  sample->mode = mode;
  // Bytes to frames: 1000 bytes in format 2 with one channel are 500 frames, with two channels
  // 250.
  sample->length = bytes / (format == 2 ? 2u : 1u) / static_cast<unsigned int>(channels);
  return AUDX_OK;
}

// Copies the audio into the locked sound. A sample left without a sound, or without bytes, is
// passed over with AUDX_OK.
AUDX_RESULT MusicSong::fillSampleSound(MusicSample* sample, const void* data, unsigned int bytes) {
  Sample* s = dynamic_cast<Sample*>(sample->sound);
  if (!s || bytes == 0) return AUDX_OK;
  void* p1 = nullptr;
  void* p2 = nullptr;
  unsigned int l1 = 0, l2 = 0;
  AUDX_RESULT r = s->lock(0, bytes, &p1, &p2, &l1, &l2);
  if (r != AUDX_OK) return r;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  // A lock may return its range in two pieces, so the second copy goes on where the first ended.
  // Both are limited to the bytes supplied, even if the lock hands back more.
  if (p1) std::memcpy(p1, in, l1 < bytes ? l1 : bytes);
  if (p2 && l1 < bytes) std::memcpy(p2, in + l1, l2 < bytes - l1 ? l2 : bytes - l1);
  return s->unlock(p1, p2, l1, l2);
}

// Builds the target unit the voices mix into, one virtual channel per song channel and two pool
// voices per virtual channel. It needs mWave, mRate and mNumChannels set beforehand. On an error
// it leaves what was made so far to the song's destructor.
AUDX_RESULT MusicSong::_createWorkingObjects(const char* targetName) {
  AUDX_DSP_DESCRIPTION_EX d{};
  // The description starts zeroed and the copy leaves out the last byte, so a name that is too
  // long is cut but still terminated.
  std::strncpy(d.name, targetName, sizeof d.name - 1);
  d.version = 0x10100;
  d.channels = mWave.channels;
  d.format = mWave.format;
  d.category = AUDX_DSP_CATEGORY_SOUNDCARD;
  AUDX_RESULT r = mSystem->createDSP(&d, &mTarget);
  if (r != AUDX_OK) return r;
  mTarget->mDefaultFrequency = static_cast<float>(mRate);
  mNumVirtual = mNumChannels;
  mVirtual = static_cast<MusicVirtualChannel*>(
      AUDX_Memory_Calloc(sizeof(MusicVirtualChannel) * static_cast<unsigned int>(mNumVirtual > 0 ? mNumVirtual : 1)));
  if (!mVirtual) return AUDX_ERR_MEMORY;
  // The zeroed block isn't yet a set of objects; the constructors must run before the channels
  // inside are used.
  for (int i = 0; i < mNumVirtual; ++i) new (&mVirtual[i]) MusicVirtualChannel();
  mPool = Memory_New<ChannelPool>(__FILE__, __LINE__);
  if (!mPool) return AUDX_ERR_MEMORY;
  // The second voice lets a new note start on one while the previous note's voice dies away on the
  // other; see playSound.
  if ((r = mPool->init(mSystem, 2 * mNumVirtual)) != AUDX_OK) return r;
  for (int i = 0; i < 2 * mNumVirtual; ++i) {
    ChannelSoftware* voice = Memory_New<ChannelSoftware>(__FILE__, __LINE__);
    if (!voice) return AUDX_ERR_MEMORY;
    if ((r = mPool->setChannel(i, voice, mTarget)) != AUDX_OK) return r;
  }
  return AUDX_OK;
}

// The last step of opening, run when the loader has filled in the channels, orders and patterns.
// It fixes the output format, creates the working objects, measures the song if asked to, and
// leaves it rewound and playing.
AUDX_RESULT MusicSong::finishOpen(const char* title, unsigned int mode, const AUDX_CREATESOUNDEXINFO* info,
                                  const char* targetName) {
  mSystem->getSoftwareFormat(&mRate, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (mRate <= 0) mRate = 44100;
  std::memset(&mWave, 0, sizeof mWave);
  std::strncpy(mWave.name, title, sizeof mWave.name - 1);
  if (info && info->format != AUDX_SOUND_FORMAT_NONE)
    mWave.format = info->format;
  else
    mWave.format = (mode & AUDX_SOFTWARE) ? AUDX_SOUND_FORMAT_PCMFLOAT : AUDX_SOUND_FORMAT_PCM16;
  // A format other than these four is replaced by 16-bit PCM instead of failing the open.
  if (mWave.format != AUDX_SOUND_FORMAT_PCM16 && mWave.format != AUDX_SOUND_FORMAT_PCMFLOAT &&
      mWave.format != AUDX_SOUND_FORMAT_PCM8 && mWave.format != AUDX_SOUND_FORMAT_PCM32)
    mWave.format = AUDX_SOUND_FORMAT_PCM16;
  mWave.channels = 2;
  mWave.frequency = mRate;
  mWave.lengthbytes = mCodec->mFileSize;
  unsigned int frameBytes = 0;
  Codec_SamplesToBytes(1, 2, mWave.format, &frameBytes);
  mWave.blockalign = static_cast<int>(frameBytes);
  // Stays unknown unless the mode below asks for the length, since finding it means running
  // through the whole song.
  mWave.lengthpcm = SoundI::kLengthUnknown;
  mWave.loopstart = 0;
  mWave.loopend = 0;
  mCodec->mNumSubSounds = 0;
  AUDX_RESULT r = _createWorkingObjects(targetName);
  if (r != AUDX_OK) return r;
  if (mode & (kModeAccurateTime | AUDX_CREATESAMPLE)) {
    // One flag for each row of each order, 256 to an order, matching the index order * 256 + row
    // in visitRow.
    const unsigned int bytes = static_cast<unsigned int>(mNumOrders > 0 ? mNumOrders : 1) * 256u;
    mVisited = static_cast<uint8_t*>(AUDX_Memory_Calloc(bytes));
    if (!mVisited) return AUDX_ERR_MEMORY;
    if ((r = calculateLength()) != AUDX_OK) return r;
    // The loop end is inclusive, so it is the last frame and not the length.
    mWave.loopend = mWave.lengthpcm ? static_cast<int>(mWave.lengthpcm - 1) : 0;
  }
  return play(true);
}

// ---- Tempo, play and stop ----

AUDX_RESULT MusicSong::setBPM(int tempo) {
  // Also keeps a zero or negative tempo from a file or an effect out of the division below.
  if (tempo < 1) tempo = 1;
  mTempo = tempo;
  // Ticks per second are 2/5 of the tempo times the master speed. At tempo 125 and speed 1 that is
  // 50, so at 44100 Hz a tick lasts 882 samples. With a master speed near 0 the previous tick
  // length stays, which avoids dividing by almost nothing.
  const float x = static_cast<float>(tempo + tempo) / 5.0f * mMasterSpeed;
  // A tick lasts at least one sample, so reads always move on (a file's
  // tempo may be far above 255).
  if (x >= 0.01f) mSamplesPerTick = std::max(1, static_cast<int>(static_cast<float>(mRate) / x));
  return AUDX_OK;
}

// Rewinds to the first row of the first order and resets voices, tempo and channels. With restart
// false, as seeking and measuring use it, the read counter and the host's channel volumes survive.
AUDX_RESULT MusicSong::play(bool restart) {
  AUDX_RESULT r = stop();
  if (r != AUDX_OK) return r;
  mGlobalVolume = mDefaultGlobalVolume;
  mSpeed = mDefaultSpeed;
  if (restart) mReadCounter = 1;
  // The next row and order are 0 rather than -1, so the first update treats them as a pending jump
  // and loads row 0 of order 0.
  mRow = mOrder = mNextRow = mNextOrder = 0;
  mSamplesLeft = mTick = mPatternDelay = 0;
  mPCMPosition = 0;
  mFinished = false;
  // Rebuilding the group in place resets all its fields while its address stays the same, so
  // pointers to it remain usable.
  mGroup.~ChannelGroupI();
  new (&mGroup) ChannelGroupI();
  mGroup.mDSPMixTarget = mTarget;
  mGroup.mVolume = mGroup.mRealVolume = 1.0f;
  // Without this the rows marked by an earlier run would make visitRow end the song at once.
  if (mVisited) std::memset(mVisited, 0, static_cast<size_t>(mNumOrders > 0 ? mNumOrders : 1) * 256);
  setBPM(mDefaultTempo);
  for (int i = 0; i < mNumChannels; ++i) {
    MusicChannel& c = mChannels[i];
    // Saved before the memset, which wipes it with everything else. The memset also drops the
    // voice pointer, which stop has already released.
    const float host = restart ? 1.0f : c.hostVolume;
    std::memset(&c, 0, sizeof c);
    c.hostVolume = host;
    c.defaultPan = mDefaultPan[i];
    c.defaultVolume = 64;
  }
  for (int i = 0; i < mNumVirtual; ++i) {
    MusicVirtualChannel& v = mVirtual[i];
    v.clearState();
    v.inUse = v.alternate = false;
    v.owner = nullptr;
    v.channel.reset();
    v.channel.init(nullptr, i);
    v.channel.mGroup = &mGroup;
    v.channel.mFlags |= 0x800;
    v.index = i;
    v.song = this;
  }
  mPlaying = true;
  return AUDX_OK;
}

// Silences the voices and marks the song finished, but keeps order, row and sample position.
// setPosition relies on that when it stops the voices after a replay.
AUDX_RESULT MusicSong::stop() {
  mFinished = true;
  mPlaying = false;
  for (int i = 0; i < mNumChannels && mChannels; ++i) {
    MusicChannel& c = mChannels[i];
    if (MusicVirtualChannel* v = c.voice) {
      v->channel.stopEx(4);
      v->cleanUp();
      // cleanUp keeps the link if the channel still reports playing, so it is cut here regardless.
      c.voice = nullptr;
    }
  }
  // The voices the notes left at volume 0 stop too.
  for (int i = 0; mPool && i < mPool->mNumChannels; ++i) {
    ChannelReal* voice = mPool->mChannel[i];
    if (voice && !(voice->mState & VOICE_STOPPED)) _stopPoolVoice(voice);
  }
  if (mSystem && mPool) mSystem->flushDSPConnectionRequests(true);
  return AUDX_OK;
}

// Marks the voice stopped, the flag by which stop and stopSilentVoices skip it, and drops its
// parent and sound so that it doesn't point at a sample that may be released next.
void MusicSong::_stopPoolVoice(ChannelReal* voice) {
  voice->mState &= ~(VOICE_TAKEN | VOICE_RESERVED | VOICE_PLAYING | VOICE_PAUSED);
  voice->mState |= VOICE_STOPPED;
  voice->stop();
  voice->mParent = nullptr;
  voice->mSound = nullptr;
}

// Runs at the start of each tick to retire the voices playSound left behind, once they have faded
// to silence.
void MusicSong::stopSilentVoices() {
  if (!mPool || mNumVirtual <= 0) return;
  bool stopped = false;
  // Virtual channel i plays on pool voices i and i + mNumVirtual by turns:
  // the one it does not hold was left behind by its last note.
  for (int i = 0; i < mPool->mNumChannels; ++i) {
    auto* voice = dynamic_cast<ChannelSoftware*>(mPool->mChannel[i]);
    // With four virtual channels, pool voice 6 belongs to virtual channel 2 (6 % 4). The voice
    // that channel holds now is spared even when silent, because its volume may rise again.
    if (!voice || (voice->mState & VOICE_STOPPED) || voice == mVirtual[i % mNumVirtual].channel.mVoice[0] ||
        !voice->mixedSilent())
      continue;
    _stopPoolVoice(voice);
    stopped = true;
  }
  if (stopped) mSystem->flushDSPConnectionRequests(true);
}

// ---- Notes on voices ----

AUDX_RESULT MusicSong::spawnNewVirtualChannel(MusicChannel* channel, MusicVirtualChannel** out) {
  // Takes the first free virtual channel, ties it and the song channel to each other, and gives it
  // full envelope volume (64), centred pan (128) and full fade (1024). With none free the song
  // channel is left as it was.
  for (int i = 0; i < mNumVirtual; ++i) {
    MusicVirtualChannel& v = mVirtual[i];
    if (v.inUse) continue;
    v.inUse = true;
    v.owner = channel;
    channel->voice = &v;
    v.envVolume = MusicEnvelopeState{0, 0, 64 << 16, 64, 0, false};
    v.envPan = MusicEnvelopeState{0, 0, 128 << 16, 128, 0, false};
    v.envPitch = MusicEnvelopeState{};
    v.fadeVolume = 1024;
    if (out) *out = &v;
    return AUDX_OK;
  }
  return AUDX_ERR_INTERNAL;
}

// Never returns null: a channel without a voice gets a shared dummy, so effect code can write to
// it without testing. commitAmiga reads c.voice and not this result, so what is written to the
// dummy isn't heard.
MusicVirtualChannel* MusicSong::voiceOf(MusicChannel& c) {
  if (c.voice) return c.voice;
  // Set again on each call, because all voiceless channels share the dummy and one of them may
  // have changed its sample.
  mDummyVirtual.sample = &mDummySample;
  return &mDummyVirtual;
}

// Swaps the dummy for a real virtual channel when a note needs one. A real voice is returned
// unchanged, and if none is free the dummy comes back.
MusicVirtualChannel* MusicSong::spawnFor(MusicChannel& c, MusicVirtualChannel* v) {
  if (v != &mDummyVirtual) return v;
  MusicVirtualChannel* fresh = nullptr;
  if (spawnNewVirtualChannel(&c, &fresh) == AUDX_OK) return fresh;
  v->sample = &mDummySample;
  return v;
}

// Starts a sample on the virtual channel's other pool voice. With four virtual channels, number 1
// uses pool voices 1, 5, 1 and so on. The turn passes only when the allocation succeeds.
AUDX_RESULT MusicSong::playSound(MusicSample* sample, MusicVirtualChannel* v, ChannelGroupI* group) {
  const int index = v->index + (v->alternate ? mNumVirtual : 0);
  ChannelReal* voice = nullptr;
  int got = 0;
  AUDX_RESULT r = mPool->allocateChannel(&voice, index, 1, &got);
  if (r != AUDX_OK) return r;
  v->alternate = !v->alternate;
  ChannelI& ch = v->channel;
  // Done while the channel still holds the old voice. That voice goes on running at volume 0 until
  // stopSilentVoices finds it silent.
  if (ch.mVoice[0]) ch.setVolume(0.0f, false);
  ch.mVoice[0] = voice;
  ch.mNumVoices = 1;
  ch.mGroup = group ? group : &mGroup;
  // Tested only now, so that a note without a sound still silences the previous one.
  if (!sample || !sample->sound) {
    ch.stopEx(4);
    return AUDX_ERR_INVALID_PARAM;
  }
  r = ch.play(sample->sound, true, true, false);
  if (r != AUDX_OK) {
    ch.stopEx(4);
    return r;
  }
  // IT's ping-pong loops turn on their end frames.
  if (auto* software = dynamic_cast<ChannelSoftware*>(voice); software && software->mWaveTable)
    software->mWaveTable->mTurnOnEndFrame = mFormat == FormatIT;
  // The offset serves one note only. It is applied before the channel is unpaused, so the start of
  // the sample isn't heard first.
  if (v->startOffset) {
    ch.setPosition(v->startOffset, AUDX_TIMEUNIT_PCM);
    v->startOffset = 0;
  }
  ch.setPaused(false);
  mSystem->flushDSPConnectionRequests(true);
  return AUDX_OK;
}

// Sets a linear balance of left and right whose sum is always 1: pan -1 gives 1 and 0, pan 0 gives
// one half each, pan 0.5 gives 0.25 and 0.75.
AUDX_RESULT MusicSong::panVoice(ChannelI& channel, float pan) {
  // NaN fails both comparisons of the clamp and would pass through it, so it is turned away first.
  if (std::isnan(pan)) return AUDX_ERR_INVALID_FLOAT;
  pan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
  AUDX_RESULT r = channel.setPan(pan, false);
  if (r != AUDX_OK) return r;
  const float x = 0.5f + 0.5f * pan;
  const float mix[8] = {1.0f - x, x, 0, 0, 0, 0, 0, 0};
  return channel.setSpeakerMix(mix, true);
}

void MusicSong::rampVoice(MusicVirtualChannel* v, int frames) {
  if (auto* voice = dynamic_cast<ChannelSoftware*>(v->channel.mVoice[0])) voice->setRampFrames(frames);
}

// Spreads an envelope's volume step over a whole tick instead of the usual short ramp. It applies
// only to a sounding voice whose level changes between two values above 0 without a new trigger.
// Set the volume after this call, then pass the result to endLevelGlide.
bool MusicSong::startLevelGlide(MusicVirtualChannel* v, bool enveloped, int level, bool restHeld) const {
  const bool glide = enveloped && restHeld && (v->control & kMusicVolume) && !(v->control & kMusicTrigger) &&
                     v->sentLevel > 0 && level > 0 && level != v->sentLevel;
  if (glide) rampVoice(v, mSamplesPerTick);
  return glide;
}

void MusicSong::endLevelGlide(MusicVirtualChannel* v, bool glide) {
  if (glide) rampVoice(v, DSPConnectionI::kRampFrames);
}

// Sends what the row and effect code left in the voice's control bits to its channel. A trigger
// comes first, so that volume, pan and frequency reach the new voice, and a stop comes last, so
// that it overrides a trigger of the same tick.
void MusicSong::commitAmiga(MusicChannel& c) {
  MusicVirtualChannel* v = c.voice;
  if (!v) return;
  // A total period of 0 means there is no pitch to set, so the channel keeps its frequency.
  if (v->period + v->periodDelta == 0) v->control &= ~kMusicFrequency;
  if (v->control & kMusicTrigger) playSound(v->sample, v);
  ChannelI& ch = v->channel;
  if (v->control & kMusicVolume) {
    float value;
    // Full scale is 0.5 before the host's volume: 64 x 64 / 4096 x 0.5 with S3M's global volume,
    // 64 / 64 x 0.5 otherwise.
    if (mFormat == FormatS3M)
      value = static_cast<float>(v->volume + v->volumeDelta) * static_cast<float>(mGlobalVolume) * (1.0f / 4096.0f) *
              0.5f * c.hostVolume;
    else
      value = static_cast<float>(v->volume + v->volumeDelta) * (1.0f / 64.0f) * 0.5f * c.hostVolume;
    ch.setVolume(value, false);
  }
  // Pan 0 gives -1, 128 the centre and 255 just under 1, before the separation narrows or widens
  // it.
  if (v->control & kMusicPan) panVoice(ch, static_cast<float>(v->pan - 128) * mPanSeparation * (1.0f / 128.0f));
  if (v->control & kMusicFrequency) {
    // Periods are kept at four times the Amiga's: S3M's clock is 4 x the
    // NTSC 3,579,264 Hz, MOD's twice the PAL Amiga's 7,093,789.2 Hz.
    int p = v->period + v->periodDelta;
    // Slides and vibrato can push the sum below 1, which would divide by zero or give a negative
    // rate.
    if (p < 1) p = 1;
    // The S3M division is between integers and drops the fraction: period 1712 gives 8362 Hz there
    // and about 8287.1 Hz for the other formats.
    ch.setFrequency(mFormat == FormatS3M ? static_cast<float>(14317056 / p) : static_cast<float>(14187578.4 / p));
  }
  if (v->control & kMusicStop) {
    ch.stopEx(4);
    mSystem->flushDSPConnectionRequests(true);
    // An offset set on this tick must not carry over to the next note.
    v->startOffset = 0;
  }
}

// ---- Rows and oscillators ----

int MusicSong::rowsAt(int order) const {
  // An order that is out of range, or whose pattern has no cells, counts as 64 rows. Such a
  // pattern therefore still takes its time, while rowCells returns null for it.
  if (order < 0 || order > 255) return 64;
  const int p = mOrderList[order];
  return p < mPatternsAllocated && mPatterns[p].cells ? mPatterns[p].rows : 64;
}

MusicNote* MusicSong::rowCells() {
  if (mOrder < 0 || mOrder > 255) return nullptr;
  const int p = mOrderList[mOrder];
  if (p >= mPatternsAllocated || !mPatterns[p].cells || mRow < 0 || mRow >= mPatterns[p].rows) return nullptr;
  // Points at the row's first note; the note of channel c is c cells further on.
  return mPatterns[p].cells + static_cast<size_t>(mRow) * static_cast<size_t>(mNumChannels);
}

// Marks the current row as played and returns true if it already was, which also finishes the
// song. Without the flags, which are only allocated when the length is measured, it always returns
// false.
bool MusicSong::visitRow() {
  if (!mVisited || mOrder < 0 || mOrder >= mNumOrders || mRow < 0 || mRow > 255) return false;
  uint8_t& flag = mVisited[mOrder * 256 + mRow];
  if (flag) {
    mFinished = true;
    return true;
  }
  flag = 1;
  return false;
}

// With y at 0 it marks the loop's start; otherwise it jumps back y times. For y = 2 the count goes
// 2, 1, 0 over three passes, and the third lets the song go on, so the section is heard three
// times.
void MusicSong::patternLoop(MusicChannel& c, int y) {
  if (y == 0) {
    c.loopRow = mRow;
    return;
  }
  if (c.loopCount)
    --c.loopCount;
  else
    c.loopCount = y;
  if (!c.loopCount) return;
  // The next order isn't touched, so the jump stays within the current pattern.
  mNextRow = c.loopRow;
  // The repeated rows were marked on this pass; unless their flags are cleared, visitRow would
  // take the loop for the end of the song.
  if (mVisited && mOrder >= 0 && mOrder < mNumOrders)
    for (int r = c.loopRow; r <= mRow && r < 256; ++r)
      if (r >= 0) mVisited[mOrder * 256 + r] = 0;
}

// The flag it sets tells a later patternBreak on the same row to keep this order. A jump to order
// 5 followed by a break to row 10 lands on row 10 of order 5; in the reverse sequence the jump
// resets the row to 0.
void MusicSong::positionJump(int order, bool& jumped) {
  mNextOrder = order >= mNumOrders ? 0 : order;
  mNextRow = 0;
  jumped = true;
}

// The two digits are decimal, so 3 and 2 mean row 32; rows above 63 become 0. Past the last order
// it goes to order 0, unlike the plain advance in update, which goes to mRestart.
void MusicSong::patternBreak(int x, int y, bool jumped) {
  mNextRow = 10 * x + y;
  if (mNextRow > 63) mNextRow = 0;
  if (!jumped) mNextOrder = mOrder + 1 >= mNumOrders ? 0 : mOrder + 1;
}

// The limit is the end of the loop and not the sample's length. An offset at or beyond it cancels
// the trigger and stops the voice.
void MusicSong::sampleOffset(MusicVirtualChannel* v, const MusicSample* sample, unsigned int offset) {
  if (offset < sample->loopStart + sample->loopLength) {
    v->startOffset = offset;
  } else {
    v->control &= ~kMusicTrigger;
    v->control |= kMusicStop;
  }
}

// 1 to 31 set the ticks per row, 32 and above the tempo, and 0 changes nothing.
void MusicSong::speedOrTempo(int parameter) {
  if (parameter > 31)
    setBPM(parameter);
  else if (parameter > 0)
    mSpeed = parameter;
}

// The size of an oscillator at a position from -32 to 31. The result carries no sign; vibrato and
// tremolo add it from the position.
int MusicSong::waveValue(int waveform, int position, bool randomAllowed) {
  switch (waveform & 3) {
    case 1: {
      // Rises from 0 to 248 over the first half. In the negative half the bits are flipped, giving
      // 255 at -32 down to 7 at -1, so with the sign applied the two halves form one rising
      // sawtooth.
      int v = (position & 31) * 8;
      return position < 0 ? v ^ 255 : v;
    }
    case 2: return 255;
    case 3:
      // When random values aren't allowed, waveform 3 falls through to the sine.
      if (randomAllowed) return Music_RandomByte();
      [[fallthrough]];
    default: return gSineTable[position & 31];
  }
}

// Positions run in a cycle of 64 from -32 to 31: 30 plus 4 is 34 and wraps to -30. Only the upper
// end wraps, so the speed must not be negative.
int8_t MusicSong::advance(int8_t position, int speed) {
  int p = position + speed;
  while (p > 31) p -= 64;
  return static_cast<int8_t>(p);
}

// Moves the period towards the target without passing it. The step is multiplied by four because
// periods are kept at four times the Amiga's.
void MusicSong::portamento(MusicChannel& c, MusicVirtualChannel* v) {
  const int step = 4 * c.portaSpeed;
  if (v->period < c.portaTarget) {
    v->period += step;
    if (v->period > c.portaTarget) v->period = c.portaTarget;
  } else if (v->period > c.portaTarget) {
    v->period -= step;
    if (v->period < c.portaTarget) v->period = c.portaTarget;
  }
  v->control |= kMusicFrequency;
}

// Writes an offset from the period and leaves the period itself alone, so the pitch doesn't drift.
// With the sine at its peak of 255, depth 8 and scale 4 the offset is 4 x (2040 >> 7) = 60.
// negativeUp makes the negative half shorten the period, which raises the pitch.
void MusicSong::vibrato(MusicChannel& c, MusicVirtualChannel* v, int scale, bool negativeUp, bool advancePosition) {
  const int value = waveValue(c.waveControl & 0xF, c.vibratoPosition, true);
  const int delta = scale * ((value * c.vibratoDepth) >> 7);
  const bool negative = c.vibratoPosition < 0;
  v->periodDelta = (negative == negativeUp) ? -delta : delta;
  if (advancePosition) c.vibratoPosition = advance(c.vibratoPosition, c.vibratoSpeed);
  v->control |= kMusicFrequency;
}

// The waveform is the high four bits of waveControl; vibrato uses the low four. The offset is
// trimmed so that volume plus offset stays within 0 to 64: at volume 60 and depth 4 the sine's
// peak gives 15, cut to 4.
void MusicSong::tremolo(MusicChannel& c, MusicVirtualChannel* v, bool randomAllowed) {
  const int value = waveValue(c.waveControl >> 4, c.tremoloPosition, randomAllowed);
  const int delta = (value * c.tremoloDepth) >> 6;
  if (c.tremoloPosition >= 0)
    v->volumeDelta = v->volume + delta > 64 ? 64 - v->volume : delta;
  else
    v->volumeDelta = v->volume - delta < 0 ? -v->volume : -delta;
  c.tremoloPosition = advance(c.tremoloPosition, c.tremoloSpeed);
  v->control |= kMusicVolume;
}

// One tick of the on and off cycle. With 2 on and 3 off, counts 0 and 1 sound, 2 to 4 cancel the
// volume, and then the count starts again. On the sounding ticks volumeDelta is left as it was.
void MusicSong::tremorStep(MusicChannel& c, MusicVirtualChannel* v) {
  if (c.tremorCount >= c.tremorOn) v->volumeDelta = -v->volume;
  ++c.tremorCount;
  if (c.tremorCount >= c.tremorOn + c.tremorOff) c.tremorCount = 0;
  v->control |= kMusicVolume;
}

// The result isn't clamped: mode 5 takes 10 to -6 and mode 15 takes 40 to 80, so the caller must
// bring it back into range. Modes 0 and 8 keep the volume.
int MusicSong::retriggerVolume(int volume, int mode) {
  switch (mode) {
    case 1: return volume - 1;
    case 2: return volume - 2;
    case 3: return volume - 4;
    case 4: return volume - 8;
    case 5: return volume - 16;
    // Multiplying first matters in integer arithmetic: 64 gives 42, whereas 2 / 3 alone would be
    // 0.
    case 6: return volume * 2 / 3;
    case 7: return volume / 2;
    case 9: return volume + 1;
    case 10: return volume + 2;
    case 11: return volume + 4;
    case 12: return volume + 8;
    case 13: return volume + 16;
    case 14: return volume * 3 / 2;
    case 15: return volume * 2;
    default: return volume;
  }
}

// A waveform number of 4 or more keeps its position from note to note, so the oscillator runs on.
void MusicSong::resetOscillators(MusicChannel& c) {
  if ((c.waveControl & 0xF) <= 3) c.vibratoPosition = 0;
  if ((c.waveControl >> 4) <= 3) c.tremoloPosition = 0;
}

// The table holds for samples recorded at 8363 Hz; a sample of twice that rate gets half the
// period. A frequency of 0 returns the entry unscaled instead of dividing by it.
int MusicSong::periodFor(int entry, unsigned int frequency) {
  if (entry < 0) entry = 0;
  if (entry > 131) entry = 131;
  if (!frequency) return gPeriodTable[entry];
  // The largest entry, 27392, times 8363 is about 229 million and fits 32 bits.
  return static_cast<int>(static_cast<unsigned int>(gPeriodTable[entry]) * 8363u / frequency);
}

// ---- The tick driver ----

AUDX_RESULT MusicSong::update(bool audible) {
  AUDX_RESULT r = AUDX_OK;
  stopSilentVoices();
  if (mTick == 0) {
    // Tested only at the start of a row, so the row on which the end was found plays all its
    // ticks. Clearing mPlaying through stop is how read and runTo learn of the end.
    if (mFinished && !mLooping) {
      stop();
    } else {
      // -1 means that no move is pending. Both values are used up before updateNote, whose effects
      // may set new ones for the row after.
      if (mNextOrder >= 0) {
        mOrder = mNextOrder;
        mNextOrder = -1;
      }
      if (mNextRow >= 0) {
        mRow = mNextRow;
        mNextRow = -1;
      }
      r = updateNote(audible);
      // Only a row whose effects chose no next row advances normally: to the next row, or from the
      // pattern's last row to the next order, or to mRestart after the last order.
      if (mNextRow == -1) {
        mNextRow = mRow + 1;
        if (mNextRow >= rowsAt(mOrder)) {
          int next = mOrder + 1;
          if (next >= mNumOrders) next = mRestart;
          mNextOrder = next;
          mNextRow = 0;
        }
      }
    }
  } else if (audible) {
    // Skipped when only the length is wanted, which therefore depends on what updateNote does.
    r = updateEffects();
  }
  // A speed of 0 ends the song, except in S3M, where the count below then moves to a new row on
  // each tick. For MOD the tick is held at -1, so while the speed stays 0 no further row is
  // loaded.
  if (mFormat != FormatS3M && mSpeed == 0) {
    mFinished = true;
    if (mFormat == FormatMOD) mTick = -1;
  } else {
    ++mTick;
    // A row lasts its speed plus the delay: speed 6 with a delay of 6 gives 12 ticks. The delay
    // holds for one row only.
    if (mTick >= mSpeed + mPatternDelay) {
      mTick = 0;
      mPatternDelay = 0;
    }
  }
  // Added after the row has run, so a tempo change on it already counts for this tick; read and
  // calculateLength use the same value.
  mPCMPosition += static_cast<unsigned int>(mSamplesPerTick);
  return r;
}

// Mixes in pieces that never cross a tick, so notes and effects change exactly on tick borders.
// With 882 samples to a tick, a request for 1024 mixes 882, runs update, then mixes 142 and keeps
// 740 for the next call. A null buffer moves the song on without mixing.
AUDX_RESULT MusicSong::read(void* buffer, unsigned int bytes, unsigned int* readOut) {
  unsigned int wanted = 0;
  SoundI::getSamplesFromBytes(bytes, &wanted, mWave.channels, mWave.format);
  unsigned int frameBytes = 0;
  SoundI::getBytesFromSamples(1, &frameBytes, mWave.channels, mWave.format, false);
  unsigned char* out = static_cast<unsigned char*>(buffer);
  // The whole request is reported as read even when part of it is silence, so the end of the song
  // doesn't show in this count.
  if (readOut) *readOut = bytes;
  if (!mPlaying || mMasterSpeed == 0.0f) {
    // A song that does not play gives silence, not the buffer's old bytes.
    if (out) std::memset(out, 0, bytes);
    return AUDX_OK;
  }
  unsigned int done = 0;
  while (done < wanted) {
    if (mSamplesLeft <= 0) {
      AUDX_RESULT r = update(true);
      if (r != AUDX_OK) return r;
      mSamplesLeft = mSamplesPerTick;
      if (!mPlaying) {
        // The song ended on this tick: the rest of the request is silence.
        if (out) std::memset(out + static_cast<size_t>(done) * frameBytes, 0, static_cast<size_t>(wanted - done) * frameBytes);
        return AUDX_OK;
      }
    }
    unsigned int n = static_cast<unsigned int>(mSamplesLeft);
    if (n > wanted - done) n = wanted - done;
    if (out) {
      AUDX_RESULT r = ReaderMix_Target(mSystem, mTarget, out + static_cast<size_t>(done) * frameBytes, n, mWave.channels,
                                       frameBytes, &mReadCounter);
      if (r != AUDX_OK) return r;
    }
    done += n;
    mSamplesLeft -= static_cast<int>(n);
  }
  return AUDX_OK;
}

// Runs whole ticks, so it stops on the first tick border at or after the position: a target of
// 1000 with ticks of 882 ends at 1764. It also stops when the song ends.
AUDX_RESULT MusicSong::runTo(unsigned int position, bool audible) {
  while (mPCMPosition < position && mPlaying) {
    const unsigned int before = mPCMPosition;
    if (AUDX_RESULT r = update(audible); r != AUDX_OK) return r;
    // A tick that doesn't move the position would keep the loop running forever.
    if (mPCMPosition == before) break;
  }
  return AUDX_OK;
}

AUDX_RESULT MusicSong::setPosition(unsigned int position, unsigned int unit) {
  // Unit 0x100 counts orders. Such a seek starts the song afresh at that order with default tempo
  // and volumes, and the sample position counts from 0 again.
  if (unit == 0x100) {
    if (position >= static_cast<unsigned int>(mNumOrders)) return AUDX_ERR_INVALID_POSITION;
    AUDX_RESULT r = play(false);
    if (r != AUDX_OK) return r;
    // mOrder is set too, so that cbGetPosition reports the new order before the first tick has
    // run.
    mOrder = mNextOrder = static_cast<int>(position);
    return AUDX_OK;
  }
  if (unit != AUDX_TIMEUNIT_PCM) return AUDX_ERR_FORMAT;
  if (position == mPCMPosition) return AUDX_OK;
  bool restarted = false;
  // The state at any point depends on all the rows before it, so going back means replaying from
  // the start.
  if (position < mPCMPosition) {
    AUDX_RESULT r = play(false);
    if (r != AUDX_OK) return r;
    restarted = true;
  }
  // Effects are run as well, since slides and volume changes on the way shape the state at the
  // target.
  if (AUDX_RESULT r = runTo(position, true); r != AUDX_OK) return r;
  // The rest of the old tick is dropped, and the next read begins with a new one.
  mSamplesLeft = 0;
  if (restarted) {
    const bool playing = mPlaying, finished = mFinished;
    // Ends the notes the replay started. stop also clears the playing state, so both flags are put
    // back as the replay left them.
    stop();
    mPlaying = playing;
    mFinished = finished;
  }
  return AUDX_OK;
}

// Runs the song without mixing or effects and adds up its ticks, the one that finds the end
// included. It needs mVisited to notice a repeat, and it leaves the song stopped, so play must
// follow.
AUDX_RESULT MusicSong::calculateLength() {
  mWave.lengthpcm = 0;
  AUDX_RESULT r = play(false);
  if (r != AUDX_OK) return r;
  // The song ends at its own end or where it comes back to a row it played.
  // One whose end is not found (pattern loops that keep clearing their rows)
  // is cut at four hours, far past any real song, and the cut is told in a
  // tag.
  const unsigned long long bound = static_cast<unsigned long long>(mRate) * kLengthBoundSeconds;
  while (!mFinished && mWave.lengthpcm < bound) {
    if ((r = update(false)) != AUDX_OK) return r;
    mWave.lengthpcm += static_cast<unsigned int>(mSamplesPerTick);
  }
  if (!mFinished) {
    // Multiplied in 64 bits, because 32 would overflow after some 4.29 million samples, about 97
    // seconds at 44100 Hz.
    const int ms = static_cast<int>(static_cast<unsigned long long>(mWave.lengthpcm) * 1000 / mRate);
    mCodec->metaData(AUDX_TAGTYPE_AUDX, "Length cut at ms", &ms, 4, AUDX_TAGDATATYPE_INT, true);
  }
  return stop();
}

// ---- Codec callbacks ----

AUDX_RESULT MusicSong::cbRead(AUDX_CODEC_STATE* state, void* buffer, unsigned int size, unsigned int* read) {
  MusicSong* s = fromState(state);
  return s ? s->read(buffer, size, read) : AUDX_ERR_INVALID_PARAM;
}

AUDX_RESULT MusicSong::cbSetPosition(AUDX_CODEC_STATE* state, int, unsigned int position, unsigned int unit) {
  MusicSong* s = fromState(state);
  return s ? s->setPosition(position, unit) : AUDX_ERR_INVALID_PARAM;
}

// Answers in orders (0x100), patterns (0x400) or rows of the current pattern (0x200). For another
// unit, or without a song, the output isn't written and the result is still AUDX_OK.
AUDX_RESULT MusicSong::cbGetLength(AUDX_CODEC_STATE* state, unsigned int* length, unsigned int unit) {
  MusicSong* s = fromState(state);
  if (!s || !length) return AUDX_OK;
  if (unit == 0x100) *length = static_cast<unsigned int>(s->mNumOrders);
  if (unit == 0x400) *length = static_cast<unsigned int>(s->mNumPatterns);
  if (unit == 0x200) *length = static_cast<unsigned int>(s->rowsAt(s->mOrder));
  return AUDX_OK;
}

AUDX_RESULT MusicSong::cbGetPosition(AUDX_CODEC_STATE* state, unsigned int* position, unsigned int unit) {
  MusicSong* s = fromState(state);
  if (!s || !position) return AUDX_OK;
  if (unit == 0x100) *position = static_cast<unsigned int>(s->mOrder);
  // The pattern number comes from the order list, so it differs from the order whenever patterns
  // are reused or out of sequence.
  if (unit == 0x400) *position = s->mOrder >= 0 && s->mOrder < 256 ? s->mOrderList[s->mOrder] : 0u;
  if (unit == 0x200) *position = static_cast<unsigned int>(s->mRow);
  return AUDX_OK;
}

AUDX_RESULT MusicSong::cbClose(AUDX_CODEC_STATE* state) {
  MusicSong* s = fromState(state);
  if (s) {
    // The song's memory comes from the library's allocator, so the destructor is called by hand
    // and the block freed separately.
    s->~MusicSong();
    AUDX_Memory_Free(s);
  }
  state->plugindata = nullptr;
  state->waveformat = nullptr;
  return AUDX_OK;
}

AUDX_RESULT MusicSong::cbGetNumChannels(AUDX_CODEC_STATE* state, int* count) {
  MusicSong* s = fromState(state);
  if (!s || !count) return AUDX_ERR_INVALID_PARAM;
  *count = s->mNumChannels;
  return AUDX_OK;
}

AUDX_RESULT MusicSong::cbSetChannelVolume(AUDX_CODEC_STATE* state, int index, float volume) {
  MusicSong* s = fromState(state);
  // Written as a negated range test so that NaN is refused as well.
  if (!s || index < 0 || index >= s->mNumChannels || !(volume >= 0.0f && volume <= 1.0f))
    return AUDX_ERR_INVALID_PARAM;
  // Only stored here; commitAmiga applies it the next time the channel's volume is sent.
  s->mChannels[index].hostVolume = volume;
  return AUDX_OK;
}

AUDX_RESULT MusicSong::cbGetChannelVolume(AUDX_CODEC_STATE* state, int index, float* volume) {
  MusicSong* s = fromState(state);
  if (!s || index < 0 || index >= s->mNumChannels || !volume) return AUDX_ERR_INVALID_PARAM;
  *volume = s->mChannels[index].hostVolume;
  return AUDX_OK;
}

// The channel is a member of the song, so the pointer returned must not be freed or used after
// cbClose. Each call rebuilds it in place, which resets whatever an earlier caller had set on it.
AUDX_RESULT MusicSong::cbGetHardwareMusicChannel(AUDX_CODEC_STATE* state, ChannelReal** channel) {
  MusicSong* s = fromState(state);
  if (!s || !channel) return AUDX_ERR_INVALID_PARAM;
  s->mMusicChannel.~ChannelMusic();
  new (&s->mMusicChannel) ChannelMusic();
  s->mMusicChannel.mState |= 0x10;
  s->mMusicChannel.mSong = s;
  *channel = &s->mMusicChannel;
  return AUDX_OK;
}

void MusicSong::describe(AUDX_CODEC_DESCRIPTION_EX* d, const char* name, AUDX_SOUND_TYPE type) {
  // The pointer is kept and not copied, so the name must outlive the description.
  d->name = name;
  d->version = 0x00010100;
  d->defaultasstream = 1;
  // Includes the bits 0x100, 0x200 and 0x400, the units cbGetLength and cbGetPosition answer.
  d->timeunits = 0x702;
  d->read = cbRead;
  d->setposition = cbSetPosition;
  d->getlength = cbGetLength;
  d->getposition = cbGetPosition;
  d->close = cbClose;
  d->getmusicnumchannels = cbGetNumChannels;
  d->setmusicchannelvolume = cbSetChannelVolume;
  d->getmusicchannelvolume = cbGetChannelVolume;
  d->type = type;
  d->size = sizeof(Codec);
}

// ---- The channel for a whole song ----

AUDX_RESULT ChannelMusic::start() { return mSong ? mSong->play(false) : AUDX_OK; }

// The song keeps its position, but start goes through play and so begins again from the first
// order.
AUDX_RESULT ChannelMusic::stop() { return mSong ? mSong->stop() : AUDX_OK; }

AUDX_RESULT ChannelMusic::setPaused(bool paused) {
  if (!mSong) return AUDX_OK;
  // The group's flag is what updateStream tests; the voices already sounding are paused one by one
  // below.
  mSong->mGroup.mPaused = paused;
  for (int i = 0; i < mSong->mNumChannels; ++i)
    if (MusicVirtualChannel* v = mSong->mChannels[i].voice) v->channel.setPaused(paused);
  return AUDX_OK;
}

AUDX_RESULT ChannelMusic::setVolume(float volume) {
  if (!mSong) return AUDX_OK;
  // Clamped to 0 to 1 and set on the group, apart from the host's volume of each single channel.
  mSong->mGroup.mVolume = mSong->mGroup.mRealVolume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
  return AUDX_OK;
}

AUDX_RESULT ChannelMusic::updateStream() {
  // Nothing is fetched while the song is paused, and a codec without an update callback counts as
  // success.
  if (!mSong || mSong->mGroup.mPaused || !mSong->mCodec->mDescription.update) return AUDX_OK;
  return mSong->mCodec->mDescription.update(&mSong->mCodec->mState);
}

}  // namespace AUDX
