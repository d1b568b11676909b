#!/usr/bin/env bash
# Builds Tarnwick (optimised) and starts it; arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_TESTS=OFF
cmake --build "$root/build/release" -j "$(nproc)" --target tarnwick
exec "$root/build/release/linux_main/tarnwick" "$@"
