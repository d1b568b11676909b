// What the JPEG decoder and encoder share: an error manager whose errors
// return to the call's own jump point and whose messages go to the log.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <csetjmp>

#include <jpeglib.h>
#include <jerror.h>

namespace img {

struct JpgError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  const char* who;  // log prefix
};

// Installs the error manager on a compress or decompress object's common part.
jpeg_error_mgr* jpgInitError(JpgError& error, const char* who);

}  // namespace img
