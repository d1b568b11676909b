// UTF-8 source tables of the string-table compiler: parsing a source into a
// writer and formatting entries back into source lines.
//
// Source format (UTF-8, one entry a line):
//   key<TAB>text
// - The first tab ends the key; the rest of the line is the text (may be empty).
// - Empty lines and lines whose first character is '#' are skipped.
// - A UTF-8 byte-order mark at the start is skipped; a CR before LF is dropped.
// - Escapes in key and text: \t tab, \n line feed, \r carriage return,
//   \\ backslash, \# number sign, \uXXXX one UTF-16 unit (4 hex digits,
//   not 0000; lone surrogates allowed only this way).
// - Characters above U+FFFF become surrogate pairs.
// Refused, with the line (and byte column) in the message: malformed UTF-8
// (overlong, surrogate code points, truncated sequences, above U+10FFFF), a
// line without a tab, an empty key, an unknown or incomplete escape, a NUL.
#pragma once

#include <cstdint>

class StrTableWriter;

class StrSource {
public:
  // Called for every entry before it is added; false stops the parse (the
  // callback writes its reason into error, already prefixed with the line).
  typedef bool (*EntryCheck)(void* context, const uint16_t* key, const uint16_t* text, unsigned line,
                             char* error, unsigned long errorSize);

  // Parses size bytes of source into out (records appended in line order).
  // False with a message in error (cut to errorSize) on the first fault;
  // entries of earlier lines stay in out.
  static bool parse(const unsigned char* data, unsigned long size, StrTableWriter& out, char* error,
                    unsigned long errorSize, EntryCheck check = nullptr, void* context = nullptr);

  // Writes "key<TAB>text\n" in source form (escaping what the parser would
  // read otherwise, so parse(format(k, t)) gives k and t back) into out, cut
  // to outSize - 1 bytes and terminated. Answers the full length without the
  // terminator, like snprintf. Null texts are empty.
  static unsigned long format(const uint16_t* key, const uint16_t* text, char* out, unsigned long outSize);

  StrSource() = delete;
};
