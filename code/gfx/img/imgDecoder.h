// Abstract base of the image decoders. Each concrete decoder registers as a
// class derived from img::Decoder (in its own codec library); the image
// processor finds every such class in the type registry and keeps one
// instance of each, so code/gfx never names a codec.
#pragma once

#include <cstdint>

#include "gfx/img/imgData.h"
#include "platform/object/objNode.h"

namespace img {

// Whether ext equals one of a codec's extensions (_getExt(0 .. _getExtCount()
// - 1)), ignoring case; shared by decoders and encoders.
template <class Codec>
bool codecHasExtension(const Codec& codec, const char* ext);
bool extensionEquals(const char* a, const char* b);

class Decoder : public objNode {
  HX_CLASS(Decoder)
  HX_MEMORY_CATEGORY(MEM_GFX_IMG)
public:
  Decoder() {}

  // Decodes `size` bytes of file content into an image the processor has
  // already reset; false when the content is not this decoder's format or is
  // damaged (never reads outside the bytes).
  virtual bool decode(Data* image, const uint8_t* bytes, uint32_t size) = 0;
  virtual int _getExtCount() const = 0;
  virtual const char* _getExt(int index) const = 0;

  // Whether ext equals one of the decoder's extensions, ignoring case.
  bool isExtensionSupported(const char* ext) const { return codecHasExtension(*this, ext); }
};

template <class Codec>
bool codecHasExtension(const Codec& codec, const char* ext) {
  for (int i = 0, n = ext ? codec._getExtCount() : 0; i < n; ++i)
    if (extensionEquals(codec._getExt(i), ext)) return true;
  return false;
}

}  // namespace img
