// The sound readers: files made at test time by the anchor tools open with
// the right reader, format, length and loop, and decode to the anchors' PCM
// sample for sample; hand-written files show the chunk, tag and playlist
// rules and the damaged inputs that are declined.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
// Long cases: shard 2 (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "audx_codec.h"
#include "audx_codec_ima.h"
#include "audx_codecs.h"
#include "audx_dspcodec.h"
#include "audx_file.h"
#include "audx_filekinds.h"
#include "audx_memory.h"
#include "audx_metadata.h"
#include "audx_output.h"
#include "audx_sample.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "support/audx_codecfixtures.h"

namespace {

using namespace AUDX;
using namespace audxtest;

// A second of a chord in the given channels, written by sox.
std::string SoxTone(const std::string& name, const std::string& options, int channels = 2) {
  std::string path = FixturePath(name);
  std::string cmd = "sox -n -r 22050 -c " + std::to_string(channels) + " " + options + " " + path +
                    " synth 1.3 sine 440 sine 660 sine 330 gain -3";
  EXPECT_TRUE(RunTool(cmd)) << cmd;
  return path;
}

// The anchor's decode of a file into raw little-endian PCM.
Bytes AnchorRaw(const std::string& command, const std::string& out) {
  EXPECT_TRUE(RunTool(command)) << command;
  return ReadBytes(out);
}

Bytes SoxRaw(const std::string& path, const std::string& encoding) {
  std::string out = path + ".raw";
  return AnchorRaw("sox " + path + " -L " + encoding + " -t raw " + out, out);
}

TEST(AudxCodecs, WaveAndAiffFilesDecodeAsSoxDoes) {
  struct Case {
    const char* name;
    const char* make;
    int channels;
    const char* anchorEncoding;
    int format;
    int type;
  };
  const Case cases[] = {
      {"u8.wav", "-b 8 -e unsigned-integer", 1, "-e signed-integer -b 8", 1, 20},
      {"s16.wav", "-b 16 -e signed-integer", 2, "", 2, 20},
      {"s24.wav", "-b 24 -e signed-integer", 2, "", 3, 20},
      {"s32.wav", "-b 32 -e signed-integer", 1, "", 4, 20},
      {"f32.wav", "-b 32 -e floating-point", 2, "", 5, 20},
      {"ext24.wav", "-b 24 -e signed-integer", 3, "", 3, 20},  // extensible: more than 2 channels
      {"s16.aiff", "-b 16 -e signed-integer", 2, "", 2, 2},
      {"s8.aiff", "-b 8 -e signed-integer", 1, "", 1, 2},
      {"s24.aiff", "-b 24 -e signed-integer", 2, "", 3, 2},
      {"s32.aifc", "-b 32 -e signed-integer", 1, "", 4, 2},
  };
  CodecSet set;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = SoxTone(c.name, c.make, c.channels);
    Bytes anchor = SoxRaw(path, c.anchorEncoding);
    Opened o = OpenSound(set, path);
    ASSERT_EQ(o.result, AUDX_OK);
    EXPECT_EQ(o.type, c.type);
    EXPECT_EQ(o.format, c.format);
    EXPECT_EQ(o.channels, c.channels);
    EXPECT_EQ(o.frequency, 22050);
    unsigned int frame = static_cast<unsigned int>(c.channels * (c.format == 5 ? 4 : c.format));
    EXPECT_EQ(o.lengthpcm, anchor.size() / frame);
    Bytes ours = ReadAll(o.codec, 1000);
    EXPECT_TRUE(ours == anchor) << ours.size() << " vs " << anchor.size();
    if (std::string(c.name) == "ext24.wav") {
      EXPECT_EQ(ReadBytes(path)[20], 0xFE);
    }
    // A seek by samples lands on that sample.
    ASSERT_EQ(o.codec->setPosition(0, 7001, AUDX_TIMEUNIT_PCM), AUDX_OK);
    Bytes tail = ReadAll(o.codec, 999);
    ASSERT_EQ(tail.size(), anchor.size() - 7001 * frame);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), anchor.begin() + 7001 * frame));
    o.codec->release();
  }
}

// Blocks of 4 and 6 channels in the standard layout (each channel's header,
// then groups of 8 codes a channel in turn) as well as mono and stereo.
TEST(AudxCodecs, ImaAdpcmDecodesAsSoxDoesAndSeeksToTheBlock) {
  CodecSet set;
  for (int channels : {1, 2, 4, 6}) {
    SCOPED_TRACE(channels);
    std::string path = SoxTone("ima" + std::to_string(channels) + ".wav", "-e ima-adpcm", channels);
    Bytes anchor = SoxRaw(path, "-e signed-integer -b 16");
    Opened o = OpenSound(set, path);
    ASSERT_EQ(o.result, AUDX_OK);
    EXPECT_EQ(o.format, 2);
    Bytes ours = ReadAll(o.codec, 1234);
    // sox decodes the cut final block too; every whole block is equal.
    ASSERT_EQ(ours.size(), o.lengthpcm * 2u * channels);
    ASSERT_LE(ours.size(), anchor.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), anchor.begin()));
    // Reads of several blocks decode straight into the caller's memory and
    // what is left of a block waits in the reader's buffer: any piece size
    // gives the same samples.
    for (unsigned int piece : {16384u, 3u * 4082u + 7u, 65536u}) {
      SCOPED_TRACE(piece);
      Opened again = OpenSound(set, path);
      ASSERT_EQ(again.result, AUDX_OK);
      EXPECT_EQ(ReadAll(again.codec, piece), ours);
      again.codec->release();
    }
    // A seek into the middle of a block decodes forward from the block.
    unsigned int target = 3000;
    ASSERT_EQ(o.codec->setPosition(0, target, AUDX_TIMEUNIT_PCM), AUDX_OK);
    Bytes tail = ReadAll(o.codec, 500);
    ASSERT_EQ(tail.size(), ours.size() - target * 2u * channels);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), ours.begin() + target * 2 * channels));
    o.codec->release();
    // Kept compressed: format 7, same length; the system's decoders take
    // mono and stereo only.
    Opened k = OpenSound(set, path, AUDX_CREATECOMPRESSEDSAMPLE);
    if (channels > 2) {
      EXPECT_EQ(k.result, AUDX_ERR_TOOMANYCHANNELS);
      continue;
    }
    ASSERT_EQ(k.result, AUDX_OK);
    EXPECT_EQ(k.format, 7);
    EXPECT_EQ(k.lengthpcm, o.lengthpcm);
    k.codec->release();
  }
}

TEST(AudxCodecs, ImaAdpcmBlocksWorkedByHand) {
  // Header: sample 0, step index 0. Codes 7, 15, 0, 0 (low nibble first).
  const unsigned char mono[] = {0, 0, 0, 0, 0xF7, 0x00};
  short out[5] = {};
  ASSERT_EQ(IMAAdpcm_DecodeM16(mono, out, 1, sizeof mono, 5, 1), AUDX_OK);
  const short want[] = {0, 11, -19, -15, -12};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << i;
  // Clamping at the top, and step index 89 refused.
  const unsigned char high[] = {0xF0, 0x7F, 88, 0, 0x77};
  short top[3] = {};
  ASSERT_EQ(IMAAdpcm_DecodeM16(high, top, 1, sizeof high, 3, 1), AUDX_OK);
  EXPECT_EQ(top[1], 32767);
  EXPECT_EQ(top[2], 32767);
  const unsigned char bad[] = {0, 0, 89, 0, 0};
  EXPECT_EQ(IMAAdpcm_DecodeM16(bad, top, 1, sizeof bad, 3, 1), AUDX_ERR_FILE_BAD);
  // Stereo: 8 codes of the left channel, then 8 of the right.
  unsigned char stereo[16] = {0, 0, 0, 0, 0x10, 0, 0, 0};
  stereo[8] = 0x07;   // left codes 7, 0
  stereo[12] = 0x0F;  // right codes 15, 0
  short lr[6] = {};
  ASSERT_EQ(IMAAdpcm_DecodeS16(stereo, lr, 1, sizeof stereo, 3), AUDX_OK);
  EXPECT_EQ(lr[0], 0);
  EXPECT_EQ(lr[1], 16);
  EXPECT_EQ(lr[2], 11);
  EXPECT_EQ(lr[3], 16 - 11);
}

// The standard decoding of one code, written out step by step.
int ReferenceImaCode(int code, int& sample, int& index) {
  const int step = IMAAdpcm_StepTab[index];
  int diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  sample = std::clamp(code & 8 ? sample - diff : sample + diff, -32768, 32767);
  index = std::clamp(index + IMAAdpcm_IndexTab[code], 0, 88);
  return sample;
}

