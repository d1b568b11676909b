// Sound creation's first half: checks of the name, mode and extended
// information, the normalised mode, the file kind chosen, and codecs tried in
// priority order with no file left behind when none takes it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audx_codec.h"
#include "audx_file.h"
#include "audx_filekinds.h"
#include "audx_netfile.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "support/audx_rawtestcodec.h"

namespace {

using namespace AUDX;

// Zeroes the whole struct before filling cbsize, so a test sets just the fields it is about. The
// size must be filled in: the first test expects information with a cbsize of 108 to be refused.
AUDX_CREATESOUNDEXINFO exinfo() {
  AUDX_CREATESOUNDEXINFO i{};
  i.cbsize = sizeof(AUDX_CREATESOUNDEXINFO);
  return i;
}

TEST(AudxSoundCreate, ChecksNamesModesAndExtendedInformation) {
  AUDX_CREATESOUNDEXINFO ok = exinfo();
  ok.format = AUDX_SOUND_FORMAT_PCM16;
  ok.numchannels = 2;
  ok.defaultfrequency = 22050;
  // Each bad variant copies ok and spoils one field, so a refusal can have no other cause.
  AUDX_CREATESOUNDEXINFO small = ok;
  small.cbsize = 108;
  AUDX_CREATESOUNDEXINFO noRate = ok;
  noRate.defaultfrequency = 0;
  AUDX_CREATESOUNDEXINFO badFormat = ok;
  badFormat.format = static_cast<AUDX_SOUND_FORMAT>(11);
  AUDX_CREATESOUNDEXINFO manyChannels = ok;
  manyChannels.numchannels = 17;
  struct Case {
    const char* name;
    unsigned int mode;
    const AUDX_CREATESOUNDEXINFO* info;
    AUDX_RESULT result;
  };
  // A null name passes only together with AUDX_OPENUSER and extended information; without the
  // information that mode is refused even when a name is given. The wrong cbsize is refused at
  // mode 0 as well, where the raw format fields are not asked for.
  const Case cases[] = {
      {nullptr, 0, nullptr, AUDX_ERR_INVALID_PARAM},        {"a.raw", AUDX_OPENUSER, nullptr, AUDX_ERR_INVALID_PARAM},
      {nullptr, AUDX_OPENUSER, &ok, AUDX_OK},               {"a.raw", 0, &small, AUDX_ERR_INVALID_PARAM},
      {"a.raw", AUDX_OPENRAW, &noRate, AUDX_ERR_INVALID_PARAM}, {"a.raw", AUDX_OPENRAW, &badFormat, AUDX_ERR_FORMAT},
      {"a.raw", AUDX_OPENRAW, &manyChannels, AUDX_ERR_TOOMANYCHANNELS}, {"a.raw", 0, nullptr, AUDX_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(SoundCreate_Check(c.name, c.mode, c.info), c.result) << c.mode;
}

TEST(AudxSoundCreate, NormalisesTheMode) {
  struct Case {
    unsigned int given;
    bool hardware;
    unsigned int want;
  };
  // When flags conflict, stream wins over compressed sample, which wins over plain sample, and 2D
  // drops the rolloff flag. A rolloff flag alone brings in AUDX_3D. AUDX_HARDWARE survives only
  // when hardware is reported present; otherwise it is replaced by AUDX_SOFTWARE.
  const Case cases[] = {
      {AUDX_CREATESTREAM | AUDX_CREATESAMPLE | AUDX_CREATECOMPRESSEDSAMPLE, false, AUDX_CREATESTREAM | AUDX_SOFTWARE},
      {AUDX_CREATESAMPLE | AUDX_CREATECOMPRESSEDSAMPLE, false, AUDX_CREATECOMPRESSEDSAMPLE | AUDX_SOFTWARE},
      {AUDX_2D | AUDX_3D_LINEARROLLOFF, false, AUDX_2D | AUDX_SOFTWARE},
      {AUDX_3D_LINEARROLLOFF, false, AUDX_3D_LINEARROLLOFF | AUDX_3D | AUDX_SOFTWARE},
      {AUDX_HARDWARE, false, AUDX_SOFTWARE},
      {AUDX_HARDWARE, true, AUDX_HARDWARE},
  };
  for (const Case& c : cases) EXPECT_EQ(SoundCreate_NormaliseMode(c.given, c.hardware), c.want) << std::hex << c.given;
}

// Callbacks of the game's contract over one byte vector, counting open files.
std::vector<unsigned char>* gCreateBytes = nullptr;
// Goes up on each successful createOpen and down on each createClose, so a value other than 0 at
// the end of a test means a leaked file or a double close.
int gCreateOpenFiles = 0;
// The bytes are shared through gCreateBytes, but each open gets its own read position. createOpen
// allocates the handle and createClose deletes it.
struct CreateHandle {
  unsigned int pos = 0;
};
// A refusal returns before any output is written or the count is raised, so a failed open needs no
// close. The name missing.wav is refused even while bytes are set, which gives tests a not-found
// file on demand.
AUDX_RESULT createOpen(const char* name, int, unsigned int* size, void** handle, void** userdata) {
  if (!gCreateBytes || std::strcmp(name, "missing.wav") == 0) return AUDX_ERR_FILE_NOTFOUND;
  *handle = new CreateHandle();
  *userdata = nullptr;
  *size = static_cast<unsigned int>(gCreateBytes->size());
  ++gCreateOpenFiles;
  return AUDX_OK;
}
AUDX_RESULT createClose(void* handle, void*) {
  delete static_cast<CreateHandle*>(handle);
  --gCreateOpenFiles;
  return AUDX_OK;
}
// A short read still delivers what is left, together with the end-of-file result. With 100 bytes
// and pos at 90, asking for 16 copies 10 and returns AUDX_ERR_FILE_EOF, while asking for exactly
// 10 returns AUDX_OK.
AUDX_RESULT createRead(void* handle, void* buffer, unsigned int size, unsigned int* got, void*) {
  CreateHandle* h = static_cast<CreateHandle*>(handle);
  unsigned int left = static_cast<unsigned int>(gCreateBytes->size()) - h->pos;
  unsigned int n = size < left ? size : left;
  std::memcpy(buffer, gCreateBytes->data() + h->pos, n);
  h->pos += n;
  *got = n;
  return n < size ? AUDX_ERR_FILE_EOF : AUDX_OK;
}
// The position counts from the start of the file and takes effect at the next createRead.
AUDX_RESULT createSeek(void* handle, unsigned int pos, void*) {
  static_cast<CreateHandle*>(handle)->pos = pos;
  return AUDX_OK;
}
const FileCallbacks kGameCallbacks{createOpen, createClose, createRead, createSeek};

TEST(AudxSoundCreate, ChoosesTheFileKindByModeCallbacksAndName) {
  std::vector<unsigned char> bytes(100, 1);
  gCreateBytes = &bytes;
  AUDX_CREATESOUNDEXINFO user = exinfo();
  // Matches the size of the byte vector, so one size check of 100 fits every row that opens. A
  // bare memory pointer or a user-fed sound has no other source for its length.
  user.length = 100;
  user.format = AUDX_SOUND_FORMAT_PCM16;
  user.numchannels = 1;
  user.defaultfrequency = 8000;
  AUDX_CREATESOUNDEXINFO ignoring = exinfo();
  // The row using this still passes kGameCallbacks. createOpen would accept its path, since it
  // refuses just missing.wav, so the expected not-found result proves that the callbacks were
  // bypassed.
  ignoring.ignoresetfilesystem = 1;
  struct Case {
    const char* name;
    unsigned int mode;
    const AUDX_CREATESOUNDEXINFO* info;
    bool systemCallbacks;
    AUDX_RESULT result;
    // Used as an index into kinds below, and only for rows that open. For failing rows the error
    // code alone has to show which route was taken.
    int kind;  // 0 memory, 1 null, 2 user, 3 disk, 4 net
  };
  // With AUDX_OPENMEMORY the name argument is the address of the data, not text.
  const char* memoryName = reinterpret_cast<const char*>(bytes.data());
  // The network rows pass no callbacks. The http row relies on nothing listening on port 1 of the
  // local machine. The upper-case HTTPS row expects a URL error instead of a connection error, so
  // the scheme must be recognised whatever its case and still be turned down.
  const Case cases[] = {
      {memoryName, AUDX_OPENMEMORY, &user, true, AUDX_OK, 0},
      {nullptr, AUDX_OPENUSER, &user, true, AUDX_OK, 1},
      {"clip.wav", 0, nullptr, true, AUDX_OK, 2},
      {"missing.wav", 0, nullptr, true, AUDX_ERR_FILE_NOTFOUND, 2},
      {"/nonexistent/clip.wav", 0, &ignoring, true, AUDX_ERR_FILE_NOTFOUND, 3},
      {"http://127.0.0.1:1/clip.wav", 0, nullptr, false, AUDX_ERR_NET_CONNECT, 4},
      {"HTTPS://127.0.0.1:1/clip.wav", 0, nullptr, false, AUDX_ERR_NET_URL, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    File* f = nullptr;
    AUDX_RESULT r = SoundCreate_OpenFile(nullptr, c.systemCallbacks ? kGameCallbacks : FileCallbacks{}, 0, c.name,
                                         c.mode, c.info, &f);
    EXPECT_EQ(r, c.result);
    // A failed open must hand back a null file, leaving the caller nothing to release. The
    // continue also keeps the size check below from using that null pointer.
    if (r != AUDX_OK) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    // The order of these entries must follow the numbering given at Case::kind.
    bool kinds[] = {dynamic_cast<MemoryFile*>(f) != nullptr, dynamic_cast<NullFile*>(f) != nullptr,
                    dynamic_cast<UserFile*>(f) != nullptr, dynamic_cast<DiskFile*>(f) != nullptr,
                    dynamic_cast<NetFile*>(f) != nullptr};
    EXPECT_TRUE(kinds[c.kind]);
    unsigned int size = 0;
    f->getSize(&size);
    EXPECT_EQ(size, 100u);
    f->release();
  }
  EXPECT_EQ(gCreateOpenFiles, 0);
  // The vector is local to the test, so the global must not keep pointing at it; with null,
  // createOpen answers not found.
  gCreateBytes = nullptr;
}

// Codecs that decline or fail, tried before the one that takes the file.
int gDeclines = 0;
// AUDX_ERR_FORMAT means the codec does not recognise the data, and probing moves on to the next
// one. The count shows how many codecs using this callback were tried.
AUDX_RESULT declineOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) {
  ++gDeclines;
  return AUDX_ERR_FORMAT;
}
// Unlike a format or memory refusal, this error ends the probing and is passed back to the caller.
AUDX_RESULT failOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FILE_BAD; }
// A reader whose header asks for more memory than it can have.
AUDX_RESULT refuseOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_MEMORY; }

// Callbacks other than open stay null, which is enough here because none of the open functions
// used with it succeeds. The name is kept as a pointer, so it must outlive the description; the
// callers pass literals.
AUDX_CODEC_DESCRIPTION_EX codecDesc(const char* name, AUDX_CODEC_OPENCALLBACK open, AUDX_SOUND_TYPE type) {
  AUDX_CODEC_DESCRIPTION_EX d{};
  d.name = name;
  d.open = open;
  d.type = type;
  return d;
}

TEST(AudxSoundCreate, TriesCodecsByPriorityAndLeavesNoFileWhenNoneTakesIt) {
  // Eight samples in two channels make 4 PCM frames, and the three mono samples of b make 3 frames
  // or 6 bytes. The cue list is unsorted and holds a duplicate on purpose, to test the ordering of
  // sync points.
  audxtest::RawTestSubSound a;
  a.channels = 2;
  a.samples = {1, 2, 3, 4, 5, 6, 7, 8};
  a.cues = {3, 1, 1};
  audxtest::RawTestSubSound b;
  b.channels = 1;
  b.frequency = 22050;
  b.samples = {9, 10, 11};
  std::vector<unsigned char> rawFile = audxtest::RawTestFile({a, b});
  std::vector<unsigned char> junk(64, 0x55);

  AUDX_CODEC_DESCRIPTION_EX decline = codecDesc("decline", declineOpen, AUDX_SOUND_TYPE_WAV);
  AUDX_CODEC_DESCRIPTION_EX fail = codecDesc("fail", failOpen, AUDX_SOUND_TYPE_WAV);
  // Shares declineOpen with the decline codec, so trying it by mistake would push gDeclines to 2.
  AUDX_CODEC_DESCRIPTION_EX rawOnly = codecDesc("raw only", declineOpen, AUDX_SOUND_TYPE_RAW);
  AUDX_CODEC_DESCRIPTION_EX refuse = codecDesc("refuse", refuseOpen, AUDX_SOUND_TYPE_WAV);

  // Round 3: a reader that refuses for want of memory leaves the next to try.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // A new factory each round keeps the codecs of rounds 2 and 3 from carrying over.
    PluginFactory factory;
    unsigned int h = 0;
    // Registered out of order: the priorities decide.
    ASSERT_EQ(factory.registerCodec(audxtest::RawTestCodecDescription(), &h, 300), AUDX_OK);
    ASSERT_EQ(factory.registerCodec(&decline, &h, 100), AUDX_OK);
    // Lower numbers are tried first: 50 is skipped for its raw type, then comes 100, then the 200
    // of rounds 2 and 3, and the test codec at 300 comes last.
    ASSERT_EQ(factory.registerCodec(&rawOnly, &h, 50), AUDX_OK);
    if (round == 2) {
      ASSERT_EQ(factory.registerCodec(&fail, &h, 200), AUDX_OK);
    }
    if (round == 3) {
      ASSERT_EQ(factory.registerCodec(&refuse, &h, 200), AUDX_OK);
    }
    // Round 0 is a plain success, round 1 has data that no codec takes, round 2 meets a hard
    // failure, and round 3 a memory refusal that probing steps over.
    gCreateBytes = round == 1 ? &junk : &rawFile;
    gDeclines = 0;
    audxtest::RawTestOpens = 0;
    File* f = nullptr;
    ASSERT_EQ(SoundCreate_OpenFile(nullptr, kGameCallbacks, 0, "clip.raw", 0, nullptr, &f), AUDX_OK);
    EXPECT_EQ(gCreateOpenFiles, 1);
    unsigned int mode = AUDX_SOFTWARE;
    Codec* codec = nullptr;
    AUDX_RESULT r = SoundCreate_ProbeCodecs(&factory, nullptr, f, &mode, mode, nullptr, &codec);
    EXPECT_EQ(gDeclines, 1);  // the raw-only codec is not tried for an ordinary open
    if (round == 0 || round == 3) {
      ASSERT_EQ(r, AUDX_OK);
      EXPECT_EQ(audxtest::RawTestOpens, 1);
      // The codec now holds the file, so the success path releases the codec and never f itself.
      EXPECT_EQ(codec->mFile, f);
      EXPECT_EQ(codec->mNumSubSounds, 2);
      AUDX_CODEC_WAVEFORMAT w{};
      ASSERT_EQ(codec->mDescription.getwaveformat(&codec->mState, 1, &w), AUDX_OK);
      EXPECT_EQ(w.channels, 1);
      EXPECT_EQ(w.frequency, 22050);
      EXPECT_EQ(w.lengthpcm, 3u);

      // The samples of subsound 1 in order, and subsound 0's cue points on a sound.
      ASSERT_EQ(codec->mDescription.setposition(&codec->mState, 1, 0, AUDX_TIMEUNIT_PCM), AUDX_OK);
      int16_t pcm[8] = {};
      unsigned int got = 0;
      // The buffer has room for 16 bytes but subsound 1 has only 6, so the read reports end of
      // file and the 6 bytes are still valid.
      EXPECT_EQ(codec->mDescription.read(&codec->mState, pcm, sizeof pcm, &got), AUDX_ERR_FILE_EOF);
      EXPECT_EQ(got, 6u);
      EXPECT_EQ(pcm[0], 9);
      EXPECT_EQ(pcm[2], 11);
      SoundI* s = AUDX_Sound_Create(SoundI);
      // Set by hand to the 4 frames of subsound 0, which puts the cue at offset 3 on the last
      // frame.
      s->mLength = 4;
      ASSERT_EQ(codec->mDescription.soundcreate(&codec->mState, 0, s), AUDX_OK);
      int n = 0;
      s->getNumSyncPoints(&n);
      ASSERT_EQ(n, 3);
      unsigned int offsets[3];
      char names[3][16];
      // Cues 3, 1, 1 are named by their place in the file, cue 0 to cue 2, but indexed by offset.
      // The two at offset 1 therefore come first, and cue 0 moves to index 2.
      for (int i = 0; i < 3; ++i) {
        AUDX_SYNCPOINT* p = nullptr;
        s->getSyncPoint(i, &p);
        EXPECT_EQ(p->index, i);
        s->getSyncPointInfo(p, names[i], 16, &offsets[i], AUDX_TIMEUNIT_PCM);
      }
      EXPECT_EQ(offsets[0], 1u);
      EXPECT_STREQ(names[0], "cue 1");
      EXPECT_STREQ(names[1], "cue 2");  // equal offsets keep their order
      EXPECT_EQ(offsets[2], 3u);
      // This sound was never given the codec through mCodec, so releasing it does not release the
      // codec, which needs its own call.
      s->release(true);  // frees the codec's block of records
      codec->release();  // closes the codec and its file
    } else {
      EXPECT_EQ(r, round == 1 ? AUDX_ERR_FORMAT : AUDX_ERR_FILE_BAD);
      EXPECT_EQ(codec, nullptr);
      // In round 1 the test codec is reached and declines the junk. In round 2 the failure at
      // priority 200 stops the search before it.
      EXPECT_EQ(audxtest::RawTestOpens, round == 1 ? 1 : 0);
    }
    // In the failing rounds the probe itself has closed the file, so f must not be used or
    // released here.
    EXPECT_EQ(gCreateOpenFiles, 0);  // no file left open, whatever the outcome
  }
  gCreateBytes = nullptr;
}

