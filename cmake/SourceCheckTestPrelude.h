// The prelude of the test programs' source checks (see SourceCheckPrelude.h):
// that of every source with the test framework, which nearly every test
// source includes and which costs most of its parsing time.
#include "SourceCheckPrelude.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
