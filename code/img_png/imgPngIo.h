// What the PNG decoder and encoder share: the per-call state libpng carries
// for them (input bytes or output buffer, the log prefix) and the error and
// warning callbacks that log with that prefix.
#pragma once

#include <png.h>

#include <cstdint>

namespace img {

struct PngIo {
  const char* who;          // log prefix, "img::Decoder_PNG" or "img::Encoder_PNG"
  const uint8_t* memory;    // decoding: the file content
  uint64_t size;
  uint64_t offset;
  uint8_t* out;             // encoding: the bytes written so far (MEM_TEMP)
  uint64_t outSize;
  uint64_t outCapacity;
  bool failed;              // set by the error and write callbacks
};

// Logs the text as an error with the call's prefix and leaves through
// libpng's jump point.
void pngErrorCb(png_structp png, png_const_charp text);
// Logs the text as a warning; the work goes on.
void pngWarningCb(png_structp png, png_const_charp text);

}  // namespace img
