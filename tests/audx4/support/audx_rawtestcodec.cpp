// The raw PCM test codec.
#include "audx_rawtestcodec.h"

#include <cstdio>
#include <cstring>

#include "audx_file.h"
#include "audx_soundi.h"

namespace audxtest {

// Implements a codec for RAWT files together with the writer that produces them.
// RawTestCodecDescription hands the callbacks to the library; rawTestOpen parses the header into a
// heap RawTestState stored in plugindata, and the other callbacks work from that state until
// rawTestClose deletes it. Reads and seeks share readPos and the codec's subsound index, so
// another subsound has to be selected by a seek before it is read. The two globals are shared by
// all instances of the codec.
int RawTestOpens = 0;
unsigned int RawTestBlockBytes = 0;

namespace {

// Low byte first: 0x1234 becomes 0x34, 0x12. Higher bits are dropped, so a count above 65535 would
// wrap.
void putU16(std::vector<unsigned char>& v, unsigned int x) {
  v.push_back(static_cast<unsigned char>(x));
  v.push_back(static_cast<unsigned char>(x >> 8));
}
void putU32(std::vector<unsigned char>& v, uint32_t x) {
  putU16(v, x & 0xFFFF);
  putU16(v, x >> 16);
}

struct RawTestState {
  std::vector<AUDX::AUDX_CODEC_WAVEFORMAT> formats;
  std::vector<unsigned int> dataOffset;
  std::vector<std::vector<uint32_t>> cues;
  unsigned int readPos = 0;  // bytes into the current subsound
};

RawTestState* stateOf(AUDX::AUDX_CODEC_STATE* s) { return static_cast<RawTestState*>(s->plugindata); }

AUDX_RESULT rawTestOpen(AUDX::AUDX_CODEC_STATE* s, unsigned int*, AUDX::AUDX_CREATESOUNDEXINFO*) {
  // Counted before the magic is checked, so refused files count as opens too.
  ++RawTestOpens;
  AUDX::File* f = s->codec->mFile;
  char magic[4] = {};
  unsigned int got = 0;
  if (f->read(magic, 1, 4, &got) != AUDX_OK || std::memcmp(magic, "RAWT", 4) != 0) return AUDX_ERR_FORMAT;
  unsigned int count = 0;
  if (f->getWord(&count) != AUDX_OK || count == 0) return AUDX_ERR_FORMAT;
  // Owned by this function until it is stored in plugindata; the failure path in the loop has to
  // delete it.
  RawTestState* st = new RawTestState();
  // Offsets are first counted from the start of the sample data, because the header's size is
  // known only after all its records are read.
  unsigned int offset = 0;
  for (unsigned int i = 0; i < count; ++i) {
    unsigned int channels = 0, frequency = 0, frames = 0, cues = 0;
    // Each read runs only if those before it succeeded, so the one check after the cue loop covers
    // them all.
    AUDX_RESULT r = f->getWord(&channels);
    if (r == AUDX_OK) r = f->getDword(&frequency);
    if (r == AUDX_OK) r = f->getDword(&frames);
    if (r == AUDX_OK) r = f->getWord(&cues);
    std::vector<uint32_t> cueList(cues);
    for (unsigned int c = 0; c < cues && r == AUDX_OK; ++c) r = f->getDword(&cueList[c]);
    if (r != AUDX_OK || channels == 0) {
      delete st;
      return AUDX_ERR_FORMAT;
    }
    AUDX::AUDX_CODEC_WAVEFORMAT w{};
    // Files of several subsounds name them; a single sound has no name.
    if (count > 1) std::snprintf(w.name, sizeof w.name, "subsound %u", i);
    w.format = AUDX_SOUND_FORMAT_PCM16;
    w.channels = static_cast<int>(channels);
    w.frequency = static_cast<int>(frequency);
    w.lengthpcm = frames;
    w.lengthbytes = frames * channels * 2;
    w.blockalign = static_cast<int>(channels * 2);
    // The loop end is the last frame itself: 100 frames give 99.
    w.loopend = static_cast<int>(frames) - 1;
    st->formats.push_back(w);
    st->dataOffset.push_back(offset);
    st->cues.push_back(cueList);
    offset += w.lengthbytes;
  }
  unsigned int header = 0;
  f->tell(&header);
  // Turns the offsets into file positions. Two subsounds without cues have a header of 6 + 2 * 12
  // = 30 bytes; if the first holds 400 bytes, they start at 30 and 430.
  for (unsigned int& o : st->dataOffset) o += header;
  s->plugindata = st;
  // Points into the vector's storage, so formats must not grow after this.
  s->waveformat = st->formats.data();
  // A file with one sound reports 0 subsounds, one with two reports 2.
  s->codec->mNumSubSounds = count > 1 ? static_cast<int>(count) : 0;
  s->codec->mBlockSize = RawTestBlockBytes;
  return AUDX_OK;
}

AUDX_RESULT rawTestClose(AUDX::AUDX_CODEC_STATE* s) {
  delete stateOf(s);
  s->plugindata = nullptr;
  s->waveformat = nullptr;
  return AUDX_OK;
}

AUDX_RESULT rawTestRead(AUDX::AUDX_CODEC_STATE* s, void* buffer, unsigned int size, unsigned int* read) {
  RawTestState* st = stateOf(s);
  int i = s->codec->mSubSoundIndex;
  unsigned int left = st->formats[i].lengthbytes - st->readPos;
  // The next subsound's samples follow directly, so a read is cut at the end of the current one.
  // With 400 bytes left, a request for 1000 gets 400 and AUDX_ERR_FILE_EOF, while a request for
  // exactly 400 gets AUDX_OK.
  unsigned int n = size < left ? size : left;
  unsigned int got = 0;
  AUDX_RESULT r = s->codec->mFile->read(buffer, 1, n, &got);
  // Moves on before the result is checked, so bytes delivered by a failing read are still counted.
  st->readPos += got;
  if (read) *read = got;
  if (r != AUDX_OK) return r;
  return got < size ? AUDX_ERR_FILE_EOF : AUDX_OK;
}

AUDX_RESULT rawTestSetPosition(AUDX::AUDX_CODEC_STATE* s, int subsound, unsigned int position, unsigned int unit) {
  RawTestState* st = stateOf(s);
  // A negative subsound keeps the current one.
  if (subsound >= 0) s->codec->mSubSoundIndex = subsound;
  int i = s->codec->mSubSoundIndex;
  // Units other than PCMBYTES are taken as frames: frame 10 of a stereo sound is byte 40.
  // Positions past the end are cut to the end, where the next read finds nothing left.
  unsigned int bytes = unit == AUDX::AUDX_TIMEUNIT_PCMBYTES ? position : position * st->formats[i].channels * 2;
  if (bytes > st->formats[i].lengthbytes) bytes = st->formats[i].lengthbytes;
  st->readPos = bytes;
  return s->codec->mFile->seek(static_cast<int>(st->dataOffset[i] + bytes), 0);
}

// Cue points go to the sound in one block of records that the sound frees.
AUDX_RESULT rawTestSoundCreated(AUDX::AUDX_CODEC_STATE* s, int subsound, void* sound) {
  RawTestState* st = stateOf(s);
  AUDX::SoundI* snd = static_cast<AUDX::SoundI*>(sound);
  const std::vector<uint32_t>& cues = st->cues[subsound];
  if (cues.empty()) return AUDX_OK;
  // Each slot is a record followed by 256 bytes for its name, and p->name points just behind the
  // record.
  const unsigned int each = sizeof(AUDX::AUDX_SYNCPOINT) + 256;
  unsigned char* block = static_cast<unsigned char*>(AUDX_Memory_Calloc(static_cast<unsigned int>(cues.size()) * each));
  if (!block) return AUDX_ERR_MEMORY;
  for (size_t c = 0; c < cues.size(); ++c) {
    AUDX::AUDX_SYNCPOINT* p = reinterpret_cast<AUDX::AUDX_SYNCPOINT*>(block + c * each);
    p->name = reinterpret_cast<char*>(p + 1);
    char name[32];
    std::snprintf(name, sizeof name, "cue %zu", c);
    snd->addSyncPointInternal(cues[c], AUDX::AUDX_TIMEUNIT_PCM, name, &p, 0, false);
  }
  snd->syncPointFixIndicies();
  snd->setSyncPointBlock(block);
  return AUDX_OK;
}

}  // namespace

// The field order must match what rawTestOpen reads. Channels must not be 0, since the frame count
// is samples / channels: 200 stereo samples are 100 frames.
std::vector<unsigned char> RawTestFile(const std::vector<RawTestSubSound>& subsounds) {
  std::vector<unsigned char> v = {'R', 'A', 'W', 'T'};
  putU16(v, static_cast<unsigned int>(subsounds.size()));
  for (const RawTestSubSound& s : subsounds) {
    putU16(v, static_cast<unsigned int>(s.channels));
    putU32(v, static_cast<uint32_t>(s.frequency));
    putU32(v, static_cast<uint32_t>(s.samples.size() / s.channels));
    putU16(v, static_cast<unsigned int>(s.cues.size()));
    for (uint32_t c : s.cues) putU32(v, c);
  }
  for (const RawTestSubSound& s : subsounds)
    for (int16_t x : s.samples) putU16(v, static_cast<uint16_t>(x));
  return v;
}

const AUDX::AUDX_CODEC_DESCRIPTION_EX* RawTestCodecDescription() {
  // Built on the first call and kept for the whole run, so the returned pointer stays valid.
  static AUDX::AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX::AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "raw test";
    x.version = 1;
    x.timeunits = AUDX::AUDX_TIMEUNIT_PCM | AUDX::AUDX_TIMEUNIT_PCMBYTES;
    x.open = rawTestOpen;
    x.close = rawTestClose;
    x.read = rawTestRead;
    x.setposition = rawTestSetPosition;
    x.soundcreate = rawTestSoundCreated;
    x.type = AUDX_SOUND_TYPE_WAV;
    return x;
  }();
  return &d;
}

}  // namespace audxtest
