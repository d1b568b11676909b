// Vorbis comments ("NAME=value") as a codec's tags, shared by the FLAC and
// Ogg Vorbis readers.
#pragma once

#include "audx.h"

namespace AUDX {

class Codec;

// Adds one comment of `length` bytes (no terminator needed) as a string tag
// of type 3: the name before the first "=", the value after it. A comment
// without "=" is skipped, or with `noName` reported as "NONAME" with the
// whole text as value.
AUDX_RESULT VorbisComment_Report(Codec* codec, const char* text, unsigned int length, bool unique, bool noName);

}  // namespace AUDX