TEST(AudxCodecs, ImaAdpcmBlocksMatchTheStandardDecodingCodeForCode) {
  // Random blocks of odd and even lengths, headers at every step index and
  // near both clamps, mono (alone and interleaved) and stereo.
  unsigned int seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (unsigned int samples : {1u, 2u, 3u, 8u, 9u, 16u, 17u, 505u, 1017u}) {
    for (int trial = 0; trial < 40; ++trial) {
      const int first = trial % 3 == 0 ? 32767 - int(next() % 64) : (trial % 3 == 1 ? -32768 + int(next() % 64) : int(next() % 65536) - 32768);
      const int startIndex = trial < 3 ? (trial == 0 ? 0 : 88) : int(next() % 89);
      // Mono: header, then (samples - 1) codes.
      std::vector<unsigned char> mono(4 + samples / 2 + 1);
      for (unsigned char& b : mono) b = static_cast<unsigned char>(next());
      mono[0] = static_cast<unsigned char>(first & 0xFF);
      mono[1] = static_cast<unsigned char>((first >> 8) & 0xFF);
      mono[2] = static_cast<unsigned char>(startIndex);
      std::vector<short> got(samples * 2, 7);
      ASSERT_EQ(IMAAdpcm_DecodeM16(mono.data(), got.data(), 1, unsigned(mono.size()), samples, 2), AUDX_OK);
      int sample = static_cast<short>(first), index = startIndex;
      ASSERT_EQ(got[0], sample);
      for (unsigned int i = 1; i < samples; ++i) {
        const unsigned char byte = mono[4 + (i - 1) / 2];
        ASSERT_EQ(got[i * 2], ReferenceImaCode((i - 1) & 1 ? byte >> 4 : byte & 15, sample, index))
            << samples << " samples, trial " << trial << ", sample " << i;
        ASSERT_EQ(got[i * 2 + 1], 7) << "a sample written outside its stride";
      }
      // Stereo: both headers, then groups of 4 bytes alternating left, right.
      std::vector<unsigned char> stereo(8 + (samples + 6) / 8 * 8);
      for (unsigned char& b : stereo) b = static_cast<unsigned char>(next());
      stereo[2] = static_cast<unsigned char>(startIndex);
      stereo[6] = static_cast<unsigned char>(next() % 89);
      std::vector<short> lr(samples * 2);
      ASSERT_EQ(IMAAdpcm_DecodeS16(stereo.data(), lr.data(), 1, unsigned(stereo.size()), samples), AUDX_OK);
      for (int c = 0; c < 2; ++c) {
        int s = static_cast<short>(stereo[4 * c] | (stereo[4 * c + 1] << 8)), k = stereo[4 * c + 2];
        ASSERT_EQ(lr[c], s);
        for (unsigned int i = 1; i < samples; ++i) {
          const unsigned int code = i - 1;
          const unsigned char byte = stereo[8 + code / 8 * 8 + 4 * c + code % 8 / 2];
          ASSERT_EQ(lr[i * 2 + c], ReferenceImaCode(code & 1 ? byte >> 4 : byte & 15, s, k))
              << samples << " samples, trial " << trial << ", channel " << c << ", sample " << i;
        }
      }
    }
  }
}

TEST(AudxCodecs, ImaAdpcmRunsOfBlocksDecodeAsEachBlockAlone) {
  // Mono runs of 1 to 19 blocks and around one and two groups of 32 in one
  // call (blocks are decoded several side by side, up to 32 in vector lanes,
  // 32, then 8 codes at a time, the codes past them one by one) against the
  // same blocks one call each, and split between two places at several
  // blocks; some headers sit at the step index's ends and samples near both
  // clamps, and codes of 7 and 15 drive the sum past them. A bad header in a
  // run is refused with the blocks before it decoded.
  unsigned int seed = 777;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::vector<unsigned int> counts;
  for (unsigned int blocks = 1; blocks <= 19; ++blocks) counts.push_back(blocks);
  for (unsigned int blocks : {31u, 32u, 33u, 35u, 64u, 67u}) counts.push_back(blocks);
  for (unsigned int samples : {1u, 2u, 9u, 17u, 33u, 40u, 81u, 1017u})
    for (int stride : {1, 2})
      for (unsigned int blocks : counts) {
        const unsigned int blockBytes = 4 + samples / 2 + 1;
        std::vector<unsigned char> run(blockBytes * blocks);
        for (unsigned int b = 0; b < blocks; ++b) {
          unsigned char* block = run.data() + b * blockBytes;
          const bool loud = b % 3 == 1;
          for (unsigned int i = 4; i < blockBytes; ++i)
            block[i] = static_cast<unsigned char>(loud ? (b & 1 ? 0xFF : 0x77) : next());
          const int first = b % 3 == 0 ? int(next() % 65536) - 32768 : (b & 1 ? -32700 : 32700);
          block[0] = static_cast<unsigned char>(first & 0xFF);
          block[1] = static_cast<unsigned char>((first >> 8) & 0xFF);
          block[2] = static_cast<unsigned char>(b % 4 == 0 ? 88 : (b % 4 == 1 ? 0 : next() % 89));
        }
        const size_t total = size_t(samples) * blocks * size_t(stride);
        std::vector<short> together(total, 7), alone(total, 7);
        ASSERT_EQ(IMAAdpcm_DecodeM16(run.data(), together.data(), blocks, blockBytes, samples, stride), AUDX_OK);
        for (unsigned int b = 0; b < blocks; ++b)
          ASSERT_EQ(IMAAdpcm_DecodeM16(run.data() + b * blockBytes, alone.data() + size_t(b) * samples * stride, 1,
                                       blockBytes, samples, stride),
                    AUDX_OK);
        ASSERT_EQ(together, alone) << blocks << " blocks of " << samples << " samples, stride " << stride;
        if (stride == 1)
          for (unsigned int split : {0u, 1u, blocks / 2, blocks}) {
            std::vector<short> first(size_t(samples) * split + 1, 7), rest(size_t(samples) * (blocks - split) + 1, 7);
            ASSERT_EQ(IMAAdpcm_DecodeM16Split(run.data(), blocks, blockBytes, samples, first.data(), split, rest.data()),
                      AUDX_OK);
            EXPECT_EQ(first.back(), 7);
            EXPECT_EQ(rest.back(), 7);
            first.pop_back();
            first.insert(first.end(), rest.begin(), rest.end() - 1);
            ASSERT_EQ(first, alone) << blocks << " blocks of " << samples << " samples split at " << split;
          }
        for (unsigned int bad = 0; bad < blocks; ++bad) {
          if (blocks > 19 && bad % 16 != 0 && bad != 1 && bad != 31 && bad != blocks - 1) continue;
          std::vector<unsigned char> broken = run;
          broken[bad * blockBytes + 2] = 89;
          std::vector<short> part(total, 7);
          EXPECT_EQ(IMAAdpcm_DecodeM16(broken.data(), part.data(), blocks, blockBytes, samples, stride),
                    AUDX_ERR_FILE_BAD);
          const size_t before = size_t(bad) * samples * stride;
          EXPECT_TRUE(std::equal(part.begin(), part.begin() + before, alone.begin()))
              << "block " << bad << " of " << blocks << " bad: the blocks before it";
        }
      }
}

// A mono IMA ADPCM wave of `blocks` random blocks of 256 bytes (505
// samples), with extra chunks after "data"; `bad` blocks get a header
// beyond the step table.
Bytes ImaWave(unsigned int blocks, const std::vector<unsigned int>& bad = {}, const Bytes& after = {}) {
  unsigned int seed = 4242;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  Bytes fmt = FmtBody(0x11, 1, 22050, 256, 4);
  PutLE(fmt, 2, 2);
  PutLE(fmt, 505, 2);
  Bytes data(size_t(blocks) * 256);
  for (unsigned char& b : data) b = static_cast<unsigned char>(next());
  for (unsigned int b = 0; b < blocks; ++b) data[b * 256 + 2] = static_cast<unsigned char>(next() % 89);
  for (unsigned int b : bad) data[b * 256 + 2] = 89;
  Bytes chunks;
  PutChunk(chunks, "fmt ", fmt);
  PutChunk(chunks, "data", data);
  chunks.insert(chunks.end(), after.begin(), after.end());
  return RiffWave(chunks);
}

// The samples of ImaWave's blocks decoded one by one (the data starts at 48).
std::vector<short> ImaWaveSamples(const Bytes& wave, unsigned int blocks) {
  std::vector<short> pcm(size_t(blocks) * 505);
  for (unsigned int b = 0; b < blocks; ++b)
    EXPECT_EQ(IMAAdpcm_DecodeM16(wave.data() + 48 + b * 256, pcm.data() + b * 505, 1, 256, 505, 1), AUDX_OK);
  return pcm;
}

TEST(AudxCodecs, ImaAdpcmSampleReadsDecodeBlocksAheadAndKeepTheFileAfterWhatTheyGave) {
  // A sample's reads decode more blocks than they hand out (the decoder's
  // whole group) and keep the rest for the next reads; a stream's do not.
  // Either way the samples, the file's position after each read, a seek
  // into the kept blocks and a bad header's refusal (by the read that
  // reaches its block, with the blocks before it given) are as if each read
  // decoded its own blocks.
  CodecSet set;
  const unsigned int blocks = 70;
  const Bytes file = ImaWave(blocks);
  const std::vector<short> expected = ImaWaveSamples(file, blocks);
  for (unsigned int mode : {0u, unsigned(AUDX_CREATESTREAM)})
    for (unsigned int piece : {16384u, 3u * 1010u + 7u, 65536u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", pieces of " << piece);
      Opened o = OpenMemory(set, file, mode);
      ASSERT_EQ(o.result, AUDX_OK);
      ASSERT_EQ(o.lengthpcm, blocks * 505u);
      Bytes got;
      std::vector<unsigned char> buffer(piece);
      for (int reads = 0; reads < 100; ++reads) {
        unsigned int n = 0;
        const AUDX_RESULT r = o.codec->read(buffer.data(), piece, &n);
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        unsigned int at = 0;
        ASSERT_EQ(o.codec->getPosition(&at, kTimeUnitRawBytes), AUDX_OK);
        // (Unless the rest of a block waits in the codec's buffer.)
        if (o.codec->mPCMBufferOffset == 0) {
          EXPECT_EQ(at, got.size() / 1010 * 256) << "after read " << reads;
        }
        if (r != AUDX_OK) break;
      }
      ASSERT_EQ(got.size(), expected.size() * 2);
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const short*>(got.data())));
      // Two pieces in, then a seek into what the first read decoded ahead.
      ASSERT_EQ(o.codec->setPosition(0, 0, AUDX_TIMEUNIT_PCM), AUDX_OK);
      ReadAll(o.codec, piece, 2 * size_t(piece));
      for (unsigned int target : {21u * 505u + 17u, 40u * 505u, 3u * 505u}) {
        ASSERT_EQ(o.codec->setPosition(0, target, AUDX_TIMEUNIT_PCM), AUDX_OK);
        const Bytes tail = ReadAll(o.codec, piece);
        ASSERT_EQ(tail.size(), (expected.size() - target) * 2) << target;
        EXPECT_TRUE(std::equal(expected.begin() + target, expected.end(), reinterpret_cast<const short*>(tail.data())))
            << target;
      }
      o.codec->release();

      for (unsigned int bad : {20u, 47u}) {
        const Bytes broken = ImaWave(blocks, {bad});
        Opened b = OpenMemory(set, broken, mode);
        ASSERT_EQ(b.result, AUDX_OK);
        Bytes part;
        AUDX_RESULT r = AUDX_OK;
        while (r == AUDX_OK) {
          unsigned int n = 0;
          r = b.codec->read(buffer.data(), piece, &n);
          part.insert(part.end(), buffer.begin(), buffer.begin() + n);
        }
        EXPECT_EQ(r, AUDX_ERR_FILE_BAD) << "bad block " << bad;
        EXPECT_LE(part.size(), size_t(bad) * 1010) << "bad block " << bad;
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + part.size() / 2,
                               reinterpret_cast<const short*>(part.data())));
        b.codec->release();
      }
    }
}

