// The source checks' prelude (tw_source_check in cmake/Tarnwick.cmake): the
// standard library's headers most sources use, compiled once per build
// folder and read before every checked source, so that a check parses only
// the source and the project headers it includes. A source that uses one of
// these without including it is therefore not caught by the check; every
// project header still is. A header here costs every check the time to read
// it (more than parsing a small one), so it holds only those that many
// sources include, and those the project's own common headers bring into
// nearly every source anyway (the language header's <atomic>, the maths
// header's <array>, the containers and function wrappers of the layer,
// scene and list headers): a third of the time of every check.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
