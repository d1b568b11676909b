// Conversion of data files between the text and the binary form and their
// validation; the gvfconv tool is a thin command line over these.
#pragma once

#include <cstddef>

struct gvGroup;

// Every operation needs the file layer (File::initialize) and the identifier
// table (gvFile::Initialize). Errors and warnings go to the log, each naming
// the file (and the line, for text) they concern.
class gvConvert {
public:
  gvConvert() = delete;

  enum e_Form { FORM_OTHER = -1, FORM_TEXT = 0, FORM_BINARY = 1 };

  // Whether the bytes begin with the binary form's magic.
  static bool isBinary(const unsigned char* data, size_t size);
  // Reads inPath (either form) and writes outPath in `form` (FORM_OTHER: the
  // form the input is not in). Writing text warns about every value the text
  // form cannot hold exactly. False when the input has errors (nothing is
  // written then) or the output cannot be written.
  static bool convert(const char* inPath, const char* outPath, e_Form form = FORM_OTHER);
  // Reads path and reports every error; true when there is none. Warnings
  // about what a text round trip would change are reported too.
  static bool validate(const char* path);
  // Logs a warning for each value under root that the text form does not
  // hold exactly; the number of warnings.
  static int warnInexact(const gvGroup* root, const char* path);
  // Logs a warning for each one-element list "[ x ]" of a text, which reads
  // back as a single value; the number of warnings.
  static int warnSingleLists(const char* text, size_t size, const char* path);
};