// A small 16-bit mono wave of `samples` with extra chunks before "data".
Bytes WaveWith(const Bytes& before, int samples, const Bytes& after = {}) {
  Bytes chunks;
  PutChunk(chunks, "fmt ", FmtBody(1, 1, 8000, 2, 16));
  chunks.insert(chunks.end(), before.begin(), before.end());
  Bytes data;
  for (int i = 0; i < samples; ++i) PutLE(data, static_cast<uint32_t>(i * 3), 2);
  PutChunk(chunks, "data", data);
  chunks.insert(chunks.end(), after.begin(), after.end());
  return RiffWave(chunks);
}

Bytes Smpl(uint32_t loops, uint32_t start, uint32_t end) {
  Bytes b(28, 0);
  PutLE(b, loops, 4);
  PutLE(b, 0, 4);
  PutLE(b, 0, 4);  // cue id
  PutLE(b, 0, 4);  // type
  PutLE(b, start, 4);
  PutLE(b, end, 4);
  PutLE(b, 0, 4);
  PutLE(b, 0, 4);
  return b;
}

TEST(AudxCodecs, WaveChunksGiveLoopsSyncPointsAndPads) {
  CodecSet set;
  // An odd chunk with its pad byte, a loop, and two cue points, one labelled
  // (the other label names no cue point), after the data.
  Bytes extra;
  PutChunk(extra, "junk", Bytes(3, 0xAA));
  PutChunk(extra, "smpl", Smpl(1, 10, 40));
  Bytes cue;
  PutLE(cue, 2, 4);
  for (uint32_t id : {7u, 9u}) {
    PutLE(cue, id, 4);
    PutLE(cue, 0, 4);
    PutText(cue, "data");
    PutLE(cue, 0, 4);
    PutLE(cue, 0, 4);
    PutLE(cue, id * 5, 4);
  }
  Bytes list;
  PutText(list, "adtl");
  Bytes labl;
  PutLE(labl, 9, 4);
  PutText(labl, "chorus");
  labl.push_back(0);
  PutChunk(list, "labl", labl);
  Bytes stray;
  PutLE(stray, 3, 4);
  PutText(stray, "nobody");
  PutChunk(list, "labl", stray);
  Bytes after;
  PutChunk(after, "cue ", cue);
  PutChunk(after, "LIST", list);
  Bytes file = WaveWith(extra, 50, after);
  Opened o = OpenMemory(set, file);
  ASSERT_EQ(o.result, AUDX_OK);
  EXPECT_EQ(o.lengthpcm, 50u);
  EXPECT_EQ(o.loopstart, 10);
  EXPECT_EQ(o.loopend, 40);
  EXPECT_EQ(o.mode, AUDX_LOOP_NORMAL);
  SoundI* s = AUDX_Sound_Create(SoundI);
  s->mLength = 50;
  ASSERT_EQ(o.codec->mDescription.soundcreate(&o.codec->mState, 0, s), AUDX_OK);
  int n = 0;
  s->getNumSyncPoints(&n);
  ASSERT_EQ(n, 2);
  char name[32];
  unsigned int offset = 0;
  AUDX_SYNCPOINT* p = nullptr;
  s->getSyncPoint(1, &p);
  s->getSyncPointInfo(p, name, sizeof name, &offset, AUDX_TIMEUNIT_PCM);
  EXPECT_EQ(offset, 45u);
  EXPECT_STREQ(name, "chorus");
  s->getSyncPoint(0, &p);
  s->getSyncPointInfo(p, name, sizeof name, &offset, AUDX_TIMEUNIT_PCM);
  EXPECT_EQ(offset, 35u);
  EXPECT_STREQ(name, "");
  s->release(true);
  Bytes pcm = ReadAll(o.codec, 7);
  ASSERT_EQ(pcm.size(), 100u);
  EXPECT_EQ(pcm[2], 3);
  o.codec->release();

  // No loop for a zero loop count or an empty loop.
  for (const Bytes& smpl : {Smpl(0, 10, 40), Smpl(1, 20, 20)}) {
    Bytes chunk;
    PutChunk(chunk, "smpl", smpl);
    Opened q = OpenMemory(set, WaveWith(chunk, 50));
    ASSERT_EQ(q.result, AUDX_OK);
    EXPECT_EQ(q.mode, 0u);
    q.codec->release();
  }
}

TEST(AudxCodecs, EightBitWavesComeOutSignedAndDataBeforeFormatOpensWhenSeekable) {
  CodecSet set;
  Bytes chunks;
  PutChunk(chunks, "data", Bytes{0x80, 0x00, 0xFF});
  PutChunk(chunks, "fmt ", FmtBody(1, 1, 8000, 1, 8));
  Opened o = OpenMemory(set, RiffWave(chunks));
  ASSERT_EQ(o.result, AUDX_OK);
  Bytes pcm = ReadAll(o.codec, 16);
  ASSERT_EQ(pcm.size(), 3u);
  EXPECT_EQ(static_cast<signed char>(pcm[0]), 0);
  EXPECT_EQ(static_cast<signed char>(pcm[1]), -128);
  EXPECT_EQ(static_cast<signed char>(pcm[2]), 127);
  o.codec->release();
}

TEST(AudxCodecs, DamagedWavesAreDeclined) {
  CodecSet set;
  auto wave = [](const Bytes& fmt, const Bytes& data) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", fmt);
    PutChunk(chunks, "data", data);
    return RiffWave(chunks);
  };
  Bytes shortFmt = FmtBody(1, 1, 8000, 2, 16);
  shortFmt.resize(12);
  Bytes huge;
  PutChunk(huge, "fmt ", FmtBody(1, 1, 8000, 2, 16));
  PutText(huge, "data");
  PutLE(huge, 0x7FFFFFF0u, 4);
  Bytes hugeCue;
  PutChunk(hugeCue, "fmt ", FmtBody(1, 1, 8000, 2, 16));
  Bytes cue;
  PutLE(cue, 0xFFFFFFF0u, 4);
  PutChunk(hugeCue, "cue ", cue);
  PutChunk(hugeCue, "data", Bytes(4, 0));
  // A "data" chunk claiming far more than the file holds: 224 bytes follow.
  auto claiming = [](uint32_t size) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(1, 1, 8000, 2, 16));
    PutText(chunks, "data");
    PutLE(chunks, size, 4);
    chunks.resize(chunks.size() + 224, 0x11);
    return RiffWave(chunks);
  };
  struct Case {
    const char* what;
    Bytes file;
    AUDX_RESULT result;
    unsigned int samples = 0;
    bool cut = false;
  };
  const Case cases[] = {
      {"0 Hz", wave(FmtBody(1, 1, 0, 2, 16), Bytes(4, 0)), AUDX_ERR_FORMAT},
      {"a rate past an int", wave(FmtBody(1, 1, -8000, 2, 16), Bytes(4, 0)), AUDX_ERR_FORMAT},
      {"data claiming 1 GiB", claiming(1u << 30), AUDX_OK, 112, true},
      {"data claiming 0xFFFFFFF0 bytes", claiming(0xFFFFFFF0u), AUDX_OK, 112, true},
      {"data as long as it claims", wave(FmtBody(1, 1, 8000, 2, 16), Bytes(224, 0)), AUDX_OK, 112, false},
      {"no block alignment", wave(FmtBody(1, 1, 8000, 0, 16), Bytes(4, 0)), AUDX_ERR_FORMAT},
      {"no channels", wave(FmtBody(1, 0, 8000, 2, 16), Bytes(4, 0)), AUDX_ERR_FORMAT},
      {"adpcm without channels", wave(FmtBody(0x11, 0, 8000, 256, 4, true), Bytes(4, 0)), AUDX_ERR_FORMAT},
      {"fmt shorter than 16", wave(shortFmt, Bytes(4, 0)), AUDX_ERR_FORMAT},
      {"12-bit pcm", wave(FmtBody(1, 1, 8000, 2, 12), Bytes(4, 0)), AUDX_ERR_FORMAT},
      {"mpeg in a wave", wave(FmtBody(0x55, 1, 8000, 1, 0), Bytes(4, 0)), AUDX_ERR_FORMAT},
      {"no data", RiffWave(Bytes{}), AUDX_ERR_FORMAT},
      {"data beyond the file", RiffWave(huge), AUDX_OK},
      {"cue count beyond its chunk", RiffWave(hugeCue), AUDX_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opened o = OpenMemory(set, c.file);
    EXPECT_EQ(o.result, c.result);
    if (o.codec && c.samples) {
      EXPECT_EQ(o.lengthpcm, c.samples);
      EXPECT_EQ(o.codec->mTruncated, c.cut);
      EXPECT_EQ(ReadAll(o.codec).size(), c.samples * 2);
    }
    if (o.codec) {
      ReadAll(o.codec);
      o.codec->release();
    }
  }
}

