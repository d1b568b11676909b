// The benchmark programs' main: an option of the program's own is taken out
// of the command line before the benchmark library reads the rest.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>

// The value of the last argument that starts with prefix ("--saved-city="),
// every such argument taken out of argv; null when none was given.
inline const char* benchTakeOption(int& argc, char** argv, const char* prefix) {
  const size_t length = std::strlen(prefix);
  const char* value = nullptr;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], prefix, length)) value = argv[i] + length;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  return value;
}

// Runs the benchmarks the rest of the command line selects: 0, or 1 for an
// argument neither the program's nor the library's.
inline int benchRun(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
