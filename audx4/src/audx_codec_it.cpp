// The it codec (sound type 10): IT songs read whole into the song model of
// the tracker song engine. Patterns are unpacked once at open; samples may
// be block-compressed; "FXnn" blocks naming an echo become echo plug-ins.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "audx_codecs.h"
#include "audx_effects.h"
#include "audx_file.h"
#include "audx_it_decompress.h"
#include "audx_it_song.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {

// Reads a fixed 82 bytes (flags, five bytes, 25 nodes of three bytes, one spare) whatever the node
// count, so that readInstrument can call it three times in a row and stay aligned. A short file is
// not reported here: the reader's shortRead flag tells the caller.
void readEnvelope(MusicBytes& in, ITEnvelope& env, bool pitch) {
  const unsigned int flags = in.u8();
  env.count = static_cast<uint8_t>(in.u8());
  env.loopStart = static_cast<uint8_t>(in.u8());
  env.loopEnd = static_cast<uint8_t>(in.u8());
  env.sustainStart = static_cast<uint8_t>(in.u8());
  env.sustainEnd = static_cast<uint8_t>(in.u8());
  for (int i = 0; i < 25; ++i) {
    env.value[i] = static_cast<int8_t>(in.u8());
    env.tick[i] = static_cast<uint16_t>(in.u16le());
  }
  in.u8();
  // The song model's bits 2 and 4 are swapped against the file's: file flags 0x03 become 0x05, and
  // 0x05 become 0x03. Bit 0x80 counts only in the pitch envelope, where it turns into 0x10, the
  // bit readInstrument tests to see whether filters are needed.
  env.flags = static_cast<uint8_t>(((flags & 1) ? 1 : 0) | ((flags & 2) ? 4 : 0) | ((flags & 4) ? 2 : 0) |
                                   ((flags & 8) ? 8 : 0) | (pitch && (flags & 0x80) ? 0x10 : 0));
  if (env.count > 25) env.count = 25;
  // A single node gives no segment to move along, so such an envelope loses every flag, the filter
  // bit included.
  if (env.count < 2) env.flags = 0;
  // Loop and sustain points name nodes that exist.
  const uint8_t last = static_cast<uint8_t>(env.count ? env.count - 1 : 0);
  // With 10 nodes a loop end of 200 becomes 9; with no nodes all four points become 0.
  for (uint8_t* p : {&env.loopStart, &env.loopEnd, &env.sustainStart, &env.sustainEnd})
    if (*p > last) *p = last;
}

}  // namespace

// Playback stops before any unit it may be using is released. The members may be only partly
// filled, as open or buildGraph can fail midway, hence the null tests throughout.
SongIT::~SongIT() {
  stop();
  for (ITPlugin*& p : mPlugins) {
    if (!p) continue;
    if (p->echo) p->echo->release(true);
    // The plug-in was built by placement new in AUDX_Memory_Calloc memory (see readPlugin), so it
    // is destroyed by hand and then given back to the same allocator; a plain delete would not
    // match.
    p->~ITPlugin();
    AUDX_Memory_Free(p);
    p = nullptr;
  }
  if (mFilters) {
    // The array came zeroed, so slots that buildGraph did not reach are null and are passed over.
    for (int i = 0; i < mNumFilters; ++i)
      if (mFilters[i]) mFilters[i]->release(true);
    AUDX_Memory_Free(mFilters);
  }
  mFilters = nullptr;
  if (mChannelHead) mChannelHead->release(true);
  mChannelHead = nullptr;
  if (mInst) AUDX_Memory_Free(mInst);
  mInst = nullptr;
}

