// PNG decoding: the file content is handed to libpng through a read
// callback over memory, libpng's transforms normalise every kind to 8-bit
// bytes, and the rows are read straight into the image record. libpng errors
// end the call through the call's own jump point.
#include "img_png/imgDecoder_PNG.h"

#include <csetjmp>
#include <cstring>

#include "img_png/imgPngIo.h"
#include "platform/log/logServer.h"

namespace img {

HX_CLASS_IMPL_EX(Decoder_PNG, "Decoder_PNG", &img::s_typeInfo, &Decoder::s_typeInfo, HX_ALLOC, 0) {}

void pngErrorCb(png_structp png, png_const_charp text) {
  PngIo* io = static_cast<PngIo*>(png_get_error_ptr(png));
  if (io) io->failed = true;
  TW_LOG_ERROR("%s: ^R%s^^\f", io ? io->who : "img::PNG", text ? text : "");
  png_longjmp(png, 1);
}

void pngWarningCb(png_structp png, png_const_charp text) {
  PngIo* io = static_cast<PngIo*>(png_get_error_ptr(png));
  TW_LOG_WARNING("%s: ^Y%s^^\f", io ? io->who : "img::PNG", text ? text : "");
}

namespace {

constexpr png_alloc_size_t kChunkMax = 1u << 20;  // bytes one chunk may allocate
constexpr png_uint_32 kChunkCount = 256;          // ancillary chunks kept

// Hands libpng the next bytes; a read past the end is an error.
void readCb(png_structp png, png_bytep destination, png_size_t length) {
  PngIo* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (length > io->size - io->offset) png_error(png, "Read past the end of the file");
  std::memcpy(destination, io->memory + io->offset, length);
  io->offset += length;
}

// The 256-entry palette of an indexed image: PLTE colours, black beyond
// them; tRNS alphas, 255 beyond them.
bool buildPalette(png_structp png, png_infop info, Data* image, e_Format& paletteFormat) {
  png_colorp plte = nullptr;
  int entries = 0;
  if (!png_get_PLTE(png, info, &plte, &entries) || entries <= 0 || entries > 256) return false;
  png_bytep trans = nullptr;
  int transCount = 0;
  png_color_16p transColor = nullptr;
  if (!png_get_tRNS(png, info, &trans, &transCount, &transColor) || !trans) transCount = 0;
  if (!image->reservePalette(1024)) return false;
  paletteFormat = transCount > 0 ? FMT_R8G8B8A8 : FMT_R8G8B8X8;
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = image->palette + 4 * i;
    e[0] = i < entries ? plte[i].red : 0;
    e[1] = i < entries ? plte[i].green : 0;
    e[2] = i < entries ? plte[i].blue : 0;
    e[3] = i < transCount ? trans[i] : 255;
  }
  return true;
}

// The chunk list walked before libpng reads it: a chunk that declares more
// than the file holds, or an ancillary chunk above kChunkMax, is refused here
// (libpng would allocate what it declares and only warn). False after
// logging the chunk.
bool chunksFit(const uint8_t* bytes, uint64_t size) {
  uint64_t at = 8;
  while (size - at >= 8) {
    const uint8_t* c = bytes + at;
    const uint64_t length = (uint64_t(c[0]) << 24) | (uint64_t(c[1]) << 16) | (uint64_t(c[2]) << 8) | c[3];
    const bool ancillary = (c[4] & 0x20) != 0;
    const uint64_t left = size - at - 8;
    if (length + 4 > left || (ancillary && length > kChunkMax)) {
      TW_LOG_ERROR("^R'%c%c%c%c' chunk data is too large (%llu bytes, %llu left in the "
                            "file).^^\f",
                            c[4], c[5], c[6], c[7], (unsigned long long)length,
                            (unsigned long long)(left >= 4 ? left - 4 : 0));
      return false;
    }
    at += 12 + length;
  }
  return true;
}

// The part of decode that libpng may leave through its jump point; kept
// free of objects with destructors.
bool decodeWithLibpng(png_structp png, png_infop info, Data* image, PngIo* io) {
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng's own limits: the image size, and what one chunk may allocate
  // and how many ancillary chunks are kept, so a chunk that declares more
  // than the file could hold is refused before anything is allocated.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kChunkMax);
  png_set_chunk_cache_max(png, kChunkCount);
  png_set_read_fn(png, io, &readCb);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) {
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_packing(png);
    else png_set_expand_gray_1_2_4_to_8(png);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  const unsigned channels = png_get_channels(png, info);
  e_Format format = FMT_NONE, paletteFormat = FMT_NONE;
  if (png_get_bit_depth(png, info) == 8) {
    switch (png_get_color_type(png, info)) {
      case PNG_COLOR_TYPE_PALETTE: format = channels == 1 ? FMT_INDEXED8 : FMT_NONE; break;
      case PNG_COLOR_TYPE_GRAY: format = channels == 1 ? FMT_GRAY8 : FMT_NONE; break;
      case PNG_COLOR_TYPE_RGB: format = channels == 3 ? FMT_R8G8B8 : FMT_NONE; break;
      case PNG_COLOR_TYPE_RGB_ALPHA: format = channels == 4 ? FMT_R8G8B8A8 : FMT_NONE; break;
      default: break;
    }
  }
  const uint64_t bytes = imageBytes(width, height, channels);
  if (format == FMT_NONE || bytes == 0 || png_get_rowbytes(png, info) != uint64_t(width) * channels) {
    TW_LOG_ERROR("^RUnsupported PNG kind (colour type %d, %d bits, %u x %u).^^\f",
                          colorType, depth, width, height);
    return false;
  }
  if (format == FMT_INDEXED8 && !buildPalette(png, info, image, paletteFormat)) {
    TW_LOG_ERROR("^RPalette image without a usable palette.^^\f");
    return false;
  }
  const uint32_t pitch = width * channels;
  if (!image->reserveData(static_cast<uint32_t>(bytes))) {
    TW_LOG_ERROR("^RNo memory for %u rows of %u bytes.^^\f", height, pitch);
    return false;
  }
  // Interlaced images take one call per row and pass; later passes fill in
  // the rows the earlier ones began.
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < height; ++y) png_read_row(png, image->data + uint64_t(y) * pitch, nullptr);
  png_read_end(png, nullptr);
  if (io->failed) return false;
  image->setLevel0(width, height, pitch, format, paletteFormat);
  return true;
}

}  // namespace

bool Decoder_PNG::decode(Data* image, const uint8_t* bytes, uint32_t size) {
  if (!image || !bytes) return false;
  if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
    TW_LOG_ERROR("^RNot a PNG file^^\f");
    return false;
  }
  if (!chunksFit(bytes, size)) return false;
  PngIo io{"img::Decoder_PNG", bytes, size, 0, nullptr, 0, 0, false};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, &pngErrorCb, &pngWarningCb);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  const bool ok = decodeWithLibpng(png, info, image, &io);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

}  // namespace img
