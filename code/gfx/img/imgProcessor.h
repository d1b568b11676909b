// The image processor: a lazily created, reference-counted singleton tree
// whose children are one instance of every decoder class registered in the
// type registry. It decodes files into image records, choosing the decoder by
// the file's extension first and then trying every other decoder.
#pragma once

#include <cstdint>

#include "gfx/img/imgData.h"
#include "platform/object/objTree.h"

namespace img {

class Decoder;

class Processor : public objTree {
  HX_CLASS(Processor)
  HX_MEMORY_CATEGORY(MEM_GFX_IMG)
public:
  Processor() {}

  // The processor, created with its codecs on first use; each call counts a
  // reference that destroy() gives back. Null when creation failed.
  static Processor* s_instance();
  // Gives back one reference; the last one destroys the processor and its codecs.
  void destroy() override;

  // Reads the whole file (folders or archives) and decodes it into image.
  // False, with a log line, when the file is missing, empty or no decoder
  // can read it (the image is then reset).
  bool decode(Data* image, HX_FILE_REF file);
  // Decodes file content; the image is reset and tagged with file first.
  bool _decode(Data* image, const uint8_t* bytes, uint32_t size, HX_FILE_REF file);
  // The first decoder that accepts the file name's extension, or null.
  Decoder* _guessDecoder(HX_FILE_REF file) const;

private:
  bool __initialize();
  // Adds one instance of every class whose parent is base, each followed by
  // the classes derived from it; false when one could not be created or added.
  bool _discover(const Class* base, const char* title);

  static Processor* s_processor;
  static int s_refCount;
};

}  // namespace img
