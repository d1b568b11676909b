// Shared by the command-line tools: whether the user asks for the usage.
#pragma once

#include <cstring>

// True when an argument after the program's name is "--help" or "-h": the
// tool then prints its usage on standard output and ends with exit code 0.
inline bool twToolAsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
  return false;
}
