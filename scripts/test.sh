#!/usr/bin/env bash
# Builds Tarnwick with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test; then builds the tests that start threads with ThreadSanitizer
# and runs them. Both builds treat warnings as errors (TW_WERROR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
jobs="$(nproc)"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The compiler cache in its depend mode: it keys a compile by the headers the
# compiler's own dependency file lists instead of running the preprocessor
# first, so a compile the cache does not hold (every one, in a fresh clone
# with an empty cache) costs no more than without it.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
# The benchmarks are compiled here too (not linked or run), so that none falls
# behind the code it measures.
# The sanitised builds compile with clang: it compiles them, and checks each
# source alone, in less time than GCC, the thread-checked tests run in half
# the time, and its undefined-behaviour checks add some GCC's lack (an
# enumeration loaded with a value outside its range). The program and the
# optimised builds stay with the system's compiler, so the code compiles
# without a warning under both.
compilers=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19)
# A build folder configured before with another compiler starts afresh: CMake
# would drop its cache itself on seeing the new compiler, and with it the
# options given here (the sanitizers among them).
for dir in "$root/build/test" "$root/build/tsan"; do
  if [[ -f "$dir/CMakeCache.txt" ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-19$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
done
cmake -S "$root" -B "$root/build/test" -G Ninja "${compilers[@]}" -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON -DTW_TESTS=ON -DTW_BENCH=ON -DTW_SOURCE_CHECK=ON -DTW_WERROR=ON
cmake -S "$root" -B "$root/build/tsan" -G Ninja "${compilers[@]}" -DCMAKE_BUILD_TYPE=Debug -DTW_TSAN=ON -DTW_TESTS=ON -DTW_WERROR=ON
# The ThreadSanitizer stage's build (the test sources whose cases start
# threads, each marked "// Thread-checked:" at its top, built as
# their programs' thread-checked copies: target thread_tests) runs beside the
# first stage and is waited for once that stage is done. It is started at the
# lowest priority in a session of its own; where the kernel groups processes
# by session (autogroup), the priority counts only within the session and the
# two builds share the processors evenly. A failure anywhere stops it.
setsid nice -n 19 cmake --build "$root/build/tsan" -j "$jobs" --target thread_tests > "$root/build/tsan-build.log" 2>&1 &
tsan_build=$!
trap 'kill -- "-$tsan_build" 2>/dev/null || true' EXIT
cmake --build "$root/build/test" -j "$jobs"
# The check that every library and tool source compiles alone (target
# source_check_code, syntax only: a source that leans on an include its unity
# batch brings in fails it) runs beside the tests in the same way, at the
# lowest priority, and is waited for at the end. The test programs' own
# sources, each compiled into one program's batches only, are left to that
# build (target source_check checks them too): checking them took an eighth
# of the run's processor time.
setsid nice -n 19 cmake --build "$root/build/test" -j "$jobs" --target source_check_code -- -k 0 > "$root/build/source-check.log" 2>&1 &
source_check=$!
trap 'kill -- "-$tsan_build" "-$source_check" 2>/dev/null || true' EXIT
# Each test carries the environment it needs (the sound driver, the
# sanitizers' options built into the programs, the thread checker's fixed
# memory layout), so plain ctest here runs as a developer's would.
cd "$root/build/test"
# The soaks labelled "long" (years of a large city) are left to a separate
# run: ctest -L long.
ctest --output-on-failure -j "$jobs" --timeout 900 -LE long

# ThreadSanitizer stage: its build, finished at the priority it was started
# with (nothing else runs now), then its tests.
if ! wait "$tsan_build"; then
  cat "$root/build/tsan-build.log"
  echo "the ThreadSanitizer build failed" >&2
  exit 1
fi
trap 'kill -- "-$source_check" 2>/dev/null || true' EXIT
tail -n 1 "$root/build/tsan-build.log"
cd "$root/build/tsan"
ctest --output-on-failure -j "$jobs" --timeout 900 -L threads -LE long

if ! wait "$source_check"; then
  grep -A 30 '^FAILED: ' "$root/build/source-check.log" || tail -n 30 "$root/build/source-check.log"
  echo "a source does not compile alone (source_check_code; the sources named above)" >&2
  exit 1
fi
trap - EXIT
tail -n 1 "$root/build/source-check.log"