// Reads one instrument record at the reader's position. Single reads go unchecked; shortRead
// gathers their failures and is tested once at the end, which works only because open clears it
// before each record.
AUDX_RESULT SongIT::readInstrument(MusicBytes& in, int index) {
  ITInstrument& inst = mInst[index];
  const unsigned int at = in.pos;
  const unsigned char* sig = in.take(4);
  if (!sig) return AUDX_ERR_FILE_EOF;
  if (std::memcmp(sig, "IMPI", 4) != 0) return AUDX_ERR_FORMAT;
  // Positions count from the record's start: the 13 bytes after the signature are skipped.
  in.seek(at + 17);
  // The mask and the remainders below force these into range rather than refuse the file: a
  // duplicate action of 3 becomes 0.
  inst.newNoteAction = static_cast<uint8_t>(in.u8() & 3);
  inst.duplicateType = static_cast<uint8_t>(in.u8() & 3);
  inst.duplicateAction = static_cast<uint8_t>(in.u8() % 3);
  inst.fadeOut = static_cast<int>(in.u16le());
  inst.pitchPanSeparation = static_cast<int8_t>(in.u8());
  inst.pitchPanCentre = static_cast<uint8_t>(in.u8());
  inst.globalVolume = static_cast<int>(in.u8());
  if (inst.globalVolume > 128) inst.globalVolume = 128;
  inst.defaultPan = static_cast<uint8_t>(in.u8());
  inst.randomVolume = static_cast<uint8_t>(in.u8());
  inst.randomPan = static_cast<uint8_t>(in.u8());
  in.u16le();
  inst.sampleCount = static_cast<int>(in.u8());
  in.u8();
  const unsigned char* name = in.take(26);
  if (name) std::memcpy(inst.name, name, 26);
  inst.cutoff = in.u8();
  inst.resonance = in.u8();
  inst.midiChannel = static_cast<uint8_t>(in.u8());
  in.u8();
  in.u16le();
  // Two bytes for each of 120 notes, kept as they are in the file.
  const unsigned char* map = in.take(240);
  if (map) std::memcpy(inst.map, map, 240);
  readEnvelope(in, inst.volume, false);
  readEnvelope(in, inst.pan, false);
  readEnvelope(in, inst.pitch, true);
  if (in.shortRead) return AUDX_ERR_FILE_EOF;
  // The top bit marks a cutoff as set, and 255 does not count: 0xC0 asks for filters, 0x40 and
  // 0xFF do not. One such instrument, or a pitch envelope acting on the filter, makes buildGraph
  // create the filters for the whole song.
  if (((inst.cutoff & 0x80) && inst.cutoff != 255) || (inst.pitch.flags & 0x10)) mUsesFilter = true;
  return AUDX_OK;
}

// Reads a sample's header only and brings its length and loop within what the file can hold. The
// sound itself is made later by readSampleData, which needs the next sample's dataOffset and so
// must wait until all headers are read.
AUDX_RESULT SongIT::readSample(MusicBytes& in, int index) {
  MusicSample& s = mSamples[index];
  ITSampleInfo& x = mSampleInfo[index];
  const unsigned int at = in.pos;
  const unsigned char* sig = in.take(4);
  if (!sig) return AUDX_ERR_FILE_EOF;
  if (std::memcmp(sig, "IMPS", 4) != 0) return AUDX_ERR_FORMAT;
  in.seek(at + 17);
  x.globalVolume = static_cast<uint8_t>(in.u8());
  if (x.globalVolume > 64) x.globalVolume = 64;
  x.flags = static_cast<uint8_t>(in.u8());
  s.volume = static_cast<uint8_t>(in.u8());
  if (s.volume > 64) s.volume = 64;
  // Two bytes longer than the field and zeroed, so the name is terminated even if all 26 bytes are
  // used.
  char name[28] = {};
  const unsigned char* n = in.take(26);
  if (n) std::memcpy(name, n, 26);
  char tag[32];
  std::snprintf(tag, sizeof tag, "Sample name %d", index);
  mCodec->metaData(AUDX_TAGTYPE_AUDX, tag, name, 28, AUDX_TAGDATATYPE_STRING, false);
  x.convert = static_cast<uint8_t>(in.u8());
  x.defaultPan = static_cast<uint8_t>(in.u8());
  s.pan = x.defaultPan;
  unsigned int length = in.u32le();
  unsigned int loopBegin = in.u32le();
  unsigned int loopEnd = in.u32le();
  s.frequency = in.u32le();
  // A rate of zero could not be played; 8363 Hz is the customary tracker default.
  if (s.frequency == 0) s.frequency = 8363;
  x.sustainBegin = in.u32le();
  x.sustainEnd = in.u32le();
  x.dataOffset = in.u32le();
  x.vibratoSpeed = static_cast<uint8_t>(in.u8());
  x.vibratoDepth = static_cast<uint8_t>(in.u8());
  x.vibratoSweep = static_cast<uint8_t>(in.u8());
  x.vibratoWave = static_cast<uint8_t>(in.u8());
  if (in.shortRead) return AUDX_ERR_FILE_EOF;
  // No sample holds more than the file could give it: plain data one frame
  // per frame's bytes, compressed data at most eight samples a byte.
  if (!(x.flags & 1)) length = 0;
  // An offset at or past the file's end leaves nothing stored, which brings the length down to 0
  // below.
  const unsigned int stored = x.dataOffset < in.size ? in.size - x.dataOffset : 0;
  const unsigned int frameBytes = ((x.flags & 2) ? 2u : 1u) * ((x.flags & 4) ? 2u : 1u);
  // With 1000 bytes left, a 16-bit stereo sample may have 1000 / 4 = 250 frames if plain and 8000
  // if compressed. Above 0x1FFFFFFF bytes the product with 8 would overflow 32 bits, so the limit
  // is then the largest value. This bounds the memory readSampleData allocates from a length the
  // file merely claims.
  const unsigned int most = (x.flags & 8) ? (stored > 0x1FFFFFFFu ? 0xFFFFFFFFu : stored * 8u) : stored / frameBytes;
  if (length > most) length = most;
  s.length = length;
  s.bytesPerSample = (x.flags & 2) ? 2 : 1;
  // Must follow the cut of the length, so that the loop ends inside the data really kept.
  if (loopEnd > length) loopEnd = length;
  unsigned int mode = AUDX_2D | AUDX_SOFTWARE | AUDX_LOOP_OFF;
  if (x.flags & 0x10) mode = AUDX_2D | AUDX_SOFTWARE | ((x.flags & 0x40) ? AUDX_LOOP_BIDI : AUDX_LOOP_NORMAL);
  // An empty or reversed loop counts as none, also one that became empty through the clamp above.
  // For a length of 1000, a loop of 800 to 2000 is cut to 800 to 1000 and has 200 frames; one
  // starting at 1000 or later is dropped, and the loop range then covers the whole sample.
  if (loopEnd <= loopBegin || !(x.flags & 0x10)) {
    s.loopStart = 0;
    s.loopLength = length;
    mode = AUDX_2D | AUDX_SOFTWARE | AUDX_LOOP_OFF;
  } else {
    s.loopStart = loopBegin;
    s.loopLength = loopEnd - loopBegin;
  }
  s.mode = mode;
  return AUDX_OK;
}

