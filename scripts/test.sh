#!/usr/bin/env bash
# Builds Tarnwick with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test; then builds the tests that start threads with ThreadSanitizer
# and runs them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
jobs="$(nproc)"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The sound library's threads ask no real-time scheduling: as root the mixer
# would get it, and a busy one can starve a two-core machine.
export AUDX_NO_REALTIME=1
# The sound library's device output plays through SDL's silent driver.
export SDL_AUDIODRIVER=dummy
# The benchmarks are compiled here too (not linked or run), so that none falls
# behind the code it measures.
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON -DTW_TESTS=ON -DTW_BENCH=ON
cmake --build "$root/build/test" -j "$jobs"
# The leak checker does not follow thread-local blocks of libraries loaded at
# run time (the GL driver's shader compiler): its tracer can crash reading
# them at exit, so it leaves them alone. The allocator keeps the memory freed
# blocks held instead of handing it back to the system every few seconds:
# each handing back flushes every core's address cache, a tenth of a game
# run's processor time.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0:allocator_release_to_os_interval_ms=-1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$root/build/test"
# The soaks labelled "long" (years of a large city) are left to a separate
# run: ctest -L long.
ctest --output-on-failure -j "$jobs" --timeout 900 -LE long

# ThreadSanitizer stage: the test sources whose cases start threads (each
# program's THREADS list in tests/CMakeLists.txt), built as their programs'
# thread-checked copies (target thread_tests, tests labelled "threads").
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTW_TSAN=ON -DTW_TESTS=ON
cmake --build "$root/build/tsan" -j "$jobs" --target thread_tests
# A report fails the program (exit code 66) after it has run all its tests.
export TSAN_OPTIONS="second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
# The sanitizer needs the fixed memory layout that some kernels' address
# randomisation breaks; run without randomisation where the system allows it.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
cd "$root/build/tsan"
"${norandom[@]}" ctest --output-on-failure -j "$jobs" --timeout 900 -L threads -LE long
