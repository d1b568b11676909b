// The tag reader: ID3v1 and ID3v2 tags at the end and the start of any file
// become tags; the file's start moves past leading tags and the reader always
// declines, so that the real reader opens the rest.
#include <cstdio>
#include <cstring>

#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"

namespace AUDX {

namespace {

// Scans a file for ID3 tags and hands their fields and frames to the codec's metaData.
// codecTagOpen drives it through readTags, which works backwards from the end with
// readTrailingTags and then forwards from offset 0. The file position is the state these functions
// share: both parsers expect it three bytes past the start of a tag, and the forward scan takes
// the position they leave as the start of the next one. Frames larger than kMaxFrame bytes are
// skipped rather than loaded.
constexpr unsigned int kMaxFrame = 1048575;

// Joins the low seven bits of four bytes, high byte first, so the result stays below 2^28. Bytes
// 00 00 02 01 give 2 * 128 + 1 = 257.
unsigned int synchsafe(const unsigned char* p) {
  return ((p[0] & 0x7F) << 21) | ((p[1] & 0x7F) << 14) | ((p[2] & 0x7F) << 7) | (p[3] & 0x7F);
}

// A short read becomes AUDX_ERR_FILE_BAD even when the file reports end of file, while a read that
// gets all n bytes passes even if it reports the end as well.
AUDX_RESULT tagReadExact(File* file, void* buffer, unsigned int n) {
  unsigned int got = 0;
  AUDX_RESULT r = file->read(buffer, 1, n, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  return got == n ? AUDX_OK : AUDX_ERR_FILE_BAD;
}

// An ID3v1 tag after its "TAG".
AUDX_RESULT readID3v1(Codec* c, File* file) {
  struct Field {
    const char* name;
    unsigned int size;
  };
  // Sizes follow the on-disk order, since each read continues where the last stopped. With the
  // genre byte they add up to 125, which puts the position 128 bytes past the tag's start.
  const Field fields[] = {{"TITLE", 30}, {"ARTIST", 30}, {"ALBUM", 30}, {"YEAR", 4}, {"COMMENT", 30}};
  unsigned char comment[31] = {};
  for (const Field& f : fields) {
    // One byte more than the longest field, zeroed, so a field that fills all 30 bytes is still
    // terminated for strlen.
    char text[31] = {};
    AUDX_RESULT r = tagReadExact(file, text, f.size);
    if (r != AUDX_OK) return r;
    if (f.name[0] == 'C') std::memcpy(comment, text, 30);
    unsigned int len = static_cast<unsigned int>(std::strlen(text));
    if (len) {
      r = c->metaData(AUDX_TAGTYPE_ID3V1, f.name, text, len + 1, AUDX_TAGDATATYPE_STRING, false);
      if (r != AUDX_OK) return r;
    }
  }
  unsigned char genre = 0;
  AUDX_RESULT r = tagReadExact(file, &genre, 1);
  if (r != AUDX_OK) return r;
  char number[16];
  // A zero at byte 28 followed by a nonzero byte 29 marks a track number in the comment's tail: 0
  // then 7 yields TRACK "7". The zero also ends the COMMENT string before that byte.
  if (comment[28] == 0 && comment[29] != 0) {
    int n = std::snprintf(number, sizeof number, "%d", comment[29]);
    r = c->metaData(AUDX_TAGTYPE_ID3V1, "TRACK", number, static_cast<unsigned int>(n) + 1, AUDX_TAGDATATYPE_STRING,
                    false);
    if (r != AUDX_OK) return r;
  }
  int n = std::snprintf(number, sizeof number, "%d", genre);
  return c->metaData(AUDX_TAGTYPE_ID3V1, "GENRE", number, static_cast<unsigned int>(n) + 1, AUDX_TAGDATATYPE_STRING,
                     false);
}

// An ID3v2 tag after its "ID3"; the file ends after the tag (and footer).
AUDX_RESULT readID3v2(Codec* c, File* file) {
  unsigned int tagStart = 0;
  file->tell(&tagStart);
  // Steps back over the magic, so tagStart is the tag's first byte and the seeks below can be
  // absolute.
  tagStart -= 3;
  unsigned char h[7];
  AUDX_RESULT r = tagReadExact(file, h, 7);
  if (r != AUDX_OK) return r;
  unsigned int version = h[0];
  // The stored size leaves out the 10-byte header, which is added wherever span is used; flag 0x10
  // announces a footer of another 10 bytes.
  unsigned int span = synchsafe(h + 3) + ((h[2] & 0x10) ? 10 : 0);
  unsigned int fileSize = 0;
  file->getSize(&fileSize);
  // Frames stay inside the tag's span and the file.
  unsigned int limit = tagStart < fileSize ? fileSize - tagStart : 0;
  unsigned int end = span + 10 < limit ? span + 10 : limit;
  // Counts bytes from tagStart, so it begins after the tag header.
  unsigned int used = 10;
  r = AUDX_OK;
  while (used < end) {
    char id[5] = {};
    unsigned int size;
    unsigned int headerSize;
    if (version >= 3) {
      unsigned char fh[10];
      if (tagReadExact(file, fh, 10) != AUDX_OK) break;
      std::memcpy(id, fh, 4);
      // Version 4 stores seven bits per size byte, version 3 all eight: 00 00 02 01 means 257 in
      // the first and 513 in the second.
      size = version >= 4 ? synchsafe(fh + 4)
                          : (static_cast<unsigned int>(fh[4]) << 24) | (fh[5] << 16) | (fh[6] << 8) | fh[7];
      headerSize = 10;
    } else {
      unsigned char fh[6];
      if (tagReadExact(file, fh, 6) != AUDX_OK) break;
      std::memcpy(id, fh, 3);
      size = (fh[3] << 16) | (fh[4] << 8) | fh[5];
      headerSize = 6;
    }
    bool acceptable = true;
    // Zero bytes pass, because a three-letter id from an older tag leaves id[3] zero.
    for (int i = 0; i < 4; ++i)
      if (id[i] >= 1 && id[i] <= 31) acceptable = false;
    // The inner minimum keeps the unsigned subtraction from wrapping when less than a header is
    // left. With end 100, used 60 and a 10-byte header, a size up to 30 fits.
    if (size > end - used - (headerSize < end - used ? headerSize : end - used)) acceptable = false;
    if (acceptable && size >= 1 && size <= kMaxFrame) {
      unsigned char* data = static_cast<unsigned char*>(AUDX_Memory_Alloc(size));
      if (!data) {
        file->seek(static_cast<int>(tagStart + span + 10), 0);
        return AUDX_ERR_MEMORY;
      }
      unsigned int got = 0;
      file->read(data, 1, size, &got);
      // A truncated frame ends the loop with r still AUDX_OK, so the frames already delivered
      // count as a success.
      if (got < size) {
        AUDX_Memory_Free(data);
        break;
      }
      if (id[0] == 'T') {
        // Indexed by the encoding byte that opens a text frame; values from 4 up are passed on as
        // binary.
        static const AUDX_TAGDATATYPE kinds[] = {AUDX_TAGDATATYPE_STRING, AUDX_TAGDATATYPE_STRING_UTF16,
                                                 AUDX_TAGDATATYPE_STRING_UTF16BE, AUDX_TAGDATATYPE_STRING_UTF8};
        AUDX_TAGDATATYPE kind = data[0] < 4 ? kinds[data[0]] : AUDX_TAGDATATYPE_BINARY;
        data[size - 1] = 0;
        r = c->metaData(AUDX_TAGTYPE_ID3V2, id, data + 1, size - 1, kind, false);
      } else {
        r = c->metaData(AUDX_TAGTYPE_ID3V2, id, data, size, AUDX_TAGDATATYPE_BINARY, false);
      }
      AUDX_Memory_Free(data);
      if (r != AUDX_OK) break;
    } else {
      // Zero-sized frames come here too, so zero padding is stepped over one frame header at a
      // time.
      file->seek(static_cast<int>(size > end ? end : size), 1);
    }
    // Summed in 64 bits because a version 3 size can be close to 2^32 and would wrap. The header
    // size alone moves used forward, so the loop ends.
    unsigned long long next = static_cast<unsigned long long>(used) + size + headerSize;
    used = next > end ? end : static_cast<unsigned int>(next);
  }
  // Reached after a metaData error as well: the position lands behind the tag however far the
  // frames were read.
  file->seek(static_cast<int>(tagStart + span + 10), 0);
  return r;
}

// Here back is the distance from the file's end to the 128-byte block under test. Each tag found
// moves the block to end where that tag begins, so stacked tags are read last to first. Files
// under 128 bytes are not scanned.
AUDX_RESULT readTrailingTags(Codec* c, File* file, unsigned int size) {
  unsigned int back = 128;
  while (back <= size) {
    AUDX_RESULT r = file->seek(static_cast<int>(size - back), 0);
    if (r != AUDX_OK) return AUDX_OK;
    char magic[3];
    r = tagReadExact(file, magic, 3);
    if (r != AUDX_OK) return r;
    if (std::memcmp(magic, "TAG", 3) == 0) {
      r = readID3v1(c, file);
      if (r != AUDX_OK) return r;
      if (size - back < 128) return AUDX_OK;
      back += 128;
      continue;
    }
    // An ID3v2 footer at the same distance from the end.
    if (back < 10 || size - back + 118 > size) return AUDX_OK;
    // The footer would fill the block's last 10 bytes. In a 1000-byte file with back at 128 that
    // is offset 990; after an ID3v1 tag at 872, back is 256 and the offset is 862.
    r = file->seek(static_cast<int>(size - back + 118), 0);
    if (r == AUDX_ERR_FILE_COULDNOTSEEK) return AUDX_OK;
    if (r != AUDX_OK) return r;
    unsigned char footer[10];
    r = tagReadExact(file, footer, 10);
    if (r != AUDX_OK) return r;
    if (std::memcmp(footer, "3DI", 3) != 0) return AUDX_OK;
    unsigned int footerStart = size - back + 118;
    unsigned int tagSize = synchsafe(footer + 6);
    if (tagSize + 10 > footerStart) return AUDX_OK;
    // Goes back over the frames and the header: a footer at 990 with tagSize 200 puts the header
    // at 780.
    unsigned int headerStart = footerStart - tagSize - 10;
    r = file->seek(static_cast<int>(headerStart + 3), 0);
    if (r != AUDX_OK) return r;
    r = readID3v2(c, file);
    if (r != AUDX_OK) return r;
    // The scan goes on before the appended tag.
    unsigned int before = size - headerStart;
    if (before + 128 > size) return AUDX_OK;
    // Continuing that example, before is 220 and back becomes 348, so the next block covers 652 to
    // 780.
    back = before + 128;
  }
  return AUDX_OK;
}

// On success leadingEnd is the offset just past the last leading tag, or 0 if there is none.
AUDX_RESULT readTags(Codec* c, File* file, unsigned int* leadingEnd) {
  unsigned int size = 0;
  file->getSize(&size);
  AUDX_RESULT r = readTrailingTags(c, file, size);
  if (r != AUDX_OK) return r;
  unsigned int at = 0;
  *leadingEnd = 0;
  for (int guard = 0; guard < 1024; ++guard) {
    r = file->seek(static_cast<int>(at), 0);
    if (r != AUDX_OK) return r;
    unsigned char block[16];
    unsigned int got = 0;
    r = file->read(block, 1, 16, &got);
    if (r != AUDX_OK) return r;
    if (std::memcmp(block, "TAG", 3) == 0) {
      file->seek(static_cast<int>(at + 3), 0);
      r = readID3v1(c, file);
      if (r != AUDX_OK) return r;
    } else if (std::memcmp(block, "ID3", 3) == 0) {
      file->seek(static_cast<int>(at + 3), 0);
      r = readID3v2(c, file);
      if (r != AUDX_OK) return r;
    } else {
      break;
    }
    unsigned int after = 0;
    file->tell(&after);
    // Without progress the same tag would be parsed again, so the scan stops.
    if (after <= at) break;
    at = after;
    *leadingEnd = at;
  }
  return file->seek(static_cast<int>(*leadingEnd), 0);
}

AUDX_RESULT codecTagOpen(AUDX_CODEC_STATE* s, unsigned int* mode, AUDX_CREATESOUNDEXINFO*) {
  Codec* c = s->codec;
  File* file = c->mFile;
  c->mType = AUDX_SOUND_TYPE_TAG;
  // Leaves before the file is touched, so its start offset stays as it was.
  if (*mode & kModeIgnoreTags) return AUDX_ERR_FORMAT;
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  unsigned int leadingEnd = 0;
  // A tag error is not returned: the start offset stays put and the open still ends in
  // AUDX_ERR_FORMAT, though tags delivered earlier have already reached metaData.
  if (readTags(c, file, &leadingEnd) == AUDX_OK && leadingEnd) {
    unsigned int startOffset = 0;
    file->getStartOffset(&startOffset);
    // Added to the current offset, so a start that was already moved is kept.
    file->setStartOffset(startOffset + leadingEnd);
  }
  r = file->seek(0, 0);
  return r != AUDX_OK ? r : AUDX_ERR_FORMAT;
}

// Open never returns AUDX_OK, so this and the two callbacks below hold no state and have nothing
// to release.
AUDX_RESULT codecTagNothing(AUDX_CODEC_STATE*) { return AUDX_OK; }
AUDX_RESULT codecTagRead(AUDX_CODEC_STATE*, void*, unsigned int, unsigned int* read) {
  *read = 0;
  return AUDX_OK;
}
AUDX_RESULT codecTagSetPosition(AUDX_CODEC_STATE*, int, unsigned int, unsigned int) { return AUDX_OK; }

}  // namespace

// The description is built on the first call and shared by later ones; callers get a pointer to
// static storage and must not free it.
AUDX_CODEC_DESCRIPTION_EX* CodecTag::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX Tag Reader Codec";
    x.version = 0x00010100;
    x.timeunits = AUDX_TIMEUNIT_PCM;
    x.open = codecTagOpen;
    x.close = codecTagNothing;
    x.read = codecTagRead;
    x.setposition = codecTagSetPosition;
    x.type = AUDX_SOUND_TYPE_TAG;
    x.size = sizeof(CodecTag);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
