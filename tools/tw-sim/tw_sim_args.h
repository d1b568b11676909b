// Command-line helpers shared by the tw-sim commands.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Parses a whole argument as a number in lo..hi (decimal, or 0x hex when
// `base` is 0); false for a missing, partial or out-of-range text.
inline bool twSimNumber(const char* text, long lo, long hi, long& out, int base = 10) {
  if (!text) return false;
  char* end = nullptr;
  out = std::strtol(text, &end, base);
  return end && end != text && !*end && out >= lo && out <= hi;
}

// Reads a whole file into out; false when it cannot be read.
inline bool twSimReadFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}