// Turns the stored data of one sample into interleaved signed PCM and hands it to a new sample
// sound. `end` is where the next sample's data start and is only a hint. A sample of length 0
// succeeds without getting a sound.
AUDX_RESULT SongIT::readSampleData(const unsigned char* data, unsigned int size, int index, unsigned int end) {
  MusicSample& s = mSamples[index];
  const ITSampleInfo& x = mSampleInfo[index];
  if (s.length == 0) return AUDX_OK;
  const int channels = (x.flags & 4) ? 2 : 1;
  const int width = s.bytesPerSample;
  const unsigned int frames = s.length;
  const size_t elements = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  // Zero-filled, so frames the file does not supply stay silent.
  std::vector<unsigned char> pcm(elements * static_cast<size_t>(width), 0);
  const unsigned int start = x.dataOffset < size ? x.dataOffset : size;
  // The next sample may lie earlier in the file or have no offset; the data then run to the file's
  // end. With a size of 10000 and a start of 4000, an end of 6000 gives 2000 bytes and an end of 0
  // gives 6000.
  unsigned int stored = end > start ? end - start : size - start;
  if (stored > size - start) stored = size - start;
  const unsigned char* src = data + start;
  if (x.flags & 8) {
    // The second compression variant needs both a compatibility version above 0x214 and the
    // sample's convert bit; at exactly 0x214 the bit is ignored.
    const bool second = mCompatible > 0x214 && (x.convert & 4);
    // Declared outside the loop because it carries over: the second channel's blocks are read from
    // where the first channel's ended.
    unsigned int position = 0;
    for (int c = 0; c < channels; ++c) {
      // A bad width code ends that channel; what was decoded stays.
      if (width == 1)
        IT_Decompress8(src, stored, &position, reinterpret_cast<int8_t*>(pcm.data()) + c, frames, second, channels);
      else
        IT_Decompress16(src, stored, &position, reinterpret_cast<int16_t*>(pcm.data()) + c, frames, second, channels);
    }
  } else {
    // Each channel's frames follow the other's; unsigned data are made
    // signed.
    const bool isSigned = (x.convert & 1) != 0;
    for (int c = 0; c < channels; ++c) {
      for (unsigned int f = 0; f < frames; ++f) {
        // In a stereo 16-bit sample of 100 frames, frame 0 of channel 1 is read from byte (100 +
        // 0) * 2 = 200 and written to byte (0 + 1) * 2 = 2.
        const size_t in = (static_cast<size_t>(c) * frames + f) * static_cast<size_t>(width);
        // Tests the whole frame, so half a 16-bit sample is not read. The break leaves only this
        // channel's loop.
        if (in + static_cast<size_t>(width) > stored) break;
        unsigned char* out = pcm.data() + (static_cast<size_t>(f) * channels + c) * static_cast<size_t>(width);
        if (width == 1) {
          out[0] = static_cast<unsigned char>(isSigned ? src[in] : src[in] ^ 0x80);
        } else {
          out[0] = src[in];
          // Flipping the top bit subtracts half the range, so unsigned 0x8000 becomes 0. The low
          // byte needs no change.
          out[1] = static_cast<unsigned char>(isSigned ? src[in + 1] : src[in + 1] ^ 0x80);
        }
      }
    }
  }
  const unsigned int bytes = static_cast<unsigned int>(pcm.size());
  AUDX_RESULT r = createSampleSound(&s, bytes, width, s.mode, static_cast<int>(s.frequency), channels);
  if (r == AUDX_OK) r = fillSampleSound(&s, pcm.data(), bytes);
  return r;
}

