// The PNG encoder of the image processor, over libpng's write callbacks into
// memory; the file is written whole at the end.
#pragma once

#include "gfx/img/imgEncoder.h"

namespace img {

class Encoder_PNG : public Encoder {
  HX_CLASS(Encoder_PNG)
public:
  Encoder_PNG() {}

  // Writes FMT_GRAY8 as grey, FMT_R8G8B8 / FMT_B8G8R8 / FMT_R8G8B8X8 as RGB,
  // FMT_R8G8B8A8 / FMT_B8G8R8A8 as RGBA, and FMT_INDEXED8 with a palette as
  // a palette image (with its alphas when the palette has them), 8 bits a
  // channel. False, with a log line, for other layouts, records without
  // their rows, and write failures.
  bool encode(Data* image, const char* name) override;
  int _getExtCount() const override { return 1; }
  const char* _getExt(int index) const override { return index == 0 ? "png" : nullptr; }
};

// The PNG bytes of an image (the encoder's work without the file); false
// for the layouts encode refuses. out is released by the caller with
// MemoryManager::Free(MEM_TEMP, out).
bool encodePNGToMemory(const Data& image, uint8_t*& out, uint64_t& size);

}  // namespace img