// A memory image served through the caller's file callbacks, counting the
// device calls; past `kMostCalls` every call fails, so that a reader that
// would spin stops at once.
constexpr unsigned int kMostCalls = 100000;
const Bytes* gCountedBytes = nullptr;
unsigned int gDeviceCalls = 0;
unsigned long long gBytesRead = 0;
struct CountedHandle {
  size_t pos = 0;
};
AUDX_RESULT countedOpen(const char*, int, unsigned int* size, void** handle, void** userdata) {
  *handle = new CountedHandle();
  *userdata = nullptr;
  *size = static_cast<unsigned int>(gCountedBytes->size());
  return AUDX_OK;
}
AUDX_RESULT countedClose(void* handle, void*) {
  delete static_cast<CountedHandle*>(handle);
  return AUDX_OK;
}
AUDX_RESULT countedRead(void* handle, void* buffer, unsigned int size, unsigned int* got, void*) {
  *got = 0;
  if (++gDeviceCalls > kMostCalls) return AUDX_ERR_FILE_BAD;
  CountedHandle* h = static_cast<CountedHandle*>(handle);
  const size_t n = std::min<size_t>(size, gCountedBytes->size() - std::min(h->pos, gCountedBytes->size()));
  if (n) std::memcpy(buffer, gCountedBytes->data() + h->pos, n);
  h->pos += n;
  gBytesRead += n;
  *got = static_cast<unsigned int>(n);
  return n < size ? AUDX_ERR_FILE_EOF : AUDX_OK;
}
AUDX_RESULT countedSeek(void* handle, unsigned int pos, void*) {
  if (++gDeviceCalls > kMostCalls) return AUDX_ERR_FILE_BAD;
  static_cast<CountedHandle*>(handle)->pos = pos;
  return AUDX_OK;
}

// Every reader in turn tries the image (as the system's open does).
AUDX_RESULT ProbeCounted(CodecSet& set, const Bytes& bytes) {
  gCountedBytes = &bytes;
  gDeviceCalls = 0;
  gBytesRead = 0;
  unsigned int mode = SoundCreate_NormaliseMode(0, false);
  File* f = nullptr;
  AUDX_RESULT r = SoundCreate_OpenFile(nullptr, FileCallbacks{countedOpen, countedClose, countedRead, countedSeek}, 0,
                                       "counted", mode, nullptr, &f);
  if (r != AUDX_OK) return r;
  Codec* codec = nullptr;
  unsigned int m = mode;
  r = SoundCreate_ProbeCodecs(set.factory, nullptr, f, &m, mode, nullptr, &codec);
  if (codec) codec->release();
  return r;
}

// Short RIFF WAVE files whose chunk sizes reach past 2 GiB or wrap 4 GiB:
// each reader that walks the chunks (wave, Ogg and MPEG wrappers) reads each
// header once, never going back to a chunk it walked.
TEST(AudxCodecs, ShortWavesWithHugeChunkSizesAreRefusedAfterAFewReads) {
  CodecSet set;
  auto riff = [](uint32_t riffSize, const Bytes& chunks) {
    Bytes b;
    PutText(b, "RIFF");
    PutLE(b, riffSize, 4);
    PutText(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
  };
  auto head = [](const char* id, uint32_t size, size_t bodyBytes = 0) {
    Bytes b;
    PutText(b, id);
    PutLE(b, size, 4);
    b.resize(b.size() + bodyBytes, 0);
    return b;
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  Bytes fmt;
  PutChunk(fmt, "fmt ", FmtBody(1, 1, 8000, 2, 16));
  Bytes list = head("LIST", 0xFFFFFFF0u);
  PutText(list, "INFO");
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"a chunk ending at 2 GiB", riff(0xFFFFFFFFu, head("junk", 0x80000000u, 12))},
      {"a chunk ending just past 2 GiB", riff(0xFFFFFFFFu, head("junk", 0x7FFFFFF4u, 12))},
      {"an odd size that wraps 4 GiB", riff(0xFFFFFFFFu, head("junk", 0xFFFFFFFFu, 12))},
      {"a format, then a chunk of nearly 4 GiB", riff(0xFFFFFFFFu, join({fmt, head("junk", 0xFFFFFFF0u, 20)}))},
      {"a list of nearly 4 GiB holding another",
       riff(0xFFFFFFFFu, join({list, head("ICMT", 0x80000001u, 3), head("junk", 0x7FFFFFF0u, 40)}))},
      {"a data chunk of 2 GiB without a format",
       riff(0xFFFFFFFFu, join({head("data", 0x7FFFFFF8u, 8), head("cue ", 0xFFFFFFF8u, 4), head("junk", 8, 47)}))},
      {"a small RIFF size around a huge chunk", riff(0x40u, join({head("junk", 0x80000000u, 20)}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.file.size(), 32u);
    ASSERT_LE(c.file.size(), 111u);
    EXPECT_NE(ProbeCounted(set, c.file), AUDX_OK);
    // A few dozen reads and seeks for each reader that tries the file.
    EXPECT_LT(gDeviceCalls, 2000u);
    EXPECT_LT(gBytesRead, 64u * 1024u);
  }
}

TEST(AudxCodecs, AiffRulesOnHandWrittenFiles) {
  CodecSet set;
  auto aiff = [](const char* form, const char* compression, bool ssndFirst) {
    Bytes comm;
    PutBE(comm, 1, 2);
    PutBE(comm, 3, 4);
    PutBE(comm, 16, 2);
    // 44100 as an 80-bit extended number.
    const unsigned char rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    comm.insert(comm.end(), rate, rate + 10);
    if (compression) {
      PutText(comm, compression);
      comm.push_back(0);
      comm.push_back(0);
    }
    Bytes ssnd;
    PutBE(ssnd, 0, 4);
    PutBE(ssnd, 0, 4);
    for (unsigned char v : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}) ssnd.push_back(v);
    auto chunk = [](Bytes& b, const char* id, const Bytes& body) {
      PutText(b, id);
      PutBE(b, static_cast<uint32_t>(body.size()), 4);
      b.insert(b.end(), body.begin(), body.end());
      if (body.size() & 1) b.push_back(0);
    };
    Bytes chunks;
    chunk(chunks, "MARK", Bytes(3, 0));  // odd: a pad byte follows
    if (ssndFirst) chunk(chunks, "SSND", ssnd);
    chunk(chunks, "COMM", comm);
    if (!ssndFirst) chunk(chunks, "SSND", ssnd);
    Bytes f;
    PutText(f, "FORM");
    PutBE(f, static_cast<uint32_t>(chunks.size() + 4), 4);
    PutText(f, form);
    f.insert(f.end(), chunks.begin(), chunks.end());
    return f;
  };
  struct Case {
    Bytes file;
    AUDX_RESULT result;
    unsigned char first;
  };
  Bytes zeroHz = aiff("AIFF", nullptr, false);
  const size_t comm = static_cast<size_t>(
      std::search(zeroHz.begin(), zeroHz.end(), std::begin("COMM"), std::end("COMM") - 1) - zeroHz.begin());
  std::fill(zeroHz.begin() + static_cast<long>(comm) + 16, zeroHz.begin() + static_cast<long>(comm) + 26, 0);
  const Case cases[] = {
      {zeroHz, AUDX_ERR_FORMAT, 0},
      {aiff("AIFF", nullptr, false), AUDX_OK, 0x02},
      {aiff("AIFC", "NONE", false), AUDX_OK, 0x02},
      {aiff("AIFC", "sowt", false), AUDX_OK, 0x01},
      {aiff("AIFF", nullptr, true), AUDX_OK, 0x02},
      {aiff("AIFC", "ulaw", false), AUDX_ERR_FORMAT, 0},
  };
  for (const Case& c : cases) {
    Opened o = OpenMemory(set, c.file);
    EXPECT_EQ(o.result, c.result);
    if (!o.codec) continue;
    EXPECT_EQ(o.frequency, 44100);
    EXPECT_EQ(o.lengthpcm, 3u);
    Bytes pcm = ReadAll(o.codec, 64);
    ASSERT_EQ(pcm.size(), 6u);
    EXPECT_EQ(pcm[0], c.first);
    o.codec->release();
  }
}

TEST(AudxCodecs, AiffTwentyFourBitReadsAreWholeSamples) {
  CodecSet set;
  std::string path = SoxTone("cut24.aiff", "-b 24 -e signed-integer", 1);
  Opened o = OpenSound(set, path);
  ASSERT_EQ(o.result, AUDX_OK);
  unsigned char buf[10];
  unsigned int got = 0;
  ASSERT_EQ(o.codec->read(buf, 10, &got), AUDX_OK);
  EXPECT_EQ(got, 9u);
  o.codec->release();
}

TEST(AudxCodecs, FlacDecodesAsTheFlacToolDoesAndSeeksToTheSample) {
  CodecSet set;
  for (int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    std::string wav = SoxTone("f" + std::to_string(bits) + ".wav", "-b " + std::to_string(bits), 2);
    std::string flac = FixturePath("f" + std::to_string(bits) + ".flac");
    ASSERT_TRUE(RunTool("flac -f -s --tag=ARTIST=Tarn --tag=TITLE=a=b -o " + flac + " " + wav));
    std::string raw = flac + ".raw";
    Bytes anchor = AnchorRaw("flac -d -f -s --force-raw-format --endian=little --sign=signed -o " + raw + " " + flac, raw);
    Opened o = OpenSound(set, flac);
    ASSERT_EQ(o.result, AUDX_OK);
    EXPECT_EQ(o.type, 7);
    EXPECT_EQ(o.format, bits / 8);
    unsigned int frame = 2u * static_cast<unsigned int>(bits / 8);
    EXPECT_EQ(o.lengthpcm, anchor.size() / frame);
    EXPECT_EQ(TagText(o.codec, "ARTIST"), "Tarn");
    EXPECT_EQ(TagText(o.codec, "TITLE"), "a=b");
    Bytes ours = ReadAll(o.codec, 3000);
    EXPECT_TRUE(ours == anchor) << ours.size() << " vs " << anchor.size();
    ASSERT_EQ(o.codec->setPosition(0, 10000, AUDX_TIMEUNIT_PCM), AUDX_OK);
    Bytes tail = ReadAll(o.codec, 777);
    ASSERT_EQ(tail.size(), anchor.size() - 10000 * frame);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), anchor.begin() + 10000 * frame));
    o.codec->release();
  }
  // A cut stream decodes what it holds and ends.
  Bytes whole = ReadBytes(FixturePath("f16.flac"));
  whole.resize(whole.size() / 2);
  Opened cut = OpenMemory(set, whole);
  ASSERT_EQ(cut.result, AUDX_OK);
  EXPECT_GT(ReadAll(cut.codec).size(), 0u);
  cut.codec->release();
}

