#!/usr/bin/env bash
# The drawn day, week and month frames of the saved 256 city of year 10
# beside the frames with no step (bench_dayframes), under Xvfb: grows the
# city with `tw-sim soak` (256 cells, ten years, seed 1) when WORK_DIR holds
# none, then runs the benchmark on it.
# Usage: day_frames.sh BUILD_DIR [WORK_DIR]   (BUILD_DIR holds tw-sim and bench_dayframes)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../savedcity/saved_city.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/dayframes/bench_dayframes" --saved-city="$work/city.sav"
echo "work: $work"
