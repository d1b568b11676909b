// The image processor: a lazily created, reference-counted singleton tree
// whose children are one instance of every encoder, decoder, converter and
// generic converter class registered in the type registry. It decodes files
// into image records (the decoder of the file's extension first, then every
// other), dispatches converter requests and expands device-only formats.
// Creation and the reference count are guarded; decoding and converting may
// run on several threads at once (codecs keep their state per call).
#pragma once

#include <cstdint>

#include "gfx/img/imgConverter.h"
#include "gfx/img/imgData.h"
#include "platform/object/objTree.h"

namespace img {

class Decoder;
class Encoder;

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
  // `used`, when given, receives the decoder that read it.
  bool decode(Data* image, HX_FILE_REF file, Decoder** used = nullptr);
  // Decodes file content; the image is reset and tagged with file first.
  // `used`, when given, receives the decoder that read it (null on failure).
  bool _decode(Data* image, const uint8_t* bytes, uint32_t size, HX_FILE_REF file, Decoder** used = nullptr);
  // The first decoder that accepts the file name's extension, or null.
  Decoder* _guessDecoder(HX_FILE_REF file) const;
  // The first encoder whose extension ends the file name, or null.
  Encoder* _guessEncoder(const char* name) const;

  // Runs the converter of the request's class (the destination reset first
  // unless the converter writes into it); false when there is none.
  bool convert(Converter::Data* request);
  // Expands src into dst (reset first, tagged with src's file) through the
  // first generic converter that takes src's format; false when none does.
  bool convertGeneric(Data* dst, const Data* src);

private:
  bool __initialize();
  // Adds one instance of every class whose parent is base, each followed by
  // the classes derived from it; false when one could not be created or added.
  bool _discover(const Class* base, const char* title);
  // The class's own children, in order, that derive from T.
  template <class T, class Fn>
  T* _findChild(Fn accept) const;

  static Processor* s_processor;
  static int s_refCount;
};

}  // namespace img
