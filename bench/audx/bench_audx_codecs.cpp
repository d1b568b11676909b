// The sound readers on 60 s of 44.1 kHz stereo decoded to memory, each beside
// an anchor in the same run: Ogg Vorbis through our reader against
// vorbisfile's own read loop, FLAC against libFLAC's own decoder loop, 16-bit
// WAV against reading the same bytes through the file layer, and IMA ADPCM
// as a real-time factor. The files are made once by sox, flac and oggenc and
// read from memory images.
#include <FLAC/stream_decoder.h>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// Must match the length in the `synth 60` part of the sox command below, because report() uses it
// as the amount of sound one pass decodes.
constexpr double kSeconds = 60.0;
// Bytes asked for per read, equal to 4096 frames of 16-bit stereo.
constexpr unsigned int kPiece = 16384;

// Makes the four files with external tools and keeps them only as memory images, so disk access
// stays out of the timed loops.
struct Fixtures {
  Bytes wav, ima, flac, ogg;
  bool ok = false;
  Fixtures() {
    // The process id keeps two runs at the same time out of each other's directory.
    std::string dir = "/tmp/bench_audx_codecs_" + std::to_string(::getpid());
    std::string tone = "sox -n -r 44100 -c 2 -b 16 " + dir + "/s16.wav synth 60 sine 440 sine 660 gain -3";
    // The steps run in this order because the other three files are all converted from s16.wav.
    // The && chain stops at the first failure and returns its status, and the braces send the
    // output of the whole chain to /dev/null.
    std::string cmd = "{ mkdir -p " + dir + " && " + tone + " && sox " + dir + "/s16.wav -e ima-adpcm " + dir +
                      "/ima.wav && flac -f -s -o " + dir + "/s16.flac " + dir + "/s16.wav && oggenc -Q -o " + dir +
                      "/s16.ogg " + dir + "/s16.wav ; } >/dev/null 2>&1";
    ok = std::system(cmd.c_str()) == 0;
    // A file that cannot be opened gives an empty image, which the last check on `ok` turns into a
    // failure.
    auto load = [&](const char* name) {
      std::ifstream in(dir + "/" + name, std::ios::binary);
      return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    wav = load("s16.wav");
    ima = load("ima.wav");
    flac = load("s16.flac");
    ogg = load("s16.ogg");
    // Runs whether or not the tools succeeded; the images are already in memory by now.
    std::system(("rm -rf " + dir).c_str());
    ok = ok && !wav.empty() && !ima.empty() && !flac.empty() && !ogg.empty();
  }
};

// The first call runs the tools and later ones return the same object. Each benchmark checks `ok`
// before its loop, so that cost is never timed.
const Fixtures& fixtures() {
  static Fixtures f;
  return f;
}

// Opens a memory image with one reader and decodes it whole into `out`.
unsigned long long decodeOurs(AUDX::AUDX_CODEC_DESCRIPTION_EX* reader, const Bytes& image, Bytes& out) {
  AUDX::PluginFactory factory;
  unsigned int h = 0;
  factory.registerCodec(reader, &h, 600);
  // A memory image arrives as a bare pointer in the name argument, so its length has to travel in
  // this structure.
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(image.size());
  unsigned int mode = AUDX::AUDX_OPENMEMORY | AUDX::AUDX_SOFTWARE;
  AUDX::File* file = nullptr;
  if (AUDX::SoundCreate_OpenFile(nullptr, AUDX::FileCallbacks{}, 0, reinterpret_cast<const char*>(image.data()), mode,
                                 &info, &file) != AUDX_OK)
    return 0;
  AUDX::Codec* codec = nullptr;
  // The probe gets a pointer to this copy, while `mode` keeps the flags as first requested.
  unsigned int m = mode;
  if (AUDX::SoundCreate_ProbeCodecs(&factory, nullptr, file, &m, mode, &info, &codec) != AUDX_OK) return 0;
  unsigned long long total = 0;
  for (;;) {
    // Keeps room for a full piece at `total`: 16384 bytes on the first turn, 32768 after one full
    // read. Callers reuse `out`, so later passes find it already grown and do not reallocate.
    if (out.size() < total + kPiece) out.resize(total + kPiece);
    unsigned int got = 0;
    AUDX_RESULT r = codec->read(out.data() + total, kPiece, &got);
    // Counted before the result is tested, so a last short piece that comes with an end-of-file
    // status is still included.
    total += got;
    if (r != AUDX_OK || got == 0) break;
  }
  codec->release();
  return total;
}

// `bytes` is the decoded size of a single pass, not a running sum. Ten passes in 2 s give a
// realtime figure of 10 * 60 / 2 = 300.
void report(benchmark::State& state, unsigned long long bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  // Seconds of sound decoded per second of decoding.
  state.counters["realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_OggOurs(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("no fixtures (sox, oggenc)");
  Bytes out;
  unsigned long long n = 0;
  for (auto _ : state) n = decodeOurs(AUDX::CodecOggVorbis::getDescriptionEx(), fixtures().ogg, out);
  report(state, n);
}

// vorbisfile's own loop over the memory image.
struct MemSource {
  // Borrowed, so the image must outlive the source.
  const Bytes* bytes;
  size_t pos;
};
// Follows fread: copies what is left at most and returns whole items, not bytes. At the end it
// returns 0, which both decoders take as end of stream.
size_t memRead(void* p, size_t size, size_t count, void* src) {
  MemSource* m = static_cast<MemSource*>(src);
  size_t n = std::min(size * count, m->bytes->size() - m->pos);
  std::memcpy(p, m->bytes->data() + m->pos, n);
  m->pos += n;
  return size ? n / size : 0;
}
// Follows fseek: with 1000 bytes, an offset of -100 from SEEK_END lands on 900. The position just
// past the last byte is allowed; anything outside returns -1 and leaves `pos` alone.
int memSeek(void* src, ogg_int64_t off, int whence) {
  MemSource* m = static_cast<MemSource*>(src);
  long long at = whence == SEEK_SET ? off : whence == SEEK_CUR ? static_cast<long long>(m->pos) + off
                                                                : static_cast<long long>(m->bytes->size()) + off;
  if (at < 0 || at > static_cast<long long>(m->bytes->size())) return -1;
  m->pos = static_cast<size_t>(at);
  return 0;
}
// vorbisfile seeks to the end and asks for this position to learn the stream's length.
long memTell(void* src) { return static_cast<long>(static_cast<MemSource*>(src)->pos); }

void BM_OggVorbisfileAnchor(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("no fixtures (sox, oggenc)");
  Bytes out;
  unsigned long long total = 0;
  for (auto _ : state) {
    MemSource src{&fixtures().ogg, 0};
    OggVorbis_File vf;
    // The close callback is null because the image belongs to the fixtures and there is nothing to
    // close.
    ov_callbacks cb{memRead, memSeek, nullptr, memTell};
    if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) < 0) return state.SkipWithError("ov_open");
    total = 0;
    int section = 0;
    for (;;) {
      if (out.size() < total + kPiece) out.resize(total + kPiece);
      // The arguments after the size ask for little-endian, 2-byte, signed samples. One call may
      // return far less than kPiece.
      long n = ov_read(&vf, reinterpret_cast<char*>(out.data() + total), kPiece, 0, 2, 1, &section);
      // OV_HOLE is negative too, so it must be tested before the check below, or a gap in the data
      // would end the loop early.
      if (n == OV_HOLE) continue;
      if (n <= 0) break;
      total += static_cast<unsigned long long>(n);
    }
    ov_clear(&vf);
  }
  report(state, total);
}

