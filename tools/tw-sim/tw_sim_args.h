// Command-line helpers shared by the tw-sim commands.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "game/shell/tarnwick_headlesscity.h"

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

// The runtime of a headless city (file layer, data folder), shut down once
// the city is gone: declare it before the city.
struct TwSimRuntime {
  TwSimRuntime() : ok(Tarnwick::HeadlessCity::InitRuntime()) {
    if (!ok) std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
  }
  ~TwSimRuntime() { Tarnwick::HeadlessCity::ShutdownRuntime(); }
  TwSimRuntime(const TwSimRuntime&) = delete;
  TwSimRuntime& operator=(const TwSimRuntime&) = delete;
  bool ok;
};

// The offset of the first differing byte (the shorter length when one is a prefix).
inline size_t twSimFirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}
