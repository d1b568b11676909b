// The midi codec: its description record (sound type 11); it declines every file.
#include "audx_codecs.h"

namespace AUDX {

namespace {
AUDX_RESULT codecMIDIOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }
AUDX_RESULT codecMIDIClose(AUDX_CODEC_STATE*) { return AUDX_OK; }
}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecMIDI::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX MIDI Codec";
    x.version = 0x00010100;
    x.timeunits = 1;
    x.open = codecMIDIOpen;
    x.close = codecMIDIClose;
    x.type = 11;
    x.size = sizeof(CodecMIDI);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