// Unpacks a pattern into cells of 64 channels per row. An offset of 0 stands for an empty pattern
// of 64 rows. Packed data that end early are no error: the remaining cells stay as allocated.
AUDX_RESULT SongIT::readPattern(MusicBytes& in, int index, unsigned int offset) {
  if (offset == 0) return allocPatternCells(index, 64);
  in.seek(offset);
  const unsigned int packed = in.u16le();
  unsigned int rows = in.u16le();
  in.u32le();
  const unsigned int at = in.pos;
  if (in.shortRead) return AUDX_ERR_FILE_EOF;
  if (rows == 0) rows = 64;
  // Rows past 256 are dropped, as the unpacking loop stops at this count too.
  if (rows > 256) rows = 256;
  AUDX_RESULT r = allocPatternCells(index, static_cast<int>(rows));
  if (r != AUDX_OK) return r;
  unsigned int endAt = at + packed;
  if (endAt > in.size) endAt = in.size;
  // The unpack memory starts afresh with each pattern.
  uint8_t mask[64] = {}, note[64] = {}, inst[64] = {}, vol[64] = {}, eff[64] = {}, par[64] = {};
  MusicNote* cells = mPatterns[index].cells;
  unsigned int row = 0;
  while (row < rows && in.pos < endAt) {
    const unsigned int b = in.u8();
    // A zero byte closes the row; any other byte introduces one channel's entry.
    if (b == 0) {
      ++row;
      continue;
    }
    // The low bits hold the channel plus one: 1 and 0x81 both give channel 0, 0x40 gives 63. The
    // mask keeps the index within the 64-entry arrays and the row.
    const int ch = static_cast<int>((b - 1) & 63);
    // Without the top bit no mask byte follows, and the channel's previous mask applies again.
    if (b & 0x80) mask[ch] = static_cast<uint8_t>(in.u8());
    const uint8_t m = mask[ch];
    MusicNote& cell = cells[row * 64 + static_cast<unsigned int>(ch)];
    if (m & 1) {
      const unsigned int n = in.u8();
      // Notes move up by one so that 0 is never a stored note: 60 becomes 61. The special codes
      // 254 and 255 are kept.
      note[ch] = static_cast<uint8_t>(n < 254 ? n + 1 : n);
      cell.note = note[ch];
    }
    if (m & 2) cell.instrument = inst[ch] = static_cast<uint8_t>(in.u8());
    // Also moved up by one, so a stored 0 volume byte becomes 1; 255 wraps to 0.
    if (m & 4) cell.volume = vol[ch] = static_cast<uint8_t>(in.u8() + 1);
    if (m & 8) {
      cell.effect = eff[ch] = static_cast<uint8_t>(in.u8());
      cell.parameter = par[ch] = static_cast<uint8_t>(in.u8());
    }
    // Mask bits 0x10 to 0x80 repeat the channel's last value of the field that bits 1 to 8 would
    // read anew. No bytes are consumed, and the remembered note and volume are already moved up by
    // one.
    if (m & 0x10) cell.note = note[ch];
    if (m & 0x20) cell.instrument = inst[ch];
    if (m & 0x40) cell.volume = vol[ch];
    if (m & 0x80) {
      cell.effect = eff[ch];
      cell.parameter = par[ch];
    }
  }
  return AUDX_OK;
}