void BM_FlacOurs(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("no fixtures (sox, flac)");
  Bytes out;
  unsigned long long n = 0;
  for (auto _ : state) n = decodeOurs(AUDX::CodecFLAC::getDescriptionEx(), fixtures().flac, out);
  report(state, n);
}

// libFLAC's own loop: every frame interleaved into 16-bit memory.
struct FlacSink {
  MemSource src;
  Bytes* out;
  // Bytes written so far, which is also the offset where the next frame goes.
  unsigned long long total;
};
// `n` holds the buffer's capacity on entry and the bytes delivered on return.
FLAC__StreamDecoderReadStatus flacMemRead(const FLAC__StreamDecoder*, FLAC__byte b[], size_t* n, void* c) {
  FlacSink* s = static_cast<FlacSink*>(c);
  *n = memRead(b, 1, *n, &s->src);
  return *n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}
// libFLAC delivers one array of 32-bit values per channel. The loop takes one sample from each
// channel in turn, narrowed to 16 bits, which fits because the source file is 16-bit. A stereo
// block of 4096 frames adds 4096 * 2 * 2 = 16384 bytes.
FLAC__StreamDecoderWriteStatus flacMemWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const buffer[], void* c) {
  FlacSink* s = static_cast<FlacSink*>(c);
  unsigned int ch = frame->header.channels, n = frame->header.blocksize;
  if (s->out->size() < s->total + n * ch * 2) s->out->resize(s->total + n * ch * 2 + kPiece);
  int16_t* o = reinterpret_cast<int16_t*>(s->out->data() + s->total);
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int c2 = 0; c2 < ch; ++c2) *o++ = static_cast<int16_t>(buffer[c2][i]);
  s->total += n * ch * 2;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
