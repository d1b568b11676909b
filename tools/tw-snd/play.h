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
int play(int argc, char** argv);
int script(int argc, char** argv);

}  // namespace twsnd