// Takes one "FXnn" block: 128 bytes of info, a 4-byte data size, then the data. The caller must
// ensure a length of at least 132, because the size is read unconditionally. Plug-ins other than
// the echo are accepted and ignored.
AUDX_RESULT SongIT::readPlugin(MusicBytes& in, int slot, unsigned int length) {
  const unsigned char* block = in.take(length);
  if (!block) return AUDX_ERR_FILE_EOF;
  const unsigned int dataSize = block[128] | (block[129] << 8) | (block[130] << 16) | (static_cast<unsigned int>(block[131]) << 24);
  if (std::memcmp(block + 64, "Echo", 4) != 0 || dataSize != 24) return AUDX_OK;
  ITPlugin*& p = mPlugins[slot];
  // A slot named by two blocks keeps its ITPlugin; the later block overwrites the info and
  // replaces the echo.
  if (!p) {
    void* mem = AUDX_Memory_Calloc(sizeof(ITPlugin));
    if (!mem) return AUDX_ERR_MEMORY;
    p = new (mem) ITPlugin();
  }
  std::memcpy(p->info, block, 128);
  p->inputRouting = block[8] | (block[9] << 8) | (block[10] << 16) | (static_cast<unsigned int>(block[11]) << 24);
  // 132 bytes of header plus 24 of data make 156. A shorter block leaves a new plug-in without an
  // echo, and buildGraph passes over those.
  if (length < 156) return AUDX_OK;
  p->group.mVolume = p->group.mRealVolume = 1.0f;
  if (p->echo) p->echo->release(true);
  p->echo = nullptr;
  AUDX_RESULT r = mSystem->createDSPByType(AUDX_DSP_TYPE_ITECHO, &p->echo);
  if (r != AUDX_OK) return r;
  p->echo->mDefaultFrequency = static_cast<float>(mRate);
  float f[5];
  for (int i = 0; i < 5; ++i) {
    uint32_t bits = 0;
    // The parameters start at 136, after the first 4 of the 24 data bytes. They are copied
    // bytewise since the block need not be aligned for floats.
    std::memcpy(&bits, block + 136 + 4 * i, 4);
    std::memcpy(&f[i], &bits, 4);
  }
  // The file holds fractions, the echo unit takes larger units: 0.5 becomes 50 here, and 0.25
  // becomes 500 for parameters 2 and 3.
  p->echo->setParameter(0, f[0] * 100.0f);
  p->echo->setParameter(1, f[1] * 100.0f);
  p->echo->setParameter(2, f[2] * 2000.0f);
  p->echo->setParameter(3, f[3] * 2000.0f);
  p->echo->setParameter(4, f[4]);
  // What the plug-in's group mixes now goes into the echo, which buildGraph later connects to the
  // output.
  p->group.mDSPMixTarget = p->echo;
  return AUDX_OK;
}