// libFLAC refuses to initialise a stream decoder without an error callback.
void flacMemError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

void BM_FlacLibFlacAnchor(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("no fixtures (sox, flac)");
  Bytes out;
  FlacSink sink{{&fixtures().flac, 0}, &out, 0};
  for (auto _ : state) {
    // The sink outlives the passes to keep its grown buffer, so each pass has to rewind the source
    // and the write offset.
    sink.src.pos = 0;
    sink.total = 0;
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    // Settings are accepted only before the stream is initialised.
    FLAC__stream_decoder_set_md5_checking(d, false);
    // The null callbacks are seek, tell, length and eof, which libFLAC lets go missing when a
    // stream is only decoded from front to back.
    FLAC__stream_decoder_init_stream(d, flacMemRead, nullptr, nullptr, nullptr, nullptr, flacMemWrite, nullptr,
                                     flacMemError, &sink);
    FLAC__stream_decoder_process_until_end_of_stream(d);
    FLAC__stream_decoder_finish(d);
    FLAC__stream_decoder_delete(d);
  }
  report(state, sink.total);
}

void BM_WavOurs(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("no fixtures (sox)");
  Bytes out;
  unsigned long long n = 0;
  for (auto _ : state) n = decodeOurs(AUDX::CodecWav::getDescriptionEx(), fixtures().wav, out);
  report(state, n);
}

// The same bytes through the file layer alone, in the same pieces.
void BM_WavFileLayerAnchor(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("no fixtures (sox)");
  const Bytes& image = fixtures().wav;
  // Sized up front so the loop never resizes: even a read starting at the end of the image has a
  // whole piece of room.
  Bytes out(image.size() + kPiece);
  unsigned long long total = 0;
  for (auto _ : state) {
    AUDX::MemoryFile* f = AUDX_File_Create(AUDX::MemoryFile);
    f->init(nullptr, 0, 0);
    f->open(reinterpret_cast<const char*>(image.data()), static_cast<unsigned int>(image.size()), false, nullptr);
    // Skips 44 bytes, the size of a plain PCM WAV header, to start at the samples.
    f->seek(44, 0);
    total = 0;
    for (;;) {
      unsigned int got = 0;
      // Element size and count are separate here, and `got` counts 2-byte elements, hence the
      // doubling below.
      AUDX_RESULT r = f->read(out.data() + total, 2, kPiece / 2, &got);
      total += got * 2u;
      if (r != AUDX_OK || got == 0) break;
    }
    f->release();
  }
  report(state, total);
}

void BM_ImaAdpcmOurs(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("no fixtures (sox)");
  Bytes out;
  unsigned long long n = 0;
  // The WAV reader serves this format as well. The size reported is that of the decoded output,
  // not of the smaller ADPCM image.
  for (auto _ : state) n = decodeOurs(AUDX::CodecWav::getDescriptionEx(), fixtures().ima, out);
  report(state, n);
}

// Benchmarks run in the order registered, so each anchor's row follows the reader it is compared
// with.
BENCHMARK(BM_OggOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggVorbisfileAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlacOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlacLibFlacAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavFileLayerAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImaAdpcmOurs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
