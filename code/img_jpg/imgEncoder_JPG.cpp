// JPEG encoding into memory through a destination of our own; the bytes are
// written to the file only when the whole image is encoded.
#include "img_jpg/imgEncoder_JPG.h"

#include <cstring>

#include "img_jpg/imgJpgIo.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

namespace img {

// Compresses an image record into a memory block that doubles when full, then optionally writes it
// to a file. encodeJPGToMemory() checks the layout, runs libjpeg against the memory destination
// and passes the block to its caller; Encoder_JPG::encode() writes that block out and frees it.
// Errors return through the same jump mechanism as in the decoder.
HX_CLASS_IMPL_EX(Encoder_JPG, "Encoder_JPG", &img::s_typeInfo, &Encoder::s_typeInfo, HX_ALLOC, 4) {}

namespace {

struct MemoryDestination {
  jpeg_destination_mgr mgr;
  uint8_t* data;  // MEM_TEMP
  uint64_t capacity;
};

constexpr uint64_t kFirstBlock = 65536;

// Runs inside jpeg_start_compress. ERREXIT1 does not return; it jumps back to encodeWithLibjpeg().
void initDestination(j_compress_ptr info) {
  MemoryDestination* d = reinterpret_cast<MemoryDestination*>(info->dest);
  d->data = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, kFirstBlock));
  if (!d->data) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  d->capacity = kFirstBlock;
  d->mgr.next_output_byte = d->data;
  d->mgr.free_in_buffer = kFirstBlock;
}

// The buffer is full: double it.
boolean emptyOutput(j_compress_ptr info) {
  MemoryDestination* d = reinterpret_cast<MemoryDestination*>(info->dest);
  uint8_t* grown = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, d->capacity * 2));
  if (!grown) ERREXIT1(info, JERR_OUT_OF_MEMORY, 1);
  // The whole capacity is copied because libjpeg calls this only when the buffer is full. The
  // first growth goes from 65536 to 131072 bytes and resumes at offset 65536 with 65536 free.
  std::memcpy(grown, d->data, d->capacity);
  MemoryManager::Free(MEM_TEMP, d->data);
  d->data = grown;
  d->mgr.next_output_byte = grown + d->capacity;
  d->mgr.free_in_buffer = d->capacity;
  d->capacity *= 2;
  return TRUE;
}

// Nothing to flush: the bytes are already in the block, and the caller derives their count from
// the free space.
void termDestination(j_compress_ptr) {}

// components counts input bytes per pixel, so the X8 layout has 4 although its filler byte is not
// encoded.
bool colourSpaceOf(e_Format format, J_COLOR_SPACE& space, int& components) {
  switch (format) {
    case FMT_GRAY8: space = JCS_GRAYSCALE, components = 1; return true;
    case FMT_R8G8B8: space = JCS_RGB, components = 3; return true;
    case FMT_B8G8R8: space = JCS_EXT_BGR, components = 3; return true;
    case FMT_R8G8B8X8: space = JCS_EXT_RGBX, components = 4; return true;
    default: return false;
  }
}

// The part libjpeg may leave through the jump point; no destructors here.
bool encodeWithLibjpeg(jpeg_compress_struct* info, JpgError* error, MemoryDestination* dest, const Data& image,
                       J_COLOR_SPACE space, int components, int quality) {
  if (setjmp(error->jump)) return false;
  jpeg_create_compress(info);
  info->dest = &dest->mgr;
  info->image_width = image.width;
  info->image_height = image.height;
  info->input_components = components;
  info->in_color_space = space;
  // The defaults depend on in_color_space, so it is set first; they also reset the quantisation
  // tables, so the quality comes after.
  jpeg_set_defaults(info);
  jpeg_set_quality(info, quality, TRUE);
  jpeg_start_compress(info, TRUE);
  while (info->next_scanline < image.height) {
    JSAMPROW row = image.data + uint64_t(info->next_scanline) * image.pitch;
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  return true;
}

}  // namespace

bool encodeJPGToMemory(const Data& image, int quality, uint8_t*& out, uint64_t& size) {
  out = nullptr;
  size = 0;
  J_COLOR_SPACE space;
  int components;
  // Rows may be padded, but each must hold its pixels and all must lie within dataSize: 100 RGB
  // pixels need a pitch of at least 300, and 10 such rows 3000 bytes.
  if (!colourSpaceOf(image.format, space, components) || !image.width || !image.height || !image.data ||
      image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION ||
      image.pitch < uint64_t(image.width) * components || uint64_t(image.pitch) * image.height > image.dataSize) {
    TW_LOG_ERROR("^RCannot write format %d with %u x %u pixels as JPEG.^^\f",
                          int(image.format), image.width, image.height);
    return false;
  }
  jpeg_compress_struct info;
  std::memset(&info, 0, sizeof(info));
  JpgError error;
  info.err = jpgInitError(error, "img::Encoder_JPG");
  MemoryDestination dest;
  std::memset(&dest, 0, sizeof(dest));
  dest.mgr.init_destination = &initDestination;
  dest.mgr.empty_output_buffer = &emptyOutput;
  dest.mgr.term_destination = &termDestination;
  const bool ok = encodeWithLibjpeg(&info, &error, &dest, image, space, components, quality);
  // A capacity of 131072 with 31072 free means 100000 bytes written.
  const uint64_t written = dest.capacity - dest.mgr.free_in_buffer;
  jpeg_destroy_compress(&info);
  if (!ok) {
    // dest lives in this frame, so the block is still reachable after a jump; out stays null.
    MemoryManager::Free(MEM_TEMP, dest.data);
    return false;
  }
  out = dest.data;
  size = written;
  return true;
}

bool Encoder_JPG::encode(Data* image, const char* name) {
  uint8_t* bytes = nullptr;
  uint64_t size = 0;
  if (!image || !encodeJPGToMemory(*image, 100, bytes, size)) return false;
  const bool ok = writeEncodedFile("img::Encoder_JPG", name, bytes, size);
  // Released whether or not the file write succeeded.
  MemoryManager::Free(MEM_TEMP, bytes);
  return ok;
}

}  // namespace img
