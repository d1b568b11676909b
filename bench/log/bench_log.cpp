// A full log line (format, prefix, colour runs, one client) against the plain
// formatted write it replaces: snprintf of the same text and one fwrite.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "platform_linux/Thread.h"

namespace {

// A file client on /dev/null.
struct NullSink {
  NullSink() : client("/dev/null", nullptr, true) {
    static const char name[] = "MainThread";
    Thread::setName(name);
  }
  logClient_File client;
};

void BM_LogLine_Ours(benchmark::State& state) {
  NullSink sink;
  int i = 0;
  for (auto _ : state) {
    TW_LOG_SPECIAL(logServer::LOG_ERROR, "'^Y%s^^' line %d: invalid number\f", "data/app.gvf", ++i);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LogLine_Anchor(benchmark::State& state) {
  FILE* f = std::fopen("/dev/null", "w");
  int i = 0;
  char line[4096];
  for (auto _ : state) {
    int n = std::snprintf(line, sizeof line, "[ %s ][ ERROR ] %s:%d: %s(): '%s' line %d: invalid number\n",
                          "MainThread", __FILE__, __LINE__, __func__, "data/app.gvf", ++i);
    std::fwrite(line, 1, static_cast<size_t>(n), f);
    std::fflush(f);
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations());
}

// A filtered-out ordinary entry: what a disabled information line costs.
void BM_FilteredEntry_Ours(benchmark::State& state) {
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  for (auto _ : state) TW_LOG_INFO("value %d\f", 5);
}

void BM_FilteredEntry_Anchor(benchmark::State& state) {
  volatile int level = 1;
  for (auto _ : state) {
    if (level >= 2) std::printf("value %d\n", 5);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_LogLine_Ours);
BENCHMARK(BM_LogLine_Anchor);
BENCHMARK(BM_FilteredEntry_Ours);
BENCHMARK(BM_FilteredEntry_Anchor);
BENCHMARK_MAIN();
