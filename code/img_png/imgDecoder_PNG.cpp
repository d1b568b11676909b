// PNG decoding: the file content is handed to libpng through a read
// callback over memory, libpng errors end the call through its jump point,
// and the rows are copied into the image record.
#include "img_png/imgDecoder_PNG.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/log/logServer.h"

namespace img {

HX_CLASS_IMPL_EX(Decoder_PNG, "Decoder_PNG", &img::s_typeInfo, &Decoder::s_typeInfo, HX_ALLOC, 0) {}

namespace {

// The content being decoded; one per call, so decoding is re-entrant.
struct Reader {
  const uint8_t* memory;
  uint32_t size;
  uint32_t offset;
  bool success;
};

// Hands libpng the bytes that remain, at most `length`; libpng's own checks
// fail on a short read.
void readCb(png_structp png, png_bytep destination, png_size_t length) {
  Reader* r = static_cast<Reader*>(png_get_io_ptr(png));
  const uint32_t left = r->size - r->offset;
  const uint32_t n = length < left ? static_cast<uint32_t>(length) : left;
  if (n < length) png_error(png, "Read past the end of the file");
  std::memcpy(destination, r->memory + r->offset, n);
  r->offset += n;
}

void errorCb(png_structp png, png_const_charp text) {
  Reader* r = static_cast<Reader*>(png_get_error_ptr(png));
  if (r) r->success = false;
  logServer::s_logError("img::Decoder_PNG: ^R%s^^\f", text ? text : "");
  png_longjmp(png, 1);
}

void warningCb(png_structp, png_const_charp text) {
  logServer::s_logWarning("img::Decoder_PNG: ^Y%s^^\f", text ? text : "");
}

// The format of a decoded image; false for a kind this system refuses.
bool chooseFormat(png_structp png, png_infop info, e_Format& format) {
  const unsigned depth = png_get_bit_depth(png, info) * png_get_channels(png, info);
  const int colorType = png_get_color_type(png, info);
  format = FMT_NONE;
  if (depth == 24) format = FMT_R8G8B8;
  else if (depth == 32) format = FMT_R8G8B8A8;
  else if (depth == 8) {
    if (colorType == PNG_COLOR_TYPE_GRAY) format = FMT_GRAY8;
    else if (colorType == PNG_COLOR_TYPE_PALETTE) {
      png_colorp plte = nullptr;
      int entries = 0;
      if (png_get_PLTE(png, info, &plte, &entries) && entries > 0) {
        if (entries > 256) return false;
        format = FMT_INDEXED8;
      }
    } else {
      return false;
    }
  }
  return true;
}

// The 256-entry palette of an indexed image.
bool buildPalette(png_structp png, png_infop info, Data* image) {
  png_colorp plte = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &plte, &entries);
  png_bytep trans = nullptr;
  int transCount = 0;
  png_color_16p transColor = nullptr;
  if (!png_get_tRNS(png, info, &trans, &transCount, &transColor)) transCount = 0;
  if (!trans) transCount = 0;
  if (!image->reservePalette(1024)) return false;
  image->paletteFormat = transCount > 0 ? FMT_R8G8B8A8 : FMT_R8G8B8X8;
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = image->palette + 4 * i;
    e[0] = i < entries ? plte[i].red : 0;
    e[1] = i < entries ? plte[i].green : 0;
    e[2] = i < entries ? plte[i].blue : 0;
    e[3] = i < transCount ? trans[i] : 255;
  }
  return true;
}

// The part of decode that libpng may leave through its jump point; kept
// free of objects with destructors.
bool decodeWithLibpng(png_structp png, png_infop info, Data* image, Reader* reader) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, Decoder_PNG::kMaxSide, Decoder_PNG::kMaxSide);
  png_set_read_fn(png, reader, &readCb);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  if (!reader->success) return false;

  e_Format format;
  if (!chooseFormat(png, info, format)) {
    logServer::s_logError("img::Decoder_PNG: ^RUnsupported 8-bit colour type or palette.^^\f");
    return false;
  }
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  const uint32_t height = png_get_image_height(png, info);
  if (rowBytes > 0xFFFFFFFFu / (height ? height : 1)) return false;
  const uint32_t pitch = static_cast<uint32_t>(rowBytes);
  if (format == FMT_INDEXED8 && !buildPalette(png, info, image)) return false;
  if (!image->reserveData(pitch * height)) {
    logServer::s_logError("img::Decoder_PNG: ^RNo memory for %u rows of %u bytes.^^\f", height, pitch);
    return false;
  }
  png_bytepp rows = png_get_rows(png, info);
  for (uint32_t y = 0; y < height; ++y) std::memcpy(image->data + y * pitch, rows[y], pitch);
  image->width = png_get_image_width(png, info);
  image->height = height;
  image->pitch = pitch;
  image->format = format;
  return true;
}

}  // namespace

bool Decoder_PNG::decode(Data* image, const uint8_t* bytes, uint32_t size) {
  if (!image || !bytes) return false;
  if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
    logServer::s_logError("img::Decoder_PNG: ^RNot a PNG file^^\f");
    return false;
  }
  Reader reader{bytes, size, 0, true};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, &errorCb, &warningCb);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  const bool ok = decodeWithLibpng(png, info, image, &reader);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

}  // namespace img
