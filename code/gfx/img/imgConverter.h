// Abstract bases of the converters. A Converter handles requests whose
// record names its class (Converter::Data::getConverterClass); a
// GenericConverter turns one image record into another of a plainer format.
// The processor keeps one instance of every registered class of both kinds.
#pragma once

#include "gfx/img/imgData.h"
#include "platform/object/objNode.h"

namespace img {

class Converter : public objNode {
  HX_CLASS(Converter)
  HX_MEMORY_CATEGORY(MEM_GFX_IMG)
public:
  // A request: concrete request records add their fields and answer the
  // class of the converter that handles them.
  struct Data {
    virtual ~Data() {}
    virtual const Class* getConverterClass() const = 0;
    // The image the request fills (reset by the processor unless the
    // converter writes into it); null when it has none.
    virtual img::Data* getDst() const = 0;
  };

  Converter() {}

  // True when the converter writes into an image it is given as it stands
  // (the processor then leaves the destination alone); false: the processor
  // resets the destination first.
  virtual bool outputToDst() const { return false; }
  virtual bool convert(Data* request) = 0;
};

class GenericConverter : public objNode {
  HX_CLASS(GenericConverter)
  HX_MEMORY_CATEGORY(MEM_GFX_IMG)
public:
  GenericConverter() {}

  virtual bool isSrcFormatSupported(e_Format format) const = 0;
  // Fills dst (already reset by the processor) from src.
  virtual bool convert(img::Data* dst, const img::Data* src) = 0;
};

}  // namespace img