// A stream whose STREAMINFO gives 0 samples (unknown, as an encoder writing
// to a pipe leaves it) is as long as its frames: the reader and a sample made
// by the system hold every frame, as the flac tool decodes them.
TEST(AudxCodecs, FlacOfUnknownLengthIsAsLongAsItsFrames) {
  std::string wav = SoxTone("u16.wav", "-b 16", 2);
  std::string flac = FixturePath("u16.flac");
  ASSERT_TRUE(RunTool("flac -f -s -o " + flac + " " + wav));
  Bytes bytes = ReadBytes(flac);
  // "fLaC", the block header, then STREAMINFO: the total's 36 bits end its
  // 18th byte (its top 4 bits share a byte with the sample width).
  ASSERT_GE(bytes.size(), 26u);
  ASSERT_EQ(bytes[4] & 0x7F, 0);
  bytes[21] &= 0xF0;
  std::fill(bytes.begin() + 22, bytes.begin() + 26, 0);
  WriteBytes(flac, bytes);
  const std::string raw = flac + ".raw";
  const Bytes anchor =
      AnchorRaw("flac -d -f -s --force-raw-format --endian=little --sign=signed -o " + raw + " " + flac, raw);
  ASSERT_EQ(anchor.size(), 28665u * 4);
  CodecSet set;
  Opened o = OpenSound(set, flac);
  ASSERT_EQ(o.result, AUDX_OK);
  EXPECT_EQ(o.lengthpcm, anchor.size() / 4);
  EXPECT_TRUE(ReadAll(o.codec, 3000) == anchor);
  EXPECT_FALSE(o.codec->mTruncated);
  o.codec->release();

  AUDX::SystemI* sys = StartedNoSoundSystem();
  ASSERT_NE(sys, nullptr);
  SoundI* s = nullptr;
  ASSERT_EQ(sys->createSound(flac.c_str(), AUDX_CREATESAMPLE, nullptr, &s), AUDX_OK);
  unsigned int length = 0;
  s->getLength(&length, AUDX_TIMEUNIT_PCM);
  EXPECT_EQ(length, anchor.size() / 4);
  EXPECT_FALSE(s->mFlags & SoundI::FLAG_TRUNCATED);
  Bytes held;
  void* p1 = nullptr;
  void* p2 = nullptr;
  unsigned int l1 = 0, l2 = 0;
  for (unsigned int at = 0; at < anchor.size(); at += l1 + l2) {
    ASSERT_EQ(static_cast<AUDX::Sample*>(s)->lock(at, static_cast<unsigned int>(anchor.size()) - at, &p1, &p2, &l1, &l2),
              AUDX_OK);
    ASSERT_GT(l1 + l2, 0u);
    held.insert(held.end(), static_cast<unsigned char*>(p1), static_cast<unsigned char*>(p1) + l1);
    if (p2) held.insert(held.end(), static_cast<unsigned char*>(p2), static_cast<unsigned char*>(p2) + l2);
    static_cast<AUDX::Sample*>(s)->unlock(p1, p2, l1, l2);
  }
  EXPECT_TRUE(held == anchor);
  s->release(true);
  sys->closeEx(false);
}

TEST(AudxCodecs, OggVorbisDecodesAsOggdecDoes) {
  CodecSet set;
  std::string mono = SoxTone("o1.wav", "-b 16", 1);
  std::string stereo = SoxTone("o2.wav", "-b 16", 2);
  std::string o1 = FixturePath("o1.ogg"), o2 = FixturePath("o2.ogg"), chained = FixturePath("chain.ogg");
  ASSERT_TRUE(RunTool("oggenc -Q -s 1 -c ARTIST=One -o " + o1 + " " + mono));
  ASSERT_TRUE(RunTool("oggenc -Q -s 2 -c ARTIST=Two -o " + o2 + " " + stereo));
  ASSERT_TRUE(RunTool("oggenc -Q -s 3 -c ARTIST=Three -o " + FixturePath("o3.ogg") + " " + stereo));
  ASSERT_TRUE(RunTool("cat " + o2 + " " + FixturePath("o3.ogg") + " > " + chained));
  auto oggdec = [](const std::string& path) { return AnchorRaw("oggdec -Q -R -o " + path + ".raw " + path, path + ".raw"); };
  Bytes chainAnchor = oggdec(o2);
  Bytes third = oggdec(FixturePath("o3.ogg"));
  chainAnchor.insert(chainAnchor.end(), third.begin(), third.end());
  // The anchor decodes one link at a time: a chain's anchor is its links'.
  for (const std::string& path : {o1, o2, chained}) {
    SCOPED_TRACE(path);
    Bytes anchor = path == chained ? chainAnchor : oggdec(path);
    Opened o = OpenSound(set, path);
    ASSERT_EQ(o.result, AUDX_OK);
    EXPECT_EQ(o.type, 14);
    EXPECT_EQ(o.format, 2);
    EXPECT_EQ(o.lengthpcm, anchor.size() / (2u * static_cast<unsigned int>(o.channels)));
    Bytes ours = ReadAll(o.codec, 4096, 8192);
    if (path == chained) {
      EXPECT_EQ(TagText(o.codec, "ARTIST"), "Two");
    }
    Bytes rest = ReadAll(o.codec, 4096);
    ours.insert(ours.end(), rest.begin(), rest.end());
    EXPECT_TRUE(ours == anchor) << ours.size() << " vs " << anchor.size();
    if (path == chained) {
      // The second link's comments arrived when reading reached it, once.
      EXPECT_EQ(TagText(o.codec, "ARTIST"), "Three");
      EXPECT_EQ(TagText(o.codec, "ARTIST", 1), "");
    }
    // A seek lands on its sample, in the second link of the chain too.
    const unsigned int frame = 2u * static_cast<unsigned int>(o.channels);
    for (unsigned int target : {12345u, 30000u}) {
      if (target >= o.lengthpcm) continue;
      ASSERT_EQ(o.codec->setPosition(0, target, AUDX_TIMEUNIT_PCM), AUDX_OK);
      Bytes tail = ReadAll(o.codec, 4096, 4000);
      ASSERT_EQ(tail.size(), 4000u);
      EXPECT_TRUE(std::equal(tail.begin(), tail.end(), anchor.begin() + target * frame)) << target;
    }
    o.codec->release();
  }
  // Wrapped in RIFF WAVE with tag 0x6750; another tag is declined by it.
  Bytes ogg = ReadBytes(o1);
  for (int tag : {0x6750, 0x6751}) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(tag, 1, 22050, 1, 0, true));
    PutChunk(chunks, "data", ogg);
    Opened w = OpenMemory(set, RiffWave(chunks));
    if (tag == 0x6750) {
      ASSERT_EQ(w.result, AUDX_OK);
      EXPECT_EQ(w.type, 14);
      EXPECT_EQ(w.lengthbytes, ogg.size());
      w.codec->release();
    } else {
      EXPECT_EQ(w.result, AUDX_ERR_FORMAT);
    }
  }
  // A cut stream opens or is declined, and never reads past its bytes.
  Bytes cut = ReadBytes(o2);
  cut.resize(cut.size() / 3);
  Opened c = OpenMemory(set, cut);
  if (c.codec) {
    ReadAll(c.codec);
    c.codec->release();
  }
}

// Reads of byte counts that are not whole frames (of six channels: 12
// bytes) give the anchor's bytes to the end. A chain whose second link
// changes rate and channels plays its first link and then refuses the
// second, never playing it at the first link's rate; its length is what
// plays.
TEST(AudxCodecs, OggVorbisReadsOfPartFramesAndLinksInAnotherFormat) {
  CodecSet set;
  const std::string six = FixturePath("six.wav"), sixOgg = FixturePath("six.ogg");
  ASSERT_TRUE(RunTool("sox -D -n -r 22050 -c 6 -b 16 " + six + " synth 1 sine 300 sine 400 sine 500 sine 600 " +
                      "sine 700 sine 800 gain -6"));
  ASSERT_TRUE(RunTool("oggenc -Q -s 4 -o " + sixOgg + " " + six));
  const Bytes sixAnchor = AnchorRaw("oggdec -Q -R -o " + sixOgg + ".raw " + sixOgg, sixOgg + ".raw");
  ASSERT_EQ(sixAnchor.size(), 22050u * 12);
  for (unsigned int piece : {65536u, 4096u, 7u, 1u}) {
    SCOPED_TRACE(piece);
    Opened o = OpenSound(set, sixOgg);
    ASSERT_EQ(o.result, AUDX_OK);
    EXPECT_EQ(o.channels, 6);
    const Bytes ours = ReadAll(o.codec, piece, piece < 16 ? 30000 : SIZE_MAX);
    EXPECT_EQ(ours.size(), std::min<size_t>(sixAnchor.size(), piece < 16 ? 30000 : SIZE_MAX));
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), sixAnchor.begin()));
    o.codec->release();
  }

  const std::string first = SoxTone("link44.wav", "-b 16", 2);
  const std::string second = FixturePath("link11.wav");
  ASSERT_TRUE(RunTool("sox -D -n -r 11025 -c 1 -b 16 " + second + " synth 1 sine 500 gain -6"));
  const std::string a = FixturePath("link44.ogg"), b = FixturePath("link11.ogg"), chain = FixturePath("link_chain.ogg");
  ASSERT_TRUE(RunTool("oggenc -Q -s 5 -o " + a + " " + first));
  ASSERT_TRUE(RunTool("oggenc -Q -s 6 -o " + b + " " + second));
  ASSERT_TRUE(RunTool("cat " + a + " " + b + " > " + chain));
  const Bytes firstAnchor = AnchorRaw("oggdec -Q -R -o " + a + ".raw " + a, a + ".raw");
  ASSERT_FALSE(firstAnchor.empty());
  Opened o = OpenSound(set, chain);
  ASSERT_EQ(o.result, AUDX_OK);
  EXPECT_EQ(o.frequency, 22050);
  EXPECT_EQ(o.channels, 2);
  EXPECT_EQ(o.lengthpcm, firstAnchor.size() / 4);
  const Bytes ours = ReadAll(o.codec, 4096);
  EXPECT_TRUE(ours == firstAnchor) << ours.size() << " vs " << firstAnchor.size();
  unsigned char more[64];
  unsigned int got = 1;
  EXPECT_EQ(o.codec->read(more, sizeof more, &got), AUDX_ERR_FORMAT);
  EXPECT_EQ(got, 0u);
  // A seek back plays the first link again.
  ASSERT_EQ(o.codec->setPosition(0, 1000, AUDX_TIMEUNIT_PCM), AUDX_OK);
  const Bytes again = ReadAll(o.codec, 4096, 400);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), firstAnchor.begin() + 4000));
  o.codec->release();
}