int gPieces = 0;
unsigned int gPieceBytes = 0;
// Keeps the largest piece seen, which lets the test check the size limit as well as the number of
// pieces.
AUDX_RESULT countPiece(void*, void*, unsigned int length) {
  ++gPieces;
  if (length > gPieceBytes) gPieceBytes = length;
  return AUDX_OK;
}

// Decoded data reaches a sound in pieces of at most 16 KiB, exactly and in
// order, through callbacks of the game's contract; a seek reads from there.
TEST(AudxSoundCreate, ReadDataMovesDecodedBytesInSixteenKibPieces) {
  audxtest::RawTestSubSound a;
  a.channels = 2;
  // The values wrap around in 16 bits, but a step of 3 repeats only after 65,536 samples. All
  // 40,000 are therefore distinct, and a lost, repeated or swapped piece cannot go unnoticed.
  for (int i = 0; i < 40000; ++i) a.samples.push_back(static_cast<int16_t>(i * 3 - 20000));
  std::vector<unsigned char> rawFile = audxtest::RawTestFile({a});
  gCreateBytes = &rawFile;
  PluginFactory factory;
  unsigned int h = 0;
  ASSERT_EQ(factory.registerCodec(audxtest::RawTestCodecDescription(), &h, 10), AUDX_OK);
  File* f = nullptr;
  ASSERT_EQ(SoundCreate_OpenFile(nullptr, kGameCallbacks, 0, "clip.raw", 0, nullptr, &f), AUDX_OK);
  unsigned int mode = AUDX_SOFTWARE | AUDX_CREATESAMPLE;
  Codec* codec = nullptr;
  ASSERT_EQ(SoundCreate_ProbeCodecs(&factory, nullptr, f, &mode, mode, nullptr, &codec), AUDX_OK);
  SoundI* s = AUDX_Sound_Create(SoundI);
  // From here the sound owns the codec, so the test never releases the codec directly.
  s->mCodec = codec;
  s->mFormat = AUDX_SOUND_FORMAT_PCM16;
  s->mChannels = 2;
  s->mLength = 20000;
  s->mMode = mode;
  s->mReadCallback = countPiece;
  ASSERT_EQ(s->seek(0, 0), AUDX_OK);
  // The 8 spare samples make the request 80,016 bytes against 80,000 available, so the read has to
  // run into the end of the data.
  std::vector<int16_t> pcm(40000 + 8, 0);
  unsigned int got = 0;
  gPieces = 0;
  EXPECT_EQ(s->readData(pcm.data(), static_cast<unsigned int>(pcm.size() * 2), &got), AUDX_ERR_FILE_EOF);
  EXPECT_EQ(got, 80000u);
  EXPECT_EQ(std::vector<int16_t>(pcm.begin(), pcm.begin() + 40000), a.samples);
  // Four full pieces cover 65,536 bytes and a fifth brings the remaining 14,464.
  EXPECT_EQ(gPieces, 5);  // 80,000 bytes in pieces of 16,384
  EXPECT_EQ(gPieceBytes, 16384u);
  unsigned int position = 0;
  s->getPosition(&position);
  // The position is in PCM frames: 40,000 samples over two channels.
  EXPECT_EQ(position, 20000u);
  ASSERT_EQ(s->seek(0, 100), AUDX_OK);
  int16_t frame[2] = {};
  EXPECT_EQ(s->readData(frame, 4, &got), AUDX_OK);
  // Frame 100 starts at sample 200 because each frame holds two channels. The 4 bytes read are
  // exactly one frame, so the result is AUDX_OK and not end of file.
  EXPECT_EQ(frame[0], a.samples[200]);
  EXPECT_EQ(frame[1], a.samples[201]);

  // A sound without a codec must fail with an error for both reading and seeking, not follow a
  // null pointer.
  SoundI* bare = AUDX_Sound_Create(SoundI);
  EXPECT_EQ(bare->readData(frame, 4, &got), AUDX_ERR_PLUGIN_MISSING);
  EXPECT_EQ(bare->seek(0, 0), AUDX_ERR_FILE_COULDNOTSEEK);
  bare->release(true);
  s->release(true);  // releases the codec and its file
  EXPECT_EQ(gCreateOpenFiles, 0);
  gCreateBytes = nullptr;
}

