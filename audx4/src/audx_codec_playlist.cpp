// The playlist reader: extended M3U, PLS, ASX/WAX, WPL, B4S and plain lists
// of file names become tags of type 8 on a sound without audio.
#include <cstdlib>
#include <cstring>

#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundi.h"

namespace AUDX {

namespace {

// Size that each buffer handed to the text readers below must have: they store at most 511
// characters and a terminating zero. The excess of a longer line is still consumed, so the
// position stays in step.
constexpr unsigned int kBuffer = 512;
// Playlists longer than this are read up to it.
constexpr unsigned int kMaxPlaylist = 16u << 20;

// Line ends count as white, so skipping white space also passes over blank lines.
bool isWhite(int ch) { return ch == '\t' || ch == ' ' || ch == '\n' || ch == '\r'; }
int lower(int ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; }
int upper(int ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; }
bool startsCaseBlind(const char* text, const char* prefix) {
  // A text shorter than the prefix stops here too: its terminating zero differs from the prefix
  // character, so nothing past its end is read.
  for (; *prefix; ++text, ++prefix)
    if (lower(static_cast<unsigned char>(*text)) != lower(static_cast<unsigned char>(*prefix))) return false;
  return true;
}

// The file's bytes and a read position over them.
struct PlaylistText {
  // Borrowed from codecPlaylistOpen, which frees it after parsing. The bytes have no terminating
  // zero, so reads have to be bounded by `size`.
  const unsigned char* bytes;
  unsigned int size;
  unsigned int pos = 0;
  Codec* codec;

  // The bytes are unsigned, so a 0xFF byte comes back as 255 and cannot be mistaken for the -1 of
  // the end, which leaves `pos` unmoved.
  int get() { return pos < size ? bytes[pos++] : -1; }
  int peek() const { return pos < size ? bytes[pos] : -1; }
  bool atEnd() const { return pos >= size; }

  void skipWhiteSpace() {
    while (pos < size && isWhite(bytes[pos])) ++pos;
  }
  // LF, or CR not followed by LF.
  bool isNewLine(int ch) const { return ch == '\n' || (ch == '\r' && peek() != '\n'); }
  // Characters up to the end of the line, CR and LF left out, cut at 511.
  unsigned int readLine(char* out) {
    // Leading blank lines go as well, so a length of 0 is returned only at the end of the data.
    skipWhiteSpace();
    unsigned int n = 0;
    for (int ch = get(); ch >= 0; ch = get()) {
      // isNewLine peeks at the next byte, so it must be given the character just taken. In CR LF
      // the CR is passed over and the LF ends the line.
      if (isNewLine(ch)) break;
      if (ch == '\r') continue;
      if (n < kBuffer - 1) out[n++] = static_cast<char>(ch);
    }
    out[n] = 0;
    return n;
  }
  // Characters up to and including `stop` (or the end of the line).
  unsigned int readUntil(char* out, int stop, bool keepStop) {
    unsigned int n = 0;
    for (int ch = get(); ch >= 0; ch = get()) {
      if (ch == stop) {
        if (keepStop && n < kBuffer - 1) out[n++] = static_cast<char>(ch);
        break;
      }
      if (isNewLine(ch)) {
        // The line end is left unread, so a following call stops on it at once with an empty
        // result. A caller that wants the next line must take it with get().
        --pos;
        break;
      }
      if (ch == '\r') continue;
      if (n < kBuffer - 1) out[n++] = static_cast<char>(ch);
    }
    out[n] = 0;
    return n;
  }
  // Lines whose first non-white character is "[" or "#".
  void skipSimpleComments() {
    for (;;) {
      skipWhiteSpace();
      if (peek() != '[' && peek() != '#') return;
      char line[kBuffer];
      // Consumes at least the "[" or "#", so the loop moves on.
      readLine(line);
    }
  }
  // A PLS token: a key up to "=" at the start of a line, a bracketed section,
  // or a value to the end of the line.
  bool getPLSToken(char* out) {
    skipWhiteSpace();
    if (atEnd()) return false;
    // Tells a key from a value by the byte before the token. In "File1=a=b" the first call stops
    // at "=" and gives "File1"; the second follows an "=", is not at a line start, and gives "a=b"
    // whole.
    bool lineStart = pos == 0 || bytes[pos - 1] == '\n' || bytes[pos - 1] == '\r';
    unsigned int n = 0;
    bool section = lineStart && peek() == '[';
    for (int ch = get(); ch >= 0; ch = get()) {
      if (isNewLine(ch)) break;
      if (ch == '\r') continue;
      if (lineStart && !section && ch == '=') break;
      if (n < kBuffer - 1) out[n++] = static_cast<char>(ch);
      if (section && ch == ']') break;
    }
    out[n] = 0;
    return true;
  }
  // The next element's tag text and its text content.
  bool getNextXMLTag(char* tag, unsigned int* tagLength, char* content, unsigned int* contentLength) {
    skipWhiteSpace();
    int ch;
    do ch = get(); while (ch >= 0 && ch != '<');
    if (ch < 0) return false;
    unsigned int n = 0;
    for (ch = get(); ch >= 0 && ch != '>'; ch = get())
      if (n < kBuffer - 1) tag[n++] = static_cast<char>(ch);
    tag[n] = 0;
    *tagLength = n;
    // An element cut off before its ">" is not reported; the walk ends there.
    if (ch < 0) return false;
    skipWhiteSpace();
    n = 0;
    for (ch = get(); ch >= 0 && ch != '<'; ch = get())
      if (n < kBuffer - 1) content[n++] = static_cast<char>(ch);
    content[n] = 0;
    *contentLength = n;
    // For "<Title>Song</Title>" the content is "Song" and the closing tag is swallowed here. If
    // another element opens instead, the position goes back to its "<" for the next call. Only one
    // closing tag is swallowed; a further one comes back as a tag text starting with "/".
    if (ch == '<') {
      if (peek() == '/') {
        while ((ch = get()) >= 0 && ch != '>') {
        }
      } else {
        --pos;
      }
    }
    return true;
  }

