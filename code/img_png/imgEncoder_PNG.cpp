// PNG encoding into memory through libpng's write callback; the bytes are
// written to the file only when the whole image is encoded.
#include "img_png/imgEncoder_PNG.h"

#include <csetjmp>
#include <cstring>

#include "img_png/imgPngIo.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

namespace img {

// Turns an image record into PNG bytes. encodePNGToMemory checks the layout and sizes, then
// encodeWithLibpng passes palette and rows to libpng, which hands its output to writeCb. The
// growing MEM_TEMP buffer and the failure flag live in one PngIo on the caller's stack, so
// concurrent calls share nothing here. A libpng error jumps back into encodeWithLibpng, and
// cleanup happens one level up. Encoder_PNG::encode adds the file write and releases the buffer.
HX_CLASS_IMPL_EX(Encoder_PNG, "Encoder_PNG", &img::s_typeInfo, &Encoder::s_typeInfo, HX_ALLOC, 0) {}

namespace {

void writeCb(png_structp png, png_bytep data, png_size_t length) {
  PngIo* io = static_cast<PngIo*>(png_get_io_ptr(png));
  // Capacity starts at 65536 and doubles until the new bytes fit: with 65000 bytes held, 1000 more
  // need 66000, so the buffer becomes 131072.
  if (io->outSize + length > io->outCapacity) {
    uint64_t capacity = io->outCapacity ? io->outCapacity * 2 : 65536;
    while (capacity < io->outSize + length) capacity *= 2;
    uint8_t* grown = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, capacity));
    // png_error does not return. io->out still holds the old buffer, which encodePNGToMemory frees
    // on failure.
    if (!grown) png_error(png, "Out of memory");
    if (io->outSize) std::memcpy(grown, io->out, io->outSize);
    MemoryManager::Free(MEM_TEMP, io->out);
    io->out = grown;
    io->outCapacity = capacity;
  }
  std::memcpy(io->out + io->outSize, data, length);
  io->outSize += length;
}

// Output stays in memory, so there is nothing to flush. Passing a null callback instead would
// select libpng's default, which treats the io pointer as a FILE.
void flushCb(png_structp) {}

// The PNG colour type of a layout, and whether its bytes are blue first or
// carry a filler byte; false for layouts PNG cannot take as they stand.
bool colourTypeOf(const Data& image, int& colourType, bool& bgr, bool& filler) {
  bgr = filler = false;
  switch (image.format) {
    case FMT_GRAY8: colourType = PNG_COLOR_TYPE_GRAY; return true;
    case FMT_R8G8B8: colourType = PNG_COLOR_TYPE_RGB; return true;
    case FMT_B8G8R8: colourType = PNG_COLOR_TYPE_RGB, bgr = true; return true;
    case FMT_R8G8B8X8: colourType = PNG_COLOR_TYPE_RGB, filler = true; return true;
    case FMT_R8G8B8A8: colourType = PNG_COLOR_TYPE_RGB_ALPHA; return true;
    case FMT_B8G8R8A8: colourType = PNG_COLOR_TYPE_RGB_ALPHA, bgr = true; return true;
    case FMT_INDEXED8: {
      const uint32_t e = image.getBytesPerPaletteEntry();
      colourType = PNG_COLOR_TYPE_PALETTE;
      // The palette loop reads all 256 entries whatever the pixels use, so 768 bytes are required
      // at 3 an entry and 1024 at 4.
      return image.palette && (e == 3 || e == 4) && image.paletteSize >= 256 * e;
    }
    default: return false;
  }
}

// The part libpng may leave through its jump point; no destructors here.
bool encodeWithLibpng(png_structp png, png_infop info, const Data& image, int colourType, bool bgr, bool filler) {
  // A libpng error in any call below lands here a second time and returns false; the structs are
  // left for the caller to destroy.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, image.width, image.height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    const uint32_t e = image.getBytesPerPaletteEntry();
    png_color plte[256];
    png_byte trans[256];
    for (int i = 0; i < 256; ++i) {
      const uint8_t* p = image.palette + i * e;
      const bool swap = image.paletteFormat == FMT_B8G8R8A8 || image.paletteFormat == FMT_B8G8R8;
      plte[i] = {p[swap ? 2 : 0], p[1], p[swap ? 0 : 2]};
      trans[i] = e == 4 ? p[3] : 255;
    }
    png_set_PLTE(png, info, plte, 256);
    // Palette and transparency must be set before png_write_info, which writes their chunks ahead
    // of the image data.
    if (image.hasAlpha()) png_set_tRNS(png, info, trans, 256, nullptr);
  }
  png_write_info(png, info);
  if (bgr) png_set_bgr(png);
  // Needs the colour type recorded by png_write_info, hence its place after it. When writing, the
  // fourth byte of each pixel is dropped and the value 0 is unused.
  if (filler) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.data + uint64_t(y) * image.pitch);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool encodePNGToMemory(const Data& image, uint8_t*& out, uint64_t& size) {
  out = nullptr;
  size = 0;
  int colourType;
  bool bgr, filler;
  const uint64_t rowBytes = uint64_t(image.width) * image.getBytesPerPixel();
  // Rows may be padded but not short: 10 x 4 pixels of 3 bytes need a pitch of at least 30, and at
  // pitch 32 dataSize must reach 128.
  if (!colourTypeOf(image, colourType, bgr, filler) || !image.width || !image.height || !image.data ||
      image.pitch < rowBytes || uint64_t(image.pitch) * image.height > image.dataSize) {
    TW_LOG_ERROR("^RCannot write format %d with %u x %u pixels as PNG.^^\f",
                          int(image.format), image.width, image.height);
    return false;
  }
  PngIo io{"img::Encoder_PNG", nullptr, 0, 0, nullptr, 0, 0, false};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, &pngErrorCb, &pngWarningCb);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info) {
    png_set_write_fn(png, &io, &writeCb, &flushCb);
    ok = encodeWithLibpng(png, info, image, colourType, bgr, filler) && !io.failed;
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) {
    MemoryManager::Free(MEM_TEMP, io.out);
    return false;
  }
  // Ownership of the buffer passes to the caller only on this success path.
  out = io.out;
  size = io.outSize;
  return true;
}

bool Encoder_PNG::encode(Data* image, const char* name) {
  uint8_t* bytes = nullptr;
  uint64_t size = 0;
  if (!image || !encodePNGToMemory(*image, bytes, size)) return false;
  const bool ok = writeEncodedFile("img::Encoder_PNG", name, bytes, size);
  MemoryManager::Free(MEM_TEMP, bytes);
  return ok;
}

}  // namespace img
