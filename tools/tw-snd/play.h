// tw-snd's channel commands: play a tone or a file on a channel, and run a
// script of timed calls.
#pragma once

#include <string>

namespace twsnd {

// An output named on the command line: its type and, for the WAV writers,
// its file.
struct Output {
  int type = 0;
  std::string file;
};

// sdl, nosound, nrt-nosound, wav:FILE or nrt-wav:FILE; false for anything else.
bool parseOutput(const std::string& text, Output* out);
// A result as an error line names it: "AUDX_ERR_FILE_NOTFOUND: File not
// found." for a named one, "result 38" for a number without a name.
std::string resultText(int result);
int play(int argc, char** argv);
int script(int argc, char** argv);

}  // namespace twsnd