// Untrusted codec answers and extended information: include lists outside
// the subsounds refused, wave formats checked, loop points clamped.
TEST(AudxSoundCreate, ChecksSubsoundListsAndWaveFormatsFromCodecs) {
  Codec codec;
  codec.mNumSubSounds = 3;
  int count = 0;
  int inside[2] = {2, 0};
  // With three subsounds the valid indices are 0 to 2, so 3 is the first one outside.
  int outside[2] = {0, 3};
  int none[1] = {-1};
  int negative[1] = {-2};
  AUDX_CREATESOUNDEXINFO info = exinfo();
  EXPECT_EQ(SoundCreate_SubSoundCount(&codec, &info, &count), AUDX_OK);
  EXPECT_EQ(count, 3);
  info.inclusionlist = inside;
  info.inclusionlistnum = 2;
  EXPECT_EQ(SoundCreate_SubSoundCount(&codec, &info, &count), AUDX_OK);
  info.inclusionlist = outside;
  EXPECT_EQ(SoundCreate_SubSoundCount(&codec, &info, &count), AUDX_ERR_INVALID_PARAM);
  info.inclusionlist = none;
  info.inclusionlistnum = 1;
  // An entry of -1 is accepted although it names no subsound; -2 below is refused, so not every
  // negative value passes.
  EXPECT_EQ(SoundCreate_SubSoundCount(&codec, &info, &count), AUDX_OK);
  info.inclusionlist = negative;
  EXPECT_EQ(SoundCreate_SubSoundCount(&codec, &info, &count), AUDX_ERR_INVALID_PARAM);
  info.inclusionlist = nullptr;
  // The caller's count takes precedence over the codec's 3. inclusionlistnum is still 1 here, but
  // with a null list it has no effect.
  info.numsubsounds = 5;
  EXPECT_EQ(SoundCreate_SubSoundCount(&codec, &info, &count), AUDX_OK);
  EXPECT_EQ(count, 5);

  struct Case {
    int format, channels;
    unsigned int length;
    int loopStart, loopEnd;
    bool stream;
    AUDX_RESULT result;
    int wantStart, wantEnd;
  };
  // For 1000 frames the loop range is 0 to 999 inclusive. A start past the end falls back to 0,
  // not to the last frame, while an end past it becomes 999. Zero channels count as a format
  // error, not a channel-count error.
  const Case cases[] = {
      {2, 2, 1000, 0, 999, false, AUDX_OK, 0, 999},
      {2, 2, 1000, 5000, 9000, false, AUDX_OK, 0, 999},  // past the end: clamped
      {2, 2, 1000, -3, 10, false, AUDX_OK, 0, 10},
      {11, 2, 1000, 0, 0, false, AUDX_ERR_FORMAT, 0, 0},
      {2, 17, 1000, 0, 0, false, AUDX_ERR_TOOMANYCHANNELS, 0, 0},
      {2, 8, 1000, 0, 0, false, AUDX_ERR_TOOMANYCHANNELS, 0, 0},  // above the system's six
      {2, 0, 1000, 0, 0, false, AUDX_ERR_FORMAT, 0, 0},
      {2, 2, 0xFFFFFFFFu, 0, 0, false, AUDX_ERR_FORMAT, 0, 0},  // a sample must know its length
      {2, 2, 0xFFFFFFFFu, 0, 0, true, AUDX_OK, 0, 0},
  };
  for (const Case& c : cases) {
    AUDX_CODEC_WAVEFORMAT w{};
    w.format = static_cast<AUDX_SOUND_FORMAT>(c.format);
    w.channels = c.channels;
    w.lengthpcm = c.length;
    w.loopstart = c.loopStart;
    w.loopend = c.loopEnd;
    // The limit of 6 channels makes the 8-channel row fail. Loop points are corrected in place in
    // w, which is why they are read back from it below.
    EXPECT_EQ(SoundCreate_CheckWaveFormat(&w, 6, c.stream), c.result) << c.format << " " << c.channels;
    // Without a known length there is no last frame to clamp against, so the loop points of the
    // stream row are left unchecked.
    if (c.result == AUDX_OK && c.length != 0xFFFFFFFFu) {
      EXPECT_EQ(w.loopstart, c.wantStart);
      EXPECT_EQ(w.loopend, c.wantEnd);
    }
  }
}

}  // namespace