Bytes Id3v2(const std::vector<std::pair<std::string, Bytes>>& frames, int version = 3) {
  Bytes body;
  for (const auto& f : frames) {
    PutText(body, f.first.c_str());
    PutBE(body, static_cast<uint32_t>(f.second.size()), 4);
    PutBE(body, 0, 2);
    body.insert(body.end(), f.second.begin(), f.second.end());
  }
  Bytes t;
  PutText(t, "ID3");
  t.push_back(static_cast<unsigned char>(version));
  t.push_back(0);
  t.push_back(0);
  uint32_t n = static_cast<uint32_t>(body.size());
  for (int shift : {21, 14, 7, 0}) t.push_back(static_cast<unsigned char>((n >> shift) & 0x7F));
  t.insert(t.end(), body.begin(), body.end());
  return t;
}

Bytes TextFrame(int encoding, const char* text) {
  Bytes b{static_cast<unsigned char>(encoding)};
  PutText(b, text);
  b.push_back(0);
  return b;
}

Bytes Id3v1(const char* title, int track, int genre) {
  Bytes t;
  PutText(t, "TAG");
  Bytes fields(125, 0);
  std::memcpy(fields.data(), title, std::strlen(title));
  if (track) fields[30 * 3 + 4 + 29] = static_cast<unsigned char>(track);
  fields[124] = static_cast<unsigned char>(genre);
  t.insert(t.end(), fields.begin(), fields.end());
  return t;
}

TEST(AudxCodecs, TagsBeforeAndAfterAFileReachTheReaderThatOpensIt) {
  CodecSet set;
  Bytes wave = WaveWith({}, 20);
  Bytes file = Id3v2({{"TIT2", TextFrame(3, "Harbour")}, {"PRIV", Bytes{1, 2, 3}}});
  Bytes second = Id3v2({{"TPE1", TextFrame(0, "Band")}});
  file.insert(file.end(), second.begin(), second.end());
  file.insert(file.end(), wave.begin(), wave.end());
  Bytes v1 = Id3v1("Old", 7, 255);
  file.insert(file.end(), v1.begin(), v1.end());
  Opened o = OpenMemory(set, file);
  ASSERT_EQ(o.result, AUDX_OK);
  EXPECT_EQ(o.type, 20);
  EXPECT_EQ(o.lengthpcm, 20u);
  int datatype = -1;
  EXPECT_EQ(TagText(o.codec, "TIT2", 0, &datatype), "Harbour");
  EXPECT_EQ(datatype, AUDX_TAGDATATYPE_STRING_UTF8);
  EXPECT_EQ(TagText(o.codec, "TPE1"), "Band");
  EXPECT_EQ(TagText(o.codec, "TITLE"), "Old");
  EXPECT_EQ(TagText(o.codec, "TRACK"), "7");
  EXPECT_EQ(TagText(o.codec, "GENRE"), "255");
  Bytes pcm = ReadAll(o.codec);
  EXPECT_EQ(pcm.size(), 40u);
  o.codec->release();

  // Ignoring tags: no tag reader, and the tagged file is nobody's.
  Opened ignored = OpenMemory(set, file, 0x2000000);
  EXPECT_EQ(ignored.result, AUDX_ERR_FORMAT);

  // A frame over 1,048,575 bytes is passed over; the next one is read.
  Bytes big = Id3v2({{"APIC", Bytes(1048576, 0)}, {"TALB", TextFrame(0, "Sea")}});
  big.insert(big.end(), wave.begin(), wave.end());
  Opened b = OpenMemory(set, big);
  ASSERT_EQ(b.result, AUDX_OK);
  EXPECT_EQ(TagText(b.codec, "APIC"), "");
  EXPECT_EQ(TagText(b.codec, "TALB"), "Sea");
  b.codec->release();
}

TEST(AudxCodecs, UnknownFilesAreDeclinedAndRawAndUserSoundsAreDescribed) {
  CodecSet set;
  Bytes junk(300, 0x5A);
  EXPECT_EQ(OpenMemory(set, junk).result, AUDX_ERR_FORMAT);

  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.format = AUDX_SOUND_FORMAT_PCM8;
  info.numchannels = 1;
  info.defaultfrequency = 8000;
  Bytes raw(101);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(i);
  Opened r = OpenMemory(set, raw, AUDX_OPENRAW, &info);
  ASSERT_EQ(r.result, AUDX_OK);
  EXPECT_EQ(r.type, 16);
  EXPECT_EQ(r.lengthpcm, 101u);
  // Block alignment is channels x 2 whatever the format: sample 7 lands on 6.
  ASSERT_EQ(r.codec->setPosition(0, 7, AUDX_TIMEUNIT_PCM), AUDX_OK);
  unsigned char b = 0;
  unsigned int got = 0;
  r.codec->read(&b, 1, &got);
  EXPECT_EQ(b, 6);
  unsigned int length = 0;
  EXPECT_EQ(r.codec->getLength(&length, kTimeUnitRawBytes), AUDX_OK);
  EXPECT_EQ(length, 101u);
  r.codec->release();

  info.format = AUDX_SOUND_FORMAT_PCM16;
  info.numchannels = 2;
  info.length = 4000;
  Opened u = OpenSound(set, "", AUDX_OPENUSER, &info);
  ASSERT_EQ(u.result, AUDX_OK);
  EXPECT_EQ(u.type, 19);
  EXPECT_EQ(u.lengthpcm, 1000u);
  unsigned char untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(u.codec->read(untouched, 8, &got), AUDX_OK);
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(untouched[0], 9);
  u.codec->release();
}

std::vector<std::pair<std::string, std::string>> PlaylistTags(CodecSet& set, const std::string& name,
                                                              const std::string& text, AUDX_RESULT* result) {
  std::string path = FixturePath(name);
  WriteBytes(path, Bytes(text.begin(), text.end()));
  Opened o = OpenSound(set, path);
  *result = o.result;
  std::vector<std::pair<std::string, std::string>> tags;
  if (!o.codec) return tags;
  EXPECT_EQ(o.type, 15);
  for (int i = 0;; ++i) {
    AUDX_TAG t{};
    if (!o.codec->mMetadata || o.codec->mMetadata->getTag(nullptr, i, &t) != AUDX_OK) break;
    std::string value = t.datatype == AUDX_TAGDATATYPE_INT ? std::to_string(*static_cast<int*>(t.data))
                        : t.data ? std::string(static_cast<const char*>(t.data)) : "";
    tags.emplace_back(t.name, value);
  }
  o.codec->release();
  return tags;
}

TEST(AudxCodecs, PlaylistsBecomeTags) {
  CodecSet set;
  using Tags = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    const char* text;
    AUDX_RESULT result;
    Tags tags;
  };
  const Case cases[] = {
      {"a.txt", "#EXTM3U\n#EXTINF:123,Harbour Song\r\nmusic/harbour.ogg\n", AUDX_OK,
       {{"LENGTH", "123"}, {"TITLE", "Harbour Song"}, {"FILE", "music/harbour.ogg"}}},
      {"b.txt", "[PLAYLIST]\nfile1=http://host/a?x=1&y=2\nTitle1=One\nLength1=-1\nNumberOfEntries=1\n", AUDX_OK,
       {{"FILE", "http://host/a?x=1&y=2"}, {"TITLE", "One"}, {"LENGTH", "-1"}}},
      {"c.txt",
       "<ASX version=\"3.0\">\n<ENTRY>\n<TITLE>First</TITLE>\n<REF HREF=\"a.wma\"/>\n</ENTRY>\n<ENTRY>\n"
       "<REF HREF=\"b.wma\"/>\n</ENTRY>\n</ASX>\n",
       AUDX_OK,
       {{"ENTRY", ""}, {"TITLE", "First"}, {"FILE", "a.wma"}, {"ENTRY", ""}, {"FILE", "b.wma"}}},
      {"d.txt",
       "<?xml version=\"1.0\"?>\n<WinampXML>\n<playlist num_entries=\"1\">\n"
       "<entry Playstring=\"file:C:\\music\\a.mp3\">\n<Name>Song</Name>\n<Length>60</Length>\n</entry>\n",
       AUDX_OK,
       {{"FILE", "C:\\music\\a.mp3"}, {"NAME", "Song"}, {"LENGTH", "60"}}},
      {"e.txt", "<?wpl version=\"1.0\"?>\n<smil><body><seq>\n<media src=\"x.mp3\"/>\n</seq></body></smil>\n", AUDX_OK,
       {{"FILE", "x.mp3"}}},
      {"list.m3u", "# comment\n[section]\nsong1.wav\n  song2.wav\n", AUDX_OK,
       {{"FILE", "song1.wav"}, {"FILE", "song2.wav"}}},
      {"LIST.M3U", "song1.wav\n", AUDX_ERR_FORMAT, {}},
      {"f.txt", "#EXTM3U\nsong.wav\n", AUDX_ERR_FORMAT, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AUDX_RESULT r = AUDX_OK;
    Tags tags = PlaylistTags(set, c.name, c.text, &r);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(tags, c.tags);
  }
  // A token over 512 characters is cut.
  AUDX_RESULT r = AUDX_OK;
  Tags tags = PlaylistTags(set, "long.pls", "[playlist]\nFile1=" + std::string(2000, 'x') + "\n", &r);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].second.size(), 511u);
}

