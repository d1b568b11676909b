// The JPEG encoder of the image processor, over libjpeg with a memory
// destination; the file is written whole at the end.
#pragma once

#include "gfx/img/imgEncoder.h"

namespace img {

class Encoder_JPG : public Encoder {
  HX_CLASS(Encoder_JPG)
public:
  Encoder_JPG() {}

  // Writes FMT_GRAY8 as one component, FMT_R8G8B8 / FMT_B8G8R8 /
  // FMT_R8G8B8X8 as three, at quality 100. False, with a log line, for
  // other layouts (JPEG has no alpha and no palette) and write failures.
  bool encode(Data* image, const char* name) override;
  int _getExtCount() const override { return 2; }
  const char* _getExt(int index) const override { return index == 0 ? "jpg" : index == 1 ? "jpeg" : nullptr; }
};

// The JPEG bytes of an image (quality 0-100); out is released by the
// caller with MemoryManager::Free(MEM_TEMP, out).
bool encodeJPGToMemory(const Data& image, int quality, uint8_t*& out, uint64_t& size);

}  // namespace img
