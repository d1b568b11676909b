#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them all (or those named).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_TESTS=OFF -DTW_BENCH=ON
cmake --build "$root/build/bench" -j "$(nproc)"
for b in "$root"/build/bench/bench/*/bench_*; do
  [[ -x "$b" ]] || continue
  if (($#)) && [[ ! " $* " == *" $(basename "$b") "* ]]; then continue; fi
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