// Parses the whole song from memory: header, offset tables, extension blocks, message, then
// instruments, sample headers, patterns and sample data. Later steps lean on earlier ones: the
// plug-ins need mRate, and the sample data need every sample header. On an error it returns at
// once and leaves what was allocated to the destructor.
AUDX_RESULT SongIT::open(const unsigned char* data, unsigned int size, unsigned int mode,
                         AUDX_CREATESOUNDEXINFO* info) {
  MusicBytes in{data, size};
  const unsigned char* sig = in.take(4);
  if (!sig || std::memcmp(sig, "IMPM", 4) != 0) return AUDX_ERR_FORMAT;
  mSystem->getSoftwareFormat(&mRate, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (mRate <= 0) mRate = 44100;
  char title[27] = {};
  const unsigned char* t = in.take(26);
  if (t) std::memcpy(title, t, 26);
  in.u16le();
  unsigned int orders = in.u16le();
  const unsigned int instruments = in.u16le();
  const unsigned int samples = in.u16le();
  const unsigned int patterns = in.u16le();
  in.u16le();
  mCompatible = in.u16le();
  mFormatFlags = static_cast<uint16_t>(in.u16le());
  const unsigned int special = in.u16le();
  mDefaultGlobalVolume = static_cast<uint8_t>(in.u8());
  if (mDefaultGlobalVolume > 128) mDefaultGlobalVolume = 128;
  mMixVolume = static_cast<int>(in.u8());
  if (mMixVolume > 128) mMixVolume = 128;
  mDefaultSpeed = static_cast<int>(in.u8());
  mDefaultTempo = static_cast<int>(in.u8());
  in.u8();
  in.u8();
  const unsigned int messageLength = in.u16le();
  const unsigned int messageOffset = in.u32le();
  in.u32le();
  const unsigned char* pans = in.take(64);
  const unsigned char* volumes = in.take(64);
  if (!pans || !volumes) return AUDX_ERR_FILE_EOF;
  // The tables hold 256 entries; the sample table needs one more for the
  // end of the last sample's data.
  if (instruments > kMaxEntries || samples >= kMaxEntries || patterns > kMaxEntries || orders > 256)
    return AUDX_ERR_FORMAT;
  for (int i = 0; i < kMaxChannels; ++i) {
    // The top bit disables the channel, the rest is its pan; values above 64 are no position and
    // become the centre, 32. So 0xA0 is a disabled channel at 32, and 100 an enabled one at 32.
    mIT[i].disabled = (pans[i] & 0x80) != 0;
    const int pan = pans[i] & 0x7F;
    mDefaultPan[i] = static_cast<uint8_t>(pan > 64 ? 32 : pan);
    mChannelVolume[i] = static_cast<uint8_t>(volumes[i] > 64 ? 64 : volumes[i]);
  }
  // 255 marks the end of a song, so entries beyond those read act as the end.
  std::memset(mOrderList, 255, sizeof mOrderList);
  const unsigned char* list = in.take(orders);
  if (orders && !list) return AUDX_ERR_FILE_EOF;
  if (orders) std::memcpy(mOrderList, list, orders);
  // Only trailing end marks are cut: 0, 1, 255, 2, 255 keeps four orders. An empty list still
  // counts one order, which is an end mark.
  int kept = 0;
  for (unsigned int i = 0; i < orders; ++i)
    if (mOrderList[i] != 255) kept = static_cast<int>(i) + 1;
  mNumOrders = kept ? kept : 1;
  std::vector<unsigned int> ioffset(instruments), soffset(samples), poffset(patterns);
  for (unsigned int& o : ioffset) o = in.u32le();
  for (unsigned int& o : soffset) o = in.u32le();
  for (unsigned int& o : poffset) o = in.u32le();
  // The edit history (a count, then 8 bytes an entry) is there only when
  // the header's special word says so.
  if (special & kSpecialEditHistory) {
    const unsigned int history = in.u16le();
    in.seek(in.pos + history * 8);
  }
  if (in.shortRead) return AUDX_ERR_FILE_EOF;

  // Extension blocks, while the position lies before every known data.
  unsigned int bound = 0;
  // The limit is the lowest offset among the first sample, first pattern, message and first
  // instrument, with zero offsets of the last three ignored. If the file has no samples or no
  // patterns it stays 0, and no extension block is read.
  if (samples && patterns) {
    bound = soffset[0] < poffset[0] || poffset[0] == 0 ? soffset[0] : poffset[0];
    if (messageOffset && messageOffset < bound) bound = messageOffset;
    if (instruments && ioffset[0] && ioffset[0] < bound) bound = ioffset[0];
  }
  AUDX_RESULT r = AUDX_OK;
  if (in.pos < bound && (mFormatFlags & kFlagMidiConfig)) in.seek(in.pos + 4896);
  // Both blocks are optional but expected in this order; an absent one leaves the position alone.
  for (const char* id : {"PNAM", "CNAM"}) {
    if (in.pos + 8 > bound || in.pos + 8 > size) break;
    if (std::memcmp(data + in.pos, id, 4) == 0) {
      in.seek(in.pos + 4);
      const unsigned int length = in.u32le();
      // Compared with what is left rather than added first, so a huge length cannot wrap the
      // position.
      in.seek(length > size - in.pos ? size : in.pos + length);
    }
  }
  // Walks id and length pairs until an unknown id, the limit or a length past the file's end.
  while (in.pos + 8 <= bound && in.pos + 8 <= size) {
    const unsigned char* id = data + in.pos;
    in.seek(in.pos + 4);
    const unsigned int length = in.u32le();
    const unsigned int at = in.pos;
    if (std::memcmp(id, "CHFX", 4) == 0) {
      // A block longer than the 64 channels' words is skipped whole.
      if (length <= 256)
        for (unsigned int k = 0; 4 * k < length && k < 64; ++k) mIT[k].plugin = static_cast<int>(in.u32le());
    } else if (std::memcmp(id, "EQFX", 4) == 0) {
    } else if (id[0] == 'F' && id[1] == 'X' && id[2] >= '0' && id[3] >= '0') {
      // "FX07" gives slot 7. Slots above 49 and blocks too short for readPlugin are skipped.
      const int slot = (id[2] - 48) * 10 + (id[3] - 48);
      if (slot <= 49 && length >= 132 && (r = readPlugin(in, slot, length)) != AUDX_OK) return r;
    } else {
      break;
    }
    if (length > size - at) break;
    // Moves on by the stated length from the block's start, however much of it was read.
    in.seek(at + length);
  }

  if (messageLength && messageOffset < size) {
    unsigned int n = messageLength;
    if (n > size - messageOffset) n = size - messageOffset;
    std::vector<char> text(data + messageOffset, data + messageOffset + n);
    for (char& ch : text)
      if (ch == 13) ch = 10;
    text.push_back(0);
    mCodec->metaData(AUDX_TAGTYPE_AUDX, "Song message", text.data(), n, AUDX_TAGDATATYPE_STRING, false);
  }

  if ((r = allocChannels(kMaxChannels)) != AUDX_OK) return r;
  const int count = kMaxChannels;
  mCodec->metaData(AUDX_TAGTYPE_AUDX, "Number of channels", &count, 4, AUDX_TAGDATATYPE_INT, false);

  mNumInstruments = static_cast<int>(instruments);
  // At least one entry is allocated, so a null pointer can only mean lack of memory.
  mInst = static_cast<ITInstrument*>(AUDX_Memory_Calloc(sizeof(ITInstrument) * (instruments ? instruments : 1)));
  if (!mInst) return AUDX_ERR_MEMORY;
  for (unsigned int i = 0; i < instruments; ++i) {
    // The flag would otherwise stay set from an earlier record and make this one fail.
    in.shortRead = false;
    in.seek(ioffset[i]);
    if ((r = readInstrument(in, static_cast<int>(i))) != AUDX_OK) return r;
  }
  mSamples = static_cast<MusicSample*>(AUDX_Memory_Calloc(sizeof(MusicSample) * (samples ? samples : 1)));
  if (!mSamples) return AUDX_ERR_MEMORY;
  mNumSamples = static_cast<int>(samples);
  for (unsigned int i = 0; i < samples; ++i) {
    in.shortRead = false;
    in.seek(soffset[i]);
    if ((r = readSample(in, static_cast<int>(i))) != AUDX_OK) return r;
  }

  // Orders may name patterns the file does not hold. With 3 patterns and an order naming 5 the
  // table gets 6 entries, and 3 to 5 become empty patterns through an offset of 0. Values 254 and
  // 255 are marks, not patterns.
  int used = 0;
  for (int i = 0; i < mNumOrders; ++i)
    if (mOrderList[i] < 254 && mOrderList[i] + 1 > used) used = mOrderList[i] + 1;
  mNumPatterns = static_cast<int>(patterns);
  const int table = static_cast<int>(patterns) > used ? static_cast<int>(patterns) : used;
  if ((r = allocPatterns(table)) != AUDX_OK) return r;
  for (int p = 0; p < table; ++p) {
    in.shortRead = false;
    if ((r = readPattern(in, p, p < static_cast<int>(patterns) ? poffset[static_cast<size_t>(p)] : 0)) != AUDX_OK)
      return r;
  }

  // Each sample's stored data ends where the next sample's starts (the file
  // end after the last).
  for (unsigned int i = 0; i < samples; ++i) {
    const unsigned int end = i + 1 < samples ? mSampleInfo[i + 1].dataOffset : size;
    if ((r = readSampleData(data, size, static_cast<int>(i), end)) != AUDX_OK) return r;
  }
  return finishOpen(title, mode, info, "AUDX IT final mixdown unit");
}

// Connects the echoes to mTarget and creates the filters. Echoes with routing bit 1 are master
// echoes and form one chain in slot order: head unit, first echo, second echo, target. The others
// each feed the target directly.
AUDX_RESULT SongIT::buildGraph() {
  mGraphBuilt = true;
  AUDX_RESULT r;
  bool master = false;
  for (ITPlugin* p : mPlugins)
    if (p && p->echo && (p->inputRouting & 1)) master = true;
  if (master) {
    // Voices mix into a head unit that feeds the master echoes in turn.
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strncpy(d.name, "AUDX IT channel head unit", sizeof d.name - 1);
    d.version = 0x10100;
    d.channels = mWave.channels;
    d.format = mWave.format;
    if ((r = mSystem->createDSP(&d, &mChannelHead)) != AUDX_OK) return r;
    mChannelHead->mDefaultFrequency = static_cast<float>(mRate);
    mChannelHead->setActive(true);
  }
  // Null when there is no master echo. The branch that uses it as an input is then never taken,
  // since the head exists whenever a plug-in meets that branch's condition.
  DSPI* chain = mChannelHead;
  for (ITPlugin* p : mPlugins) {
    if (!p || !p->echo) continue;
    if (p->inputRouting & 1) {
      if ((r = p->echo->addInput(chain, nullptr)) != AUDX_OK) return r;
      chain = p->echo;
    } else if ((r = mTarget->addInput(p->echo, nullptr)) != AUDX_OK) {
      return r;
    }
    p->echo->setActive(true);
    // A bypassed echo passes its input unchanged.
    if (p->inputRouting & 2) p->echo->setParameter(0, 0.0f);
  }
  // Connects the chain's last echo to the output.
  if (chain && (r = mTarget->addInput(chain, nullptr)) != AUDX_OK) return r;
  if (mUsesFilter) {
    // Two filters for each virtual voice, so mNumVirtual must be set before this runs.
    mNumFilters = 2 * mNumVirtual;
    mFilters = static_cast<DSPI**>(AUDX_Memory_Calloc(sizeof(DSPI*) * static_cast<unsigned int>(mNumFilters)));
    if (!mFilters) return AUDX_ERR_MEMORY;
    for (int i = 0; i < mNumFilters; ++i) {
      if ((r = mSystem->createDSPByType(AUDX_DSP_TYPE_ITLOWPASS, &mFilters[i])) != AUDX_OK) return r;
      mFilters[i]->mDefaultFrequency = static_cast<float>(mRate);
    }
  }
  return AUDX_OK;
}

namespace {

// Checks the signature through the file before the song is opened, so other formats are refused
// after reading 4 bytes. A file that cannot seek is refused with the same format error.
AUDX_RESULT codecITOpen(AUDX_CODEC_STATE* state, unsigned int* mode, AUDX_CREATESOUNDEXINFO* info) {
  Codec* codec = state->codec;
  File* file = codec->mFile;
  if (!file || !(file->flags() & File::FLAG_CANSEEK)) return AUDX_ERR_FORMAT;
  codec->mType = AUDX_SOUND_TYPE_IT;
  unsigned char sig[4];
  unsigned int got = 0;
  if (file->seek(0, 0) != AUDX_OK || file->read(sig, 1, 4, &got) != AUDX_OK || got != 4 ||
      std::memcmp(sig, "IMPM", 4) != 0)
    return AUDX_ERR_FORMAT;
  return Music_OpenSong<SongIT>(state, *mode, info);
}

AUDX_RESULT codecITUpdate(AUDX_CODEC_STATE* state) {
  MusicSong* s = MusicSong::fromState(state);
  return s ? s->update(true) : AUDX_ERR_INVALID_PARAM;
}

AUDX_RESULT codecITSetPosition(AUDX_CODEC_STATE* state, int, unsigned int position, unsigned int unit) {
  SongIT* s = static_cast<SongIT*>(MusicSong::fromState(state));
  return s ? s->seek(position, unit) : AUDX_ERR_INVALID_PARAM;
}

}  // namespace

// The description is built on the first call and shared by all later ones. The callbacks are set
// after MusicSong::describe, so they hold whatever it filled in.
AUDX_CODEC_DESCRIPTION_EX* CodecIT::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    MusicSong::describe(&x, "AUDX IT Codec", AUDX_SOUND_TYPE_IT);
    x.open = codecITOpen;
    x.gethardwaremusicchannel = MusicSong::cbGetHardwareMusicChannel;
    x.update = codecITUpdate;
    x.setposition = codecITSetPosition;
    return x;
  }();
  return &d;
}

}  // namespace AUDX