// A wave whose data chunk claims 1 GiB and holds 224 bytes opens, as a
// sample or a stream, as the 112 frames it holds, marked as cut short.
TEST(AudxCodecs, SystemMarksACutWaveAsSampleOrStream) {
  AUDX::SystemI* sys = StartedNoSoundSystem();
  ASSERT_NE(sys, nullptr);
  Bytes chunks;
  PutChunk(chunks, "fmt ", FmtBody(1, 1, 8000, 2, 16));
  PutText(chunks, "data");
  PutLE(chunks, 1u << 30, 4);
  chunks.resize(chunks.size() + 224, 0x11);
  const Bytes file = RiffWave(chunks);
  for (unsigned int mode : {AUDX_CREATESAMPLE, AUDX_CREATESTREAM}) {
    SCOPED_TRACE(mode);
    AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned int>(file.size());
    SoundI* s = nullptr;
    ASSERT_EQ(sys->createSound(reinterpret_cast<const char*>(file.data()), AUDX_OPENMEMORY | mode, &info, &s), AUDX_OK);
    unsigned int length = 0;
    s->getLength(&length, AUDX_TIMEUNIT_PCM);
    EXPECT_EQ(length, 112u);
    EXPECT_NE(s->mFlags & SoundI::FLAG_TRUNCATED, 0u);
    s->release(true);
  }
  sys->closeEx(false);
}

// A playlist opens through the system as a sound without audio whose tags
// are its entries, as a sample or a stream; it cannot be played.
TEST(AudxCodecs, SystemOpensPlaylistsAsSoundsOfTags) {
  AUDX::SystemI* sys = StartedNoSoundSystem();
  ASSERT_NE(sys, nullptr);
  const std::string path = FixturePath("city.m3u");
  const std::string text = "#EXTM3U\n#EXTINF:95,Harbour Song\nmusic/harbour.ogg\n#EXTINF:-1,Radio\nhttp://host/a\n";
  WriteBytes(path, Bytes(text.begin(), text.end()));
  for (unsigned int mode : {AUDX_CREATESAMPLE, AUDX_CREATESTREAM}) {
    SCOPED_TRACE(mode);
    SoundI* s = nullptr;
    ASSERT_EQ(sys->createSound(path.c_str(), mode, nullptr, &s), AUDX_OK);
    ASSERT_NE(s->mCodec, nullptr);
    EXPECT_EQ(s->mType, 15);
    EXPECT_EQ(TagText(s->mCodec, "FILE", 0), "music/harbour.ogg");
    EXPECT_EQ(TagText(s->mCodec, "TITLE", 1), "Radio");
    EXPECT_EQ(TagText(s->mCodec, "FILE", 1), "http://host/a");
    unsigned int length = 1;
    s->getLength(&length, AUDX_TIMEUNIT_PCM);
    EXPECT_EQ(length, 0u);
    AUDX::ChannelI* c = nullptr;
    EXPECT_NE(sys->playSound(-1, s, false, nullptr, &c), AUDX_OK);
    EXPECT_EQ(s->release(true), AUDX_OK);
  }
  sys->closeEx(false);
}

TEST(AudxCodecs, PositionsConvertThroughTheUnitsAReaderTakes) {
  CodecSet set;
  Opened o = OpenMemory(set, WaveWith({}, 8000));
  ASSERT_EQ(o.result, AUDX_OK);
  // 999 ms at 8000 Hz: 7992 samples, in single precision, truncated.
  ASSERT_EQ(o.codec->setPosition(0, 999, AUDX_TIMEUNIT_MS), AUDX_OK);
  unsigned char b[2];
  unsigned int got = 0;
  o.codec->read(b, 2, &got);
  EXPECT_EQ(b[0] | (b[1] << 8), (7992 * 3) & 0xFFFF);
  // PCM bytes become samples.
  ASSERT_EQ(o.codec->setPosition(0, 20, AUDX_TIMEUNIT_PCMBYTES), AUDX_OK);
  o.codec->read(b, 2, &got);
  EXPECT_EQ(b[0], 30);
  unsigned int length = 0;
  EXPECT_EQ(o.codec->getLength(&length, kTimeUnitRawBytes), AUDX_OK);
  EXPECT_EQ(length, 16000u);
  o.codec->release();
}

}  // namespace

namespace {

// A source that reads forward only (its seeks fail), as a network stream.
AUDX_RESULT forwardSeek(void*, unsigned int, void*) { return AUDX_ERR_FILE_COULDNOTSEEK; }

Opened OpenForwardOnly(CodecSet& set, const Bytes& bytes) {
  gCountedBytes = &bytes;
  Opened o;
  unsigned int mode = SoundCreate_NormaliseMode(0, false);
  File* f = nullptr;
  o.result = SoundCreate_OpenFile(nullptr, FileCallbacks{countedOpen, countedClose, countedRead, forwardSeek}, 2048,
                                  "stream", mode, nullptr, &f);
  if (o.result != AUDX_OK) return o;
  EXPECT_FALSE(f->flags() & File::FLAG_CANSEEK);
  unsigned int m = mode;
  o.result = SoundCreate_ProbeCodecs(set.factory, nullptr, f, &m, mode, nullptr, &o.codec);
  if (o.result != AUDX_OK) return o;
  AUDX_CODEC_WAVEFORMAT w{};
  o.codec->currentWaveFormat(0, &w);
  o.type = o.codec->mType;
  o.lengthpcm = w.lengthpcm;
  o.channels = w.channels;
  return o;
}

TEST(AudxCodecs, FilesThatCannotSeek) {
  CodecSet set;
  // Ogg Vorbis: an unknown length, decoded from the start.
  std::string wav = SoxTone("fwd.wav", "-b 16", 2);
  std::string ogg = FixturePath("fwd.ogg");
  ASSERT_TRUE(RunTool("oggenc -Q -o " + ogg + " " + wav));
  Bytes oggBytes = ReadBytes(ogg);
  Opened o = OpenForwardOnly(set, oggBytes);
  ASSERT_EQ(o.result, AUDX_OK);
  EXPECT_EQ(o.type, 14);
  EXPECT_EQ(o.lengthpcm, 2147483647u);
  EXPECT_EQ(ReadAll(o.codec).size(), 28665u * 4);
  o.codec->release();

  // FLAC: a seek succeeds and does not move the stream: reading goes on
  // with the next frame (the rest of the current block is dropped, as by
  // any seek).
  std::string flac = FixturePath("fwd.flac");
  ASSERT_TRUE(RunTool("flac -f -s -o " + flac + " " + wav));
  Bytes flacBytes = ReadBytes(flac);
  Opened whole = OpenSound(set, flac);
  ASSERT_EQ(whole.result, AUDX_OK);
  Bytes all = ReadAll(whole.codec);
  whole.codec->release();
  Opened f = OpenForwardOnly(set, flacBytes);
  ASSERT_EQ(f.result, AUDX_OK);
  Bytes first = ReadAll(f.codec, 4096, 4096);
  EXPECT_EQ(f.codec->setPosition(0, 20000, AUDX_TIMEUNIT_PCM), AUDX_OK);
  Bytes rest = ReadAll(f.codec);
  const size_t frameBytes = 4096 * 4;  // flac's block of 4096 stereo 16-bit frames
  ASSERT_EQ(rest.size(), all.size() - frameBytes);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + frameBytes));
  f.codec->release();

  // Wave: "data" before "fmt " is not opened; after it, it is.
  Bytes dataFirst;
  PutChunk(dataFirst, "data", Bytes(8, 0));
  PutChunk(dataFirst, "fmt ", FmtBody(1, 1, 8000, 2, 16));
  Bytes late = RiffWave(dataFirst);
  EXPECT_EQ(OpenForwardOnly(set, late).result, AUDX_ERR_FORMAT);
  Bytes inOrder = WaveWith({}, 4);
  Opened w = OpenForwardOnly(set, inOrder);
  ASSERT_EQ(w.result, AUDX_OK);
  EXPECT_EQ(w.lengthpcm, 4u);
  w.codec->release();
}

TEST(AudxCodecs, FlacWidthsTheRecordCannotCarryAreRefusedAndThirtyTwoBitsAreWritten) {
  CodecSet set;
  // A 32-bit stream from raw samples: delivered as 4-byte samples.
  Bytes raw32;
  for (int i = 0; i < 5000; ++i)
    PutLE(raw32, static_cast<uint32_t>((i * 2654435761u) & 0x7FFFFFFF) - 0x40000000u, 4);
  WriteBytes(FixturePath("r32.raw"), raw32);
  std::string common = "flac -f -s --force-raw-format --endian=little --sign=signed --channels=1 --sample-rate=8000 ";
  ASSERT_TRUE(RunTool(common + "--bps=32 -o " + FixturePath("w32.flac") + " " + FixturePath("r32.raw")));
  Opened o = OpenSound(set, FixturePath("w32.flac"));
  ASSERT_EQ(o.result, AUDX_OK);
  EXPECT_EQ(o.format, 4);
  EXPECT_TRUE(ReadAll(o.codec) == raw32);
  o.codec->release();
  // A 12-bit stream: its stream information alone (8000 Hz, mono, 12 bits).
  Bytes twelve;
  PutText(twelve, "fLaC");
  PutBE(twelve, 0x80000022u, 4);  // last block, STREAMINFO, 34 bytes
  PutBE(twelve, 4096, 2);
  PutBE(twelve, 4096, 2);
  PutBE(twelve, 0, 3);
  PutBE(twelve, 0, 3);
  const unsigned long long packed = (8000ull << 44) | (11ull << 36) | 1000ull;
  PutBE(twelve, static_cast<uint32_t>(packed >> 32), 4);
  PutBE(twelve, static_cast<uint32_t>(packed), 4);
  twelve.resize(twelve.size() + 16, 0);
  EXPECT_EQ(OpenMemory(set, twelve).result, AUDX_ERR_FORMAT);
}

