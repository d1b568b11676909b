// The MPEG reader on 60 s of 44.1 kHz stereo decoded to memory beside
// libmpg123 (an anchor only) in the same run: Layer III at 128 kbit/s
// constant and about 128 kbit/s variable, and Layer II at 192 kbit/s. The
// files are made once by lame and twolame and read from memory images.
// Broadband music is 8 s of the game's city tune as tw-snd renders it,
// encoded at 128 kbit/s constant and at about 190 kbit/s variable.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audx_codec.h"
#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_filekinds.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr double kSeconds = 60.0;
// Bytes asked for per read: 4,096 frames of 16-bit stereo.
constexpr unsigned int kPiece = 16384;

// Encoded test files held in memory. The constructor makes them with external tools, loads them
// and deletes the folder; ok stays true only if both commands succeeded and all five files have
// content.
struct Fixtures {
  Bytes cbr, vbr, mp2, musicCbr, musicVbr;
  bool ok = false;
  Fixtures() {
    std::string dir = "/tmp/bench_audx_mpeg_" + std::to_string(::getpid());
    // The && chain stops at the first tool that fails, and the braces let one redirection silence
    // them all. The process id in the folder name keeps parallel runs apart.
    std::string cmd = "{ mkdir -p " + dir + " && sox -n -r 44100 -c 2 -b 16 " + dir +
                      "/s.wav synth 60 sine 200-4000 sine 660 gain -6 && lame --quiet -b 128 " + dir + "/s.wav " +
                      dir + "/cbr.mp3 && lame --quiet -V 5 " + dir + "/s.wav " + dir +
                      "/vbr.mp3 && twolame --quiet -b 192 " + dir + "/s.wav " + dir + "/s.mp2 ; } >/dev/null 2>&1";
    ok = std::system(cmd.c_str()) == 0;
    // Takes 8 s starting 20 s into the tune, brought to 44.1 kHz and 16 bits to match the format
    // the anchor is set to.
    const std::string music = "{ " + std::string(TW_SND) + " decode " + TW_DATA_DIR + "/sound/music/city.caf " + dir +
                              "/tune.wav && sox " + dir + "/tune.wav -r 44100 -b 16 " + dir +
                              "/m.wav trim 20 8 && lame --quiet -b 128 " + dir + "/m.wav " + dir +
                              "/mcbr.mp3 && lame --quiet -V 2 " + dir + "/m.wav " + dir + "/mvbr.mp3 ; } >/dev/null 2>&1";
    // The music step is skipped when the first command has failed.
    ok = ok && std::system(music.c_str()) == 0;
    // A file that cannot be opened gives an empty vector, which the final check on ok catches.
    auto load = [&](const char* name) {
      std::ifstream in(dir + "/" + name, std::ios::binary);
      return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    cbr = load("cbr.mp3");
    vbr = load("vbr.mp3");
    mp2 = load("s.mp2");
    musicCbr = load("mcbr.mp3");
    musicVbr = load("mvbr.mp3");
    // Runs after failures too, and only once the files have been loaded.
    std::system(("rm -rf " + dir).c_str());
    ok = ok && !cbr.empty() && !vbr.empty() && !mp2.empty() && !musicCbr.empty() && !musicVbr.empty();
  }
};

const Fixtures& fixtures() {
  static Fixtures f;
  return f;
}

// Opens the image, decodes it to the end into out and returns the number of bytes written, or 0 if
// it cannot be opened.
unsigned long long decodeOurs(const Bytes& image, Bytes& out) {
  AUDX::PluginFactory factory;
  unsigned int h = 0;
  factory.registerCodec(AUDX::CodecMPEG::getDescriptionEx(), &h, 2400);
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  // A memory image is passed as a bare pointer in the name argument, so its size has to travel
  // here.
  info.length = static_cast<unsigned int>(image.size());
  unsigned int mode = AUDX::AUDX_OPENMEMORY | AUDX::AUDX_SOFTWARE;
  AUDX::File* file = nullptr;
  if (AUDX::SoundCreate_OpenFile(nullptr, AUDX::FileCallbacks{}, 0, reinterpret_cast<const char*>(image.data()), mode,
                                 &info, &file) != AUDX_OK)
    return 0;
  AUDX::Codec* codec = nullptr;
  unsigned int m = mode;
  if (AUDX::SoundCreate_ProbeCodecs(&factory, nullptr, file, &m, mode, &info, &codec) != AUDX_OK) return 0;
  unsigned long long total = 0;
  for (;;) {
    // Guarantees room for a full piece before the read. The caller's buffer is reused, so growth
    // in one pass is not repeated in the next.
    if (out.size() < total + kPiece) out.resize(total + kPiece);
    unsigned int got = 0;
    AUDX_RESULT r = codec->read(out.data() + total, kPiece, &got);
    // Added before the result is tested, so that a short last piece arriving with an end-of-file
    // result still counts.
    total += got;
    if (r != AUDX_OK || got == 0) break;
  }
  codec->release();
  return total;
}

unsigned long long decodeAnchor(const Bytes& image, Bytes& out) {
  static bool ready = mpg123_init() == MPG123_OK;
  if (!ready) return 0;
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  // Gapless trimming is on by default in libmpg123; with it off, the encoder's delay and padding
  // stay in the output.
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  // Clears the accepted formats so that the next call leaves 44.1 kHz 16-bit stereo as the only
  // one.
  mpg123_format_none(h);
  mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open_feed(h);
  // The whole image is fed at once, so a later request for more input means the end and leaves the
  // loop through the result test.
  mpg123_feed(h, image.data(), image.size());
  unsigned long long total = 0;
  for (;;) {
    if (out.size() < total + kPiece) out.resize(total + kPiece);
    size_t done = 0;
    int r = mpg123_read(h, out.data() + total, kPiece, &done);
    total += done;
    // A format notice is not an error; decoding goes on with the next read.
    if (r == MPG123_NEW_FORMAT) continue;
    if (r != MPG123_OK) break;
  }
  mpg123_delete(h);
  return total;
}

// Takes the bytes of one decode. At 176,400 bytes per second, 10,584,000 bytes are 60 s of audio;
// the counter gives such seconds per second of CPU time.
void report(benchmark::State& state, unsigned long long bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(bytes) / (44100.0 * 4) *
                                                      static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// The member pointer picks the stream and the flag picks the decoder, so one body serves every
// pairing.
template <Bytes Fixtures::*Which, bool Anchor>
void BM_Decode(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("no fixtures (sox, lame, twolame)");
  // Room for the whole decode made before timing.
  Bytes out(static_cast<size_t>(kSeconds * 44100 * 4) + 4 * kPiece);
  unsigned long long n = 0;
  // Opening and closing the decoder are timed along with decoding on both sides. Only the last
  // byte count is kept, since each pass decodes the same image.
  for (auto _ : state) n = Anchor ? decodeAnchor(fixtures().*Which, out) : decodeOurs(fixtures().*Which, out);
  report(state, n);
}

BENCHMARK(BM_Decode<&Fixtures::cbr, false>)->Name("BM_Mp3Cbr128Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<&Fixtures::cbr, true>)->Name("BM_Mp3Cbr128Mpg123Anchor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<&Fixtures::vbr, false>)->Name("BM_Mp3VbrOurs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<&Fixtures::vbr, true>)->Name("BM_Mp3VbrMpg123Anchor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<&Fixtures::mp2, false>)->Name("BM_Mp2192Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<&Fixtures::mp2, true>)->Name("BM_Mp2192Mpg123Anchor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<&Fixtures::musicCbr, false>)->Name("BM_Mp3MusicCbr128Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<&Fixtures::musicCbr, true>)->Name("BM_Mp3MusicCbr128Mpg123Anchor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<&Fixtures::musicVbr, false>)->Name("BM_Mp3MusicVbrOurs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<&Fixtures::musicVbr, true>)->Name("BM_Mp3MusicVbrMpg123Anchor")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
