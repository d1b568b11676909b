// The source checks' prelude (cmake/Tarnwick.cmake, tw_source_check): the
// standard library's headers most sources use and the test framework's,
// compiled once per build folder and read before every checked source, so
// that a check parses only the source and the project headers it includes.
// A source that uses one of these without including it is therefore not
// caught by the check; every project header still is.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#if __has_include(<gtest/gtest.h>)
#include <gtest/gtest.h>
#endif