TEST(AudxCodecs, TrailingId3v2TagsWithAFooterAreRead) {
  CodecSet set;
  Bytes file = WaveWith({}, 100);
  Bytes frame;
  PutText(frame, "TIT2");
  Bytes text = TextFrame(0, "Tail");
  PutBE(frame, static_cast<uint32_t>(text.size()), 4);
  PutBE(frame, 0, 2);
  frame.insert(frame.end(), text.begin(), text.end());
  auto header = [&](const char* magic) {
    Bytes h;
    PutText(h, magic);
    h.push_back(4);
    h.push_back(0);
    h.push_back(0x10);
    uint32_t n = static_cast<uint32_t>(frame.size());
    for (int shift : {21, 14, 7, 0}) h.push_back(static_cast<unsigned char>((n >> shift) & 0x7F));
    return h;
  };
  // The 4.0 frame size is synchsafe: the same bytes for a short frame.
  Bytes tag = header("ID3");
  tag.insert(tag.end(), frame.begin(), frame.end());
  Bytes footer = header("3DI");
  tag.insert(tag.end(), footer.begin(), footer.end());
  // The footer ends the file.
  file.insert(file.end(), tag.begin(), tag.end());
  Opened o = OpenMemory(set, file);
  ASSERT_EQ(o.result, AUDX_OK);
  EXPECT_EQ(TagText(o.codec, "TIT2"), "Tail");
  EXPECT_EQ(o.lengthpcm, 100u);
  o.codec->release();
}

TEST(AudxCodecs, CodecMemoryIsCountedOncePerTally) {
  CodecSet set;
  Opened o = OpenMemory(set, WaveWith({}, 10));
  ASSERT_EQ(o.result, AUDX_OK);
  MemoryTracker t;
  ASSERT_EQ(o.codec->getMemoryUsed(&t), AUDX_OK);
  unsigned int once = t.counter(7);
  EXPECT_GT(once, 0u);
  ASSERT_EQ(o.codec->getMemoryUsed(&t), AUDX_OK);
  EXPECT_EQ(t.counter(7), once);
  o.codec->getMemoryUsed(nullptr);
  ASSERT_EQ(o.codec->getMemoryUsed(&t), AUDX_OK);
  EXPECT_EQ(t.counter(7), 2 * once);
  o.codec->release();
}

}  // namespace

namespace {

TEST(AudxCodecs, SystemOpensATaggedWaveAsASampleWithItsTagsAndPcm) {
  AUDX::SystemI* sys = StartedNoSoundSystem();
  ASSERT_NE(sys, nullptr);
  Bytes file = Id3v2({{"TIT2", TextFrame(0, "Bell")}});
  Bytes wave = WaveWith({}, 64);
  file.insert(file.end(), wave.begin(), wave.end());
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(file.size());
  SoundI* s = nullptr;
  ASSERT_EQ(sys->createSound(reinterpret_cast<const char*>(file.data()), AUDX_OPENMEMORY | AUDX_CREATESAMPLE, &info, &s),
            AUDX_OK);
  ASSERT_NE(s->mCodec, nullptr);
  EXPECT_EQ(s->mCodec->mType, 20);
  EXPECT_EQ(TagText(s->mCodec, "TIT2"), "Bell");
  unsigned int length = 0;
  s->getLength(&length, AUDX_TIMEUNIT_PCM);
  EXPECT_EQ(length, 64u);
  void* p1 = nullptr;
  void* p2 = nullptr;
  unsigned int l1 = 0, l2 = 0;
  ASSERT_EQ(static_cast<AUDX::Sample*>(s)->lock(0, 128, &p1, &p2, &l1, &l2), AUDX_OK);
  ASSERT_EQ(l1, 128u);
  EXPECT_EQ(static_cast<const int16_t*>(p1)[63], 63 * 3);
  static_cast<AUDX::Sample*>(s)->unlock(p1, p2, l1, l2);
  s->release(true);

  Bytes junk(500, 0x33);
  info.length = static_cast<unsigned int>(junk.size());
  s = nullptr;
  EXPECT_EQ(sys->createSound(reinterpret_cast<const char*>(junk.data()), AUDX_OPENMEMORY | AUDX_CREATESAMPLE, &info, &s),
            AUDX_ERR_FORMAT);
  EXPECT_EQ(s, nullptr);
  sys->closeEx(false);
}

TEST(AudxCodecs, SystemLoadsSamplesWithALoopInsideThemWhole) {
  // A 16-bit and an ADPCM sample whose loop ends inside the data (its start
  // copied behind its end while the pieces are read in order) hold every
  // sample of the file, and the copy of the loop's start behind its end.
  AUDX::SystemI* sys = StartedNoSoundSystem();
  ASSERT_NE(sys, nullptr);
  Bytes smpl;
  PutChunk(smpl, "smpl", Smpl(1, 1000, 16250));
  const Bytes adpcm = ImaWave(40, {}, smpl);
  std::vector<short> pcm16(20200);
  for (size_t i = 0; i < pcm16.size(); ++i) pcm16[i] = static_cast<short>(i * 7 - 30000);
  Bytes pcmData(pcm16.size() * 2);
  std::memcpy(pcmData.data(), pcm16.data(), pcmData.size());
  Bytes pcmChunks;
  PutChunk(pcmChunks, "fmt ", FmtBody(1, 1, 22050, 2, 16));
  PutChunk(pcmChunks, "data", pcmData);
  pcmChunks.insert(pcmChunks.end(), smpl.begin(), smpl.end());
  const struct {
    const char* name;
    Bytes file;
    std::vector<short> samples;
  } cases[] = {{"16-bit", RiffWave(pcmChunks), pcm16}, {"adpcm", adpcm, ImaWaveSamples(adpcm, 40)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned int>(c.file.size());
    SoundI* s = nullptr;
    ASSERT_EQ(sys->createSound(reinterpret_cast<const char*>(c.file.data()),
                               AUDX_OPENMEMORY | AUDX_CREATESAMPLE | AUDX_LOOP_NORMAL, &info, &s),
              AUDX_OK);
    auto* sample = static_cast<AUDX::SampleSoftware*>(s);
    ASSERT_EQ(sample->mLength, c.samples.size());
    const short* data = reinterpret_cast<const short*>(sample->mData);
    // Behind the loop's end, its first four frames; the data under them is
    // kept aside and shown through a lock.
    EXPECT_TRUE(std::equal(data + 16251, data + 16255, c.samples.begin() + 1000));
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned int l1 = 0, l2 = 0;
    const unsigned int bytes = static_cast<unsigned int>(c.samples.size() * 2);
    ASSERT_EQ(sample->lock(0, bytes, &p1, &p2, &l1, &l2), AUDX_OK);
    ASSERT_EQ(l1, bytes);
    EXPECT_TRUE(std::equal(c.samples.begin(), c.samples.end(), static_cast<const short*>(p1)));
    sample->unlock(p1, p2, l1, l2);
    s->release(true);
  }
  sys->closeEx(false);
}

}  // namespace

namespace {

TEST(AudxCodecs, ImaAdpcmKeptCompressedPlaysThroughTheSystemsDecoders) {
  CodecSet set;
  std::string path = SoxTone("pool.wav", "-e ima-adpcm", 2);
  Opened plain = OpenSound(set, path);
  ASSERT_EQ(plain.result, AUDX_OK);
  Bytes decoded = ReadAll(plain.codec);
  plain.codec->release();

  AUDX::SystemI* sys = StartedNoSoundSystem();
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->mPoolADPCM.count(), 0);
  SoundI* s = nullptr;
  ASSERT_EQ(sys->createSound(path.c_str(), AUDX_CREATECOMPRESSEDSAMPLE, nullptr, &s), AUDX_OK);
  int type = 0, channels = 0, bits = 0;
  AUDX_SOUND_FORMAT format = AUDX_SOUND_FORMAT_NONE;
  s->getFormat(&type, &format, &channels, &bits);
  EXPECT_EQ(format, kSoundFormatIMAADPCM);
  // The reader made the decoders: 32 when none are configured.
  EXPECT_EQ(sys->mPoolADPCM.count(), 32);
  DSPCodec* unit = nullptr;
  ASSERT_EQ(sys->allocateDSPCodec(7, &unit), AUDX_OK);
  ASSERT_EQ(unit->updateDSPCodec(s, -1), AUDX_OK);
  unit->mLength = static_cast<int>(decoded.size() / 4);
  std::vector<int16_t> out(decoded.size() / 2 + 64);
  unit->readInternal(out.data(), static_cast<unsigned int>(out.size() / 2), 2);
  EXPECT_EQ(std::memcmp(out.data(), decoded.data(), decoded.size()), 0);
  // A seek into a block decodes forward from the block.
  unit->requestPosition(1000);
  std::vector<int16_t> tail(200);
  unit->readInternal(tail.data(), 100, 2);
  EXPECT_EQ(std::memcmp(tail.data(), decoded.data() + 4000, 400), 0);
  sys->mPoolADPCM.free(unit);
  s->release(true);
  sys->closeEx(false);
}

}  // namespace
