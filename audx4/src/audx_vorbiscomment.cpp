// Vorbis comments as tags.
#include "audx_vorbiscomment.h"

#include <cstring>

#include "audx_codec.h"
#include "audx_memory.h"

namespace AUDX {

// Copies the text into a terminated scratch buffer, splits it in place at the first "=" and passes
// both halves to the codec's metaData, whose result it returns.
AUDX_RESULT VorbisComment_Report(Codec* codec, const char* text, unsigned int length, bool unique, bool noName) {
  if (!codec || !text) return AUDX_ERR_INVALID_PARAM;
  char* copy = static_cast<char*>(AUDX_Memory_Alloc(length + 1));
  if (!copy) return AUDX_ERR_MEMORY;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  char* eq = std::strchr(copy, '=');
  // Stays OK for a comment skipped for want of an "=".
  AUDX_RESULT r = AUDX_OK;
  if (eq) {
    *eq = 0;
    // The size counts the terminator: "ARTIST=Bob" gives "ARTIST" and "Bob" with size 4.
    r = codec->metaData(AUDX_TAGTYPE_VORBISCOMMENT, copy, eq + 1, static_cast<unsigned int>(std::strlen(eq + 1)) + 1,
                        AUDX_TAGDATATYPE_STRING, unique);
  } else if (noName) {
    r = codec->metaData(AUDX_TAGTYPE_VORBISCOMMENT, "NONAME", copy, static_cast<unsigned int>(std::strlen(copy)) + 1,
                        AUDX_TAGDATATYPE_STRING, unique);
  }
  AUDX_Memory_Free(copy);
  return r;
}

}  // namespace AUDX