  AUDX_RESULT tag(const char* name, const char* value, bool terminator = true) {
    // The length passed on counts the terminating zero unless `terminator` is false, as for the
    // FILE tags of extended M3U.
    unsigned int n = static_cast<unsigned int>(std::strlen(value));
    return codec->metaData(AUDX_TAGTYPE_PLAYLIST, name, value, terminator ? n + 1 : n, AUDX_TAGDATATYPE_STRING, false);
  }
  AUDX_RESULT intTag(const char* name, const char* value) {
    // Text without a leading number gives 0; a sign is kept, so "-1" gives -1.
    int v = std::atoi(value);
    return codec->metaData(AUDX_TAGTYPE_PLAYLIST, name, &v, 4, AUDX_TAGDATATYPE_INT, false);
  }
  // A tag named by the element's text in upper case.
  AUDX_RESULT contentTag(const char* tagText, const char* content) {
    char name[kBuffer];
    unsigned int i = 0;
    // The whole tag text is used, attributes included, so an element with attributes gets them in
    // its tag name.
    for (; tagText[i] && i < kBuffer - 1; ++i) name[i] = static_cast<char>(upper(static_cast<unsigned char>(tagText[i])));
    name[i] = 0;
    return tag(name, content);
  }
};

// The text between the first pair of double quotes (at most 510 characters);
// false when the tag text has none.
bool getQuoteData(const char* tag, char* value) {
  const char* open = std::strchr(tag, '"');
  // On false `value` is left unwritten, so callers use it only after true.
  if (!open) return false;
  const char* close = std::strchr(open + 1, '"');
  if (!close) return false;
  unsigned int n = static_cast<unsigned int>(close - open - 1);
  if (n > 510) n = 510;
  std::memcpy(value, open + 1, n);
  value[n] = 0;
  return true;
}

// Each entry is taken in a fixed order: "#EXTINF:123,Song" followed by a line "a.mp3" gives LENGTH
// 123, TITLE "Song" and FILE "a.mp3". Any other line where "#EXTINF" is due ends with
// AUDX_ERR_FORMAT, after the tags of earlier entries have already been reported.
AUDX_RESULT readM3U(PlaylistText& t) {
  char line[kBuffer];
  t.readLine(line);
  if (!startsCaseBlind(line, "#EXTM3U")) return AUDX_ERR_FORMAT;
  for (;;) {
    t.skipWhiteSpace();
    if (t.atEnd()) return AUDX_OK;
    t.readUntil(line, ':', true);
    if (!startsCaseBlind(line, "#EXTINF")) return AUDX_ERR_FORMAT;
    // Without a comma this stops at the line end, and the title read next is empty.
    t.readUntil(line, ',', false);
    AUDX_RESULT r = t.intTag("LENGTH", line);
    if (r != AUDX_OK) return r;
    // get() never returns -2, so no character stops this read and the title runs to the line end,
    // further commas included.
    t.readUntil(line, -2, false);
    // Takes the line end that readUntil left unread.
    t.get();
    if ((r = t.tag("TITLE", line)) != AUDX_OK) return r;
    t.readLine(line);
    if ((r = t.tag("FILE", line, false)) != AUDX_OK) return r;
  }
}

AUDX_RESULT readPLS(PlaylistText& t) {
  char token[kBuffer];
  if (!t.getPLSToken(token) || !startsCaseBlind(token, "[playlist]")) return AUDX_ERR_FORMAT;
  while (t.getPLSToken(token)) {
    char value[kBuffer];
    AUDX_RESULT r = AUDX_OK;
    // Only the start of the key is compared, so "File1" and "File2" both match. The number is
    // dropped, and tags come in the order of the lines.
    if (startsCaseBlind(token, "File")) {
      if (t.getPLSToken(value)) r = t.tag("FILE", value);
    } else if (startsCaseBlind(token, "Title")) {
      if (t.getPLSToken(value)) r = t.tag("TITLE", value);
    } else if (startsCaseBlind(token, "Length")) {
      if (t.getPLSToken(value)) r = t.intTag("LENGTH", value);
    } else if (startsCaseBlind(token, "NumberOfEntries") || startsCaseBlind(token, "Version")) {
      // The value is read and dropped so that the loop does not take it for the next key.
      t.getPLSToken(value);
    }
    if (r != AUDX_OK) return r;
  }
  return AUDX_OK;
}

// The element readers share the walk; `first` names the opening element,
// `from` the element from which tags are taken (null: at once).
enum class XmlKind { ASX, WPL, B4S };

AUDX_RESULT readXML(PlaylistText& t, XmlKind kind) {
  // Indexed by XmlKind, so the order here must match the enumerators.
  static const char* const kFirst[] = {"ASX VERSION", "?WPL VERSION", "?XML VERSION"};
  char tag[kBuffer], content[kBuffer], value[kBuffer];
  unsigned int tagLength = 0, contentLength = 0;
  if (!t.getNextXMLTag(tag, &tagLength, content, &contentLength) ||
      !startsCaseBlind(tag, kFirst[static_cast<int>(kind)]))
    return AUDX_ERR_FORMAT;
  // ASX gives tags from the second element on; the others wait for their starting element.
  bool started = kind == XmlKind::ASX;
  while (t.getNextXMLTag(tag, &tagLength, content, &contentLength)) {
    if (!started) {
      if (kind == XmlKind::WPL && startsCaseBlind(tag, "seq")) started = true;
      if (kind == XmlKind::B4S && startsCaseBlind(tag, "ENTRY PLAYSTRING")) started = true;
      if (!started) continue;
      // "seq" only opens the WPL list and is passed over, while the B4S entry that starts the list
      // carries a file name itself and goes on to be handled below.
      if (kind == XmlKind::WPL) continue;
    }
    AUDX_RESULT r = AUDX_OK;
    // "ENTRYREF" also begins with "ENTRY", so it has to be excluded. The ENTRY tag has no value
    // and marks where an entry begins.
    if (kind == XmlKind::ASX && startsCaseBlind(tag, "ENTRY") && !startsCaseBlind(tag, "ENTRYREF")) {
      r = t.codec->metaData(AUDX_TAGTYPE_PLAYLIST, "ENTRY", nullptr, 0, AUDX_TAGDATATYPE_STRING, false);
    } else if (contentLength) {
      r = t.contentTag(tag, content);
    } else if (kind == XmlKind::ASX) {
      static const char* const kKeys[][2] = {{"REF HREF", "FILE"},
                                             {"MOREINFO HREF", "MOREINFO"},
                                             {"DURATION VALUE", "DURATION"},
                                             {"LOGO HREF", "LOGO"},
                                             {"BANNER HREF", "BANNER"}};
      for (const auto& k : kKeys)
        if (startsCaseBlind(tag, k[0])) {
          if (getQuoteData(tag, value)) r = t.tag(k[1], value);
          break;
        }
    } else if (kind == XmlKind::WPL) {
      if (startsCaseBlind(tag, "MEDIA SR") && getQuoteData(tag, value)) r = t.tag("FILE", value);
    } else {
      // Elements without a quoted value are skipped.
      if (startsCaseBlind(tag, "ENTRY PLAYSTRING=")) {
        // A leading "FILE:" of five characters is cut off in any case: "file:a.mp3" gives "a.mp3".
        if (getQuoteData(tag, value)) r = t.tag("FILE", startsCaseBlind(value, "FILE:") ? value + 5 : value);
      } else if (startsCaseBlind(tag, "NAME")) {
        if (getQuoteData(tag, value)) r = t.tag("NAME", value);
      } else if (startsCaseBlind(tag, "LENGTH")) {
        // Reported as a string here, whereas the M3U and PLS readers report LENGTH as an integer.
        if (getQuoteData(tag, value)) r = t.tag("LENGTH", value);
      }
    }
    if (r != AUDX_OK) return r;
  }
  return AUDX_OK;
}

AUDX_RESULT readSimple(PlaylistText& t) {
  char line[kBuffer];
  for (;;) {
    t.skipSimpleComments();
    if (t.atEnd()) return AUDX_OK;
    t.readLine(line);
    // A line that begins with a zero byte reads as an empty string and gives no tag.
    if (line[0]) {
      AUDX_RESULT r = t.tag("FILE", line);
      if (r != AUDX_OK) return r;
    }
  }
}

bool endsWith(const char* name, const char* tail) {
  size_t n = std::strlen(name), k = std::strlen(tail);
  // The comparison is case-sensitive: "LIST.M3U" does not end with ".m3u".
  return n >= k && std::strcmp(name + n - k, tail) == 0;
}

// Holds only a zeroed wave format, since there is no audio to describe.
struct PlaylistReader {
  AUDX_CODEC_WAVEFORMAT wave;
};

AUDX_RESULT codecPlaylistClose(AUDX_CODEC_STATE* s) {
  if (s->plugindata) AUDX_Memory_Free(s->plugindata);
  s->plugindata = nullptr;
  // The wave format lies inside the block just freed, so both pointers are cleared together.
  s->waveformat = nullptr;
  return AUDX_OK;
}

AUDX_RESULT codecPlaylistOpen(AUDX_CODEC_STATE* s, unsigned int*, AUDX_CREATESOUNDEXINFO*) {
  Codec* c = s->codec;
  File* file = c->mFile;
  c->mType = AUDX_SOUND_TYPE_PLAYLIST;
  c->mNumSubSounds = 0;
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  unsigned int size = 0;
  file->getSize(&size);
  if (size > kMaxPlaylist) size = kMaxPlaylist;
  // An empty file still gets one byte, so a null result can only mean that memory ran out.
  unsigned char* bytes = static_cast<unsigned char*>(AUDX_Memory_Alloc(size ? size : 1));
  if (!bytes) return AUDX_ERR_MEMORY;
  unsigned int got = 0;
  r = file->read(bytes, 1, size, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) {
    AUDX_Memory_Free(bytes);
    return r;
  }
  PlaylistText t{bytes, got, 0, c};
  t.skipWhiteSpace();
  // Twelve characters and a terminating zero. The prefixes tested below may not be longer, which
  // is why two stop at "VERSIO"; readXML then checks the full word.
  char head[13] = {};
  for (unsigned int i = 0; i < 12 && t.pos + i < got; ++i) head[i] = static_cast<char>(bytes[t.pos + i]);
  if (startsCaseBlind(head, "#EXTM3U")) {
    r = readM3U(t);
  } else if (startsCaseBlind(head, "[PLAYLIST]")) {
    r = readPLS(t);
  } else if (startsCaseBlind(head, "<ASX VERSION")) {
    r = readXML(t, XmlKind::ASX);
  } else if (startsCaseBlind(head, "<?WPL VERSIO")) {
    r = readXML(t, XmlKind::WPL);
  } else if (startsCaseBlind(head, "<?XML VERSIO")) {
    r = readXML(t, XmlKind::B4S);
  } else {
    char* name = nullptr;
    file->getName(&name);
    // Plain lists have no signature, so the file name decides; otherwise any text would pass as a
    // playlist.
    if (name && (endsWith(name, ".pls") || endsWith(name, ".m3u") || endsWith(name, ".asx") || endsWith(name, ".wax")))
      r = readSimple(t);
    else
      r = AUDX_ERR_FORMAT;
  }
  // Freed before the result is looked at, so every outcome releases it; `t` must not be used from
  // here on.
  AUDX_Memory_Free(bytes);
  if (r != AUDX_OK) return r;
  PlaylistReader* p = static_cast<PlaylistReader*>(AUDX_Memory_Calloc(sizeof(PlaylistReader)));
  if (!p) return AUDX_ERR_MEMORY;
  // The state is attached only after parsing succeeded, so the failures above leave nothing for
  // close to free.
  s->plugindata = p;
  s->waveformat = &p->wave;
  return AUDX_OK;
}

AUDX_RESULT codecPlaylistRead(AUDX_CODEC_STATE*, void*, unsigned int, unsigned int* read) {
  *read = 0;
  // Success with zero bytes: the sound has no samples to give.
  return AUDX_OK;
}
AUDX_RESULT codecPlaylistSetPosition(AUDX_CODEC_STATE*, int, unsigned int, unsigned int) { return AUDX_OK; }

}  // namespace

AUDX_CODEC_DESCRIPTION_EX* CodecPlaylist::getDescriptionEx() {
  // Built on the first call and shared by later ones; `x{}` zeroes the fields not set here.
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX Playlist Reader Codec";
    x.version = 0x00010100;
    x.timeunits = AUDX_TIMEUNIT_PCM;
    x.open = codecPlaylistOpen;
    x.close = codecPlaylistClose;
    x.read = codecPlaylistRead;
    x.setposition = codecPlaylistSetPosition;
    x.type = AUDX_SOUND_TYPE_PLAYLIST;
    x.size = sizeof(CodecPlaylist);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
