// The image codecs against the libraries called directly on the same bytes
// (PNG through libpng's simplified API, JPEG through libjpeg), PVRTC4
// expansion of a 1024 x 1024 level, and padding and mip levels of a
// 1000 x 700 image against plain loops.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "gfx/img/imgConverter_Mipmap.h"
#include "gfx/img/imgConverter_Texture.h"
#include "gfx/img/imgPVRTC.h"
#include "img_jpg/imgDecoder_JPG.h"
#include "img_jpg/imgEncoder_JPG.h"
#include "img_png/imgDecoder_PNG.h"
#include "img_png/imgEncoder_PNG.h"
#include "platform/memory/MemoryManager.h"
#include "platform/reflect/Namespace.h"

namespace {

// A picture-like image: gradients with some noise, so the codecs have work.
void picture(img::Data& d, img::e_Format f, uint32_t w, uint32_t h) {
  d.reset();
  d.format = f;
  d.width = w;
  d.height = h;
  const uint32_t bpp = img::getFormatBytes(f);
  d.pitch = w * bpp;
  d.reserveData(d.pitch * h);
  // The fixed seed makes each call with the same format and size produce the same pixels, so runs
  // of the benchmarks stay comparable.
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      // Bits 16 to 18 give noise of 0 to 7. The low bits of a generator modulo 2^32 repeat after
      // very short periods, so they would add a visible pattern instead.
      const uint8_t noise = uint8_t((seed >> 16) & 7);
      // Each channel gets its own slope: k = 0 gives (x + 3y) / 4 and k = 2 gives (3x + y) / 4. At
      // x = 100, y = 20 channel 0 is 40 plus noise. Sums past 255 wrap in the cast.
      for (uint32_t k = 0; k < bpp; ++k)
        d.data[y * d.pitch + x * bpp + k] = uint8_t((x * (k + 1) + y * (3 - k % 3)) / 4 + noise);
    }
}

// Returns the file bytes, or an empty string when the encoder reports failure. The bytes are
// copied into the string so that the encoder's MEM_TEMP buffer can be released here.
std::string encoded(const img::Data& d, bool png) {
  uint8_t* b = nullptr;
  uint64_t n = 0;
  const bool ok = png ? img::encodePNGToMemory(d, b, n) : img::encodeJPGToMemory(d, 90, b, n);
  std::string s = ok ? std::string(reinterpret_cast<char*>(b), n) : std::string();
  MemoryManager::Free(MEM_TEMP, b);
  return s;
}

// The static is built at the first call, which comes after main() has initialised the namespace.
// The benchmarks pass the result as an argument, so the encoding is over before the timed loop
// starts.
const std::string& pngRGBA() {
  static const std::string s = [] {
    img::Data d;
    picture(d, img::FMT_R8G8B8A8, 1024, 1024);
    return encoded(d, true);
  }();
  return s;
}

const std::string& pngPalette() {
  static const std::string s = [] {
    img::Data d;
    // For the indexed format the picture bytes serve as palette indices. picture() resets d, so
    // the palette has to be set up after this call.
    picture(d, img::FMT_INDEXED8, 1024, 1024);
    d.paletteFormat = img::FMT_R8G8B8A8;
    // 1024 bytes are 256 entries of four bytes, one for each value an index byte can take.
    d.reservePalette(1024);
    // Byte i holds i * 5 modulo 256, so entry 1 is 20, 25, 30, 35. The fourth byte varies too,
    // which gives the palette differing alpha values.
    for (int i = 0; i < 1024; ++i) d.palette[i] = uint8_t(i * 5);
    return encoded(d, true);
  }();
  return s;
}

const std::string& jpgRGB() {
  static const std::string s = [] {
    img::Data d;
    picture(d, img::FMT_R8G8B8, 1024, 1024);
    return encoded(d, false);
  }();
  return s;
}

