// Abstract base of the image encoders: each writes an image record to a file
// in its format. The processor keeps one instance of every registered
// encoder class; callers find one by extension.
#pragma once

#include <cstdint>

#include "gfx/img/imgDecoder.h"

namespace img {

class Encoder : public objNode {
  HX_CLASS(Encoder)
  HX_MEMORY_CATEGORY(MEM_GFX_IMG)
public:
  Encoder() {}

  // Writes image to the file `name` (replaced only once the whole file is
  // written); false, with a log line, when the layout cannot be written in
  // this format or writing fails (no file is left half-written).
  virtual bool encode(Data* image, const char* name) = 0;
  virtual int _getExtCount() const = 0;
  virtual const char* _getExt(int index) const = 0;

  bool isExtensionSupported(const char* ext) const { return codecHasExtension(*this, ext); }
};

// Writes size bytes to path through a temporary file renamed over it; false,
// with a log line naming `who`, when any step fails (the old file then stays).
bool writeEncodedFile(const char* who, const char* path, const uint8_t* bytes, uint64_t size);

}  // namespace img
