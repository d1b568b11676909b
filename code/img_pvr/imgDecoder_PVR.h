// The PVR decoder (the 52-byte version 2 header) and the PVR encoder, which
// writes nothing. The decoder keeps PVRTC data compressed: a device that
// takes it uploads it as it stands, others expand it through the processor's
// generic converter.
#pragma once

#include "gfx/img/imgDecoder.h"
#include "gfx/img/imgEncoder.h"

namespace img {

class Decoder_PVR : public Decoder {
  HX_CLASS(Decoder_PVR)
public:
  static constexpr uint32_t kHeaderSize = 52;

  Decoder_PVR() {}

  // Pixel type 0x10 gives FMT_R4G4B4A4, 0x18 FMT_PVRTC2_*, 0x19
  // FMT_PVRTC4_* (RGBA when the alpha mask is set); level 0 and the declared
  // further levels (stopping after the first 1 x 1 one; later records stay
  // empty) with pitch 0. False, with a log line, for a wrong magic, another
  // pixel type, a side of 0 or above kMaxSide, more than 32 levels, and files short
  // of the header or of any level's data (checked before anything is copied).
  bool decode(Data* image, const uint8_t* bytes, uint32_t size) override;
  int _getExtCount() const override { return 1; }
  const char* _getExt(int index) const override { return index == 0 ? "pvr" : nullptr; }
};

class Encoder_PVR : public Encoder {
  HX_CLASS(Encoder_PVR)
public:
  Encoder_PVR() {}
  // PVR files are made by offline tools: always false, nothing written.
  bool encode(Data* image, const char* name) override;
  int _getExtCount() const override { return 1; }
  const char* _getExt(int index) const override { return index == 0 ? "pvr" : nullptr; }
};

}  // namespace img