// The decoder and the output image are made once, outside the timed loop. Resetting the image is
// timed with each decode.
template <class Decoder>
void decodeOurs(benchmark::State& state, const std::string& bytes) {
  Decoder decoder;
  img::Data out;
  for (auto _ : state) {
    out.reset();
    if (!decoder.decode(&out, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data);
  }
}

// libpng's simplified API; `format` as png_image takes it.
void decodeSimplified(benchmark::State& state, const std::string& bytes, png_uint_32 format) {
  // The colour map has room for 256 RGBA entries. Both buffers outlive the iterations, so only the
  // first resize of the pixel buffer has to allocate.
  std::vector<uint8_t> buffer, colormap(256 * 4);
  for (auto _ : state) {
    png_image image;
    // libpng requires the structure zeroed and its version set before the read begins.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    // Beginning the read fills in the format found in the file, so the wanted one is written
    // afterwards. It must also precede PNG_IMAGE_SIZE, which computes the buffer size from it.
    image.format = format;
    buffer.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows. Finishing the read also releases libpng's state
    // inside the image, so there is no separate free.
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0,
                               (format & PNG_FORMAT_FLAG_COLORMAP) ? colormap.data() : nullptr))
      state.SkipWithError(image.message);
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_PngDecodeRGBA_Ours(benchmark::State& s) { decodeOurs<img::Decoder_PNG>(s, pngRGBA()); }
void BM_PngDecodeRGBA_Anchor(benchmark::State& s) { decodeSimplified(s, pngRGBA(), PNG_FORMAT_RGBA); }
void BM_PngDecodePalette_Ours(benchmark::State& s) { decodeOurs<img::Decoder_PNG>(s, pngPalette()); }
// This format yields one index byte per pixel plus an RGBA map: 1 MiB of pixels here, where plain
// RGBA would take 4 MiB.
void BM_PngDecodePalette_Anchor(benchmark::State& s) { decodeSimplified(s, pngPalette(), PNG_FORMAT_RGBA_COLORMAP); }
void BM_JpgDecode_Ours(benchmark::State& s) { decodeOurs<img::Decoder_JPG>(s, jpgRGB()); }

void BM_JpgDecode_Anchor(benchmark::State& state) {
  const std::string& bytes = jpgRGB();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    // The decompressor is created and destroyed in every iteration, so its set-up is part of the
    // measured time.
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output dimensions are final only once jpeg_start_decompress has run.
    const size_t pitch = size_t(info.output_width) * info.output_components;
    buffer.resize(pitch * info.output_height);
    // jpeg_read_scanlines advances output_scanline itself, so the row pointer is derived from it
    // again on each pass.
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = buffer.data() + info.output_scanline * pitch;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_Pvrtc4Expand1024(benchmark::State& state) {
  std::vector<uint8_t> blocks(img::pvrtcLevelBytes(false, 1024, 1024));
  uint32_t seed = 99;
  // Pseudo-random blocks from a fixed seed, taking the top byte of each step because the low bits
  // repeat soonest.
  for (uint8_t& b : blocks) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  std::vector<uint8_t> out(1024 * 1024 * 4);
  for (auto _ : state) {
    if (!img::decompressPVRTC(blocks.data(), blocks.size(), false, true, 1024, 1024, out.data()))
      state.SkipWithError("expand failed");
    benchmark::DoNotOptimize(out.data());
  }
}

// The picture shared by the padding and mip benchmarks, drawn at the first call. Callers fetch it
// before their timed loops and must leave it unchanged, as later benchmarks read the same pixels.
img::Data& source1000x700() {
  static img::Data d;
  if (!d.data) picture(d, img::FMT_R8G8B8A8, 1000, 700);
  return d;
}

void BM_Pad1000x700_Ours(benchmark::State& state) {
  img::Converter_Texture conv;
  img::Data dst;
  img::Converter_Texture::Data r;
  // The request is filled once before the loop and the same target is used again, so an iteration
  // costs just the convert() call.
  r.src = &source1000x700();
  r.dst = &dst;
  r.x1 = 1000;
  r.y1 = 700;
  r.pow2 = 1;
  for (auto _ : state) {
    if (!conv.convert(&r)) state.SkipWithError("convert failed");
    benchmark::DoNotOptimize(dst.data);
  }
}

// The anchor: the same padding (edge repeat to 1024 x 1024) as a plain loop.
void BM_Pad1000x700_Anchor(benchmark::State& state) {
  const img::Data& src = source1000x700();
  std::vector<uint8_t> out(1024 * 1024 * 4);
  for (auto _ : state) {
    for (uint32_t y = 0; y < 1024; ++y) {
      // Rows 700 to 1023 all read source row 699, which repeats the bottom edge.
      const uint8_t* in = src.data + size_t(y < 700 ? y : 699) * src.pitch;
      uint8_t* o = out.data() + size_t(y) * 4096;
      // A source row is 1000 * 4 = 4000 bytes, while a target row is 1024 * 4 = 4096.
      std::memcpy(o, in, 4000);
      // The last 24 texels of the row repeat texel 999, the right edge.
      for (uint32_t x = 1000; x < 1024; ++x) std::memcpy(o + x * 4, in + 999 * 4, 4);
    }
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Mips1000x700_Ours(benchmark::State& state) {
  img::Converter_Mipmap conv;
  img::Data image;
  // The levels are attached to the image, so the benchmark works on a copy and the shared source
  // stays as it was.
  img::Data::copy(image, source1000x700());
  for (auto _ : state) {
    image.allocMips(0);
    // Nine levels lead from 500 x 350 down to 1 x 1, the same number the anchor builds.
    image.mipCount = 9;
    img::Converter_Mipmap::Data r;
    r.image = &image;
    r.maxWidth = r.maxHeight = 4096;
    if (!conv.convert(&r)) state.SkipWithError("mips failed");
    benchmark::DoNotOptimize(image.mips);
  }
}

// The anchor: nine 2 x 2 box levels as a plain loop into preallocated buffers.
void BM_Mips1000x700_Anchor(benchmark::State& state) {
  const img::Data& src = source1000x700();
  std::vector<std::vector<uint8_t>> levels;
  // Sizes halve rounding down and stop at 1: 500 x 350, 250 x 175, 125 x 87, and so on to 3 x 2
  // and 1 x 1. The timed loop repeats this halving, so the two must agree or it would write
  // outside a level.
  for (uint32_t w = 500, h = 350; levels.size() < 9; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    levels.emplace_back(size_t(w) * h * 4);
  for (auto _ : state) {
    const uint8_t* parent = src.data;
    uint32_t pw = 1000, ph = 700;
    for (auto& level : levels) {
      const uint32_t w = pw > 1 ? pw / 2 : 1, h = ph > 1 ? ph / 2 : 1;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          for (uint32_t k = 0; k < 4; ++k) {
            // p is the top left texel of the 2 x 2 box, with its neighbours at +4 and one parent
            // row of pw * 4 bytes further. This needs tightly packed parents of at least 2 x 2,
            // which holds down to the last one, 3 x 2.
            const uint8_t* p = parent + (size_t(2 * y) * pw + 2 * x) * 4 + k;
            // The sum is at most 4 * 255 = 1020, so the shifted value fits a byte. The shift
            // truncates: 10, 11, 12 and 12 give 45 >> 2 = 11.
            level[(size_t(y) * w + x) * 4 + k] = uint8_t((p[0] + p[4] + p[pw * 4] + p[pw * 4 + 4]) >> 2);
          }
      // Each level is made from the one before it, not from the full image.
      parent = level.data();
      pw = w;
      ph = h;
    }
    benchmark::DoNotOptimize(levels.back().data());
  }
}

}  // namespace

BENCHMARK(BM_PngDecodeRGBA_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodeRGBA_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodePalette_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodePalette_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpgDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpgDecode_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pvrtc4Expand1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pad1000x700_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pad1000x700_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mips1000x700_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mips1000x700_Anchor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // main() is written out because the namespace must be initialised before the benchmarks create
  // their converters and decoders.
  Namespace::initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
