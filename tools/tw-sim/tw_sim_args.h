// Command-line helpers shared by the tw-sim commands.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// The folder the command was started in: main records it before the runtime
// moves into the bundle folder.
inline std::filesystem::path& twSimStartFolder() {
  static std::filesystem::path folder;
  return folder;
}

// A path named on the command line: a relative one is taken from the folder
// the command was started in, not from the bundle folder the run works in.
inline std::string twSimUserPath(const char* path) {
  if (!path || !*path) return path ? path : "";
  const std::filesystem::path p(path);
  return p.is_absolute() || twSimStartFolder().empty() ? p.string() : (twSimStartFolder() / p).lexically_normal().string();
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

// The options of the commands that run the network scenario on a new city.
struct TwSimCityArgs {
  long size = 128, months = 12, seed = 1;
  const char* ppm = nullptr;
};

// Reads the city option at argv[i], moving i past its value: "--size N"
// (128 to 256, a multiple of 32), "--seed S" and, where allowed, "--months N"
// (0 to 1200) and "--ppm FILE". ok turns false for a missing or bad value;
// false when argv[i] is none of these options.
inline bool twSimCityOption(int argc, char** argv, int& i, TwSimCityArgs& a, bool& ok, bool months = true,
                            bool ppm = true) {
  const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
  if (!std::strcmp(argv[i], "--size")) ok = twSimNumber(v, 128, 256, a.size) && a.size % 32 == 0;
  else if (!std::strcmp(argv[i], "--seed")) ok = twSimNumber(v, 0, 0xFFFFFFFFL, a.seed);
  else if (months && !std::strcmp(argv[i], "--months")) ok = twSimNumber(v, 0, 1200, a.months);
  else if (ppm && !std::strcmp(argv[i], "--ppm")) ok = v != nullptr, a.ppm = v;
  else return false;
  ++i;
  return true;
}
